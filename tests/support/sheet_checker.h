// The sheet checker: what a printed sheet shows, read back from Ghostscript, and compared with
// what a reader should see on it.
//
// Every page under test names its number in its text ("Page 3 of 8" from the reference core,
// "Page 3" or "Page number 3" from a test's own document). RenderSheets renders a PostScript
// file twice: txtwrite (TextFormat 0) gives each text run's start and direction on the sheet,
// png16m gives the pixels. A sheet is then checked against an Expected layout:
//
//   Expected{Run::Up, 2, 1, {1, 2}}
//
// reads: the pages' text runs up the rendered sheet (the reader turns the sheet a quarter turn
// clockwise to read it); held so, the sheet is two columns by one row; page 1 is in the left
// cell and page 2 in the right one, both reading left to right. Cells are in reading order (left
// to right, then top to bottom); 0 names a cell that must stay empty. SheetShows fails with a
// description of what the sheet shows instead; CellInk measures how much of a cell the page's
// ink spans (a page scaled to fill its cell spans most of it); CellRect gives a cell's pixels on
// the rendered sheet (to measure a watermark in it, say).
//
// PrintedSheets runs `kvrend print` on a job description (and more arguments, such as
// "--document doc.ps") and renders the PostScript it spooled. To measure a watermark in a small
// cell render at 72 dpi or more: Ghostscript leaves a pattern whose step is under a pixel empty.
//
//   const auto sheets = sheets::RenderSheets(psFile, prefix);
//   ASSERT_EQ(sheets.size(), 2u);
//   EXPECT_TRUE(sheets::SheetShows(sheets[0], {sheets::Run::Up, 2, 1, {1, 2}}));
//   EXPECT_GT(sheets::CellInk(sheets[0], {sheets::Run::Up, 2, 1, {1, 2}}, 0).height, 0.9);
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/ghostscript.h"
#include "support/temp_path.h"

namespace sheets {

// How text runs on a sheet as rendered (the image's y grows downwards). In this order each is a
// quarter turn counter-clockwise from the one before.
enum class Run { Right = 0, Up = 1, Left = 2, Down = 3 };

inline const char* RunName(Run r) {
  static const char* const kNames[] = {"right", "up", "left", "down"};
  return kNames[static_cast<int>(r) & 3];
}

struct PageMark {
  int page = 0;          // the number the text names
  double x = 0, y = 0;   // where the text starts: points from the rendered sheet's top left
  Run run = Run::Right;  // how it runs on the rendered sheet
  std::string font;      // the font's name as Ghostscript reports it
};

struct Sheet {
  double widthPt = 0, heightPt = 0;  // as rendered
  std::vector<PageMark> marks;
  RgbPage pixels;
  int dpi = 0;
};

struct Expected {
  Run run = Run::Right;  // how the pages' text runs on the rendered sheet
  int columns = 1, rows = 1;
  std::vector<int> pages;  // per cell in reading order; 0 for an empty cell
};

namespace detail {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of attribute `name` in one line of txtwrite's output.
inline std::string Attribute(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + "=\"");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 2;
  const size_t to = line.find('"', from);
  return to == std::string::npos ? std::string() : line.substr(from, to - from);
}

// The page number a run's text names: after "Page " (and "number "), else 0.
inline int NamedPage(const std::string& text) {
  size_t at = text.find("Page ");
  if (at == std::string::npos) return 0;
  at += 5;
  if (text.compare(at, 7, "number ") == 0) at += 7;
  int n = 0;
  bool any = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && n < 100000) {
    n = n * 10 + (text[at++] - '0');
    any = true;
  }
  return any ? n : 0;
}

// txtwrite's spans, per page: the start and end of each run and its characters.
inline std::vector<std::vector<PageMark>> Marks(const std::string& text) {
  std::vector<std::vector<PageMark>> pages;
  std::istringstream lines(text);
  std::string line, chars, font;
  double box[4] = {0, 0, 0, 0};
  bool inSpan = false;
  while (std::getline(lines, line)) {
    if (line.rfind("<page", 0) == 0) {
      pages.emplace_back();
    } else if (line.rfind("<span", 0) == 0) {
      inSpan = std::sscanf(Attribute(line, "bbox").c_str(), "%lf %lf %lf %lf", &box[0], &box[1],
                           &box[2], &box[3]) == 4;
      font = Attribute(line, "font");
      chars.clear();
    } else if (inSpan && line.rfind("<char", 0) == 0) {
      const std::string c = Attribute(line, "c");
      chars += c.size() == 1 ? c : "?";
    } else if (line.rfind("</span>", 0) == 0 && inSpan) {
      inSpan = false;
      const int page = NamedPage(chars);
      if (!page || pages.empty()) continue;
      const double dx = box[2] - box[0], dy = box[3] - box[1];
      PageMark m;
      m.page = page;
      m.x = box[0];
      m.y = box[1];
      m.run = std::fabs(dx) >= std::fabs(dy) ? (dx >= 0 ? Run::Right : Run::Left)
                                             : (dy >= 0 ? Run::Down : Run::Up);
      m.font = font;
      pages.back().push_back(m);
    }
  }
  return pages;
}

// Turns rendered sheet coordinates (points, y down) into the reader's view for a sheet whose
// text runs `run`: the reader turns it so that text runs to the right.
inline void ReaderPoint(const Sheet& s, Run run, double x, double y, double* u, double* v) {
  switch (run) {
    case Run::Right:
      *u = x, *v = y;
      break;
    case Run::Up:
      *u = s.heightPt - y, *v = x;
      break;
    case Run::Left:
      *u = s.widthPt - x, *v = s.heightPt - y;
      break;
    case Run::Down:
      *u = y, *v = s.widthPt - x;
      break;
  }
}

inline void ReaderSize(const Sheet& s, Run run, double* w, double* h) {
  const bool turned = run == Run::Up || run == Run::Down;
  *w = turned ? s.heightPt : s.widthPt;
  *h = turned ? s.widthPt : s.heightPt;
}

// The cell (reading order) a reader's point lies in.
inline int CellAt(const Sheet& s, const Expected& e, double u, double v) {
  double w = 0, h = 0;
  ReaderSize(s, e.run, &w, &h);
  const int col = std::clamp(static_cast<int>(u / (w / e.columns)), 0, e.columns - 1);
  const int row = std::clamp(static_cast<int>(v / (h / e.rows)), 0, e.rows - 1);
  return row * e.columns + col;
}

}  // namespace detail

// Every sheet of `psFile`, rendered at `dpi`; files are written as `prefix`NNN.png and
// `prefix`.txt. Empty when Ghostscript fails.
inline std::vector<Sheet> RenderSheets(const std::string& psFile, const std::string& prefix,
                                       int dpi = 36) {
  std::vector<Sheet> sheets;
  const std::string textFile = prefix + ".txt";
  if (RunGhostscript({"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                      "-dTextFormat=0", "-sOutputFile=" + textFile, psFile}) != 0)
    return sheets;
  const auto marks = detail::Marks(detail::ReadAll(textFile));
  std::vector<RgbPage> pixels = RenderPages(psFile, prefix, dpi);
  if (pixels.size() != marks.size()) return sheets;
  for (size_t i = 0; i < pixels.size(); ++i) {
    Sheet s;
    s.dpi = dpi;
    s.widthPt = pixels[i].width * 72.0 / dpi;
    s.heightPt = pixels[i].height * 72.0 / dpi;
    s.marks = marks[i];
    s.pixels = std::move(pixels[i]);
    sheets.push_back(std::move(s));
  }
  return sheets;
}

// Prints `jobJson` with `kvrend print` (and `moreArgs`), keeps the PostScript it spooled (from
// its first "%!PS") as UniqueTempPath("sheets_`name`.ps") and renders it. `log` gets what the
// command said.
inline std::vector<Sheet> PrintedSheets(const std::string& name, const std::string& jobJson,
                                        const std::string& moreArgs = "",
                                        std::string* log = nullptr, int dpi = 36) {
  // The process id keeps tests that run at the same time from sharing files.
  const std::string base = UniqueTempPath("sheets_" + name);
  std::ofstream(base + ".json", std::ios::binary) << jobJson;
  const CommandRun run =
      Kvrend("print --job " + base + ".json " + moreArgs + " -o " + base + ".prn");
  if (log) *log = run.out;
  if (run.status != 0) return {};
  const std::string spool = detail::ReadAll(base + ".prn");
  const size_t start = spool.find("%!PS");
  if (start == std::string::npos) return {};
  std::ofstream(base + ".ps", std::ios::binary) << spool.substr(start);
  return RenderSheets(base + ".ps", base + "_", dpi);
}

// What the reader sees, cell by cell: "cell 1: page 3 (right)".
inline std::string Describe(const Sheet& sheet, const Expected& e) {
  std::string out = "the sheet (" + std::to_string(static_cast<int>(sheet.widthPt)) + " x " +
                    std::to_string(static_cast<int>(sheet.heightPt)) + " pt) shows:";
  if (sheet.marks.empty()) out += " no page";
  for (const PageMark& m : sheet.marks) {
    double u = 0, v = 0;
    detail::ReaderPoint(sheet, e.run, m.x, m.y, &u, &v);
    const Run seen = static_cast<Run>((static_cast<int>(m.run) - static_cast<int>(e.run) + 4) % 4);
    out += " [cell " + std::to_string(detail::CellAt(sheet, e, u, v) + 1) + ": page " +
           std::to_string(m.page) + " reading " + RunName(seen) + "]";
  }
  return out;
}

// Each expected page once in its cell, reading left to right as the reader holds the sheet, and
// no page anywhere else.
inline ::testing::AssertionResult SheetShows(const Sheet& sheet, const Expected& e) {
  const int cells = e.columns * e.rows;
  if (cells < 1 || static_cast<int>(e.pages.size()) > cells)
    return ::testing::AssertionFailure() << "the expectation has more pages than cells";
  std::vector<std::vector<const PageMark*>> in(cells);
  std::string wrong;
  for (const PageMark& m : sheet.marks) {
    double u = 0, v = 0;
    detail::ReaderPoint(sheet, e.run, m.x, m.y, &u, &v);
    in[detail::CellAt(sheet, e, u, v)].push_back(&m);
    if (m.run != e.run)
      wrong += " page " + std::to_string(m.page) + " does not read left to right;";
  }
  for (int c = 0; c < cells; ++c) {
    const int want = c < static_cast<int>(e.pages.size()) ? e.pages[c] : 0;
    if (want == 0 && !in[c].empty())
      wrong += " cell " + std::to_string(c + 1) + " should be empty;";
    if (want != 0 && (in[c].size() != 1 || in[c][0]->page != want))
      wrong += " cell " + std::to_string(c + 1) + " should hold page " + std::to_string(want) + ";";
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " " << Describe(sheet, e);
}

// Cell `index` (reading order) as a rectangle of the rendered sheet's pixels.
struct CellPixels {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
};
inline CellPixels CellRect(const Sheet& sheet, const Expected& e, int index) {
  double w = 0, h = 0;
  detail::ReaderSize(sheet, e.run, &w, &h);
  const double cw = w / e.columns, ch = h / e.rows;
  const double u0 = (index % e.columns) * cw, v0 = (index / e.columns) * ch;
  double lowX = 1e9, lowY = 1e9, highX = -1e9, highY = -1e9;
  for (double u : {u0, u0 + cw}) {
    for (double v : {v0, v0 + ch}) {
      double x = u, y = v;  // back from the reader's view to the rendered sheet
      switch (e.run) {
        case Run::Right:
          break;
        case Run::Up:
          x = v, y = sheet.heightPt - u;
          break;
        case Run::Left:
          x = sheet.widthPt - u, y = sheet.heightPt - v;
          break;
        case Run::Down:
          x = sheet.widthPt - v, y = u;
          break;
      }
      lowX = std::min(lowX, x), highX = std::max(highX, x);
      lowY = std::min(lowY, y), highY = std::max(highY, y);
    }
  }
  const double k = sheet.dpi / 72.0;
  return {static_cast<int>(std::lround(lowX * k)), static_cast<int>(std::lround(lowY * k)),
          static_cast<int>(std::lround(highX * k)), static_cast<int>(std::lround(highY * k))};
}

// How much of cell `index` (reading order) the dark pixels in it span, as fractions of the
// cell's width and height in the reader's view.
struct Extent {
  double width = 0, height = 0;
};
inline Extent CellInk(const Sheet& sheet, const Expected& e, int index) {
  double lowU = 1e9, highU = -1e9, lowV = 1e9, highV = -1e9;
  const RgbPage& p = sheet.pixels;
  const double scale = 72.0 / sheet.dpi;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* px = p.At(x, y);
      if (px[0] > 160 && px[1] > 160 && px[2] > 160) continue;
      double u = 0, v = 0;
      detail::ReaderPoint(sheet, e.run, (x + 0.5) * scale, (y + 0.5) * scale, &u, &v);
      if (detail::CellAt(sheet, e, u, v) != index) continue;
      lowU = std::min(lowU, u), highU = std::max(highU, u);
      lowV = std::min(lowV, v), highV = std::max(highV, v);
    }
  }
  if (highU < lowU) return {};
  double w = 0, h = 0;
  detail::ReaderSize(sheet, e.run, &w, &h);
  return {(highU - lowU) / (w / e.columns), (highV - lowV) / (h / e.rows)};
}

}  // namespace sheets
