// The plug-in's class id and the values GetInfo reports.
#pragma once

#include "platform/win_types.h"

namespace kv {

inline constexpr CLSID CLSID_VXRenderPlugin = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

inline constexpr DWORD kPluginSignature = 0x56585549;  // "VXUI" read big-endian
inline constexpr DWORD kPluginInterfaceVersion = 0x00010000;
inline constexpr DWORD kPluginVersion = 0x00010022;

}  // namespace kv
