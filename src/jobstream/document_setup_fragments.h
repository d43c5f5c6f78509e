// The fixed texts of the document setup and N-up fragments, as the core's N-up procedure set
// expects them. Trailing blanks are part of the text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv::fragments {

inline constexpr std::string_view kPsAdobe = "%!PS-Adobe-3.0\r\n";
inline constexpr std::string_view kTitle = "%%Title:";
inline constexpr std::string_view kFor = "%%For: ";
// The core's next line follows this "%" and so becomes a comment.
inline constexpr std::string_view kForEnd = "\r\n%";

struct NupName {
  uint32_t pages;
  std::string_view name;
};
inline constexpr std::array<NupName, 6> kNupNames = {
    {{1, "NUP_1"}, {2, "NUP_2"}, {4, "NUP_4"}, {6, "NUP_6"}, {9, "NUP_9"}, {16, "NUP_16"}}};

inline constexpr std::string_view kFrameNupOn = "/framenup T d\r\n";
inline constexpr std::string_view kFrameNupOffLine = "/framenup F d\r\n";

inline constexpr std::string_view kRotatedNupFirst = "/definenup {/LH/nupshowpage ld";
inline constexpr std::string_view kRotatedNupSeparatorFirst =
    "/definenup {sepnup 10 eq {pop pop 1 1 6 -2 roll pop pop 0 1 6 2 roll} if /LH/nupshowpage ld";
inline constexpr std::string_view kRotatedNupBody =
    "\r\n"
    "nupv astore !/pgx_nup 0 store/pgy_nup 0 store"
    "\r\n"
    "180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate"
    "\r\n"
    "0 currentpagedevice /PageSize get aload pop exch pop neg translate } bd"
    "\r\n";

inline constexpr std::string_view kNupProcedure =
    "/definenup {/LH/nupshowpage ld"
    "\r\n"
    "nupv astore !/pgx_nup 0 store/pgy_nup 0 store } def"
    "\r\n";

inline constexpr std::string_view kPageRotation180 =
    "initmatrix \r\n"
    "180 neg rotate currentpagedevice /PageSize get aload pop pop neg 0 translate\r\n"
    "0 currentpagedevice /PageSize get aload pop exch pop neg translate\r\n"
    "mysetup concat \r\n";

}  // namespace kv::fragments
