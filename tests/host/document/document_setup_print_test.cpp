// Document setup, N-up, finishing, duplex and media fragments through the reference core: each
// job's fragment at its injection point and route, and Ghostscript's verdict on the document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

const std::string kKvrend = BinPath("/kvrend");

std::string TempPath(const std::string& name) {
  return UniqueTempPath("setup_" + name);
}

// Written in binary mode so the \r\n line ends of job and PostScript text reach the file byte for
// byte.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fragment as --annotate shows it.
std::string Shown(const std::string& origin, const std::string& text) {
  // Rebuilds the annotation's layout for a fragment: the origin on its own line, then each text
  // line after "  | ", with a newline shown as a literal backslash-n and a carriage return as a
  // literal backslash-r. For example, origin "o" with text "a\r\nb" gives "o", then "  | a\\r\\n",
  // then "  | b".
  std::string out = origin + "\n", line;
  for (char c : text) {
    if (c == '\n') {
      out += "  | " + line + "\\n\n";
      line.clear();
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  // A trailing piece with no newline gets its own line and no \n marker; text that ends in a
  // newline adds nothing more here.
  if (!line.empty()) out += "  | " + line + "\n";
  return out;
}

// Origin headers as --annotate prints them; the route name tells which plug-in write call produced
// a fragment.
std::string B(const std::string& point) {
  return "plug-in, route A/B (DrvWriteSPBuf) at " + point;
}
std::string C(const std::string& point) {
  return "plug-in, route C (DrvWriteSpoolBuf) at " + point;
}
// Injection points with their numbers, in the form the annotation shows them.
const std::string kComments = "PSINJECT_COMMENTS (11)";
const std::string kBeginSetup = "PSINJECT_BEGINSETUP (16)";
const std::string kEndSetup = "PSINJECT_ENDSETUP (17)";
const std::string kBeginPage = "PSINJECT_BEGINPAGESETUP (101)";
const std::string kEndPage = "PSINJECT_ENDPAGESETUP (102)";

// The default machine with changes.
std::string Machine(const std::string& name,
                    const std::function<void(nlohmann::ordered_json&)>& change) {
  // The default queue is loaded, changed by the caller, then written out so it can be passed as
  // --machine.
  auto machine =
      nlohmann::ordered_json::parse(ReadFile(SourcePath("/examples/queue-default.json")));
  change(machine);
  return WriteFile(name + ".json", machine.dump());
}

struct Printed {
  CommandRun annotated;
  std::string document;  // the PostScript part of the spooled bytes
};

// The stream back from its annotation: the bytes every writer produced, whether or not the
// spooler was given them (a job may suppress its own output).
std::string StreamOf(const std::string& annotated) {
  // Undoes Shown: only lines starting with "  | " carry bytes, so origin headers are dropped. The
  // newline that ends each annotation line is not itself a byte; only an escaped \n marker
  // produces one. For example, "  | a\\r\\n" yields "a\r\n".
  std::string bytes;
  std::istringstream lines(annotated);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  | ", 0) != 0) continue;
    for (size_t i = 4; i < line.size(); ++i) {
      // A backslash that ends the line has nothing after it to escape, so it is kept as it is.
      if (line[i] != '\\' || i + 1 >= line.size()) {
        bytes += line[i];
      } else if (line[i + 1] == 'r') {
        bytes += '\r', ++i;
      } else if (line[i + 1] == 'n') {
        bytes += '\n', ++i;
      } else if (line[i + 1] == 'x' && i + 3 < line.size()) {
        // \xHH needs both hex digits present (i + 3 < size). Adding 3 here, plus the loop's own
        // ++i, steps past the x and both digits.
        bytes += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16)), i += 3;
      } else {
        // Any other escape is kept as a plain backslash; the next character is copied on the next
        // pass.
        bytes += line[i];
      }
    }
  }
  return bytes;
}

Printed Print(const std::string& job, const std::string& machine = {}) {
  const std::string jobFile = WriteFile("job.json", job);
  // With no machine given, the argument is left off and kvrend uses its default queue.
  const std::string machineArg = machine.empty() ? "" : " --machine " + machine;
  Printed p;
  p.annotated = Shell(kKvrend + " print --annotate --job " + jobFile + machineArg);
  const std::string bytes = StreamOf(p.annotated.out);
  // The document is everything from the first "%!PS-Adobe" on. It stays empty when none is found,
  // and the tests assert against that.
  const size_t ps = bytes.find("%!PS-Adobe");
  if (ps != std::string::npos) p.document = bytes.substr(ps);
  return p;
}

// Each fragment of an expected piece, in order.
std::vector<std::string> Fragments(const std::string& piece) {
  // A piece may join several Shown fragments. Each is checked on its own, because the annotation
  // may place other output between them.
  std::vector<std::string> out;
  for (size_t at = 0; at < piece.size();) {
    // The search starts at at + 1, so the header at the start of the current fragment does not
    // split off an empty piece.
    size_t next = piece.find("plug-in, route", at + 1);
    if (next == std::string::npos) next = piece.size();
    out.push_back(piece.substr(at, next - at));
    at = next;
  }
  return out;
}

// The nullpage device runs the whole program but keeps no output, so only the status and messages
// count.
CommandRun Ghostscript(const std::string& postscript, const std::string& device = "nullpage") {
  const std::string path = WriteFile("gs.ps", postscript);
  return Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device + " " + path);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search restarts one character past each match, so overlapping occurrences are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The definenup expected at end of setup for manual-duplex N-up, with the core's \r\n line ends.
constexpr const char* kRotated =
    "/definenup {/LH/nupshowpage ld\r\nnupv astore !/pgx_nup 0 store/pgy_nup 0 store\r\n"
    "180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate\r\n"
    "0 currentpagedevice /PageSize get aload pop exch pop neg translate } bd\r\n";
// The same definenup with a sepnup test added in front, expected when a separator page is
// requested.
constexpr const char* kRotatedSeparator =
    "/definenup {sepnup 10 eq {pop pop 1 1 6 -2 roll pop pop 0 1 6 2 roll} if "
    "/LH/nupshowpage ld\r\nnupv astore !/pgx_nup 0 store/pgy_nup 0 store\r\n"
    "180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate\r\n"
    "0 currentpagedevice /PageSize get aload pop exch pop neg translate } bd\r\n";
constexpr const char* kManualDuplex = R"("features": {"ManualDuplex": "TRUE"})";

// Selects the machine a case prints on: the default queue, the queue whose port is FILE:, or the
// queue with user-defined media.
enum class On { Default, FilePort, UserMedia };

struct JobCase {
  const char* what;
  std::string job;
  // Each fragment is searched for after the previous one's match, so the order here must follow
  // the stream.
  std::vector<std::string> fragments;  // as --annotate shows them, in stream order
  // Texts that must not appear anywhere in the annotation.
  std::vector<std::string> absent;
  On machine;
};

JobCase Case(const char* what, std::string job, std::vector<std::string> fragments,
             std::vector<std::string> absent = {}, On machine = On::Default) {
  return {what, std::move(job), std::move(fragments), std::move(absent), machine};
}

std::vector<JobCase> Jobs() {
  // Three pages, each with one "Page" line.
  const std::string pages = R"("pages": [{"lines": ["Page"]}], "pageCount": 3)";
  std::vector<JobCase> jobs;
  // Indexed by pagesPerSheetIndex. Indices 0 and 1 both expect NUP_1, and indices 6 and 7 both
  // expect NUP_16.
  const char* nup[] = {"NUP_1", "NUP_1", "NUP_2", "NUP_4", "NUP_6", "NUP_9", "NUP_16", "NUP_16"};
  for (int i = 0; i < 8; ++i)
    jobs.push_back(
        Case("nup comment",
             R"({"private": {"pagesPerSheetIndex": )" + std::to_string(i) + "}, " + pages + "}",
             {Shown(B(kComments), std::string("%%\"NUP = ") + nup[i] + "\"\r\n")}));
  // Manual duplex at 4-up (index 3) sends the rotated definenup through route C, not a
  // page-by-page rotation.
  jobs.push_back(Case("rotated nup for manual duplex",
                      R"({"private": {"manualDuplex": 1, "pagesPerSheetIndex": 3}, )" +
                          std::string(kManualDuplex) + ", " + pages + "}",
                      {Shown(C(kEndSetup), kRotated)}));
  // Reused below, so the same job can be compared on the default and FILE: machines.
  const std::string separator =
      R"({"private": {"manualDuplex": 1, "pagesPerSheetIndex": 3, "separatorPage": 1,
          "forcePlainProcessor": 1}, )" +
      std::string(kManualDuplex) + ", " + pages + "}";
  jobs.push_back(
      Case("separator variant", separator,
           {Shown(C(kEndSetup), kRotatedSeparator), Shown(B(kEndSetup), "/sepnup 10 def \r\n"),
            Shown(B(kEndPage), "/sepnup 12 def \r\n")}));
  // On a FILE: port the separator fragments are dropped. The rotated definenup without the sepnup
  // test is all that remains.
  jobs.push_back(Case("no separator on a FILE: port", separator, {Shown(C(kEndSetup), kRotated)},
                      {"/sepnup 10 def"}, On::FilePort));
  // Manual duplex at 1-up rotates each page at end of page setup instead of through definenup.
  jobs.push_back(
      Case("page rotation",
           R"({"private": {"manualDuplex": 1, "pagesPerSheetIndex": 1}, )" +
               std::string(kManualDuplex) + ", " + pages + "}",
           {Shown(C(kEndPage),
                  "initmatrix \r\n180 neg rotate currentpagedevice /PageSize get aload pop "
                  "pop neg 0 translate\r\n0 currentpagedevice /PageSize get aload pop exch "
                  "pop neg translate\r\nmysetup concat \r\n")}));
  // As the cases below show, portrait 2-up expects this landscape form, while landscape 2-up and
  // portrait 1-up expect the portrait form.
  const std::string landscapeBound =
      "currentpagedevice /MediaProcessing known {<</MediaProcessingDetails << /Type 8 "
      "/ImageOrientation 1>> >> setpagedevice}{<< /StapleDetails<< /Type 8 /Portrait false>> >> "
      "setpagedevice} ifelse\r\n";
  const std::string portraitBound =
      "currentpagedevice /MediaProcessing known {<</MediaProcessingDetails << /Type 8 "
      "/ImageOrientation 0>> >> setpagedevice}{<< /StapleDetails<< /Type 8 /Portrait true>> >> "
      "setpagedevice} ifelse\r\n";
  jobs.push_back(
      Case("staple details, portrait 2-up",
           R"({"private": {"pagesPerSheetIndex": 2}, "features": {"StapleLocation": "1left"},
                      )" +
               pages + "}",
           {Shown(C(kBeginSetup), landscapeBound)}));
  jobs.push_back(Case("staple details, landscape 2-up",
                      R"({"devmode": {"dmOrientation": 2}, "private": {"pagesPerSheetIndex": 2},
                      "features": {"StapleLocation": "1LEFT"}, )" +
                          pages + "}",
                      {Shown(C(kBeginSetup), portraitBound)}));
  jobs.push_back(Case("staple details, portrait 1-up",
                      R"({"features": {"StapleLocation": "2topQX5177"}, )" + pages + "}",
                      {Shown(C(kBeginSetup), portraitBound)}));
  // Each line of these blocks is a separate route A/B write at end of setup, so each becomes its
  // own fragment.
  const std::string cnNone =
      Shown(B(kEndSetup), "featurebegin{\r\n") +
      Shown(B(kEndSetup), "%%BeginFeature: *CNStaple None\r\n") +
      Shown(B(kEndSetup), "vxpccn 2 eq {}\r\n") +
      Shown(B(kEndSetup), "{<</Staple 0>> systemdict /setpagedevice get exec} ifelse\r\n");
  const std::string punchNone = Shown(B(kEndSetup), "featurebegin{\r\n") +
                                Shown(B(kEndSetup), "%%BeginFeature: *Punching None\r\n") +
                                Shown(B(kEndSetup), "<</MediaProcessingAction (APPEND)\r\n") +
                                Shown(B(kEndSetup), "/MediaProcessing (PUNCH)\r\n");
  const std::string stapleNone = Shown(B(kEndSetup), "%%BeginFeature: *StapleLocation None\r\n") +
                                 Shown(B(kEndSetup), "<</MediaProcessingAction (APPEND)\r\n") +
                                 Shown(B(kEndSetup), "/MediaProcessing (STAPLING)\r\n");
  // With jobFlags 32, product class CanonMFD gets the CNStaple and CNFolding blocks but no
  // StapleLocation block.
  jobs.push_back(Case(
      "none blocks, class 2",
      R"({"private": {"jobFlags": 32}, "features": {"ProductClass": "CanonMFD"}, )" + pages + "}",
      {cnNone, Shown(B(kEndSetup), "%%BeginFeature: *CNFolding None\r\n")},
      {"*StapleLocation None"}));
  // VXMFD, like a job that names no class, gets the punching and StapleLocation blocks, and here
  // no CNStaple block.
  jobs.push_back(
      Case("none blocks, class 1",
           R"({"private": {"jobFlags": 32}, "features": {"ProductClass": "VXMFD"}, )" + pages + "}",
           {punchNone, stapleNone}, {"*CNStaple"}));
  jobs.push_back(Case("none blocks, class 0", R"({"private": {"jobFlags": 32}, )" + pages + "}",
                      {punchNone, stapleNone}));
  // The duplex request itself needs the job's spool data type, which the document start sets.
  jobs.push_back(Case("tumble, landscape",
                      R"({"devmode": {"dmOrientation": 2, "dmDuplex": 2},
                      "private": {"printerModelCode": 4}, )" +
                          pages + "}",
                      {Shown(C(kEndSetup), "<< /Tumble true >> setpagedevice") +
                       Shown(C(kEndSetup), "\r") + Shown(C(kEndSetup), "\n")}));
  // The collate request arrives as three separate writes: the command, then \r, then \n.
  jobs.push_back(
      Case("collate",
           R"({"features": {"ProductClass": "VXMFD", "CNStaple": "2Staples"}, )" + pages + "}",
           {Shown(C(kEndSetup), "<</Collate true>> setpagedevice") + Shown(C(kEndSetup), "\r") +
            Shown(C(kEndSetup), "\n")}));
  jobs.push_back(
      Case("scale value and custom size",
           R"({"private": {"scaleToPercent": 150},
                      "features": {"VXPrinterClass": "VXPlanwide", "VXPSAutoScaling": "VXCustomPaperSize"}, )" +
               pages + "}",
           {Shown(C(kBeginSetup), "/vxicdscalevalue 150 def\r\n") +
            Shown(C(kBeginSetup), "/vxcustomwidth 0 def\r\n /vxcustomheight 0 def\r\n")}));
  // The value 5 at index 7 comes out as ShiftFrontX 10.0, twice the value.
  jobs.push_back(Case("image shift, front",
                      R"({"private": {"imageShift": [1, 0, 0, 0, 0, 0, 0, 5, 0]}, )" + pages + "}",
                      {Shown(C(kBeginSetup),
                             "<</ImageShiftFront true /ImageShiftDetails <</ShiftFrontX 10.0 "
                             "/ShiftReduceToFit false /Type 8 >> >> setpagedevice \r\n")}));
  // 4294967289 is -7 stored as an unsigned 32-bit value. It gives ShiftBackX -14.0, and 3 at index
  // 6 gives ShiftBackY 6.0, both doubled.
  jobs.push_back(
      Case("image shift, back",
           R"({"private": {"imageShift": [0, 1, 1, 0, 0, 0, 3, 0, 4294967289]}, )" + pages + "}",
           {Shown(C(kBeginSetup),
                  "<</ImageShiftBack true /ImageShiftDetails <</ShiftBackX -14.0 "
                  "/ShiftBackY 6.0 /ShiftReduceToFit true /Type 8 >> >> setpagedevice \r\n")}));
  // Adjustments are written in tenths with a sign: 1.5 gives +15 and -0.5 gives -5.
  jobs.push_back(Case(
      "fold adjustments",
      R"({"private": {"foldAdjust1": 1.5, "foldAdjust2": -0.5},
                      "features": {"VXSilverFoldAdjustments": "On"}, )" +
          pages + "}",
      {Shown(C(kBeginSetup), "<</MediaProcessingAdjustment (FLD01:+15) >> setpagedevice\r\n") +
       Shown(C(kBeginSetup), "<</MediaProcessingAdjustment (FLD02:-5) >> setpagedevice\r\n\n")}));
  jobs.push_back(Case("last-page flag", R"({"features": {"VXSpeedMech": "On"}, )" + pages + "}",
                      {Shown(C(kBeginPage), "/VXLastPage false def\r\n ")}));
  // Media type 259 comes from the user-media machine. The parentheses in its name are escaped
  // inside the PostScript string.
  jobs.push_back(
      Case("media type with a parenthesis", R"({"devmode": {"dmMediaType": 259}, )" + pages + "}",
           {Shown(C(kBeginSetup), "<</DeferredMediaSelection true>> setpagedevice\r\n") +
            Shown(C(kBeginSetup),
                  "<</ManualFeed false /MediaType (Heavy \\(Glossy\\))>> setpagedevice\r\n")},
           {}, On::UserMedia));
  return jobs;
}

TEST(DocumentSetupPrint, FragmentsAtTheirPointsAndRoutesAndTheDocumentRenders) {
  const std::string fileMachine = Machine("file", [](auto& m) { m["queue"]["port"] = "FILE:"; });
  // Adds a user-defined media list and registers type 259 under the name "Heavy (Glossy)", which
  // the media type case selects.
  const std::string mediaMachine = Machine("media", [](auto& m) {
    m["queue"]["printerData"].push_back({{"key", "PrinterDriverData\\BidiCache"},
                                         {"name", "UserDefinedMedia"},
                                         {"type", "REG_MULTI_SZ"},
                                         {"data", {"heavy (glossy)", "Recycled"}}});
    m["queue"]["deviceCapabilities"]["mediaTypes"].push_back(259);
    m["queue"]["deviceCapabilities"]["mediaTypeNames"].push_back("Heavy (Glossy)");
  });
  for (const JobCase& c : Jobs()) {
    const Printed p = Print(c.job, c.machine == On::FilePort    ? fileMachine
                                   : c.machine == On::UserMedia ? mediaMachine
                                                                : std::string());
    ASSERT_EQ(p.annotated.status, 0) << c.what << "\n" << p.annotated.out;
    // The search position moves to each fragment's match, so a fragment found only earlier in the
    // output counts as out of order.
    size_t at = 0;
    for (const std::string& piece : c.fragments) {
      for (const std::string& fragment : Fragments(piece)) {
        const size_t found = p.annotated.out.find(fragment, at);
        EXPECT_NE(found, std::string::npos) << c.what << ": missing or out of order:\n"
                                            << fragment << "\n---\n"
                                            << p.annotated.out.substr(0, 6000);
        // On a miss the position stays put, so the remaining fragments are still checked.
        if (found != std::string::npos) at = found;
      }
    }
    for (const std::string& text : c.absent)
      EXPECT_EQ(p.annotated.out.find(text), std::string::npos) << c.what << ": " << text;
    // The spooled document must also run under Ghostscript with status 0 and, with -q, no messages
    // at all.
    ASSERT_FALSE(p.document.empty()) << c.what;
    const CommandRun gs = Ghostscript(p.document);
    EXPECT_EQ(gs.status, 0) << c.what << "\n" << gs.out;
    EXPECT_EQ(gs.out, "") << c.what;
  }
}

// Sheets the document prints on, and the height of each sheet's marks.
std::vector<double> SheetHeights(const std::string& document) {
  // The bbox device prints one %%HiResBoundingBox line per sheet. Each line found adds that
  // sheet's height of marks (y1 - y0); "%%%%" in the format matches the literal "%%".
  const CommandRun gs = Ghostscript(document, "bbox");
  std::vector<double> heights;
  std::istringstream lines(gs.out);
  for (std::string line; std::getline(lines, line);) {
    double x0, y0, x1, y1;
    if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1) == 4)
      heights.push_back(y1 - y0);
  }
  return heights;
}

TEST(DocumentSetupPrint, NupSheetsAndTheSeparatorPage) {
  const std::string md = R"("ManualDuplex": "TRUE", )";
  const struct {
    const char* what;
    std::string features, priv;
    int pages;
    size_t sheets;
  } cases[] = {
      {"2-up", "", R"("pagesPerSheetIndex": 2)", 5, 3},
      {"4-up", "", R"("pagesPerSheetIndex": 3)", 5, 2},
      {"4-up manual duplex", md, R"("pagesPerSheetIndex": 3, "manualDuplex": 1)", 2, 1},
      {"separator", md,
       R"("pagesPerSheetIndex": 3, "manualDuplex": 1, "separatorPage": 1, "forcePlainProcessor": 1)",
       2, 2},
  };
  for (const auto& c : cases) {
    // The PagesPerSheet feature must agree with the index: index 2 is 2-up, and every other case
    // here uses index 3, which is 4-up.
    const std::string pagesPerSheet =
        c.priv.find("\"pagesPerSheetIndex\": 2") != std::string::npos ? "2" : "4";
    const std::string job = R"({"features": {)" + c.features + R"("PagesPerSheet": ")" +
                            pagesPerSheet + R"("}, "private": {)" + c.priv + R"(}, "pageCount": )" +
                            std::to_string(c.pages) + R"(, "pages": [{"lines": ["Page"]}]})";
    const Printed p = Print(job);
    ASSERT_FALSE(p.document.empty()) << c.what << "\n" << p.annotated.out;
    // Every input page keeps its own %%Page: comment, however many sheets the pages share.
    EXPECT_EQ(Count(p.document, "%%Page: "), static_cast<size_t>(c.pages)) << c.what;
    const std::vector<double> heights = SheetHeights(p.document);
    // Sheets are pages divided by pages per sheet, rounded up: 5 pages 2-up make 3 sheets, and 5
    // pages 4-up make 2. The separator puts page 1 on a sheet of its own, so 2 pages make 2
    // sheets.
    EXPECT_EQ(heights.size(), c.sheets) << c.what;
    if (std::string(c.what) == "separator" && heights.size() == 2) {
      // Page 1 alone on the separator sheet at full size; page 2 in a quarter of the next.
      EXPECT_GT(heights[0], 1.5 * heights[1]) << heights[0] << " " << heights[1];
    }
  }
}

}  // namespace
