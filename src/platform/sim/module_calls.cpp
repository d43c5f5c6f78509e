// Modules loaded for their resources. A handle is the machine's record of the loaded file;
// string tables are laid out as the platform stores them: blocks of 16 strings (block number
// id / 16 + 1), each a 16-bit length and that many UTF-16 units. With the real modules backend a
// file of the machine's folder that the description gives no resources for, and that no
// in-process fake stands for, goes to the host system's loader instead.
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/modules.h"
#include "platform/sim/host_modules.h"
#include "platform/sim/machine.h"
#include "platform/win_errors.h"

namespace {

// Handles of simulated modules are the addresses of their LoadedModule records, so the search
// compares each loaded record's pointer with the handle; host-loaded handles and unknown values
// get null.
sim::LoadedModule* ModuleOf(HMODULE handle) {
  for (auto& [path, module] : sim::machine().Resources().loaded)
    if (module.get() == handle) return module.get();
  return nullptr;
}

// A file probe that leaves the caller's last error alone; a registered code module counts as a
// file. Call with the machine locked.
bool IsFile(const std::u16string& path) {
  if (sim::machine().Resources().codeModules.count(path)) return true;
  const DWORD saved = GetLastError();
  // Only the normal attribute counts, so a folder, or a path whose attribute probe fails, is not a
  // file.
  const bool file = GetFileAttributesW(path.c_str()) == FILE_ATTRIBUTE_NORMAL;
  SetLastError(saved);
  return file;
}

// A name with a backslash, slash or colon is taken as the full path as it stands; a bare name is
// tried in the System32 folder first, then in the Windows folder itself, and an empty result means
// neither holds it.
std::u16string ResolveModulePath(std::u16string_view name) {
  if (name.find_first_of(u"\\/:") != std::u16string_view::npos) return std::u16string(name);
  for (const std::u16string& dir :
       {sim::machine().WindowsDirectory() + u"\\System32", sim::machine().WindowsDirectory()}) {
    const std::u16string path = dir + u"\\" + std::u16string(name);
    if (IsFile(path)) return path;
  }
  return {};
}

// Each string rebuilds its whole block: the block is read back into 16 entries, one entry is
// replaced and all 16 are written out again. For example, id 35 lands in block 3 (35 / 16 + 1) at
// slot 3 (35 % 16). A new block starts as 32 zero bytes, which is 16 empty entries. Each language
// gets its own block under the same number.
void LayOutStrings(const sim::FileResources& resources, sim::LoadedModule* module) {
  for (const auto& [language, table] : resources.strings)
    for (const auto& [id, text] : table) {
      std::vector<BYTE>& block = module->stringBlocks[static_cast<WORD>(id / 16 + 1)][language];
      if (block.empty()) block.assign(16 * 2, 0);
      // Rebuild the block with this entry set.
      std::vector<std::u16string> entries(16);
      size_t at = 0;
      for (auto& entry : entries) {
        WORD n = 0;
        // The length is copied out byte-wise because an entry can start at any even offset inside
        // the byte vector.
        std::memcpy(&n, block.data() + at, 2);
        entry.assign(reinterpret_cast<const char16_t*>(block.data() + at + 2), n);
        at += 2 + size_t{n} * 2;
      }
      // Text is cut to 0xFFFF units so that its length fits the 16-bit count.
      entries[id % 16] = text.substr(0, 0xFFFF);
      block.clear();
      for (const auto& entry : entries) {
        const WORD n = static_cast<WORD>(entry.size());
        block.insert(block.end(), reinterpret_cast<const BYTE*>(&n),
                     reinterpret_cast<const BYTE*>(&n) + 2);
        block.insert(block.end(), reinterpret_cast<const BYTE*>(entry.data()),
                     reinterpret_cast<const BYTE*>(entry.data() + entry.size()));
      }
    }
}

// A resource handle is the address of the block's byte vector inside the module record, so it
// stays usable until FreeLibrary erases that module.
HRSRC AsResource(std::vector<BYTE>* block) {
  return reinterpret_cast<HRSRC>(block);
}
std::vector<BYTE>* BlockOf(const void* resource) {
  return static_cast<std::vector<BYTE>*>(const_cast<void*>(resource));
}

// Languages tried for a neutral request, as the platform's search does.
std::vector<BYTE>* NeutralChoice(std::map<WORD, std::vector<BYTE>>& languages) {
  const LANGID ui = sim::machine().Locale().uiLanguage;
  for (WORD wanted : {WORD{0}, ui, WORD{0x0409}}) {
    auto it = languages.find(wanted);
    if (it != languages.end()) return &it->second;
  }
  for (auto& [lang, block] : languages)
    if (PrimaryLangId(lang) == PrimaryLangId(ui)) return &block;
  return &languages.begin()->second;
}

// The languages of one string-table block of a loaded module; null with the last error set when
// the module, the type or the block is not there. Call with the machine locked.
using BlockLanguages = std::map<WORD, std::vector<BYTE>>;
// The type is matched by pointer against RT_STRING, and the name must be an integer resource
// holding the block number; a string name is reported as not found.
BlockLanguages* FindStringBlock(HMODULE module, LPCWSTR type, LPCWSTR name) {
  sim::LoadedModule* m = ModuleOf(module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (type != RT_STRING || m->stringBlocks.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const WORD number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  auto it = IsIntResource(name) ? m->stringBlocks.find(number) : m->stringBlocks.end();
  if (it == m->stringBlocks.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return &it->second;
}

// Whether the host's loader takes this file: only with the real backend, and only a file that
// neither the description's resources nor an in-process fake stand for. Call with the machine
// locked.
bool HostLoads(const std::u16string& path) {
  const sim::ModuleResources& resources = sim::machine().Resources();
  return sim::machine().UsesReal(sim::Facility::Modules) && !resources.files.count(path) &&
         !resources.codeModules.count(path);
}

// An empty host path fails with ERROR_MOD_NOT_FOUND without asking the host loader. The call is
// recorded whatever the outcome, and a handle the host returns again gains one more reference in
// hostLoaded.
HMODULE HostLoad(const std::u16string& path, DWORD flags) {
  sim::ModuleResources& resources = sim::machine().Resources();
  const std::string host = platform::HostPath(path);
  DWORD error = ERROR_MOD_NOT_FOUND;
  void* loaded = host.empty() ? nullptr : sim::HostLoadModule(host, flags, &error);
  auto* module = static_cast<HMODULE>(loaded);
  resources.calls.push_back({"LoadLibrary", path, module, {}, module != nullptr});
  if (!module) {
    SetLastError(error);
    return nullptr;
  }
  sim::HostModule& held = resources.hostLoaded[module];
  held.path = path;
  ++held.references;
  return module;
}

}  // namespace

// The flags reach only the host loader, and the file handle argument is ignored.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto guard = sim::machine().lock();
  sim::ModuleResources& resources = sim::machine().Resources();
  const std::u16string path = ResolveModulePath(fileName);
  // A failed load records the name as it was asked for, because no path was found.
  if (path.empty() || !IsFile(path)) {
    resources.calls.push_back({"LoadLibrary", fileName, nullptr, {}, false});
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (HostLoads(path)) return HostLoad(path, flags);
  // Paths compare without regard to case, so a second load of the same file reuses the record and
  // only adds a reference; strings are laid out and exports copied only on the first load.
  auto& slot = resources.loaded[path];
  if (!slot) {
    slot = std::make_unique<sim::LoadedModule>();
    slot->path = path;
    auto file = resources.files.find(path);
    if (file != resources.files.end()) LayOutStrings(file->second, slot.get());
    auto code = resources.codeModules.find(path);
    if (code != resources.codeModules.end()) slot->exports = code->second.exports;
  }
  ++slot->references;
  resources.calls.push_back({"LoadLibrary", path, slot.get(), {}, true});
  return slot.get();
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
  return LoadLibraryExW(fileName, nullptr, 0);
}

// Host handles are checked first, and each free is passed on to the host loader before its
// reference count drops; the record goes when the count reaches zero.
BOOL FreeLibrary(HMODULE module) {
  auto guard = sim::machine().lock();
  sim::ModuleResources& resources = sim::machine().Resources();
  if (auto held = resources.hostLoaded.find(module); held != resources.hostLoaded.end()) {
    resources.calls.push_back({"FreeLibrary", held->second.path, module, {}, true});
    sim::HostFreeModule(module);
    if (--held->second.references == 0) resources.hostLoaded.erase(held);
    return TRUE;
  }
  sim::LoadedModule* m = ModuleOf(module);
  if (!m) {
    resources.calls.push_back({"FreeLibrary", {}, module, {}, false});
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  resources.calls.push_back({"FreeLibrary", m->path, module, {}, true});
  // Erasing the record at zero references destroys the module, so its handle and every resource
  // handle taken from it stop being valid.
  if (--m->references == 0) resources.loaded.erase(m->path);
  return TRUE;
}

// A null name is recorded as an empty function name and fails with ERROR_PROC_NOT_FOUND, both for
// host modules and for simulated ones.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  auto guard = sim::machine().lock();
  sim::ModuleResources& resources = sim::machine().Resources();
  const std::string function = name ? name : "";
  if (auto held = resources.hostLoaded.find(module); held != resources.hostLoaded.end()) {
    DWORD error = ERROR_PROC_NOT_FOUND;
    void* found = name ? sim::HostModuleExport(module, name, &error) : nullptr;
    resources.calls.push_back(
        {"GetProcAddress", held->second.path, module, function, found != nullptr});
    if (!found) SetLastError(error);
    return reinterpret_cast<FARPROC>(found);
  }
  sim::LoadedModule* m = ModuleOf(module);
  if (!m) {
    resources.calls.push_back({"GetProcAddress", {}, module, function, false});
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto it = name ? m->exports.find(function) : m->exports.end();
  const bool found = it != m->exports.end();
  resources.calls.push_back({"GetProcAddress", m->path, module, function, found});
  if (!found) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

// Language 0 picks a block through NeutralChoice; any other language must match exactly, or the
// call fails with ERROR_RESOURCE_LANG_NOT_FOUND.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  auto guard = sim::machine().lock();
  auto block = FindStringBlock(module, type, name);
  if (!block) return nullptr;
  if (language == 0) return AsResource(NeutralChoice(*block));
  auto it = block->find(language);
  if (it == block->end()) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
  }
  return AsResource(&it->second);
}

// The resource handle doubles as the loaded data, so this checks only that the module is known and
// that the handle is not null.
HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  auto guard = sim::machine().lock();
  if (!ModuleOf(module) || !resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return resource;
}

// Nothing is locked: the pointer is the block's bytes, which are valid while the module stays
// loaded.
LPVOID LockResource(HGLOBAL data) {
  return data ? BlockOf(data)->data() : nullptr;
}

// A block with a single 5-unit string is 16 * 2 + 5 * 2 = 42 bytes, since the 15 empty entries
// still take their 2-byte counts.
DWORD SizeofResource(HMODULE module, HRSRC resource) {
  auto guard = sim::machine().lock();
  if (!ModuleOf(module) || !resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(BlockOf(resource)->size());
}

// Block numbers are copied under the lock, in ascending order, and the callback runs only after
// the lock is released.
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param) {
  std::vector<WORD> names;
  {
    auto guard = sim::machine().lock();
    sim::LoadedModule* m = ModuleOf(module);
    if (!m || !callback) {
      SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (type != RT_STRING || m->stringBlocks.empty()) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    for (const auto& [id, languages] : m->stringBlocks) names.push_back(id);
  }
  for (WORD id : names)
    if (!callback(module, type, const_cast<LPWSTR>(MakeIntResource(id)), param)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  return TRUE;
}

BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW callback,
                            LONG_PTR param) {
  std::vector<WORD> languages;
  {
    auto guard = sim::machine().lock();
    // The missing-callback check applies only to a known module; an unknown handle falls through
    // to FindStringBlock, which sets ERROR_INVALID_HANDLE.
    if (!callback && ModuleOf(module)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto block = FindStringBlock(module, type, name);
    if (!block) return FALSE;
    for (const auto& [lang, data] : *block) languages.push_back(lang);
  }
  for (WORD lang : languages)
    if (!callback(module, type, name, lang, param)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  return TRUE;
}
