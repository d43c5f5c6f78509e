// Files on the simulated machine. Windows paths ("C:\\Windows\\Temp\\x.tmp") live under the
// machine's root folder on the real file system; each part of a path is matched without case,
// as the platform's file system does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/win_types.h"

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // a link; not followed
inline constexpr DWORD MAX_PATH = 260;

namespace platform {

// The host path for a Windows path: existing parts are found without case, missing ones keep
// the given spelling. Empty when the path is not absolute ("X:\\...").
std::string HostPath(std::u16string_view windowsPath);
std::string HostPathUnder(const std::string& root, std::u16string_view windowsPath);

// Whether a Windows path names a place on the machine ("X:\\..." without climbing out with "..");
// touches no disk.
bool IsMachinePath(std::u16string_view windowsPath);

// fopen on the host path of a Windows path; the folders of a file opened for writing must
// exist already, as on the platform. A link on the way is never followed (ERROR_ACCESS_DENIED);
// a file made here is the owner's alone. Null with the last error set when it cannot be opened.
FILE* OpenFile(std::u16string_view windowsPath, const char* mode);

// Whole-file read; false when the file cannot be read, or with ERROR_FILE_TOO_LARGE (and no
// bytes) when it holds more than maxBytes.
bool ReadWholeFile(std::u16string_view windowsPath, std::string* bytes, size_t maxBytes = SIZE_MAX);

// Creates a new file for reading and writing, only for its owner: fails with ERROR_FILE_EXISTS
// when anything (a file, a folder or a link) is already at the path; never follows a link.
FILE* CreateNewFile(std::u16string_view windowsPath);

}  // namespace platform

DWORD GetFileAttributesW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, void* security);
// Both return the characters copied without the terminator, or the size needed with it when
// the buffer is too small.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// A temporary file name in `path`: prefix (up to three characters), four hex digits of `unique`
// and ".tmp". With unique 0 the digits are chosen and the file is created (empty, only for its
// owner) so that the name stays reserved. Returns the number used, 0 with the last error set
// on failure. The buffer must hold MAX_PATH characters.
UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName);
