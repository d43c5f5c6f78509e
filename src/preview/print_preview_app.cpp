#include "preview/print_preview_app.h"

#include <cstring>
#include <vector>

#include "platform/environment_vars.h"
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "platform/wide_text.h"
#include "preview/ipc_exception.h"
#include "preview/preview_log.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

constexpr const char* kStartFunction = "PrintPreviewApp::StartSession";
constexpr const char* kEndFunction = "PrintPreviewApp::EndSession";
constexpr const char16_t* kInstallKey = u"SOFTWARE\\Corvantis\\VX Publishing Center";
constexpr size_t kRegistryChars = 511;  // a 1024-byte buffer
constexpr size_t kExeNameChars = 100;

[[noreturn]] void Throw(const char* function, int line, const char* message) {
  Fenwick::IPCException e(line, message);
  PreviewLog::Write(kLogSession, kSeverityException, function, line, "Throwing Exception - \"%s\"",
                    e.what());
  throw e;
}

// The caller's environment with GS_LIB and GS_DLL set, as a block for the child only.
std::vector<char16_t> ChildEnvironment() {
  std::vector<char16_t> block;
  if (LPWSTR own = GetEnvironmentStringsW()) {
    for (const char16_t* p = own; *p;) {
      const std::u16string_view entry(p);
      const auto eq = entry.find(u'=', 1);
      const std::u16string_view name = entry.substr(0, eq);
      const bool replaced = platform::EqualsIgnoreCase(name, u"GS_LIB") ||
                            platform::EqualsIgnoreCase(name, u"GS_DLL");
      if (!replaced) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
      }
      p += entry.size() + 1;
    }
    FreeEnvironmentStringsW(own);
  }
  for (std::u16string_view entry : {u"GS_LIB=XXXX", u"GS_DLL=YYYY"}) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  block.push_back(0);
  return block;
}

bool CloseOnce(HANDLE& handle) {
  if (!handle) return false;
  const bool ok = CloseHandle(handle) != FALSE;
  handle = nullptr;
  return ok;
}

}  // namespace

std::u16string FitArguments(std::u16string_view program, std::u16string_view arguments,
                            size_t limit) {
  if (program.size() + 1 + arguments.size() <= limit) return std::u16string(arguments);
  // The last boundary before a switch, outside quotes, that still fits.
  size_t best = 0;
  bool quoted = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const char16_t c = arguments[i];
    if (c == u'\\') {
      ++i;  // an escaped character never ends a quote
      continue;
    }
    if (c == u'"') quoted = !quoted;
    if (!quoted && c == u' ' && i + 1 < arguments.size() && arguments[i + 1] == u'-' &&
        program.size() + 1 + i <= limit)
      best = i;
  }
  return std::u16string(arguments.substr(0, best));
}

PrintPreviewApp::~PrintPreviewApp() {
  CloseOnce(writeEnd_);
  CloseOnce(readEnd_);
  CloseOnce(process_.hThread);
  CloseOnce(process_.hProcess);
}

void PrintPreviewApp::StartSession(std::u16string_view arguments) {
  security_ = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  CloseOnce(writeEnd_);
  CloseOnce(readEnd_);
  if (!CreatePipe(&readEnd_, &writeEnd_, &security_, 0))
    Throw(kStartFunction, 76, "CreatePipe failed");
  // Only the child's end is inherited: a write end in the child would keep its input open.
  SetHandleInformation(writeEnd_, HANDLE_FLAG_INHERIT, 0);

  std::memset(&startup_, 0, sizeof startup_);
  startup_.cb = sizeof startup_;
  startup_.dwFlags = STARTF_USESTDHANDLES;
  startup_.hStdInput = readEnd_;

  std::u16string installDir, exeName;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    const bool dirRead = ReadRegistryText(key, u"InstallDir", kRegistryChars, &installDir);
    const bool exeRead = dirRead && ReadRegistryText(key, u"ExeName", kRegistryChars, &exeName);
    RegCloseKey(key);
    if (!dirRead) Throw(kStartFunction, 117, "Cannot read the InstallDir key from registry");
    if (!exeRead) Throw(kStartFunction, 133, "Cannot read the ExeName key from registry");
  }
  if (exeName.size() > kExeNameChars) exeName.resize(kExeNameChars);

  // The program is named as the application, so nothing in the arguments can stand for it.
  const std::u16string program = installDir + u"\\" + exeName;
  const std::u16string quotedProgram = u"\"" + program + u"\"";
  std::u16string args(arguments.substr(0, kPreviewCommandChars));
  args = FitArguments(quotedProgram, args, kPreviewCommandChars);
  std::u16string commandLine = quotedProgram.size() <= kPreviewCommandChars ? quotedProgram : u"";
  if (!args.empty()) commandLine += u" " + args;

  std::vector<char16_t> environment = ChildEnvironment();
  const bool known = !installDir.empty() && !exeName.empty() && !commandLine.empty();
  BOOL created = FALSE;
  DWORD error = ERROR_FILE_NOT_FOUND;
  if (known) {
    created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup_,
                             &process_);
    if (!created) error = GetLastError();
  }
  // The child has its own copy of the read end now, or there is no child.
  CloseOnce(readEnd_);
  if (!created) {
    PreviewLog::Write(kLogProcess, kSeverityError, kStartFunction, 186,
                      "CreateProcess failed with error %d: ", static_cast<int>(error));
    // Only the flag says the start failed: the write end stays for EndSession to close, as
    // the document end always calls it.
    started = false;
    Throw(kStartFunction, 188, "CreateProcess failed");
  }
  started = true;
  CloseOnce(process_.hProcess);
  CloseOnce(process_.hThread);
}

void PrintPreviewApp::EndSession() {
  if (!CloseOnce(writeEnd_))
    Throw(kEndFunction, 259, "CloseHandle on PrintPreviewApp stdin failed");
}

}  // namespace kv
