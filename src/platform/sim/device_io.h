// The simulated machine's devices: SCSI targets that answer an INQUIRY with configured bytes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "platform/win_types.h"

namespace sim {

struct ScsiDevice {
  std::vector<BYTE> inquiryReply;  // copied up to the request's buffer size
  DWORD failure = 0;               // non-zero: the request fails with this error
  std::vector<BYTE> lastCdb;       // the command block of the latest request
  ULONG lastBufferSize = 0;
};

struct DeviceIoState {
  std::map<std::u16string, ScsiDevice, platform::CaseInsensitiveLess> devices;  // by path
  std::map<HANDLE, std::u16string> open;
  ULONG_PTR nextHandle = 0x9000;
};

// Closes a device handle; false when it is none (CloseHandle tries the other kinds).
bool CloseDeviceHandle(HANDLE handle);

}  // namespace sim
