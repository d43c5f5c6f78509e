/*
 * Converts between UTF-8 and the host's UTF-16 wide strings, and turns absolute drive paths into
 * the extended form that the host takes name by name. Each conversion first asks the system for
 * the needed length, then converts into a string of that size; ExtendedPath builds on
 * WideFromUtf8.
 */
#include "platform/sim/win32/host_text.h"

#include <windows.h>

namespace sim {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // A length of 0 or less from the size query gives an empty string rather than a failure.
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::wstring ExtendedPath(std::string_view hostPath) {
  std::wstring wide = WideFromUtf8(hostPath);
  for (auto& c : wide)
    if (c == L'/') c = L'\\';
  // Only "X:\" counts as a drive path after the separators are turned; "C:" or "a\b" is answered
  // as converted.
  const bool drive = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
  if (!drive) return wide;
  // "." and empty parts mean nothing to the host once the prefix is there: leave them out.
  std::wstring out = L"\\\\?\\" + wide.substr(0, 2);
  size_t start = 3;
  // The "<=" lets the last part be read; "C:/a/./b//c" becomes "\\?\C:\a\b\c".
  while (start <= wide.size()) {
    size_t end = wide.find(L'\\', start);
    if (end == std::wstring::npos) end = wide.size();
    const std::wstring part = wide.substr(start, end - start);
    if (!part.empty() && part != L".") out += L"\\" + part;
    start = end + 1;
  }
  // "C:/" leaves only "\\?\C:", six characters; the root needs its backslash, giving "\\?\C:\".
  if (out.size() == 6) out += L"\\";
  return out;
}

}  // namespace sim
