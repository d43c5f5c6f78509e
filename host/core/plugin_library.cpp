#include "host/core/plugin_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace host {

PluginLibrary::~PluginLibrary() {
  Unload();
}

bool PluginLibrary::Load(const std::string& path) {
  Unload();
  path_ = path;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : "cannot load " + path;
    return false;
  }
  getClassObject_ = reinterpret_cast<PFN_DllGetClassObject>(dlsym(handle_, "DllGetClassObject"));
  canUnloadNow_ = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(handle_, "DllCanUnloadNow"));
  if (!getClassObject_ || !canUnloadNow_) {
    error_ = path + " does not export DllGetClassObject and DllCanUnloadNow";
    Unload();
    return false;
  }
  return true;
}

void PluginLibrary::Unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  getClassObject_ = nullptr;
  canUnloadNow_ = nullptr;
}

std::string DefaultPluginPath() {
  if (const char* configured = std::getenv("KVREND_PLUGIN"); configured && *configured)
    return configured;
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "libkvrend01.so";
  std::string dir(self, static_cast<size_t>(n));
  dir.erase(dir.find_last_of('/') + 1);
  return dir + "libkvrend01.so";
}

}  // namespace host
