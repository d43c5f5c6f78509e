// The simulated machine behind the platform calls: one process-wide instance, shared by the
// plug-in library and its host. Tests and the kvrend command set it up and read it back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/sim/backend_choice.h"
#include "platform/sim/com_state.h"
#include "platform/sim/device_io.h"
#include "platform/sim/host_folder.h"
#include "platform/sim/locale_state.h"
#include "platform/sim/memory_files.h"
#include "platform/sim/module_resources.h"
#include "platform/sim/network_names.h"
#include "platform/sim/outside_components.h"
#include "platform/sim/process_state.h"
#include "platform/sim/real_registry.h"
#include "platform/sim/registry_tree.h"
#include "platform/sim/shell_state.h"
#include "platform/sim/spooler_state.h"
#include "platform/sim/user_account.h"
#include "platform/wide_text.h"

namespace sim {

struct PlatformVersion {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  BYTE productType = 1;  // workstation
};

// A print queue as the spooler knows it.
struct PrinterConfig {
  std::u16string name;
  std::u16string serverName;  // empty for a local queue
  std::u16string shareName;
  std::u16string portName = u"LPT1:";
  std::u16string driverName = u"KV PS Driver";
  std::u16string comment;
  std::u16string location;
  std::u16string printProcessor = u"winprint";
  std::u16string datatype = u"RAW";
  std::u16string parameters;
  DWORD attributes = 0x40;           // local
  bool userMayAdminister = true;     // an all-access open succeeds
  bool dataWriteNeedsAdmin = false;  // printer data writes on a use-access handle are denied
};

struct Printer {
  PrinterConfig config;
  KeyPtr data = std::make_shared<RegistryKey>();  // printer data, below the key names
  std::vector<BYTE> output;                       // bytes that WritePrinter received
  size_t writeCalls = 0;
  // When set, WritePrinter hands the bytes here instead of keeping them in `output`, so a long
  // job streams to its destination.
  std::function<void(const BYTE*, size_t)> outputSink;
};

struct KeyHandle {
  std::weak_ptr<RegistryKey> key;
  REGSAM access = 0;
};

struct PrinterHandle {
  std::u16string printerName;
  DWORD access = 0;
  // The printer found for the name, while the machine's printers are as they were then.
  Printer* printer = nullptr;
  std::uint64_t printersVersion = 0;
};

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Back to a fresh machine: empty hives, no printers, no open handles. The backends stay.
  void Reset();

  // Which facilities run on the host's own implementation: KVREND_PLATFORM as the machine
  // started, with what could not be honoured in the warnings. A choice that changes the
  // registry, files, processes or modules resets the machine.
  bool UsesReal(Facility facility) const { return backends_.Real(facility); }
  const BackendChoice& Backends() const { return backends_; }
  void SetBackends(const BackendChoice& choice);
  const std::vector<std::string>& BackendWarnings() const { return backendWarnings_; }

  // Registry set-up and inspection (root is one of the predefined HKEY values), on whichever
  // registry the machine runs.
  // A key (volatile or not), made with its parents; 0 or the platform error code.
  DWORD CreateRegistryKey(HKEY root, std::u16string_view path, bool isVolatile);
  // The hive's keys and values as they stand: the simulated tree itself, or a copy read back
  // from the real one.
  KeyPtr RegistrySnapshot(HKEY root);
  void SetRegistryValue(HKEY root, std::u16string_view path, std::u16string_view name, DWORD type,
                        std::span<const BYTE> data);
  std::optional<RegistryValue> RegistryValueAt(HKEY root, std::u16string_view path,
                                               std::u16string_view name) const;
  bool RegistryKeyExists(HKEY root, std::u16string_view path) const;
  bool RegistryKeyIsVolatile(HKEY root, std::u16string_view path) const;
  // What a restart does to the registry: volatile keys are gone.
  void DropVolatileKeys();

  // Printers.
  void AddPrinter(const PrinterConfig& config);
  bool HasPrinter(std::u16string_view name) const;
  void SetPrinterValue(std::u16string_view printer, std::u16string_view key,
                       std::u16string_view name, DWORD type, std::span<const BYTE> data);
  std::optional<RegistryValue> PrinterValueAt(std::u16string_view printer, std::u16string_view key,
                                              std::u16string_view name) const;
  std::vector<BYTE> PrinterOutput(std::u16string_view printer) const;
  // Sends the printer's future output to `sink` (an empty function keeps it again); false
  // when there is no such printer.
  bool SetPrinterOutputSink(std::u16string_view printer,
                            std::function<void(const BYTE*, size_t)> sink);
  size_t PrinterWriteCalls(std::u16string_view printer) const;
  size_t OpenHandleCount() const;

  // The running process as the plug-in sees it: its executable's path and id, and the paths
  // of loaded modules (a null module is the executable).
  void SetProcessImage(std::u16string_view path) { processImage_ = std::u16string(path); }
  const std::u16string& ProcessImage() const { return processImage_; }
  void SetModulePath(HMODULE module, std::u16string_view path);
  std::u16string ModuleFileName(HMODULE module) const;
  void SetProcessId(DWORD id) { processId_ = id; }
  DWORD ProcessId() const { return processId_; }
  DWORD NextThreadId();

  // Platform version and the process's environment variables (names without case).
  void SetVersion(const PlatformVersion& v) { version_ = v; }
  PlatformVersion Version() const { return version_; }
  void SetEnvironmentVariable(std::u16string_view name, std::u16string_view value);
  void RemoveEnvironmentVariable(std::u16string_view name);
  std::optional<std::u16string> EnvironmentVariable(std::u16string_view name) const;

  // The system code page, as an iconv encoding name: what ANSI text and files use.
  void SetAnsiEncoding(std::string name) { ansiEncoding_ = std::move(name); }
  const std::string& AnsiEncoding() const { return ansiEncoding_; }

  // Files: Windows paths live below this host folder, an owner-only folder made (never reused)
  // the first time a file call needs a real file, with the standard folders and every file put
  // so far laid out in it; Reset and the end of the process remove it. Empty when it cannot be
  // made. Until then the files live in memory, so a command that only looks files up or reads
  // them whole touches no disk.
  const std::string& FileRoot() const;
  bool HasFileRoot() const;
  // The root folder, held open (made as above); null when it cannot be made. Under the lock.
  const HostFolder* FileRootFolder() const;
  // Removes the root folder and everything in it now; the next file call makes a new one.
  void RemoveFileRoot();
  // The same, false with *error when the folder or something in it could not be removed.
  bool RemoveFileRoot(std::string* error);
  // Why the root folder could not be made last time (a platform error code), 0 when it was.
  std::uint32_t FileRootError() const { return fileRootError_; }
  // Files a caller asked to create that could not be (or not be written), with the reason (platform
  // error code), so a failure the plug-in handles silently can still be told; taken once.
  struct FileFailure {
    std::u16string path;
    std::uint32_t error = 0;
    bool noFolder = false;  // the machine's folder itself could not be made
    bool writing = false;   // made, but a write to it failed
  };
  void NoteFileFailure(FileFailure failure);
  std::vector<FileFailure> TakeFileFailures();
  // The same from the thread that handles an ending signal: the machine's lock is taken and kept
  // so no file call runs after it; when another thread holds it too long the folder goes anyway.
  void RemoveFileRootOnSignal();
  std::u16string WindowsDirectory() const { return u"C:\\Windows"; }
  std::u16string TempDirectory() const { return u"C:\\Windows\\Temp\\"; }
  std::u16string DriverDirectory() const {
    return u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
  }
  std::u16string CommonDocumentsDirectory() const { return u"C:\\Users\\Public\\Documents"; }
  // Writes a file at a Windows path, making its folders; for setting a machine up. 0, or the
  // platform error code when it cannot be written (a part is a file or a link, too long, ...).
  // Kept in memory while there is no root folder.
  DWORD PutFile(std::u16string_view windowsPath, std::string_view bytes);
  // While there is no root folder: what is at a path, answered from memory (a file's bytes in
  // *bytes when asked for). False when the root folder exists and the disk must be asked.
  bool FindInMemory(std::u16string_view windowsPath, MemoryFiles::Entry* entry,
                    std::string* bytes = nullptr) const;
  bool HasFilesInMemory() const;
  void ForEachFileInMemory(
      const std::function<void(const std::u16string& path, const std::string& bytes)>& visit) const;
  // The bytes of a file, or nullopt when there is none.
  std::optional<std::string> FileBytes(std::u16string_view windowsPath) const;

  // The user the process runs for, and its open tokens; hold lock() while touching it.
  UserState& User() { return user_; }
  const UserState& User() const { return user_; }

  // Listings for describing the machine back.
  std::vector<std::u16string> PrinterNames() const;
  std::vector<std::pair<std::u16string, std::u16string>> EnvironmentVariables() const;

  // How often a platform call asked the machine, so tests can see a fact was queried once.
  void CountCall(std::string_view call);
  size_t CallCount(std::string_view call) const;

  // Used by the platform calls; hold lock() while touching the state they return.
  std::unique_lock<std::recursive_mutex> lock() const {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }
  KeyPtr Hive(HKEY root) const;
  // The real registry's tree, made on first use; 0 or why not.
  DWORD StartRealRegistry();
  RealRegistry& RealKeys() { return realKeys_; }
  HKEY NewKeyHandle(const KeyPtr& key, REGSAM access);
  // The key behind a handle (predefined or opened); null with *error set when invalid/deleted.
  KeyPtr ResolveKey(HKEY handle, DWORD* error) const;
  bool CloseKeyHandle(HKEY handle);
  Printer* FindPrinter(std::u16string_view name);
  // The printer of an open handle, found by name once while the printers stay as they are.
  Printer* PrinterOf(PrinterHandle* handle);
  HANDLE NewPrinterHandle(std::u16string_view name, DWORD access);
  PrinterHandle* ResolvePrinterHandle(HANDLE handle);
  bool ClosePrinterHandle(HANDLE handle);

  // Forms, ports, drivers, jobs and device capabilities; resources of files; the name service;
  // shell opens; locale. Hold lock() while touching them from calls.
  SpoolerState& Spooler() { return spooler_; }
  ModuleResources& Resources() { return resources_; }
  NetworkNames& Network() { return network_; }
  ShellState& Shell() { return shell_; }
  LocaleState& Locale() { return locale_; }
  // The COM runtime: apartments and installed components.
  ComState& Com() { return com_; }
  // Devices opened by path.
  DeviceIoState& Devices() { return devices_; }
  // Pipes, child processes and the programs that stand in for Windows program paths.
  ProcessState& Processes() { return processes_; }
  // What OutputDebugStringA sent to the debugger, one entry per call.
  std::vector<std::string>& DebugOutput() { return debugOutput_; }
  // The outside components' recorded calls and configured answers.
  OutsideComponents& Outside() { return outside_; }

 private:
  std::vector<std::u16string> StandardFolders() const;
  // Writes a file below the root folder (made when missing), making its folders.
  DWORD WriteUnderRoot(std::u16string_view windowsPath, std::string_view bytes) const;
  bool DropFileRoot(std::string* error = nullptr) const;

  mutable std::recursive_mutex mutex_;
  BackendChoice backends_;
  mutable RealRegistry realKeys_;
  std::vector<std::string> backendWarnings_;
  KeyPtr hives_[4];
  std::map<std::u16string, std::unique_ptr<Printer>, platform::CaseInsensitiveLess> printers_;
  std::uint64_t printersVersion_ = 1;  // changes whenever a printer is added or removed
  std::map<HKEY, std::unique_ptr<KeyHandle>> keyHandles_;
  std::map<HANDLE, std::unique_ptr<PrinterHandle>> printerHandles_;
  std::u16string processImage_;
  std::map<HMODULE, std::u16string> modulePaths_;
  DWORD processId_ = 0;
  DWORD nextThreadId_ = 0x1000;
  mutable std::string fileRoot_;
  mutable HostFolder fileRootFolder_;
  mutable std::uint32_t fileRootError_ = 0;
  std::vector<FileFailure> fileFailures_;
  mutable MemoryFiles memoryFiles_;  // the files while there is no root folder
  // A copy of the root's path that the signal thread reads without the lock.
  mutable char signalRoot_[4096] = {};
  mutable std::atomic<size_t> signalRootLength_{0};
  std::string ansiEncoding_ = "CP1252";
  PlatformVersion version_;
  std::map<std::u16string, std::u16string, platform::CaseInsensitiveLess> environment_;
  SpoolerState spooler_;
  ModuleResources resources_;
  NetworkNames network_;
  ShellState shell_;
  ComState com_;
  DeviceIoState devices_;
  ProcessState processes_;
  std::vector<std::string> debugOutput_;
  OutsideComponents outside_;
  LocaleState locale_;
  UserState user_;
  std::map<std::string, size_t, std::less<>> calls_;
};

// The one machine of this process.
Machine& machine();
// False before the machine is made and once it is gone (at process end).
bool MachineAlive();

// Value encodings as the platform stores them.
std::vector<BYTE> SzBytes(std::u16string_view text);  // with its terminator
std::vector<BYTE> MultiSzBytes(const std::vector<std::u16string>& items);
std::vector<BYTE> DwordBytes(DWORD value);

}  // namespace sim
