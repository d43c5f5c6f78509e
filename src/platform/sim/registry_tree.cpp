/*
 * Implements the case-insensitive key tree behind the simulated hives. SplitKeyPath breaks a
 * backslash path into parts, FindKey and FindValue walk those parts, and CreateKey walks them
 * while adding missing keys. MarkDeleted and DropVolatile flag whole subtrees as deleted, so
 * handles that still hold such a key can tell.
 */
#include "platform/sim/registry_tree.h"

#include "platform/win_errors.h"

namespace sim {

std::vector<std::u16string> SplitKeyPath(std::u16string_view path) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

KeyPtr FindKey(const KeyPtr& from, std::u16string_view path) {
  KeyPtr key = from;
  for (const auto& part : SplitKeyPath(path)) {
    // This check matters only when from is null, which then gives null unless the path has no
    // parts.
    if (!key) return nullptr;
    auto it = key->subkeys.find(part);
    if (it == key->subkeys.end()) return nullptr;
    key = it->second;
  }
  return key;
}

RegistryValue* FindValue(const KeyPtr& from, std::u16string_view path, std::u16string_view name) {
  KeyPtr key = FindKey(from, path);
  if (!key) return nullptr;
  auto it = key->values.find(name);
  return it == key->values.end() ? nullptr : &it->second;
}

KeyPtr CreateKey(const KeyPtr& from, std::u16string_view path, bool isVolatile, bool* created,
                 DWORD* error) {
  KeyPtr key = from;
  bool madeLast = false;
  for (const auto& part : SplitKeyPath(path)) {
    auto it = key->subkeys.find(part);
    if (it != key->subkeys.end()) {
      key = it->second;
      madeLast = false;
      continue;
    }
    // Only new keys are checked. With A volatile, CreateKey("A\B", false) fails, while
    // CreateKey("A", false) just opens A.
    if (key->isVolatile && !isVolatile) {
      if (error) *error = ERROR_CHILD_MUST_BE_VOLATILE;
      return nullptr;
    }
    auto child = std::make_shared<RegistryKey>();
    child->name = part;
    child->isVolatile = isVolatile;
    key->subkeys.emplace(part, child);
    key = child;
    madeLast = true;
  }
  // created reflects the last part only. With an empty path it is false and from itself is
  // returned.
  if (created) *created = madeLast;
  if (error) *error = ERROR_SUCCESS;
  return key;
}

void MarkDeleted(const KeyPtr& key) {
  key->deleted = true;
  for (auto& [name, child] : key->subkeys) MarkDeleted(child);
}

// The root itself is never dropped, only its descendants. Each removed subtree is marked deleted
// before it is erased.
void DropVolatile(const KeyPtr& root) {
  for (auto it = root->subkeys.begin(); it != root->subkeys.end();) {
    if (it->second->isVolatile) {
      MarkDeleted(it->second);
      it = root->subkeys.erase(it);
    } else {
      DropVolatile(it->second);
      ++it;
    }
  }
}

}  // namespace sim
