/*
 * Loads the plug-in library, creates the plug-in object through its class factory, hands it the
 * core's service interface, and reads the plug-in's identity and hook table when asked. Start must
 * succeed before ReadInfo, which otherwise reports "no plug-in loaded". Stop undoes Start and is
 * called by the destructor, by Fail and at the top of Start, so a failed or repeated Start leaves
 * nothing loaded. error_ keeps the text of the last failure.
 */
#include "host/core/reference_core.h"

#include <cstdio>

#include "host/core/core_graphics.h"

namespace host {

namespace {

constexpr CLSID kPluginClass = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

}  // namespace

std::string HexText(std::uint32_t value) {
  char text[16];
  // %08X pads to eight hex digits, so 5 prints as "0x00000005". The ten characters and the
  // terminator fit the 16-byte buffer.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

ReferenceCore::~ReferenceCore() {
  Stop();
}

bool ReferenceCore::Fail(const std::string& why) {
  error_ = why;
  // Stopping here releases whatever part of the plug-in Start had already made before it failed.
  Stop();
  return false;
}

bool ReferenceCore::Start(const std::string& pluginPath) {
  Stop();
  if (!library_.Load(pluginPath)) return Fail(library_.error());

  IClassFactory* factory = nullptr;
  HRESULT hr = library_.getClassObject()(&kPluginClass, &IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) return Fail("DllGetClassObject failed: " + HexText(hr));
  hr = factory->CreateInstance(nullptr, &IID_IPrintOemPS2, reinterpret_cast<void**>(&plugin_));
  // The factory is released whether or not CreateInstance succeeded, so plugin_ holds the only
  // reference this code keeps.
  factory->Release();
  if (FAILED(hr) || !plugin_) return Fail("CreateInstance failed: " + HexText(hr));

  DWORD signature = 0, needed = 0;
  hr = plugin_->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof(signature), &needed);
  if (FAILED(hr)) return Fail("GetInfo(signature) failed: " + HexText(hr));

  hr = plugin_->PublishDriverInterface(static_cast<IPrintOemDriverPS*>(&services_));
  if (FAILED(hr)) return Fail("PublishDriverInterface failed: " + HexText(hr));
  return true;
}

void ReferenceCore::Stop() {
  if (plugin_) {
    // Release comes before library_.Unload because the object's code lives in the library.
    plugin_->DisableDriver();
    plugin_->Release();
    plugin_ = nullptr;
  }
  library_.Unload();
}

bool ReferenceCore::ReadInfo(PluginInfo* info) {
  if (!plugin_) {
    error_ = "no plug-in loaded";
    return false;
  }
  struct Mode {
    DWORD mode;
    DWORD* value;
    const char* what;
  } modes[] = {{OEMGI_GETSIGNATURE, &info->signature, "signature"},
               {OEMGI_GETINTERFACEVERSION, &info->interfaceVersion, "interface version"},
               {OEMGI_GETVERSION, &info->version, "version"}};
  for (const auto& m : modes) {
    DWORD needed = 0;
    // Each answer goes straight into its PluginInfo field through m.value. A failure part way
    // leaves the earlier fields filled.
    const HRESULT hr = plugin_->GetInfo(m.mode, m.value, sizeof(DWORD), &needed);
    if (FAILED(hr)) {
      error_ = std::string("GetInfo(") + m.what + ") failed: " + HexText(hr);
      return false;
    }
  }
  DRVENABLEDATA ded{};
  const HRESULT hr = plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof(ded), &ded);
  // A null table counts as failure even when hr succeeded; the message then shows a success code.
  if (FAILED(hr) || !ded.pdrvfn) {
    error_ = "EnableDriver failed: " + HexText(hr);
    return false;
  }
  // The old list is cleared only once EnableDriver succeeds, so a failure keeps the previous
  // hooks.
  info->hooks.clear();
  for (ULONG i = 0; i < ded.c; ++i)
    info->hooks.push_back({ded.pdrvfn[i].iFunc, DdiFunctionName(ded.pdrvfn[i].iFunc)});
  return true;
}

}  // namespace host
