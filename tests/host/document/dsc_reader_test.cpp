/*
 * Tests a DSC reader that is fed through a source callback copying a string in limited steps and a
 * warning callback. Each test calls Header() first, then loops on Next(&piece), getting pieces
 * tagged Prolog, Setup, PageStart, Page or Trailer. Afterwards it reads failed(), error(),
 * trailerPages() or pages(). The tests check that page bytes come through whole across line-ending
 * styles, nesting, counted and binary data, and cut reads. They also check that the exit sequence
 * is refused, that pieces stay within the buffer, and what each page asks for its media.
 */
#include "host/document/dsc_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gathers everything one pass of the reader yields; trailerPages stays -1 unless the pass sets it.
struct ReadDocument {
  host::DscHeader header;
  std::string prolog, setup, trailer;
  std::vector<std::string> labels, pages;
  std::vector<std::string> warnings;
  bool failed = false;
  std::string error;
  long trailerPages = -1;

  // Matches by substring, so a case need give only the telling part of a warning, such as "no
  // %%EOF".
  bool Warned(const std::string& text) const {
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& w) { return w.find(text) != std::string::npos; });
  }
};

// Reads `doc` handing the reader at most `step` bytes a call, so pieces and lines are cut at
// every possible place.
ReadDocument Read(const std::string& doc, size_t step,
                  size_t lookahead = host::DscReader::kLookahead) {
  size_t at = 0;
  ReadDocument r;
  host::DscReader reader(
      [&](char* buffer, size_t size) {
        // Takes the smallest of the reader's request, the step and what is left. For a 10-byte
        // document at step 5 the reads return 5, 5 and then 0, and the 0 is how the reader sees
        // the end.
        const size_t n = std::min({size, step, doc.size() - at});
        std::memcpy(buffer, doc.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      [&](const std::string& w) { r.warnings.push_back(w); }, lookahead);
  // The header is taken before any Next call; the pieces are only collected after it.
  r.header = reader.Header();
  host::DscPiece piece;
  unsigned lastOrdinal = 0;
  while (reader.Next(&piece)) {
    switch (piece.part) {
      case host::DscPart::Prolog:
        // Prolog and setup pieces must all come before the first page starts.
        EXPECT_TRUE(r.pages.empty());
        r.prolog += piece.bytes;
        break;
      case host::DscPart::Setup:
        EXPECT_TRUE(r.pages.empty());
        r.setup += piece.bytes;
        break;
      case host::DscPart::PageStart:
        // Ordinals count up from 1 by one per page, whatever the page's label, so "(ii)" still
        // gets ordinal 2.
        EXPECT_EQ(piece.ordinal, lastOrdinal + 1);  // in order
        lastOrdinal = piece.ordinal;
        // A PageStart piece carries the page's label as its bytes, which the header test checks as
        // "1" and "(ii)".
        r.labels.emplace_back(piece.bytes);
        // Opens an empty page for the following Page pieces to append to.
        r.pages.emplace_back();
        break;
      case host::DscPart::Page:
        // Each Page piece must carry the ordinal of the latest page start, which equals the number
        // of pages opened so far.
        EXPECT_EQ(piece.ordinal, r.pages.size());
        // Keeps a Page piece that comes before any PageStart from calling back() on an empty
        // vector.
        if (!r.pages.empty()) r.pages.back() += piece.bytes;
        break;
      case host::DscPart::Trailer:
        r.trailer += piece.bytes;
        break;
    }
  }
  r.failed = reader.failed();
  r.error = reader.error();
  r.trailerPages = reader.trailerPages();
  return r;
}

// Turns every LF into `eol`, giving the CRLF and CR-only forms of a document.
std::string WithEol(std::string text, const std::string& eol) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += eol;
    else
      out += c;
  }
  return out;
}

// The expected pages for this document keep page 1's page-setup and page-trailer contents but drop
// the DSC comment lines that frame them. The title's escaped parentheses must come out unescaped.
const std::string kPlain =
    "%!PS-Adobe-3.0\n"
    "%%Title: (Quarterly \\(draft\\))\n"
    "%%For: Ann\n"
    "%%Pages: 2\n"
    "%%Orientation: Landscape\n"
    "%%DocumentMedia: Letter 612 792 0 () ()\n"
    "%%EndComments\n"
    "%%BeginProlog\n"
    "/p {show} def\n"
    "%%EndProlog\n"
    "%%BeginSetup\n"
    "/Times-Roman findfont 12 scalefont setfont\n"
    "%%EndSetup\n"
    "%%Page: 1 1\n"
    "%%BeginPageSetup\n"
    "/pagelevel save def\n"
    "%%EndPageSetup\n"
    "(one) p showpage\n"
    "%%PageTrailer\n"
    "pagelevel restore\n"
    "%%Page: (ii) 2\n"
    "(two) p showpage\n"
    "%%Trailer\n"
    "end\n"
    "%%EOF\n";

struct Case {
  const char* name;
  std::string doc;
  std::vector<std::string> pages;  // each page's bytes as the core must get them
  std::string warning;             // a warning that must be given, or empty for none
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back(
      {"plain",
       kPlain,
       {"/pagelevel save def\n(one) p showpage\npagelevel restore\n", "(two) p showpage\n"},
       ""});
  cases.push_back(
      {"crlf",
       WithEol(kPlain, "\r\n"),
       {"/pagelevel save def\r\n(one) p showpage\r\npagelevel restore\r\n", "(two) p showpage\r\n"},
       ""});
  cases.push_back(
      {"cr only",
       WithEol(kPlain, "\r"),
       {"/pagelevel save def\r(one) p showpage\rpagelevel restore\r", "(two) p showpage\r"},
       ""});
  // The inner documents carry their own %%Page:, %%Trailer and %%EOF lines, nested two deep. All
  // of these must stay inside page 1's bytes and must not start pages or end the document.
  const std::string embedded =
      "%%BeginDocument: inner.eps\n%!PS-Adobe-3.0 EPSF-3.0\n%%Page: 1 1\n"
      "%%BeginDocument: deeper.eps\n%%Page: 7 7\n%%Trailer\n%%EOF\n%%EndDocument\n"
      "%%Trailer\n%%EOF\n%%EndDocument\n";
  cases.push_back({"nested embedded documents",
                   "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%Page: 1 1\nA\n" + embedded +
                       "B\n%%Page: 2 2\nC\n%%EOF\n",
                   {"A\n" + embedded + "B\n", "C\n"},
                   ""});
  // The 19 counted bytes after the %%BeginData: line cover the "%%Page: 9 9" line, so that line is
  // data rather than a page start.
  const std::string data = "%%BeginData: 19 ASCII Bytes\nx\n%%Page: 9 9\nyz\n%%EndData\n";
  cases.push_back({"counted data with a fake page comment",
                   "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%Page: 1 1\n" + data +
                       "%%Page: 2 2\nC\n%%EOF\n",
                   {data, "C\n"},
                   ""});
  // Counted in lines, the two lines after %%BeginData: are "%%Page: 8 8" and "%%Trailer", and both
  // must be skipped as data.
  const std::string lines = "%%BeginData: 2 Hex Lines\n%%Page: 8 8\n%%Trailer\n%%EndData\n";
  cases.push_back({"data counted in lines",
                   "%!PS-Adobe-3.0\n%%EndComments\n%%Page: 1 1\n" + lines + "%%Trailer\n%%EOF\n",
                   {lines},
                   ""});
  // The explicit length of 23 keeps the NUL byte, which would otherwise end the literal. The
  // 17-byte header line is followed by the 6 binary bytes NUL, LF, "%%P" and CR.
  const std::string binary = std::string("%%BeginBinary: 6\n\0\n%%P\r", 23) + "\n%%EndBinary\n";
  cases.push_back({"binary section",
                   "%!PS-Adobe-3.0\n%%EndComments\n%%Page: 1 1\n" + binary + "%%EOF\n",
                   {binary},
                   ""});
  // The second test takes this case by its index, 7, so the order of the cases matters.
  cases.push_back({"pages at end",
                   "%!PS-Adobe-3.0\n%%Title: (atend)\n%%Pages: (atend)\n%%EndComments\n%%Page: 1 "
                   "1\nA\n%%Page: 2 2\n"
                   "B\n%%Trailer\n%%Pages: 2\n%%EOF\n",
                   {"A\n", "B\n"},
                   ""});
  cases.push_back({"page count that lies",
                   "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n%%Page: 1 1\nA\n%%Trailer\n"
                   "%%Pages: 5\n%%EOF\n",
                   {"A\n"},
                   "says 5 pages; it has 1"});
  cases.push_back({"missing EOF",
                   "%!PS-Adobe-3.0\n%%EndComments\n%%Page: 1 1\nA\n%%Page: 2 2\nB\n",
                   {"A\n", "B\n"},
                   "no %%EOF"});
  // A document without DSC structure arrives as a single page holding all of its bytes.
  const std::string noDsc = "%!PS\n/Helvetica findfont 9 scalefont setfont\n(a) show showpage\n";
  cases.push_back({"no DSC at all", noDsc, {noDsc}, "not a DSC-conforming document"});
  const std::string noPages = "%!PS-Adobe-3.0\n%%EndComments\n0 0 moveto showpage\n%%EOF\n";
  cases.push_back({"DSC header without pages", noPages, {noPages}, "no \"%%Page:\" comments"});
  // At 700000 bytes this line exceeds the reader's buffer. The page still matches because Read
  // concatenates every Page piece.
  const std::string longLine = std::string(700000, 'q') + "\n";
  cases.push_back(
      {"line longer than the buffer",
       "%!PS-Adobe-3.0\n%%EndComments\n%%Page: 1 1\n" + longLine + "%%Page: 2 2\nB\n%%EOF\n",
       {longLine, "B\n"},
       ""});
  // The last page has no final newline and no %%EOF, and must still arrive byte for byte.
  cases.push_back({"page that runs to the end",
                   "%!PS-Adobe-3.0\n%%EndComments\n%%Page: 1 1\nA\n%%Page: 2 2\nB",
                   {"A\n", "B"},
                   "ends inside page 2"});
  return cases;
}

TEST(DscReader, EachPageReachesTheCoreWholeAndInOrder) {
  for (const Case& c : Cases()) {
    // Reads of 1 and 5 bytes cut every line and comment; 1 MiB hands over the whole document at
    // once.
    for (size_t step : {size_t{1}, size_t{5}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(step) + " bytes a read");
      const ReadDocument r = Read(c.doc, step);
      EXPECT_FALSE(r.failed) << r.error;
      EXPECT_EQ(r.pages, c.pages);
      if (c.warning.empty()) {
        EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
      } else {
        EXPECT_TRUE(r.Warned(c.warning)) << (r.warnings.empty() ? "no warning" : r.warnings[0]);
      }
    }
  }
}

TEST(DscReader, SeparatesPrologSetupAndTrailerAndReadsTheHeader) {
  // Three-byte reads split each header value across calls.
  const ReadDocument r = Read(kPlain, 3);
  EXPECT_EQ(r.prolog, "/p {show} def\n");
  EXPECT_EQ(r.setup, "/Times-Roman findfont 12 scalefont setfont\n");
  EXPECT_EQ(r.trailer, "end\n");
  EXPECT_EQ(r.labels, (std::vector<std::string>{"1", "(ii)"}));
  EXPECT_TRUE(r.header.conforming);
  EXPECT_EQ(r.header.title, "Quarterly (draft)");
  EXPECT_EQ(r.header.forName, "Ann");
  EXPECT_EQ(r.header.pages, 2);
  // Landscape in %%Orientation: is read as 2.
  EXPECT_EQ(r.header.orientation, 2);
  EXPECT_EQ(r.header.mediaWidthPt, 612);
  EXPECT_EQ(r.header.mediaHeightPt, 792);

  // A %%Pages: (atend) in the header leaves pages at -1 and sets pagesAtEnd. The count comes only
  // from the trailer and is reported by trailerPages().
  const ReadDocument atEnd = Read(Cases()[7].doc, 2);
  EXPECT_TRUE(atEnd.header.pagesAtEnd);
  EXPECT_EQ(atEnd.header.pages, -1);
  EXPECT_EQ(atEnd.trailerPages, 2);
  // A %%Title: of "(atend)" gives an empty title.
  EXPECT_EQ(atEnd.header.title, "");
  EXPECT_EQ(atEnd.trailer, "");  // the trailer's comments are the core's to write
}

// Bytes that would switch the printer to PJL are never handed on, wherever they stand and however
// the reads cut them.
TEST(DscReader, RefusesTheUniversalExitSequence) {
  // Escape, "%-12345X": the sequence that hands the printer over to PJL.
  const std::string uel = "\x1b%-12345X";
  // The sequence stands before the header, inside a page, and inside a binary section whose count
  // claims it as data. It must be refused in each place.
  const std::string docs[] = {
      uel + "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe-3.0\n%%Page: 1 1\nA\n%%EOF\n",
      "%!PS-Adobe-3.0\n%%EndComments\n%%Page: 1 1\nA\n" + uel + "@PJL SET COPIES=99\n%%EOF\n",
      "%!PS-Adobe-3.0\n%%EndComments\n%%Page: 1 1\n%%BeginBinary: 9\n" + uel + "\n%%EOF\n",
  };
  for (const std::string& doc : docs) {
    for (size_t step : {size_t{1}, size_t{4}, size_t{4096}}) {
      const ReadDocument r = Read(doc, step);
      EXPECT_TRUE(r.failed);
      EXPECT_NE(r.error.find("universal exit sequence"), std::string::npos) << r.error;
      // Pages collected before the failure must not contain any part of the sequence.
      for (const std::string& page : r.pages) EXPECT_EQ(page.find(uel), std::string::npos);
    }
  }
}

// A prolog that fills the look-ahead without a page yet is still read as a document's prolog,
// and no piece ever holds more than the reader's buffer.
TEST(DscReader, LongPrologAndPagesStayWithinTheBuffer) {
  std::string doc = "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\n";
  const std::string line = "/x 1 def % filler\n";
  while (doc.size() < 3 * host::DscReader::kChunk) doc += line;
  doc += "%%EndProlog\n%%Page: 1 1\n";
  for (int i = 0; i < 40000; ++i) doc += "0 0 moveto\n";
  doc += "%%EOF\n";
  size_t at = 0, largest = 0;
  host::DscReader reader(
      [&](char* buffer, size_t size) {
        const size_t n = std::min(size, doc.size() - at);
        std::memcpy(buffer, doc.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      [](const std::string&) {}, host::DscReader::kChunk);
  EXPECT_TRUE(reader.Header().conforming);
  host::DscPiece piece;
  size_t prolog = 0;
  while (reader.Next(&piece)) {
    largest = std::max(largest, piece.bytes.size());
    if (piece.part == host::DscPart::Prolog) prolog += piece.bytes.size();
  }
  EXPECT_EQ(reader.pages(), 1u);
  // The 100 bytes of slack allow for the header and %%BeginProlog lines, which count toward
  // doc.size() but not toward the prolog.
  EXPECT_GT(prolog, 3 * host::DscReader::kChunk - 100);
  // Even the 40000-line page arrives in pieces no larger than one buffer.
  EXPECT_LE(largest, host::DscReader::kChunk);
}

}  // namespace

// What each page asks for its media: its %%PageMedia:, %%PageBoundingBox: and the /PageSize its
// setup gives setpagedevice, read before the page is handed over, however the reads cut it; the
// header's %%DocumentMedia: with its %%+ lines, and the defaults' %%PageMedia:.
TEST(DscReader, ReadsWhatEachPageAsksForItsMedia) {
  // Page 2's /PageSize is split across lines inside a setpagedevice dictionary, and its content
  // has a second /PageSize that must be ignored. Page 3 has a /PageSize but no setpagedevice.
  const std::string doc =
      "%!PS-Adobe-3.0\n%%DocumentMedia: Plain 595 842 80 white ()\n%%+ Wide 842 595 0 () ()\n"
      "%%+ Bad -5 0 0 () ()\n%%Pages: 4\n%%EndComments\n%%BeginDefaults\n%%PageMedia: Plain\n"
      "%%EndDefaults\n%%BeginProlog\n%%EndProlog\n"
      "%%Page: 1 1\n%%PageMedia: Wide\n%%PageBoundingBox: 0 0 842 595\nshowpage\n"
      "%%Page: 2 2\n%%BeginPageSetup\n<< /Duplex true\n/PageSize [ 420.5\n595 ] >> setpagedevice\n"
      "%%EndPageSetup\n/PageSize [1 1] showpage\n"
      "%%Page: 3 3\n%%BeginPageSetup\n/PageSize [612 792] def\n%%EndPageSetup\nshowpage\n"
      "%%Page: 4 4\nshowpage\n%%Trailer\n%%EOF\n";
  for (size_t step : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    SCOPED_TRACE(std::to_string(step) + " bytes a read");
    size_t at = 0;
    host::DscReader reader(
        [&](char* buffer, size_t size) {
          const size_t n = std::min({size, step, doc.size() - at});
          std::memcpy(buffer, doc.data() + at, n);
          at += n;
          return static_cast<long>(n);
        },
        [](const std::string&) {});
    const host::DscHeader& header = reader.Header();
    // One entry from %%DocumentMedia: and one from each of its two %%+ lines.
    ASSERT_EQ(header.media.size(), 3u);
    EXPECT_EQ(header.media[1].name, "Wide");
    EXPECT_EQ(header.media[1].widthPt, 842);
    EXPECT_EQ(header.media[2].widthPt, -5);  // kept as it stands; the core judges it
    // The document's own media width is taken from the first entry, Plain at 595.
    EXPECT_EQ(header.mediaWidthPt, 595);
    std::vector<host::DscPageHead> heads;
    std::string pages;
    host::DscPiece piece;
    while (reader.Next(&piece)) {
      // pageHead() is read at each PageStart, because the reader has already read that page's head
      // before handing it over.
      if (piece.part == host::DscPart::PageStart) heads.push_back(reader.pageHead());
      if (piece.part == host::DscPart::Page) pages += piece.bytes;
    }
    EXPECT_FALSE(reader.failed()) << reader.error();
    // This value comes from %%PageMedia: inside %%BeginDefaults.
    EXPECT_EQ(reader.defaultPageMedia(), "Plain");
    ASSERT_EQ(heads.size(), 4u);
    EXPECT_EQ(heads[0].mediaName, "Wide");
    EXPECT_TRUE(heads[0].hasBox);
    EXPECT_EQ(heads[0].box[2], 842);
    EXPECT_FALSE(heads[0].hasPageSize);
    EXPECT_TRUE(heads[1].hasPageSize);  // across lines; the content's own /PageSize is not setup
    EXPECT_EQ(heads[1].pageSize[0], 420.5);
    EXPECT_EQ(heads[1].pageSize[1], 595);
    EXPECT_TRUE(heads[1].mediaName.empty());
    EXPECT_FALSE(heads[2].hasPageSize);  // no setpagedevice
    EXPECT_FALSE(heads[3].hasBox || heads[3].hasPageSize || !heads[3].mediaName.empty());
    // Nothing of the pages is lost by reading ahead.
    EXPECT_NE(pages.find("/PageSize [ 420.5\n595 ] >> setpagedevice\n"), std::string::npos);
    // The content's own /PageSize is still handed on as page bytes.
    EXPECT_NE(pages.find("/PageSize [1 1] showpage"), std::string::npos);
  }
}
