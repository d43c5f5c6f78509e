// The machine's registry on the host's own: a private key tree below the current user's key,
// one key per hive, made when a registry call first needs it (setting the machine up is such a
// call) and removed when the machine resets or ends. Handles the calls open are the host's
// own; only those and the four hives are accepted, so no call reaches the host's other keys.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/registry.h"
#include "platform/sim/host_registry.h"
#include "platform/sim/registry_tree.h"

namespace sim {

class RealRegistry {
 public:
  RealRegistry() = default;
  RealRegistry(const RealRegistry&) = delete;
  RealRegistry& operator=(const RealRegistry&) = delete;

  // Makes the tree, once; 0 or why it cannot be made.
  DWORD Start();
  bool Started() const { return tree_ != 0; }
  // The tree's path below HKEY_CURRENT_USER, empty before Start.
  const std::u16string& TreePath() const { return treePath_; }
  // Closes every handle and removes the tree; false with *error when it could not be removed.
  bool Stop(std::string* error = nullptr);

  // The host key behind a hive or an open handle; ERROR_INVALID_HANDLE for anything else.
  DWORD Resolve(HKEY handle, HostKey* key) const;
  HKEY Adopt(HostKey key);
  bool Close(HKEY handle);
  size_t OpenCount() const { return open_.size(); }

  // The hive's keys and values as they are now, read back from the tree.
  KeyPtr Snapshot(HKEY root) const;
  bool IsVolatile(HostKey key) const;
  // What a restart does: every volatile key goes.
  void DropVolatile();

 private:
  HostKey tree_ = 0;
  HostKey hives_[4] = {};
  std::u16string treePath_;
  std::set<HostKey> open_;
  unsigned made_ = 0;
};

}  // namespace sim
