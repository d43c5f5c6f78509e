// Resources of files on the simulated machine: string tables by language, and version facts.
// They are kept per file path rather than parsed from a binary image; modules loaded for
// their resources get the string tables laid out as the platform stores them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/wide_text.h"
#include "platform/win_types.h"

namespace sim {

struct VersionFacts {
  DWORD fileVersionMS = 0;
  DWORD fileVersionLS = 0;
  DWORD productVersionMS = 0;
  DWORD productVersionLS = 0;
  std::vector<std::pair<WORD, WORD>> translations;  // language, code page
  // By translation key ("040904b0"): string name → value.
  std::map<std::u16string, std::map<std::u16string, std::u16string, platform::CaseInsensitiveLess>,
           platform::CaseInsensitiveLess>
      strings;
};

struct FileResources {
  std::map<WORD, std::map<UINT, std::u16string>> strings;  // language → string id → text
  std::optional<VersionFacts> version;
};

// A fake code module of ours, registered under the full path it is loaded from: the functions
// it exports by name.
using ExportedFunction = void (*)();
struct CodeModule {
  std::map<std::string, ExportedFunction, std::less<>> exports;
};

// A module loaded for its resources or its code: string-table blocks (16 counted strings each)
// by block number and language, and a code module's exports.
struct LoadedModule {
  std::u16string path;
  int references = 0;
  std::map<WORD, std::map<WORD, std::vector<BYTE>>> stringBlocks;
  std::map<std::string, ExportedFunction, std::less<>> exports;
};

// One module call as the machine saw it: "LoadLibrary", "GetProcAddress" or "FreeLibrary",
// the module's path (the name asked for when nothing was found), its handle (null when the
// call failed) and, for GetProcAddress, the function's name.
struct ModuleCall {
  std::string call;
  std::u16string path;
  HMODULE module = nullptr;
  std::string function;
  bool succeeded = false;
};

// A module the host system's loader holds for the machine (the real modules backend).
struct HostModule {
  std::u16string path;
  int references = 0;
};

struct ModuleResources {
  std::map<std::u16string, FileResources, platform::CaseInsensitiveLess> files;
  std::map<std::u16string, std::unique_ptr<LoadedModule>, platform::CaseInsensitiveLess> loaded;
  // Code modules by full path; loading one needs no file, and a bare name finds it only in the
  // system folders like any module.
  std::map<std::u16string, CodeModule, platform::CaseInsensitiveLess> codeModules;
  std::vector<ModuleCall> calls;
  // Modules of the host's loader by their handle; freed when the machine resets.
  std::map<HMODULE, HostModule> hostLoaded;
  // Paths where an outside component is its real DLL (real_components.h).
  std::set<std::u16string, platform::CaseInsensitiveLess> realComponents;

  void AddString(std::u16string_view path, WORD language, UINT id, std::u16string_view text) {
    files[std::u16string(path)].strings[language][id] = std::u16string(text);
  }
  size_t LoadedCount() const { return loaded.size(); }
  void AddCodeModule(std::u16string_view path, CodeModule module) {
    codeModules[std::u16string(path)] = std::move(module);
  }
  // References the module at `path` holds now; 0 when it is not loaded.
  int References(std::u16string_view path) const {
    auto it = loaded.find(std::u16string(path));
    return it == loaded.end() ? 0 : it->second->references;
  }
};

}  // namespace sim
