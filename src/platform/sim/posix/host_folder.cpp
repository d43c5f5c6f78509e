// The machine's real folder on a POSIX host: descriptors, openat with O_NOFOLLOW.
#include "platform/sim/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace sim {

// Held owns one directory descriptor, and -1 means none; a HostFolder without a Held is closed.
struct HostFolder::Held {
  int fd = -1;
};

namespace {

// Host errno values map to platform error codes, and anything unlisted becomes
// ERROR_INVALID_FUNCTION.
std::uint32_t ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:  // a link, which is never followed
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

int OpenFolderAt(int dir, const std::string& name) {
  // With O_NOFOLLOW, a link is never opened as a folder.
  return openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool IsLinkAt(int dir, const std::string& name) {
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

HostFolder::HostFolder(HostFolder&& other) noexcept : held_(other.held_) {
  other.held_ = nullptr;
}

HostFolder& HostFolder::operator=(HostFolder&& other) noexcept {
  if (this != &other) {
    // The explicit destructor call closes and frees this folder's descriptor and sets held_ to
    // null before the other's is taken over.
    this->~HostFolder();
    held_ = other.held_;
    other.held_ = nullptr;
  }
  return *this;
}

HostFolder::~HostFolder() {
  if (held_ && held_->fd >= 0) close(held_->fd);
  delete held_;
  held_ = nullptr;
}

bool HostFolder::IsOpen() const {
  return held_ && held_->fd >= 0;
}

std::uint32_t HostFolder::MakeTemporary(HostFolder* out, std::string* path) {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp, and mkdtemp creates the folder with mode 0700.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvrend-sim-XXXXXX";
  if (!mkdtemp(pattern.data())) return ErrorFromErrno(errno);
  const int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const std::uint32_t error = ErrorFromErrno(errno);
    // The new folder is removed again when it cannot be opened, so a failure leaves nothing
    // behind.
    rmdir(pattern.c_str());
    return error;
  }
  *out = HostFolder();
  out->held_ = new Held{fd};
  *path = pattern;
  return 0;
}

std::uint32_t HostFolder::Duplicate(HostFolder* out) const {
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  // The duplicate is a separate descriptor with close-on-exec set, so each HostFolder closes only
  // its own.
  const int fd = fcntl(held_->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return ErrorFromErrno(errno);
  *out = HostFolder();
  out->held_ = new Held{fd};
  return 0;
}

std::uint32_t HostFolder::OpenFolder(const std::string& name, HostFolder* out) const {
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  const int fd = OpenFolderAt(held_->fd, name);
  if (fd < 0) {
    const int e = errno;
    // A link fails to open because of O_NOFOLLOW, and whatever errno the host gives for it is
    // reported as ERROR_ACCESS_DENIED.
    return IsLinkAt(held_->fd, name) ? ERROR_ACCESS_DENIED : ErrorFromErrno(e);
  }
  *out = HostFolder();
  out->held_ = new Held{fd};
  return 0;
}

std::uint32_t HostFolder::MakeFolder(const std::string& name) const {
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  return mkdirat(held_->fd, name.c_str(), 0700) == 0 ? 0 : ErrorFromErrno(errno);
}

// An exact name is returned when the entry exists, links included; otherwise the first entry equal
// to it ignoring case is returned. The name comes back unchanged when nothing matches or the
// folder cannot be listed.
std::string HostFolder::MatchEntry(const std::string& part) const {
  if (!IsOpen()) return part;
  struct stat st {};
  if (fstatat(held_->fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return part;
  const int listing = openat(held_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return part;
  // fdopendir takes over the listing descriptor, so after this point only closedir closes it.
  DIR* d = fdopendir(listing);
  if (!d) {
    close(listing);
    return part;
  }
  const std::u16string wanted = platform::FromUtf8(part);
  std::string found = part;
  while (dirent* e = readdir(d)) {
    if (platform::EqualsIgnoreCase(platform::FromUtf8(e->d_name), wanted)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::uint32_t HostFolder::Inspect(const std::string& name, HostEntry* kind) const {
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  struct stat st {};
  // An empty name inspects the folder itself, and links are reported as Link, not followed.
  if (fstatat(held_->fd, name.empty() ? "." : name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    *kind = HostEntry::Missing;
    return ErrorFromErrno(errno);
  }
  *kind = S_ISLNK(st.st_mode)   ? HostEntry::Link
          : S_ISDIR(st.st_mode) ? HostEntry::Folder
                                : HostEntry::File;
  return 0;
}

std::uint32_t HostFolder::OpenFile(const std::string& name, HostOpen how, FILE** out) const {
  *out = nullptr;
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  int flags = O_NOFOLLOW | O_CLOEXEC;
  const char* mode = "rb";
  switch (how) {
    case HostOpen::Read:
      flags |= O_RDONLY;
      break;
    case HostOpen::ReadWrite:
      flags |= O_RDWR;
      mode = "r+b";
      break;
    case HostOpen::Write:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      mode = "wb";
      break;
    case HostOpen::WriteRead:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      mode = "w+b";
      break;
    case HostOpen::Append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      mode = "ab";
      break;
    case HostOpen::AppendRead:
      flags |= O_RDWR | O_CREAT | O_APPEND;
      mode = "a+b";
      break;
  }
  // Files created here get mode 0600, and O_NOFOLLOW refuses a link as the final name.
  const int fd = openat(held_->fd, name.c_str(), flags, 0600);
  if (fd < 0) return ErrorFromErrno(errno);
  // A folder opens read-only on the host; the platform refuses it as a file.
  struct stat st {};
  // Any other kind of entry, such as a folder or a device, is refused as well.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ERROR_ACCESS_DENIED;
  }
  FILE* f = fdopen(fd, mode);
  if (!f) {
    const std::uint32_t error = ErrorFromErrno(errno);
    close(fd);
    return error;
  }
  *out = f;
  return 0;
}

std::uint32_t HostFolder::Remove(const std::string& name) const {
  if (!IsOpen()) return ERROR_ACCESS_DENIED;
  // With no flags, unlinkat does not remove folders; EISDIR or EPERM comes back as
  // ERROR_ACCESS_DENIED.
  return unlinkat(held_->fd, name.c_str(), 0) == 0 ? 0 : ErrorFromErrno(errno);
}

namespace {

// A stream over a descriptor whose failed writes are told (glibc's custom streams).
struct Watched {
  int fd;
  std::function<void(std::uint32_t)> onWriteFailure;
};

// Any read error becomes -1, which the stream reads as failure.
ssize_t WatchedRead(void* cookie, char* buffer, size_t size) {
  const ssize_t n = ::read(static_cast<Watched*>(cookie)->fd, buffer, size);
  return n < 0 ? -1 : n;
}

// Partial writes are continued and EINTR is retried. A zero-byte write counts as a full disk, and
// the failure is reported once per call. After a failure, the bytes already written are returned,
// or -1 when nothing was written.
ssize_t WatchedWrite(void* cookie, const char* buffer, size_t size) {
  auto* w = static_cast<Watched*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(w->fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w->onWriteFailure(ErrorFromErrno(n < 0 ? errno : ENOSPC));
      return done ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int WatchedSeek(void* cookie, off64_t* offset, int whence) {
  const off64_t at = ::lseek64(static_cast<Watched*>(cookie)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

// Closing the stream also frees the cookie, so the callback lives exactly as long as the stream.
int WatchedClose(void* cookie) {
  auto* w = static_cast<Watched*>(cookie);
  const int closed = ::close(w->fd);
  delete w;
  return closed;
}

}  // namespace

std::uint32_t CreateNewHostFile(const std::string& hostPath, bool readToo, FILE** out,
                                std::function<void(std::uint32_t)> onWriteFailure) {
  *out = nullptr;
  // O_EXCL makes the call fail with ERROR_FILE_EXISTS when anything, links included, already has
  // the name.
  const int fd = ::open(hostPath.c_str(),
                        (readToo ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) {
    return errno == EEXIST   ? ERROR_FILE_EXISTS
           : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                             : ERROR_ACCESS_DENIED;
  }
  FILE* file = nullptr;
  if (onWriteFailure) {
    auto* watched = new Watched{fd, std::move(onWriteFailure)};
    file =
        ::fopencookie(watched, readToo ? "w+b" : "wb",
                      cookie_io_functions_t{WatchedRead, WatchedWrite, WatchedSeek, WatchedClose});
    // The cookie is deleted here when fopencookie fails, and the descriptor is closed just below.
    if (!file) delete watched;
  } else {
    file = ::fdopen(fd, readToo ? "w+b" : "wb");
  }
  if (!file) {
    ::close(fd);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *out = file;
  return 0;
}

namespace {

// Removes a tree holding one descriptor at a time (each folder's names are read, and the folder
// closed, before going down), for a process short of descriptors; links are removed, never
// followed. errno tells why when it fails.
bool RemoveTreeByName(const std::string& path) {
  struct stat st {};
  // A path that is already gone counts as removed.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  bool removed = true;
  // The recursion comes first, so siblings are still removed after one fails, and the result is
  // false if any failed.
  for (const auto& name : names) removed = RemoveTreeByName(path + "/" + name) && removed;
  return removed && (::rmdir(path.c_str()) == 0 || errno == ENOENT);
}

}  // namespace

bool RemoveHostTree(const std::string& hostPath, std::string* why) {
  // The folder is ours alone (mode 0700), and remove_all removes links without following them.
  std::error_code ec;
  std::filesystem::remove_all(hostPath, ec);
  if (!ec) return true;
  // remove_all holds a descriptor per level; short of them, the tree goes one level at a time.
  if (RemoveTreeByName(hostPath)) return true;
  // errno is the one left by the last failing call of the fallback.
  if (why) *why = std::strerror(errno);
  return false;
}

// The host's own process id, from getpid.
std::uint32_t HostProcessId() {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace sim
