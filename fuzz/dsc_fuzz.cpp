// Documents of any content through the DSC reader, handed over in reads of a size the first byte
// picks, so lines, comments and counted data are cut at every place. Pieces must come in order
// and stay within the reader's buffer; each page's media, whatever numbers it asks for, gives a
// placement on a sheet of a real size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/document/dsc_reader.h"
#include "host/document/page_media.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const size_t step = size_t{1} + data[0] % 64;
  const char* doc = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  size_t at = 0;
  host::DscReader reader(
      [&](char* buffer, size_t room) {
        const size_t n = std::min({room, step, length - at});
        std::memcpy(buffer, doc + at, n);
        at += n;
        return static_cast<long>(n);
      },
      [](const std::string&) {}, host::DscReader::kChunk);
  reader.Header();
  host::DscPiece piece;
  unsigned pages = 0;
  size_t total = 0;
  static const std::vector<host::FormSize> kForms = {{"A4", 595.28, 841.89}, {"Letter", 612, 792}};
  host::JobPaper paper;
  paper.fitToPaper = data[0] & 64;
  paper.landscape = data[0] & 128;
  while (reader.Next(&piece)) {
    if (piece.bytes.size() > host::DscReader::kLookahead) std::abort();
    if (piece.part == host::DscPart::PageStart && piece.ordinal != ++pages) std::abort();
    if (piece.part == host::DscPart::PageStart) {
      const host::PagePlacement p =
          host::PlacePage(reader.pageHead(), reader.Header(), reader.pageHead(), paper, kForms,
                          pages, [](const std::string&) {});
      if (!(p.sheetWidthPt > 0 && p.sheetWidthPt < 20000 && p.sheetHeightPt > 0 &&
            p.sheetHeightPt < 20000 && p.scale > 0 && p.scale < 1e6))
        std::abort();
    }
    if (piece.part != host::DscPart::PageStart) total += piece.bytes.size();
  }
  if (total > length) std::abort();  // nothing is handed over twice
  return 0;
}
