/*
 * Exercises the simulated spooler against one printer that SetUp adds to the machine and opens
 * into printer_. Values written through SetPrinterData(Ex)W are checked directly in the machine's
 * per-printer store, and values planted there are read back through GetPrinterData(Ex)W, so both
 * directions are covered. Other tests cover size probing, refused access, unknown names and
 * handles, level-2 info packing and the bytes WritePrinter records.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/spooler.h"
#include "support/sim_fixture.h"

namespace {

class PrinterDataTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::PrinterConfig config;
    config.name = u"Office";
    config.portName = u"IP_10.0.0.5";
    config.printProcessor = u"KVPROC01";
    config.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY;
    sim::machine().AddPrinter(config);
    // The printer is configured as "Office" but opened as "office", so this open also needs name
    // lookup to ignore case; a null defaults pointer asks for the default access.
    ASSERT_TRUE(OpenPrinterW(u"office", &printer_, nullptr));
  }
  void TearDown() override {
    ClosePrinter(printer_);
    SimTest::TearDown();
  }
  HANDLE printer_ = nullptr;
};

// A call with no key name stores under the PrinterDriverData key, which is where the machine
// lookup below searches.
TEST_F(PrinterDataTest, KeylessCallsUsePrinterDriverData) {
  const DWORD value = 0x00010022;
  ASSERT_EQ(SetPrinterDataW(printer_, u"UpgradeOEMDevModeComplete", REG_DWORD,
                            reinterpret_cast<const BYTE*>(&value), 4),
            ERROR_SUCCESS);
  auto stored =
      sim::machine().PrinterValueAt(u"Office", u"PrinterDriverData", u"UpgradeOEMDevModeComplete");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, REG_DWORD);
  EXPECT_EQ(stored->data, sim::DwordBytes(value));
}

// The string "5.2.1" has five characters; with its terminator that is six UTF-16 units, or 12
// bytes, the size every call here must report.
TEST_F(PrinterDataTest, ProbeAnswersMoreDataWithTheNeededSize) {
  const auto bytes = sim::SzBytes(u"5.2.1");
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"OldDriverVersion", REG_SZ,
                                 bytes);
  DWORD type = kSentinel, needed = kSentinel;
  EXPECT_EQ(GetPrinterDataW(printer_, u"OldDriverVersion", &type, nullptr, 0, &needed),
            ERROR_MORE_DATA);
  EXPECT_EQ(needed, 12u);

  struct Probe {
    DWORD size;
    DWORD result;
  } probes[] = {{11, ERROR_MORE_DATA}, {12, ERROR_SUCCESS}, {40, ERROR_SUCCESS}};
  for (const auto& p : probes) {
    BYTE out[40] = {};
    needed = kSentinel;
    EXPECT_EQ(GetPrinterDataW(printer_, u"OldDriverVersion", &type, out, p.size, &needed), p.result)
        << p.size;
    EXPECT_EQ(needed, 12u);
    if (p.result == ERROR_SUCCESS) {
      EXPECT_EQ(0, std::memcmp(out, bytes.data(), 12));
    }
  }
}

// Reading before any write gives ERROR_FILE_NOT_FOUND. After the write, a lowercase spelling of
// both the key path and the value name still finds the value, and deleting twice fails the second
// time.
TEST_F(PrinterDataTest, NestedKeysAndMissingValues) {
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataExW(printer_, u"PrinterDriverData\\UpgradeInfo", u"SaveState", nullptr,
                              nullptr, 0, &needed),
            ERROR_FILE_NOT_FOUND);
  const DWORD one = 1;
  ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData\\UpgradeInfo", u"SaveState", REG_DWORD,
                              reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_SUCCESS);
  DWORD out = 0, type = 0;
  EXPECT_EQ(GetPrinterDataExW(printer_, u"printerdriverdata\\upgradeinfo", u"savestate", &type,
                              reinterpret_cast<BYTE*>(&out), 4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(DeletePrinterDataExW(printer_, u"PrinterDriverData\\UpgradeInfo", u"SaveState"),
            ERROR_SUCCESS);
  EXPECT_EQ(DeletePrinterDataExW(printer_, u"PrinterDriverData\\UpgradeInfo", u"SaveState"),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterDataW(printer_, u"Never"), ERROR_FILE_NOT_FOUND);
}

// Data writes on this printer need administration, which this user may not do. Asking for full
// access at open is refused outright, while the default open succeeds and only the write is
// denied.
TEST_F(PrinterDataTest, UseAccessHandleMayBeDeniedWrites) {
  sim::PrinterConfig locked;
  locked.name = u"Locked";
  locked.dataWriteNeedsAdmin = true;
  locked.userMayAdminister = false;
  sim::machine().AddPrinter(locked);

  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  SetLastError(kSentinel);
  EXPECT_FALSE(OpenPrinterW(u"Locked", &h, &all));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  ASSERT_TRUE(OpenPrinterW(u"Locked", &h, nullptr));
  const DWORD one = 1;
  EXPECT_EQ(SetPrinterDataW(h, u"X", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_ACCESS_DENIED);
  ClosePrinter(h);
}

TEST_F(PrinterDataTest, UnknownPrinterAndStaleHandles) {
  // h starts non-null so the check below proves that a failed open clears the output.
  HANDLE h = reinterpret_cast<HANDLE>(1);
  SetLastError(kSentinel);
  EXPECT_FALSE(OpenPrinterW(u"Nobody", &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(h, nullptr);
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataW(reinterpret_cast<HANDLE>(0x42), u"X", nullptr, nullptr, 0, &needed),
            ERROR_INVALID_HANDLE);
}

TEST_F(PrinterDataTest, GetPrinterLevel2PacksStringsAfterTheStructure) {
  DWORD needed = 0;
  SetLastError(kSentinel);
  // A null buffer with size 0 is the sizing probe: it fails and sets needed, which must exceed the
  // bare structure because the strings follow it.
  EXPECT_FALSE(GetPrinterW(printer_, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(needed, sizeof(PRINTER_INFO_2W));

  std::vector<BYTE> buffer(needed);
  SetLastError(kSentinel);
  EXPECT_FALSE(GetPrinterW(printer_, 2, buffer.data(), needed - 1, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(GetPrinterW(printer_, 2, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  EXPECT_EQ(std::u16string(info->pPrinterName), u"Office");
  EXPECT_EQ(std::u16string(info->pPortName), u"IP_10.0.0.5");
  EXPECT_EQ(std::u16string(info->pPrintProcessor), u"KVPROC01");
  EXPECT_EQ(info->Attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY);
  const BYTE* end = buffer.data() + buffer.size();
  // The port name pointer lies inside the caller's buffer, before its end, rather than in storage
  // of its own.
  EXPECT_TRUE(reinterpret_cast<const BYTE*>(info->pPortName) < end);

  SetLastError(kSentinel);
  EXPECT_FALSE(GetPrinterW(printer_, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(PrinterDataTest, WritePrinterRecordsTheJobBytes) {
  DWORD written = kSentinel;
  char data[] = "%!PS";
  ASSERT_TRUE(WritePrinter(printer_, data, 4, &written));
  EXPECT_EQ(written, 4u);
  // A zero-length write still succeeds and reports 0 written. data holds five bytes with its
  // terminator, but only the first four were ever passed, so the recorded output is exactly those
  // four.
  ASSERT_TRUE(WritePrinter(printer_, data, 0, &written));
  EXPECT_EQ(written, 0u);
  auto out = sim::machine().PrinterOutput(u"Office");
  EXPECT_EQ(std::string(out.begin(), out.end()), "%!PS");
}

}  // namespace
