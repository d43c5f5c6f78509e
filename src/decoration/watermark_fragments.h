// The fixed texts of the watermark procedures, exactly as printers receive them: trailing blanks,
// the misspelt "Xdisplacment" and the blank after some line ends are part of the text.
#pragma once

#include <string_view>

namespace kv::wmtext {

inline constexpr std::string_view kCrLf = "\r\n";

// Piece A: the size, colour and angle procedures and the start of VXWatermarklast.
inline constexpr std::string_view kBookletMatrix =
    "/WMMatrix [ 0 0 0 0 0 0 ] currentmatrix def\r\n";
inline constexpr std::string_view kDrawFirstOpen = "/VXDrawWaterMarkFirst {\r\n";
// Followed by a number and kDef, this defines VXWMSize, the font size that vxmakesetfont and
// vxsetfont read.
inline constexpr std::string_view kSizePrefix = "/VXWMSize ";
inline constexpr std::string_view kDef = " def";
// Completed by three colour components and kSetRgbBind, or by kGrayBind alone, this defines
// WaterMarkColor.
inline constexpr std::string_view kColorOpen = "/WaterMarkColor {";
inline constexpr std::string_view kSetRgbBind = " setrgbcolor} bind def";
inline constexpr std::string_view kGrayBind = "0.0 setgray} bind def";
inline constexpr std::string_view kProcClose = "} def\r\n";
inline constexpr std::string_view kPortraitOpen = "/VXWMAngleForPortrait { \r\n";
inline constexpr std::string_view kLandscapeOpen = "/VXWMAngleForLandscape {\r\n";
inline constexpr std::string_view kAnglePrefix = "/VXWMAngle ";
inline constexpr std::string_view kLastOpen = "/VXWatermarklast { \r\n";
inline constexpr std::string_view kGsave = "gsave\r\n";
inline constexpr std::string_view kBookletSetMatrix = "WMMatrix setmatrix \r\n";
// Turns by 180 degrees and moves left by the page width: aload pop leaves w h, pop and neg leave
// -w, and the translation is (-w, 0).
inline constexpr std::string_view kRotate1 =
    "180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate\r\n ";
// Moves down by the page height: 0 w h becomes 0 h, then 0 -h.
inline constexpr std::string_view kRotate2 =
    "0 currentpagedevice /PageSize get aload pop exch pop neg translate\r\n";
inline constexpr std::string_view kInitGraphics = "initgraphics \r\n";
inline constexpr std::string_view kMirror = "[ -1 0 0 1 -1 0 ] concat \r\n";

// Piece B: the pattern.
inline constexpr std::string_view kPatternOpen = "<</PaintType 2 /PatternType 1 /TilingType 1 \r\n";
// A 16 by 16 cell; the numbers after kXStep and kYStep set the tiling distance.
inline constexpr std::string_view kPatternBBox = "/BBox[0 0 16 16]\r\n";
inline constexpr std::string_view kXStep = "/XStep ";
inline constexpr std::string_view kYStep = " /YStep ";
inline constexpr std::string_view kPaintProc = "/PaintProc { pop \r\n";
inline constexpr std::string_view kPaintScale = "2 2 scale \r\n";
// These are the operands of imagemask: a 16 by 16 mask painted where bits are 0, set upright by
// the negative y scale. The two forms differ only in mapping 14 or 16 samples to a unit.
inline constexpr std::string_view kMask14 = "16 16 false [14 0 0 -14 0 14]";
inline constexpr std::string_view kMask16 = "16 16 false [16 0 0 -16 0 16]";
inline constexpr std::string_view kMaskDataOpen = "{<";
inline constexpr std::string_view kMaskDataClose = ">}";
inline constexpr std::string_view kImageMask = "imagemask}";
inline constexpr std::string_view kDictClose = ">>";
inline constexpr std::string_view kRotatedMatrix = "180 neg matrix rotate";
inline constexpr std::string_view kMatrix = "matrix";
inline constexpr std::string_view kMakePattern = "makepattern \r\n";
// makepattern leaves the pattern on the stack, so this must follow it directly: the name is pushed
// and exch puts it under the pattern for def.
inline constexpr std::string_view kPatternDef = "/VXWMPattern exch def";

// Piece C, scaled page.
inline constexpr std::string_view kPageSize = "currentpagedevice /PageSize get aload pop ";
// From PageSize's w h, a factor and this, then another factor and kScaledCentre2, leave half of w
// times the second factor and half of h times the first, the centre of the scaled page.
inline constexpr std::string_view kScaledCentre1 = " mul exch ";
inline constexpr std::string_view kScaledCentre2 = " mul exch 2 div exch 2 div exch \r\n";
inline constexpr std::string_view kScaledMirror =
    "exch currentpagedevice /PageSize get aload pop pop sub exch";
// From x y, this translates to x and h minus y, measuring y down from the top.
inline constexpr std::string_view kScaledPortraitShift =
    "currentpagedevice /PageSize get aload pop exch pop exch sub translate";
inline constexpr std::string_view kTranslate = " translate";
inline constexpr std::string_view kScaledOrigin = " mul exch 2 div neg exch 2 div neg exch ";
inline constexpr std::string_view kScaledClip = " mul exch rectclip ";

// Piece C, booklet cells.
inline constexpr std::string_view kBookletLastClose = "} def ";
inline constexpr std::string_view kPosition1 = "/VxwatermarkPosition1 { ";
inline constexpr std::string_view kPosition2 = "/VxwatermarkPosition2 { ";
// Centre of the upper half: w h becomes w/2 and 3h/4, so a 595 by 842 sheet gives 297.5 631.5; the
// mirrored form negates x.
inline constexpr std::string_view kUpperCentreMirrored =
    "currentpagedevice /PageSize get aload pop 2 div exch neg 2 div exch dup 2 div add translate";
inline constexpr std::string_view kUpperCentre =
    "currentpagedevice /PageSize get aload pop 2 div exch 2 div exch dup 2 div add translate";
inline constexpr std::string_view kLowerCentreMirrored =
    "currentpagedevice /PageSize get aload pop exch neg 2 div exch 2 div 2 div translate";
inline constexpr std::string_view kLowerCentre =
    "currentpagedevice /PageSize get aload pop exch 2 div exch 2 div 2 div translate";
inline constexpr std::string_view kCellOpen = " [ ";
// After [ a b ], this leaves -a/2 -b/4, the lower-left corner of an a by b/2 box centred on the
// origin, which kCellClipUpper or kCellClipLower then clips to.
inline constexpr std::string_view kCellOrigin = " ] aload pop exch 2 div neg exch 2 div 2 div neg ";
inline constexpr std::string_view kCellClipUpper = " ] aload pop 2 div rectclip ";
inline constexpr std::string_view kCellClipLower = " ] aload pop 2 div rectclip";

// Piece C, plain page.
inline constexpr std::string_view kCentreMirrored =
    "currentpagedevice /PageSize get aload pop 2 div exch neg 2 div exch translate";
inline constexpr std::string_view kCentre =
    "currentpagedevice /PageSize get aload pop 2 div exch 2 div exch translate";

// Piece C, the drawing text.
inline constexpr std::string_view kShowOpen = "/Vxwatermarkshow { ";
// VXWMAngle must be defined before Vxwatermarkshow runs.
inline constexpr std::string_view kRotateAngle = "VXWMAngle rotate ";
// These are the names the capture procset stores runs under; vxupdatemacro and vxupdateid write
// vxindex's digits from index 8 to pick a run and its font.
inline constexpr std::string_view kPrintBuff = "/printbuff (VXWMText000) def\r\n";
inline constexpr std::string_view kFontPrintBuff = "/VXFontPrintbuff (VXfontID000) def \r\n";
inline constexpr std::string_view kIndexZero = "/vxindex 0 def\r\n";
inline constexpr std::string_view kDxOne = "/vxdx 1 def\r\n";
// Copies the string to four and shows it at offsets (vxdx, 0), (0, vxdx) and (vxdx, vxdx), then in
// place, for a bold look.
inline constexpr std::string_view kBold1 = "/vxbold { 1 copy 2 copy gsave vxdx 0 rmoveto show ";
inline constexpr std::string_view kBold2 =
    " grestore  gsave 0 vxdx rmoveto show grestore gsave vxdx vxdx rmoveto show grestore show } "
    "def \r\n";
inline constexpr std::string_view kShearOpen = "/vxfinalshear { vxshear 0 eq {0}{ ";
inline constexpr std::string_view kShearClose = "}ifelse} def\r\n";
inline constexpr std::string_view kUpdateId =
    "/vxupdateid {VXFontPrintbuff 8 vxindex 3 string cvs putinterval } def \r\n";
inline constexpr std::string_view kUpdateMacro =
    "/vxupdatemacro { printbuff 8 vxindex 3 string cvs putinterval } def\r\n";
// Makes the font with matrix [size 0 shear size 0 0] through mFS, which under the capture procset
// also stores element 2 as vxshear.
inline constexpr std::string_view kMakeSetFont1 =
    "/vxmakesetfont {vxupdateid VXFontPrintbuff cvn cvx exec mF /VXfont VXnewID [VXWMSize 0 ";
inline constexpr std::string_view kMakeSetFont2 =
    " vxfinalshear VXWMSize 0 0 ] mFS VXfont setfont }def \r\n";
inline constexpr std::string_view kSetFont =
    "/vxsetfont { vxupdateid VXFontPrintbuff cvn cvx exec VXWMSize selectfont } def \r\n";
inline constexpr std::string_view kWidthStart = "/Xdisplacment 0 def\r\n";
inline constexpr std::string_view kCountLoop = "vxcount{\r\n";
// A font with a 256-entry Encoding is rebuilt by vxmakesetfont with true, one with another
// Encoding with false, and one without Encoding is just selected by vxsetfont.
inline constexpr std::string_view kFont1 =
    "vxupdateid VXFontPrintbuff cvn cvx exec findfont dup /Encoding known {/Encoding get length "
    "256 eq {F /VXnewID 0 /256 true vxmakesetfont}\r\n";
inline constexpr std::string_view kFont2 =
    " {F /VXnewID 0 /0 false vxmakesetfont}ifelse}{pop vxsetfont}ifelse \r\n";
inline constexpr std::string_view kFont2Run =
    " {F /VXnewID 0 /0 false vxmakesetfont }ifelse}{pop vxsetfont}ifelse \r\n";
// Adds each run's width to Xdisplacment over the vxcount loop, so it ends as the width of the
// whole text.
inline constexpr std::string_view kWidthAdd =
    "/Xdisplacment vxupdatemacro printbuff cvn cvx exec stringwidth pop Xdisplacment add def\r\n";
inline constexpr std::string_view kIndexNext = "/vxindex vxindex 1 add def\r\n";
inline constexpr std::string_view kRepeat = "} repeat\r\n";
inline constexpr std::string_view kIndexRewind = "/vxindex vxindex vxcount sub def\r\n";
// With kFirstRunMoveTo, this moves to (-Xdisplacment/2, -wy/2 - VXWMSize/4), centred on the origin
// across and a quarter size below it; size 40 and a horizontal run give y = -10.
inline constexpr std::string_view kFirstRunMove =
    "vxupdatemacro printbuff cvn cvx exec stringwidth 2 div neg exch 2 div neg exch VXWMSize .25 "
    "mul sub \r\n";
inline constexpr std::string_view kFirstRunMoveTo =
    "exch pop Xdisplacment 2 div neg exch moveto\r\n";
inline constexpr std::string_view kColorCall = "WaterMarkColor";
inline constexpr std::string_view kSetPattern = " VXWMPattern setpattern";
inline constexpr std::string_view kGrayPattern = "0.0 VXWMPattern setpattern";
inline constexpr std::string_view kSetPatternRun = " VXWMPattern setpattern \r\n";
inline constexpr std::string_view kGrayPatternRun = "0.0 VXWMPattern setpattern \r\n";
inline constexpr std::string_view kShowRun = "printbuff cvn cvx exec ";
// Every run shows bold once any stored run used an sB operator.
inline constexpr std::string_view kShowBold =
    " currentdict /vxsbused known {vxsbused {vxbold}{show}ifelse}{show}ifelse\r\n";
inline constexpr std::string_view kRunsStart = "/vxcountnew vxcount 1 sub def\r\n";
inline constexpr std::string_view kRunsLoop = "vxcountnew {\r\n";
inline constexpr std::string_view kCurrentPoint = "currentpoint moveto \r\n";
inline constexpr std::string_view kUpdateMacroShow = "vxupdatemacro printbuff cvn cvx exec ";
inline constexpr std::string_view kGrestore = "grestore";
inline constexpr std::string_view kDefEnd = "} def";

}  // namespace kv::wmtext
