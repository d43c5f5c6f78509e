// The pictures of one render, drawn into a private folder beside their place and moved to their
// names only when every page was drawn. A link or FIFO planted where a picture goes is replaced,
// never followed or opened; a failed or interrupted drawing leaves no cut picture and the
// previous pictures as they were.
#pragma once

#include <string>

namespace host {

// The name of page `n` in `pattern`: its one %d (or %0Nd, %Nd) is the number, %% a percent sign.
std::string PageName(const std::string& pattern, unsigned n);

class PictureFiles {
 public:
  PictureFiles() = default;
  ~PictureFiles();  // removes the drawing folder and what is left in it
  PictureFiles(const PictureFiles&) = delete;
  PictureFiles& operator=(const PictureFiles&) = delete;

  // Makes the drawing folder in the folder of `pattern` (the final names); false with *error.
  bool Open(const std::string& pattern, std::string* error);
  // Where Ghostscript writes page n: the drawing folder's "n.png".
  std::string drawingPattern() const { return folder_ + "/%d.png"; }
  // Page n is about to be drawn: an interruption from now on removes its file.
  void Expect(unsigned n);
  // Moves pages 1 to `count` to their names; false with *error naming the page.
  bool Commit(unsigned count, std::string* error);

 private:
  std::string pattern_;
  std::string folder_;  // empty until made
  unsigned expected_ = 0;
};

}  // namespace host
