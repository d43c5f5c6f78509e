// Resources of files on the simulated machine: string tables by language, and version facts.
// They are kept per file path rather than parsed from a binary image; modules loaded for
// their resources get the string tables laid out as the platform stores them.
#pragma once

#include <map>
#include <memory>
#include <optional>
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

// A module loaded for its resources: string-table blocks (16 counted strings each) by block
// number and language.
struct LoadedModule {
  std::u16string path;
  int references = 0;
  std::map<WORD, std::map<WORD, std::vector<BYTE>>> stringBlocks;
};

struct ModuleResources {
  std::map<std::u16string, FileResources, platform::CaseInsensitiveLess> files;
  std::map<std::u16string, std::unique_ptr<LoadedModule>, platform::CaseInsensitiveLess> loaded;

  void AddString(std::u16string_view path, WORD language, UINT id, std::u16string_view text) {
    files[std::u16string(path)].strings[language][id] = std::u16string(text);
  }
  size_t LoadedCount() const { return loaded.size(); }
};

}  // namespace sim
