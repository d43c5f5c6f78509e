/*
 * Builds the reference core's own PostScript text: the KVCore procedure set, the DSC header, the
 * document setup with device features, page media and matrix, N-up definitions, and snippets for
 * page begin, page end and trailer. Every piece ends its lines with CR LF, either through Crlf or
 * through literal "\r\n". CoreSetup's output needs the KVCore dictionary begun first;
 * CoreTrailer's "end" closes it. Per page, CorePageSetup, CoreShowpageSpace and CorePageEnd go in
 * that order: kvbp opens a gsave, kvpe replaces it and kvep closes it before LH. Job text reaches
 * the output only through PostScriptString or DscText.
 */
#include "host/core/core_document.h"

#include <cstdio>

#include "host/core/nup_layout.h"
#include "platform/text_codec.h"

namespace host {

namespace {

// The procedure set. Everything lives in one dictionary that the document setup begins, so the
// plug-in's fragments ("/framenup T d") define into it too.
constexpr std::string_view kProcSet = R"(%%BeginResource: procset KVCoreProcs 1.0 0
/KVCore 128 dict def
KVCore begin
/bd {bind def} bind def
/d {def} bd
/ld {load def} bd
/T true d
/F false d
/! {pop} bd
% The system's page operators, taken before any document code runs: a document that redefines
% showpage (N-up filters, converters) cannot keep the core's sheets from coming out.
/kvsysshowpage systemdict /showpage get d
% A document printed as one opaque page has ended its sheet itself (kvshown, in global VM so
% the page's restore keeps it): the page end then shows no empty one.
/kvshowpage {
  globaldict /kvshown known {globaldict /kvshown get} {false} ifelse
  {currentglobal true setglobal globaldict /kvshown false put setglobal} {kvsysshowpage} ifelse
} bd
% Device feature code runs under stopped: an option the device lacks leaves the job going.
/kvfdc 0 d
/featurebegin {countdictstack KVCore /kvfdc 3 -1 roll put mark} bd
/featurecleanup {stopped {countdictstack KVCore /kvfdc get sub {end} repeat} if cleartomark} bd
% Page matrix: device pixels (origin top left, y down) to default user space: kvpixels, then
% kvmirror when the page is mirrored.
/kvpixels matrix d
/kvmirror matrix d
/mysetup matrix d
/kvland F d
% N-up: nupv is [angle scale sheetwidth sheetheight columns rows]: the reading surface turned by
% angle (90: it runs up the sheet), columns x rows cells as it is read, each page scaled by
% scale; pgx_nup and pgy_nup place the next page on the sheet; LH ends a page.
/framenup F d
/sepnup 0 d
/nupv [0 1 612 792 1 1] d
/pgx_nup 0 d
/pgy_nup 0 d
/nupshowpage {
  nupv 4 get nupv 5 get mul 1 le {kvshowpage} {
    /pgx_nup pgx_nup 1 add store
    pgx_nup nupv 4 get ge {/pgx_nup 0 store /pgy_nup pgy_nup 1 add store} if
    pgy_nup nupv 5 get ge {/pgy_nup 0 store kvshowpage} if
  } ifelse
} bd
/LH /nupshowpage ld
% The separator sheet (sepnup 10) holds one page alone.
/definenup {sepnup 10 eq {pop pop 1 1 6 -2 roll pop pop 0 1 6 2 roll} if
  /LH /nupshowpage ld nupv astore ! /pgx_nup 0 store /pgy_nup 0 store} bd
% The cell of the next page: its sheet's default space (the page's own, as on a sheet of its
% own) placed in the cell, read left to right and top to bottom as the surface is held.
/kvcell {
  nupv aload pop /kvrows exch d /kvcols exch d /kvsh exch d /kvsw exch d /kvsc exch d
  /kvang exch d
  kvcols kvrows mul 1 gt {
    kvang 0 ne {kvsw 0 translate kvang rotate kvsh kvsw} {kvsw kvsh} ifelse
    kvrows div /kvch exch d kvcols div /kvcw exch d
    kvland {kvsh kvsw} {kvsw kvsh} ifelse /kvph exch d /kvpw exch d
    kvcw pgx_nup mul kvcw kvpw kvsc mul sub 2 div add
    kvch kvrows 1 sub pgy_nup sub mul kvch kvph kvsc mul sub 2 div add translate
    kvsc dup scale
    framenup {gsave 0 setgray 0.5 kvsc div setlinewidth 0 0 kvpw kvph rectstroke grestore} if
    kvland {-90 rotate kvsw neg 0 translate} if
  } if
} bd
% Pages: begin (cell, device space) and end (back to the sheet, then LH). No save and restore:
% what a page defines (a plug-in's pattern, say) stays for the later pages.
% A scaled page (kvscale): portrait pages keep their top edge's middle, landscape ones their
% left edge's.
/kvscale {} d
/kvbp {gsave kvcell kvscale mysetup concat} bd
% Before the page's showpage fragment: the cell's default space, as the platform's core has it
% there (a watermark is centred and sized on the page in its cell).
/kvpe {grestore gsave kvcell} bd
/kvep {grestore LH} bd
% Text and fills in device space: size /Font kvsf; (text) x y kvtx; x y w h kvrf.
/kvre {findfont dup length 1 add dict begin {1 index /FID ne {d} {pop pop} ifelse} forall
  /Encoding ISOLatin1Encoding d dup /FontName exch d currentdict end definefont pop} bd
% Text is shown through S and its width and bold forms, and fonts are made through mFS into
% Pscript_Windows_Font (this dictionary), so a plug-in may redefine them for a while.
/Pscript_Windows_Font currentdict d
/$ {roll} bd
/: {gsave} bd
/; {grestore} bd
/-M {rmoveto} bd
/sBdx 3 d
/S {show} bd
/xS {xshow} bd
/yS {yshow} bd
/zS {xyshow} bd
/sB {1 copy 2 copy : sBdx 0 -M S ; : 0 sBdx -M S ; : sBdx sBdx -M S ; S} bd
/xsB {2 copy 2 copy 2 copy : sBdx 0 -M xS ; : 0 sBdx -M xS ; : sBdx sBdx -M xS ; xS} bd
/ysB {2 copy 2 copy 2 copy : sBdx 0 -M yS ; : 0 sBdx -M yS ; : sBdx sBdx -M yS ; yS} bd
% bold? /name code /encoding reencode? /FontName mF: defines name as the font; the core's
% fonts are Latin-1 already.
/mF {findfont exch pop 3 1 roll pop pop d pop} bd
% /name font matrix mFS
/mFS {makefont Pscript_Windows_Font 3 1 $ put} bd
% Every text call selects its font through mFS, as the platform's core does when a run starts.
/kvfs {/KVPageFont kvpf findfont [kvpx 0 0 kvpx neg 0 0] mFS KVPageFont setfont} bd
/kvsf {/kvpf exch d /kvpx exch d kvfs} bd
/kvtx {kvfs moveto S} bd
/kvfsi {/KVPageFont kvpf findfont [kvpx 0 kvpx 0.21 mul kvpx neg 0 0] mFS KVPageFont setfont} bd
/kvtxi {kvfsi moveto S} bd
/kvrf {rectfill} bd
/kvrgb {setrgbcolor} bd
end
%%EndResource
)";

// Fonts the core reencodes for Latin-1 text, under its own names; decorations added later use
// the same table.
struct CoreFont {
  // The name the reencoded font is defined under and looked up by in kvsf (e.g. KVSans).
  const char* name;
  // The standard font it is built from, also listed in %%DocumentNeededResources.
  const char* base;
};
// Used both for the kvre definitions in CoreSetup and for the header's font list.
constexpr CoreFont kCoreFonts[] = {
    {"KVSans", "Helvetica"},
    {"KVSansBold", "Helvetica-Bold"},
    {"KVMono", "Courier"},
};

// Puts a CR before every LF, so the input must use bare LF; text already in CR LF would get two
// CRs. The reserve assumes about one line per 16 bytes.
std::string Crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// One byte as it stands inside a PostScript string literal.
std::string Escaped(unsigned char c) {
  if (c == '(' || c == ')' || c == '\\') return {'\\', static_cast<char>(c)};
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  char esc[8];
  std::snprintf(esc, sizeof esc, "\\%03o", c);
  return esc;
}

}  // namespace

// Example: the bytes a(b give "(a\(b)".
std::string PostScriptString(std::string_view bytes) {
  std::string out = "(";
  for (unsigned char c : bytes) out += Escaped(c);
  out += ')';
  return out;
}

std::string Latin1FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out += c < 0x100 ? static_cast<char>(c) : '?';
  return out;
}

// out.size() - 1 counts the escaped bytes so far without "("; an escape that would pass the limit
// is left out whole, never split. With 199 bytes in and "\351" next, 203 > 200 stops the loop; the
// literal is at most limit + 2 bytes.
std::string DscText(std::string_view utf8, size_t limit) {
  std::string out = "(";
  for (unsigned char c : Latin1FromUtf16(platform::FromUtf8(utf8))) {
    const std::string e = Escaped(c);
    if (out.size() - 1 + e.size() > limit) break;
    out += e;
  }
  out += ')';
  return out;
}

// Converted once on first use; the static keeps the returned view valid for the rest of the
// program.
std::string_view CoreProcSet() {
  static const std::string text = Crlf(kProcSet);
  return text;
}

std::string CoreHeaderComments(const DocumentFacts& facts) {
  const PageGeometry& p = facts.page;
  std::string fonts;
  // Gives "Helvetica Helvetica-Bold Courier", one space between names.
  for (const auto& f : kCoreFonts) fonts += std::string(fonts.empty() ? "" : " ") + f.base;
  std::string out = "%!PS-Adobe-3.0\n";
  out += "%%Title: " + DscText(facts.title) + "\n";
  out += "%%Creator: (kvrend reference core)\n";
  out += "%%For: " + DscText(facts.user) + "\n";
  // Rounded to the nearest point: 595.28 gives 595, 841.89 gives 842.
  out += "%%BoundingBox: 0 0 " + std::to_string(static_cast<long>(p.paperWidthPt + 0.5)) + " " +
         std::to_string(static_cast<long>(p.paperHeightPt + 0.5)) + "\n";
  out += "%%DocumentNeededResources: font " + fonts + "\n";
  out += "%%DocumentSuppliedResources: procset KVCoreProcs 1.0 0\n";
  out += "%%LanguageLevel: 2\n";
  out += "%%DocumentData: Clean7Bit\n";
  out += std::string("%%Orientation: ") + (p.landscape ? "Landscape" : "Portrait") + "\n";
  // The count follows at the end, written by CoreTrailer.
  out += "%%Pages: (atend)\n";
  out += "%%PageOrder: Ascend\n";
  return Crlf(out);
}

namespace {

// Sizes keep their fractions through Number, e.g. "[595.28 841.89]" for the default page.
std::string PageSizeFeature(const PageGeometry& p) {
  return "featurebegin{\n%%BeginFeature: *PageSize\n<</PageSize [" + Number(p.paperWidthPt) + " " +
         Number(p.paperHeightPt) + "]>> setpagedevice\n%%EndFeature\n}featurecleanup\n";
}

// Device pixels to points; landscape pages run up the sheet with their top at its left. A
// mirrored page is mirrored on its sheet (in its cell), left to right; a scaled one is scaled
// on it. `restate` says every flag, for a page whose sheet is not the one before.
std::string PageMatrix(const PageGeometry& p, bool mirror, double scale, bool restate) {
  // Points per device pixel: 600 dpi gives 0.12. Portrait example at 600 dpi with offsets 100, 100
  // on the default page: pixel (0, 0) lands at (12, 829.89).
  const double sx = 72.0 / p.resolutionX, sy = 72.0 / p.resolutionY;
  std::string out;
  if (p.landscape) {
    // PostScript maps x' = a*x + c*y + tx and y' = b*x + d*y + ty, so here device x runs up the
    // sheet and device y runs to the right.
    out += "/kvpixels [0 " + Number(sx) + " " + Number(sy) + " 0 " + Number(p.offsetY * sy) + " " +
           Number(p.offsetX * sx) + "] d\n/kvland T d\n";
  } else {
    out += "/kvpixels [" + Number(sx) + " 0 0 " + Number(-sy) + " " + Number(p.offsetX * sx) + " " +
           Number(p.paperHeightPt - p.offsetY * sy) + "] d\n";
    // Landscape always sets kvland; portrait clears it only when restating, because the procedure
    // set already starts it at F for the first page.
    if (restate) out += "/kvland F d\n";
  }
  // Maps x to width - x, flipping the page about the middle of its sheet.
  if (mirror) out += "/kvmirror [-1 0 0 1 " + Number(p.paperWidthPt) + " 0] d\n";
  // A point goes through kvpixels first, then kvmirror.
  out += "/mysetup kvpixels kvmirror matrix concatmatrix d\n";
  // A scaled page keeps the middle of its top edge (portrait) or of its left edge (landscape,
  // the sheet's bottom), where the plug-in centres its watermark on it.
  if (scale != 1.0) {
    const std::string x = Number(p.paperWidthPt / 2),
                      y = p.landscape ? "0" : Number(p.paperHeightPt);
    // Translate, scale, translate back keeps the point (x, y) fixed; e.g. scale 0.5 on the default
    // portrait page moves (0, 0) to (148.82, 420.945).
    out += "/kvscale {" + x + " " + y + " translate " + Number(scale) + " dup scale " + x +
           " neg " + y + " neg translate} bd\n";
  } else if (restate) {
    // A page on a new sheet drops an earlier page scale when its own is 1.
    out += "/kvscale {} d\n";
  }
  return out;
}

}  // namespace

std::string CorePageMedia(const PageGeometry& page, bool mirror, double scale,
                          std::string_view why) {
  std::string out;
  if (!why.empty()) {
    // Names in it come from the document: only printable ASCII, so nothing ends the comment.
    out += "% Page media: ";
    // At most 200 bytes of the reason are written.
    for (char c : why.substr(0, 200)) out += c >= 0x20 && c < 0x7F ? c : '?';
    out += "\n";
  }
  // Every flag is written out again, since the previous page may have had another sheet.
  return Crlf(out + PageSizeFeature(page) + PageMatrix(page, mirror, scale, true));
}

std::string CoreSetup(const SetupFacts& facts) {
  const PageGeometry& p = facts.page;
  std::string out;
  // Each core font is reencoded to Latin-1 under its own name before any text uses it.
  for (const auto& f : kCoreFonts) out += std::string("/") + f.name + " /" + f.base + " kvre\n";
  out += PageSizeFeature(p);
  // Values 2 and 3 turn duplex on, 3 also sets Tumble (short edge); any other value, 1 included,
  // prints one side.
  const bool duplex = facts.duplex == 2 || facts.duplex == 3;
  out += std::string("featurebegin{\n%%BeginFeature: *Duplex\n<</Duplex ") +
         (duplex ? "true" : "false") + " /Tumble " + (facts.duplex == 3 ? "true" : "false") +
         ">> setpagedevice\n%%EndFeature\n}featurecleanup\n";
  out += "featurebegin{\n%%BeginFeature: *Collate\n<</Collate " +
         std::string(facts.collate ? "true" : "false") +
         ">> setpagedevice\n%%EndFeature\n}featurecleanup\n";
  // Copy counts below 1 are written as 1.
  out += "featurebegin{\n<</NumCopies " + std::to_string(facts.copies < 1 ? 1 : facts.copies) +
         ">> setpagedevice\n}featurecleanup\n";
  // Not restated: the procedure set's defaults (kvland F, an empty kvscale) already hold for the
  // first page.
  out += PageMatrix(p, facts.mirror, facts.pageScale, false);
  return Crlf(out);
}

std::string DefineNupCall(const PageGeometry& page, std::string_view pagesPerSheet) {
  const NupLayout l =
      NupLayoutFor(pagesPerSheet, page.paperWidthPt, page.paperHeightPt, page.landscape);
  const std::string call = std::to_string(l.angle) + " " + Number(l.scale) + " " +
                           Number(page.paperWidthPt) + " " + Number(page.paperHeightPt) + " " +
                           std::to_string(l.columns) + " " + std::to_string(l.rows) + " definenup";
  // Several pages to a sheet: the sheet is defined at its first page only, so the placement
  // counters run on across its pages.
  if (l.pagesPerSheet > 1) return "pgx_nup 0 eq pgy_nup 0 eq and {" + call + "} if\r\n";
  return call + "\r\n";
}

// Example: 50 gives "kvbp\r\n50 /KVSans kvsf 0 0 0 kvrgb\r\n", with the page font in black.
std::string CorePageSetup(int fontPixels) {
  return "kvbp\r\n" + std::to_string(fontPixels) + " /KVSans kvsf 0 0 0 kvrgb\r\n";
}

std::string_view CoreShowpageSpace() {
  // Ends the page's gsave and opens another with only the cell applied, without the page matrix.
  return "kvpe\r\n";
}

std::string_view CorePageEnd() {
  // Closes that gsave and runs LH, which shows the sheet when it is one-up or its last cell is
  // filled.
  return "kvep\r\n";
}

std::string CoreTrailer(unsigned pages) {
  // Non-zero counters mean a partly filled N-up sheet, which is shown here; "end" pops KVCore, and
  // the count answers the header's "(atend)".
  return "pgx_nup 0 ne pgy_nup 0 ne or {kvshowpage} if\r\nend\r\n%%Pages: " +
         std::to_string(pages) + "\r\n";
}

}  // namespace host
