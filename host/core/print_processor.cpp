#include "host/core/print_processor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// The record's fields the processor reads, by offset.
constexpr std::size_t kBooklet = 16;
constexpr std::size_t kManualDuplex = 1676;
constexpr std::size_t kFaceUpOutput = 1680;
constexpr std::size_t kFaceUpOutput2 = 1692;
constexpr std::size_t kEvenFirst = 1696;
constexpr std::size_t kDialogModal = 1700;
constexpr std::size_t kSimplexMultipage = 5580;

uint32_t U32(const BYTE* bytes, std::size_t size, std::size_t at) {
  uint32_t v = 0;
  if (bytes && at + 4 <= size) std::memcpy(&v, bytes + at, 4);
  return v;
}

void Put32(BYTE* out, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Booklet sides in the order they are printed: sheet k's front, then its back. The outer sheet
// holds the first and last pages; blanks fill the count up to a multiple of four.
std::vector<SheetSide> BookletSides(uint32_t booklet, uint32_t pages) {
  const uint32_t sheets = (pages + 3) / 4;
  const uint32_t padded = sheets * 4;
  std::vector<SheetSide> sides;
  for (uint32_t k = 1; k <= sheets; ++k) {
    // Read left to right, the front's right half holds the lower page; read right to left, its
    // left half does. The upper half (Position1) is the right half as the sheet is read.
    const uint32_t frontLow = 2 * k - 1, frontHigh = padded - 2 * k + 2;
    const uint32_t backLow = 2 * k, backHigh = padded - 2 * k + 1;
    const bool leftToRight = booklet != 2;
    sides.push_back(
        {2 * k - 1, true,
         leftToRight ? std::vector{frontLow, frontHigh} : std::vector{frontHigh, frontLow}});
    sides.push_back(
        {2 * k, true,
         leftToRight ? std::vector{backHigh, backLow} : std::vector{backLow, backHigh}});
  }
  return sides;
}

bool HasPage(const SheetSide& side, uint32_t pages) {
  return std::any_of(side.pages.begin(), side.pages.end(), [&](uint32_t p) { return p <= pages; });
}

}  // namespace

ProcessorSettings ReadJobSettingsRecord(const BYTE* record, std::size_t size) {
  ProcessorSettings s;
  s.booklet = U32(record, size, kBooklet);
  s.manualDuplex = U32(record, size, kManualDuplex);
  s.faceUp = U32(record, size, kFaceUpOutput) == 1 || U32(record, size, kFaceUpOutput2) != 0;
  s.evenFirst = U32(record, size, kEvenFirst) != 0;
  s.modalDialog = U32(record, size, kDialogModal) != 0;
  s.simplexMultipage = U32(record, size, kSimplexMultipage);
  return s;
}

PrintPlan PlanPasses(const ProcessorSettings& settings, uint32_t pages, uint32_t pagesPerSide) {
  PrintPlan plan;
  if (pagesPerSide == 0) pagesPerSide = 1;
  std::vector<SheetSide> sides;
  if (settings.booklet != 0) {
    sides = BookletSides(settings.booklet, pages);
    // Only a booklet of one page has a side without a page: its back is left out.
    const auto empty = std::remove_if(sides.begin(), sides.end(),
                                      [&](const SheetSide& s) { return !HasPage(s, pages); });
    if (empty != sides.end()) {
      sides.erase(empty, sides.end());
      plan.notes.push_back("booklet of " + std::to_string(pages) +
                           " page: printed on one sheet side, the empty back left out");
    }
  } else {
    for (uint32_t p = 1; p <= pages; ++p) sides.push_back({p, false, {p}});
  }
  const uint32_t perSide = settings.booklet != 0 ? 1 : pagesPerSide;
  const uint32_t sideCount = static_cast<uint32_t>((sides.size() + perSide - 1) / perSide);
  if (settings.manualDuplex == 0) {
    plan.passes.push_back({std::move(sides)});
    return plan;
  }
  if (sideCount < 2) {
    plan.passes.push_back({std::move(sides)});
    plan.manualDuplex = true;
    plan.notes.push_back(
        "manual duplex of one sheet side: printed in one pass, without the dialog");
    return plan;
  }
  // Sheet side n (1-based) holds the pages sides[(n-1)*perSide ..]; the back of the last sheet
  // and the rest of the last side are blank pages, so both passes feed every sheet.
  const uint32_t sheets = (sideCount + 1) / 2;
  auto sideOf = [&](uint32_t n) {
    std::vector<SheetSide> out;
    for (uint32_t i = 0; i < perSide; ++i) {
      const std::size_t at = static_cast<std::size_t>(n - 1) * perSide + i;
      if (at < sides.size()) {
        out.push_back(sides[at]);
      } else {
        const uint32_t blank = pages + 1 + static_cast<uint32_t>(at - sides.size());
        out.push_back({static_cast<uint32_t>(at + 1), settings.booklet != 0,
                       settings.booklet != 0 ? std::vector{blank, blank} : std::vector{blank}});
      }
    }
    return out;
  };
  PrintPass first, second;
  for (uint32_t sheet = 1; sheet <= sheets; ++sheet) {
    const uint32_t front = 2 * sheet - 1, back = 2 * sheet;
    for (auto& s : sideOf(settings.evenFirst ? back : front)) first.sides.push_back(s);
    for (auto& s : sideOf(settings.evenFirst ? front : back)) second.sides.push_back(s);
  }
  // Face-up output stacks the first printed sheet at the bottom: the first pass runs backwards
  // so the stack is turned over with its first sheet on top.
  if (settings.faceUp) {
    std::vector<SheetSide> reversed;
    for (uint32_t sheet = sheets; sheet >= 1; --sheet)
      for (uint32_t i = 0; i < perSide; ++i)
        reversed.push_back(first.sides[(sheet - 1) * perSide + i]);
    first.sides = std::move(reversed);
  }
  plan.passes.push_back(std::move(first));
  plan.passes.push_back(std::move(second));
  plan.manualDuplex = true;
  return plan;
}

std::string DescribePass(const PrintPass& pass, uint32_t pages) {
  auto page = [&](uint32_t p) { return p <= pages ? std::to_string(p) : std::string("blank"); };
  std::string out;
  constexpr std::size_t kShown = 40;  // a long pass is told by its beginning and its length
  for (const SheetSide& side : pass.sides) {
    if (&side - pass.sides.data() == kShown) {
      out += ", ... (" + std::to_string(pass.sides.size()) + " sides)";
      break;
    }
    if (!out.empty()) out += side.booklet ? "; " : ", ";
    if (side.booklet && side.pages.size() == 2)
      out += "side " + std::to_string(side.side) + ": " + page(side.pages[0]) + " above, " +
             page(side.pages[1]) + " below";
    else if (!side.pages.empty())
      out += page(side.pages[0]);
  }
  return out;
}

std::array<BYTE, kManualDuplexStateBytes> ManualDuplexState(const ProcessorSettings& settings,
                                                            uint16_t orientation, bool secondPass,
                                                            bool dialogRequest) {
  std::array<BYTE, kManualDuplexStateBytes> in{};
  Put32(in.data(), 28, settings.manualDuplex != 0 ? 1 : 0);
  in[32] = static_cast<BYTE>(orientation & 0xFF);
  in[33] = static_cast<BYTE>(orientation >> 8);
  Put32(in.data(), 40, secondPass ? 1 : 0);
  Put32(in.data(), 44, dialogRequest ? 1 : 0);
  Put32(in.data(), 56, settings.simplexMultipage);
  return in;
}

std::string BookletCellBegin(const PageGeometry& page, BookletCell cell) {
  const double w = page.paperWidthPt, h = page.paperHeightPt;
  // The whole sheet, turned a quarter, into a half: it is h wide and w tall then.
  const double scale = std::min(w / h, (h / 2) / w);
  const double cy = cell == BookletCell::Position1 ? h * 3 / 4 : h / 4;
  return "gsave mysetup matrix invertmatrix concat " + Number(w / 2) + " " + Number(cy) +
         " translate " + (page.landscape ? "-90" : "90") + " rotate " + Number(scale) +
         " dup scale " + Number(-w / 2) + " " + Number(-h / 2) + " translate mysetup concat\r\n";
}

std::string_view BookletCellEnd() {
  return "grestore\r\n";
}

}  // namespace host
