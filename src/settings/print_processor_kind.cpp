// Which print processor a queue uses: the maker's, the platform's own or another.
#include <vector>

#include "platform/spooler.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr size_t kProcessorNameChars = 29;
constexpr std::u16string_view kMakerPrefix = u"VX";

}  // namespace

// Uses the caller's name when it is given and at most 29 characters long; otherwise it uses the
// processor named in the queue's level-2 info, cut to 29 characters. The case-folded name is then
// compared in this order: the maker's file from the component value, WINPRINT.DLL, then any name
// containing the prefix.
PrintProcessorKind CVXCommon::GetPrintProcessorKind(HANDLE printer, WCHAR* name, size_t capacity) {
  std::u16string processor;
  const size_t given = name ? platform::BoundedLength(name, capacity) : 0;
  // A given name longer than 29 characters is classed as another processor without reading the
  // queue.
  if (given > kProcessorNameChars) return kOtherPrintProcessor;
  if (given > 0) {
    processor.assign(name, given);
  } else {
    std::vector<BYTE> block;
    if (!ReadPrinterInfo(printer, 2, &block)) return kOtherPrintProcessor;
    processor =
        StringIn(block, reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->pPrintProcessor)
            .substr(0, kProcessorNameChars);
  }
  processor = platform::FoldCased(processor);
  const std::u16string makerFile =
      platform::FoldCased(ReadComponentFile(printer, u"Component_F_B", u"KVPROC01.DLL", 260));
  if (processor == makerFile) return kMakerPrintProcessor;
  if (processor == u"WINPRINT.DLL") return kWinPrint;
  if (processor.find(kMakerPrefix) == std::u16string::npos) return kOtherPrintProcessor;
  // A name matched only by its prefix is replaced with the maker's file, cut to fit. With capacity
  // 8 and a 12-character file, 7 characters are copied and the terminator goes at index 7.
  if (name && capacity > 0) {
    const size_t n = makerFile.size() < capacity - 1 ? makerFile.size() : capacity - 1;
    makerFile.copy(name, n);
    name[n] = 0;
  }
  return kMakerPrintProcessor;
}

}  // namespace kv
