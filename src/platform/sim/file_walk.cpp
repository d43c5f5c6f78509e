#include "platform/sim/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/char_case.h"
#include "platform/sim/machine.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace sim {

namespace {

constexpr size_t kLongestPart = 255;  // bytes of one host name

int OpenFolderAt(int dir, const std::string& name) {
  return openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The entry of `dir` whose name equals `part` without case; `part` itself when none does.
std::string MatchEntry(int dir, const std::string& part) {
  struct stat st {};
  if (fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return part;
  const int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return part;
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

}  // namespace

WalkedPath::WalkedPath(WalkedPath&& other) noexcept
    : fd_(other.fd_), leaf_(std::move(other.leaf_)) {
  other.fd_ = -1;
}

WalkedPath::~WalkedPath() {
  if (fd_ >= 0) close(fd_);
}

DWORD FileErrorFromErrno(int e) {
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
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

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
    if (host.find('\0') != std::string::npos || host.size() > kLongestPart) {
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

  int dir = -1;
  {
    auto guard = machine().lock();
    const int root = machine().FileRootDescriptor();
    if (root < 0) {
      *error = ERROR_ACCESS_DENIED;
      return false;
    }
    dir = fcntl(root, F_DUPFD_CLOEXEC, 0);
  }
  if (dir < 0) {
    *error = FileErrorFromErrno(errno);
    return false;
  }
  // The drive folder and every folder below it; the last part is the leaf unless the path
  // names the drive itself.
  const size_t folders = parts.size() == 1 ? 1 : parts.size() - 1;
  for (size_t i = 0; i < folders; ++i) {
    const std::string name = MatchEntry(dir, parts[i]);
    int next = OpenFolderAt(dir, name);
    if (next < 0 && errno == ENOENT && makeFolders) {
      if (mkdirat(dir, name.c_str(), 0700) == 0 || errno == EEXIST) next = OpenFolderAt(dir, name);
    }
    if (next < 0) {
      const int e = errno;
      struct stat st {};
      const bool link =
          fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      *error = link          ? ERROR_ACCESS_DENIED
               : e == ENOENT ? ERROR_PATH_NOT_FOUND
                             : FileErrorFromErrno(e);
      close(dir);
      return false;
    }
    close(dir);
    dir = next;
  }
  out->fd_ = dir;
  out->leaf_ = parts.size() == 1 ? std::string() : MatchEntry(dir, parts.back());
  *error = 0;
  return true;
}

}  // namespace sim
