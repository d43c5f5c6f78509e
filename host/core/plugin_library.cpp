/*
 * Holds one loaded plug-in library and its two required exports. Load releases any earlier library
 * first, and a failed Load leaves the handle and both exports null.
 */
#include "host/core/plugin_library.h"

#include <cstdlib>

#include "host/system/host_system.h"

namespace host {

PluginLibrary::~PluginLibrary() {
  Unload();
}

bool PluginLibrary::Load(const std::string& path) {
  Unload();
  path_ = path;
  handle_ = OpenLibrary(path, &error_);
  if (!handle_) return false;
  getClassObject_ =
      reinterpret_cast<PFN_DllGetClassObject>(LibraryExport(handle_, "DllGetClassObject"));
  canUnloadNow_ = reinterpret_cast<PFN_DllCanUnloadNow>(LibraryExport(handle_, "DllCanUnloadNow"));
  if (!getClassObject_ || !canUnloadNow_) {
    error_ = path + " does not export DllGetClassObject and DllCanUnloadNow";
    Unload();
    return false;
  }
  return true;
}

// Path and error are kept, so error() still explains a failed Load after this cleanup.
void PluginLibrary::Unload() {
  CloseLibrary(handle_);
  handle_ = nullptr;
  getClassObject_ = nullptr;
  canUnloadNow_ = nullptr;
}

std::string DefaultPluginPath() {
  // An empty KVREND_PLUGIN counts as unset and falls back to the program's folder.
  if (const char* configured = std::getenv("KVREND_PLUGIN"); configured && *configured)
    return configured;
  return ProgramFolder() + PluginFileName();
}

}  // namespace host
