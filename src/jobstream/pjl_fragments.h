// The fixed texts of the PJL job header and its keyword lists, as printers and the driver's
// feature description spell them. Every command ends with LF; the usage line with CR LF.
#pragma once

#include <array>
#include <string_view>

namespace kv::pjl {

inline constexpr std::string_view kUniversalExit = "\x1B%-12345X";  // no line end
inline constexpr std::string_view kJobName = "@PJL JOB NAME=\"";
inline constexpr std::string_view kStringCodeSetUtf8 = "@PJL SET STRINGCODESET=UTF8\n";
inline constexpr std::string_view kManualDuplexOn = "@PJL SET MANUALDUPLEX=ON\n";
inline constexpr std::string_view kColorModeBw = "@PJL SET COLORMODE=BW\n";
inline constexpr std::string_view kGrayscaleComposite =
    "@PJL SET PLANESINUSE=1\n@PJL SET GRAYSCALE=COMPOSITE\n";
inline constexpr std::string_view kBindingRightEdge = "@PJL SET BINDING=RIGHTEDGE\n";
inline constexpr std::string_view kBindingShortEdge = "@PJL SET BINDING=SHORTEDGE\n";
inline constexpr std::string_view kBindingLongEdge = "@PJL SET BINDING=LONGEDGE\n";
inline constexpr std::string_view kMediaWidthSensorOn = "@PJL MEDIAWIDTHSENSOR=ON\n";
inline constexpr std::string_view kMediaWidthSensorOff = "@PJL MEDIAWIDTHSENSOR=OFF\n";
inline constexpr std::string_view kMultiPageTrue = "@PJL SET MULTIPAGE=TRUE\n";
inline constexpr std::string_view kMultiPageFalse = "@PJL SET MULTIPAGE=FALSE\n";
inline constexpr std::string_view kBornOnDatePrefix =
    "@PJL DMINFO ASCIIHEX=\"0400040101020D10100115";
inline constexpr std::string_view kUserName = "@PJL SET USERNAME=\"";
inline constexpr std::string_view kJobNameSet = "@PJL SET JOBNAME=\"";
inline constexpr std::string_view kUsage = "@PJL USAGE = ";

// Staples and punches on the right edge.
inline constexpr std::array<std::u16string_view, 9> kRightPunchOptions = {
    u"2H-Right-RE", u"2H-LandRight-RE", u"3H-3Right-RE", u"3H-2Right-RE",     u"3H-LandRight-RE",
    u"4H-Right-RE", u"4H-LandRight-RE", u"4HW-Right-RE", u"4HW-LandRight-RE",
};
inline constexpr std::array<std::u16string_view, 4> kRightStapleOptions = {
    u"1StapleRightREPort", u"2StaplesRightREPort", u"1StapleRightRELand", u"2StaplesRightRELand"};
// Left-edge staples that, two or six up, bind on the right.
inline constexpr std::array<std::u16string_view, 2> kTurnedLeftStapleOptions = {
    u"1StapleLeftLEPort", u"1StapleLeftSELand"};

}  // namespace kv::pjl
