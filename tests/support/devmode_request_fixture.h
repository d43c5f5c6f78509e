// A queue and the helpers to send DevMode requests about it: through the real plug-in loaded
// by the reference core (DevModePluginTest) or straight into the static library
// (DevModeLibraryTest, which can also start the process's facts afresh).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "host/describe/public_devmode_json.h"
#include "platform/spooler.h"
#include "settings/environment.h"
#include "support/plugin_fixture.h"

using Bytes = std::vector<BYTE>;

// Base supplies SetUp and TearDown; the derived class supplies Call. Every request points at
// pubIn_ and pubOut_, so whatever one request writes into pubOut_ is still there for the next one
// in the same test.
template <typename Base>
class DevModeRequestFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    printer_ = OpenOfficeQueue(u"IP_10.0.0.5");
    // If the queue fails to open, the assertion leaves SetUp early with printer_ null, and
    // TearDown then skips ClosePrinter.
    ASSERT_NE(printer_, nullptr);
    sim::machine().User().account.user = {u"amy", u"OFFICE", u"S-1-5-21-7-7-7-1002"};
    pubIn_ = host::DefaultPublicDevMode();
    // The output public DEVMODE starts as a copy of the input, so a mode that leaves it untouched
    // still holds the defaults.
    pubOut_ = pubIn_;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    Base::TearDown();
  }

  virtual HRESULT Call(DWORD mode, OEMDMPARAM* p) = 0;

  // The default size of 5096 matches the buffers that DefaultStored, Run and Stored allocate; `in`
  // may be null.
  HRESULT Request(DWORD mode, const BYTE* in, BYTE* out, DWORD size = 5096) {
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = printer_;
    // DevModePluginTest overwrites this with the loaded library's handle, while DevModeLibraryTest
    // passes it on unchanged.
    p.hModule = reinterpret_cast<HANDLE>(0x10000);
    p.pPublicDMIn = &pubIn_;
    p.pPublicDMOut = &pubOut_;
    p.pOEMDMIn = const_cast<BYTE*>(in);
    p.pOEMDMOut = out;
    p.cbBufSize = size;
    return Call(mode, &p);
  }

  Bytes DefaultStored() {
    Bytes out(5096, 0);
    // On failure the test is marked failed, but the zeroed buffer is still returned.
    EXPECT_EQ(Request(OEMDM_DEFAULT, nullptr, out.data()), S_OK);
    return out;
  }
  // Requests with a stored input; the working form of the answer (empty when it failed).
  Bytes Run(DWORD mode, const Bytes& in) {
    Bytes out(5096, 0);
    // An empty input is sent as a null pointer rather than a pointer to no bytes.
    if (Request(mode, in.empty() ? nullptr : in.data(), out.data()) != S_OK) return {};
    return Working(out);
  }

  static Bytes Working(const Bytes& stored) {
    kv::devmode::DevModeZLIB holder;
    bool ok = false;
    size_t length = 0;
    // The reported length is not checked; exactly kWorkingFormSize bytes are copied out whenever
    // decompression succeeds.
    const BYTE* w = holder.Decompress(stored.data(), stored.size(), &ok, &length);
    if (!w || !ok) return {};
    return Bytes(w, w + kv::devmode::kWorkingFormSize);
  }
  static Bytes Stored(const Bytes& working) {
    Bytes stored(5096, 0);
    EXPECT_TRUE(kv::devmode::StoreWorkingForm(working.data(), working.size(), stored.data(),
                                              stored.size()));
    return stored;
  }
  // A current-version record of the defaults, changed by `edit`, in stored form.
  template <typename Edit>
  Bytes Input(Edit edit) {
    // Builds an input by round trip: stored defaults are decompressed, edited in place, then
    // compressed again.
    Bytes working = Working(DefaultStored());
    EXPECT_FALSE(working.empty());
    if (working.empty()) return {};
    edit(kv::devmode::Record(working.data()));
    return Stored(working);
  }

  void SetPrinterText(std::u16string_view key, std::u16string_view name, std::u16string_view text) {
    sim::machine().SetPrinterValue(u"Office", key, name, REG_SZ, sim::SzBytes(text));
  }
  void SetPrinterDword(std::u16string_view name, DWORD value) {
    sim::machine().SetPrinterValue(u"Office", u"PrinterDriverData", name, REG_DWORD,
                                   sim::DwordBytes(value));
  }
  std::optional<DWORD> PrinterDword(const WCHAR* key, const WCHAR* name) {
    DWORD type = 0, value = 0, needed = 0;
    // Reads through the open queue handle; any error, including data wider than a DWORD, gives
    // nullopt, and the value type is not checked.
    if (GetPrinterDataExW(printer_, key, name, &type, reinterpret_cast<BYTE*>(&value), sizeof value,
                          &needed) != ERROR_SUCCESS)
      return std::nullopt;
    return value;
  }

  HANDLE printer_ = nullptr;
  DEVMODEW pubIn_{};
  DEVMODEW pubOut_{};
};

class DevModePluginTest : public DevModeRequestFixture<PluginTest> {
 protected:
  HRESULT Call(DWORD mode, OEMDMPARAM* p) override {
    // Points the request at the library the core actually loaded before handing it to the plug-in.
    p->hModule = core_.library().handle();
    return plugin_->DevMode(mode, p);
  }
};

class DevModeLibraryTest : public DevModeRequestFixture<SimTest> {
 protected:
  // Runs the process's facts afresh for an executable.
  void RunAs(std::u16string_view image) {
    sim::machine().SetProcessImage(image);
    // The image must be set before the reset so that the recomputed facts see the new executable.
    kv::ResetEnvironmentForTesting();
  }
  HRESULT Call(DWORD mode, OEMDMPARAM* p) override {
    // Maps the library's bool result onto S_OK or E_FAIL, so Request and Run treat both fixtures
    // the same way.
    return kv::HandleDevModeRequest(mode, p) ? S_OK : E_FAIL;
  }
};
