// Loads the real plug-in library through the reference core for each test.
#pragma once

#include <gtest/gtest.h>

#include "host/core/plugin_library.h"
#include "host/core/reference_core.h"
#include "support/sim_fixture.h"
#include "support/test_paths.h"

inline std::string PluginPath() {
  return BinLibrary("kvrend01");
}

inline constexpr CLSID kPluginClsid = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// An object that answers only IUnknown: an aggregating outer object, or a core without the
// service interface.
class PlainUnknown : public IUnknown {
 public:
  virtual ~PlainUnknown() = default;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv && riid && IsEqualGUID(*riid, IID_IUnknown)) {
      *ppv = this;
      ++refs;
      return S_OK;
    }
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  long refs = 0;
};

// A started core: plug-in object created and the service interface published.
class PluginTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_TRUE(core_.Start(PluginPath())) << core_.error();
    plugin_ = core_.plugin();
  }
  void TearDown() override {
    core_.Stop();
    SimTest::TearDown();
  }
  host::ReferenceCore core_;
  IPrintOemPS2* plugin_ = nullptr;
};
