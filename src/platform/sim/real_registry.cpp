/*
 * Backs the machine's registry with a private host key tree. Start creates
 * "Software\kvrend\machines\<pid>-<count>" under the host user root, with one subkey per hive.
 * Resolve admits only those hive keys and the handles Adopt recorded. Stop closes every handle and
 * deletes the tree. Snapshot reads a hive back into an in-memory RegistryKey tree, and
 * DropVolatile deletes volatile keys the way a restart would, using IsVolatile's probe to find
 * them.
 */
#include "platform/sim/real_registry.h"

#include <string>

#include "platform/sim/host_folder.h"
#include "platform/text_codec.h"

namespace sim {

namespace {

constexpr const char16_t* kHiveNames[4] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",
                                           u"HKEY_LOCAL_MACHINE", u"HKEY_USERS"};
constexpr const char16_t* kMachinesKey = u"Software\\kvrend\\machines";
constexpr std::uint32_t kAllAccess = KEY_ALL_ACCESS;

// Maps handle values 0x80000000 through 0x80000003 to indexes 0 through 3 of hives_. For example,
// 0x80000002 gives 2, the key created as kHiveNames[2]. Any other value gives -1.
int HiveIndex(HKEY root) {
  const auto v = reinterpret_cast<ULONG_PTR>(root);
  if (v >= 0x80000000u && v <= 0x80000003u) return static_cast<int>(v - 0x80000000u);
  return -1;
}

// Covers a wider range than HiveIndex. Resolve therefore refuses a handle in this range that is
// not a started hive, instead of looking it up among the open handles.
bool IsPredefined(HKEY handle) {
  const auto v = reinterpret_cast<ULONG_PTR>(handle);
  return v >= 0x80000000u && v <= 0x800000FFu;
}

// Copies the values first, then recurses into each subkey, probing each child's volatility before
// reading it. A subkey that cannot be opened is left out of the copy. Enumeration stops at the
// first nonzero return.
void ReadTree(HostKey from, RegistryKey* to, const RealRegistry& owner) {
  std::u16string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; HostRegEnumValue(from, i, &name, &type, &data) == 0; ++i)
    to->values[name] = RegistryValue{type, {data.begin(), data.end()}};
  for (std::uint32_t i = 0; HostRegEnumKey(from, i, &name) == 0; ++i) {
    HostKey child = 0;
    if (HostRegOpen(from, name, kAllAccess, &child)) continue;
    auto key = std::make_shared<RegistryKey>();
    key->name = name;
    key->isVolatile = owner.IsVolatile(child);
    ReadTree(child, key.get(), owner);
    HostRegClose(child);
    to->subkeys[name] = key;
  }
}

// Removes the volatile keys below a host key; a volatile key's subkeys are volatile too.
void DropVolatileBelow(HostKey from, const RealRegistry& owner) {
  // Names are collected first and deleted after the loop. Deleting during index-based enumeration
  // would shift the indexes and skip keys. A volatile key is removed whole; a lasting one is
  // searched further down.
  std::vector<std::u16string> gone;
  std::u16string name;
  for (std::uint32_t i = 0; HostRegEnumKey(from, i, &name) == 0; ++i) {
    HostKey child = 0;
    if (HostRegOpen(from, name, kAllAccess, &child)) continue;
    if (owner.IsVolatile(child))
      gone.push_back(name);
    else
      DropVolatileBelow(child, owner);
    HostRegClose(child);
  }
  for (const auto& g : gone) HostRegDeleteTree(from, g);
}

}  // namespace

// Returns at once when a tree already exists, so made_ grows only when a new tree is made.
DWORD RealRegistry::Start() {
  if (tree_) return ERROR_SUCCESS;
  // A fresh key each time: one left by an earlier process of the same id is taken away first.
  const std::u16string name =
      platform::FromUtf8(std::to_string(HostProcessId()) + "-" + std::to_string(++made_));
  const std::u16string path = std::u16string(kMachinesKey) + u"\\" + name;
  HostRegDeleteTree(HostUserRoot(), path);
  HostKey tree = 0;
  if (const DWORD e = HostRegCreate(HostUserRoot(), path, false, kAllAccess, &tree, nullptr))
    return e;
  tree_ = tree;
  treePath_ = path;
  // If any hive cannot be created, Stop tears the whole tree down. The failed Start leaves tree_
  // at zero, so the next call retries under a new name.
  for (int i = 0; i < 4; ++i) {
    if (const DWORD e =
            HostRegCreate(tree_, kHiveNames[i], false, kAllAccess, &hives_[i], nullptr)) {
      Stop();
      return e;
    }
  }
  return ERROR_SUCCESS;
}

// Handles and hives are closed before the tree is deleted. When nothing was started, it only
// closes handles and returns true.
bool RealRegistry::Stop(std::string* error) {
  for (HostKey k : open_) HostRegClose(k);
  open_.clear();
  for (auto& hive : hives_) {
    if (hive) HostRegClose(hive);
    hive = 0;
  }
  if (!tree_) return true;
  HostRegClose(tree_);
  tree_ = 0;
  const DWORD e = HostRegDeleteTree(HostUserRoot(), treePath_);
  // The parents go with the last machine.
  HostRegDeleteKey(HostUserRoot(), kMachinesKey);
  HostRegDeleteKey(HostUserRoot(), u"Software\\kvrend");
  // The message is filled only when deleting the tree itself failed and a destination was given.
  // Failures to delete the parent keys do not affect the result.
  if (e && error)
    *error = "cannot remove the registry key HKEY_CURRENT_USER\\" + platform::Utf8(treePath_) +
             " (error " + std::to_string(e) + ")";
  treePath_.clear();
  return e == 0;
}

// A hive handle resolves only after Start has made that hive. Any other handle must be one Adopt
// recorded and Close has not yet removed.
DWORD RealRegistry::Resolve(HKEY handle, HostKey* key) const {
  *key = 0;
  if (const int i = HiveIndex(handle); i >= 0 && hives_[i]) {
    *key = hives_[i];
    return ERROR_SUCCESS;
  }
  const auto value = reinterpret_cast<HostKey>(handle);
  if (IsPredefined(handle) || !open_.count(value)) return ERROR_INVALID_HANDLE;
  *key = value;
  return ERROR_SUCCESS;
}

// The HKEY handed out is the host key's own value. Recording it is what lets Resolve and Close
// accept it.
HKEY RealRegistry::Adopt(HostKey key) {
  open_.insert(key);
  return reinterpret_cast<HKEY>(key);
}

// Closing a hive handle succeeds without closing anything, because hives stay open until Stop.
bool RealRegistry::Close(HKEY handle) {
  if (HiveIndex(handle) >= 0) return true;
  auto it = open_.find(reinterpret_cast<HostKey>(handle));
  if (it == open_.end()) return false;
  HostRegClose(*it);
  open_.erase(it);
  return true;
}

// Returns an empty key for a non-hive handle or before Start.
KeyPtr RealRegistry::Snapshot(HKEY root) const {
  auto key = std::make_shared<RegistryKey>();
  const int i = HiveIndex(root);
  if (i >= 0 && hives_[i]) ReadTree(hives_[i], key.get(), *this);
  return key;
}

bool RealRegistry::IsVolatile(HostKey key) const {
  // The host says it only by refusing a lasting key below a volatile one.
  static constexpr const char16_t* kProbe = u"kvrend volatile probe";
  HostKey probe = 0;
  bool created = false;
  // The probe creation fails with ERROR_CHILD_MUST_BE_VOLATILE only below a volatile key. A
  // successful probe is deleted again only if this call created it, so an existing key of that
  // name stays. Any other error counts as not volatile.
  const DWORD e = HostRegCreate(key, kProbe, false, kAllAccess, &probe, &created);
  if (e == ERROR_CHILD_MUST_BE_VOLATILE) return true;
  if (!e) {
    HostRegClose(probe);
    if (created) HostRegDeleteKey(key, kProbe);
  }
  return false;
}

void RealRegistry::DropVolatile() {
  for (HostKey hive : hives_)
    if (hive) DropVolatileBelow(hive, *this);
}

}  // namespace sim
