/*
 * Tests queue-level facts that CVXCommon answers against the simulated machine. These cover remote
 * connections and cluster nodes, printer-data flags, print-processor kinds, remote-session client
 * ports, deleting printer data, device locks, borderless forms, datatype counts and driver-file
 * lookup. Each case edits the simulated queue Office, the registry or the port list, then calls
 * the static helper with the fixture's printer handle.
 */
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "queue_fixture.h"
#include "settings/vx_common.h"

namespace {

using kv::CVXCommon;

class QueueFactsTest : public QueueTest {};

TEST_F(QueueFactsTest, RemoteConnectionIsNotAClusterNode) {
  struct Case {
    const char16_t* server;
    bool clusterKey;
    bool remote;
  } cases[] = {{u"\\\\printsrv", false, true},
               {u"\\\\printsrv", true, false},
               {u"", false, false},
               {u"", true, false}};
  // A server name makes the connection remote unless a Cluster key exists under
  // HKEY_LOCAL_MACHINE; IsClusterNode follows that key alone.
  for (const auto& c : cases) {
    sim::machine().FindPrinter(u"Office")->config.serverName = c.server;
    HKEY key = nullptr;
    if (c.clusterKey) {
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Cluster", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr);
      RegCloseKey(key);
    } else {
      // The key is deleted when a case wants none, so the previous case's key does not carry over.
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Cluster");
    }
    EXPECT_EQ(CVXCommon::IsRemoteConnection(printer_), c.remote) << c.clusterKey;
    EXPECT_EQ(CVXCommon::IsClusterNode(), c.clusterKey);
  }
}

TEST_F(QueueFactsTest, ClusterAndManagedPrinterFlags) {
  EXPECT_FALSE(CVXCommon::IsClusterPrinter(printer_));
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"ClusterPrinter", REG_DWORD,
                                 sim::DwordBytes(1));
  // ClusterPrinter stored as a DWORD 1 sets the flag.
  EXPECT_TRUE(CVXCommon::IsClusterPrinter(printer_));
  // The right number in the wrong type does not count.
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"QuillonPrinter", REG_SZ,
                                 sim::SzBytes(u"1"));
  EXPECT_FALSE(CVXCommon::IsQuillonPrinter(printer_));
}

TEST_F(QueueFactsTest, PrintProcessorKinds) {
  const std::u16string thirty(30, u'A');
  struct Case {
    std::u16string given;
    std::u16string queue;
    kv::PrintProcessorKind kind;
    std::u16string bufferAfter;
  } cases[] = {
      {u"winprint.dll", u"", kv::kWinPrint, u"winprint.dll"},
      {u"WinPrint.Dll", u"", kv::kWinPrint, u"WinPrint.Dll"},
      {u"kvproc01.dll", u"", kv::kMakerPrintProcessor, u"kvproc01.dll"},
      {u"VXPROC2", u"", kv::kMakerPrintProcessor, u"KVPROC01.DLL"},
      {u"vxlegacy.dll", u"", kv::kMakerPrintProcessor, u"KVPROC01.DLL"},
      {thirty, u"", kv::kOtherPrintProcessor, thirty},
      {u"", u"WINPRINT.DLL", kv::kWinPrint, u""},
      {u"", u"hpzpp", kv::kOtherPrintProcessor, u""},
  };
  // Any case of winprint.dll is WinPrint, and kvproc01.dll is the maker's; the other maker names
  // are rewritten in the buffer to KVPROC01.DLL. An empty buffer falls back to the queue's
  // configured processor and stays empty.
  for (const auto& c : cases) {
    sim::machine().FindPrinter(u"Office")->config.printProcessor = c.queue;
    // The buffer holds 40 characters, all zero, so the copy below ends up terminated without
    // writing a terminator; the same capacity is passed to the call.
    WCHAR buffer[40] = {};
    c.given.copy(buffer, c.given.size());
    EXPECT_EQ(CVXCommon::GetPrintProcessorKind(printer_, buffer, 40), c.kind) << c.given.size();
    EXPECT_EQ(std::u16string(buffer), c.bufferAfter);
  }
  // The component list names the maker's file.
  sim::machine().PutFile(dir_ + u"\\KVCOMP.INI",
                         "[ComponentFiles]\r\nComponent_F_B=kvproc02.dll\r\n");
  WCHAR buffer[40] = u"KVPROC02.DLL";
  EXPECT_EQ(CVXCommon::GetPrintProcessorKind(printer_, buffer, 40), kv::kMakerPrintProcessor);
  // The rewritten name now comes from the component list, so vxone becomes KVPROC02.DLL.
  WCHAR vx[40] = u"vxone";
  EXPECT_EQ(CVXCommon::GetPrintProcessorKind(printer_, vx, 40), kv::kMakerPrintProcessor);
  EXPECT_EQ(std::u16string(vx), u"KVPROC02.DLL");
}

TEST_F(QueueFactsTest, RemoteSessionClientPorts) {
  struct Case {
    const char16_t* port;
    bool client;
  } cases[] = {
      {u"TS001", true},        {u"TS", true},
      {u"TSX", true},          {u"TS0012", true},
      {u"TSAB1", false},       {u"TS00-1", false},
      {u"TS 001", false},      {u"client:3:hp", true},
      {u"CLIENT:12:x", true},  {u"client:0:hp", false},
      {u"client::3", false},   {u"client:3", false},
      {u"client:x:3", false},  {u"CLIENT#\\pc\\q", true},
      {u"client#/pc/q", true}, {u"CLIENTS", false},
      {u"USB001", false},      {u"LPT1:", false},
      {u"COM1:", false},       {u"FILE:", false},
      {u"IP_10.0.0.5", false}, {u"WSD-1234", false},
      {u"TS001:raw", false},   {u"\\\\srv\\TS001", false},
      {u"ts001", false},
  };
  // The accepted forms in the table are TS names, client: followed by a non-zero number and a
  // name, and client#, with client in either case. Lowercase ts001, TS001 with a suffix, a UNC
  // path and ordinary local or network ports do not count.
  for (const auto& c : cases) {
    SetPort(c.port);
    // The port's length identifies the failing case.
    EXPECT_EQ(CVXCommon::IsClientSessionPort(printer_), c.client) << std::u16string(c.port).size();
  }
  // A TS-shaped name on a network monitor is a network port.
  sim::machine().Spooler().ports[u""] = {{u"ts001", u"TCPMON.DLL", u"", 3}};
  SetPort(u"TS001");
  EXPECT_FALSE(CVXCommon::IsClientSessionPort(printer_));
  sim::machine().Spooler().ports[u""] = {{u"TS001", u"Dynamic Print Monitor", u"", 3}};
  EXPECT_TRUE(CVXCommon::IsClientSessionPort(printer_));
}

TEST_F(QueueFactsTest, PortNamingAnotherPrinterUsesThatPrintersPort) {
  sim::PrinterConfig session;
  session.name = u"\\\\ts\\Client Printer";
  session.portName = u"TS007";
  sim::machine().AddPrinter(session);
  // The port is another printer's name, so that printer's port TS007 decides, and the handle
  // opened to look it up has to be closed again.
  SetPort(u"\\\\ts\\Client Printer");
  EXPECT_TRUE(CVXCommon::IsClientSessionPort(printer_));
  EXPECT_EQ(sim::machine().OpenHandleCount(), 1u);  // ours only
}

TEST_F(QueueFactsTest, DeleteOnlyWhatTheProbeSees) {
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"UpgradeOEMDevModeComplete",
                                 REG_DWORD, sim::DwordBytes(0x00010022));
  sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", u"Empty", REG_BINARY, {});
  // An existing value is deleted, even one with empty data. A missing one gives
  // ERROR_FILE_NOT_FOUND, and a null handle or name gives ERROR_INVALID_DATA.
  EXPECT_EQ(CVXCommon::DeletePrinterDataIfPresent(printer_, u"UpgradeOEMDevModeComplete"),
            ERROR_SUCCESS);
  EXPECT_FALSE(
      sim::machine().PrinterValueAt(u"Office", u"PrinterDriverData", u"UpgradeOEMDevModeComplete"));
  EXPECT_EQ(CVXCommon::DeletePrinterDataIfPresent(printer_, u"Empty"), ERROR_SUCCESS);
  EXPECT_EQ(CVXCommon::DeletePrinterDataIfPresent(printer_, u"Never"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CVXCommon::DeletePrinterDataIfPresent(nullptr, u"X"), ERROR_INVALID_DATA);
  EXPECT_EQ(CVXCommon::DeletePrinterDataIfPresent(printer_, nullptr), ERROR_INVALID_DATA);
}

TEST_F(QueueFactsTest, DeviceLockTextIsTerminated) {
  std::u16string lock;
  EXPECT_FALSE(CVXCommon::ReadDeviceLock(printer_, &lock));
  const std::vector<BYTE> unterminated = {'L', 0, 'o', 0, 'c', 0, 'k', 0};
  sim::machine().SetPrinterValue(u"Office", u"DMCLockData\\Printing", u"Duplex", REG_SZ,
                                 unterminated);
  // The stored text has no terminator, yet the read yields exactly Lock; empty data then reads as
  // absent.
  ASSERT_TRUE(CVXCommon::ReadDeviceLock(printer_, &lock));
  EXPECT_EQ(lock, u"Lock");
  sim::machine().SetPrinterValue(u"Office", u"DMCLockData\\Printing", u"Duplex", REG_SZ, {});
  EXPECT_FALSE(CVXCommon::ReadDeviceLock(printer_, &lock));
}

TEST_F(QueueFactsTest, BorderlessFormsAndDatatypeCount) {
  EXPECT_FALSE(CVXCommon::IsBorderlessForm(u"A4 Borderless"));
  const wchar_t* key = nullptr;
  (void)key;
  // The Borderless Forms key exists from the start, yet while it is empty no form matches.
  EXPECT_TRUE(sim::machine().RegistryKeyExists(
      HKEY_LOCAL_MACHINE, u"Software\\Corvantis\\VX Unidrv\\Borderless Forms"));
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE,
                                  u"Software\\Corvantis\\VX Unidrv\\Borderless Forms",
                                  u"A4 Borderless", REG_DWORD, sim::DwordBytes(0));
  // A listed form matches in any case even though its DWORD is 0, so the value's presence counts,
  // not its number.
  EXPECT_TRUE(CVXCommon::IsBorderlessForm(u"a4 borderless"));
  EXPECT_FALSE(CVXCommon::IsBorderlessForm(u""));

  // The simulated winprint processor offers five datatypes; an empty or unknown name gives 0.
  EXPECT_EQ(CVXCommon::CountPrintProcessorDatatypes(nullptr, u"winprint"), 5u);
  EXPECT_EQ(CVXCommon::CountPrintProcessorDatatypes(nullptr, u""), 0u);
  EXPECT_EQ(CVXCommon::CountPrintProcessorDatatypes(nullptr, u"unknown"), 0u);
}

TEST_F(QueueFactsTest, DriverFiles) {
  std::u16string path;
  // A name without extension finds the driver file, returned under the driver directory with its
  // installed name. A null name returns the directory itself, and an unknown name fails.
  ASSERT_TRUE(CVXCommon::FindDriverFile(printer_, u"kvstrs01", &path));
  EXPECT_EQ(path, dir_ + u"\\KVSTRS01.DLL");
  ASSERT_TRUE(CVXCommon::FindDriverFile(printer_, nullptr, &path));
  EXPECT_EQ(path, dir_);
  EXPECT_FALSE(CVXCommon::FindDriverFile(printer_, u"nothing", &path));
}

}  // namespace
