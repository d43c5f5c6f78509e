/*
 * Fills the 500 bytes of escape 3883 from per-page facts. One table of names, offsets and widths
 * gives both the byte layout and the names a job may override. SideRequestFacts turns a planned
 * sheet side into facts. BuildWatermarkRequest writes those facts little-endian at their offsets
 * and then writes the job's overrides over them. DescribeRequest renders the same facts as text.
 * Bytes that no field covers stay zero.
 */
#include "host/core/watermark_request.h"

#include <algorithm>
#include <iterator>

namespace host {

namespace {

// The request's fields: name, offset in the escape's data and width.
struct RequestField {
  const char* name;
  std::size_t offset;
  std::size_t width;
};
// The fields leave gaps (18–19, 36–43, 48–51, 56–71, 74–75, and 80 onward) that are never written.
constexpr RequestField kFields[] = {
    {"areaWidth", 0, 4},      {"areaHeight", 4, 4},         {"pageWidth", 8, 4},
    {"pageHeight", 12, 4},    {"secondOrientation", 16, 2}, {"pageCount", 20, 4},
    {"position2Page", 24, 4}, {"position1Page", 28, 4},     {"lastPage", 32, 4},
    {"isLastPage", 44, 4},    {"pageNumber", 52, 4},        {"orientation", 72, 2},
    {"cellFlags", 76, 4},
};

const RequestField* FieldNamed(std::string_view name) {
  const auto it = std::find_if(std::begin(kFields), std::end(kFields),
                               [&](const RequestField& f) { return name == f.name; });
  return it == std::end(kFields) ? nullptr : &*it;
}

void Put(std::array<BYTE, kWatermarkRequestBytes>& out, const RequestField& field, int64_t value) {
  // The cast keeps two's-complement bits, and the loop writes the low bytes first. With width 2,
  // 0x0102 becomes 02 01; with width 4, -1 becomes FF FF FF FF. Bits beyond the width are dropped.
  const auto bits = static_cast<uint64_t>(value);
  for (std::size_t i = 0; i < field.width; ++i)
    out[field.offset + i] = static_cast<BYTE>(bits >> (8 * i));
}

}  // namespace

bool IsWatermarkRequestField(std::string_view name) {
  return FieldNamed(name) != nullptr;
}

std::string WatermarkRequestFieldNames() {
  std::string names;
  // The separator goes only between names, giving "areaWidth, areaHeight, ...".
  for (const auto& f : kFields) names += std::string(names.empty() ? "" : ", ") + f.name;
  return names;
}

std::array<BYTE, kWatermarkRequestBytes> BuildWatermarkRequest(const WatermarkPageFacts& page) {
  std::array<BYTE, kWatermarkRequestBytes> out{};
  // The whole page is the area the watermark may cover; a booklet's cells are its halves.
  const std::map<std::string, int64_t> values = {
      {"areaWidth", page.pageWidth},
      {"areaHeight", page.pageHeight},
      {"pageWidth", page.pageWidth},
      {"pageHeight", page.pageHeight},
      {"secondOrientation", page.orientation},
      {"pageCount", page.pageCount},
      {"position2Page", page.position2Page},
      {"position1Page", page.position1Page},
      {"lastPage", page.pageCount},
      {"isLastPage", page.lastPage ? 1 : 0},
      {"pageNumber", page.pageNumber},
      {"orientation", page.orientation},
      {"cellFlags", page.cellFlags},
  };
  // Every name in the map appears in kFields, so each lookup finds its field. Fields do not
  // overlap, so the map's alphabetical order does not matter.
  for (const auto& [name, value] : values) Put(out, *FieldNamed(name), value);
  // Overrides are written after the page's values so that they win. An unknown name is skipped
  // here; callers check names with IsWatermarkRequestField.
  for (const auto& [name, value] : page.overrides)
    if (const RequestField* f = FieldNamed(name)) Put(out, *f, value);
  return out;
}

std::string DescribeRequest(const WatermarkPageFacts& page) {
  std::string out =
      "page " + std::to_string(page.pageNumber) + " of " + std::to_string(page.pageCount) +
      (page.lastPage ? " (the last)" : "") + ", orientation " + std::to_string(page.orientation) +
      ", Position1 page " + std::to_string(page.position1Page) + ", Position2 page " +
      std::to_string(page.position2Page) + ", cell flags " + std::to_string(page.cellFlags);
  for (const auto& [name, value] : page.overrides)
    out += ", " + name + " " + std::to_string(value) + " (the job's)";
  return out;
}

WatermarkPageFacts SideRequestFacts(const SheetSide& side, uint32_t pageCount, int32_t pageWidth,
                                    int32_t pageHeight, uint16_t orientation, bool lastSide) {
  WatermarkPageFacts facts;
  facts.pageCount = pageCount;
  facts.pageWidth = pageWidth;
  facts.pageHeight = pageHeight;
  facts.orientation = orientation;
  facts.lastPage = lastSide;
  // Takes the lowest page on the side: a booklet side {8, 1} gives 1. An empty side gets pageCount
  // + 1, a page beyond the job.
  facts.pageNumber =
      side.pages.empty() ? pageCount + 1 : *std::min_element(side.pages.begin(), side.pages.end());
  const auto held = [&](uint32_t page) { return page >= 1 && page <= pageCount; };
  // A booklet side without exactly two pages falls to the plain case and uses only its first page.
  if (side.booklet && side.pages.size() == 2) {
    facts.position1Page = side.pages[0];
    facts.position2Page = side.pages[1];
    // In a 4-page job, side {1, 4} gives 2|1 = 3, and side {5, 2} gives 0|1 = 1, because page 5 is
    // a blank.
    facts.cellFlags = (held(side.pages[0]) ? 2u : 0u) | (held(side.pages[1]) ? 1u : 0u);
  } else if (!side.pages.empty()) {
    facts.position1Page = side.pages[0];
    facts.cellFlags = held(side.pages[0]) ? 2u : 0u;
  }
  return facts;
}

}  // namespace host
