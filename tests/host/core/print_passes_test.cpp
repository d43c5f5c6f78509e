// EMF jobs played as the print processor plays them, through the plug-in: booklet sheet sides in
// booklet order, manual duplex in two passes with the dialog step between them, and what the
// core does with a booklet or a manual-duplex job of one page and a dialog component that fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

// A file of this process's own.
std::string Temp(const std::string& name) {
  return UniqueTempPath("passes_" + name);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The default machine whose driver lists the dialog component, with `outside` installed.
std::string Machine(const std::string& name, const json& outside) {
  std::ifstream in(SourcePath("/examples/queue-default.json"));
  json m = json::parse(in);
  m["queue"]["installedDriver"]["dependentFiles"].push_back(
      "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVEVNT01.DLL");
  if (!outside.is_null()) m["outside"] = outside;
  const std::string path = Temp(name + "_machine.json");
  WriteFile(path, m.dump());
  return path;
}

// An EMF job of `pages` pages from this computer; `priv` are its private fields.
std::string Job(const std::string& name, int pages, const json& priv, const json& extra = {}) {
  json job = {{"datatype", "EMF"},
              {"machine", "\\\\WS-JDOE"},
              {"private", priv},
              {"pageCount", pages},
              {"pages", {{{"lines", {"Text"}}}}}};
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) job[k] = v;
  const std::string path = Temp(name + "_job.json");
  WriteFile(path, job.dump());
  return path;
}

const json kSteps = [] {
  json steps = json::array();
  for (int i = 1; i <= 24; ++i) steps.push_back(i);
  return steps;
}();

// One printed page (one %%Page: of the stream) as --annotate shows it.
struct Printed {
  bool rotated = false;  // the plug-in's 180-degree page rotation
  // The pages drawn on it in stream order, with the booklet cell they went into (0 none, 1
  // upper half, 2 lower half).
  std::vector<int> pages;
  std::vector<int> cells;
};

struct PassRun {
  int status = -1;
  std::string out;
  std::vector<Printed> printed;
  std::vector<std::string> notes;                   // "-- " lines
  size_t notePage(const std::string& text) const {  // printed pages before the note
    return noteAt_.count(text) ? noteAt_.at(text) : std::string::npos;
  }
  std::map<std::string, size_t> noteAt_;
};

PassRun Print(const std::string& machine, const std::string& job) {
  PassRun r;
  const CommandRun run =
      Kvrend("print --machine " + machine + " --job " + job + " --annotate -o -");
  r.status = run.status;
  r.out = run.out;
  std::istringstream lines(run.out);
  std::string line;
  int cell = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("-- ", 0) == 0) {
      r.notes.push_back(line.substr(3));
      r.noteAt_[line.substr(3)] = r.printed.size();
    } else if (line.find("| %%Page: ") != std::string::npos) {
      r.printed.emplace_back();
      cell = 0;
    } else if (r.printed.empty()) {
      continue;
    } else if (line.find("| initmatrix ") != std::string::npos) {
      r.printed.back().rotated = true;
    } else if (line.find("matrix invertmatrix concat") != std::string::npos) {
      // The cell's centre: above or below the middle of the A4 sheet (842 points high).
      double x = 0, y = 0;
      std::sscanf(line.c_str() + line.find("concat ") + 7, "%lf %lf", &x, &y);
      cell = y > 421 ? 1 : 2;
    } else if (line.find("| (Page ") != std::string::npos) {
      r.printed.back().pages.push_back(std::atoi(line.c_str() + line.find("(Page ") + 6));
      r.printed.back().cells.push_back(cell);
    } else if (line.find("core: booklet cell") != std::string::npos) {
      // the cell's end line follows
    } else if (line.find("| grestore") != std::string::npos) {
      cell = 0;
    }
  }
  return r;
}

bool HasNote(const PassRun& r, const std::string& part) {
  for (const auto& n : r.notes)
    if (n.find(part) != std::string::npos) return true;
  return false;
}

TEST(PrintPasses, BookletSidesCarryTheirPagesInTheirHalves) {
  const std::string machine = Machine("booklet", nullptr);
  const struct {
    int booklet, pages;
    // per printed side: {page, cell} in drawing order; 1 upper half, 2 lower half
    std::vector<std::vector<std::pair<int, int>>> sides;
  } cases[] = {
      {1, 8, {{{1, 1}, {8, 2}}, {{7, 1}, {2, 2}}, {{3, 1}, {6, 2}}, {{5, 1}, {4, 2}}}},
      {1, 5, {{{1, 1}}, {{2, 2}}, {{3, 1}}, {{5, 1}, {4, 2}}}},
      {2, 8, {{{8, 1}, {1, 2}}, {{2, 1}, {7, 2}}, {{6, 1}, {3, 2}}, {{4, 1}, {5, 2}}}},
      {2, 5, {{{1, 2}}, {{2, 1}}, {{3, 2}}, {{4, 1}, {5, 2}}}},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.booklet) + "_" + std::to_string(c.pages);
    const PassRun r = Print(machine, Job("booklet" + name, c.pages, {{"booklet", c.booklet}}));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.printed.size(), c.sides.size()) << name;
    for (size_t s = 0; s < c.sides.size(); ++s) {
      std::vector<std::pair<int, int>> got;
      for (size_t i = 0; i < r.printed[s].pages.size(); ++i)
        got.push_back({r.printed[s].pages[i], r.printed[s].cells[i]});
      EXPECT_EQ(got, c.sides[s]) << name << " side " << s + 1;
      EXPECT_FALSE(r.printed[s].rotated);
    }
    EXPECT_TRUE(HasNote(r, "escape 3880 answered 1: booklet " + std::to_string(c.booklet)));
  }
}

TEST(PrintPasses, ManualDuplexTurnsOnlyTheFirstPassWithTheDialogBetween) {
  const std::string machine = Machine("duplex", {{"duplexDialog", {{"answer", 0}}}});
  const struct {
    const char* what;
    json features;
    std::vector<std::vector<int>> pages;
    const char* passes;
    int modal, evenFirst;
  } cases[] = {
      // Even sides first, the last sheet's back blank, then the fronts.
      {"even first", json::object(), {{2}, {4}, {}, {1}, {3}, {5}}, "2, 4, blank", 0, 1},
      {"odd first",
       {{"VXManualDuplexPageOrder", "OddPagesFirst"}},
       {{1}, {3}, {5}, {2}, {4}, {}},
       "1, 3, 5",
       0,
       0},
      // A modal dialog is shown at the second pass too, and is told it is modal.
      {"modal",
       {{"VXManualDuplexDialogModel", "Modal"}},
       {{2}, {4}, {}, {1}, {3}, {5}},
       "2, 4, blank",
       1,
       1},
  };
  for (const auto& c : cases) {
    json features = c.features;
    features["ManualDuplex"] = "TRUE";
    const PassRun r =
        Print(machine, Job("duplex", 5, {{"manualDuplex", 1}, {"manualDuplexSteps", kSteps}},
                           {{"features", features}}));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.printed.size(), 6u) << c.what << r.out;
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(r.printed[i].pages, c.pages[i]) << c.what << " " << i;
      EXPECT_EQ(r.printed[i].rotated, i < 3) << c.what << " " << i;
    }
    EXPECT_TRUE(HasNote(r, std::string("pass 1: ") + c.passes)) << c.what;
    // The state before the first page, the dialog step after the third.
    size_t first = std::string::npos, dialog = std::string::npos;
    for (const auto& n : r.notes) {
      if (n.rfind("escape 3882 (first pass) answered 1", 0) == 0) first = r.notePage(n);
      if (n.rfind("escape 3882 (second pass, dialog requested) answered 1; the dialog component's "
                  "BDisplayDialog was called (mode 1, steps 3 4 11 12 19 20) and answered 0",
                  0) == 0)
        dialog = r.notePage(n);
    }
    EXPECT_EQ(first, 0u) << c.what << r.out;
    EXPECT_EQ(dialog, 3u) << c.what << r.out;
    // What the component was handed, as the machine shows it.
    const std::string shown = Temp("duplex_shown.json");
    ASSERT_EQ(Kvrend("print --machine " + machine + " --job " + Temp("duplex_job.json") +
                     " -o - --machine-out " + shown + " > /dev/null")
                  .status,
              0);
    std::ifstream in(shown);
    const json calls = json::parse(in)["outside"]["duplexDialogCalls"];
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0]["modal"], c.modal) << c.what;
    EXPECT_EQ(calls[0]["evenFirst"], c.evenFirst) << c.what;
    EXPECT_EQ(calls[0]["steps"], json({3, 4, 11, 12, 19, 20})) << c.what;
  }
}

TEST(PrintPasses, DialogThatFailsOrIsMissingLeavesThePagesPrinting) {
  const struct {
    const char* what;
    json outside;
    const char* note;
  } cases[] = {
      {"no_export", {{"duplexDialog", {{"exports", false}}}}, "no dialog was shown"},
      {"not_installed", nullptr, "no dialog was shown"},
      {"answers_1", {{"duplexDialog", {{"answer", 1}}}}, "and answered 1"},
  };
  for (const auto& c : cases) {
    const PassRun r = Print(Machine(c.what, c.outside),
                            Job("dialog", 4, {{"manualDuplex", 1}, {"manualDuplexSteps", kSteps}},
                                {{"features", {{"ManualDuplex", "TRUE"}}}}));
    ASSERT_EQ(r.status, 0) << c.what << r.out;
    ASSERT_EQ(r.printed.size(), 4u) << c.what;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r.printed[i].rotated, i < 2) << c.what << i;
    EXPECT_TRUE(HasNote(r, c.note)) << c.what << r.out;
  }
}

TEST(PrintPasses, OnePageJobsFallBackAndSaySo) {
  const std::string machine = Machine("one", {{"duplexDialog", {{"answer", 0}}}});
  PassRun r = Print(machine, Job("onebooklet", 1, {{"booklet", 1}}));
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.printed.size(), 1u);
  EXPECT_EQ(r.printed[0].pages, std::vector<int>{1});
  EXPECT_EQ(r.printed[0].cells, std::vector<int>{1});
  EXPECT_TRUE(HasNote(r, "booklet of 1 page: printed on one sheet side"));
  // The command says so on its standard error too.
  const CommandRun plain =
      Kvrend("print --machine " + machine + " --job " + Job("onebooklet", 1, {{"booklet", 1}}) +
             " -o " + Temp("one.prn"));
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.out.find("kvrend print: warning: booklet of 1 page"), std::string::npos)
      << plain.out;

  r = Print(machine, Job("oneduplex", 1, {{"manualDuplex", 1}, {"manualDuplexSteps", kSteps}},
                         {{"features", {{"ManualDuplex", "TRUE"}}}}));
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.printed.size(), 1u);
  EXPECT_EQ(r.printed[0].pages, std::vector<int>{1});
  EXPECT_FALSE(r.printed[0].rotated);  // nothing to turn over: not upside down
  EXPECT_TRUE(HasNote(r, "manual duplex of one sheet side: printed in one pass"));
  EXPECT_TRUE(HasNote(r, "escape 3882 (second pass) answered 1"));
  EXPECT_FALSE(HasNote(r, "BDisplayDialog was called"));
}

TEST(PrintPasses, RawJobsKeepTheApplicationsOrder) {
  const std::string machine = Machine("raw", nullptr);
  const PassRun r = Print(machine, Job("raw", 3, {{"booklet", 1}}, {{"datatype", "RAW"}}));
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.printed.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.printed[i].pages, std::vector<int>{i + 1});
  EXPECT_FALSE(HasNote(r, "escape 3880"));
}

}  // namespace

namespace {

TEST(PrintPasses, ExamplesShowThePasses) {
  const std::string machine = Machine("examples", nullptr);
  PassRun r = Print(machine, SourcePath("/examples/job-booklet.json"));
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.printed.size(), 4u);
  EXPECT_EQ(r.printed[0].pages, (std::vector<int>{1, 8}));
  EXPECT_EQ(r.printed[0].cells, (std::vector<int>{1, 2}));
  r = Print(machine, SourcePath("/examples/job-manual-duplex.json"));
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.printed.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r.printed[i].rotated, i < 3) << i;
}

}  // namespace
