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
  for (const auto& f : kFields) names += std::string(names.empty() ? "" : ", ") + f.name;
  return names;
}

std::array<BYTE, kWatermarkRequestBytes> BuildWatermarkRequest(const WatermarkPageFacts& page) {
  std::array<BYTE, kWatermarkRequestBytes> out{};
  // An ordinary page: the whole page is the area, one cell, no booklet positions.
  const std::map<std::string, int64_t> values = {
      {"areaWidth", page.pageWidth},
      {"areaHeight", page.pageHeight},
      {"pageWidth", page.pageWidth},
      {"pageHeight", page.pageHeight},
      {"secondOrientation", page.orientation},
      {"pageCount", page.pageCount},
      {"lastPage", page.pageCount},
      {"isLastPage", page.pageNumber == page.pageCount ? 1 : 0},
      {"pageNumber", page.pageNumber},
      {"orientation", page.orientation},
  };
  for (const auto& [name, value] : values) Put(out, *FieldNamed(name), value);
  for (const auto& [name, value] : page.overrides)
    if (const RequestField* f = FieldNamed(name)) Put(out, *f, value);
  return out;
}

}  // namespace host
