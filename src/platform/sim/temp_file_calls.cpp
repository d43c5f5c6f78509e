// Exclusive file creation and temporary file names.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/ansi_text.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/sim/host_folder.h"
#include "platform/sim/machine.h"
#include "platform/win_errors.h"

namespace platform {

FILE* CreateNewFile(std::u16string_view windowsPath) {
  const std::string host = HostPath(windowsPath);
  // An empty host path means the Windows path could not be mapped. The failure is noted with the
  // machine's file-root error if it has one, but last error is always ERROR_PATH_NOT_FOUND.
  if (host.empty()) {
    const std::uint32_t folder = sim::machine().FileRootError();
    sim::machine().NoteFileFailure(
        {std::u16string(windowsPath), folder ? folder : DWORD{ERROR_PATH_NOT_FOUND}, folder != 0});
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  FILE* file = nullptr;
  // A write that fails is noted once, so a caller that goes on without the file can be told.
  auto noted = std::make_shared<bool>(false);
  const auto onWriteFailure = [path = std::u16string(windowsPath), noted](std::uint32_t e) {
    if (std::exchange(*noted, true)) return;
    sim::machine().NoteFileFailure({path, e, false, true});
  };
  // CreateNewHostFile returns 0 on success. On failure file stays null and last error holds the
  // code.
  if (const DWORD e = sim::CreateNewHostFile(host, true, &file, onWriteFailure)) {
    // A name already taken is the caller's to try again.
    if (e != ERROR_FILE_EXISTS) sim::machine().NoteFileFailure({std::u16string(windowsPath), e});
    SetLastError(e);
  }
  return file;
}

}  // namespace platform

// The name is the folder, up to three prefix characters, the low 16 bits of a number in hex, then
// ".tmp". For path "C:\T", prefix "abcd" and unique 0x12345, the result is "C:\T\abc2345.tmp" and
// the call returns 0x2345.
UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  if (!path || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder(path);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  const std::string start = folder + std::string(prefix ? prefix : "").substr(0, 3);
  auto nameFor = [&](UINT n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", n & 0xFFFF);
    return start + digits + ".tmp";
  };
  // The 8 covers at most four hex digits plus ".tmp". Using >= leaves room for the terminator.
  if (start.size() + 8 >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  // A nonzero unique only builds the name. No file is created and the folder is not checked.
  if (unique != 0) {
    const std::string name = nameFor(unique);
    std::memcpy(tempFileName, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  if (GetFileAttributesW(platform::FromAnsi(folder).c_str()) != FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  static UINT counter = 0;
  UINT n;
  {
    auto guard = sim::machine().lock();
    // The start point mixes the shared counter with the process id. The counter advances on every
    // call, so successive calls begin their search at different numbers.
    n = (counter + static_cast<UINT>(sim::HostProcessId())) & 0xFFFF;
    counter += 1;
  }
  // Each 16-bit value is tried at most once, with 0 skipped. A name that already exists moves on
  // to the next number, and any other error stops the search.
  for (UINT tries = 0; tries < 0x10000; ++tries, n = (n + 1) & 0xFFFF) {
    if (n == 0) continue;
    const std::string name = nameFor(n);
    FILE* file = platform::CreateNewFile(platform::FromAnsi(name));
    if (file) {
      std::fclose(file);
      std::memcpy(tempFileName, name.c_str(), name.size() + 1);
      return n;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
