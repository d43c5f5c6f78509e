// Until the PJL text rules land, only what no encoding allows is replaced: control characters
// and the quotation mark.
#include "jobstream/job_storage_text.h"

namespace kv {

void SanitizeStoredName(const PerJobRecord&, std::u16string* name) {
  bool replaced = false;
  bool onlyReplaced = true;
  for (char16_t& c : *name) {
    if (c < 0x20 || c == u'"' || c == 0x7F) {
      c = u'~';
      replaced = true;
    } else if (c != u'~') {
      onlyReplaced = false;
    }
  }
  if (replaced && onlyReplaced) name->clear();
}

}  // namespace kv
