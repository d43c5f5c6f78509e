/*
 * Keeps the filter's temporary files in one private folder and copies data through them in 64 KiB
 * chunks. Make must succeed before File hands out paths. File registers up to four paths for
 * removal on interruption, and the destructor deletes them before the folder. SpoolDocument fills
 * such a file, dropping a leading ^D and keeping the first bytes for LooksLikePostScript. SendFile
 * copies a finished file to standard output.
 */
#include "host/cups/cups_spool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/interrupts.h"

namespace host {

namespace {

constexpr size_t kChunk = 64 * 1024;

std::string Reason() {
  return std::strerror(errno);
}

}  // namespace

PrivateSpool::~PrivateSpool() {
  for (int i = 0; i < count_; ++i) {
    // Files go first, since rmdir removes only an empty folder.
    std::remove(files_[i].c_str());
    platform::KeepIfInterrupted(files_[i]);
  }
  if (!folder_.empty()) {
    ::rmdir(folder_.c_str());
    platform::KeepIfInterrupted(folder_);
  }
}

bool PrivateSpool::Make(std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvrend-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // 14 is the length of "/kvrend-XXXXXX", so the error message names the parent folder.
  if (!::mkdtemp(buffer.data())) {  // mode 0700
    *error = "cannot make a private folder in " + pattern.substr(0, pattern.size() - 14) + ": " +
             Reason();
    return false;
  }
  folder_ = buffer.data();
  platform::RemoveIfInterrupted(folder_);
  return true;
}

std::string PrivateSpool::File(const std::string& name) {
  const std::string path = folder_ + "/" + name;
  // Only four paths are tracked; a later path is still returned but is not removed by this object.
  if (count_ < static_cast<int>(std::size(files_))) {
    files_[count_++] = path;
    // Files first, the folder last: registered after the folder, removed before it.
    platform::RemoveIfInterrupted(path);
  }
  return path;
}

bool SpoolDocument(const std::string& from, const std::string& to, std::string* head,
                   std::uint64_t* size, std::string* error) {
  FILE* in = from == "-" ? stdin : std::fopen(from.c_str(), "rb");
  const std::string inName = from == "-" ? std::string("standard input") : from;
  if (!in) {
    *error = inName + ": cannot be opened: " + Reason();
    return false;
  }
  FILE* out = std::fopen(to.c_str(), "wb");
  if (!out) {
    *error = "cannot spool the document: " + Reason();
    if (in != stdin) std::fclose(in);
    return false;
  }
  std::vector<char> buffer(kChunk);
  bool first = true, ok = true;
  *size = 0;
  head->clear();
  for (;;) {
    size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) {
      if (std::ferror(in)) {
        *error = inName + ": cannot be read: " + Reason();
        ok = false;
      }
      break;
    }
    const char* bytes = buffer.data();
    // Only the stream's first byte is checked; if the first read is just the ^D, n becomes 0 and
    // nothing is written.
    if (first && bytes[0] == '\x04') {
      ++bytes;
      --n;
    }
    first = false;
    // head holds at most 64 bytes, all taken after any ^D.
    if (head->size() < 64) head->append(bytes, std::min(n, 64 - head->size()));
    if (std::fwrite(bytes, 1, n, out) != n) {
      *error = "cannot spool the document: " + Reason();
      ok = false;
      break;
    }
    *size += n;
  }
  // Buffered write errors can show up only at close; an earlier error keeps its own message.
  if (std::fclose(out) != 0 && ok) {
    *error = "cannot spool the document: " + Reason();
    ok = false;
  }
  // Standard input is left open.
  if (in != stdin) std::fclose(in);
  return ok;
}

bool LooksLikePostScript(const std::string& head) {
  return head.rfind("%!", 0) == 0;
}

bool SendFile(const std::string& path, std::string* error) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    *error = "cannot read the job stream back: " + Reason();
    return false;
  }
  std::vector<char> buffer(kChunk);
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) {
      if (std::ferror(in)) {
        *error = "cannot read the job stream back: " + Reason();
        ok = false;
      }
      break;
    }
    if (std::fwrite(buffer.data(), 1, n, stdout) != n) {
      *error = "cannot write the job to standard output";
      ok = false;
      break;
    }
  }
  std::fclose(in);
  // Output is buffered, so a failed write may surface only at the flush.
  if (ok && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    *error = "cannot write the job to standard output";
    ok = false;
  }
  return ok;
}

}  // namespace host
