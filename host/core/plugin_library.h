// Loads the plug-in library the way the platform loads an in-process server: by path, then
// its two exports by name.
#pragma once

#include <string>

#include "platform/com.h"

namespace host {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // False with error() set when the file cannot be loaded or lacks an export.
  bool Load(const std::string& path);
  void Unload();

  PFN_DllGetClassObject getClassObject() const { return getClassObject_; }
  PFN_DllCanUnloadNow canUnloadNow() const { return canUnloadNow_; }
  // The loaded library, as the core passes it to the plug-in (hModule) and to DevMode requests.
  void* handle() const { return handle_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  PFN_DllGetClassObject getClassObject_ = nullptr;
  PFN_DllCanUnloadNow canUnloadNow_ = nullptr;
  std::string path_;
  std::string error_;
};

// The plug-in beside the running program, unless KVREND_PLUGIN names another file.
std::string DefaultPluginPath();

}  // namespace host
