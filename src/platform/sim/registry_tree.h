// A tree of keys with typed values, compared without case. Both the simulated registry hives
// and each printer's data live in one of these.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide_text.h"
#include "platform/win_types.h"

namespace sim {

struct RegistryValue {
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegistryKey {
  std::u16string name;
  bool isVolatile = false;
  bool deleted = false;  // set when removed, so open handles see ERROR_KEY_DELETED
  std::map<std::u16string, std::shared_ptr<RegistryKey>, platform::CaseInsensitiveLess> subkeys;
  std::map<std::u16string, RegistryValue, platform::CaseInsensitiveLess> values;
};

using KeyPtr = std::shared_ptr<RegistryKey>;

// Splits "A\\B\\C" into its parts; empty parts (doubled or trailing separators) are skipped.
std::vector<std::u16string> SplitKeyPath(std::u16string_view path);

// The key at path below from, or null.
KeyPtr FindKey(const KeyPtr& from, std::u16string_view path);

// The value called name of the key at path below from, or null; valid while the key lives.
RegistryValue* FindValue(const KeyPtr& from, std::u16string_view path, std::u16string_view name);

// The key at path below from, created as needed. created reports whether the last part was
// new. Fails (null) with ERROR_CHILD_MUST_BE_VOLATILE in *error when a non-volatile key would
// go under a volatile one.
KeyPtr CreateKey(const KeyPtr& from, std::u16string_view path, bool isVolatile, bool* created,
                 DWORD* error);

// Marks a key and everything below it deleted.
void MarkDeleted(const KeyPtr& key);

// Removes every volatile key below root, as a restart does.
void DropVolatile(const KeyPtr& root);

}  // namespace sim
