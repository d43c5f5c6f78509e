// The dispatcher's own fixed fragments and the keyword lists of its binding side rule, as
// printers and the driver's feature description spell them. Trailing blanks are part of the
// text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "jobstream/render_common.h"

namespace kv::fragments {

// Line ends for the fragments that do not carry their own.
inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kLf = "\n";

// Copies forced to one, written one fragment at a time.
inline constexpr std::array<std::string_view, 6> kCopiesForcedToOne = {
    "featurebegin{\r\n",
    "%%BeginNonPPDFeature: NumCopies 1\r\n",
    "1  /languagelevel where {pop languagelevel}{1} ifelse\r\n",
    "2 ge { 1 dict dup /NumCopies 4 -1 roll put setpagedevice }{ userdict /#copies 3 -1 roll put "
    "} ifelse\r\n",
    "%%EndNonPPDFeature\r\n",
    "}featurecleanup\r\n",
};

// Like the PJL and watermark lines, this carries no line end of its own, unlike the sepnup
// fragments.
inline constexpr std::string_view kFrameNupOff = "/framenup F d";
inline constexpr std::string_view kPixelDepth4 = "{<</PixelDepth 4 >> setpagedevice}";
inline constexpr std::string_view kSeparatorPageOn = "@PJL SET SEPARATORPAGE=ON";
inline constexpr std::string_view kSeparatorPageOff = "@PJL SET SEPARATORPAGE=OFF";
// The blank before the CR LF is part of the text, as the file's header notes.
inline constexpr std::string_view kSepnupSetup = "/sepnup 10 def \r\n";
inline constexpr std::string_view kSepnupPage = "/sepnup 12 def \r\n";
// The two watermark calls differ only in the angle procedure between the first and last steps.
inline constexpr std::string_view kDrawWatermarkPortrait =
    "VXDrawWaterMarkFirst VXWMAngleForPortrait VXWatermarklast";
inline constexpr std::string_view kDrawWatermarkLandscape =
    "VXDrawWaterMarkFirst VXWMAngleForLandscape VXWatermarklast";

// Finishing feature keywords by product class and PDL.
struct FinishingFeatures {
  // The feature keywords for staple, punch and fold in one product class and PDL.
  std::u16string_view staple;
  std::u16string_view punch;
  std::u16string_view fold;
};
// VxMfd under PostScript uses the JCL-prefixed keywords. Under any other PDL it uses
// kFinishingVxMfd.
inline constexpr FinishingFeatures kFinishingVxMfdPs = {u"JCLSHStaple", u"JCLSHPunching",
                                                        u"JCLSHFolding"};
inline constexpr FinishingFeatures kFinishingVxMfd = {u"SHStaple", u"SHPunching", u"SHFolding"};
inline constexpr FinishingFeatures kFinishingCnMfd = {u"CNStaple", u"CNPunching", u"CNFolding"};
inline constexpr FinishingFeatures kFinishingPlainPs = {u"StapleLocation", u"Punching", u"Folding"};
inline constexpr FinishingFeatures kFinishingPlain = {u"Stapling", u"Punching", u"Folding"};

// Options that bind on the left.
inline constexpr std::array<std::u16string_view, 9> kLeftPunchOptions = {
    u"3H-Left-LE", u"3H-Left-SE", u"3H-LandLeft-SE", u"2H-Left-LE",  u"2H-Left-SE",
    u"4H-Left-LE", u"4H-Left-SE", u"4HW-Left-LE",    u"4HW-Left-SE",
};
// Left-binding staple options, in portrait and landscape forms.
inline constexpr std::array<std::u16string_view, 4> kLeftStapleOptions = {
    u"1StapleLeftLEPort", u"2StaplesLeftLEPort", u"1StapleLeftSELand", u"2StaplesLeftSELand"};
// The option names that count as Z-fold.
inline constexpr std::array<std::u16string_view, 2> kZFoldOptions = {u"ZOnL", u"ZOnR"};
// The option value that stands for no finishing.
inline constexpr std::u16string_view kNone = u"NONE";

// The pdlType value that selects the PostScript keyword sets.
inline constexpr uint32_t kPdlPostScript = 3;

// Chooses the keyword set. VxMfd depends on the PDL, CnMfd uses one set for any PDL, and Plain,
// along with any value not listed, falls to the final return. For example, (Plain, 3) gives
// kFinishingPlainPs, while (CnMfd, 3) gives kFinishingCnMfd.
constexpr const FinishingFeatures& FinishingFeaturesFor(ProductClass productClass,
                                                        uint32_t pdlType) {
  switch (productClass) {
    case ProductClass::VxMfd:
      return pdlType == kPdlPostScript ? kFinishingVxMfdPs : kFinishingVxMfd;
    case ProductClass::CnMfd:
      return kFinishingCnMfd;
    case ProductClass::Plain:
      // This break leads to the final return, which Plain shares with any enum value the switch
      // does not list.
      break;
  }
  return pdlType == kPdlPostScript ? kFinishingPlainPs : kFinishingPlain;
}

}  // namespace kv::fragments
