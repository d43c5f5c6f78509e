// The maker's outside components as real DLLs: on the Windows build each fake is also a DLL of
// its own (src/platform/sim/outside_dlls/), built beside the platform library, whose exports
// forward to the in-process fake so the machine records the calls alike. With the real modules
// backend, installing a component copies its DLL to the path the plug-in loads it from, and the
// host system's loader loads it by that full path.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// Puts the component DLL `image` ("kvfake_secp01.dll") at `path` in the machine's folder and
// notes it; false, with nothing done, unless the modules backend is real and the DLL is there.
bool PutRealComponent(std::u16string_view path, std::string_view image);
// Whether the component at `path` is such a DLL (until the machine resets).
bool IsRealComponent(std::u16string_view path);

}  // namespace sim
