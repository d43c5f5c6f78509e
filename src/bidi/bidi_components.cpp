// What the helper needs from the installed driver: its dependent files, the maker's
// bidirectional components among them, the setup module and the network-discovery component.
#include <cstdint>

#include "bidi/bidi_settings_helper.h"
#include "common/tandor_exception.h"
#include "common/tandor_string.h"
#include "platform/com_runtime.h"
#include "platform/modules.h"
#include "platform/network_discovery.h"
#include "platform/printer_driver.h"
#include "platform/spooler.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

// Looked for in this order; an entry only has to contain the name, so full paths count.
enum Component { kProPs, kProExe, kProDll, kMiApi, kOidPs, kOidExe, kOidDll, kComponents };
// Indexed by Component. An entry is found wherever its text appears within a listed file name.
constexpr std::u16string_view kComponentNames[kComponents] = {
    u"kvbproPS.dll", u"kvbpro.exe", u"kvbpro.dll", u"kvbmiapi.dll",
    u"Kvboidps.dll", u"Kvboid.exe", u"Kvboid.dll"};

// The listed spelling is only matched against the dependent files; the file spelling is appended
// to driverDirectory_ to load it, so that folder is expected to end in a separator.
constexpr std::u16string_view kSetupModuleListed = u"KVBMINI.DLL";
constexpr std::u16string_view kSetupModuleFile = u"kvbmini.dll";

bool AnyContains(const std::vector<CTandorString>& files, std::u16string_view name) {
  for (const auto& file : files)
    if (CTandorCiString(file).Contains(name)) return true;
  return false;
}

// The setup module receives the handle's low 32 bits, as its entries are declared.
DWORD Low32(HANDLE handle) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle) & 0xFFFFFFFFu);
}

}  // namespace

bool CTandorBidiSettingsHelper::ReadDriverInfo(std::vector<BYTE>* info) {
  if (!printerHandle_ || !info) KV_RAISE(ERROR_INVALID_PARAMETER);
  DWORD needed = 0;
  // The sizing call must fail with a size to use. Success, a size smaller than the structure, or
  // one above kMaxValueBytes gives false before anything is allocated.
  if (GetPrinterDriverW(printerHandle_, nullptr, 3, nullptr, 0, &needed) ||
      needed < sizeof(DRIVER_INFO_3W) || needed > kMaxValueBytes)
    return false;
  info->assign(needed, 0);
  return GetPrinterDriverW(printerHandle_, nullptr, 3, info->data(), needed, &needed) != FALSE;
}

bool CTandorBidiSettingsHelper::ListDependentFiles(std::vector<CTandorString>* files) {
  if (!files) KV_RAISE(ERROR_INVALID_PARAMETER);
  files->clear();
  std::vector<BYTE> block;
  if (!ReadDriverInfo(&block)) return false;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  // The dependent files are consecutive strings ending with an empty one. Each is taken through
  // StringIn with the block, and the list also stops at kBidiMaxDependentFiles entries.
  const WCHAR* item = info->pDependentFiles;
  while (files->size() < kBidiMaxDependentFiles) {
    const std::u16string_view file = StringIn(block, item);
    if (file.empty()) break;
    files->emplace_back(file);
    // A list that runs to the end of the block without its closing terminator ends here.
    const auto* end = reinterpret_cast<const WCHAR*>(block.data() + block.size());
    // Fewer than two WCHARs after the entry means there is no room for its terminator and a next
    // entry's first character. A block ending right after a.dll and its null leaves 1, so the walk
    // stops.
    if (end - (item + file.size()) < 2) break;
    item += file.size() + 1;
  }
  return true;
}

bool CTandorBidiSettingsHelper::ReadPrinterInfo(std::vector<BYTE>* info) {
  if (!printerHandle_ || !info) KV_RAISE(ERROR_INVALID_PARAMETER);
  if (!::kv::ReadPrinterInfo(printerHandle_, 2, info) || info->size() < sizeof(PRINTER_INFO_2W))
    return false;
  const auto* printer = reinterpret_cast<const PRINTER_INFO_2W*>(info->data());
  // Besides filling info, this caches the printer name that RunQuery uses to open its session.
  printerName_ = CTandorString(StringIn(*info, printer->pPrinterName));
  return true;
}

bool CTandorBidiSettingsHelper::HasBidiComponents() {
  std::vector<CTandorString> files;
  if (!ListDependentFiles(&files)) return false;
  bool found[kComponents] = {};
  for (int i = 0; i < kComponents; ++i) found[i] = AnyContains(files, kComponentNames[i]);
  // Needs the PS, MiApi and OidPs components, plus the exe or the dll of each pair. So
  // kvbproPS.dll, kvbpro.dll, kvbmiapi.dll, Kvboidps.dll and Kvboid.exe pass, while a list without
  // any Kvboid entry fails.
  return found[kProPs] && found[kMiApi] && found[kOidPs] && (found[kProExe] || found[kProDll]) &&
         (found[kOidExe] || found[kOidDll]);
}

bool CTandorBidiSettingsHelper::PrepareSetupModule() {
  // False when the setup module is not wanted or the driver does not list it. A listed module
  // whose file will not load still counts as ready, as LoadSetupModule returns true then.
  if (!useSetupModule_) return false;
  std::vector<CTandorString> files;
  if (!ListDependentFiles(&files) || !AnyContains(files, kSetupModuleListed)) return false;
  CTandorString path = driverDirectory_;
  path += kSetupModuleFile;
  return LoadSetupModule(path);
}

bool CTandorBidiSettingsHelper::MiniInstallerCall(const char* entry, DWORD* answer) const {
  const auto function =
      reinterpret_cast<MiniInstallerFunction>(GetProcAddress(setupModule_, entry));
  if (!function) return false;
  *answer = function(Low32(printerHandle_), 0, 1);
  return true;
}

bool CTandorBidiSettingsHelper::LoadSetupModule(const CTandorString& path) {
  if (path.IsEmpty() || !printerHandle_) KV_RAISE(ERROR_INVALID_PARAMETER);
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return true;  // a module that is not there does not stop the query
  // A different module loaded earlier is freed, so only one is held.
  if (setupModule_ && setupModule_ != module) FreeLibrary(setupModule_);
  setupModule_ = module;
  DWORD answer = 0;
  // Only answers 0 and 1 from the initialiser keep the module. A missing entry or any larger
  // answer unloads it and reports failure.
  if (!MiniInstallerCall("InitializeMiniInstaller", &answer) || answer > 1) {
    FreeLibrary(setupModule_);
    setupModule_ = nullptr;
    return false;
  }
  return true;
}

void CTandorBidiSettingsHelper::UnloadSetupModule() {
  bool killMissing = false;
  if (printerHandle_ && setupModule_) {
    DWORD answer = 0;
    killMissing = !MiniInstallerCall("KillMiniInstaller", &answer);
  }
  // The module goes whether or not it could be told.
  if (setupModule_) FreeLibrary(setupModule_);
  setupModule_ = nullptr;
  // Raised only after the module is freed, and only when a printer handle was there to make the
  // call and the entry was missing.
  if (killMissing) KV_RAISE(ERROR_INVALID_PARAMETER);
}

int CTandorBidiSettingsHelper::CheckDiscoveryComponent() {
  std::vector<BYTE> info;
  // 0 means the printer or the component could not be reached, 1 means the device search failed or
  // found nothing, and 2 means a device was found. RunQuery fails only on 0.
  if (!ReadPrinterInfo(&info)) return 0;
  IVXNetworkDiscovery* discovery = nullptr;
  if (FAILED(CoCreateInstance(&CLSID_VXNetworkDiscovery, nullptr, CLSCTX_ALL,
                              &IID_IVXNetworkDiscovery, reinterpret_cast<void**>(&discovery))) ||
      !discovery)
    return 0;
  const auto* printer = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  const std::u16string name(StringIn(info, printer->pPrinterName));
  const std::u16string port(StringIn(info, printer->pPortName));
  DWORD found = 0, detail = 0;
  const HRESULT result = discovery->FindDevice(name.c_str(), port.c_str(), &found, &detail);
  discovery->Release();
  // Any non-zero HRESULT counts as not found, success codes other than zero included.
  if (result != 0) return 1;
  return found ? 2 : 1;
}

}  // namespace kv
