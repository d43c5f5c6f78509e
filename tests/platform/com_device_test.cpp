/*
 * Checks several simulated system services through the usual platform calls: COM object creation,
 * device-path handles, locale queries, shell folders and upper-casing. Each test runs on the
 * SimTest machine. The last error is preset to the sentinel before each call, so the checks see
 * which calls set it and which leave it.
 */
#include <gtest/gtest.h>

#include "platform/char_case.h"
#include "platform/com_runtime.h"
#include "platform/device_io.h"
#include "platform/handles.h"
#include "platform/locale.h"
#include "platform/network_discovery.h"
#include "platform/shell_folders.h"
#include "support/backend_choice.h"
#include "support/sim_fixture.h"

namespace {

class ComDeviceTest : public SimTest {};

TEST_F(ComDeviceTest, CreateInstanceOfUninstalledClassFails) {
  // The out pointer starts non-null so the check can see the failing call clear it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(&CLSID_VXNetworkDiscovery, nullptr, CLSCTX_ALL,
                             &IID_IVXNetworkDiscovery, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ComDeviceTest, DevicePathsOpenAndCloseOnlyWhenKnown) {
  SetLastError(kSentinel);
  EXPECT_EQ(CreateFileW(u"\\\\?\\SBP2#none", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  sim::machine().Devices().devices[u"\\\\?\\SBP2#one"].inquiryReply = {1, 2, 3};
  // Device paths match ignoring case: the path is registered as SBP2#one and opened as sbp2#ONE.
  HANDLE h = CreateFileW(u"\\\\?\\sbp2#ONE", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetLastError(kSentinel);
  DWORD returned = 0;
  // An unknown control code fails with ERROR_INVALID_FUNCTION. A second close of the same handle
  // fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(DeviceIoControl(h, 0x1234, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(CloseHandle(h));
  SetLastError(kSentinel);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ComDeviceTest, SystemLocaleCountryByNameProbesItsBuffer) {
  // The machine's own locale is what this test sets up.
  const SimulatedFacility localeKept(sim::Facility::Locale);
  sim::machine().Locale().systemLocale = 0x0411;  // country code "81"
  struct Probe {
    int size;
    int result;
    DWORD error;
  } probes[] = {
      {0, 3, kSentinel}, {2, 0, ERROR_INSUFFICIENT_BUFFER}, {3, 3, kSentinel}, {8, 3, kSentinel}};
  // A zero size asks for the length needed, 3 units for "81" and its terminator. Size 2 fails with
  // ERROR_INSUFFICIENT_BUFFER, and sizes of 3 or more get the text.
  for (const auto& p : probes) {
    WCHAR out[8] = {};
    SetLastError(kSentinel);
    EXPECT_EQ(GetLocaleInfoEx(LOCALE_NAME_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, p.size ? out : nullptr,
                              p.size),
              p.result)
        << p.size;
    EXPECT_EQ(GetLastError(), p.error) << p.size;
    if (p.result && p.size) {
      EXPECT_EQ(std::u16string(out), u"81");
    }
  }
  SetLastError(kSentinel);
  // A named locale other than the system default is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(GetLocaleInfoEx(u"de-DE", LOCALE_ICOUNTRY, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ComDeviceTest, CommonDocumentsFolderAndUpperCasing) {
  WCHAR path[260];
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, path), S_OK);
  EXPECT_EQ(std::u16string(path), sim::machine().CommonDocumentsDirectory());
  // Only the common documents folder is answered; the other folder id gives E_INVALIDARG.
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);
  WCHAR text[] = u"winword.exe \u00e9";
  // Upper-casing is not limited to ASCII: é becomes É along with the letters of the file name.
  EXPECT_EQ(std::u16string(CharUpperW(text)), u"WINWORD.EXE \u00c9");
}

}  // namespace
