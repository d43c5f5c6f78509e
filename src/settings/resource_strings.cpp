// Strings of the driver's resource-string module, in the user's interface language or the
// nearest one the module has.
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/last_error.h"
#include "platform/locale.h"
#include "platform/modules.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr LANGID kEnglishUnitedStates = 0x0409;
constexpr DWORD kNameChars = 30;

// The language strings are looked up in: asked once per process, replaced once when the
// module lacks it. Every writer stores a valid language.
std::atomic<LANGID> g_language{0};

struct LanguageSearch {
  LANGID wanted;
  LANGID found = 0;
};

BOOL TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  *reinterpret_cast<LPCWSTR*>(param) = name;
  return FALSE;
}

BOOL MatchPrimary(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  auto* search = reinterpret_cast<LanguageSearch*>(param);
  if (PrimaryLangId(language) != PrimaryLangId(search->wanted)) return TRUE;
  search->found = language;
  return FALSE;
}

// Among the languages of the module's first string table, the first of the same primary
// language; else English (United States).
LANGID ReplacementLanguage(HMODULE module, LANGID wanted) {
  LPCWSTR first = nullptr;
  EnumResourceNamesW(module, RT_STRING, TakeFirstName, reinterpret_cast<LONG_PTR>(&first));
  LanguageSearch search{wanted};
  if (first && IsIntResource(first))
    EnumResourceLanguagesW(module, RT_STRING, first, MatchPrimary,
                           reinterpret_cast<LONG_PTR>(&search));
  return search.found ? search.found : kEnglishUnitedStates;
}

}  // namespace

void CVXCommon::ForgetResourceLanguage() {
  g_language = 0;
}

int CVXCommon::LoadResourceString(HMODULE module, UINT id, WCHAR* buffer) {
  if (!module || !buffer || id > 0xFFFF) return 0;
  buffer[0] = 0;
  LANGID language = g_language;
  if (language == 0) g_language = language = GetUserDefaultUILanguage();
  LPCWSTR block = MakeIntResource(static_cast<WORD>(id / 16 + 1));
  HRSRC resource = FindResourceExW(module, RT_STRING, block, language);
  if (!resource && GetLastError() == ERROR_RESOURCE_LANG_NOT_FOUND) {
    g_language = language = ReplacementLanguage(module, language);
    resource = FindResourceExW(module, RT_STRING, block, language);
  }
  if (!resource) return 0;
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
  const size_t size = SizeofResource(module, resource);
  if (!data) return 0;
  // Sixteen counted strings; walk to the wanted one within the block.
  size_t at = 0;
  for (UINT entry = 0;; ++entry) {
    if (size < 2 || at > size - 2) return 0;
    WORD length = 0;
    std::memcpy(&length, data + at, 2);
    at += 2;
    if (entry == id % 16) {
      if (length == 0) return 0;
      const size_t available = (size - at) / 2;
      size_t n = length < available ? length : available;
      if (n > kResourceStringChars - 1) n = kResourceStringChars - 1;
      std::memcpy(buffer, data + at, n * 2);
      buffer[n] = 0;
      return length;
    }
    at += size_t{length} * 2;
  }
}

bool CVXCommon::LoadStringModule(HANDLE printer) {
  if (stringModule_) return true;
  const std::u16string name =
      ReadComponentFile(printer, u"Component_R_B", u"KVSTRS01.DLL", kNameChars);
  std::u16string path;
  if (!FindDriverFile(printer, name.c_str(), &path)) path = name;
  stringModule_ = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  stringModuleOwned_ = stringModule_ != nullptr;
  return stringModule_ != nullptr;
}

}  // namespace kv
