/*
 * Turns a drive-absolute Windows path into host name parts and walks down them from the machine's
 * root folder, matching each folder name without case and never climbing out. SplitMachinePath
 * checks and splits the path, and WalkToParent duplicates the root under the machine lock and
 * opens one folder per part. The result is the open parent folder and the leaf name.
 */
#include "platform/sim/file_walk.h"

#include <vector>

#include "platform/char_case.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace sim {

namespace {

// A part longer than this in UTF-8 fails with ERROR_INVALID_NAME.
constexpr size_t kLongestPart = 255;  // bytes of one host name

}  // namespace

// The error is preset so every early false return reports ERROR_PATH_NOT_FOUND. The first part is
// the lower-case drive letter, so "C:\a\\b\." gives {"c", "a", "b"}.
bool SplitMachinePath(std::u16string_view path, std::vector<std::string>* parts, DWORD* error) {
  *error = ERROR_PATH_NOT_FOUND;
  parts->clear();
  if (path.size() < 3 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/')) return false;
  const char16_t drive = platform::FoldCase(path[0]);
  if (drive < u'A' || drive > u'Z') return false;
  parts->push_back(std::string(1, static_cast<char>(drive - u'A' + 'a')));
  for (size_t start = 3; start <= path.size();) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part == u"..") return false;  // no climbing out of the machine
    if (part.empty() || part == u".") continue;
    std::string host = platform::Utf8(part);
    if (host.find('\0') != std::string::npos || host.find(':') != std::string::npos ||
        host.size() > kLongestPart) {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    parts->push_back(std::move(host));
  }
  *error = 0;
  return true;
}

bool WalkToParent(std::u16string_view path, bool makeFolders, WalkedPath* out, DWORD* error) {
  std::vector<std::string> parts;
  if (!SplitMachinePath(path, &parts, error)) return false;

  HostFolder dir;
  {
    auto guard = machine().lock();
    const HostFolder* root = machine().FileRootFolder();
    if (!root) {
      *error = ERROR_ACCESS_DENIED;
      return false;
    }
    if (const DWORD e = root->Duplicate(&dir)) {
      *error = e;
      return false;
    }
  }
  // The drive folder and every folder below it; the last part is the leaf unless the path
  // names the drive itself.
  const size_t folders = parts.size() == 1 ? 1 : parts.size() - 1;
  for (size_t i = 0; i < folders; ++i) {
    const std::string name = dir.MatchEntry(parts[i]);
    HostFolder next;
    DWORD e = dir.OpenFolder(name, &next);
    // With makeFolders a missing folder is created and then opened. ERROR_ALREADY_EXISTS from
    // MakeFolder is also followed by the open.
    if (e == ERROR_FILE_NOT_FOUND && makeFolders) {
      const DWORD made = dir.MakeFolder(name);
      if (made == 0 || made == ERROR_ALREADY_EXISTS) e = dir.OpenFolder(name, &next);
    }
    if (e) {
      *error = e == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : e;
      return false;
    }
    dir = std::move(next);
  }
  out->leaf_ = parts.size() == 1 ? std::string() : dir.MatchEntry(parts.back());
  out->folder_ = std::move(dir);
  *error = 0;
  return true;
}

}  // namespace sim
