/*
 * POSIX versions of the host calls: "lib" and ".so" library names, dlopen-based loading, the
 * program folder read from /proc/self/exe, and temporary files and folders from mkstemps and
 * mkdtemp.
 */
#include "host/system/host_system.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace host {

std::string LibraryFileName(const std::string& stem) {
  return "lib" + stem + ".so";
}

std::string PluginFileName() {
  return LibraryFileName("kvrend01");
}

const char* ProgramSuffix() {
  return "";
}

const char* HostPathSeparators() {
  return "/";
}

void* OpenLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW makes unresolved symbols fail here instead of at first use; RTLD_LOCAL keeps the
  // plug-in's symbols out of later lookups.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    *error = why ? why : "cannot load " + path;
  }
  return handle;
}

void* LibraryExport(void* library, const char* name) {
  return library ? dlsym(library, name) : nullptr;
}

void CloseLibrary(void* library) {
  if (library) dlclose(library);
}

std::string ProgramFolder() {
  char self[PATH_MAX];
  // readlink does not terminate the text, so its count n gives the length; failure gives empty.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return {};
  std::string dir(self, static_cast<size_t>(n));
  // Keeps up to the last '/': "/usr/bin/kv" gives "/usr/bin/".
  dir.erase(dir.find_last_of('/') + 1);
  return dir;
}

std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

bool MakeTemporaryFile(const std::string& stem, const std::string& suffix, std::string* path) {
  std::string name = TemporaryFolder() + "/kvrend-" + stem + "-XXXXXX" + suffix;
  // mkstemps fills only the six X's, leaving the suffix's characters after them; the file is
  // closed and only its name is kept.
  const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return false;
  close(fd);
  *path = name;
  return true;
}

bool MakePrivateFolder(const std::string& parent, const std::string& stem, std::string* path) {
  std::string name = parent + "/.kvrend-" + stem + "-XXXXXX";
  if (!mkdtemp(name.data())) return false;
  *path = name;
  return true;
}

// POSIX streams do not translate line ends, so nothing is needed.
void UseBinaryStandardStreams() {}

}  // namespace host
