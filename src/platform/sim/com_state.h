// The simulated COM runtime's state: each thread's apartment and the installed components.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// One ADsOpenObject call as the directory service saw it.
struct DirectoryOpen {
  std::u16string path;
  DWORD flags = 0;
  IID iid{};
  bool ownCredentials = true;
};

struct ComState {
  std::map<DWORD, Apartment> apartments;  // by thread id
  std::map<GUID, ComFactory, GuidLess> components;
  long liveTaskBlocks = 0;
  DWORD uuidsCreated = 0;  // UUIDs are numbered, so runs are repeatable
  // The directory service: group names of "domain/user" (compared without case), and the opens.
  std::map<std::u16string, std::vector<std::u16string>> directoryGroups;
  std::vector<DirectoryOpen> directoryOpens;

  void Install(const CLSID& clsid, ComFactory factory) { components[clsid] = std::move(factory); }
  int InitCount(DWORD threadId) const {
    auto it = apartments.find(threadId);
    return it == apartments.end() ? 0 : it->second.count;
  }
};

}  // namespace sim
