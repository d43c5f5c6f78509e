// The machine's real folder on a Windows host. Every folder on a walk is held open without
// delete sharing, so it cannot be renamed or replaced while a name inside it is opened; names
// go to the host in the "\\?\" form, so a device name, a trailing dot or a short name is never
// reinterpreted; a reparse point (a link or a junction) is never followed.
#include "platform/sim/host_folder.h"

#include <fcntl.h>
#include <io.h>
// <windows.h> first, the headers that build on it after.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <random>

#include "platform/sim/win32/host_text.h"

namespace sim {

// Each open HostFolder owns one of these through held_; the moves leave the source's held_ null.
struct HostFolder::Held {
  std::wstring path;  // "\\?\..." without a trailing separator
  HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An empty name yields the folder itself, so OpenFolder("") opens a second handle to the same
// folder.
std::wstring Child(const std::wstring& folder, const std::string& name) {
  return name.empty() ? folder : folder + L"\\" + WideFromUtf8(name);
}

// A folder handle that keeps the folder where it is; checks what was opened, not what the name
// named a moment before.
DWORD OpenFolderHandle(const std::wstring& path, HANDLE* out) {
  // Leaving out FILE_SHARE_DELETE is what pins the folder. FILE_FLAG_BACKUP_SEMANTICS is needed to
  // open a directory at all, and FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its
  // target.
  HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // A folder that another handle holds without sharing is reported as access denied.
    return e == ERROR_SHARING_VIOLATION ? ERROR_ACCESS_DENIED : e;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD error = 0;
  if (!GetFileInformationByHandle(h, &info))
    error = ERROR_ACCESS_DENIED;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    error = ERROR_ACCESS_DENIED;  // a link, which is never followed
  else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    error = ERROR_PATH_NOT_FOUND;
  if (error) {
    CloseHandle(h);
    return error;
  }
  *out = h;
  return 0;
}

// Only the owner, and everything made inside inherits it.
bool OwnerOnly(SECURITY_ATTRIBUTES* attributes) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The descriptor is protected from inheriting its parent's entries and grants full access to the
  // owner, with object and container inheritance. The caller frees it with LocalFree.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1,
                                                            &sd, nullptr))
    return false;
  attributes->nLength = sizeof *attributes;
  attributes->lpSecurityDescriptor = sd;
  attributes->bInheritHandle = FALSE;
  return true;
}

// Deletes depth-first and ignores each single failure; callers check afterwards whether the folder
// is gone.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      const DWORD attributes = found.dwFileAttributes;
      // Read-only is cleared first, since a read-only entry cannot be deleted as it is.
      if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A linked folder goes as a link: what it points to is left alone.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveTree(path);
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

HostFolder::HostFolder(HostFolder&& other) noexcept : held_(other.held_) {
  other.held_ = nullptr;
}

// Runs its own destructor to close and free the current handle before taking the other's. The
// destructor nulls held_, so the object is never left pointing at freed memory.
HostFolder& HostFolder::operator=(HostFolder&& other) noexcept {
  if (this != &other) {
    this->~HostFolder();
    held_ = other.held_;
    other.held_ = nullptr;
  }
  return *this;
}

HostFolder::~HostFolder() {
  if (held_ && held_->handle != INVALID_HANDLE_VALUE) CloseHandle(held_->handle);
  delete held_;
  held_ = nullptr;
}

bool HostFolder::IsOpen() const {
  return held_ && held_->handle != INVALID_HANDLE_VALUE;
}

// Makes an owner-only folder with a random name under the user's temporary directory and opens it.
// On success *path gets the plain form of the path, and the held path keeps the "\\?\" form.
std::uint32_t HostFolder::MakeTemporary(HostFolder* out, std::string* path) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW returns the length it needs when the buffer is too small, so a value above
  // MAX_PATH means the path did not fit.
  if (n == 0 || n > MAX_PATH) return ERROR_PATH_NOT_FOUND;
  std::wstring base(temp, n);
  while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  SECURITY_ATTRIBUTES attributes{};
  if (!OwnerOnly(&attributes)) return ERROR_ACCESS_DENIED;
  std::random_device random;
  DWORD error = ERROR_ALREADY_EXISTS;
  std::wstring made;
  // Any error other than a name collision stops the loop at once. After 100 collisions
  // ERROR_ALREADY_EXISTS is returned.
  for (int tries = 0; tries < 100 && error == ERROR_ALREADY_EXISTS; ++tries) {
    wchar_t name[32];
    swprintf(name, 32, L"kvrend-sim-%08x", static_cast<unsigned>(random()));
    made = base + L"\\" + name;
    error = CreateDirectoryW(ExtendedPath(Utf8FromWide(made)).c_str(), &attributes)
                ? 0
                : GetLastError();
  }
  // The descriptor is needed only for the create call, so it is freed whether or not that call
  // succeeded.
  LocalFree(attributes.lpSecurityDescriptor);
  if (error) return error;
  const std::wstring extended = ExtendedPath(Utf8FromWide(made));
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const DWORD e = OpenFolderHandle(extended, &h)) {
    // A folder that was made but cannot be held is removed again, so a failure leaves nothing
    // behind.
    RemoveDirectoryW(extended.c_str());
    return e;
  }
  *out = HostFolder();
  out->held_ = new Held{extended, h};
  *path = Utf8FromWide(made);
  return 0;
}

// The copy gets its own handle, with the same access and path, so closing one leaves the other
// open.
std::uint32_t HostFolder::Duplicate(HostFolder* out) const {
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), held_->handle, GetCurrentProcess(), &h, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return GetLastError();
  *out = HostFolder();
  out->held_ = new Held{held_->path, h};
  return 0;
}

std::uint32_t HostFolder::OpenFolder(const std::string& name, HostFolder* out) const {
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  const std::wstring path = Child(held_->path, name);
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD e = OpenFolderHandle(path, &h);
  // OpenFolderHandle reports a non-folder as ERROR_PATH_NOT_FOUND. When nothing exists under the
  // name at all, the error becomes ERROR_FILE_NOT_FOUND so the two cases can be told apart.
  if (e == ERROR_PATH_NOT_FOUND && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    e = ERROR_FILE_NOT_FOUND;
  if (e) return e;
  *out = HostFolder();
  out->held_ = new Held{path, h};
  return 0;
}

std::uint32_t HostFolder::MakeFolder(const std::string& name) const {
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  return CreateDirectoryW(Child(held_->path, name).c_str(), nullptr) ? 0 : GetLastError();
}

std::string HostFolder::MatchEntry(const std::string& name) const {
  // The host's own file system matches names without case already.
  return name;
}

// A reparse point is reported as Link even when it points to a folder. *kind stays Missing on any
// failure.
std::uint32_t HostFolder::Inspect(const std::string& name, HostEntry* kind) const {
  *kind = HostEntry::Missing;
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  const DWORD attributes = GetFileAttributesW(Child(held_->path, name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  *kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? HostEntry::Link
          : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? HostEntry::Folder
                                                      : HostEntry::File;
  return 0;
}

std::uint32_t HostFolder::OpenFile(const std::string& name, HostOpen how, FILE** out) const {
  *out = nullptr;
  if (!IsOpen() || name.empty()) return ERROR_ACCESS_DENIED;
  // Every case starts from read access on an existing file. Each HostOpen case then sets the
  // access, creation rule, descriptor flags and stdio mode so that they agree.
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
  int flags = _O_BINARY;
  const char* mode = "rb";
  switch (how) {
    case HostOpen::Read:
      flags |= _O_RDONLY;
      break;
    case HostOpen::ReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      flags |= _O_RDWR;
      mode = "r+b";
      break;
    case HostOpen::Write:
      access = GENERIC_WRITE;
      // CREATE_ALWAYS truncates an existing file, matching the "w" modes.
      disposition = CREATE_ALWAYS;
      flags |= _O_WRONLY;
      mode = "wb";
      break;
    case HostOpen::WriteRead:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      flags |= _O_RDWR;
      mode = "w+b";
      break;
    case HostOpen::Append:
      access = GENERIC_WRITE;
      // OPEN_ALWAYS creates a missing file and keeps an existing one, and _O_APPEND sends every
      // write to the end.
      disposition = OPEN_ALWAYS;
      flags |= _O_WRONLY | _O_APPEND;
      mode = "ab";
      break;
    case HostOpen::AppendRead:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      flags |= _O_RDWR | _O_APPEND;
      mode = "a+b";
      break;
  }
  const std::wstring path = Child(held_->path, name);
  // A link is refused before anything could truncate through it, and what was opened is
  // checked again.
  const DWORD before = GetFileAttributesW(path.c_str());
  // A missing name passes this check, since the write and append modes may create it.
  if (before != INVALID_FILE_ATTRIBUTES &&
      (before & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return ERROR_ACCESS_DENIED;
  HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  // The opened handle is checked again, since the name could have become a link or folder between
  // the check and the open.
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(h);
    return ERROR_ACCESS_DENIED;
  }
  // If the descriptor cannot be made, the handle is still unowned and is closed directly; after
  // this, _close releases it.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
  if (fd < 0) {
    CloseHandle(h);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  FILE* f = _fdopen(fd, mode);
  if (!f) {
    _close(fd);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *out = f;
  return 0;
}

std::uint32_t HostFolder::Remove(const std::string& name) const {
  if (!IsOpen() || name.empty()) return ERROR_ACCESS_DENIED;
  return DeleteFileW(Child(held_->path, name).c_str()) ? 0 : GetLastError();
}

// CREATE_NEW fails when anything exists at the path, so an existing file is never opened or
// truncated. Host errors are narrowed to file-exists, path-not-found or access-denied.
std::uint32_t CreateNewHostFile(const std::string& hostPath, bool readToo, FILE** out,
                                std::function<void(std::uint32_t)>) {
  *out = nullptr;
  HANDLE h = CreateFileW(ExtendedPath(hostPath).c_str(),
                         readToo ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE, kShareAll, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS      ? ERROR_FILE_EXISTS
           : e == ERROR_PATH_NOT_FOUND || e == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND
                                                                    : ERROR_ACCESS_DENIED;
  }
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | (readToo ? _O_RDWR : _O_WRONLY));
  if (fd < 0) {
    CloseHandle(h);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  FILE* file = _fdopen(fd, readToo ? "w+b" : "wb");
  if (!file) {
    _close(fd);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *out = file;
  return 0;
}

// An empty path counts as removed. Success depends on whether anything is left at the path, not on
// the single deletes.
bool RemoveHostTree(const std::string& hostPath, std::string* why) {
  if (hostPath.empty()) return true;
  RemoveTree(ExtendedPath(hostPath));
  const bool gone = GetFileAttributesW(ExtendedPath(hostPath).c_str()) == INVALID_FILE_ATTRIBUTES;
  if (!gone && why) *why = "the folder is still there";
  return gone;
}

std::uint32_t HostProcessId() {
  return GetCurrentProcessId();
}

}  // namespace sim
