// The values the bidi settings helper reads from a device: six names, each with its object
// identifier as one byte per arc. The two identifiers in the device maker's private arc take
// the maker's private enterprise number from the machine's settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/win_types.h"

namespace kv::bidi {

inline constexpr size_t kMaxOidArcs = 24;
// Stands for the enterprise number in a row's arcs.
inline constexpr int16_t kEnterpriseArc = -1;

struct BidiKey {
  std::u16string_view name;
  std::array<int16_t, kMaxOidArcs> arcs;
  int arcCount;
};

// In table order: the helper asks for them in this order.
inline constexpr std::array<BidiKey, 6> kBidiKeys{{
    {u"SERIAL_NUMBER", {1, 3, 6, 1, 4, 1, kEnterpriseArc, 2, 3, 9, 4, 2, 1, 1, 3, 3, 0}, 17},
    {u"DEVICE_ID", {1, 3, 6, 1, 4, 1, kEnterpriseArc, 2, 3, 9, 1, 1, 7, 0}, 14},
    {u"prtConsoleLocalization", {1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 10, 1}, 12},
    {u"BrannockDVC", {1, 4, 1, 2, 40}, 5},
    {u"QRZLinTableVersion", {1, 1, 2, 109}, 4},
    {u"SPECIALITY_TRAY", {1, 3, 3, 1, 33}, 5},
}};

// Where the machine keeps the enterprise number (REG_DWORD, 1 to 255; anything else, or no
// value, means the default).
inline constexpr const WCHAR* kEnterpriseKey = u"SOFTWARE\\Corvantis\\VXBidi";
inline constexpr const WCHAR* kEnterpriseValue = u"PrivateEnterpriseNumber";
inline constexpr BYTE kDefaultEnterpriseNumber = 77;

// The enterprise number from the machine's settings, read on each call.
BYTE EnterpriseNumber();

// The row's identifier as bytes, with the enterprise number filled in; the count is the
// row's arc count.
std::array<BYTE, kMaxOidArcs> OidBytes(const BidiKey& key, BYTE enterprise);

}  // namespace kv::bidi
