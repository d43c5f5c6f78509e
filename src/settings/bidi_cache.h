// Values the driver's bidirectional components keep about the device, read from the four
// stores they may stand in.
#pragma once

#include "platform/win_types.h"

namespace kv {

class BidiCache {
 public:
  // With ownsHandle the printer handle is closed when the reader goes.
  BidiCache(HANDLE printer, bool ownsHandle) : printer_(printer), owns_(ownsHandle) {}
  ~BidiCache();
  BidiCache(const BidiCache&) = delete;
  BidiCache& operator=(const BidiCache&) = delete;

  // True with a zero-filled record (released by the caller) holding the value, its size and
  // registry type. Text values always end in a terminator inside the record.
  bool GetCachedValue(LPCWSTR name, BYTE** data, DWORD* size, DWORD* type) const;

 private:
  HANDLE printer_;
  bool owns_;
};

}  // namespace kv
