// An owned list of driver-feature entries: the keyword and the option read for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

class CVXFeatureEntry {
 public:
  CVXFeatureEntry(std::u16string_view keyword, std::u16string_view option)
      : keyword_(keyword), option_(option) {}
  virtual ~CVXFeatureEntry() = default;
  const std::u16string& Keyword() const { return keyword_; }
  const std::u16string& Option() const { return option_; }

 private:
  std::u16string keyword_;
  std::u16string option_;
};

class CVXFeatureList {
 public:
  CVXFeatureList() = default;
  ~CVXFeatureList() { Clear(); }
  CVXFeatureList(const CVXFeatureList&) = delete;
  CVXFeatureList& operator=(const CVXFeatureList&) = delete;

  // False when memory is short; the list is then unchanged.
  bool Add(std::u16string_view keyword, std::u16string_view option);
  // The entry whose keyword equals `keyword`, case ignored; null when none does.
  const CVXFeatureEntry* Find(std::u16string_view keyword) const;
  std::size_t Count() const { return count_; }
  // Destroys every entry, frees the array and sets the count to 0.
  void Clear();

 private:
  CVXFeatureEntry** entries_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace kv
