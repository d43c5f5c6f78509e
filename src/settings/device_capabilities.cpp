// Device capability queries with their retries: ask for the count, then for the entries.
#include "platform/device_capabilities.h"

#include <cstring>

#include "diagnostics/allocator.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

// These are extra attempts after the first, so a query runs at most five times.
constexpr int kRetries = 4;
// Passed as the port on every call.
constexpr LPCWSTR kPort = u"LPT1:";

struct Query {
  WORD capability;
  size_t entryBytes;
  // entryBytes is the size of one entry in the capability's output array.
  bool retryCount;  // paper names repeat a failed count query
};

bool RunQuery(const Query& q, LPCWSTR printer, const DEVMODEW* devMode, DWORD* count,
              void** buffer) {
  if (!printer || !count || !buffer) return false;
  *buffer = nullptr;
  *count = 0;
  // The first call passes no buffer and returns the number of entries.
  int n = DeviceCapabilitiesW(printer, kPort, q.capability, nullptr, devMode);
  for (int retry = 0; n < 0 && q.retryCount && retry < kRetries; ++retry)
    n = DeviceCapabilitiesW(printer, kPort, q.capability, nullptr, devMode);
  // Caps the count so the buffer stays under kMaxValueBytes: with 2-byte entries, n must be below
  // kMaxValueBytes / 2.
  if (n < 0 || static_cast<size_t>(n) >= kMaxValueBytes / q.entryBytes) return false;
  // One entry beyond the count stays zero: 10 paper indices of 2 bytes take 22 bytes. A count of
  // zero still allocates one zeroed entry and succeeds with count 0.
  const size_t bytes = (static_cast<size_t>(n) + 1) * q.entryBytes;
  void* data = Allocate(bytes, AllocKind::Record);
  if (!data) return false;
  std::memset(data, 0, bytes);
  int got = DeviceCapabilitiesW(printer, kPort, q.capability, static_cast<LPWSTR>(data), devMode);
  for (int retry = 0; got < 0 && retry < kRetries; ++retry)
    got = DeviceCapabilitiesW(printer, kPort, q.capability, static_cast<LPWSTR>(data), devMode);
  if (got < 0) {
    Release(&data, AllocKind::Record);
    return false;
  }
  *buffer = data;
  *count = static_cast<DWORD>(got < n ? got : n);
  return true;
}

}  // namespace

bool CVXCommon::GetPaperNames(LPCWSTR printer, const DEVMODEW* devMode, DWORD* count,
                              WCHAR** names) {
  return RunQuery({DC_PAPERNAMES, kCapabilityNameChars * sizeof(WCHAR), true}, printer, devMode,
                  count, reinterpret_cast<void**>(names));
}

bool CVXCommon::GetPaperSizeIndices(LPCWSTR printer, const DEVMODEW* devMode, DWORD* count,
                                    WORD** indices) {
  return RunQuery({DC_PAPERS, sizeof(WORD), false}, printer, devMode, count,
                  reinterpret_cast<void**>(indices));
}

bool CVXCommon::GetMediaTypeNames(LPCWSTR printer, DWORD* count, WCHAR** names) {
  // Media queries pass no device mode.
  return RunQuery({DC_MEDIATYPENAMES, kCapabilityNameChars * sizeof(WCHAR), false}, printer,
                  nullptr, count, reinterpret_cast<void**>(names));
}

bool CVXCommon::GetMediaTypeIndices(LPCWSTR printer, DWORD* count, DWORD** indices) {
  return RunQuery({DC_MEDIATYPES, sizeof(DWORD), false}, printer, nullptr, count,
                  reinterpret_cast<void**>(indices));
}

}  // namespace kv
