// The command's output files on a POSIX system.
#include "host/cli/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/interrupts.h"

namespace host {

namespace {

// Write flushes once 64 KiB are buffered.
constexpr size_t kBufferSize = size_t{1} << 16;
// Resolve gives ELOOP after following this many links.
constexpr int kMostLinks = 40;

// Where a path names one of the command's own descriptors (written as they are).
int DescriptorOf(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t n = std::strlen(prefix);
    // At most six digits are taken: "/dev/fd/3" gives 3, while "/dev/fd/3x" fails the end check
    // and yields -1.
    if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 6) continue;
    char* end = nullptr;
    const long fd = std::strtol(path.c_str() + n, &end, 10);
    if (*end == '\0' && fd >= 0 && fd < INT_MAX) return static_cast<int>(fd);
  }
  return -1;
}

// A bare name like "out.ps" has no parent, so "." is used and relative link targets resolve
// against the current folder.
std::string Folder(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// Either descriptor is set, and the output goes there, or path names the final file, with st from
// lstat when exists.
struct Place {
  int descriptor = -1;  // one of ours
  std::string path;     // the file at the end of the links
  bool exists = false;
  struct stat st {};
};

// Follows links to the file they end at; false with *reason.
bool Resolve(const std::string& given, Place* place, int* reason) {
  if (given == "-") {
    place->descriptor = 1;
    return true;
  }
  std::string path = given;
  // A relative link target is taken from the link's folder: "/a/b/link" pointing to "x" gives
  // "/a/b/x".
  for (int hops = 0;; ++hops) {
    if (const int fd = DescriptorOf(path); fd >= 0) {
      place->descriptor = fd;
      return true;
    }
    if (lstat(path.c_str(), &place->st) != 0) {
      // A missing file is fine, as it will be created; any other lstat error fails.
      if (errno != ENOENT) return *reason = errno, false;
      place->path = path;
      return true;
    }
    if (!S_ISLNK(place->st.st_mode)) {
      place->path = path;
      place->exists = true;
      return true;
    }
    if (hops == kMostLinks) return *reason = ELOOP, false;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return *reason = errno, false;
    target.resize(static_cast<size_t>(n));
    path = !target.empty() && target[0] == '/' ? target : Folder(path) + "/" + target;
  }
}

int ConnectSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, hence >=.
  if (path.size() >= sizeof address.sun_path) return errno = ENAMETOOLONG, -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close may change errno, so connect's reason is saved first.
    const int reason = errno;
    close(fd);
    return errno = reason, -1;
  }
  return fd;
}

}  // namespace

// Gives equal strings for paths that reach the same file: device:inode for an open descriptor or
// existing file, and for a missing file its folder's device:inode plus its name. It falls back to
// "fd:N" or "path:P" when stat fails and is empty when resolution fails.
std::string OutputIdentity(const std::string& path) {
  Place place;
  int reason = 0;
  if (!Resolve(path, &place, &reason)) return {};
  struct stat st {};
  if (place.descriptor >= 0) {
    if (fstat(place.descriptor, &st) != 0) return "fd:" + std::to_string(place.descriptor);
  } else if (place.exists) {
    st = place.st;
  } else {
    if (stat(Folder(place.path).c_str(), &st) != 0) return "path:" + place.path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" +
           std::filesystem::path(place.path).filename().string();
  }
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Fail(const std::string& what, int reason, std::string* error) {
  *error = what + ": " + std::strerror(reason);
  return false;
}

// A descriptor is written to but not owned. An existing device, FIFO or socket is opened in place
// and owned. A regular or missing file is written through a partial file that Move later puts in
// its place.
bool OutputFile::Open(const std::string& path, std::string* error) {
  name_ = path == "-" ? "standard output" : path;
  Place place;
  int reason = 0;
  if (!Resolve(path, &place, &reason)) return Fail("cannot write " + name_, reason, error);
  if (place.descriptor >= 0) {
    fd_ = place.descriptor;
    // F_GETFL only checks that the descriptor is open.
    if (fcntl(fd_, F_GETFL) < 0) return fd_ = -1, Fail("cannot write " + name_, errno, error);
    return true;
  }
  place_ = place.path;
  if (place.exists && S_ISDIR(place.st.st_mode))
    return Fail("cannot write " + name_, EISDIR, error);
  if (place.exists && !S_ISREG(place.st.st_mode)) {
    // A device, FIFO or socket takes the bytes where it is (a FIFO waits for its reader).
    fd_ = S_ISSOCK(place.st.st_mode) ? ConnectSocket(place_)
                                     : open(place_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return Fail("cannot write " + name_, errno, error);
    ownsFd_ = true;
    return true;
  }
  partial_ = PartialPath(place_);
  platform::RemoveIfInterrupted(partial_);
  for (int attempt = 0;; ++attempt) {
    // A file of a private mode is never readable to others, not even while it is written.
    fd_ = open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               place.exists ? 0600 : 0666);
    // At most two tries; a second failure of any kind ends the loop.
    if (fd_ >= 0 || errno != EEXIST || attempt == 1) break;
    // Left by a run that was killed, or planted: it goes (a link, not its target); the new
    // partial file is made afresh, never opened through what was there.
    if (unlink(partial_.c_str()) != 0) break;
  }
  if (fd_ < 0) {
    reason = errno;
    platform::KeepIfInterrupted(partial_);
    const std::string shown = partial_;
    // Cleared so Discard never unlinks a file this object did not create.
    partial_.clear();
    return Fail("cannot create " + shown, reason, error);
  }
  ownsFd_ = true;
  // Copying the replaced file's permission bits lets Move keep them.
  if (place.exists && fchmod(fd_, place.st.st_mode & 07777) != 0)
    return Fail("cannot write " + partial_, errno, error);
  return true;
}

bool OutputFile::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) return Fail("cannot write " + name_, EBADF, error);
  buffer_.append(bytes);
  return buffer_.size() < kBufferSize || Flush(error);
}

bool OutputFile::Flush(std::string* error) {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as EIO; the buffer is dropped on failure so Close does not write it
    // again.
    if (n <= 0) {
      buffer_.clear();
      return Fail("cannot write " + name_, n < 0 ? errno : EIO, error);
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool OutputFile::Close(std::string* error) {
  if (fd_ < 0) return true;
  const bool flushed = Flush(error);
  const int fd = fd_;
  fd_ = -1;
  // Borrowed descriptors such as standard output are flushed but left open.
  if (!ownsFd_) return flushed;
  ownsFd_ = false;
  // A close error is reported only when the flush succeeded, so the first error is the one kept.
  if (close(fd) != 0 && flushed) return Fail("cannot write " + name_, errno, error);
  return flushed;
}

// rename replaces any file at place_ in one step; there is nothing to move for descriptors and
// devices, whose partial_ is empty.
bool OutputFile::Move(std::string* error) {
  if (partial_.empty()) return true;
  if (std::rename(partial_.c_str(), place_.c_str()) != 0)
    return Fail("cannot move " + partial_ + " to " + place_, errno, error);
  platform::KeepIfInterrupted(partial_);
  partial_.clear();
  return true;
}

// The destructor calls this, so a partial file that was never moved is removed; after Move
// partial_ is empty and the final file stays.
void OutputFile::Discard() {
  if (fd_ >= 0 && ownsFd_) close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  buffer_.clear();
  if (partial_.empty()) return;
  unlink(partial_.c_str());
  platform::KeepIfInterrupted(partial_);
  partial_.clear();
}

}  // namespace host
