#include "host/document/dsc_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace host {

namespace {

// A document's own text in a message: printable ASCII only, cut short.
std::string Shown(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 40)) out += c >= 0x20 && c < 0x7F ? c : '?';
  return text.size() > 40 ? out + "..." : out;
}

constexpr size_t npos = std::string_view::npos;
constexpr size_t kMaxValue = 255;  // DSC's line length; longer values are cut
// The universal exit sequence that takes a printer out of PostScript into PJL.
constexpr std::string_view kUel = "\x1b%-12345X";

bool IsEol(char c) {
  return c == '\r' || c == '\n';
}

// The comment's keyword: up to and with its colon, or up to the first blank.
std::string_view Keyword(std::string_view line) {
  for (size_t i = 2; i < line.size(); ++i) {
    if (line[i] == ':') return line.substr(0, i + 1);
    if (line[i] == ' ' || line[i] == '\t') return line.substr(0, i);
  }
  return line;
}

std::string_view Value(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == npos) return {};
  std::string_view v = line.substr(colon + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// A text value: a PostScript string's contents with its escapes resolved, or the text as it is.
std::string TextValue(std::string_view v) {
  std::string out;
  if (v.empty() || v.front() != '(') {
    out.assign(v.substr(0, kMaxValue));
    return out;
  }
  int depth = 0;
  for (size_t i = 0; i < v.size() && out.size() < kMaxValue; ++i) {
    const char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      const char e = v[++i];
      if (e >= '0' && e <= '7') {
        int code = 0, digits = 0;
        for (; digits < 3 && i < v.size() && v[i] >= '0' && v[i] <= '7'; ++digits, ++i)
          code = code * 8 + (v[i] - '0');
        --i;
        out += static_cast<char>(code & 0xFF);
      } else {
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      }
      continue;
    }
    if (c == '(' && depth++ == 0) continue;
    if (c == ')' && --depth == 0) break;
    out += c;
  }
  return out;
}

std::vector<std::string_view> Words(std::string_view v) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < v.size() && words.size() < 8) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    const size_t start = i;
    while (i < v.size() && v[i] != ' ' && v[i] != '\t') ++i;
    if (i > start) words.push_back(v.substr(start, i - start));
  }
  return words;
}

bool Integer(std::string_view word, long long* value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return ec == std::errc() && end == word.data() + word.size();
}

bool Number(std::string_view word, double* value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return ec == std::errc() && end == word.data() + word.size();
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

DscReader::DscReader(Source source, Warn warn, size_t lookahead)
    : source_(std::move(source)),
      warn_(std::move(warn)),
      lookahead_(std::max(lookahead, kChunk)),
      buffer_(kChunk) {}

bool DscReader::Fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
  return false;
}

bool DscReader::Fill() {
  if (eof_ || failed()) return false;
  if (run_ > 0) {
    lineStartAtZero_ = IsEol(buffer_[run_ - 1]);
    std::memmove(buffer_.data(), buffer_.data() + run_, end_ - run_);
    consumedBefore_ += run_;
    end_ -= run_;
    scan_ -= run_;
    run_ = 0;
  }
  if (end_ == buffer_.size()) {
    if (state_ != State::Start || buffer_.size() >= lookahead_) return false;
    buffer_.Grow(std::min(buffer_.size() * 2, lookahead_), end_);
  }
  const long n = source_(buffer_.data() + end_, buffer_.size() - end_);
  if (n < 0)
    return Fail("the document cannot be read after " + std::to_string(consumedBefore_ + end_) +
                " bytes");
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(n);
  return true;
}

size_t DscReader::FindCommentStart(size_t from) const {
  size_t p = from;
  while (p + 1 < end_) {
    const void* hit = std::memchr(buffer_.data() + p, '%', end_ - 1 - p);
    if (!hit) return npos;
    const size_t q = static_cast<size_t>(static_cast<const char*>(hit) - buffer_.data());
    if (buffer_[q + 1] == '%' && (q == 0 ? lineStartAtZero_ : IsEol(buffer_[q - 1]))) return q;
    p = q + 1;
  }
  return npos;
}

// The end of the line at `from` (past its CR, LF or CR LF); incomplete when the buffer ends
// first and more may come.
bool DscReader::LineEnd(size_t from, size_t* end, bool* complete) const {
  for (size_t i = from; i < end_; ++i) {
    if (buffer_[i] == '\n') {
      *end = i + 1;
      *complete = true;
      return true;
    }
    if (buffer_[i] == '\r') {
      if (i + 1 < end_) {
        *end = buffer_[i + 1] == '\n' ? i + 2 : i + 1;
        *complete = true;
      } else {
        *end = i + 1;
        *complete = eof_;
      }
      return true;
    }
  }
  *end = end_;
  *complete = eof_;
  return false;
}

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

DscPart DscReader::ContentPart() const {
  switch (state_) {
    case State::Start:
    case State::Prolog:
      return DscPart::Prolog;
    case State::Setup:
      return DscPart::Setup;
    case State::Page:
    case State::Opaque:
      return DscPart::Page;
    case State::Trailer:
    case State::Done:
      return DscPart::Trailer;
  }
  return DscPart::Page;
}

// Document bytes that would take the printer out of PostScript are refused; binary bytes are
// copied as they stand, with a warning once.
bool DscReader::CheckContent(std::string_view bytes) {
  const std::uint64_t base = consumedBefore_ + run_;
  if (!warnedBinary_ && !runHasCounted_ && std::memchr(bytes.data(), 0, bytes.size())) {
    warnedBinary_ = true;
    warn_("binary data outside %%BeginBinary/%%BeginData near byte " + std::to_string(base) +
          ": copied as it stands");
  }
  // The sequence may start in the bytes handed over before.
  std::string joined(uelTail_, uelTailSize_);
  joined.append(bytes.substr(0, std::min(bytes.size(), kUel.size() - 1)));
  size_t hit = joined.find(kUel);
  std::uint64_t where = base - uelTailSize_ + hit;
  if (hit == npos) {
    hit = bytes.find(kUel);
    where = base + hit;
  }
  if (hit != npos)
    return Fail("the document holds a PJL universal exit sequence (ESC %-12345X) at byte " +
                std::to_string(where) +
                "; it would end the PostScript job and reach the printer as PJL. Print the "
                "PostScript part alone");
  if (bytes.size() >= sizeof uelTail_) {
    uelTailSize_ = sizeof uelTail_;
    std::memcpy(uelTail_, bytes.data() + bytes.size() - uelTailSize_, uelTailSize_);
  } else {
    const size_t keep = std::min(uelTailSize_, sizeof uelTail_ - bytes.size());
    std::memmove(uelTail_, uelTail_ + uelTailSize_ - keep, keep);
    std::memcpy(uelTail_ + keep, bytes.data(), bytes.size());
    uelTailSize_ = keep + bytes.size();
  }
  return true;
}

bool DscReader::Emit(size_t upto, DscPiece* piece) {
  piece->part = ContentPart();
  piece->bytes = std::string_view(buffer_.data() + run_, upto - run_);
  piece->ordinal = pages_;
  if (!CheckContent(piece->bytes)) return false;
  runHasCounted_ = Skipping();
  run_ = upto;
  scan_ = std::max(scan_, upto);
  return true;
}

void DscReader::SkipCounted() {
  runHasCounted_ = true;
  if (skipBytes_ > 0) {
    const size_t n = static_cast<size_t>(std::min<std::uint64_t>(skipBytes_, end_ - scan_));
    scan_ += n;
    skipBytes_ -= n;
    return;
  }
  while (scan_ < end_ && skipLines_ > 0) {
    if (crPending_) {
      crPending_ = false;
      if (buffer_[scan_] == '\n') ++scan_;
      continue;
    }
    size_t lineEnd = 0;
    bool complete = false;
    if (!LineEnd(scan_, &lineEnd, &complete)) {
      scan_ = end_;
      return;
    }
    crPending_ = !complete;  // a CR at the buffer's end: an LF may follow
    scan_ = lineEnd;
    --skipLines_;
  }
}

void DscReader::Finish() {
  if (finished_) return;
  finished_ = true;
  if (state_ == State::Opaque) return;
  if (embedded_ > 0)
    warn_(
        "the document ends inside an embedded document (%%BeginDocument without "
        "%%EndDocument)");
  if (skipBytes_ > 0 || skipLines_ > 0)
    warn_("the document ends inside counted data (%%BeginData or %%BeginBinary): " +
          std::to_string(skipBytes_ > 0 ? skipBytes_ : skipLines_) +
          (skipBytes_ > 0 ? " bytes" : " lines") + " missing");
  if (!sawEof_) {
    std::string why = "no %%EOF: the document may be truncated";
    if (state_ == State::Page && !sawTrailer_)
      why += "; it ends inside page " + std::to_string(pages_) +
             " (no %%Trailer), which may be "
             "incomplete";
    warn_(why);
  }
  if (pages_ == 0) warn_("no %%Page: comments: nothing was printed as pages");
  const long said = header_.pagesAtEnd ? trailerPages_ : header_.pages;
  if (said >= 0 && static_cast<unsigned long>(said) != pages_)
    warn_("the document's %%Pages: comment says " + std::to_string(said) + " pages; it has " +
          std::to_string(pages_));
}

bool DscReader::Next(DscPiece* piece) {
  Header();
  for (;;) {
    if (failed()) return false;
    if (pendingStart_) {
      pendingStart_ = false;
      piece->part = DscPart::PageStart;
      piece->bytes = label_;
      piece->ordinal = pages_;
      if (state_ == State::Opaque) piece->bytes = "1";
      return true;
    }
    if (state_ == State::Done) {
      // What follows %%EOF is left out; say so unless it is only blank or end-of-job bytes.
      for (size_t i = scan_; i < end_; ++i)
        if (!IsEol(buffer_[i]) && buffer_[i] != ' ' && buffer_[i] != '\t' && buffer_[i] != 4)
          afterEof_ = true;
      run_ = scan_ = end_;
      if (Fill()) continue;
      if (afterEof_) warn_("bytes after %%EOF were left out");
      Finish();
      return false;
    }
    if (Skipping() || state_ == State::Opaque) {
      if (state_ == State::Opaque)
        scan_ = end_;
      else
        SkipCounted();
      if (scan_ < end_) continue;  // the counted data ended inside the buffer
      if (run_ < scan_) return Emit(scan_, piece);
      if (Fill()) continue;
      if (failed()) return false;
      Finish();
      return false;
    }
    const size_t at = FindCommentStart(scan_);
    if (at == npos) {
      // Content to the end of what is held, but a last "%" may start a comment.
      const size_t safe = (!eof_ && end_ > 0 && buffer_[end_ - 1] == '%') ? end_ - 1 : end_;
      scan_ = std::max(scan_, safe);
      if (run_ < scan_) return Emit(scan_, piece);
      if (Fill()) continue;
      if (failed()) return false;
      if (!eof_) {  // a buffer full of one unfinished line: hand it over
        scan_ = end_;
        continue;
      }
      if (scan_ < end_) {
        scan_ = end_;
        continue;
      }
      Finish();
      return false;
    }
    size_t lineEnd = 0;
    bool complete = false;
    LineEnd(at, &lineEnd, &complete);
    if (!complete) {
      if (run_ < at) return Emit(at, piece);
      if (run_ == 0 && end_ == buffer_.size()) {
        // A comment line longer than the buffer is not read as one.
        if (!warnedLongComment_) {
          warnedLongComment_ = true;
          warn_("a comment line of more than " + std::to_string(buffer_.size()) +
                " bytes at byte " + std::to_string(consumedBefore_ + at) + " is copied as content");
        }
        scan_ = at + 2;
        continue;
      }
      if (!Fill() && failed()) return false;
      continue;
    }
    size_t textEnd = lineEnd;
    while (textEnd > at && IsEol(buffer_[textEnd - 1])) --textEnd;
    const std::string_view line(buffer_.data() + at, std::min(textEnd - at, size_t{4096}));
    if (HandleComment(line, at, lineEnd, piece)) return true;
  }
}

// Acts on the comment line at `at`: content (it stays, perhaps starting counted data or an
// embedded document), or structure (the content before it is handed over first, then the line is
// taken out and the state changes). True when a piece was produced.
bool DscReader::HandleComment(std::string_view line, size_t at, size_t lineEnd, DscPiece* piece) {
  const std::string_view key = Keyword(line);
  const auto content = [&] {
    scan_ = lineEnd;
    return false;
  };
  const auto counted = [&](bool lines) {
    const auto words = Words(Value(line));
    long long n = 0;
    if (words.empty() || !Integer(words[0], &n) || n < 0) {
      warn_("a " + std::string(key) + " comment without a valid count at byte " +
            std::to_string(consumedBefore_ + at) + " is ignored");
    } else if (lines) {
      skipLines_ = static_cast<std::uint64_t>(n);
    } else {
      skipBytes_ = static_cast<std::uint64_t>(n);
    }
    crPending_ = false;
    return content();
  };
  if (key == "%%BeginData:")
    return counted(Words(Value(line)).size() >= 3 && Words(Value(line))[2] == "Lines");
  if (key == "%%BeginBinary:") return counted(false);
  if (key == "%%BeginDocument:" || key == "%%BeginDocument") {
    ++embedded_;
    return content();
  }
  if (key == "%%EndDocument") {
    if (embedded_ > 0) --embedded_;
    return content();
  }
  if (embedded_ > 0) return content();

  // Structure comments; which ones count depends on where the reader is.
  enum class Act { Content, Drop, Setup, Page, Trailer, Eof };
  Act act = Act::Content;
  const bool beforePages = state_ == State::Prolog || state_ == State::Setup;
  if (key == "%%Page:" && state_ != State::Trailer) {
    act = Act::Page;
  } else if (key == "%%Trailer" && state_ != State::Trailer) {
    act = Act::Trailer;
  } else if (key == "%%EOF") {
    act = Act::Eof;
  } else if (beforePages && (key == "%%EndProlog" || key == "%%BeginSetup")) {
    act = Act::Setup;
  } else if (beforePages && key == "%%PageMedia:") {
    // The document's defaults: the medium of every page that names none.
    defaultPageMedia_.assign(Words(Value(line)).empty() ? std::string_view()
                                                        : Words(Value(line))[0].substr(0, 64));
    return content();
  } else if (beforePages && (key == "%%BeginProlog" || key == "%%EndSetup")) {
    act = Act::Drop;
  } else if (state_ == State::Page &&
             (key == "%%BeginPageSetup" || key == "%%EndPageSetup" || key == "%%PageTrailer")) {
    act = Act::Drop;
  } else if (state_ == State::Trailer) {
    act = Act::Drop;  // the trailer's comments give values of header comments the core rewrote
    if (key == "%%Pages:") {
      long long n = 0;
      const auto words = Words(Value(line));
      if (!words.empty() && Integer(words[0], &n) && n >= 0 && n < (1LL << 31))
        trailerPages_ = static_cast<long>(n);
      else
        warn_("the document's trailer %%Pages: comment \"" + Shown(Value(line)) +
              "\" is not a page count; it is left out");
    }
  }
  if (act == Act::Content) return content();
  if (run_ < at) return Emit(at, piece);  // the content before belongs to the part before
  run_ = scan_ = lineEnd;
  switch (act) {
    case Act::Setup:
      state_ = State::Setup;
      break;
    case Act::Page: {
      const auto words = Words(Value(line));
      label_.assign(words.empty() ? std::string_view("?") : words[0].substr(0, 64));
      ++pages_;
      state_ = State::Page;
      ReadPageHead();
      piece->part = DscPart::PageStart;
      piece->bytes = label_;
      piece->ordinal = pages_;
      return true;
    }
    case Act::Trailer:
      sawTrailer_ = true;
      state_ = State::Trailer;
      break;
    case Act::Eof:
      sawEof_ = true;
      state_ = State::Done;
      break;
    default:
      break;
  }
  return false;
}

// The page's own comments and setup, read ahead from its first byte (nothing is handed over):
// %%PageMedia:, %%PageBoundingBox: and a /PageSize [w h] the setup gives setpagedevice. The head
// ends at the end of the page setup, at the next page or trailer, at counted data or an
// embedded document, or after kPageHeadBytes.
void DscReader::ReadPageHead() {
  pageHead_ = DscPageHead{};
  while (end_ - run_ < kPageHeadBytes && Fill()) {
  }
  const size_t stop = std::min(end_, run_ + kPageHeadBytes);
  bool inSetup = false;
  std::string_view setup;  // the page setup's text so far
  size_t setupStart = 0;
  size_t at = run_;
  while (at < stop) {
    size_t lineEnd = 0;
    bool complete = false;
    LineEnd(at, &lineEnd, &complete);
    lineEnd = std::min(lineEnd, stop);
    size_t textEnd = lineEnd;
    while (textEnd > at && IsEol(buffer_[textEnd - 1])) --textEnd;
    const std::string_view line(buffer_.data() + at, textEnd - at);
    if (StartsWith(line, "%%")) {
      const std::string_view key = Keyword(line);
      const auto words = Words(Value(line));
      if (key == "%%Page:" || key == "%%Trailer" || key == "%%EOF" || key == "%%EndPageSetup" ||
          key == "%%BeginData:" || key == "%%BeginBinary:" || StartsWith(key, "%%BeginDocument"))
        break;
      if (key == "%%BeginPageSetup") {
        inSetup = true;
        setupStart = lineEnd;
      }
      if (key == "%%PageMedia:" && !words.empty())
        pageHead_.mediaName.assign(words[0].substr(0, 64));
      if (key == "%%PageBoundingBox:" && words.size() == 4) {
        bool ok = true;
        for (size_t i = 0; ok && i < 4; ++i) ok = Number(words[i], &pageHead_.box[i]);
        pageHead_.hasBox = ok;
      }
    }
    at = lineEnd;
    if (inSetup) setup = std::string_view(buffer_.data() + setupStart, at - setupStart);
  }
  pageHead_.hasPageSize = FindPageSize(setup, pageHead_.pageSize);
}

bool FindPageSize(std::string_view text, double size[2]) {
  const size_t key = text.find("/PageSize");
  if (key == npos || text.find("setpagedevice", key) == npos) return false;
  std::string_view rest = text.substr(key + 9);
  const auto skipBlank = [&] {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || IsEol(rest.front())))
      rest.remove_prefix(1);
  };
  skipBlank();
  if (rest.empty() || rest.front() != '[') return false;
  rest.remove_prefix(1);
  for (int i = 0; i < 2; ++i) {
    skipBlank();
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), size[i]);
    if (ec != std::errc()) return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  }
  skipBlank();
  return !rest.empty() && rest.front() == ']';
}

}  // namespace host
