// The document's head: whether it is DSC at all, and the header comments the core uses.
#include <algorithm>
#include <string>

#include "host/document/dsc_comment_line.h"
#include "host/document/dsc_reader.h"

namespace host {

using namespace dsc;

const DscHeader& DscReader::Header() {
  if (!headerRead_) {
    headerRead_ = true;
    ReadHeader();
  }
  return header_;
}

bool DscReader::ReadHeader() {
  // Read ahead until a "%%Page:" comment shows the document's structure.
  bool page = false, prolog = false;
  size_t probe = 0;
  for (;;) {
    for (size_t at = FindCommentStart(probe); at != npos; at = FindCommentStart(at + 2)) {
      if (end_ - at < 16 && !eof_) break;  // read more before looking at it
      const std::string_view rest(buffer_.data() + at, std::min<size_t>(end_ - at, 16));
      if (StartsWith(rest, "%%Page:")) page = true;
      if (StartsWith(rest, "%%BeginProlog") || StartsWith(rest, "%%EndProlog")) prolog = true;
      if (page) break;
      probe = at + 2;
    }
    if (page) break;
    probe = std::max(probe, end_ > 16 ? end_ - 16 : size_t{0});
    if (!Fill()) break;
  }
  if (failed()) return false;
  if (end_ == 0) return Fail("the document is empty");
  if (StartsWith(std::string_view(buffer_.data(), end_), "%PDF-"))
    return Fail(
        "a PDF document, not PostScript: convert it first (pdftops, or gs -sDEVICE=ps2write)");
  const bool adobe = StartsWith(std::string_view(buffer_.data(), end_), "%!PS-Adobe-");
  // A prolog found where the whole look-ahead held no page: a long prolog; read it as DSC.
  const bool full = !eof_ && end_ == buffer_.size();
  header_.conforming = adobe && (page || (prolog && full));
  if (!header_.conforming) {
    warn_(std::string("not a DSC-conforming document (") +
          (!adobe ? "no \"%!PS-Adobe-\" first line"
           : full
               ? "no \"%%Page:\" comment in its first " + std::to_string(lookahead_ >> 20) + " MiB"
               : "no \"%%Page:\" comments") +
          "): printed as one page as it stands; its own showpage ends each sheet, so N-up and "
          "page decorations do not apply to it");
    state_ = State::Opaque;
    pages_ = 1;
    pendingStart_ = true;
    return true;
  }
  // Header comments: from the first line to %%EndComments or the first line that is not one.
  size_t at = 0;
  while (at < end_) {
    size_t lineEnd = 0;
    bool complete = false;
    LineEnd(at, &lineEnd, &complete);
    size_t textEnd = lineEnd;
    while (textEnd > at && IsEol(buffer_[textEnd - 1])) --textEnd;
    const std::string_view line(buffer_.data() + at, textEnd - at);
    if (line.size() < 2 || line[0] != '%' || line[1] <= ' ' || line[1] > '~') break;
    const std::string_view key = Keyword(line), value = Value(line);
    // A structure comment ends a header that has no %%EndComments.
    if (key == "%%Page:" || key == "%%Trailer" || key == "%%EOF" || StartsWith(key, "%%Begin") ||
        (StartsWith(key, "%%End") && key != "%%EndComments"))
      break;
    at = lineEnd;
    if (key == "%%EndComments") break;
    const bool atEnd =
        value == "(atend)";  // a value the trailer gives; the core's header comes first
    if (key == "%%Title:" && !atEnd) header_.title = TextValue(value);
    if (key == "%%For:" && !atEnd) header_.forName = TextValue(value);
    if (key == "%%Creator:" && !atEnd) header_.creator = TextValue(value);
    if (key == "%%Pages:") {
      const auto words = Words(value);
      long long n = 0;
      if (!words.empty() && words[0] == "(atend)") {
        header_.pagesAtEnd = true;
      } else if (!words.empty() && Integer(words[0], &n) && n >= 0 && n < (1LL << 31)) {
        header_.pages = static_cast<long>(n);
      } else {
        warn_("the document's %%Pages: comment \"" + Shown(value) +
              "\" is not a page count; it is left out");
      }
    }
    if (key == "%%Orientation:") {
      if (StartsWith(value, "Landscape")) header_.orientation = 2;
      if (StartsWith(value, "Portrait")) header_.orientation = 1;
    }
    const bool continued = key == "%%+" && inMediaList_;
    inMediaList_ = key == "%%DocumentMedia:" || continued;
    if (inMediaList_) {
      // "%%+" lines carry on the list; their keyword is the line's first word.
      const auto words = Words(continued ? line.substr(3) : value);
      DscMedium m;
      if (words.size() >= 3 && Number(words[1], &m.widthPt) && Number(words[2], &m.heightPt) &&
          header_.media.size() < DscHeader::kMaxMedia) {
        m.name.assign(words[0].substr(0, 64));
        header_.media.push_back(m);
      }
      if (header_.mediaWidthPt == 0 && header_.media.size() == 1 && m.widthPt > 0 &&
          m.heightPt > 0 && m.widthPt < 20000 && m.heightPt < 20000) {
        header_.mediaWidthPt = m.widthPt;
        header_.mediaHeightPt = m.heightPt;
      }
    }
    if (key == "%%BoundingBox:" && header_.mediaWidthPt == 0) {
      const auto words = Words(value);
      double b[4] = {};
      bool ok = words.size() == 4;
      for (size_t i = 0; ok && i < 4; ++i) ok = Number(words[i], &b[i]);
      if (ok && b[0] == 0 && b[1] == 0 && b[2] > 0 && b[3] > 0 && b[2] < 20000 && b[3] < 20000) {
        boxWidthPt_ = b[2];
        boxHeightPt_ = b[3];
      }
    }
  }
  if (header_.mediaWidthPt == 0) {
    header_.mediaWidthPt = boxWidthPt_;
    header_.mediaHeightPt = boxHeightPt_;
  }
  run_ = scan_ = at;
  state_ = State::Prolog;
  return true;
}

}  // namespace host
