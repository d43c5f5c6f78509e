// Pages per sheet named by the core's option, by the plug-in's private field, by both or by the
// queue: the sheet a reader sees and what the plug-in writes and counts always agree.
#include "host/core/pages_per_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/sheet_checker.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

using sheets::Run;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PagesPerSheet, TheOptionAndTheFieldGiveOneLayoutOnPaperAndInThePlugInsHints) {
  struct Case {
    const char* name;
    std::string queueOption;  // the machine's PagesPerSheet, "" for none
    std::string jobOption;    // the job's PagesPerSheet, "" for none
    int index;                // the job's pagesPerSheetIndex, 0 for none
    int perSheet;             // what the sheet shows
    bool warned;
  };
  const Case cases[] = {
      {"option only", "", "4", 0, 4, false},
      {"field only", "", "", 3, 4, false},
      {"both the same", "", "4", 3, 4, false},
      {"both differ, the field wins", "", "2", 3, 4, true},
      {"both differ the other way", "", "4", 2, 2, true},
      {"the queue's option only", "4", "", 0, 4, false},
      {"the job's field over the queue's option", "4", "", 2, 2, false},
  };
  constexpr int kPages = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "pps_" + std::to_string(&c - cases);
    std::ifstream in(SourcePath("/examples/queue-default.json"));
    nlohmann::json machine = nlohmann::json::parse(in);
    machine["outside"]["usageData"] = true;
    if (!c.queueOption.empty()) machine["features"]["PagesPerSheet"] = c.queueOption;
    const std::string machineFile = UniqueTempPath(tag + "_machine.json");
    const std::string shownFile = UniqueTempPath(tag + "_shown.json");
    std::ofstream(machineFile) << machine.dump();

    nlohmann::json job = {{"document", "choice"},
                          {"datatype", "EMF"},
                          {"devmode", {{"dmPaperSize", 9}, {"dmOrientation", 1}}},
                          {"private", {{"nupPageBorders", 1}}},
                          {"pageCount", kPages}};
    if (c.index) job["private"]["pagesPerSheetIndex"] = c.index;
    if (!c.jobOption.empty()) job["features"]["PagesPerSheet"] = c.jobOption;
    std::string log;
    const auto printed = sheets::PrintedSheets(
        tag, job.dump(), "--machine " + machineFile + " --machine-out " + shownFile, &log);

    // On paper: 4-up keeps the portrait sheet, 2-up turns it.
    const int sheetCount = (kPages + c.perSheet - 1) / c.perSheet;
    ASSERT_EQ(printed.size(), static_cast<size_t>(sheetCount)) << log;
    const sheets::Expected first = c.perSheet == 4
                                       ? sheets::Expected{Run::Right, 2, 2, {1, 2, 3, 4}}
                                       : sheets::Expected{Run::Up, 2, 1, {1, 2}};
    EXPECT_TRUE(sheets::SheetShows(printed[0], first));

    // The plug-in's own hints: its N-up comment, a frame on every page, the usage by sheets.
    const std::string stream = ReadFile(UniqueTempPath("sheets_" + tag) + ".prn");
    EXPECT_EQ(Count(stream, "%%\"NUP = NUP_" + std::to_string(c.perSheet) + "\""), 1u);
    EXPECT_EQ(Count(stream, "/framenup T d"), static_cast<size_t>(kPages));
    std::ifstream shown(shownFile);
    const nlohmann::json after = nlohmann::json::parse(shown, nullptr, false);
    ASSERT_TRUE(after.is_object()) << log;
    const auto& usage = after["outside"]["usageCalls"];
    EXPECT_NE(
        std::find(usage.begin(), usage.end(), "SetItemNumber 1 " + std::to_string(sheetCount)),
        usage.end())
        << usage.dump();

    const bool warned =
        log.find("disagree: the private setting wins, " + std::to_string(c.perSheet) +
                 " pages a sheet") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << log;
  }
}

TEST(PagesPerSheet, EveryIndexHasTheCoresOptionAndOnlyTheSixOptionsAnIndex) {
  struct Case {
    uint32_t index;
    const char* option;
  };
  for (const Case c : {Case{0, "1"}, Case{1, "1"}, Case{2, "2"}, Case{3, "4"}, Case{4, "6"},
                       Case{5, "9"}, Case{6, "16"}, Case{7, "16"}, Case{8, "1"}}) {
    EXPECT_EQ(host::PagesPerSheetOption(c.index), c.option) << c.index;
    const auto only = host::ResolvePagesPerSheet({}, {}, {{"pagesPerSheetIndex", c.index}});
    EXPECT_EQ(only.option, c.option) << c.index;
    EXPECT_FALSE(only.index) << c.index;  // the job's field is merged as it stands
  }
  // An option the core does not know leaves the field alone; so does none at all.
  EXPECT_FALSE(host::ResolvePagesPerSheet({}, {{"PagesPerSheet", "5"}}, nullptr).index);
  EXPECT_EQ(host::PagesOnASheet(host::ResolvePagesPerSheet({}, {{"PagesPerSheet", "5"}}, {})), 1);
  const auto none = host::ResolvePagesPerSheet({}, {}, nlohmann::json::object());
  EXPECT_TRUE(none.option.empty());
  EXPECT_FALSE(none.index);
  // A field value the record cannot take is the description's error: nothing is put over it.
  const auto bad =
      host::ResolvePagesPerSheet({}, {{"PagesPerSheet", "9"}}, {{"pagesPerSheetIndex", -1}});
  EXPECT_FALSE(bad.index);
}

}  // namespace
