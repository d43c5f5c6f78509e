/*
 * Draws a render's pages under temporary names in a private folder beside their final place, then
 * renames them onto their final names. Open makes the folder and registers it for removal on
 * interrupt, Expect registers each page file that drawing may create, and Commit renames pages 1
 * to count. The destructor deletes the folder with whatever is left in it, then unregisters the
 * page files and the folder. Calls go Open, then Expect as pages appear, then Commit.
 */
#include "host/cli/picture_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/system/host_system.h"
#include "platform/interrupts.h"

namespace host {

namespace fs = std::filesystem;

// Each % other than %% reads the digits after it as a width (capped at 64), padded with zeros when
// the first digit is 0, else with spaces; the character after the digits is skipped as the 'd'.
// With n = 7, "p%03d.png" gives "p007.png" and "%3d" gives "  7"; a narrower width, as %1d with
// 123, leaves "123".
std::string PageName(const std::string& pattern, unsigned n) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    const bool zeros = j < pattern.size() && pattern[j] == '0';
    size_t width = 0;
    for (; j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])); ++j)
      width = std::min<size_t>(width * 10 + static_cast<size_t>(pattern[j] - '0'), 64);
    const std::string number = std::to_string(n);
    if (number.size() < width) out.append(width - number.size(), zeros ? '0' : ' ');
    out += number;
    i = j;  // the 'd'
  }
  return out;
}

PictureFiles::~PictureFiles() {
  if (folder_.empty()) return;
  std::error_code ec;
  fs::remove_all(folder_, ec);
  for (unsigned n = 1; n <= expected_; ++n)
    platform::KeepIfInterrupted(PageName(drawingPattern(), n));
  platform::KeepIfInterrupted(folder_);
}

bool PictureFiles::Open(const std::string& pattern, std::string* error) {
  pattern_ = pattern;
  std::string parent = fs::path(pattern).parent_path().string();
  if (parent.empty()) parent = ".";
  errno = 0;
  if (!MakePrivateFolder(parent, "render", &folder_)) {
    folder_.clear();
    *error = "cannot make a folder to draw in, in " + parent + ": " +
             (errno ? std::strerror(errno) : "no name is free");
    return false;
  }
  // Registered first, so it goes after the pictures in it.
  platform::RemoveIfInterrupted(folder_);
  return true;
}

void PictureFiles::Expect(unsigned n) {
  for (; expected_ < n; ++expected_)
    platform::RemoveIfInterrupted(PageName(drawingPattern(), expected_ + 1));
}

bool PictureFiles::Commit(unsigned count, std::string* error) {
  for (unsigned n = 1; n <= count; ++n) {
    const std::string drawn = PageName(drawingPattern(), n), name = PageName(pattern_, n);
    std::error_code ec;
    fs::rename(drawn, name, ec);
    if (ec) {
      *error = "cannot write " + name + " (page " + std::to_string(n) + "): " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace host
