/*
 * These tests cover the simulated module loader, string and version resources, and locale queries,
 * all for a driver file that SetUp puts into the machine as the two bytes "MZ". SetUp also
 * registers string resources by language in sim::machine().Resources(). The tests then load that
 * path, find and read string blocks, walk the version block and free the module. Loads are
 * counted: a second LoadLibraryExW of the same path returns the same handle, and each load needs
 * its own FreeLibrary before the loaded count returns to 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/file_version.h"
#include "platform/locale.h"
#include "platform/modules.h"
#include "support/backend_choice.h"
#include "support/sim_fixture.h"

namespace {

constexpr const char16_t* kModule = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVSTRS01.DLL";

class ModuleResourcesTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::machine().PutFile(kModule, "MZ");
    auto& res = sim::machine().Resources();
    // The arguments are module, language, id and text: id 17 exists in German (0x0407) and English
    // (0x0409), and id 18 only in English.
    res.AddString(kModule, 0x0407, 17, u"Drucken");
    res.AddString(kModule, 0x0409, 17, u"Print");
    res.AddString(kModule, 0x0409, 18, u"Cancel");
  }
};

TEST_F(ModuleResourcesTest, StringBlocksByLanguage) {
  SetLastError(kSentinel);
  HMODULE module = LoadLibraryExW(kModule, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  // Loading again with another flag returns the same handle and adds a reference, which is why
  // FreeLibrary succeeds twice at 672 and 674.
  EXPECT_EQ(LoadLibraryExW(kModule, nullptr, DONT_RESOLVE_DLL_REFERENCES), module);
  EXPECT_EQ(GetLastError(), kSentinel);

  // Block 2 holds ids 16..31; entry 1 is id 17, entry 2 id 18 (English only).
  HRSRC res = FindResourceExW(module, RT_STRING, MakeIntResource(2), 0x0409);
  ASSERT_NE(res, nullptr);
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
  const DWORD size = SizeofResource(module, res);
  // A block is 16 entries, each a 2-byte length followed by that many UTF-16 characters, so
  // entries of 0, 5 and 6 characters give 16 × 2 + 11 × 2 = 54 bytes.
  EXPECT_EQ(size, 16u * 2 + (5 + 6) * 2);
  WORD lengths[3];
  std::memcpy(&lengths[0], data, 2);
  std::memcpy(&lengths[1], data + 2, 2);
  // Entry 2's length comes after entry 0's length (2 bytes), entry 1's length (2 bytes) and
  // "Print" (10 bytes), so it sits at offset 14.
  std::memcpy(&lengths[2], data + 4 + 5 * 2, 2);
  EXPECT_EQ(lengths[0], 0);
  EXPECT_EQ(lengths[1], 5);
  EXPECT_EQ(lengths[2], 6);
  EXPECT_EQ(0, std::memcmp(data + 4, u"Print", 10));

  struct Case {
    WORD block;
    WORD language;
    DWORD error;
  } cases[] = {{2, 0x0C07, ERROR_RESOURCE_LANG_NOT_FOUND},
               {3, 0x0409, ERROR_RESOURCE_NAME_NOT_FOUND}};
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(FindResourceExW(module, RT_STRING, MakeIntResource(c.block), c.language), nullptr);
    EXPECT_EQ(GetLastError(), c.error) << c.block;
  }
  SetLastError(kSentinel);
  // This module has no resources of type 16, so the type itself is not found.
  EXPECT_EQ(FindResourceExW(module, MakeIntResource(16), MakeIntResource(1), 0x0409), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);

  std::vector<WORD> languages;
  // The vector's address travels through the LONG_PTR argument, and the callback appends each
  // language of block 2.
  ASSERT_TRUE(EnumResourceLanguagesW(
      module, RT_STRING, MakeIntResource(2),
      [](HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR p) {
        reinterpret_cast<std::vector<WORD>*>(p)->push_back(lang);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&languages)));
  EXPECT_EQ(languages, (std::vector<WORD>{0x0407, 0x0409}));

  EXPECT_TRUE(FreeLibrary(module));
  // One reference remains after the first free.
  EXPECT_EQ(sim::machine().Resources().LoadedCount(), 1u);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(sim::machine().Resources().LoadedCount(), 0u);
  SetLastError(kSentinel);
  // A third free fails because the handle is gone.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ModuleResourcesTest, MissingModule) {
  SetLastError(kSentinel);
  EXPECT_EQ(LoadLibraryExW(u"NOSUCH.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModuleResourcesTest, VersionResourceFixedInfoAndStrings) {
  sim::VersionFacts facts;
  // The high word holds 5 and the low word holds 2.
  facts.fileVersionMS = 0x00050002;
  facts.fileVersionLS = 0x00010022;
  // Code page 1200 is 0x04B0, so the string table key is "040904b0": the language, then the code
  // page in hex.
  facts.translations = {{0x0409, 1200}};
  facts.strings[u"040904b0"][u"FileDescription"] = u"PostScript rendering plug-in";
  sim::machine().Resources().files[kModule].version = facts;

  DWORD handle = kSentinel;
  SetLastError(kSentinel);
  const DWORD size = GetFileVersionInfoSizeW(kModule, &handle);
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  // The handle comes back as 0.
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(kModule, 0, size, block.data()));
  EXPECT_EQ(GetLastError(), kSentinel);

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, value, sizeof(fixed));
  EXPECT_EQ(fixed.dwSignature, kFixedFileInfoSignature);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x00010022u);

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  EXPECT_EQ(length, 4u);
  DWORD translation;
  std::memcpy(&translation, value, 4);
  // The language is in the low word and the code page in the high word: 0x0409 | 0x04B0 << 16 =
  // 0x04B00409.
  EXPECT_EQ(translation, 0x04B00409u);

  // The key is asked for as "040904B0" but was stored as "040904b0", so the match ignores case.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\FileDescription", &value,
                             &length));
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"PostScript rendering plug-in");
  // "PostScript rendering plug-in" is 28 characters.
  EXPECT_EQ(length, 29u);  // characters with the terminator
  EXPECT_FALSE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\Comments", &value, &length));

  // A buffer one byte short keeps the block cut: the strings at its end are gone.
  std::vector<BYTE> cut(size - 1);
  // A buffer one byte short still succeeds; the fixed info at the front stays readable.
  ASSERT_TRUE(GetFileVersionInfoW(kModule, 0, size - 1, cut.data()));
  EXPECT_TRUE(VerQueryValueW(cut.data(), u"\\", &value, &length));
  EXPECT_FALSE(
      VerQueryValueW(cut.data(), u"\\StringFileInfo\\040904B0\\FileDescription", &value, &length));

  struct Case {
    const char16_t* file;
    DWORD error;
  } cases[] = {{u"C:\\Windows\\missing.dll", ERROR_FILE_NOT_FOUND},
               {u"C:\\Windows\\plain.dll", ERROR_RESOURCE_TYPE_NOT_FOUND}};
  // plain.dll is put here, after the cases are listed but before the loop runs, so it exists while
  // the cases are checked.
  sim::machine().PutFile(u"C:\\Windows\\plain.dll", "MZ");
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    // A null handle pointer is accepted.
    EXPECT_EQ(GetFileVersionInfoSizeW(c.file, nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(ModuleResourcesTest, LocaleCountryAndInterfaceLanguage) {
  // The machine's own locale is what this test sets up.
  const SimulatedFacility localeKept(sim::Facility::Locale);
  sim::machine().Locale().userLocale = 0x0C07;
  sim::machine().Locale().uiLanguage = 0x0C07;
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0C07);
  SetLastError(kSentinel);
  // A null buffer of size 0 asks for the size: "43" is 2 characters plus the terminator, which
  // makes 3.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 3);
  WCHAR out[8] = {};
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, out, 3), 3);
  EXPECT_EQ(std::u16string(out), u"43");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, out, 8), 3);
  EXPECT_EQ(GetLastError(), kSentinel);
  // A buffer of 2 is too small, and unlike GetEnvironmentVariableW, this call answers 0 and sets
  // ERROR_INSUFFICIENT_BUFFER rather than returning the size needed.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, out, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
