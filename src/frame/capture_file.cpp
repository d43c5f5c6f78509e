/*
 * Keeps a copy of a job's bytes in a temporary file, held as a stdio FILE in the record's
 * captureFile with its ANSI path in captureFilePath. StartCapture opens the file, AppendToCapture
 * writes at its end, and the two send functions rewind it and pass it to the printer through
 * WritePrinter in 4096-byte blocks. EndCapture closes and deletes the file and resets the record;
 * StartCapture calls it first, so a record never holds two capture files.
 */
#include "frame/capture_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ansi_text.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/spooler.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"

namespace kv {

namespace {

constexpr size_t kBlock = 4096;
constexpr std::string_view kMarker = "@PJL ENTER LANGUAGE=";
constexpr std::string_view kUniversalExit = "\x1b%-12345X";

FILE* FileOf(const PerJobRecord& record) {
  return static_cast<FILE*>(record.captureFile);
}

// WritePrinter until every byte is taken.
bool SendAll(HANDLE printer, const char* bytes, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    // WritePrinter may take fewer bytes than given, so the loop advances by what it took; a call
    // that takes zero bytes counts as failure, which keeps the loop from spinning.
    if (!::WritePrinter(printer, const_cast<char*>(bytes), static_cast<DWORD>(size), &written) ||
        written == 0)
      return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool Rewind(FILE* file) {
  // The flush comes before the seek so that bytes still buffered by appends are in the file when
  // it is read back.
  return std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0;
}

}  // namespace

bool HasCapture(const PerJobRecord& record) {
  return record.captureFile != nullptr;
}

bool StartCapture(PerJobRecord& record) {
  // Any earlier capture is closed and its file deleted before a new one is made.
  EndCapture(record);
  WCHAR folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return false;
  const std::string ansiFolder = platform::ToAnsi(std::u16string_view(folder, n));
  // A fresh name each try; the file is created only where nothing is yet.
  UINT unique = (GetTickCount() ^ (GetCurrentProcessId() << 4)) & 0xFFFF;
  // Up to 64 names are tried, stepping by 0x1f3 and wrapping within 16 bits.
  for (int tries = 0; tries < 64; ++tries, unique = (unique + 0x1f3) & 0xFFFF) {
    if (unique == 0) continue;
    char path[MAX_PATH] = {};
    if (GetTempFileNameA(ansiFolder.c_str(), "VX_", unique, path) == 0) return false;
    FILE* file = platform::CreateNewFile(platform::FromAnsi(path));
    if (!file) {
      // A name already taken moves on to the next one; any other failure ends the attempt.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    std::memcpy(record.captureFilePath, path, std::strlen(path) + 1);
    record.captureFile = file;
    record.captureActive = 1;
    return true;
  }
  return false;
}

bool AppendToCapture(PerJobRecord& record, const void* bytes, DWORD size, DWORD* appended) {
  FILE* file = FileOf(record);
  // The send functions move the file position, so every append seeks to the end first.
  if (!file || std::fseek(file, 0, SEEK_END) != 0) return false;
  const size_t n = std::fwrite(bytes, 1, size, file);
  // The count is reported even when the write came up short.
  if (appended) *appended = static_cast<DWORD>(n);
  return n == size;
}

bool SendCaptureCopies(HANDLE printer, PerJobRecord& record, int times) {
  FILE* file = FileOf(record);
  // Without a file the call succeeds only when nothing was asked, e.g. times 0 gives true.
  if (!file) return times <= 0;
  char block[kBlock];
  for (int copy = 0; copy < times; ++copy) {
    if (!Rewind(file)) return false;
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
      if (!SendAll(printer, block, n)) return false;
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    if (std::ferror(file)) return false;
  }
  return true;
}

bool SendCaptureFromLanguageSwitch(HANDLE printer, PerJobRecord& record) {
  FILE* file = FileOf(record);
  if (!file || !Rewind(file)) return false;
  // The marker may straddle two blocks: the last bytes of one are searched with the next.
  std::string window;
  char block[kBlock];
  size_t n;
  bool found = false;
  while (!found && (n = std::fread(block, 1, sizeof block, file)) > 0) {
    window.append(block, n);
    const size_t at = window.find(kMarker);
    if (at != std::string::npos) {
      found = true;
      // The window holds the bytes from the marker to the end of what has been read; the loop at
      // the end sends the rest of the file.
      if (!SendAll(printer, kUniversalExit.data(), kUniversalExit.size()) ||
          !SendAll(printer, window.data() + at, window.size() - at))
        return false;
    } else if (window.size() >= kMarker.size()) {
      // The last 19 bytes (one less than the marker) are kept, so a marker split across blocks is
      // still found: a 4096-byte block without it shrinks to 19 bytes, and the next block makes
      // 4115.
      window.erase(0, window.size() - (kMarker.size() - 1));
    }
  }
  if (std::ferror(file)) return false;
  // With no marker the whole file goes once; SendCaptureCopies rewinds it again.
  if (!found) return SendCaptureCopies(printer, record, 1);
  while ((n = std::fread(block, 1, sizeof block, file)) > 0)
    if (!SendAll(printer, block, n)) return false;
  return !std::ferror(file);
}

bool FlushCapture(PerJobRecord& record) {
  FILE* file = FileOf(record);
  return file && std::fflush(file) == 0;
}

void EndCapture(PerJobRecord& record) {
  if (FILE* file = FileOf(record)) std::fclose(file);
  record.captureFile = nullptr;
  // strnlen is bounded by the field; a path that fills it without a terminator is not used to
  // delete anything.
  const size_t n = strnlen(record.captureFilePath, sizeof record.captureFilePath);
  if (n > 0 && n < sizeof record.captureFilePath) {
    const std::u16string path = platform::FromAnsi(std::string_view(record.captureFilePath, n));
    DeleteFileW(path.c_str());
  }
  // The path is cleared even when deleting failed, so a later call never deletes by a stale name.
  std::memset(record.captureFilePath, 0, sizeof record.captureFilePath);
  record.captureActive = 0;
}

}  // namespace kv
