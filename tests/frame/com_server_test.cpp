/*
 * Loads the plug-in library through the shared fixture and calls its two exported entry points
 * directly to check the COM class-object contract. The tests cover which class and interface ids
 * are accepted, how refused calls clear the out pointer, how the class factory counts references,
 * and how factories, plug-in objects and server locks decide whether the module may unload.
 * Factory asks the entry point for a new class factory on each call. Each test releases every
 * factory it got before the final unload check.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "support/plugin_fixture.h"

namespace {

class ComServerTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_TRUE(lib_.Load(PluginPath())) << lib_.error();
  }
  IClassFactory* Factory() {
    void* out = nullptr;
    // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
    // void; on failure the pointer is still returned, and the caller's ASSERT_NE catches a null.
    EXPECT_EQ(lib_.getClassObject()(&kPluginClsid, &IID_IClassFactory, &out), S_OK);
    return static_cast<IClassFactory*>(out);
  }
  host::PluginLibrary lib_;
};

TEST_F(ComServerTest, LibraryExportsExactlyTheTwoEntryPoints) {
#ifdef _WIN32
  GTEST_SKIP() << "needs nm; scripts/test-windows.sh checks the DLL's export table with objdump";
#endif
  const std::string command = "nm -D --defined-only '" + PluginPath() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe)) {
    char address[64], type[8], name[400];
    // Lines that do not yield all three fields are skipped, so only named symbols enter the set.
    if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
  }
  // A non-zero exit status from nm fails the test before the names are compared.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject"}));
}

TEST_F(ComServerTest, GetClassObjectChecksClassAndInterface) {
  // A non-null dummy, so the test can see the entry point clear the out pointer when it refuses.
  void* out = reinterpret_cast<void*>(1);
  const CLSID other = {
      0x6D6ABF27, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
  EXPECT_EQ(lib_.getClassObject()(&other, &IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  // A null class id is answered like an unknown class, not as a bad pointer; only a null out
  // pointer gives E_POINTER.
  EXPECT_EQ(lib_.getClassObject()(nullptr, &IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(lib_.getClassObject()(&kPluginClsid, &IID_IClassFactory, nullptr), E_POINTER);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(lib_.getClassObject()(&kPluginClsid, &IID_IPrintOemPS2, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(lib_.canUnloadNow()(), S_OK) << "the refused factory was released";
}

TEST_F(ComServerTest, FactoryAnswersItsInterfacesAndCountsReferences) {
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  struct Case {
    const IID* iid;
    HRESULT result;
  } cases[] = {{&IID_IUnknown, S_OK},
               {&IID_IClassFactory, S_OK},
               {&IID_IPrintOemPS2, E_NOINTERFACE},
               {nullptr, E_NOINTERFACE}};
  // Each successful query adds a reference, which is released at once so the count is back to 1
  // for the next case.
  for (const auto& c : cases) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->QueryInterface(c.iid, &out), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(out, factory);
      EXPECT_EQ(factory->Release(), 1u);
    } else {
      EXPECT_EQ(out, nullptr) << "a refused query clears the out pointer";
    }
  }
  // The count starts at 1 from Factory(), and the module reports S_FALSE until the last Release
  // brings it to 0.
  EXPECT_EQ(factory->AddRef(), 2u);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(lib_.canUnloadNow()(), S_FALSE);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(lib_.canUnloadNow()(), S_OK);
}

TEST_F(ComServerTest, CreateInstanceRefusesAggregationAndHandsOutThePlugin) {
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  void* out = reinterpret_cast<void*>(1);
  PlainUnknown outer;
  // A non-null outer unknown asks for aggregation, which is refused before the interface is
  // considered.
  EXPECT_EQ(factory->CreateInstance(&outer, &IID_IPrintOemPS2, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, &IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  ASSERT_EQ(factory->CreateInstance(nullptr, &IID_IPrintOemPS, &out), S_OK);
  auto* plugin = static_cast<IPrintOemPS2*>(out);
  // Releasing the factory first shows that the plug-in object alone keeps the module loaded.
  factory->Release();
  EXPECT_EQ(lib_.canUnloadNow()(), S_FALSE) << "a live plug-in object keeps the module";
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(lib_.canUnloadNow()(), S_OK);
}

TEST_F(ComServerTest, LockServerHoldsTheModule) {
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(lib_.canUnloadNow()(), S_FALSE);
  // A second factory undoes the lock the first one took, so the lock is held by the module rather
  // than by one factory object.
  factory = Factory();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(lib_.canUnloadNow()(), S_OK);
}

}  // namespace
