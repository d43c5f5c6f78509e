// The real modules backend: the host system's loader on files of the machine's folder, by full
// path, with the outside components as DLLs of their own (only where the host has the backend).
#include <gtest/gtest.h>

#include <vector>

#include "platform/modules.h"
#include "platform/sim/duplex_dialog_fake.h"
#include "platform/sim/real_components.h"
#include "support/sim_fixture.h"

namespace {

constexpr const char16_t* kDialog = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVEVNT01.DLL";
constexpr const char16_t* kStrings = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVSTRS01.DLL";

// SetUp skips each test on hosts without a real modules backend and otherwise switches only the
// modules facility to real. TearDown restores a default BackendChoice before the base fixture
// tears down.
class RealModulesTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    if (!sim::HostHasRealBackend(sim::Facility::Modules))
      GTEST_SKIP() << "this host has no real modules backend";
    sim::BackendChoice real;
    ASSERT_TRUE(real.SetReal(sim::Facility::Modules, true));
    sim::machine().SetBackends(real);
  }
  void TearDown() override {
    sim::machine().SetBackends(sim::BackendChoice{});
    SimTest::TearDown();
  }
  const sim::ModuleResources& Resources() { return sim::machine().Resources(); }
};

TEST_F(RealModulesTest, AComponentDllLoadsByFullPathAndItsExportRecords) {
  // With its export, the installed fake counts as a real component: a DLL of its own that the host
  // loader maps, with no in-process module held by the machine.
  auto fake = sim::InstallDuplexDialog(kDialog, {.answer = 1});
  ASSERT_TRUE(sim::IsRealComponent(kDialog));
  EXPECT_FALSE(Resources().codeModules.contains(kDialog)) << "no in-process stand-in";
  ASSERT_EQ(sim::InstalledDuplexDialog(), fake);

  SetLastError(kSentinel);
  HMODULE module = LoadLibraryW(kDialog);
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_EQ(GetLastError(), kSentinel);
  // Loading the same path again returns the same handle and raises the host-side count to 2.
  EXPECT_EQ(LoadLibraryExW(kDialog, nullptr, 0), module);
  EXPECT_EQ(Resources().LoadedCount(), 0u) << "the system's loader holds it, not the machine";
  ASSERT_EQ(Resources().hostLoaded.size(), 1u);
  EXPECT_EQ(Resources().hostLoaded.at(module).references, 2);

  SetLastError(kSentinel);
  auto display =
      reinterpret_cast<sim::DisplayDialogFunction>(GetProcAddress(module, "BDisplayDialog"));
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(GetLastError(), kSentinel);
  std::vector<BYTE> record(sim::kDuplexDialogRecordBytes, 0);
  // A non-zero byte lets the comparison below show that the record's bytes themselves reached the
  // fake, not just a buffer of the right length.
  record[1536] = 3;
  EXPECT_EQ(display(record.data(), 2, module), 1);
  ASSERT_EQ(fake->calls.size(), 1u);
  EXPECT_EQ(fake->calls[0].record, record);
  EXPECT_EQ(fake->calls[0].mode, 2u);
  EXPECT_EQ(fake->calls[0].module, module);

  // Export names must match exactly, so both a longer name and a differently cased one fail.
  for (const char* name : {"BDisplayDialogX", "bdisplaydialog"}) {
    SetLastError(kSentinel);
    EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << name;
  }

  // Two frees balance the two loads and empty the host table. After that the handle is unknown, so
  // both a further free and a lookup fail with ERROR_INVALID_HANDLE.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(Resources().hostLoaded.empty());
  SetLastError(kSentinel);
  EXPECT_FALSE(FreeLibrary(module)) << "a freed handle is not handed to the system again";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(kSentinel);
  EXPECT_EQ(GetProcAddress(module, "BDisplayDialog"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // On record as the simulated calls are.
  std::vector<std::string> calls;
  // Each logged call becomes its name, its function if any and a failed mark, so the whole
  // sequence, failures included, is checked in one comparison.
  for (const auto& c : Resources().calls)
    calls.push_back(c.call + (c.function.empty() ? "" : " " + c.function) +
                    (c.succeeded ? "" : " failed"));
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "LoadLibrary", "LoadLibrary", "GetProcAddress BDisplayDialog",
                       "GetProcAddress BDisplayDialogX failed",
                       "GetProcAddress bdisplaydialog failed", "FreeLibrary", "FreeLibrary",
                       "FreeLibrary failed", "GetProcAddress BDisplayDialog failed"}));
}

TEST_F(RealModulesTest, WhatTheLoaderRefusesAndWhatStaysSimulated) {
  const std::u16string folder = sim::machine().DriverDirectory() + u"\\";
  ASSERT_EQ(sim::machine().PutFile(folder + u"TEXT.DLL", "not a module at all"), 0u);
  // A missing file gives ERROR_MOD_NOT_FOUND. For a file that is no module, the code is whatever
  // the system chooses, so the test checks only that the last error changed and is non-zero.
  struct Case {
    std::u16string path;
    bool anyError;  // the system's own code for a file it cannot map
  } cases[] = {{folder + u"MISSING.DLL", false}, {folder + u"TEXT.DLL", true}};
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(LoadLibraryW(c.path.c_str()), nullptr);
    if (c.anyError) {
      EXPECT_NE(GetLastError(), kSentinel);
      EXPECT_NE(GetLastError(), 0u);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
  }
  // Neither failed load leaves an entry behind.
  EXPECT_TRUE(Resources().hostLoaded.empty());

  // A module the description gives string tables for, and a fake without its entry, are the
  // machine's own.
  sim::machine().PutFile(kStrings, "MZ");
  sim::machine().Resources().AddString(kStrings, 0x0409, 17, u"Print");
  HMODULE strings = LoadLibraryExW(kStrings, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(strings, nullptr);
  // String 17 lies in block 17 / 16 + 1 = 2, which is the string-table resource asked for here.
  EXPECT_NE(FindResourceExW(strings, RT_STRING, MakeIntResource(2), 0x0409), nullptr);
  // Without the export the fake is no real component, so the machine serves the load: the lookup
  // fails, and the machine's count reaches 2 together with the string module.
  sim::InstallDuplexDialog(kDialog, {.exportsDialog = false});
  EXPECT_FALSE(sim::IsRealComponent(kDialog));
  HMODULE dialog = LoadLibraryW(kDialog);
  ASSERT_NE(dialog, nullptr);
  SetLastError(kSentinel);
  EXPECT_EQ(GetProcAddress(dialog, "BDisplayDialog"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(Resources().hostLoaded.empty());
  EXPECT_EQ(Resources().LoadedCount(), 2u);
  EXPECT_TRUE(FreeLibrary(strings));
  EXPECT_TRUE(FreeLibrary(dialog));
}

}  // namespace
