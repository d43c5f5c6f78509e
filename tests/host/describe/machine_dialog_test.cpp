// The manual-duplex dialog component of a machine description: installed in the driver's folder,
// shown back with what it was handed, and mistakes named by their path.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "host/describe/machine_description.h"
#include "platform/sim/duplex_dialog_fake.h"
#include "platform/sim/machine.h"
#include "support/sim_fixture.h"

namespace {

using nlohmann::json;

// Every load in a test writes into the same setup and error, so a later load replaces what an
// earlier one installed, as the empty description at the end of the first test shows.
class MachineDialogTest : public SimTest {
 protected:
  host::MachineSetup setup;
  std::string error;
};

TEST_F(MachineDialogTest, ComponentLoadsAndShowsBack) {
  // Without a "file" key the dialog is installed as KVEVNT01.DLL in the driver directory; "answer"
  // and "exports" come back as the dialog's answer and exportsDialog.
  const json outside = {{"duplexDialog", {{"answer", 1}, {"exports", false}}}};
  ASSERT_TRUE(host::LoadMachineDescription(json{{"outside", outside}}.dump(), &setup, &error))
      << error;
  const auto dialog = sim::InstalledDuplexDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->answer, 1);
  EXPECT_FALSE(dialog->exportsDialog);
  EXPECT_EQ(sim::InstalledDuplexDialogPath(), sim::machine().DriverDirectory() + u"\\KVEVNT01.DLL");
  EXPECT_TRUE(sim::machine().FileBytes(sim::InstalledDuplexDialogPath()).has_value());
  EXPECT_EQ(json::parse(host::DescribeMachine(setup).dump())["outside"], outside);

  // Another file name, and a recorded call shown by its fields.
  const json named = {{"duplexDialog", {{"file", "KVDLG.DLL"}, {"answer", 0}, {"exports", true}}}};
  ASSERT_TRUE(host::LoadMachineDescription(json{{"outside", named}}.dump(), &setup, &error));
  sim::DuplexDialogFake::Call call;
  // The record is sized and zero-filled first, so every field not written below reads as zero;
  // sizeof path includes the UTF-16 terminator, so the path is terminated inside the record.
  call.record.assign(sim::kDuplexDialogRecordBytes, 0);
  const char16_t path[] = u"C:\\S.DLL";
  std::memcpy(call.record.data(), path, sizeof path);
  // Six 32-bit values 0 to 5 go to bytes 1536, 1540, up to 1556, in host byte order, and come back
  // as the steps array [0,1,2,3,4,5]; byte 1560, right after them, comes back as manualDuplex.
  for (uint32_t i = 0; i < 6; ++i) std::memcpy(call.record.data() + 1536 + 4 * i, &(i), 4);
  call.record[1560] = 1;
  call.mode = 1;
  sim::InstalledDuplexDialog()->calls.push_back(call);
  // The result is dumped and parsed again, so the comparison is made on the JSON text a caller
  // would get.
  const json shown = json::parse(host::DescribeMachine(setup).dump())["outside"];
  EXPECT_EQ(shown["duplexDialog"], named["duplexDialog"]);
  ASSERT_EQ(shown["duplexDialogCalls"].size(), 1u);
  EXPECT_EQ(shown["duplexDialogCalls"][0]["steps"], json({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(shown["duplexDialogCalls"][0]["stringComponent"], "C:\\S.DLL");
  EXPECT_EQ(shown["duplexDialogCalls"][0]["manualDuplex"], 1);
  // What was shown loads again: the calls are a record, not set-up.
  ASSERT_TRUE(host::LoadMachineDescription(json{{"outside", shown}}.dump(), &setup, &error))
      << error;
  // Loading the description that was shown, which still carries duplexDialogCalls, leaves the
  // installed dialog with no calls, so recorded calls are output only and never become set-up.
  EXPECT_TRUE(sim::InstalledDuplexDialog()->calls.empty());

  // An empty description removes the dialog component entirely.
  ASSERT_TRUE(host::LoadMachineDescription("{}", &setup, &error));
  EXPECT_EQ(sim::InstalledDuplexDialog(), nullptr);
}

TEST_F(MachineDialogTest, MistakesNameTheirPath) {
  struct Case {
    const char* outside;
    const char* error;
  } cases[] = {
      {R"({"duplexDialog": true})", "$.outside.duplexDialog: expected an object"},
      {R"({"duplexDialog": {"answer": 2}})", "$.outside[\"duplexDialog.answer\"]: expected 0 or 1"},
      {R"({"duplexDialog": {"exports": 1}})",
       "$.outside[\"duplexDialog.exports\"]: expected true or false"},
      {R"({"duplexDialog": {"file": "..\\x.dll"}})",
       "$.outside[\"duplexDialog.file\"]: expected a file name without a folder"},
      {R"({"duplexDialog": {"shown": 1}})", "$.outside[\"duplexDialog.shown\"]: unknown key"},
  };
  // Each fragment becomes the value of "outside", and the expected message is matched as a
  // substring of error; dotted keys are named in bracketed, quoted form, for example
  // $.outside["duplexDialog.answer"].
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"outside": )") + c.outside + "}";
    EXPECT_FALSE(host::LoadMachineDescription(text, &setup, &error)) << c.outside;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
