/*
 * Tests the simulated spooler queries and settings against printer_, the printer opened by the
 * OfficeQueueTest fixture: forms, ports, print processor datatypes, driver information, the driver
 * directory, jobs and device capabilities. Each query that fills a caller's buffer goes through
 * Probe, which checks the size rules and returns the block written at the exact size. That block
 * is read through the matching structure, whose string pointers point back into the same block.
 * State is seeded into sim::machine().Spooler() first, and unknown names, levels and servers are
 * checked against the last error seeded with kSentinel.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/device_capabilities.h"
#include "platform/print_forms.h"
#include "platform/print_jobs.h"
#include "platform/print_ports.h"
#include "platform/print_processors.h"
#include "platform/printer_driver.h"
#include "platform/spooler.h"
#include "support/sim_fixture.h"

namespace {

using Call = std::function<BOOL(LPBYTE, DWORD, LPDWORD, LPDWORD)>;

// Asks for the size, then probes at size - 1, exact and larger: the short buffer fails with
// ERROR_INSUFFICIENT_BUFFER and nothing returned, the others succeed with the last error
// untouched. Calls without an entry count pass kSentinel. Returns the exact-size answer.
std::vector<BYTE> Probe(const Call& call, DWORD expectReturned) {
  DWORD needed = 0, returned = kSentinel;
  SetLastError(kSentinel);
  EXPECT_FALSE(call(nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Enumerations must zero the entry count on the failing probe; calls without a count get a
  // lambda that ignores it, so returned stays at kSentinel.
  EXPECT_EQ(returned, expectReturned == kSentinel ? kSentinel : 0u);
  std::vector<BYTE> exact;
  for (DWORD size : {needed - 1, needed, needed + 64}) {
    // The buffer is one byte longer than the size passed, so even a zero size gives a valid
    // pointer; the 0xCC fill shows whether the short call wrote anything.
    std::vector<BYTE> buffer(size + 1, 0xCC);
    DWORD got = 0;
    returned = kSentinel;
    SetLastError(kSentinel);
    const BOOL ok = call(buffer.data(), size, &got, &returned);
    // The needed size is reported on every call, whether short or not.
    EXPECT_EQ(got, needed) << size;
    if (size < needed) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
      EXPECT_EQ(buffer[0], 0xCC);
      continue;
    }
    EXPECT_TRUE(ok) << size;
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_EQ(returned, expectReturned);
    // Keeps the exact-size block, whose string pointers point into it; moving a vector keeps its
    // data at the same address.
    if (size == needed) exact = std::move(buffer);
  }
  return exact;
}

using SpoolerQueueTest = OfficeQueueTest;

TEST_F(SpoolerQueueTest, FormsInThousandthsOfAMillimetre) {
  // Sizes and imageable areas are in thousandths of a millimetre, so A4 is 210000 by 297000.
  sim::machine().Spooler().forms = {
      {u"A4", FORM_BUILTIN, {210000, 297000}, {0, 0, 210000, 297000}},
      {u"Label 60x40", FORM_USER, {60000, 40000}, {0, 0, 60000, 40000}}};
  // Level 1 returns both forms in the order they were seeded.
  auto block = Probe(
      [&](LPBYTE b, DWORD s, LPDWORD n, LPDWORD r) { return EnumFormsW(printer_, 1, b, s, n, r); },
      2);
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(block.data());
  EXPECT_EQ(std::u16string(forms[1].pName), u"Label 60x40");
  EXPECT_EQ(forms[1].Flags, FORM_USER);
  EXPECT_EQ(forms[1].Size.cx, 60000);
  EXPECT_EQ(forms[0].ImageableArea.bottom, 297000);

  DWORD needed = 0, returned = 0;
  SetLastError(kSentinel);
  // Only level 1 is served; level 2 is refused as an invalid level.
  EXPECT_FALSE(EnumFormsW(printer_, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(SpoolerQueueTest, PortsOfThisMachineAndOfAServer) {
  sim::machine().Spooler().ports[u""] = {{u"LPT1:", u"Local Port", u"Local Port", 3},
                                         {u"IP_10.0.0.5", u"TCPMON.DLL", u"Standard TCP/IP", 3}};
  // Port lists are kept per server name.
  sim::machine().Spooler().ports[u"\\\\srv"] = {{u"TS001", u"Dynamic Print Monitor", u"", 1}};
  auto block = Probe(
      [](LPBYTE b, DWORD s, LPDWORD n, LPDWORD r) { return EnumPortsW(nullptr, 2, b, s, n, r); },
      2);
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(block.data());
  EXPECT_EQ(std::u16string(ports[1].pPortName), u"IP_10.0.0.5");
  EXPECT_EQ(std::u16string(ports[1].pMonitorName), u"TCPMON.DLL");

  // The server name is matched without case, so SRV finds the single port seeded under srv.
  Probe(
      [](LPBYTE b, DWORD s, LPDWORD n, LPDWORD r) { return EnumPortsW(u"\\\\SRV", 2, b, s, n, r); },
      1);
  DWORD needed = 0, returned = 0;
  SetLastError(kSentinel);
  // A server with no list is reported as unavailable.
  EXPECT_FALSE(EnumPortsW(u"\\\\nowhere", 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(SpoolerQueueTest, PrintProcessorDatatypes) {
  // The processor is found by name without case, as the lower-case query below shows.
  sim::machine().Spooler().datatypes[u"KVPROC01"] = {u"RAW", u"NT EMF 1.008"};
  auto block = Probe(
      [](LPBYTE b, DWORD s, LPDWORD n, LPDWORD r) {
        return EnumPrintProcessorDatatypesW(nullptr, u"kvproc01", 1, b, s, n, r);
      },
      2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const DATATYPES_INFO_1W*>(block.data())[1].pName),
            u"NT EMF 1.008");
  DWORD needed = 0, returned = 0;
  SetLastError(kSentinel);
  // An unknown processor name fails with ERROR_UNKNOWN_PRINTPROCESSOR.
  EXPECT_FALSE(
      EnumPrintProcessorDatatypesW(nullptr, u"nothing", 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTPROCESSOR);
}

TEST_F(SpoolerQueueTest, DriverLevel3ListsDependentFilesAsMultiString) {
  const std::u16string dir = sim::machine().DriverDirectory();
  sim::DriverConfig driver;
  driver.driverPath = dir + u"\\PSCRIPT5.DLL";
  driver.dependentFiles = {dir + u"\\kvrend01.dll", dir + u"\\KVCOMP.INI"};
  sim::machine().Spooler().drivers[u"KV PS Driver"] = driver;
  // GetPrinterDriverW has no entry count, so the lambda drops that pointer and Probe is told
  // kSentinel.
  auto block = Probe([&](LPBYTE b, DWORD s, LPDWORD n,
                         LPDWORD) { return GetPrinterDriverW(printer_, nullptr, 3, b, s, n); },
                     kSentinel);
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  EXPECT_EQ(std::u16string(info->pName), u"KV PS Driver");
  // pDependentFiles is a multi-string: each path ends with its terminator, and an empty string
  // after the last path ends the list.
  const WCHAR* files = info->pDependentFiles;
  EXPECT_EQ(std::u16string(files), dir + u"\\kvrend01.dll");
  // Steps past the first path and its terminator.
  files += std::u16string_view(files).size() + 1;
  EXPECT_EQ(std::u16string(files), dir + u"\\KVCOMP.INI");
  EXPECT_EQ(files[std::u16string_view(files).size() + 1], 0);

  // With no drivers stored, even the size probe fails with ERROR_UNKNOWN_PRINTER_DRIVER.
  sim::machine().Spooler().drivers.clear();
  DWORD needed = 0;
  SetLastError(kSentinel);
  EXPECT_FALSE(GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
}

TEST_F(SpoolerQueueTest, DriverDirectorySizedInBytes) {
  // The level 1 answer is a single UTF-16 path, sized in bytes like the other answers.
  auto block =
      Probe([](LPBYTE b, DWORD s, LPDWORD n,
               LPDWORD) { return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, b, s, n); },
            kSentinel);
  // The platform's folder; the driver's files are in its subfolder "3".
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(block.data())) + u"\\3",
            sim::machine().DriverDirectory());
}

TEST_F(SpoolerQueueTest, JobLevel2ReadAndSet) {
  sim::JobConfig job;
  job.machineName = u"\\\\PC07";
  job.userName = u"jdoe";
  job.document = u"Report.docx";
  job.datatype = u"NT EMF 1.008";
  job.parameters = u"PIN=1234";
  // The job's place in the queue, which the SetJobW call below must keep.
  job.position = 3;
  job.submitted = {2026, 3, 2, 17, 8, 30, 5, 250};
  // Jobs are kept per printer name and job id, and GetJobW asks for id 12.
  sim::machine().Spooler().jobs[u"Office"][12] = job;
  auto block = Probe(
      [&](LPBYTE b, DWORD s, LPDWORD n, LPDWORD) { return GetJobW(printer_, 12, 2, b, s, n); },
      kSentinel);
  auto* info = reinterpret_cast<JOB_INFO_2W*>(block.data());
  EXPECT_EQ(info->JobId, 12u);
  EXPECT_EQ(std::u16string(info->pMachineName), u"\\\\PC07");
  EXPECT_EQ(std::u16string(info->pParameters), u"PIN=1234");
  EXPECT_EQ(std::u16string(info->pPrinterName), u"Office");
  EXPECT_EQ(info->Submitted.wHour, 8);
  EXPECT_EQ(info->Submitted.wMilliseconds, 250);

  WCHAR user[] = u"other";
  // Edits the returned block in place and passes it back, so the other strings still point into
  // the block.
  info->pUserName = user;
  info->Position = JOB_POSITION_UNSPECIFIED;
  SetLastError(kSentinel);
  // A command of 0 applies the level 2 data without any job command.
  ASSERT_TRUE(SetJobW(printer_, 12, 2, block.data(), 0));
  EXPECT_EQ(GetLastError(), kSentinel);
  const auto& stored = sim::machine().Spooler().jobs[u"Office"][12];
  EXPECT_EQ(stored.userName, u"other");
  EXPECT_EQ(stored.position, 3u);  // unspecified keeps the place in the queue

  DWORD needed = 0;
  SetLastError(kSentinel);
  // An unknown job id is a parameter error for both get and set.
  EXPECT_FALSE(GetJobW(printer_, 99, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(kSentinel);
  EXPECT_FALSE(SetJobW(printer_, 99, 2, block.data(), 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SpoolerQueueTest, DeviceCapabilitiesCountThenFill) {
  sim::DeviceCapsConfig caps;
  // Three papers, two names (the second exactly 64 characters long) and one media type with its
  // name.
  caps.papers = {9, 1, 256};
  caps.paperNames = {u"A4", std::u16string(64, u'x')};
  caps.mediaTypeNames = {u"Plain"};
  caps.mediaTypes = {1000};
  sim::machine().Spooler().deviceCaps[u"Office"] = caps;

  SetLastError(kSentinel);
  // A null output asks only for the count; the filling call returns the same count and writes only
  // that many entries, so papers[3] stays zero.
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_PAPERS, nullptr, nullptr), 3);
  WORD papers[4] = {};
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_PAPERS, reinterpret_cast<LPWSTR>(papers),
                                nullptr),
            3);
  EXPECT_EQ(papers[2], 256);
  EXPECT_EQ(papers[3], 0);

  // Paper names come in slots of 64 characters, and the 0xCC fill shows exactly where the call
  // wrote.
  WCHAR names[3][64];
  std::memset(names, 0xCC, sizeof(names));
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_PAPERNAMES, names[0], nullptr), 2);
  EXPECT_EQ(std::u16string(names[0]), u"A4");
  EXPECT_EQ(names[0][63], 0);
  EXPECT_EQ(std::u16string(names[1], 64), std::u16string(64, u'x'));  // full slot, no terminator
  EXPECT_EQ(names[2][0], 0xCCCC);                                     // nothing past the count

  // Media types are written as DWORD values, unlike the WORD paper values.
  DWORD media[2] = {};
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_MEDIATYPES, reinterpret_cast<LPWSTR>(media),
                                nullptr),
            1);
  EXPECT_EQ(media[0], 1000u);
  EXPECT_EQ(GetLastError(), kSentinel);

  // Setting countCalls to 1 makes one count call fail with -1 and RPC_S_SERVER_UNAVAILABLE; the
  // next call succeeds again.
  sim::machine().Spooler().capsFailures[DC_MEDIATYPENAMES].countCalls = 1;
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_MEDIATYPENAMES, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"LPT1:", DC_MEDIATYPENAMES, nullptr, nullptr), 1);
  SetLastError(kSentinel);
  // An unknown printer name gives -1 with ERROR_INVALID_PRINTER_NAME.
  EXPECT_EQ(DeviceCapabilitiesW(u"Nobody", u"LPT1:", DC_PAPERS, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

}  // namespace
