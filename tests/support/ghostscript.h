// Renders a PostScript file to RGB pages with Ghostscript (png16m), started with an argument
// vector rather than through a shell, and reads the pages back with libpng.
#pragma once

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

struct RgbPage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3
  const unsigned char* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Ghostscript's exit status, or -1 when it could not be started.
inline int RunGhostscript(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = "gs";
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    execvp("gs", argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool ReadPng(const std::string& path, RgbPage* page) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  page->width = static_cast<int>(image.width);
  page->height = static_cast<int>(image.height);
  page->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, page->rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// The pages of `psFile` at `dpi`, written as `prefix`NNN.png and read back; empty on failure.
inline std::vector<RgbPage> RenderPages(const std::string& psFile, const std::string& prefix,
                                        int dpi) {
  const int status =
      RunGhostscript({"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
                      "-r" + std::to_string(dpi), "-sOutputFile=" + prefix + "%03d.png", psFile});
  std::vector<RgbPage> pages;
  if (status != 0) return pages;
  for (int n = 1;; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.png", n);
    RgbPage page;
    if (!ReadPng(prefix + name, &page)) break;
    pages.push_back(std::move(page));
  }
  return pages;
}
