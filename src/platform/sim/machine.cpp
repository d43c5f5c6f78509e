/*
 * Holds the simulated machine's whole state in the one instance that machine() returns, guarded by
 * a single lock that most methods take themselves. Files stay in memory until FileRoot first makes
 * an owner-only host folder. The memory files are then written into it and file calls go there,
 * until Reset, destruction, RemoveMachineFolder or a signal removes the folder again. Registry
 * calls use the in-memory hives, or the platform's Reg*W calls when the registry facility is real.
 * Key and printer handles are the addresses of entries owned by maps, so each stays distinct while
 * its entry exists.
 */
#include "platform/sim/machine.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/sim/engine_state.h"
#include "platform/sim/file_walk.h"
#include "platform/sim/host_modules.h"
#include "platform/sim/machine_signal.h"
#include "platform/win_errors.h"

namespace sim {

namespace {

// The four root handles 0x80000000 to 0x80000003 map to hive slots 0 to 3; any other value, such
// as a handle from NewKeyHandle, gives -1.
int HiveIndex(HKEY root) {
  const auto v = reinterpret_cast<ULONG_PTR>(root);
  if (v >= 0x80000000u && v <= 0x80000003u) return static_cast<int>(v - 0x80000000u);
  return -1;
}

// Set only after the constructor finishes and cleared first thing in the destructor, so
// MachineAlive is false both before the instance is built and while it is being torn down.
std::atomic<bool> machineAlive{false};

}  // namespace

bool MachineAlive() {
  return machineAlive.load();
}

Machine::Machine() {
  // An unset variable parses as an empty choice; warnings from parsing are kept in
  // backendWarnings_, and Reset then builds the starting state under the chosen backends.
  const char* chosen = std::getenv("KVREND_PLATFORM");
  backends_ = ParseBackendChoice(chosen ? chosen : "", &backendWarnings_);
  Reset();
  machineAlive = true;
}

Machine::~Machine() {
  machineAlive = false;
  realKeys_.Stop();
  RemoveFileRoot();
}

const std::string& Machine::FileRoot() const {
  auto guard = lock();
  // Once the folder is open, every later call only returns the cached path.
  if (fileRootFolder_.IsOpen()) return fileRoot_;
  // A fresh owner-only folder each time: a path someone else made first is never taken over.
  std::string pattern;
  fileRootError_ = HostFolder::MakeTemporary(&fileRootFolder_, &pattern);
  // The failure code stays in fileRootError_ for PutFile to report, and the folder stays closed,
  // so the next call tries again.
  if (fileRootError_ != 0) {
    fileRoot_.clear();
    return fileRoot_;
  }
  fileRoot_ = pattern;
  // A fixed buffer lets the signal path remove the folder without the lock or any allocation. A
  // path too long for it is never recorded, so only the ordinary removal can take it; the release
  // store pairs with the acquire load in RemoveFileRootOnSignal.
  if (pattern.size() < sizeof signalRoot_) {
    std::memcpy(signalRoot_, pattern.data(), pattern.size());
    signalRootLength_.store(pattern.size(), std::memory_order_release);
  }
  for (const auto& dir : StandardFolders()) {
    // Walking to a name inside the folder makes every folder on the way.
    WalkedPath walked;
    DWORD error = 0;
    // The "-" leaf is only walked to, never made, and the result is not checked, so a folder that
    // cannot be made shows up only in later calls that use it.
    WalkToParent(dir + u"\\-", true, &walked, &error);
  }
  // The files kept in memory so far move to the folder; one that cannot be written leaves no
  // folder, so the next file call tries again and nothing is lost.
  bool laidOut = true;
  // The callback keeps being called after a failure, but the flag stops any further writes.
  memoryFiles_.ForEachFile([&](const std::u16string& path, const std::string& bytes) {
    if (laidOut) laidOut = WriteUnderRoot(path, bytes) == 0;
  });
  if (!laidOut) {
    DropFileRoot();
    return fileRoot_;
  }
  // The memory copy goes only after every file reached the folder.
  memoryFiles_.Clear(StandardFolders());
  return fileRoot_;
}

std::vector<std::u16string> Machine::StandardFolders() const {
  // The same list lays out the new folder and is handed to the memory files when they are cleared.
  return {WindowsDirectory(), TempDirectory(), DriverDirectory(), CommonDocumentsDirectory()};
}

// True means the caller should use *entry and *bytes from memory; false means files live in the
// host folder. With real files it is always false, even when making the folder failed.
bool Machine::FindInMemory(std::u16string_view windowsPath, MemoryFiles::Entry* entry,
                           std::string* bytes) const {
  auto guard = lock();
  // On the system's own files every call goes to the folder, made at the first one.
  if (UsesReal(Facility::Files)) FileRoot();
  if (fileRootFolder_.IsOpen() || UsesReal(Facility::Files)) return false;
  *entry = memoryFiles_.Find(windowsPath, bytes);
  return true;
}

bool Machine::HasFilesInMemory() const {
  auto guard = lock();
  // Once the folder is open, the memory files are no longer consulted.
  return !fileRootFolder_.IsOpen() && memoryFiles_.HasFiles();
}

void Machine::ForEachFileInMemory(
    const std::function<void(const std::u16string& path, const std::string& bytes)>& visit) const {
  auto guard = lock();
  if (!fileRootFolder_.IsOpen()) memoryFiles_.ForEachFile(visit);
}

bool Machine::HasFileRoot() const {
  auto guard = lock();
  return fileRootFolder_.IsOpen();
}

// Makes the folder on first use; null when that failed.
const HostFolder* Machine::FileRootFolder() const {
  auto guard = lock();
  FileRoot();
  return fileRootFolder_.IsOpen() ? &fileRootFolder_ : nullptr;
}

void Machine::RemoveFileRoot() {
  DropFileRoot();
}

bool Machine::RemoveFileRoot(std::string* error) {
  return DropFileRoot(error);
}

// True when no folder is open. The signal copy is cleared first so the signal path never removes a
// path already on its way out, and the open folder is released before the tree goes; the path is
// forgotten even when removal fails.
bool Machine::DropFileRoot(std::string* error) const {
  auto guard = lock();
  if (!fileRootFolder_.IsOpen()) return true;
  signalRootLength_.store(0, std::memory_order_release);
  fileRootFolder_ = HostFolder();
  std::string why;
  const bool removed = RemoveHostTree(fileRoot_, &why);
  if (!removed && error) *error = "cannot remove the folder " + fileRoot_ + ": " + why;
  fileRoot_.clear();
  return removed;
}

// Tries the lock 50 times, 10 ms apart (about half a second), to run the normal removal. If
// another thread still holds it, the tree is removed from the copied path alone, touching no
// guarded state.
void Machine::RemoveFileRootOnSignal() {
  for (int tries = 0; tries < 50; ++tries) {
    if (mutex_.try_lock()) {
      RemoveFileRoot();
      realKeys_.Stop();
      return;  // the lock stays taken: the process is ending
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const size_t length = signalRootLength_.load(std::memory_order_acquire);
  if (length) RemoveHostTree(std::string(signalRoot_, length));
}

void Machine::NoteFileFailure(FileFailure failure) {
  auto guard = lock();
  // A few are enough to say what went wrong.
  if (fileFailures_.size() < 16) fileFailures_.push_back(std::move(failure));
}

// The list is handed over and emptied, so each failure is reported once.
std::vector<Machine::FileFailure> Machine::TakeFileFailures() {
  auto guard = lock();
  return std::exchange(fileFailures_, {});
}

void RemoveMachineFolderOnSignal() {
  machine().RemoveFileRootOnSignal();
}

// The folder is removed first, then the real registry is stopped under the lock.
bool RemoveMachineFolder(std::string* error) {
  bool removed = machine().RemoveFileRoot(error);
  // The system's registry keeps what is left in it, so its tree is checked the same way.
  auto guard = machine().lock();
  std::string why;
  if (!machine().RealKeys().Stop(&why)) {
    // If the folder went, *error holds only the registry reason; otherwise that reason is appended
    // after "; " to the folder's message.
    if (error) *error = removed ? why : *error + "; " + why;
    removed = false;
  }
  return removed;
}

DWORD Machine::PutFile(std::u16string_view windowsPath, std::string_view bytes) {
  auto guard = lock();
  // With real files, the folder is made on demand; if it cannot be made, its own error is
  // returned, or ERROR_PATH_NOT_FOUND when none was recorded.
  if (UsesReal(Facility::Files) && !FileRootFolder())
    return fileRootError_ ? fileRootError_ : ERROR_PATH_NOT_FOUND;
  if (!fileRootFolder_.IsOpen()) return memoryFiles_.Put(windowsPath, bytes);
  return WriteUnderRoot(windowsPath, bytes);
}

DWORD Machine::WriteUnderRoot(std::u16string_view windowsPath, std::string_view bytes) const {
  // Missing folders on the way are made. Opening with HostOpen::Write replaces any earlier
  // content.
  WalkedPath walked;
  DWORD error = 0;
  if (!WalkToParent(windowsPath, true, &walked, &error)) return error;
  if (walked.leaf().empty()) return ERROR_ACCESS_DENIED;  // a drive is not a file
  FILE* f = nullptr;
  if (const DWORD e = walked.folder().OpenFile(walked.leaf(), HostOpen::Write, &f)) return e;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes can fail only at fclose, so both results count, and either failure gives
  // ERROR_INVALID_FUNCTION.
  const bool closed = std::fclose(f) == 0;
  return written && closed ? 0 : ERROR_INVALID_FUNCTION;
}

std::optional<std::string> Machine::FileBytes(std::u16string_view windowsPath) const {
  std::string bytes;
  // Reads through platform::ReadWholeFile rather than the stores directly; any failure of that
  // read gives nullopt.
  if (!platform::ReadWholeFile(windowsPath, &bytes)) return std::nullopt;
  return bytes;
}

void Machine::Reset() {
  auto guard = lock();
  // The real registry is stopped before the hives are replaced.
  realKeys_.Stop();
  for (auto& hive : hives_) {
    // Each old hive is marked deleted before it is dropped, so a handle that still reaches a
    // marked key gets ERROR_KEY_DELETED from ResolveKey.
    if (hive) MarkDeleted(hive);
    hive = std::make_shared<RegistryKey>();
  }
  printers_.clear();
  // Bumping the version makes PrinterOf look a printer up again rather than trust a cached
  // pointer.
  ++printersVersion_;
  Engine().Reset();
  keyHandles_.clear();
  printerHandles_.clear();
  processImage_ = u"C:\\Windows\\System32\\spoolsv.exe";
  modulePaths_.clear();
  processId_ = 1848;
  ansiEncoding_ = "CP1252";
  version_ = PlatformVersion{};
  environment_.clear();
  // The host's loader lets go of the machine's files before the folder goes.
  for (const auto& [handle, module] : resources_.hostLoaded)
    for (int i = 0; i < module.references; ++i) HostFreeModule(handle);
  spooler_ = {}, resources_ = {}, network_ = {}, shell_ = {}, locale_ = {};
  com_ = ComState{};
  devices_ = DeviceIoState{};
  DropProcessHandles(processes_);
  processes_.programs.clear();
  processes_.launches.clear();
  processes_.currentDirectory = ProcessState{}.currentDirectory;
  debugOutput_.clear();
  outside_ = OutsideComponents{};
  user_ = UserState{};
  calls_.clear();
  // The folder goes before the memory files are cleared, so the machine starts again on empty
  // memory files.
  RemoveFileRoot();
  memoryFiles_.Clear(StandardFolders());
}

void Machine::SetBackends(const BackendChoice& choice) {
  auto guard = lock();
  // Only the facilities that hold state start again; COM, locale and time switch as they are.
  bool stateful = false;
  // Only a change in registry, files, processes or modules counts; a change in COM, locale or time
  // alone just swaps the choice.
  for (Facility f : {Facility::Registry, Facility::Files, Facility::Processes, Facility::Modules})
    stateful = stateful || backends_.Real(f) != choice.Real(f);
  if (!stateful) {
    backends_ = choice;
    return;
  }
  // The first Reset tears down state under the old backends, such as a real registry or host
  // folder; the second builds starting state under the new ones.
  Reset();
  backends_ = choice;
  Reset();
}

void Machine::SetModulePath(HMODULE module, std::u16string_view path) {
  auto guard = lock();
  modulePaths_[module] = std::u16string(path);
}

std::u16string Machine::ModuleFileName(HMODULE module) const {
  auto guard = lock();
  // A null module names the process image; an unknown module gives an empty string.
  if (!module) return processImage_;
  auto it = modulePaths_.find(module);
  return it == modulePaths_.end() ? std::u16string() : it->second;
}

void Machine::SetEnvironmentVariable(std::u16string_view name, std::u16string_view value) {
  auto guard = lock();
  environment_[std::u16string(name)] = std::u16string(value);
}

void Machine::RemoveEnvironmentVariable(std::u16string_view name) {
  auto guard = lock();
  auto it = environment_.find(name);
  if (it != environment_.end()) environment_.erase(it);
}

std::optional<std::u16string> Machine::EnvironmentVariable(std::u16string_view name) const {
  auto guard = lock();
  auto it = environment_.find(name);
  if (it == environment_.end()) return std::nullopt;
  return it->second;
}

DWORD Machine::NextThreadId() {
  auto guard = lock();
  // Each call returns the previous id plus 4.
  return nextThreadId_ += 4;
}

// Takes no lock of its own; null for any handle other than the four roots.
KeyPtr Machine::Hive(HKEY root) const {
  const int i = HiveIndex(root);
  return i < 0 ? nullptr : hives_[i];
}

// Returns 0 on success, as DropVolatileKeys and RegistrySnapshot expect.
DWORD Machine::StartRealRegistry() {
  auto guard = lock();
  return realKeys_.Start();
}

DWORD Machine::CreateRegistryKey(HKEY root, std::u16string_view path, bool isVolatile) {
  auto guard = lock();
  if (UsesReal(Facility::Registry)) {
    HKEY key = nullptr;
    const std::u16string p(path);
    // Goes through the platform's own RegCreateKeyExW, then closes the key at once because only
    // its creation matters here.
    const LONG r = RegCreateKeyExW(root, p.c_str(), 0, nullptr,
                                   isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r == ERROR_SUCCESS) RegCloseKey(key);
    return static_cast<DWORD>(r);
  }
  KeyPtr hive = Hive(root);
  if (!hive) return ERROR_INVALID_HANDLE;
  DWORD error = ERROR_SUCCESS;
  return CreateKey(hive, path, isVolatile, nullptr, &error) ? ERROR_SUCCESS : error;
}

KeyPtr Machine::RegistrySnapshot(HKEY root) {
  auto guard = lock();
  if (!UsesReal(Facility::Registry)) return Hive(root);
  // A registry that cannot start yields an empty key rather than null.
  if (StartRealRegistry()) return std::make_shared<RegistryKey>();
  return realKeys_.Snapshot(root);
}

void Machine::SetRegistryValue(HKEY root, std::u16string_view path, std::u16string_view name,
                               DWORD type, std::span<const BYTE> data) {
  auto guard = lock();
  if (UsesReal(Facility::Registry)) {
    HKEY key = nullptr;
    const std::u16string p(path), n(name);
    // Failures are silent: no key or value is made and nothing is returned.
    if (RegCreateKeyExW(root, p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    RegSetValueExW(key, n.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return;
  }
  KeyPtr hive = Hive(root);
  if (!hive) return;
  KeyPtr key = CreateKey(hive, path, false, nullptr, nullptr);
  if (!key) return;
  key->values[std::u16string(name)] = RegistryValue{type, {data.begin(), data.end()}};
}

std::optional<RegistryValue> Machine::RegistryValueAt(HKEY root, std::u16string_view path,
                                                      std::u16string_view name) const {
  auto guard = lock();
  if (UsesReal(Facility::Registry)) {
    HKEY key = nullptr;
    const std::u16string p(path), n(name);
    if (RegOpenKeyExW(root, p.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    RegistryValue value;
    DWORD size = 0;
    // The first query only learns the size, and the second fills a buffer of that size.
    LONG r = RegQueryValueExW(key, n.c_str(), nullptr, &value.type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
      value.data.resize(size);
      r = RegQueryValueExW(key, n.c_str(), nullptr, &value.type, value.data.data(), &size);
    }
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return std::nullopt;
    return value;
  }
  const RegistryValue* value = FindValue(Hive(root), path, name);
  if (!value) return std::nullopt;
  return *value;
}

bool Machine::RegistryKeyExists(HKEY root, std::u16string_view path) const {
  auto guard = lock();
  if (UsesReal(Facility::Registry)) {
    HKEY key = nullptr;
    const std::u16string p(path);
    if (RegOpenKeyExW(root, p.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  return FindKey(Hive(root), path) != nullptr;
}

bool Machine::RegistryKeyIsVolatile(HKEY root, std::u16string_view path) const {
  auto guard = lock();
  if (UsesReal(Facility::Registry)) {
    HKEY key = nullptr;
    const std::u16string p(path);
    if (RegOpenKeyExW(root, p.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    HostKey host = 0;
    // Volatility is read from realKeys_, because the open key alone does not report it; a key that
    // cannot be opened counts as not volatile.
    const bool isVolatile = realKeys_.Resolve(key, &host) == 0 && realKeys_.IsVolatile(host);
    RegCloseKey(key);
    return isVolatile;
  }
  KeyPtr key = FindKey(Hive(root), path);
  return key && key->isVolatile;
}

void Machine::DropVolatileKeys() {
  auto guard = lock();
  if (UsesReal(Facility::Registry)) {
    // The volatile keys are dropped only when the real registry starts.
    if (StartRealRegistry() == 0) realKeys_.DropVolatile();
    return;
  }
  for (auto& hive : hives_) DropVolatile(hive);
}

void Machine::AddPrinter(const PrinterConfig& config) {
  auto guard = lock();
  auto printer = std::make_unique<Printer>();
  printer->config = config;
  // A printer with the same name is replaced, and the version bump makes handles look it up again.
  printers_[config.name] = std::move(printer);
  ++printersVersion_;
}

bool Machine::HasPrinter(std::u16string_view name) const {
  auto guard = lock();
  return printers_.find(name) != printers_.end();
}

// Takes no lock of its own.
Printer* Machine::FindPrinter(std::u16string_view name) {
  auto it = printers_.find(name);
  return it == printers_.end() ? nullptr : it->second.get();
}

Printer* Machine::PrinterOf(PrinterHandle* handle) {
  // Every write of a job asks, and a lookup without case is what a write cost most.
  if (handle->printersVersion != printersVersion_) {
    handle->printer = FindPrinter(handle->printerName);
    handle->printersVersion = printersVersion_;
  }
  return handle->printer;
}

void Machine::SetPrinterValue(std::u16string_view printer, std::u16string_view key,
                              std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  auto guard = lock();
  Printer* p = FindPrinter(printer);
  if (!p) return;
  KeyPtr k = CreateKey(p->data, key, false, nullptr, nullptr);
  if (k) k->values[std::u16string(name)] = RegistryValue{type, {data.begin(), data.end()}};
}

std::optional<RegistryValue> Machine::PrinterValueAt(std::u16string_view printer,
                                                     std::u16string_view key,
                                                     std::u16string_view name) const {
  auto guard = lock();
  auto it = printers_.find(printer);
  if (it == printers_.end()) return std::nullopt;
  const RegistryValue* value = FindValue(it->second->data, key, name);
  if (!value) return std::nullopt;
  return *value;
}

std::vector<BYTE> Machine::PrinterOutput(std::u16string_view printer) const {
  auto guard = lock();
  auto it = printers_.find(printer);
  // Returns a copy of the output, or an empty one for an unknown printer.
  return it == printers_.end() ? std::vector<BYTE>{} : it->second->output;
}

bool Machine::SetPrinterOutputSink(std::u16string_view printer,
                                   std::function<void(const BYTE*, size_t)> sink) {
  auto guard = lock();
  auto it = printers_.find(printer);
  if (it == printers_.end()) return false;
  it->second->outputSink = std::move(sink);
  return true;
}

size_t Machine::PrinterWriteCalls(std::u16string_view printer) const {
  auto guard = lock();
  auto it = printers_.find(printer);
  return it == printers_.end() ? 0 : it->second->writeCalls;
}

size_t Machine::OpenHandleCount() const {
  auto guard = lock();
  // Counts key handles, open real keys, printer handles and tokens; device and process handles are
  // not included.
  return keyHandles_.size() + realKeys_.OpenCount() + printerHandles_.size() + user_.tokens.size();
}

std::vector<std::u16string> Machine::PrinterNames() const {
  auto guard = lock();
  std::vector<std::u16string> names;
  for (const auto& [name, printer] : printers_) names.push_back(printer->config.name);
  return names;
}

std::vector<std::pair<std::u16string, std::u16string>> Machine::EnvironmentVariables() const {
  auto guard = lock();
  return {environment_.begin(), environment_.end()};
}

void Machine::CountCall(std::string_view call) {
  auto guard = lock();
  auto it = calls_.find(call);
  // The lookup takes a view and a string is made only for a new name, so repeated counts allocate
  // nothing.
  if (it == calls_.end()) it = calls_.emplace(std::string(call), 0).first;
  ++it->second;
}

size_t Machine::CallCount(std::string_view call) const {
  auto guard = lock();
  auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

HKEY Machine::NewKeyHandle(const KeyPtr& key, REGSAM access) {
  auto handle = std::make_unique<KeyHandle>();
  handle->key = key;
  handle->access = access;
  // The handle is the address of the entry the map now owns. The key is held weakly, so the handle
  // does not keep a deleted key alive.
  HKEY h = reinterpret_cast<HKEY>(handle.get());
  keyHandles_[h] = std::move(handle);
  return h;
}

KeyPtr Machine::ResolveKey(HKEY handle, DWORD* error) const {
  // The roots resolve to their hives first. An unknown handle is ERROR_INVALID_HANDLE, and one
  // whose key is gone or marked deleted is ERROR_KEY_DELETED.
  if (KeyPtr hive = Hive(handle)) return hive;
  auto it = keyHandles_.find(handle);
  if (it == keyHandles_.end()) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  KeyPtr key = it->second->key.lock();
  if (!key || key->deleted) {
    *error = ERROR_KEY_DELETED;
    return nullptr;
  }
  return key;
}

bool Machine::CloseKeyHandle(HKEY handle) {
  // Root handles are never stored, so closing one always succeeds.
  if (Hive(handle)) return true;
  return keyHandles_.erase(handle) == 1;
}

HANDLE Machine::NewPrinterHandle(std::u16string_view name, DWORD access) {
  auto handle = std::make_unique<PrinterHandle>();
  handle->printerName = std::u16string(name);
  handle->access = access;
  // Only the name is stored; PrinterOf turns it into a printer when it is used.
  HANDLE h = handle.get();
  printerHandles_[h] = std::move(handle);
  return h;
}

PrinterHandle* Machine::ResolvePrinterHandle(HANDLE handle) {
  auto it = printerHandles_.find(handle);
  return it == printerHandles_.end() ? nullptr : it->second.get();
}

bool Machine::ClosePrinterHandle(HANDLE handle) {
  return printerHandles_.erase(handle) == 1;
}

Machine& machine() {
  // Built on first use; the C++ standard makes that first construction happen once even under
  // concurrent calls.
  static Machine instance;
  return instance;
}

std::vector<BYTE> SzBytes(std::u16string_view text) {
  // UTF-16 units in host byte order plus a two-byte terminator, so "ab" gives 6 bytes.
  std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

std::vector<BYTE> MultiSzBytes(const std::vector<std::u16string>& items) {
  std::vector<BYTE> bytes;
  for (const auto& item : items) {
    auto one = SzBytes(item);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  // One more two-byte terminator ends the list: {"a","b"} gives 4+4+2 = 10 bytes, and an empty
  // list gives 2.
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

std::vector<BYTE> DwordBytes(DWORD value) {
  // The four bytes of value in host byte order.
  std::vector<BYTE> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

}  // namespace sim
