// The PJL encoding filter: the characters a job's PJL encoding cannot carry, quotation marks
// and control bytes become "~". Applied only to the names that must fit the printer's
// character set (user names, the document name of the job name line); every other quoted
// value follows pjl_line.h. UTF-8 forms are cut only where a character ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace kv {

struct PerJobRecord;

// The PJL text encoding names by the record's pjlEncoding index; an unknown index names the
// invalid encoding.
std::u16string_view PjlEncodingName(uint32_t index);

// Replaces every character the encoding does not allow by "~" in place. 1 when anything was
// replaced; a text left of "~" only is then emptied.
int SanitizePjlText(std::u16string& text, std::u16string_view encoding);
// The same on a terminated wide buffer of capacity units (the text stays terminated).
int SanitizePjlText(WCHAR* text, size_t capacity, std::u16string_view encoding);

// The user name the PJL header carries: the recorded NetWare override when there is one, else
// name; sanitised with the record's encoding; with a printer handle, an empty result becomes
// the string module's untitled text or "UNTITLED". Nothing without a record or a name.
std::optional<std::string> ResolvePjlUserName(const PerJobRecord* record, const WCHAR* name,
                                              HANDLE printer);

// The longest start of utf8 of at most maxBytes bytes that ends on a character boundary.
std::string_view Utf8Prefix(std::string_view utf8, size_t maxBytes);

}  // namespace kv
