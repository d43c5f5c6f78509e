// Lays out spooler information levels as the spooler returns them: the structures first, then
// the strings they point to, all in the caller's one buffer.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/last_error.h"
#include "platform/win_errors.h"
#include "platform/win_types.h"

namespace sim {

class InfoStrings {
 public:
  explicit InfoStrings(size_t fixedSize) : fixed_(fixedSize) {}

  // Records that member will point at s once the buffer is laid out.
  void operator()(LPWSTR* member, std::u16string_view s) {
    fixups_.emplace_back(member, Offset());
    text_.insert(text_.end(), s.begin(), s.end());
    text_.push_back(0);
  }
  // A list of terminated strings with one more terminator at the end.
  void Multi(LPWSTR* member, const std::vector<std::u16string>& items) {
    fixups_.emplace_back(member, Offset());
    for (const auto& item : items) {
      text_.insert(text_.end(), item.begin(), item.end());
      text_.push_back(0);
    }
    text_.push_back(0);
  }

  DWORD Size() const { return static_cast<DWORD>(fixed_ + text_.size() * 2); }
  // Points the recorded members into buffer and copies the strings there.
  void Place(BYTE* buffer) {
    for (auto& [member, offset] : fixups_) *member = reinterpret_cast<LPWSTR>(buffer + offset);
    if (!text_.empty()) std::memcpy(buffer + fixed_, text_.data(), text_.size() * 2);
  }

 private:
  size_t Offset() const { return fixed_ + text_.size() * 2; }
  size_t fixed_;
  std::vector<char16_t> text_;
  std::vector<std::pair<LPWSTR*, size_t>> fixups_;
};

// Packs count structures, each filled by fill(index, info, strings). A missing or short buffer
// gets ERROR_INSUFFICIENT_BUFFER with the size needed; the buffer is left untouched.
template <typename Info, typename Fill>
BOOL PackInfos(size_t count, LPBYTE buffer, DWORD size, LPDWORD needed, Fill fill) {
  std::vector<Info> infos(count);
  InfoStrings strings(sizeof(Info) * count);
  for (size_t i = 0; i < count; ++i) fill(i, infos[i], strings);
  *needed = strings.Size();
  if (!buffer || size < strings.Size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  strings.Place(buffer);
  if (count) std::memcpy(buffer, infos.data(), sizeof(Info) * count);
  return TRUE;
}

template <typename Info, typename Fill>
BOOL PackInfo(LPBYTE buffer, DWORD size, LPDWORD needed, Fill fill) {
  return PackInfos<Info>(1, buffer, size, needed,
                         [&](size_t, Info& info, InfoStrings& strings) { fill(info, strings); });
}

}  // namespace sim
