// A streaming reader of DSC-conforming PostScript documents. It hands over the document one
// piece at a time (prolog, setup, each page, trailer), with the document's bytes exactly as they
// stand and its structure comments taken out, and holds no more than a fixed buffer, so memory
// stays flat however long the document, its pages or its lines are. Embedded documents and
// counted data are passed over as opaque, so they never split a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A medium the document names (%%DocumentMedia:), in points as the document gives it.
struct DscMedium {
  std::string name;  // cut at 64 bytes
  double widthPt = 0, heightPt = 0;
};

// The header comments the core uses. Text values are cut at 255 bytes.
struct DscHeader {
  bool conforming = false;  // "%!PS-Adobe-" and "%%Page:" comments: printed page by page
  std::string title;        // %%Title:, parentheses and escapes taken off
  std::string forName;      // %%For:
  std::string creator;      // %%Creator:
  long pages = -1;          // %%Pages:, -1 when not given or (atend)
  bool pagesAtEnd = false;
  int orientation = 0;  // %%Orientation: 0 not given, 1 portrait, 2 landscape
  // %%DocumentMedia: (its first medium), else a %%BoundingBox: at the origin; 0 when not given
  double mediaWidthPt = 0, mediaHeightPt = 0;
  // Every medium %%DocumentMedia: and its %%+ lines list (at most kMaxMedia), sizes unchecked.
  std::vector<DscMedium> media;
  static constexpr size_t kMaxMedia = 64;
};

// What the comments and setup at the head of a page ask for its media; sizes as they stand
// (unchecked), each with whether the page gave it.
struct DscPageHead {
  std::string mediaName;  // %%PageMedia:, cut at 64 bytes
  bool hasBox = false;    // %%PageBoundingBox: llx lly urx ury
  double box[4] = {};
  bool hasPageSize = false;  // /PageSize [w h] given to setpagedevice in the page's setup
  double pageSize[2] = {};
};

// The first /PageSize [w h] array of PostScript `text` when the text calls setpagedevice after
// it (a page's or a document's setup); false when there is none.
bool FindPageSize(std::string_view text, double size[2]);

enum class DscPart {
  Prolog,     // the document's procedures
  Setup,      // its setup (and anything between its prolog and its first page)
  PageStart,  // a page begins: bytes is its label, ordinal its number in the document
  Page,       // the page's own setup and content
  Trailer,    // the trailer's code, its comments taken out
};

struct DscPiece {
  DscPart part = DscPart::Prolog;
  std::string_view bytes;  // valid until the next call of Next()
  unsigned ordinal = 0;    // PageStart and Page: 1-based
};

class DscReader {
 public:
  // Fills up to `size` bytes; 0 at the end of the document, -1 when it cannot be read.
  using Source = std::function<long(char* buffer, size_t size)>;
  using Warn = std::function<void(const std::string& message)>;

  // Bytes read at a time, and the most the reader looks ahead for the first "%%Page:".
  static constexpr size_t kChunk = size_t{256} << 10;
  static constexpr size_t kLookahead = size_t{16} << 20;

  DscReader(Source source, Warn warn, size_t lookahead = kLookahead);

  // Reads and interprets the header comments; the first call reads ahead until the document's
  // structure is known (at most `lookahead` bytes).
  const DscHeader& Header();

  // The next piece, in document order; false at the end or when the document is refused
  // (failed() then says why).
  bool Next(DscPiece* piece);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  unsigned pages() const { return pages_; }
  std::uint64_t bytesRead() const { return consumedBefore_ + scan_; }
  // The %%Pages: value the trailer gave for "(atend)", -1 when none.
  long trailerPages() const { return trailerPages_; }
  // The head of the page that began last (read when its PageStart piece is handed over).
  const DscPageHead& pageHead() const { return pageHead_; }
  // %%PageMedia: given before the first page (in the document's defaults), empty when none.
  const std::string& defaultPageMedia() const { return defaultPageMedia_; }
  // The pages were counted ahead and a %%Pages: that disagrees was said then: the end of the
  // document does not say it again.
  void PagesCountSaid() { pagesSaid_ = true; }
  // Bytes of a page's head looked at for its media.
  static constexpr size_t kPageHeadBytes = size_t{64} << 10;

 private:
  enum class State { Start, Prolog, Setup, Page, Trailer, Opaque, Done };

  bool Fill();  // compacts the buffer and reads more; false at the end of input
  bool ReadHeader();
  size_t FindCommentStart(size_t from) const;  // "%%" at a line start, or npos
  bool LineEnd(size_t from, size_t* end, bool* complete) const;
  bool HandleComment(std::string_view line, size_t at, size_t lineEnd, DscPiece* piece);
  bool Skipping() const { return skipBytes_ > 0 || skipLines_ > 0; }
  void SkipCounted();
  bool Emit(size_t upto, DscPiece* piece);
  bool CheckContent(std::string_view bytes);
  void Finish();
  DscPart ContentPart() const;
  bool Fail(std::string why);
  void ReadPageHead();

  Source source_;
  Warn warn_;
  size_t lookahead_;
  DscHeader header_;
  bool headerRead_ = false;

  // The read buffer, left unfilled: only the bytes read into it are ever looked at.
  class Buffer {
   public:
    explicit Buffer(size_t size) : bytes_(new char[size]), size_(size) {}
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    char& operator[](size_t i) { return bytes_[i]; }
    char operator[](size_t i) const { return bytes_[i]; }
    // A larger buffer holding the first `keep` bytes.
    void Grow(size_t size, size_t keep) {
      std::unique_ptr<char[]> larger(new char[size]);
      std::memcpy(larger.get(), bytes_.get(), keep);
      bytes_ = std::move(larger);
      size_ = size;
    }

   private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
  };

  Buffer buffer_;
  size_t end_ = 0;               // bytes held
  size_t run_ = 0;               // start of content not handed over yet
  size_t scan_ = 0;              // how far the content has been looked at
  bool eof_ = false;             // the source has no more
  bool lineStartAtZero_ = true;  // buffer_[0] starts a line
  std::uint64_t consumedBefore_ = 0;

  State state_ = State::Start;
  int embedded_ = 0;             // %%BeginDocument depth
  std::uint64_t skipBytes_ = 0;  // counted data still to pass over
  std::uint64_t skipLines_ = 0;
  bool crPending_ = false;  // a counted line ended in CR at the buffer's end
  unsigned pages_ = 0;
  long trailerPages_ = -1;
  bool sawEof_ = false;
  bool sawTrailer_ = false;
  bool warnedBinary_ = false;
  bool runHasCounted_ = false;  // the content not yet handed over holds counted data
  bool warnedLongComment_ = false;
  bool finished_ = false;
  bool pendingStart_ = false;  // an opaque document's one page begins
  bool afterEof_ = false;
  bool pagesSaid_ = false;
  std::string label_;  // of the page that began last
  DscPageHead pageHead_;
  std::string defaultPageMedia_;
  bool inMediaList_ = false;  // the header's last comment was %%DocumentMedia: or its %%+
  double boxWidthPt_ = 0, boxHeightPt_ = 0;
  char uelTail_[8] = {};  // the last bytes handed over, for a sequence split between pieces
  size_t uelTailSize_ = 0;
  std::string error_;
};

}  // namespace host
