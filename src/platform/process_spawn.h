// Anonymous pipes, child processes and the process's current directory.
#pragma once

#include "platform/security_descriptor.h"
#include "platform/win_types.h"

inline constexpr DWORD HANDLE_FLAG_INHERIT = 0x1;
inline constexpr DWORD STARTF_USESTDHANDLES = 0x100;
inline constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x400;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Both ends are inheritable when the attributes say so; size 0 is the default buffer.
BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, SECURITY_ATTRIBUTES* attributes, DWORD size);
// Only HANDLE_FLAG_INHERIT, on pipe ends.
BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags);

// The application name (or, without one, the command line's first token) names the program.
// With inheritance the child gets every inheritable handle, the standard ones of the start-up
// record in their places; without, nothing. The environment is a block of "name=value" strings
// (UTF-16 with CREATE_UNICODE_ENVIRONMENT) or, when null, the calling process's. Fails with
// ERROR_FILE_NOT_FOUND for a program the machine does not have.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, SECURITY_ATTRIBUTES* process,
                    SECURITY_ATTRIBUTES* thread, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, STARTUPINFOW* startup,
                    PROCESS_INFORMATION* information);

// The characters copied without the terminator, or the size needed with it when too small.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
