// The simulated graphics engine's bitmaps: live counts for leak checks, and failures tests
// can inject into each call.
#pragma once

#include <cstddef>
#include <map>
#include <memory>

#include "platform/gdi.h"

namespace sim {

struct EngineBitmap {
  SURFOBJ surface{};
  HDEV device = nullptr;
  int locks = 0;
};

struct EngineState {
  std::map<HSURF, std::unique_ptr<EngineBitmap>> bitmaps;
  size_t created = 0;
  size_t stretches = 0;
  // A call fails when its countdown reaches zero (1: the next call fails); 0 never.
  int failCreate = 0;
  int failAssociate = 0;
  int failLock = 0;
  int failStretch = 0;

  size_t LiveBitmaps() const { return bitmaps.size(); }
  size_t LockedSurfaces() const {
    size_t n = 0;
    for (const auto& [h, b] : bitmaps) n += b->locks > 0 ? 1 : 0;
    return n;
  }
  void Reset() { *this = EngineState{}; }
};

// The engine of this process; hold machine().lock() while touching it.
EngineState& Engine();

}  // namespace sim
