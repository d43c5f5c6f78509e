// Device paths and SCSI pass-through over the simulated machine's devices.
#include <algorithm>
#include <cstring>

#include "platform/device_io.h"
#include "platform/last_error.h"
#include "platform/sim/machine.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace sim {

bool CloseDeviceHandle(HANDLE handle) {
  auto guard = machine().lock();
  // erase returns the number of handles removed, so 1 means this was an open device handle.
  return machine().Devices().open.erase(handle) == 1;
}

}  // namespace sim

HANDLE CreateFileW(LPCWSTR path, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
  auto guard = sim::machine().lock();
  sim::DeviceIoState& io = sim::machine().Devices();
  // Only paths registered as devices open, matched without regard to case; access, sharing and
  // creation arguments are ignored.
  if (!path || io.devices.find(platform::View(path)) == io.devices.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Handles step by 4, so the first one is 0x9004; the path is kept so that later requests find
  // their device.
  HANDLE h = reinterpret_cast<HANDLE>(io.nextHandle += 4);
  io.open[h] = path;
  return h;
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, void*) {
  auto guard = sim::machine().lock();
  sim::DeviceIoState& io = sim::machine().Devices();
  auto open = io.open.find(device);
  if (open == io.open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (code != IOCTL_SCSI_PASS_THROUGH_DIRECT) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  // Both buffers must hold at least one whole request structure.
  if (!in || inSize < sizeof(SCSI_PASS_THROUGH_DIRECT) || !out ||
      outSize < sizeof(SCSI_PASS_THROUGH_DIRECT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  sim::ScsiDevice& d = io.devices[open->second];
  auto* request = static_cast<SCSI_PASS_THROUGH_DIRECT*>(in);
  // The command block, capped at 16 bytes, and the requested size are recorded before the failure
  // check, so failing requests are still visible.
  d.lastCdb.assign(request->Cdb, request->Cdb + std::min<size_t>(request->CdbLength, 16));
  d.lastBufferSize = request->DataTransferLength;
  if (d.failure) {
    SetLastError(d.failure);
    return FALSE;
  }
  // Only a command whose first byte is 0x12 and that has a data buffer gets the configured reply.
  if (d.lastCdb.empty() || d.lastCdb[0] != 0x12 || !request->DataBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The reply is cut to the caller's buffer: a 36-byte reply into a 20-byte buffer copies 20 bytes
  // and reports 20 as the transfer length.
  const size_t n = std::min<size_t>(d.inquiryReply.size(), request->DataTransferLength);
  std::memcpy(request->DataBuffer, d.inquiryReply.data(), n);
  request->DataTransferLength = static_cast<ULONG>(n);
  request->ScsiStatus = 0;
  // The updated request is copied to the output buffer unless both are the same buffer.
  if (out != in) std::memcpy(out, request, sizeof(SCSI_PASS_THROUGH_DIRECT));
  if (returned) *returned = sizeof(SCSI_PASS_THROUGH_DIRECT);
  return TRUE;
}
