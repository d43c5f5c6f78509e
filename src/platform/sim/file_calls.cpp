// File calls over the simulated machine's root folder. Each walks from the root folder and never
// follows a link.
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/sim/file_walk.h"
#include "platform/sim/machine.h"
#include "platform/sim/text_out.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace platform {

namespace {

// Finds an existing entry of dir whose name equals part without case.
std::string MatchEntry(const std::string& dir, const std::string& part) {
  // The exact name is tried first, and the folder is scanned only when it is absent. With no
  // match, part comes back unchanged, so the path still names the missing entry. Iteration errors
  // go into ec and end the scan.
  std::error_code ec;
  if (std::filesystem::exists(dir + "/" + part, ec)) return part;
  const std::u16string wanted = FromUtf8(part);
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (EqualsIgnoreCase(FromUtf8(name), wanted)) return name;
  }
  return part;
}

}  // namespace

// Maps a drive-absolute path to root/<drive letter>/<matched names>. For root "/m",
// "C:\Windows\x.dll" gives "/m/c/Windows/x.dll" when the host folder is spelled "Windows". Paths
// that are not drive-absolute, or that hold ".." or a ':' in any part, give an empty result.
std::string HostPathUnder(const std::string& root, std::u16string_view path) {
  // Without the machine's folder there is no host path: never one from the host's own root.
  if (root.empty()) return {};
  if (path.size() < 3 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/')) return {};
  const char16_t drive = FoldCase(path[0]);
  if (drive < u'A' || drive > u'Z') return {};
  std::string host = root + "/" + static_cast<char>(drive - u'A' + 'a');
  size_t start = 3;
  // The loop runs while start <= size, so the part after the last separator is also seen. Empty
  // parts from doubled or trailing separators, and ".", add nothing.
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    if (part == u".." || part.find(u':') != std::u16string_view::npos)
      return {};  // no climbing out of the machine, no named streams
    if (!part.empty() && part != u".") host += "/" + MatchEntry(host, Utf8(part));
    start = end + 1;
  }
  return host;
}

// Makes the same checks as HostPathUnder without touching the host, so it only says whether a path
// stays within the machine's drives.
bool IsMachinePath(std::u16string_view path) {
  if (path.size() < 3 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/')) return false;
  const char16_t drive = FoldCase(path[0]);
  if (drive < u'A' || drive > u'Z') return false;
  for (size_t start = 3; start <= path.size();) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    if (part == u".." || part.find(u':') != std::u16string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

std::string HostPath(std::u16string_view windowsPath) {
  return HostPathUnder(sim::machine().FileRoot(), windowsPath);
}

FILE* OpenFile(std::u16string_view windowsPath, const char* mode) {
  // A null or empty mode is rejected. Only the first letter and the presence of '+' choose how the
  // file is opened, so other letters such as 'b' change nothing.
  const std::string_view m(mode ? mode : "");
  if (m.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool update = m.find('+') != std::string_view::npos;
  sim::HostOpen how;
  switch (m[0]) {
    case 'r':
      how = update ? sim::HostOpen::ReadWrite : sim::HostOpen::Read;
      break;
    case 'w':
      how = update ? sim::HostOpen::WriteRead : sim::HostOpen::Write;
      break;
    case 'a':
      how = update ? sim::HostOpen::AppendRead : sim::HostOpen::Append;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  // Reading what is not there needs no real folder; anything else lays the files out.
  sim::MemoryFiles::Entry entry;
  // Plain reads check the in-memory entries first. A recorded error or a folder fails at once, and
  // any other case goes on to the host walk.
  if (m[0] == 'r' && !update && sim::machine().FindInMemory(windowsPath, &entry) &&
      (entry.error || entry.folder)) {
    SetLastError(entry.error ? entry.error : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  sim::WalkedPath walked;
  DWORD error = 0;
  if (!sim::WalkToParent(windowsPath, false, &walked, &error)) {
    SetLastError(error);
    return nullptr;
  }
  // An empty leaf means the path named a drive itself, which cannot be opened as a file.
  if (walked.leaf().empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  FILE* f = nullptr;
  if (const DWORD e = walked.folder().OpenFile(walked.leaf(), how, &f)) {
    SetLastError(e);
    return nullptr;
  }
  return f;
}

bool ReadWholeFile(std::u16string_view windowsPath, std::string* bytes, size_t maxBytes) {
  std::string held;
  sim::MemoryFiles::Entry entry;
  // In-memory files are answered without the host. An in-memory file over maxBytes leaves bytes
  // cleared.
  if (sim::machine().FindInMemory(windowsPath, &entry, &held)) {
    if (entry.error || entry.folder) {
      SetLastError(entry.error ? entry.error : ERROR_ACCESS_DENIED);
      return false;
    }
    bytes->clear();
    if (held.size() > maxBytes) {
      SetLastError(ERROR_FILE_TOO_LARGE);
      return false;
    }
    *bytes = std::move(held);
    return true;
  }
  FILE* f = OpenFile(windowsPath, "rb");
  if (!f) return false;
  bytes->clear();
  char chunk[4096];
  size_t n;
  bool tooLarge = false;
  // The appended total never exceeds maxBytes, so the subtraction cannot wrap. With maxBytes 5000,
  // a 5000-byte file reads 4096 and then 904 bytes, but a 5001-byte file's second chunk of 905
  // exceeds the 904 left.
  while (!tooLarge && (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
    tooLarge = n > maxBytes - bytes->size();
    if (!tooLarge) bytes->append(chunk, n);
  }
  // A read error gives false with whatever was read so far kept in bytes. Only the too-large case
  // clears bytes and sets the error.
  const bool ok = !tooLarge && !std::ferror(f);
  std::fclose(f);
  if (tooLarge) {
    bytes->clear();
    SetLastError(ERROR_FILE_TOO_LARGE);
  }
  return ok;
}

}  // namespace platform

// In-memory entries answer first: an error fails, and otherwise the entry is a folder or a normal
// file. On the host a link is reported as a reparse point and not followed.
DWORD GetFileAttributesW(LPCWSTR path) {
  sim::MemoryFiles::Entry entry;
  if (sim::machine().FindInMemory(platform::View(path), &entry)) {
    if (entry.error) {
      SetLastError(entry.error);
      return INVALID_FILE_ATTRIBUTES;
    }
    return entry.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  }
  sim::WalkedPath walked;
  DWORD error = 0;
  if (!sim::WalkToParent(platform::View(path), false, &walked, &error)) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  sim::HostEntry kind = sim::HostEntry::Missing;
  if (const DWORD e = walked.folder().Inspect(walked.leaf(), &kind)) {
    SetLastError(e);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (kind == sim::HostEntry::Link) return FILE_ATTRIBUTE_REPARSE_POINT;
  return kind == sim::HostEntry::Folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileW(LPCWSTR path) {
  sim::MemoryFiles::Entry entry;
  // Only an in-memory error stops the delete here. Any other in-memory entry still goes on to
  // removal from the host folder.
  if (sim::machine().FindInMemory(platform::View(path), &entry) && entry.error) {
    SetLastError(entry.error);
    return FALSE;
  }
  sim::WalkedPath walked;
  DWORD error = 0;
  if (!sim::WalkToParent(platform::View(path), false, &walked, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (walked.leaf().empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (const DWORD e = walked.folder().Remove(walked.leaf())) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  sim::WalkedPath walked;
  DWORD error = 0;
  if (!sim::WalkToParent(platform::View(path), false, &walked, &error)) {
    SetLastError(error);
    return FALSE;
  }
  // An empty leaf names the drive itself, which already exists.
  if (walked.leaf().empty()) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // The walk does not create folders, so every folder above the leaf must already exist, and only
  // the last level is made.
  if (const DWORD e = walked.folder().MakeFolder(walked.leaf())) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

// CopyTextOut sets the return value for both a large enough and a too-small buffer.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
  return sim::CopyTextOut(sim::machine().WindowsDirectory(), buffer, size);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  return sim::CopyTextOut(sim::machine().TempDirectory(), buffer, size);
}
