// The reference core's own PostScript: the procedure set its documents rely on (and that the
// plug-in's fragments use), the header comments, document and page setup, and text safe to put
// into strings and comments.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Job text as a PostScript string literal, parentheses included: "(", ")" and "\" are escaped
// and every byte outside printable ASCII becomes an octal escape, so no text can end the
// string or reach the interpreter.
std::string PostScriptString(std::string_view bytes);

// UTF-8 text as one DSC comment value: a PostScript string literal of its Latin-1 form (other
// characters become "?") whose escaped text stays within `limit` bytes, so the comment line
// stays within the 255 bytes DSC readers take.
std::string DscText(std::string_view utf8, size_t limit = 200);

// UTF-16 text in Latin-1; characters outside it become "?".
std::string Latin1FromUtf16(std::u16string_view text);

// The page as the core images it: device pixels with the origin at the printable area's top
// left corner, y downwards, as the engine draws.
struct PageGeometry {
  double paperWidthPt = 595.28;  // the sheet as it is fed (portrait)
  double paperHeightPt = 841.89;
  int resolutionX = 600;
  int resolutionY = 600;
  int offsetX = 0;  // printable area's offset from the sheet's corner, in device pixels of the
  int offsetY = 0;  // page as drawn
  bool landscape = false;
};

// The procedure set, as the prolog carries it (lines end with CR LF).
std::string_view CoreProcSet();

struct DocumentFacts {
  std::string title;  // UTF-8
  std::string user;   // UTF-8
  PageGeometry page;
};

// "%!PS-Adobe-3.0" to the last header comment before "%%EndComments".
std::string CoreHeaderComments(const DocumentFacts& facts);

struct SetupFacts {
  PageGeometry page;
  int copies = 1;
  bool collate = false;
  int duplex = 1;          // 1 simplex, 2 long edge, 3 short edge
  bool mirror = false;     // pages mirrored left to right (the private settings' mirror image)
  double pageScale = 1.0;  // each page scaled on its sheet (the private settings' page scale)
};

// The core's document setup, after its dictionary is begun ("KVCore begin"): fonts, the
// device features of the job and the page matrix.
std::string CoreSetup(const SetupFacts& facts);

// A page whose sheet is not the one before it: the sheet's size and the page matrix for it,
// after a comment saying why (printable ASCII of `why` only).
std::string CorePageMedia(const PageGeometry& page, bool mirror, double scale,
                          std::string_view why);

// The arguments of definenup for pages of this geometry, followed by "definenup": one-up, or
// the layout of the core's pages-per-sheet option ("2", "4", "6", "9", "16"; others are
// one-up; host/core/nup_layout.h), called at the first page of each sheet.
std::string DefineNupCall(const PageGeometry& page, std::string_view pagesPerSheet = "1");

// Page setup before the plug-in's end of page setup: the page's gsave, cell and matrix, and the
// page font at `fontPixels` device pixels.
std::string CorePageSetup(int fontPixels);

// Before the plug-in's showpage fragment: the page's cell in its default space (device pixels
// and mirror undone), the space the platform's core has there.
std::string_view CoreShowpageSpace();

// After the plug-in's showpage fragment: ends the page.
std::string_view CorePageEnd();

// After "%%Trailer" and the plug-in's trailer fragment: shows a sheet that N-up left partly
// filled, ends the procedure set's dictionary and gives the page count.
std::string CoreTrailer(unsigned pages);

}  // namespace host
