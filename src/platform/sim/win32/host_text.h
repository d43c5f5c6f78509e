// UTF-8 and the host's wide paths, for the Windows host files only (they see <windows.h>).
#pragma once

#include <string>
#include <string_view>

namespace sim {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// "\\?\C:\..." for an absolute drive path (either separator): the host then takes every name
// as it stands, so a device name such as "CON" or a trailing dot is a plain file name.
std::wstring ExtendedPath(std::string_view hostPath);

}  // namespace sim
