/*
 * Tests the manual-duplex dialog: RunManualDuplexDialogStep loads the dialog component from the
 * driver's dependent files, fills a record with component paths, chosen step numbers and the
 * printer handle, calls it, and frees it unless it answers 1. Other cases cover when no dialog is
 * shown, the marker removed from or added to the job's parameters, the stored-job dialog data and
 * the escape that takes a state block. The fixture's per-job record, settings, simulated spooler
 * job kJob and SESSIONNAME are shared by each step, and the input block is built by writing 32-bit
 * values at fixed offsets.
 */
#include "jobstream/manual_duplex_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/environment_vars.h"
#include "platform/modules.h"
#include "platform/sim/duplex_dialog_fake.h"
#include "platform/text_codec.h"
#include "support/writer_fixture.h"

namespace {

constexpr DWORD kJob = 12;

class DialogTest : public WriterTest {
 protected:
  // Registers a driver whose dependent files include the dialog, strings and user components,
  // names the computer PC07 and submits job kJob as EMF from that machine.
  void SetUp() override {
    WriterTest::SetUp();
    dir_ = sim::machine().DriverDirectory();
    sim::DriverConfig driver;
    driver.driverPath = dir_ + u"\\PSCRIPT5.DLL";
    driver.dependentFiles = {dir_ + u"\\kvrend01.dll", dir_ + u"\\KVEVNT01.DLL",
                             dir_ + u"\\KVSTRS01.DLL", dir_ + u"\\KVUSER01.DLL"};
    sim::machine().Spooler().drivers[u"KV PS Driver"] = driver;
    sim::machine().SetRegistryValue(
        HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
        u"ComputerName", REG_SZ, sim::SzBytes(u"PC07"));
    // Lowercase \\pc07 still matches the computer name PC07, as the first test shows by getting
    // its dialog.
    Job(u"\\\\pc07", u"NT EMF 1.008", u"");
    record_.jobId = kJob;
    record_.manualDuplexPending = 1;
    S().Set<"manualDuplex">(1);
    // Steps 100 to 123, so the numbers copied into the dialog record show which indices were
    // chosen.
    for (uint32_t i = 0; i < 24; ++i) S().Set<"manualDuplexSteps">(100 + i, i);
    fake_ = sim::InstallDuplexDialog(dir_ + u"\\KVEVNT01.DLL");
    input_.assign(kv::kDialogInputBytes, 0);
    Put(28, 1);    // manual duplex
    Put16(32, 1);  // portrait
    Put(44, 1);    // dialog requested
  }
  void Job(std::u16string machine, std::u16string datatype, std::u16string parameters) {
    sim::JobConfig job;
    job.machineName = std::move(machine);
    job.userName = u"jdoe";
    job.datatype = std::move(datatype);
    job.parameters = std::move(parameters);
    sim::machine().Spooler().jobs[u"Office"][kJob] = job;
  }
  void Put(size_t at, DWORD v) { std::memcpy(input_.data() + at, &v, 4); }
  void Put16(size_t at, uint16_t v) { std::memcpy(input_.data() + at, &v, 2); }
  DWORD Get(const std::vector<BYTE>& bytes, size_t at) {
    DWORD v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  // Reads a zero-terminated UTF-16 string in place, so the bytes must hold a terminator.
  std::u16string Wide(const std::vector<BYTE>& bytes, size_t at) {
    const auto* p = reinterpret_cast<const char16_t*>(bytes.data() + at);
    return std::u16string(p, std::char_traits<char16_t>::length(p));
  }
  // Counts entries of one call name in the simulated loader log.
  size_t Calls(const std::string& call) {
    size_t n = 0;
    for (const auto& c : sim::machine().Resources().calls) n += c.call == call;
    return n;
  }
  std::u16string dir_;
  std::shared_ptr<sim::DuplexDialogFake> fake_;
  std::vector<BYTE> input_;
};

TEST_F(DialogTest, DialogComponentSeesTheRecord) {
  EXPECT_EQ(kv::RunManualDuplexDialogStep(record_, S(), printer_, input_.data()), 1);
  ASSERT_EQ(fake_->calls.size(), 1u);
  const auto& call = fake_->calls[0];
  ASSERT_EQ(call.record.size(), kv::kDialogRecordBytes);
  EXPECT_EQ(call.mode, 1u);
  const auto& loads = sim::machine().Resources().calls;
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.front().call, "LoadLibrary");
  EXPECT_EQ(loads.front().path, dir_ + u"\\KVEVNT01.DLL");
  EXPECT_EQ(call.module, loads.front().module);
  // Face down without rotation: numbers 0 and 1 of each step.
  const DWORD steps[] = {100, 101, 108, 109, 116, 117};
  // The chosen entries are indices 0, 1, 8, 9, 16 and 17: two from each group of eight.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Get(call.record, 1536 + 4 * i), steps[i]) << i;
  EXPECT_EQ(Get(call.record, 1560), 1u);
  // Offsets 0 and 1024 carry the full paths of the strings and user components from the dependent
  // files; 512 stays empty.
  EXPECT_EQ(Wide(call.record, 0), dir_ + u"\\KVSTRS01.DLL");
  EXPECT_EQ(Wide(call.record, 1024), dir_ + u"\\KVUSER01.DLL");
  EXPECT_EQ(Wide(call.record, 512), u"");
  HANDLE handle;
  // The printer handle is copied bytewise from offset 1576.
  std::memcpy(&handle, call.record.data() + 1576, sizeof handle);
  EXPECT_EQ(handle, printer_);
  EXPECT_EQ(Get(input_, 44), 0u);  // the request was taken
  // The component answered 0: the plug-in unloads it.
  EXPECT_EQ(Calls("FreeLibrary"), 1u);
  // Loading and freeing once brings the reference count back to zero.
  EXPECT_EQ(sim::machine().Resources().References(dir_ + u"\\KVEVNT01.DLL"), 0);
}

TEST_F(DialogTest, ComponentThatAnswersOneIsNeverFreed) {
  fake_->answer = 1;
  S().Set<"faceUpOutput">(1);
  record_.manualDuplexRotate = 1;
  S().Set<"pagesPerSheetIndex">(1);  // portrait, flip 0, one up: rotated
  kv::RunManualDuplexDialogStep(record_, S(), printer_, input_.data());
  ASSERT_EQ(fake_->calls.size(), 1u);
  // Face up with rotation selects entry 6 as the first step.
  EXPECT_EQ(Get(fake_->calls[0].record, 1536), 106u);  // face up with rotation
  EXPECT_EQ(Calls("FreeLibrary"), 0u);
  // The module stays loaded with one reference.
  EXPECT_EQ(sim::machine().Resources().References(dir_ + u"\\KVEVNT01.DLL"), 1);
}

TEST_F(DialogTest, WithoutTheExportNothingIsShownAndTheComponentIsFreed) {
  // Even without the export the component is loaded once and freed once.
  fake_ = sim::InstallDuplexDialog(dir_ + u"\\KVEVNT01.DLL", {.exportsDialog = false});
  kv::RunManualDuplexDialogStep(record_, S(), printer_, input_.data());
  EXPECT_EQ(Calls("LoadLibrary"), 1u);
  EXPECT_EQ(Calls("FreeLibrary"), 1u);
}

TEST_F(DialogTest, WhenNoDialogIsShown) {
  const struct {
    const char* what;
    std::u16string machine, datatype, parameters;
    DWORD request, manualDuplex, secondPass, modal;
    const char16_t* session;
    bool shown;
  } cases[] = {
      {"plain", u"\\\\PC07", u"NT EMF 1.008", u"", 1, 1, 0, 0, nullptr, true},
      {"other computer", u"\\\\PC99", u"NT EMF 1.008", u"", 1, 1, 0, 0, nullptr, false},
      {"raw job", u"\\\\PC07", u"RAW", u"", 1, 1, 0, 0, nullptr, false},
      {"text job", u"\\\\PC07", u"text", u"", 1, 1, 0, 0, nullptr, false},
      {"marker", u"\\\\PC07", u"NT EMF 1.008", u"/d= MDDisplayed", 1, 1, 0, 0, nullptr, false},
      {"ica", u"\\\\PC07", u"NT EMF 1.008", u"", 1, 1, 0, 0, u"ICA-tcp#3", false},
      {"rdp", u"\\\\PC07", u"NT EMF 1.008", u"", 1, 1, 0, 0, u"RDP-Tcp#1", true},
      {"no request", u"\\\\PC07", u"NT EMF 1.008", u"", 0, 1, 0, 0, nullptr, false},
      {"no manual duplex", u"\\\\PC07", u"NT EMF 1.008", u"", 1, 0, 0, 0, nullptr, false},
      {"modal first pass", u"\\\\PC07", u"NT EMF 1.008", u"", 1, 1, 0, 1, nullptr, false},
      {"modal second pass", u"\\\\PC07", u"NT EMF 1.008", u"", 1, 1, 1, 1, nullptr, true},
  };
  for (const auto& c : cases) {
    fake_->calls.clear();
    Job(c.machine, c.datatype, c.parameters);
    Put(44, c.request);
    Put(28, c.manualDuplex);
    Put(40, c.secondPass);
    record_.manualDuplexDialogModal = c.modal;
    // Pending is set again each case; the step clears it only on a second pass, shown or not.
    record_.manualDuplexPending = 1;
    // An ICA session name suppresses the dialog while an RDP one does not.
    if (c.session)
      SetEnvironmentVariableW(u"SESSIONNAME", c.session);
    else
      SetEnvironmentVariableW(u"SESSIONNAME", nullptr);
    EXPECT_EQ(kv::RunManualDuplexDialogStep(record_, S(), printer_, input_.data()), 1);
    EXPECT_EQ(fake_->calls.size(), c.shown ? 1u : 0u) << c.what;
    EXPECT_EQ(record_.manualDuplexPending, c.secondPass ? 0u : 1u) << c.what;
  }
  SetEnvironmentVariableW(u"SESSIONNAME", nullptr);
}

TEST_F(DialogTest, MarkerIsRemovedAndTheRestKept) {
  Job(u"\\\\PC07", u"NT EMF 1.008", u"copies=2 /d= MDDisplayed tray=3");
  kv::RunManualDuplexDialogStep(record_, S(), printer_, input_.data());
  EXPECT_TRUE(fake_->calls.empty());
  const auto& job = sim::machine().Spooler().jobs[u"Office"][kJob];
  // The marker is cut out alone, so the spaces on both sides remain and the owner is kept.
  EXPECT_EQ(job.parameters, u"copies=2  tray=3");
  EXPECT_EQ(job.userName, u"jdoe");
}

TEST_F(DialogTest, ComponentOnlyFromTheDriversFiles) {
  // With the dialog component gone from the dependent files nothing is loaded.
  sim::machine().Spooler().drivers[u"KV PS Driver"].dependentFiles = {dir_ + u"\\kvrend01.dll"};
  // Even a component of that name in the system folder is not taken.
  sim::InstallDuplexDialog(u"C:\\Windows\\System32\\KVEVNT01.DLL");
  kv::RunManualDuplexDialogStep(record_, S(), printer_, input_.data());
  EXPECT_EQ(Calls("LoadLibrary"), 0u);
}

TEST_F(DialogTest, RemoteSessionMarkerAddedOnce) {
  Job(u"\\\\PC07", u"NT EMF 1.008", u"copies=2");
  // The call returns false until the session is remote and the platform is 5.2; with the ini file
  // written as well, it returns true.
  EXPECT_FALSE(kv::MarkRemoteSessionJob(printer_, kJob));  // not a remote session
  sim::machine().User().remoteSession = true;
  EXPECT_FALSE(kv::MarkRemoteSessionJob(printer_, kJob));  // not platform 5.2
  sim::machine().SetVersion({5, 2, 3790, 1});
  sim::machine().PutFile(u"C:\\Windows\\vxmnwun.ini",
                         "[NWUSERNAME]\r\nNOVELL=1\r\nNWUSERNAME=netware.user\r\nNWUSERSID=" +
                             platform::Utf8(sim::machine().User().account.user.sid) + "\r\n");
  EXPECT_TRUE(kv::MarkRemoteSessionJob(printer_, kJob));
  // A second call still returns true but does not add the marker again; it is prepended with no
  // separator.
  EXPECT_TRUE(kv::MarkRemoteSessionJob(printer_, kJob));
  const auto& job = sim::machine().Spooler().jobs[u"Office"][kJob];
  EXPECT_EQ(job.parameters, u"/d= MDDisplayedcopies=2");
  EXPECT_EQ(job.userName, u"jdoe");                      // the owner is not renamed
  // An unknown job id still returns true.
  EXPECT_TRUE(kv::MarkRemoteSessionJob(printer_, 999));  // no such job: still a remote session
}

TEST_F(DialogTest, StoredJobDialogDataOnlyIntoAWholeBuffer) {
  SetEnvironmentVariableW(u"SESSIONNAME", u"ICA-tcp#1");
  // The input holds only the job id, as a 32-bit value.
  const std::vector<BYTE> input = {kJob, 0, 0, 0};
  // A buffer one byte shorter than the offset plus the record is left untouched.
  std::vector<BYTE> record(kv::kStoredJobDialogOffset + kv::kDialogRecordBytes - 1, 0xAA);
  kv::FillStoredJobDialogData(record.data(), record.size(), record_, S(), printer_, input.data(),
                              input.size());
  EXPECT_EQ(record, std::vector<BYTE>(record.size(), 0xAA));
  // At full size the step fields land 104 bytes further in than in the dialog record, while byte 0
  // and byte 104 stay filler.
  record.assign(kv::kStoredJobDialogOffset + kv::kDialogRecordBytes, 0xAA);
  kv::FillStoredJobDialogData(record.data(), record.size(), record_, S(), printer_, input.data(),
                              input.size());
  EXPECT_EQ(Get(record, 104 + 1536), 100u);
  EXPECT_EQ(Get(record, 104 + 1560), 1u);
  EXPECT_EQ(Get(record, 104 + 1584), 0u);
  EXPECT_EQ(record[0], 0xAA);
  EXPECT_EQ(record[104], 0xAA);  // only the F fields
  // A modal dialog, or neither remote nor ICA: nothing.
  SetEnvironmentVariableW(u"SESSIONNAME", nullptr);
  record.assign(record.size(), 0xAA);
  kv::FillStoredJobDialogData(record.data(), record.size(), record_, S(), printer_, input.data(),
                              input.size());
  EXPECT_EQ(record, std::vector<BYTE>(record.size(), 0xAA));
  // A remote connection whose server plays EMF back.
  S().Set<"remoteConnection">(1);
  PrinterDword(u"EmfDespoolingSetting", 1);
  kv::FillStoredJobDialogData(record.data(), record.size(), record_, S(), printer_, input.data(),
                              input.size());
  EXPECT_EQ(Get(record, 104 + 1560), 1u);
}

// A state block shorter than kStateInputBytes is ignored yet still answered with 1.
TEST_F(DialogTest, Escape3882) {
  pub_.dmDuplex = 1;
  S().Set<"manualDuplex">(0);
  std::vector<BYTE> state(kv::kStateInputBytes - 1, 0);
  const DWORD one = 1, info = 77;
  std::memcpy(state.data() + 28, &one, 4);
  EXPECT_EQ(kv::HandleManualDuplexEscape(&devobj_, record_, S(), state.data(), state.size()), 1);
  EXPECT_EQ(S().Get<"manualDuplex">(), 0u);  // too short: nothing
  EXPECT_EQ(spooled(), "");

  // At full size offset 28 sets manualDuplex, 52 gives manualDuplexInfoA and 56 simplexMultipage,
  // and with pending 0 the plain n-up definition is written.
  state.resize(kv::kStateInputBytes, 0);
  std::memcpy(state.data() + 52, &info, 4);
  std::memcpy(state.data() + 56, &one, 4);
  S().Set<"pagesPerSheetIndex">(3);
  record_.manualDuplexPending = 0;
  EXPECT_EQ(kv::HandleManualDuplexEscape(&devobj_, record_, S(), state.data(), state.size()), 1);
  EXPECT_EQ(S().Get<"manualDuplex">(), 1u);
  EXPECT_EQ(record_.manualDuplexInfoA, 77u);
  EXPECT_EQ(record_.simplexMultipage, 1u);
  EXPECT_TRUE(fake_->calls.empty());  // the dialog takes only the 64-byte form
  EXPECT_EQ(spooled(),
            "/definenup {/LH/nupshowpage ld\r\nnupv astore !/pgx_nup 0 store/pgy_nup 0 store } "
            "def\r\n");

  // The first half, portrait, 4-up: the rotated definition; and the dialog runs.
  ClearOutput();
  record_.manualDuplexPending = 1;
  // The 64-byte dialog input with pending 1 runs the dialog and writes a definition that rotates
  // by 180 degrees.
  EXPECT_EQ(kv::HandleManualDuplexEscape(&devobj_, record_, S(), input_.data(), input_.size()), 1);
  EXPECT_EQ(fake_->calls.size(), 1u);
  EXPECT_EQ(spooled().rfind("/definenup {/LH/nupshowpage ld\r\n", 0), 0u);
  EXPECT_NE(spooled().find("180 neg rotate"), std::string::npos);
}

}  // namespace
