/*
 * Turns tracked block headers into report entries. On first use Add opens two files, binary and
 * text, named after the report folder, process, module, process id and local time. Each Add
 * appends the header with its source-place bytes cleared and finds the caller's function, file and
 * line through the symbol services or the place stored in the header. It then formats one line
 * with FormatReportLine and writes it to the text file and the debugger output. Close ends the
 * files for good.
 */
#include "diagnostics/leak_report.h"

#include <cinttypes>
#include <cstring>
#include <string>

#include "platform/ansi_text.h"
#include "platform/debugger.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/symbols.h"

namespace kv {

namespace {

// Matches the 1023-character limit promised for a report line: snprintf cuts a longer line and
// keeps its terminator.
constexpr size_t kLargestLine = 1024;
constexpr size_t kLargestFunctionName = 256;
constexpr const char* kTextStart = "\r\n******* Leak Report *******\r\n";

// The file name part of a module's path, as ANSI text; empty when unknown.
std::string ModuleFileName(HMODULE module) {
  WCHAR path[MAX_PATH + 1] = {};
  // The buffer holds one character more than MAX_PATH so a cut name can be recognised: a truncated
  // result returns the full buffer length, MAX_PATH + 1, which the next line rejects like a
  // failure.
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return {};
  std::u16string_view p(path, n);
  // Either separator counts, so for a path ending in \dir\host.exe the result is host.exe; a path
  // with no separator is used whole.
  const size_t slash = p.find_last_of(u"\\/");
  return platform::ToAnsi(slash == std::u16string_view::npos ? p : p.substr(slash + 1));
}

std::string ModuleOfAddress(uint64_t address) {
  HMODULE module = nullptr;
  // Finds the module whose image contains the address without taking a reference, so nothing has
  // to be freed; an address in no module, 0 included, gives an empty name.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(address)), &module))
    return {};
  return ModuleFileName(module);
}

}  // namespace

void FormatReportLine(const MemBlockHeader& block, ReportType type, const char* module,
                      const char* function, const char* file, unsigned line, char* out,
                      size_t size) {
  if (!out || size == 0) return;
  // Leak lines carry the flag for a release after teardown; in-use and access-violation lines
  // carry the raw block address and the header's own address instead.
  if (type == ReportType::Leak) {
    std::snprintf(out, size,
                  "MemoryLeak module=\"%s\" id=\"%u\" size=\"%" PRIu64
                  "\" release=\"%d\" function=\"%s\" file=\"%s\" line=\"%u\" overrun=\"%d\" "
                  "underrun=\"%d\"\r\n",
                  module, block.id, block.size, block.releasedAfterTeardown, function, file, line,
                  block.overrun, block.underrun);
    return;
  }
  // Pointers at full width, so no address is cut to 32 bits.
  const uint64_t header = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&block));
  std::snprintf(out, size,
                "%s allocPtr=\"0x%016" PRIX64 "\" memHdrPtr=\"0x%016" PRIX64
                "\" module=\"%s\" id=\"%u\" size=\"%" PRIu64
                "\" function=\"%s\" file=\"%s\" line=\"%u\" overrun=\"%d\" underrun=\"%d\"\r\n",
                type == ReportType::InUse ? "MemoryInUse" : "MemoryAccessViolation", block.raw,
                header, module, block.id, block.size, function, file, line, block.overrun,
                block.underrun);
}

LeakReport::LeakReport(const TrackingSettings& settings, HMODULE module)
    : settings_(settings), module_(module) {}

LeakReport::~LeakReport() {
  Close();
  StopSymbols();
}

void LeakReport::StartSymbols() {
  if (symbols_) return;
  // Loads the symbols of every module already in the process; a failed start leaves the flag
  // false, so the next Add tries again.
  symbols_ = SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
}

void LeakReport::StopSymbols() {
  if (symbols_) SymCleanup(GetCurrentProcess());
  symbols_ = false;
}

bool LeakReport::Open() {
  if (text_) return true;
  // Created once: a failing folder is not tried for every block, and a closed report is never
  // replaced by a new file of the same name.
  if (attempted_) return false;
  attempted_ = true;
  char folder[300] = {};
  ReportDirectory(settings_, folder, sizeof folder);
  std::string process = ModuleFileName(nullptr);
  std::string module = ModuleFileName(module_);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  // For example folder + host.exe_plugin.dll_1234_<stamp>.mlk for the binary file, with .log
  // appended for the text file.
  const std::string base = std::string(folder) + process + "_" + module + "_" +
                           std::to_string(GetCurrentProcessId()) + "_" + stamp + ".mlk";
  const std::string text = base + ".log";
  // textPath_ must hold the path and its terminator; a longer path gives no files for the rest of
  // the run, because attempted_ is already set.
  if (text.size() >= sizeof textPath_) return false;
  // An old report of the same name is replaced; a link in its place is removed, not followed.
  const std::u16string wideBase = platform::FromAnsi(base);
  const std::u16string wideText = platform::FromAnsi(text);
  DeleteFileW(wideBase.c_str());
  DeleteFileW(wideText.c_str());
  binary_ = platform::CreatePrivateFile(wideBase);
  // The text file is only created beside a binary file, and a failed text file closes the binary
  // one, so either both files are open or neither.
  text_ = binary_ ? platform::CreatePrivateFile(wideText) : nullptr;
  if (!text_) {
    if (binary_) std::fclose(binary_);
    binary_ = nullptr;
    return false;
  }
  std::memcpy(textPath_, text.c_str(), text.size() + 1);
  std::fputs(kTextStart, text_);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvantis\\XPS-Drv", 0, nullptr, 0, KEY_WRITE,
                      nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(key, u"LeakedModule", 0, REG_BINARY, reinterpret_cast<const BYTE*>(textPath_),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
  }
  OutputDebugStringA("Logging memory leak information to:\r\n");
  OutputDebugStringA(textPath_);
  OutputDebugStringA("\r\n");
  return true;
}

void LeakReport::Add(const MemBlockHeader& block, ReportType type) {
  const bool files = Open();
  if (files) {
    const MemBlockHeader recorded = AsRecorded(block);
    std::fwrite(&recorded, sizeof recorded, 1, binary_);
  }
  StartSymbols();
  char function[kLargestFunctionName] = {};
  const char* file = "";
  unsigned line = 0;
  // The caller address is a return address: look at the call itself.
  const uint64_t at = block.caller ? block.caller - 1 : 0;
  if (symbols_ && at) {
    // SYMBOL_INFO ends in a one-character name, so the buffer adds room for the name and
    // MaxNameLen tells the lookup how much there is.
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + kLargestFunctionName] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = kLargestFunctionName;
    uint64_t displacement = 0;
    if (SymFromAddr(GetCurrentProcess(), at, &displacement, symbol)) {
      const size_t n = strnlen(symbol->Name, sizeof function - 1);
      std::memcpy(function, symbol->Name, n);
      function[n] = 0;
    }
    IMAGEHLP_LINE64 where{};
    where.SizeOfStruct = sizeof where;
    DWORD lineDisplacement = 0;
    if (SymGetLineFromAddr64(GetCurrentProcess(), at, &lineDisplacement, &where) &&
        where.FileName) {
      file = where.FileName;
      line = where.LineNumber;
    }
  }
  // A helper that named its caller's place: that is where the block was asked for.
  SourcePlace where;
  if (BlockLocation(block, &where)) {
    const size_t n = strnlen(where.function_name(), sizeof function - 1);
    std::memcpy(function, where.function_name(), n);
    function[n] = 0;
    file = where.file_name();
    line = where.line();
  }
  const std::string module = ModuleOfAddress(block.caller);
  char text[kLargestLine];
  FormatReportLine(block, type, module.c_str(), function, file, line, text, sizeof text);
  // Both files are flushed after every line, so the entries written so far survive if the process
  // ends abruptly.
  if (files) {
    std::fputs(text, text_);
    std::fflush(binary_);
    std::fflush(text_);
  }
  OutputDebugStringA(text);
}

void LeakReport::Close() {
  // attempted_ stays set, so after Close any later report reaches only the debugger output.
  if (binary_) std::fclose(binary_);
  if (text_) std::fclose(text_);
  binary_ = nullptr;
  text_ = nullptr;
}

}  // namespace kv
