// The command's output files on Windows: a new partial file made exclusively and moved over its
// place; "-" and the NUL device are written in place. Links are not followed.
#include "host/cli/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/interrupts.h"

namespace host {

namespace {

constexpr size_t kBufferSize = size_t{1} << 16;

bool IsDevice(const std::string& path) {
  std::string upper;
  for (const char c : path) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return upper == "NUL" || upper == "CON" || upper.rfind("\\\\.\\", 0) == 0;
}

}  // namespace

// Lowercasing the canonical path lets two spellings of one file compare equal. An empty result
// means the path could not be resolved.
std::string OutputIdentity(const std::string& path) {
  if (path == "-") return "standard output";
  if (IsDevice(path)) return "device:" + path;
  std::error_code ec;
  const auto full = std::filesystem::weakly_canonical(std::filesystem::u8path(path), ec);
  if (ec) return {};
  const auto u8 = full.u8string();
  std::string text(u8.begin(), u8.end());
  for (auto& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return text;
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Fail(const std::string& what, int reason, std::string* error) {
  *error = what + ": " + std::strerror(reason);
  return false;
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  name_ = path == "-" ? "standard output" : path;
  if (path == "-") {
    fd_ = 1;
    return true;
  }
  if (IsDevice(path)) {
    fd_ = _open(path.c_str(), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) return Fail("cannot write " + name_, errno, error);
    ownsFd_ = true;
    return true;
  }
  std::error_code ec;
  // A folder is refused before anything is created, with EISDIR as the reason.
  if (std::filesystem::is_directory(std::filesystem::u8path(path), ec))
    return Fail("cannot write " + name_, EISDIR, error);
  place_ = path;
  partial_ = PartialPath(place_);
  platform::RemoveIfInterrupted(partial_);
  // At most two tries. An existing partial file is removed once and the exclusive create is tried
  // again; a second EEXIST or a failed removal gives up.
  for (int attempt = 0;; ++attempt) {
    fd_ = _open(partial_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd_ >= 0 || errno != EEXIST || attempt == 1) break;
    // Left by a run that was killed: it goes, and a new one is made.
    if (std::remove(partial_.c_str()) != 0) break;
  }
  if (fd_ < 0) {
    // errno is saved before the calls below, which could overwrite it.
    const int reason = errno;
    platform::KeepIfInterrupted(partial_);
    const std::string shown = partial_;
    partial_.clear();
    return Fail("cannot create " + shown, reason, error);
  }
  ownsFd_ = true;
  return true;
}

bool OutputFile::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) return Fail("cannot write " + name_, EBADF, error);
  buffer_.append(bytes);
  // Bytes are gathered until 64 KiB are held, then written in one flush.
  return buffer_.size() < kBufferSize || Flush(error);
}

bool OutputFile::Flush(std::string* error) {
  size_t done = 0;
  while (done < buffer_.size()) {
    // Each write is capped at 1 GiB because _write takes an unsigned count and returns an int. A
    // zero return is reported as EIO so the loop cannot spin.
    const size_t want = std::min<size_t>(buffer_.size() - done, 1u << 30);
    const int n = _write(fd_, buffer_.data() + done, static_cast<unsigned>(want));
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
  // fd_ is cleared before closing, so a second Close returns true. Standard output is flushed but
  // never closed.
  fd_ = -1;
  if (!ownsFd_) return flushed;
  ownsFd_ = false;
  // A close error is reported only when the flush succeeded, so the first error is the one kept.
  if (_close(fd) != 0 && flushed) return Fail("cannot write " + name_, errno, error);
  return flushed;
}

bool OutputFile::Move(std::string* error) {
  if (partial_.empty()) return true;
  std::error_code ec;
  std::filesystem::rename(std::filesystem::u8path(partial_), std::filesystem::u8path(place_), ec);
  if (ec) {
    *error = "cannot move " + partial_ + " to " + place_ + ": " + ec.message();
    return false;
  }
  // partial_ is cleared only after a successful rename, so Discard and the destructor can no
  // longer remove the file now in place. After a failed move they still remove the partial file.
  platform::KeepIfInterrupted(partial_);
  partial_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0 && ownsFd_) _close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  buffer_.clear();
  if (partial_.empty()) return;
  // Runs only while a partial file is still unmoved: an output that was never moved is removed
  // rather than left half written.
  std::remove(partial_.c_str());
  platform::KeepIfInterrupted(partial_);
  partial_.clear();
}

}  // namespace host
