/*
 * Counts a document's pages with a DscReader of its own, whose source is capped one byte past
 * `limit`, by tallying PageStart pieces. It gives the count only when the header is conforming,
 * the reader does not fail and the cap is not reached; otherwise `why` says which of these stopped
 * it.
 */
#include "host/document/page_count.h"

namespace host {

PageCount CountPages(const DscReader::Source& source, std::uint64_t limit) {
  PageCount count;
  std::uint64_t read = 0;
  bool tooLong = false;
  DscReader reader(
      [&](char* buffer, size_t size) -> long {
        // One byte past the limit tells a longer document from one of exactly that length.
        if (read > limit) {
          tooLong = true;
          return 0;
        }
        // For limit 100 with 60 bytes read, at most 41 bytes are asked for, so `read` never passes
        // 101.
        if (size > limit - read + 1) size = static_cast<size_t>(limit - read + 1);
        const long n = source(buffer, size);
        if (n > 0) read += static_cast<std::uint64_t>(n);
        return n;
      },
      [](const std::string&) {});
  const DscHeader& header = reader.Header();
  if (!reader.failed() && !header.conforming) {
    count.why = "it is not printed page by page";
    return count;
  }
  DscPiece piece;
  unsigned pages = 0;
  while (reader.Next(&piece))
    if (piece.part == DscPart::PageStart) ++pages;
  count.declared = header.pagesAtEnd ? reader.trailerPages() : header.pages;
  if (reader.failed()) {
    count.why = "it could not be read through: " + reader.error();
  } else if (tooLong) {
    count.why = "it is longer than the " + std::to_string(limit >> 20) +
                " MiB read ahead to count its pages";
  } else {
    count.known = true;
    count.pages = pages;
  }
  return count;
}

}  // namespace host
