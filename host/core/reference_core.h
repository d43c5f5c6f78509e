// The reference driver core: stands in for the platform's PostScript driver core and drives
// the plug-in through its real entry points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/core_services.h"
#include "host/core/plugin_library.h"
#include "platform/oem.h"

namespace host {

struct HookInfo {
  ULONG ddiIndex;
  std::string name;
};

struct PluginInfo {
  DWORD signature = 0;
  DWORD interfaceVersion = 0;
  DWORD version = 0;
  std::vector<HookInfo> hooks;
};

// A result or flag word as the platform shows it: "0x80004005".
std::string HexText(std::uint32_t value);

class ReferenceCore {
 public:
  ReferenceCore() = default;
  ~ReferenceCore();
  ReferenceCore(const ReferenceCore&) = delete;
  ReferenceCore& operator=(const ReferenceCore&) = delete;

  // Loads the library, creates the plug-in object through its class factory, asks GetInfo for
  // the signature and hands over the service interface. False with error() set on failure.
  bool Start(const std::string& pluginPath);
  // DisableDriver, the final Release and unload; safe to call twice.
  void Stop();

  // GetInfo answers and the hook table from EnableDriver.
  bool ReadInfo(PluginInfo* info);

  IPrintOemPS2* plugin() const { return plugin_; }
  CoreServices& services() { return services_; }
  PluginLibrary& library() { return library_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& why);

  PluginLibrary library_;
  CoreServices services_;
  IPrintOemPS2* plugin_ = nullptr;
  std::string error_;
};

}  // namespace host
