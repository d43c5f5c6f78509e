// Walks the plug-in library's COM contract the way a driver core meets it and prints every
// answer, one line per call: results, out pointers (as null, same object or other), reference
// counts, GetInfo values and whether the module may unload. Built for every host system, so
// two hosts' transcripts can be compared byte for byte (scripts/test-windows.sh).
//   kvrend_com_probe [PLUGIN]   (default: the plug-in beside the program)
#include <cstdio>
#include <string>

#include "host/core/core_services.h"
#include "host/core/plugin_library.h"
#include "host/system/host_system.h"
#include "platform/com.h"
#include "platform/last_error.h"
#include "platform/oem.h"
#include "platform/sim/machine.h"

namespace {

// The class asked of the plug-in library. kOtherClass differs from it only in the first field, so
// the transcript also shows how a near-miss class is answered.
constexpr CLSID kPluginClass = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
constexpr CLSID kOtherClass = {
    0x6D6ABF27, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
// Written into GetInfo's value and size outputs and into the last error before each call, so any
// output the call leaves alone prints as this value.
constexpr DWORD kSentinel = 0xdeadbeef;

// Pairs a printable interface name with its IID. The last row has a null IID, so every loop over
// kInterfaces also tries a missing one.
struct Named {
  const char* name;
  const IID* iid;
};
const Named kInterfaces[] = {{"IUnknown", &IID_IUnknown},
                             {"IClassFactory", &IID_IClassFactory},
                             {"IPrintOemPS", &IID_IPrintOemPS},
                             {"IPrintOemPS2", &IID_IPrintOemPS2},
                             {"IPrintOemDriverPS", &IID_IPrintOemDriverPS},
                             {"null", nullptr}};

// Callers preset out to 1, so "untouched" means the callee never wrote it. A written pointer is
// reported as null, or as the same object or another one compared with self.
const char* Pointer(void* out, void* self) {
  if (!out) return "null";
  if (out == reinterpret_cast<void*>(1)) return "untouched";
  return out == self ? "same" : "other";
}

// An aggregating object: the factory must refuse it without calling it.
class Outer final : public IUnknown {
 public:
  // Refuses every interface and clears the out pointer. Release deletes nothing, so the stack
  // object outlives anything done with it.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

// Drives the library through lib_ and prints each answer to stdout. Run fixes the call order, and
// two transcripts line up only while that order is the same.
class Probe {
 public:
  explicit Probe(host::PluginLibrary& lib) : lib_(lib) {}

  // Pads the call text to 52 columns and prints the HRESULT as eight hex digits. Any extra note
  // follows after a single space.
  void Line(const std::string& call, HRESULT hr, const char* more = "") {
    std::printf("%-52s 0x%08X%s%s\n", call.c_str(), static_cast<unsigned>(hr), *more ? " " : "",
                more);
  }
  void Count(const std::string& call, ULONG n) {
    std::printf("%-52s %u\n", call.c_str(), static_cast<unsigned>(n));
  }
  void CanUnload(const char* when) {
    Line(std::string("DllCanUnloadNow ") + when, lib_.canUnloadNow()());
  }

  // Any written non-null pointer prints as "object", since there is no object yet to compare it
  // with. On success the caller owns the returned factory reference and must Release it.
  IClassFactory* Factory(const CLSID* clsid, const char* className, const Named& iid) {
    void* out = reinterpret_cast<void*>(1);
    const HRESULT hr = lib_.getClassObject()(clsid, iid.iid, &out);
    Line(std::string("DllGetClassObject(") + className + ", " + iid.name + ")", hr,
         out && out != reinterpret_cast<void*>(1) ? "object" : Pointer(out, nullptr));
    return SUCCEEDED(hr) ? static_cast<IClassFactory*>(out) : nullptr;
  }

  // QueryInterface for every interface; each reference taken is given back.
  template <typename Object>
  void Queries(const char* who, Object* object) {
    // Each S_OK answer is released at once, and the count Release returns is printed. The closing
    // AddRef and Release pair shows the current count and leaves it unchanged.
    for (const Named& i : kInterfaces) {
      void* out = reinterpret_cast<void*>(1);
      const HRESULT hr = object->QueryInterface(i.iid, &out);
      std::string more = Pointer(out, object);
      if (hr == S_OK) more += " release " + std::to_string(object->Release());
      Line(std::string(who) + "->QueryInterface(" + i.name + ")", hr, more.c_str());
    }
    Line(std::string(who) + "->QueryInterface(IUnknown, null)",
         object->QueryInterface(&IID_IUnknown, nullptr));
    Count(std::string(who) + "->AddRef", object->AddRef());
    Count(std::string(who) + "->Release", object->Release());
  }

  // Each row gives the mode, the buffer size passed, and whether the value and size-needed
  // pointers are given or null. The last three rows try a short buffer, no buffer and no size out.
  void Info(IPrintOemPS2* plugin) {
    struct Mode {
      const char* name;
      DWORD mode;
      DWORD size;
      bool value;
      bool needed;
    } modes[] = {{"SIGNATURE", OEMGI_GETSIGNATURE, 4, true, true},
                 {"INTERFACEVERSION", OEMGI_GETINTERFACEVERSION, 4, true, true},
                 {"VERSION", OEMGI_GETVERSION, 4, true, true},
                 {"REQUESTEDHELPERINTERFACES", OEMGI_GETREQUESTEDHELPERINTERFACES, 4, true, true},
                 {"PUBLISHERINFO", OEMGI_GETPUBLISHERINFO, 4, true, true},
                 {"mode 6", 6, 4, true, true},
                 {"VERSION, 3 bytes", OEMGI_GETVERSION, 3, true, true},
                 {"VERSION, no buffer", OEMGI_GETVERSION, 4, false, true},
                 {"SIGNATURE, no size out", OEMGI_GETSIGNATURE, 4, true, false}};
    for (const Mode& m : modes) {
      DWORD value = kSentinel, needed = kSentinel;
      SetLastError(kSentinel);
      const HRESULT hr =
          plugin->GetInfo(m.mode, m.value ? &value : nullptr, m.size, m.needed ? &needed : nullptr);
      // 96 bytes hold the three labelled eight-digit hex fields, about 50 characters.
      char more[96];
      std::snprintf(more, sizeof more, "value 0x%08X needed 0x%08X error 0x%08X",
                    static_cast<unsigned>(value), static_cast<unsigned>(needed),
                    static_cast<unsigned>(GetLastError()));
      Line(std::string("GetInfo(") + m.name + ")", hr, more);
    }
  }

  void Run() {
    // Requests the library should refuse come first: the other class with each interface, a null
    // class and a null out pointer.
    for (const Named& i : kInterfaces) Factory(&kOtherClass, "other class", i);
    Factory(nullptr, "null class", kInterfaces[1]);
    Line("DllGetClassObject(class, IClassFactory, null out)",
         lib_.getClassObject()(&kPluginClass, &IID_IClassFactory, nullptr));
    // Then the real class is asked for each interface. Any factory handed out is released at once,
    // so the next unload check sees none held.
    for (const Named& i : kInterfaces)
      if (IClassFactory* f = Factory(&kPluginClass, "class", i)) Count("  Release", f->Release());
    CanUnload("after the refused and released factories");

    // This factory is kept so the next check shows the module held by a live factory. After its
    // release, the following check shows the LockServer lock alone.
    IClassFactory* factory = Factory(&kPluginClass, "class", kInterfaces[1]);
    if (!factory) return;
    CanUnload("with a factory");
    Queries("factory", factory);
    Line("factory->LockServer(TRUE)", factory->LockServer(TRUE));
    Count("factory->Release", factory->Release());
    CanUnload("with a lock and no object");
    // A second factory is needed to call LockServer(FALSE), which balances the earlier lock before
    // any object is made.
    factory = Factory(&kPluginClass, "class", kInterfaces[1]);
    if (!factory) return;
    Line("factory->LockServer(FALSE)", factory->LockServer(FALSE));

    Outer outer;
    // Each interface is asked of the factory with no outer object, and any instance made is
    // released at once.
    for (const Named& i : kInterfaces) {
      void* out = reinterpret_cast<void*>(1);
      const HRESULT hr = factory->CreateInstance(nullptr, i.iid, &out);
      Line(std::string("CreateInstance(") + i.name + ")", hr,
           out && out != reinterpret_cast<void*>(1) ? "object" : Pointer(out, nullptr));
      if (SUCCEEDED(hr)) Count("  Release", static_cast<IUnknown*>(out)->Release());
    }
    void* out = reinterpret_cast<void*>(1);
    Line("CreateInstance(outer, IPrintOemPS2)",
         factory->CreateInstance(&outer, &IID_IPrintOemPS2, &out), Pointer(out, nullptr));
    Line("CreateInstance(IPrintOemPS2, null out)",
         factory->CreateInstance(nullptr, &IID_IPrintOemPS2, nullptr));
    // Only this IPrintOemPS2 instance is kept. The factory is released first, so the following
    // unload check sees the plug-in object alone.
    out = nullptr;
    const HRESULT created = factory->CreateInstance(nullptr, &IID_IPrintOemPS2, &out);
    Line("CreateInstance(IPrintOemPS2) kept", created);
    Count("factory->Release", factory->Release());
    if (FAILED(created)) return;
    auto* plugin = static_cast<IPrintOemPS2*>(out);
    CanUnload("with a plug-in object");
    Queries("plugin", plugin);
    Info(plugin);

    // core is declared here so it outlives the plug-in's last Release. Its reference count is
    // printed after publishing and again after DisableDriver, showing what the plug-in takes and
    // gives back.
    host::CoreServices core;
    Line("PublishDriverInterface(null)", plugin->PublishDriverInterface(nullptr));
    Line("PublishDriverInterface(core)", plugin->PublishDriverInterface(&core));
    Count("  core references", static_cast<ULONG>(core.references()));
    Line("DisableDriver", plugin->DisableDriver());
    Count("  core references", static_cast<ULONG>(core.references()));
    Count("plugin->Release", plugin->Release());
    CanUnload("after the last release");
  }

 private:
  host::PluginLibrary& lib_;
};

}  // namespace

// Takes the plug-in path from the first argument if given. A load failure prints the library's
// error to stderr and exits with 1; otherwise the probe runs and main returns 0.
int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : host::DefaultPluginPath();
  host::UseBinaryStandardStreams();  // the same line ends on every host
  // Resetting the simulated machine before loading starts every run from the same state.
  sim::machine().Reset();
  host::PluginLibrary lib;
  if (!lib.Load(path)) {
    std::fprintf(stderr, "kvrend_com_probe: %s\n", lib.error().c_str());
    return 1;
  }
  Probe(lib).Run();
  // Flushes stdout before returning, so the whole transcript is written out.
  std::fflush(stdout);
  return 0;
}
