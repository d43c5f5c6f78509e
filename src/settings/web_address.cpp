// Opening a web address in the user's browser.
#include <string>

#include "platform/registry.h"
#include "platform/shell.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr size_t kUrlChars = 259;
constexpr std::u16string_view kScheme = u"http://";
// Characters of a URL after the scheme; anything else (spaces, quotes, controls) could make
// the shell or the browser's command line read more than an address.
constexpr std::u16string_view kUrlPunctuation = u"-._~:/?#[]@!$&'()*+,;=%";

bool IsAlnum(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// A host-based address: starts with a host name or a bracketed IPv6 address and holds only
// URL characters.
bool IsPlainWebAddress(std::u16string_view address) {
  if (address.empty() || !(IsAlnum(address[0]) || address[0] == u'[')) return false;
  for (char16_t c : address)
    if (!IsAlnum(c) && kUrlPunctuation.find(c) == std::u16string_view::npos) return false;
  return true;
}

bool BrowserRegistered() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  std::u16string command;
  const bool ok = ReadRegistryText(key, u"", 1024, &command) && !command.empty();
  RegCloseKey(key);
  return ok;
}

}  // namespace

bool CVXCommon::OpenWebAddress(LPCWSTR address) {
  if (!address) return false;
  const std::u16string_view text(address);
  // A cut address would open some other page: too long is refused, not cut.
  if (text.size() + kScheme.size() > kUrlChars || !IsPlainWebAddress(text)) return false;
  if (!BrowserRegistered()) return false;
  const std::u16string url = std::u16string(kScheme) + std::u16string(text);
  const auto result = reinterpret_cast<ULONG_PTR>(
      ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace kv
