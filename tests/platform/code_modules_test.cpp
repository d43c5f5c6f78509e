/*
 * Tests the simulated module loader and two system queries. A fake duplex dialog component is
 * installed at a full path. Loading it counts references, and GetProcAddress hands out its export.
 * Each FreeLibrary drops one reference until the handle stops being valid. Every loader call is
 * logged in the machine's resource record with its path, handle, function and outcome. The
 * remaining tests check the computer name read from the registry and the remote-session metric.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/modules.h"
#include "platform/sim/duplex_dialog_fake.h"
#include "platform/system_info.h"
#include "support/sim_fixture.h"

namespace {

constexpr const char16_t* kDialog = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVEVNT01.DLL";

using CodeModulesTest = SimTest;

TEST_F(CodeModulesTest, LoadsByFullPathAndAnswersExports) {
  auto fake = sim::InstallDuplexDialog(kDialog, {.answer = 1});
  // The last error is preset so the checks can see that a successful call leaves it unchanged.
  SetLastError(kSentinel);
  HMODULE module = LoadLibraryW(kDialog);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetLastError(), kSentinel);
  // A second load by the same path answers the same handle and raises the reference count to 2.
  EXPECT_EQ(LoadLibraryExW(kDialog, nullptr, 0), module);
  EXPECT_EQ(sim::machine().Resources().References(kDialog), 2);

  SetLastError(kSentinel);
  auto display =
      reinterpret_cast<sim::DisplayDialogFunction>(GetProcAddress(module, "BDisplayDialog"));
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(GetLastError(), kSentinel);
  std::vector<BYTE> record(sim::kDuplexDialogRecordBytes, 0);
  record[1536] = 2;
  // The export passes the record, mode and module to the fake, which logs them and returns its
  // configured answer of 1.
  EXPECT_EQ(display(record.data(), 1, module), 1);
  ASSERT_EQ(fake->calls.size(), 1u);
  EXPECT_EQ(fake->calls[0].record, record);
  EXPECT_EQ(fake->calls[0].mode, 1u);
  EXPECT_EQ(fake->calls[0].module, module);

  struct Case {
    const char* name;
  } missing[] = {{"BDisplayDialogX"}, {"bdisplaydialog"}, {""}};
  for (const auto& c : missing) {
    SetLastError(kSentinel);
    EXPECT_EQ(GetProcAddress(module, c.name), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << c.name;
  }

  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(sim::machine().Resources().References(kDialog), 1);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(sim::machine().Resources().References(kDialog), 0);
  SetLastError(kSentinel);
  // After the count reached 0, a further free fails, and the handle no longer answers
  // GetProcAddress.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(kSentinel);
  EXPECT_EQ(GetProcAddress(module, "BDisplayDialog"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Every call is on record, with its path and handle.
  const auto& calls = sim::machine().Resources().calls;
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].call, "LoadLibrary");
  EXPECT_EQ(calls[0].path, kDialog);
  EXPECT_EQ(calls[0].module, module);
  EXPECT_TRUE(calls[0].succeeded);
  // Index 2 is the GetProcAddress call, because entry 1 is the LoadLibraryExW load.
  EXPECT_EQ(calls[2].call, "GetProcAddress");
  EXPECT_EQ(calls[2].function, "BDisplayDialog");
  EXPECT_TRUE(calls[2].succeeded);
  size_t frees = 0;
  // Only the two frees that released a reference are logged as succeeded.
  for (const auto& call : calls) frees += call.call == "FreeLibrary" && call.succeeded;
  EXPECT_EQ(frees, 2u);
}

TEST_F(CodeModulesTest, VariantWithoutExportAndUnknownPaths) {
  // This variant loads but exports nothing, so the lookup below fails with ERROR_PROC_NOT_FOUND.
  sim::InstallDuplexDialog(kDialog, {.exportsDialog = false});
  HMODULE module = LoadLibraryW(kDialog);
  ASSERT_NE(module, nullptr);
  SetLastError(kSentinel);
  EXPECT_EQ(GetProcAddress(module, "BDisplayDialog"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(module));

  // A bare name is not the registered component: it is looked for in the system folders only.
  for (const char16_t* name : {u"KVEVNT01.DLL", u"C:\\Other\\KVEVNT01.DLL"}) {
    SetLastError(kSentinel);
    EXPECT_EQ(LoadLibraryW(name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
  const auto& calls = sim::machine().Resources().calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().path, u"C:\\Other\\KVEVNT01.DLL");
  EXPECT_FALSE(calls.back().succeeded);
}

TEST_F(CodeModulesTest, ComputerNameAgreesWithRegistry) {
  SetLastError(kSentinel);
  char buffer[64] = {};
  DWORD size = sizeof buffer;
  // Until the registry holds a computer name, the call fails with ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(GetComputerNameA(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE,
                                  u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                                  u"ComputerName", REG_SZ, sim::SzBytes(u"PC07"));
  struct Case {
    DWORD size;
    BOOL ok;
    DWORD sizeAfter;
    DWORD error;
  } cases[] = {{4, FALSE, 5, ERROR_BUFFER_OVERFLOW},  // one short of the terminator
               {5, TRUE, 4, kSentinel},
               {64, TRUE, 4, kSentinel}};
  // The size counts characters. Size 4 is one short of PC07 plus its terminator, so the call fails
  // with ERROR_BUFFER_OVERFLOW, reports the 5 needed and leaves the buffer untouched. On success
  // the size is the length without the terminator.
  for (const auto& c : cases) {
    std::memset(buffer, 'x', sizeof buffer);
    size = c.size;
    SetLastError(kSentinel);
    EXPECT_EQ(GetComputerNameA(buffer, &size), c.ok) << c.size;
    EXPECT_EQ(size, c.sizeAfter) << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.size;
    if (c.ok)
      EXPECT_STREQ(buffer, "PC07");
    else
      EXPECT_EQ(buffer[0], 'x');
  }
}

TEST_F(CodeModulesTest, RemoteSessionMetric) {
  // The metric follows the simulated user's remoteSession flag, and other metric indexes answer 0.
  EXPECT_EQ(GetSystemMetrics(SM_REMOTESESSION), 0);
  sim::machine().User().remoteSession = true;
  EXPECT_NE(GetSystemMetrics(SM_REMOTESESSION), 0);
  EXPECT_EQ(GetSystemMetrics(0), 0);
}

}  // namespace
