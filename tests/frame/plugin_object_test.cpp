/*
 * These tests drive the plugin object through the PluginTest fixture, mostly without any per-job
 * record. They cover GetInfo answers, COM identity and reference counts, keeping the core's
 * service interface, the hook table EnableDriver hands out, DevMode argument checks, and how
 * Command, WritePrinter and the per-job entry points answer when no record exists. Reference
 * counts are compared as absolute numbers, with the fixture's own reference counting as 1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/spooler.h"
#include "support/plugin_fixture.h"

namespace {

// Adds nothing to PluginTest; it only gives these tests their own suite name.
class PluginObjectTest : public PluginTest {};

// Each mode has an expected HRESULT and output value. A kSentinel value means the plugin must
// leave the output untouched.
TEST_F(PluginObjectTest, GetInfoAnswersEachMode) {
  struct Case {
    DWORD mode;
    HRESULT result;
    DWORD value;
  } cases[] = {
      {OEMGI_GETSIGNATURE, S_OK, 0x56585549},
      {OEMGI_GETINTERFACEVERSION, S_OK, 0x10000},
      {OEMGI_GETVERSION, S_OK, 0x10022},
      {OEMGI_GETREQUESTEDHELPERINTERFACES, S_OK, 0},
      {OEMGI_GETPUBLISHERINFO, E_NOTIMPL, kSentinel},
      {6, E_FAIL, kSentinel},
  };
  for (const auto& c : cases) {
    DWORD value = kSentinel, needed = 0;
    // needed is 4 for every mode but publisher info, including unknown mode 6, which still fails.
    // For publisher info, needed is not checked.
    EXPECT_EQ(plugin_->GetInfo(c.mode, &value, sizeof(value), &needed), c.result) << c.mode;
    EXPECT_EQ(value, c.value) << c.mode;
    if (c.mode != OEMGI_GETPUBLISHERINFO) {
      EXPECT_EQ(needed, 4u) << c.mode;
    }
  }
}

TEST_F(PluginObjectTest, GetInfoEdgeCases) {
  DWORD value = kSentinel, needed = kSentinel;
  // Publisher info is refused as not implemented even without a needed pointer. A supported mode
  // with a null needed pointer fails with ERROR_INVALID_DATA instead.
  EXPECT_EQ(plugin_->GetInfo(OEMGI_GETPUBLISHERINFO, &value, 4, nullptr), E_NOTIMPL);

  SetLastError(kSentinel);
  EXPECT_EQ(plugin_->GetInfo(OEMGI_GETSIGNATURE, &value, 4, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);

  // A 3-byte buffer fails, but needed still reports 4 so the caller learns the size.
  EXPECT_EQ(plugin_->GetInfo(OEMGI_GETVERSION, &value, 3, &needed), E_FAIL);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(value, kSentinel) << "nothing is written into a short buffer";

  SetLastError(kSentinel);
  // A null output buffer fails even though the size says 4.
  EXPECT_EQ(plugin_->GetInfo(OEMGI_GETVERSION, nullptr, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// IUnknown and both PS plug-in interfaces return the object itself and add a reference, hence each
// Release back to 1. Other IIDs, including a null IID, clear the result.
TEST_F(PluginObjectTest, QueryInterfaceAnswersThePluginInterfacesOnly) {
  struct Case {
    const IID* iid;
    HRESULT result;
  } cases[] = {{&IID_IUnknown, S_OK},
               {&IID_IPrintOemPS2, S_OK},
               {&IID_IPrintOemPS, S_OK},
               {&IID_IClassFactory, E_NOINTERFACE},
               {&IID_IPrintOemDriverPS, E_NOINTERFACE},
               {nullptr, E_NOINTERFACE}};
  for (const auto& c : cases) {
    // out starts non-null so the test can see that a refusal clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(plugin_->QueryInterface(c.iid, &out), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(out, plugin_);
      EXPECT_EQ(plugin_->Release(), 1u);
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  // A null output pointer gives E_POINTER and adds no reference, as the AddRef/Release pair below
  // confirms.
  EXPECT_EQ(plugin_->QueryInterface(&IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(plugin_->AddRef(), 2u);
  EXPECT_EQ(plugin_->Release(), 1u);
}

// Only the first published interface is kept; a later one is neither queried nor referenced.
// DisableDriver drops the kept reference, and a second DisableDriver still returns S_OK.
TEST_F(PluginObjectTest, PublishKeepsTheFirstInterfaceAndReleasesItAtDisable) {
  EXPECT_EQ(core_.services().references(), 1) << "one counted reference after the core published";
  host::CoreServices second;
  EXPECT_EQ(plugin_->PublishDriverInterface(&second), S_OK);
  EXPECT_EQ(second.references(), 0) << "a second interface is neither queried nor kept";
  EXPECT_EQ(core_.services().references(), 1);
  EXPECT_EQ(plugin_->DisableDriver(), S_OK);
  EXPECT_EQ(core_.services().references(), 0);
  EXPECT_EQ(plugin_->DisableDriver(), S_OK);
}

TEST_F(PluginObjectTest, PublishFailsWithoutTheServiceInterface) {
  void* out = nullptr;
  // A fresh instance is made through the library's class factory so that nothing has been
  // published to it yet.
  ASSERT_EQ(core_.library().getClassObject()(&kPluginClsid, &IID_IClassFactory, &out), S_OK);
  auto* factory = static_cast<IClassFactory*>(out);
  ASSERT_EQ(factory->CreateInstance(nullptr, &IID_IPrintOemPS2, &out), S_OK);
  // The factory is released as soon as the instance exists; the instance is used without it.
  factory->Release();
  auto* fresh = static_cast<IPrintOemPS2*>(out);
  PlainUnknown plain;
  // An object lacking the service interface gives E_FAIL. Its count stays 0, so the failed attempt
  // leaks no reference.
  EXPECT_EQ(fresh->PublishDriverInterface(&plain), E_FAIL);
  EXPECT_EQ(plain.refs, 0);
  EXPECT_EQ(fresh->PublishDriverInterface(nullptr), E_FAIL);
  // Publishing the real services after two failures succeeds, which shows the failures kept
  // nothing.
  EXPECT_EQ(fresh->PublishDriverInterface(&core_.services()), S_OK)
      << "a failed publish keeps none";
  // Releasing the last reference destroys the instance and drops its services reference. The count
  // is back to the 1 held for the fixture's plugin.
  EXPECT_EQ(fresh->Release(), 0u);
  EXPECT_EQ(core_.services().references(), 1) << "destruction released the held interface";
}

// Three calls are refused: a different interface version, a size of 15, or a null output. ded
// stays untouched after them. A valid call fills in ten entries in a fixed order, each with a
// function.
TEST_F(PluginObjectTest, EnableDriverChecksItsArgumentsAndHandsOutTheHookTable) {
  DRVENABLEDATA ded{};
  EXPECT_EQ(plugin_->EnableDriver(0x20000, sizeof(ded), &ded), E_FAIL);
  EXPECT_EQ(plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, 15, &ded), E_FAIL);
  EXPECT_EQ(plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof(ded), nullptr), E_FAIL);
  EXPECT_EQ(ded.pdrvfn, nullptr);
  ASSERT_EQ(plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof(ded), &ded), S_OK);
  EXPECT_EQ(ded.iDriverVersion, 0x10000u);
  ASSERT_EQ(ded.c, 10u);
  const ULONG expected[] = {23, 33, 24, 35, 34, 19, 18, 20, 69, 76};
  for (ULONG i = 0; i < ded.c; ++i) {
    EXPECT_EQ(ded.pdrvfn[i].iFunc, expected[i]) << i;
    EXPECT_NE(ded.pdrvfn[i].pfn, nullptr) << i;
  }
}

// The size request reports 5096 bytes, so the later default case with 5095 bytes is one byte
// short.
TEST_F(PluginObjectTest, DevModeSizeRequestAndRequestChecks) {
  DEVMODEW pub{};
  BYTE out[5096];
  OEMDMPARAM p{};
  p.cbSize = sizeof(p);
  p.hPrinter = reinterpret_cast<HANDLE>(1);
  p.hModule = reinterpret_cast<HANDLE>(2);
  p.pPublicDMIn = &pub;
  EXPECT_EQ(plugin_->DevMode(OEMDM_SIZE, &p), S_OK);
  EXPECT_EQ(p.cbBufSize, 5096u);

  // Every case starts from a valid block, with both buffers at out and size 5096, and changes one
  // thing. Any failure is therefore due to that one change.
  struct Case {
    const char* what;
    DWORD mode;
    void (*change)(OEMDMPARAM&);
  } cases[] = {
      {"size below 72", OEMDM_SIZE, [](OEMDMPARAM& q) { q.cbSize = 71; }},
      {"no printer", OEMDM_SIZE, [](OEMDMPARAM& q) { q.hPrinter = nullptr; }},
      {"no module", OEMDM_SIZE, [](OEMDMPARAM& q) { q.hModule = nullptr; }},
      {"buffer size without buffer", OEMDM_SIZE, [](OEMDMPARAM& q) { q.pOEMDMOut = nullptr; }},
      {"unknown mode 0", 0, [](OEMDMPARAM&) {}},
      {"unknown mode 5", 5, [](OEMDMPARAM&) {}},
      {"validate without input", OEMDM_VALIDATE, [](OEMDMPARAM& q) { q.pOEMDMIn = nullptr; }},
      {"default with a short buffer", OEMDM_DEFAULT, [](OEMDMPARAM& q) { q.cbBufSize = 5095; }},
  };
  for (const auto& c : cases) {
    OEMDMPARAM q = p;
    q.pOEMDMOut = out;
    q.pOEMDMIn = out;
    q.cbBufSize = 5096;
    c.change(q);
    EXPECT_EQ(plugin_->DevMode(c.mode, &q), E_FAIL) << c.what;
  }
  // A null parameter block fails too.
  EXPECT_EQ(plugin_->DevMode(OEMDM_SIZE, nullptr), E_FAIL);
}

// Without a record, every injection point, including ones a job handles, answers S_FALSE with
// ERROR_NOT_SUPPORTED. A null device object with a null result also answers S_FALSE, and nothing
// reaches the core's stream.
TEST_F(PluginObjectTest, CommandReportsUnhandledPointsAsNotSupported) {
  DEVMODEW pub{};
  DEVOBJ devobj{};
  devobj.pPublicDM = &pub;
  for (DWORD index : {PSINJECT_BEGINSTREAM, PSINJECT_SHOWPAGE, DWORD{18}, DWORD{19}}) {
    DWORD result = kSentinel;
    EXPECT_EQ(plugin_->Command(&devobj, index, nullptr, 0, &result), S_FALSE) << index;
    EXPECT_EQ(result, ERROR_NOT_SUPPORTED) << index;
  }
  EXPECT_EQ(plugin_->Command(nullptr, PSINJECT_BEGINSTREAM, nullptr, 0, nullptr), S_FALSE);
  EXPECT_TRUE(core_.services().stream().empty());
}

// A zero count, or a null buffer, counts as written without calling the spooler: a null buffer
// with count 5 reports 5.
TEST_F(PluginObjectTest, WritePrinterWithNothingToWrite) {
  sim::PrinterConfig config;
  config.name = u"Q";
  sim::machine().AddPrinter(config);
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Q", &printer, nullptr));
  DEVMODEW pub{};
  DEVOBJ devobj{};
  devobj.hPrinter = printer;
  devobj.pPublicDM = &pub;

  DWORD written = kSentinel;
  char byte = 'x';
  EXPECT_EQ(plugin_->WritePrinter(&devobj, &byte, 0, &written), S_OK);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(plugin_->WritePrinter(&devobj, nullptr, 5, &written), S_OK);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(sim::machine().PrinterWriteCalls(u"Q"), 0u) << "the spooler is not touched";

  written = kSentinel;
  // A real byte with no record fails with written set to 0, and so does a null device object.
  EXPECT_EQ(plugin_->WritePrinter(&devobj, &byte, 1, &written), E_FAIL) << "no per-job record";
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(plugin_->WritePrinter(nullptr, &byte, 1, nullptr), E_FAIL);
  ClosePrinter(printer);
}

// Without a record, EnablePDEV fails with ERROR_INVALID_DATA and leaves a null out pointer or
// pdevOEM. Disable and Reset succeed as no-ops.
TEST_F(PluginObjectTest, PerJobEntryPointsWithoutARecord) {
  DEVMODEW pub{};
  BYTE section[5096] = {};
  DEVOBJ devobj{};
  devobj.pPublicDM = &pub;
  devobj.pOEMDM = section;
  GDIINFO gdi{};
  DEVINFO dev{};
  DRVENABLEDATA coreTable{};
  PDEVOEM out = reinterpret_cast<PDEVOEM>(1);

  SetLastError(kSentinel);
  EXPECT_EQ(plugin_->EnablePDEV(nullptr, nullptr, 0, nullptr, sizeof(gdi), &gdi, sizeof(dev), &dev,
                                &coreTable, &out),
            E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(out, nullptr);
  SetLastError(kSentinel);
  EXPECT_EQ(plugin_->EnablePDEV(&devobj, nullptr, 0, nullptr, sizeof(gdi), &gdi, sizeof(dev), &dev,
                                &coreTable, &out),
            E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(devobj.pdevOEM, nullptr) << "a failed enable leaves no record behind";

  EXPECT_EQ(plugin_->DisablePDEV(&devobj), S_OK);
  EXPECT_EQ(plugin_->DisablePDEV(nullptr), S_OK);
  EXPECT_EQ(plugin_->ResetPDEV(&devobj, nullptr), S_OK);

  BOOL flag = FALSE, adjusted = FALSE;
  // GetPDEVAdjustment answers S_FALSE for type 1, a 3-byte buffer or a null buffer, and leaves
  // adjusted FALSE.
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj, 1, &flag, sizeof(flag), &adjusted), S_FALSE);
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj, 3, &flag, 3, &adjusted), S_FALSE);
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj, 3, nullptr, 4, &adjusted), S_FALSE);
  EXPECT_FALSE(adjusted);
}

}  // namespace
