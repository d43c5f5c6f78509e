// Finishing vocabulary and texts: the staple positions that take the staple detail
// dictionary, the class 1 options that bind on the right, and the "None" blocks each product
// class understands. The printers parse these texts as they stand.
#pragma once

#include <array>
#include <string_view>

namespace kv::fragments {

// Options of "StapleLocation" that receive the staple detail dictionary (case ignored).
inline constexpr std::array<std::u16string_view, 24> kDetailedStaplePositions = {
    u"None",
    u"1leftparallel",
    u"1diagonal",
    u"2parallel",
    u"1diagonalright",
    u"3parallel",
    u"6parallel",
    u"Custom",
    u"1left",
    u"1right",
    u"2left",
    u"2right",
    u"2top",
    u"3top",
    u"2topQX5177",
    u"1parallelQX5177",
    u"1diagonalQX5177",
    u"2leftQX5177",
    u"3parallelQX5177",
    u"3topQX5177",
    u"1rightparallel",
    u"3right",
    u"1parallel",
    u"1rightAngled",
};

inline constexpr std::string_view kStapleDetailStart = "currentpagedevice /MediaProcessing known {";
// Content bound as landscape after N-up, and as portrait.
inline constexpr std::string_view kStapleDetailLandscape =
    "<</MediaProcessingDetails << /Type 8 /ImageOrientation 1>> >> setpagedevice}"
    "{<< /StapleDetails<< /Type 8 /Portrait false>> >> setpagedevice} ifelse";
inline constexpr std::string_view kStapleDetailPortrait =
    "<</MediaProcessingDetails << /Type 8 /ImageOrientation 0>> >> setpagedevice}"
    "{<< /StapleDetails<< /Type 8 /Portrait true>> >> setpagedevice} ifelse";

// Class 1 options that bind on the right edge.
inline constexpr std::array<std::u16string_view, 9> kRightPunchOptions = {
    u"2H-Right-RE", u"2H-LandRight-RE", u"3H-3Right-RE", u"3H-2Right-RE",     u"3H-LandRight-RE",
    u"4H-Right-RE", u"4H-LandRight-RE", u"4HW-Right-RE", u"4HW-LandRight-RE",
};
inline constexpr std::array<std::u16string_view, 4> kRightStapleOptions = {
    u"1StapleRightREPort", u"2StaplesRightREPort", u"1StapleRightRELand", u"2StaplesRightRELand"};

// "None" blocks of product class 2; `vxpccn` is the printer's own and runs under `stopped`.
using NoneBlock6 = std::array<std::string_view, 6>;
inline constexpr std::array<NoneBlock6, 3> kCnMfdNoneBlocks = {{
    {"featurebegin{\r\n", "%%BeginFeature: *CNStaple None\r\n", "vxpccn 2 eq {}\r\n",
     "{<</Staple 0>> systemdict /setpagedevice get exec} ifelse\r\n", "%%EndFeature\r\n",
     "}featurecleanup\r\n"},
    {"featurebegin{\r\n", "%%BeginFeature: *CNPunching None\r\n", "vxpccn 2 eq {}\r\n",
     "{<</Punch 0>> systemdict /setpagedevice get exec} ifelse\r\n", "%%EndFeature\r\n",
     "}featurecleanup\r\n"},
    {"featurebegin{\r\n", "%%BeginFeature: *CNFolding None\r\n", "vxpccn 2 eq {}\r\n",
     "{<</Fold 0>> systemdict /setpagedevice get exec} ifelse\r\n", "%%EndFeature\r\n",
     "}featurecleanup\r\n"},
}};

// "None" blocks of every other class.
using NoneBlock10 = std::array<std::string_view, 10>;
inline constexpr std::array<NoneBlock10, 2> kMediaProcessingNoneBlocks = {{
    {"featurebegin{\r\n", "%%BeginFeature: *Punching None\r\n",
     "<</MediaProcessingAction (APPEND)\r\n", "/MediaProcessing (PUNCH)\r\n",
     "/MediaProcessingDetails<<\r\n", "/MediaProcessingOption (NONE)\r\n",
     "/MediaProcessingBoundary 0\r\n", "/Type 8 >> >> setpagedevice\r\n", "%%EndFeature\r\n",
     "}featurecleanup\r\n"},
    {"featurebegin{\r\n", "%%BeginFeature: *StapleLocation None\r\n",
     "<</MediaProcessingAction (APPEND)\r\n", "/MediaProcessing (STAPLING)\r\n",
     "/MediaProcessingDetails<<\r\n", "/MediaProcessingOption (NONE)\r\n",
     "/MediaProcessingBoundary 0\r\n", "/Type 8 >> >> setpagedevice\r\n", "%%EndFeature\r\n",
     "}featurecleanup\r\n"},
}};

}  // namespace kv::fragments
