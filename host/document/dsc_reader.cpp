/*
 * Turns the document's bytes into pieces tagged prolog, setup, page start, page or trailer, pulled
 * one at a time by Next. The buffer holds bytes from run_ (the first not yet handed over) through
 * scan_ (the first not yet examined) to end_, and Fill slides them down to run_ before reading
 * more. Next finds each "%%" that starts a line, and HandleComment decides from the state whether
 * it is content or structure; structure first hands over the content before it, then changes the
 * state. Finish warns, once, about what the document lacked.
 */
#include "host/document/dsc_reader.h"

#include <algorithm>
#include <cstring>

#include "host/document/dsc_comment_line.h"

namespace host {

using namespace dsc;

namespace {

// The universal exit sequence that takes a printer out of PostScript into PJL.
constexpr std::string_view kUel = "\x1b%-12345X";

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
    // Whether the last dropped byte ended a line is remembered, so a "%%" now at offset 0 still
    // counts as starting a line; consumedBefore_ keeps positions absolute for messages while end_
    // and scan_ shift down.
    lineStartAtZero_ = IsEol(buffer_[run_ - 1]);
    std::memmove(buffer_.data(), buffer_.data() + run_, end_ - run_);
    consumedBefore_ += run_;
    end_ -= run_;
    scan_ -= run_;
    run_ = 0;
  }
  if (end_ == buffer_.size()) {
    // The buffer grows, doubling up to the look-ahead, only while the header is unread; afterwards
    // a full buffer with nothing handed over returns false, and Next hands it over as an
    // unfinished line.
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
    // The search stops before the last held byte so buffer_[q + 1] is always held; a '%' that is
    // the last held byte is not taken as a comment start yet.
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
      // A CR as the last held byte is a complete end only at end of input, since an LF may come in
      // the next read.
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
  // runHasCounted_ marks a piece that holds counted data, where NUL bytes are expected, so no
  // warning is given for it.
  if (!warnedBinary_ && !runHasCounted_ && std::memchr(bytes.data(), 0, bytes.size())) {
    warnedBinary_ = true;
    warn_("binary data outside %%BeginBinary/%%BeginData near byte " + std::to_string(base) +
          ": copied as it stands");
  }
  // The sequence may start in the bytes handed over before.
  std::string joined(uelTail_, uelTailSize_);
  // The tail kept from earlier pieces, joined with the first kUel.size() - 1 bytes here, finds a
  // sequence split across pieces, such as an ESC ending one piece and "%-12345X" starting the
  // next.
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
  // The last bytes handed over become the tail; a short piece is appended to what is kept, the
  // oldest bytes dropped so the tail stays within uelTail_.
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
  // The part comes from the state the bytes were read in; ordinal is the number of %%Page:
  // comments met so far.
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
    // Counted bytes are passed over across as many calls as the buffers they span, skipBytes_
    // going down by what each buffer holds.
    const size_t n = static_cast<size_t>(std::min<std::uint64_t>(skipBytes_, end_ - scan_));
    scan_ += n;
    skipBytes_ -= n;
    return;
  }
  while (scan_ < end_ && skipLines_ > 0) {
    // A CR that ended the previous buffer was a line end; an LF first in this buffer belongs to
    // it, not to the next line.
    if (crPending_) {
      crPending_ = false;
      if (buffer_[scan_] == '\n') ++scan_;
      continue;
    }
    size_t lineEnd = 0;
    bool complete = false;
    // An unfinished last line is not counted yet; the next call, after Fill, finds its end from
    // the same place.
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
  // An opaque document was never read as DSC, so none of these checks apply to it.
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
  // The trailer's count is used when the header deferred it; a negative count is not compared, and
  // nothing is said when pagesSaid_ is set.
  const long said = header_.pagesAtEnd ? trailerPages_ : header_.pages;
  if (said >= 0 && static_cast<unsigned long>(said) != pages_ && !pagesSaid_)
    warn_("the document's %%Pages: comment says " + std::to_string(said) + " pages; it has " +
          std::to_string(pages_));
}

bool DscReader::Next(DscPiece* piece) {
  Header();
  for (;;) {
    if (failed()) return false;
    // Set by ReadHeader for an opaque document, which starts with its single page labelled "1".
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
      // Everything held is marked as read, so Fill drops it; filling goes on to end of input so
      // the whole tail is checked.
      run_ = scan_ = end_;
      if (Fill()) continue;
      if (afterEof_) warn_("bytes after %%EOF were left out");
      Finish();
      return false;
    }
    // An opaque document and counted data are handed over as content without looking for comments.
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
    // Content before an unfinished comment line is handed over first, so the next Fill can make
    // room by dropping it.
    if (!complete) {
      if (run_ < at) return Emit(at, piece);
      if (run_ == 0 && end_ == buffer_.size()) {
        // A comment line longer than the buffer is not read as one.
        if (!warnedLongComment_) {
          warnedLongComment_ = true;
          warn_("a comment line of more than " + std::to_string(buffer_.size()) +
                " bytes at byte " + std::to_string(consumedBefore_ + at) + " is copied as content");
        }
        // Searching on past its "%%" lets the long line go out as content with the bytes around
        // it.
        scan_ = at + 2;
        continue;
      }
      // At end of input Fill returns false and the next LineEnd counts the line as complete.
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
  // The line stays in the current run and goes out later with the content around it.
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
  // Inside an embedded document every comment is its content, so its %%Page: or %%EOF does not end
  // this document's parts.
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
  // When content is handed over here, the same comment is met again on the next call, now at run_,
  // and is acted on then.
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
      // The page's head is read ahead before any of its bytes are handed over, so NextPage can
      // place the page from its media.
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

}  // namespace host
