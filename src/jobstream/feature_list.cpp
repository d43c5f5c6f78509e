/*
 * Keeps an owned heap array of feature entries that grows by exactly one slot per Add, copying the
 * old pointers across and releasing the old array. Find scans in insertion order, so with
 * duplicate keywords the earliest entry wins. Clear and the destructor delete each entry before
 * freeing the array.
 */
#include "jobstream/feature_list.h"

#include <cstring>
#include <new>

#include "diagnostics/allocator.h"
#include "platform/wide_text.h"

namespace kv {

bool CVXFeatureList::Add(std::u16string_view keyword, std::u16string_view option) {
  CVXFeatureEntry* entry = NewObject<CVXFeatureEntry>(keyword, option);
  if (!entry) return false;
  // The new array is allocated before anything changes, so a failure only deletes the fresh entry
  // and leaves entries_ and count_ as they were.
  auto* grown = static_cast<CVXFeatureEntry**>(
      Allocate((count_ + 1) * sizeof(CVXFeatureEntry*), AllocKind::Record));
  if (!grown) {
    DeleteObject(entry);
    return false;
  }
  if (count_) std::memcpy(grown, entries_, count_ * sizeof(CVXFeatureEntry*));
  grown[count_] = entry;
  void* old = entries_;
  if (old) Release(&old, AllocKind::Record);
  entries_ = grown;
  ++count_;
  return true;
}

const CVXFeatureEntry* CVXFeatureList::Find(std::u16string_view keyword) const {
  for (std::size_t i = 0; i < count_; ++i)
    if (platform::EqualsIgnoreCase(entries_[i]->Keyword(), keyword)) return entries_[i];
  return nullptr;
}

void CVXFeatureList::Clear() {
  for (std::size_t i = 0; i < count_; ++i) DeleteObject(entries_[i]);
  void* array = entries_;
  if (array) Release(&array, AllocKind::Record);
  entries_ = nullptr;
  count_ = 0;
}

}  // namespace kv
