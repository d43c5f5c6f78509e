// The simulated COM runtime's state: each thread's apartment and the installed components.
#pragma once

#include <cstring>
#include <functional>
#include <map>

#include "platform/com.h"
#include "platform/win_types.h"

namespace sim {

struct Apartment {
  DWORD model = 0;  // COINIT_* of the first successful initialisation
  int count = 0;    // initialisations not yet matched by CoUninitialize
};

// Creates an object of an installed class and asks it for iid.
using ComFactory = std::function<HRESULT(REFIID iid, void** ppv)>;

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
  }
};

struct ComState {
  std::map<DWORD, Apartment> apartments;  // by thread id
  std::map<GUID, ComFactory, GuidLess> components;
  long liveTaskBlocks = 0;

  void Install(const CLSID& clsid, ComFactory factory) { components[clsid] = std::move(factory); }
  int InitCount(DWORD threadId) const {
    auto it = apartments.find(threadId);
    return it == apartments.end() ? 0 : it->second.count;
  }
};

}  // namespace sim
