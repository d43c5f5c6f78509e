// Devices opened by path and driven with control codes: the SCSI pass-through of storage-class
// devices (IEEE 1394 printers among them).
#pragma once

#include "platform/win_types.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~ULONG_PTR{0});

inline constexpr DWORD IOCTL_SCSI_PASS_THROUGH_DIRECT = 0x0004D014;
inline constexpr BYTE SCSI_IOCTL_DATA_IN = 1;

struct SCSI_PASS_THROUGH_DIRECT {
  USHORT Length;
  BYTE ScsiStatus;
  BYTE PathId;
  BYTE TargetId;
  BYTE Lun;
  BYTE CdbLength;
  BYTE SenseInfoLength;
  BYTE DataIn;
  ULONG DataTransferLength;  // in: the buffer's size; out: the bytes transferred
  ULONG TimeOutValue;        // seconds
  PVOID DataBuffer;
  ULONG SenseInfoOffset;  // from the start of this structure
  BYTE Cdb[16];
};
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 56);

// Only device paths of the machine open; the handle is closed with CloseHandle.
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND otherwise.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, void* overlapped);
