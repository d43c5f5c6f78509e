// A document's pages counted before its job runs, as a print processor knows a spooled job's
// page count: a second reader goes through the document once, streaming (its fixed buffer only),
// and counts the pages the job will print (%%Page: comments outside embedded documents and
// counted data). Only a document that can be read twice (a regular file) is counted.
#pragma once

#include <cstdint>
#include <string>

#include "host/document/dsc_reader.h"

namespace host {

struct PageCount {
  bool known = false;
  unsigned pages = 0;  // when known
  long declared = -1;  // what %%Pages: says (in the header, or the trailer's for "(atend)")
  std::string why;     // when not known: why, for the job's notes
};

// Bytes the count reads at most; a longer document is printed with its count unknown.
inline constexpr std::uint64_t kCountedBytes = std::uint64_t{1} << 30;

// Reads `source` to its end with a reader of its own (its warnings are left to the job's reader)
// and counts its pages; a document that is not DSC-conforming, cannot be read or is longer
// than `limit` bytes has no count.
PageCount CountPages(const DscReader::Source& source, std::uint64_t limit = kCountedBytes);

}  // namespace host
