/*
 * Answers folder path queries for the common documents folder only, copying the machine's
 * directory and its terminator into the caller's buffer.
 */
#include <cstring>

#include "platform/files.h"
#include "platform/shell_folders.h"
#include "platform/sim/machine.h"
#include "platform/win_errors.h"

HRESULT SHGetFolderPathW(void*, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  // The path is emptied first, so every failure leaves an empty string.
  path[0] = 0;
  // Only the low byte selects the folder, so flag bits above it are ignored.
  if ((folder & 0xFF) != CSIDL_COMMON_DOCUMENTS) return E_INVALIDARG;
  const std::u16string dir = sim::machine().CommonDocumentsDirectory();
  if (dir.size() >= MAX_PATH) return E_FAIL;
  std::memcpy(path, dir.c_str(), (dir.size() + 1) * sizeof(WCHAR));
  return S_OK;
}
