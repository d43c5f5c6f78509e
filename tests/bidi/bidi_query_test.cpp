// The bidi settings helper against the simulated device-query components: the components a
// driver must have, the setup module, the query's order and the console localisation, the
// serial number and the device-id store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bidi/bidi_settings_helper.h"
#include "platform/com_runtime.h"
#include "platform/device_query.h"
#include "platform/modules.h"
#include "platform/network_discovery.h"
#include "platform/process.h"
#include "platform/sim/device_query_fake.h"
#include "platform/sim/mini_installer_fake.h"
#include "platform/sim/network_discovery_fake.h"
#include "platform/text_codec.h"
#include "settings/com_init.h"
#include "support/sim_fixture.h"

namespace {

// These are the OIDs the fake device answers for the serial number, the device id and the console
// localisation; the helper's batch asks for all three.
constexpr const char16_t* kSerialOid = u"1.3.6.1.4.1.77.2.3.9.4.2.1.1.3.3.0";
constexpr const char16_t* kDeviceIdOid = u"1.3.6.1.4.1.77.2.3.9.1.1.7.0";
constexpr const char16_t* kLocalisationOid = u"1.3.6.1.2.1.43.5.1.1.10.1";
// A driver must list these six dependent files for the helper to query. Each test starts from a
// driver that lists all of them in the driver folder.
const std::vector<std::u16string> kAllComponents = {u"kvbproPS.dll", u"kvbpro.exe", u"kvbmiapi.dll",
                                                    u"Kvboidps.dll", u"Kvboid.dll", u"KVBMINI.DLL"};

// Four little-endian bytes tagged type 2 with a zero result; Integer(1234) gives {0xD2, 0x04, 0,
// 0}.
sim::DeviceAnswer Integer(DWORD value) {
  return {2, {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)}, 0};
}

class BidiQueryTest : public OfficeQueueTest {
 protected:
  void SetUp() override {
    // The base fixture runs first, so the queue exists before Install attaches the driver and the
    // fakes.
    OfficeQueueTest::SetUp();
    Install();
  }
  // The driver with every component, the components and a device that answers.
  void Install() {
    Driver(kAllComponents);
    discovery_ = sim::InstallNetworkDiscovery();
    // The module file is lower case while the dependent list names KVBMINI.DLL, so a query that
    // runs shows the name is matched without case.
    mini_ = sim::InstallMiniInstaller(MiniPath());
    sim::DeviceQueryFake device;
    device.answers[kSerialOid] = sim::DeviceText("ABC");
    // The device id comes back as ten bytes of text with no terminator; the stored value has one
    // added.
    device.answers[kDeviceIdOid] = {4, {'M', 'F', 'G', ':', 'K', 'V', ';', 'C', 'M', 'D'}, 0};
    // The localisation already reads 1, so the default query needs no write.
    device.answers[kLocalisationOid] = Integer(1);
    device_ = sim::InstallDeviceQuery(device);
  }
  static std::u16string MiniPath() { return sim::machine().DriverDirectory() + u"\\kvbmini.dll"; }
  // Dependent files in the driver's folder unless they carry a path of their own.
  static void Driver(const std::vector<std::u16string>& files) {
    sim::DriverConfig driver;
    for (const auto& f : files)
      driver.dependentFiles.push_back(
          f.find(u'\\') == std::u16string::npos ? sim::machine().DriverDirectory() + u"\\" + f : f);
    sim::machine().Spooler().drivers[u"KV PS Driver"] = driver;
  }
  // Removing a class makes its creation fail during the next query.
  static void Uninstall(const CLSID& clsid) { sim::machine().Com().components.erase(clsid); }
  std::u16string Serial() { return kv::SerialNumberFromDevice(printer_); }
  // Collects the OIDs of every exchange in one direction, in the order sent; Sent(true) gives all
  // writes.
  std::vector<std::u16string> Sent(bool write) const {
    std::vector<std::u16string> out;
    for (const auto& e : device_->exchanges)
      if (e.write == write)
        for (const auto& oid : e.oids) out.push_back(oid);
    return out;
  }
  // Absent when the helper stored no device id.
  std::optional<sim::RegistryValue> DeviceIdValue() const {
    return sim::machine().PrinterValueAt(u"Office", u"PrinterDriverData", u"VXSTSSTR");
  }

 public:
  // These are public because the case lambdas reach them through a BidiQueryTest reference, which
  // protected access from the derived test classes would not allow.
  std::shared_ptr<sim::NetworkDiscoveryFake> discovery_;
  std::shared_ptr<sim::MiniInstallerFake> mini_;
  std::shared_ptr<sim::DeviceQueryFake> device_;
};

TEST_F(BidiQueryTest, SerialNumberInBothTextFormsAndTheBatchOrder) {
  EXPECT_EQ(Serial(), u"ABC");
  // The thread's COM record stays with the process; everything else goes with the helper.
  const long records = kv::LiveBlocks(kv::AllocKind::Record);
  const long objects = kv::LiveBlocks(kv::AllocKind::Object);
  ASSERT_EQ(device_->exchanges.size(), 2u);  // the localisation read, then one batch
  const auto& batch = device_->exchanges[1].oids;
  // Three fixed items come first, then the localisation, the device id and the serial, all in one
  // read.
  EXPECT_EQ(batch, (std::vector<std::u16string>{u"1.3.3.1.33", u"1.1.2.109", u"1.4.1.2.40",
                                                kLocalisationOid, kDeviceIdOid, kSerialOid}));
  // The session is opened on the queue's name and configured, and the request is cleared last.
  EXPECT_EQ(device_->calls.front(), "Open Office");
  EXPECT_EQ(device_->calls[1], "Configure 0 0 1 -1 -1 -1 -1");
  EXPECT_EQ(device_->calls.back(), "Clear");
  // Every session and request object has been released.
  EXPECT_EQ(device_->liveObjects, 0);
  // The network lookup is asked once per query.
  EXPECT_EQ(discovery_->asked.size(), 1u);

  // 2, 78, then UTF-16 units and a zero unit.
  device_->answers[kSerialOid] = {4, {2, 78, 'A', 0, 'B', 0, 'C', 0, 0, 0}, 0};
  EXPECT_EQ(Serial(), u"ABC");
  // Only text is a serial number; an item without a value gives none.
  device_->answers[kSerialOid] = Integer(1234);
  EXPECT_EQ(Serial(), u"");
  // A non-zero item result gives no value even though bytes are present.
  device_->answers[kSerialOid] = {4, {'X'}, 5};
  EXPECT_EQ(Serial(), u"");
  // Three more queries leave the live counts at the baseline, so no allocation is kept from one
  // query to the next.
  EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Record), records);
  EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Object), objects);
  EXPECT_EQ(sim::machine().Com().liveTaskBlocks, 0);
}

TEST_F(BidiQueryTest, ConsoleLocalisationIsSwitchedToOneAndBack) {
  // A localisation other than 1 forces a write of 1 before the batch and a write of the old value
  // after it.
  device_->answers[kLocalisationOid] = Integer(3);
  EXPECT_EQ(Serial(), u"ABC");
  // The four exchanges are: read, write 1, batch, write back.
  ASSERT_EQ(device_->exchanges.size(), 4u);
  const auto& before = device_->exchanges[1];
  const auto& after = device_->exchanges[3];
  EXPECT_TRUE(before.write);
  EXPECT_EQ(before.oids, std::vector<std::u16string>{kLocalisationOid});
  EXPECT_EQ(before.values[0].bytes, Integer(1).bytes);
  EXPECT_EQ(before.values[0].type, 2);
  EXPECT_FALSE(device_->exchanges[2].write);
  EXPECT_TRUE(after.write);
  EXPECT_EQ(after.oids, std::vector<std::u16string>{kLocalisationOid});
  EXPECT_EQ(after.values[0].bytes, Integer(3).bytes);
  // The fake device ends with the value it started with.
  EXPECT_EQ(device_->answers[kLocalisationOid].bytes, Integer(3).bytes);

  // One that already reads 1, or reads nothing, is not written.
  for (auto answer : {Integer(1), sim::DeviceAnswer{2, {}, E_FAIL}}) {
    device_->exchanges.clear();
    device_->answers[kLocalisationOid] = answer;
    EXPECT_EQ(Serial(), u"ABC");
    EXPECT_TRUE(Sent(true).empty());
  }
}

TEST_F(BidiQueryTest, LocalisationIsRestoredWhenTheQueryFailsAfterTheSwitch) {
  device_->answers[kLocalisationOid] = Integer(3);
  // The serial item fails after the switch to 1 has been written.
  device_->valueFailures[kSerialOid] = E_FAIL;
  EXPECT_EQ(Serial(), u"");
  ASSERT_EQ(device_->exchanges.size(), 4u);
  // The restore write of 3 is still the last exchange; after it the request is cleared and the
  // session closed.
  EXPECT_TRUE(device_->exchanges.back().write);
  EXPECT_EQ(device_->exchanges.back().values[0].bytes, Integer(3).bytes);
  EXPECT_EQ(device_->answers[kLocalisationOid].bytes, Integer(3).bytes);
  EXPECT_EQ(device_->calls.back(), "Clear");
  EXPECT_NE(std::find(device_->calls.begin(), device_->calls.end(), "Close"), device_->calls.end());
  EXPECT_EQ(device_->liveObjects, 0);
  EXPECT_FALSE(DeviceIdValue());  // a failed query stores nothing
}

TEST_F(BidiQueryTest, FailedStepsEndTheQueryWithoutAWrite) {
  struct Case {
    const char* what;
    std::function<void(BidiQueryTest&)> arrange;
  } cases[] = {
      {"open refused", [](BidiQueryTest& t) { t.device_->openResult = E_FAIL; }},
      {"no session", [](BidiQueryTest&) { Uninstall(CLSID_VXDeviceQuerySession); }},
      {"no request", [](BidiQueryTest&) { Uninstall(CLSID_VXDeviceQueryRequest); }},
      {"no discovery component", [](BidiQueryTest&) { Uninstall(CLSID_VXNetworkDiscovery); }},
  };
  // Each case rebuilds the components from scratch, then arranges one failure before the query.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::machine().Com().components.clear();
    Install();
    // With localisation 3 a write would be needed, so an empty Sent(true) shows that each failure
    // ends the query before the switch.
    device_->answers[kLocalisationOid] = Integer(3);
    c.arrange(*this);
    EXPECT_EQ(Serial(), u"");
    EXPECT_TRUE(Sent(true).empty());
    EXPECT_EQ(device_->liveObjects, 0);
    EXPECT_FALSE(DeviceIdValue());
  }
}

TEST_F(BidiQueryTest, NoQueryWithoutTheDriversComponents) {
  const std::u16string mini = u"KVBMINI.DLL";
  struct Case {
    std::vector<std::u16string> files;
    bool queried;
  } cases[] = {
      {{u"kvbproPS.dll", u"kvbpro.dll", u"kvbmiapi.dll", u"Kvboidps.dll", u"Kvboid.exe", mini},
       true},
      {{u"kvbproPS.dll", u"kvbpro.dll", u"kvbmiapi.dll", u"Kvboidps.dll", mini}, false},
      {{u"kvbproPS.dll", u"kvbmiapi.dll", u"Kvboidps.dll", u"Kvboid.exe", mini}, false},
      {{u"kvbpro.exe", u"kvbmiapi.dll", u"Kvboidps.dll", u"Kvboid.exe", mini}, false},
      {{u"kvbproPS.dll", u"kvbpro.exe", u"Kvboidps.dll", u"Kvboid.exe", mini}, false},
      {{u"kvbproPS.dll", u"kvbpro.exe", u"kvbmiapi.dll", u"Kvboid.exe", mini}, false},
      // Names are found ignoring case, and inside full paths of another folder.
      {{u"D:\\bidi\\KVBPROPS.DLL", u"D:\\bidi\\KVBPRO.EXE", u"d:\\x\\kvbmiapi.dll",
        u"D:\\KVBOIDPS.DLL", u"D:\\kvboid.dll", u"D:\\bidi\\kvbmini.dll"},
       true},
      // Without the setup module listed nothing is asked either.
      {{u"kvbproPS.dll", u"kvbpro.exe", u"kvbmiapi.dll", u"Kvboidps.dll", u"Kvboid.exe"}, false},
  };
  // The first case lists kvbpro.dll and Kvboid.exe and still queries. Each of the next five leaves
  // out one required file and must not query.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Calls are cleared for each case, so an empty list proves this driver led to no query.
    device_->calls.clear();
    Driver(cases[i].files);
    EXPECT_EQ(Serial(), cases[i].queried ? u"ABC" : u"");
    EXPECT_EQ(!device_->calls.empty(), cases[i].queried);
  }
  // The first 60 dependent files are looked at.
  std::vector<std::u16string> files(60, u"other.dll");
  files.insert(files.end(), kAllComponents.begin(), kAllComponents.end());
  Driver(files);
  device_->calls.clear();
  EXPECT_EQ(Serial(), u"");
  EXPECT_TRUE(device_->calls.empty());
}

TEST_F(BidiQueryTest, SetupModuleAnswersDecideTheQuery) {
  // Every setup-module call must receive the low 32 bits of the printer handle as its first
  // argument.
  const DWORD low32 = static_cast<DWORD>(reinterpret_cast<uintptr_t>(printer_));
  struct Case {
    sim::MiniInstallerFake config;
    bool queried;
    std::vector<std::string> entries;
  } cases[] = {
      {{0, true, true}, true, {"InitializeMiniInstaller", "KillMiniInstaller"}},
      {{1, true, true}, true, {"InitializeMiniInstaller", "KillMiniInstaller"}},
      {{2, true, true}, false, {"InitializeMiniInstaller"}},
      {{0, false, false}, false, {}},
      {{0, true, false}, true, {"InitializeMiniInstaller"}},  // no Kill: unloaded all the same
  };
  // A first setting of 0 or 1 lets the query run, and 2 stops it after InitializeMiniInstaller.
  // With the second setting false no entry is called and nothing is queried. With the third false,
  // KillMiniInstaller is not called but the query still runs.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // A fresh setup module for each case, so its call list holds only this query's calls.
    mini_ = sim::InstallMiniInstaller(MiniPath(), cases[i].config);
    device_->calls.clear();
    EXPECT_EQ(Serial(), cases[i].queried ? u"ABC" : u"");
    EXPECT_EQ(!device_->calls.empty(), cases[i].queried);
    std::vector<std::string> entries;
    for (const auto& call : mini_->calls) {
      entries.push_back(call.entry);
      EXPECT_EQ(call.printer, low32);
      EXPECT_EQ(call.second, 0u);
      EXPECT_EQ(call.third, 1u);
    }
    EXPECT_EQ(entries, cases[i].entries);
    // The module's reference count is back to zero after each query, with or without
    // KillMiniInstaller.
    EXPECT_EQ(sim::machine().Resources().References(MiniPath()), 0);
  }
  // A listed module that is not there does not stop the query.
  sim::machine().Resources().codeModules.clear();
  EXPECT_EQ(Serial(), u"ABC");
}

TEST_F(BidiQueryTest, DeviceIdIsStoredWithATrailingZero) {
  EXPECT_EQ(Serial(), u"ABC");
  const auto value = DeviceIdValue();
  ASSERT_TRUE(value);
  // The value is stored as REG_BINARY: the device's ten bytes of text plus one zero byte, 11 in
  // all.
  EXPECT_EQ(value->type, REG_BINARY);
  ASSERT_EQ(value->data.size(), 11u);
  EXPECT_EQ(std::string(value->data.begin(), value->data.end() - 1), "MFG:KV;CMD");
  EXPECT_EQ(value->data.back(), 0);
}

TEST_F(BidiQueryTest, RefusedDeviceIdWriteIsRetriedWithFullAccessOnlyOutsideTheSpooler) {
  // Writing printer data needs administration here. The value ends up stored only when the user
  // may administer and the process is not spoolsv.exe or PrintIsolationHost.exe.
  struct Case {
    const char16_t* image;
    bool mayAdminister;
    bool stored;
  } cases[] = {
      {u"C:\\Program Files\\Office\\writer.exe", true, true},
      {u"C:\\Program Files\\Office\\writer.exe", false, false},
      {u"C:\\Windows\\System32\\spoolsv.exe", true, false},
      {u"C:\\Windows\\System32\\PrintIsolationHost.exe", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf8(c.image));
    // The machine and the cached environment are reset so that the new process image is seen.
    sim::machine().Reset();
    kv::ResetEnvironmentForTesting();
    sim::machine().SetProcessImage(c.image);
    sim::PrinterConfig config;
    config.name = u"Office";
    config.dataWriteNeedsAdmin = true;
    config.userMayAdminister = c.mayAdminister;
    sim::machine().AddPrinter(config);
    ASSERT_TRUE(OpenPrinterW(u"Office", &printer_, nullptr));
    Install();
    // Counted after Install, so any handle the retry opens must be closed by the time the query
    // returns.
    const size_t handles = sim::machine().OpenHandleCount();
    EXPECT_EQ(Serial(), u"ABC");
    EXPECT_EQ(DeviceIdValue().has_value(), c.stored);
    if (c.stored) {
      EXPECT_EQ(DeviceIdValue()->data.size(), 11u);
    }
    EXPECT_EQ(sim::machine().OpenHandleCount(), handles);
    ClosePrinter(printer_);
    printer_ = nullptr;
  }
}

TEST_F(BidiQueryTest, ComIsInitialisedAndReleasedOncePerQuery) {
  const DWORD thread = GetCurrentThreadId();
  // An apartment of the other model already on the thread: the query joins it.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  kv::COMWrapper* wrapper = kv::COMInitSingleton::Instance().ThreadWrapper();
  ASSERT_NE(wrapper, nullptr);
  const size_t depth = wrapper->Depth();
  EXPECT_EQ(Serial(), u"ABC");
  // After the query only the test's initialisation remains; the query gave back its own.
  EXPECT_EQ(sim::machine().Com().InitCount(thread), 1);
  // The wrapper's nesting depth is back where it was.
  EXPECT_EQ(wrapper->Depth(), depth);
  CoUninitialize();
  EXPECT_EQ(Serial(), u"ABC");
  // After the test's CoUninitialize, a query on its own leaves the thread with no initialisation.
  EXPECT_EQ(sim::machine().Com().InitCount(thread), 0);
}

}  // namespace

namespace {

// The vtable slot of a virtual method, from its member pointer as the Itanium C++ ABI lays it
// out (1 + the slot's byte offset).
template <typename Member>
size_t SlotOf(Member member) {
  // Holds the two words of a member pointer: for a virtual method, ptr is one more than the slot's
  // byte offset and adjust is the this-adjustment. With 8-byte pointers slot 3 is stored as 25,
  // and (25 - 1) / 8 gives 3.
  struct {
    uintptr_t ptr;
    ptrdiff_t adjust;
  } raw;
  // Refuses to compile where a member pointer is not this two-word size.
  static_assert(sizeof(Member) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof raw);
  return (raw.ptr - 1) / sizeof(void*);
}

TEST(DeviceQueryInterfaces, MethodsSitAtTheComponentsSlots) {
  // The components expect the methods at these slots; reordering or inserting a declaration in an
  // interface would shift them.
  EXPECT_EQ(SlotOf(&IVXDeviceQuerySession::Open), 3u);
  EXPECT_EQ(SlotOf(&IVXDeviceQuerySession::SendRead), 5u);
  EXPECT_EQ(SlotOf(&IVXDeviceQuerySession::SendWrite), 7u);
  EXPECT_EQ(SlotOf(&IVXDeviceQuerySession::Close), 8u);
  EXPECT_EQ(SlotOf(&IVXDeviceQuerySession::Configure), 9u);
  EXPECT_EQ(SlotOf(&IVXDeviceQueryRequest::SetItemOid), 6u);
  EXPECT_EQ(SlotOf(&IVXDeviceQueryRequest::Clear), 8u);
  EXPECT_EQ(SlotOf(&IVXDeviceQueryRequest::SetItemValue), 13u);
  EXPECT_EQ(SlotOf(&IVXDeviceQueryRequest::GetItemValue), 14u);
  EXPECT_EQ(SlotOf(&IVXDeviceQueryRequest::GetItemStatus), 18u);
  EXPECT_EQ(SlotOf(&IVXNetworkDiscovery::FindDevice), 3u);
}

}  // namespace
