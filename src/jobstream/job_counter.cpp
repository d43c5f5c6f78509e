/*
 * Reads, advances and stores the per-user job counter as narrow decimal text in the printer's user
 * key. Reading takes leading digits up to the first non-digit. Writing refuses values outside 0 to
 * 99.
 */
#include "jobstream/job_counter.h"

#include <cstdio>
#include <vector>

#include "platform/registry.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr const WCHAR* kCounterValue = u"iJobCount";
constexpr DWORD kCounterBytes = 5;
constexpr DWORD kCounterReadLimit = 256;

}  // namespace

std::optional<int> ReadJobCounter(HANDLE printer) {
  HKEY key = CVXCommon::OpenUserPrinterKey(printer, false, nullptr);
  if (!key) return std::nullopt;
  std::vector<BYTE> data;
  const bool read = ReadRegistryBytes(key, kCounterValue, &data, nullptr, kCounterReadLimit);
  RegCloseKey(key);
  if (!read) return std::nullopt;
  long value = 0;
  size_t digits = 0;
  for (BYTE b : data) {
    if (b < '0' || b > '9') break;
    // Anything past the counter's range only has to stay out of it.
    if (value < 1000000) value = value * 10 + (b - '0');
    ++digits;
  }
  if (!digits) return std::nullopt;
  return static_cast<int>(value);
}

int NextJobCounter(int n) {
  // For example, 98 gives 99, 99 wraps to 1, and -3 gives 1.
  return n >= 0 && n < kJobCounterMax ? n + 1 : 1;
}

bool WriteJobCounter(HANDLE printer, int n) {
  if (n < 0 || n > kJobCounterMax) return false;
  HKEY key = CVXCommon::OpenUserPrinterKey(printer, false, nullptr);
  if (!key) return false;
  char text[kCounterBytes] = {};
  // At most two digits and a terminator fit, and the zeroed buffer pads the rest, so all 5 stored
  // bytes are defined.
  std::snprintf(text, sizeof text, "%d", n);
  const LONG result = RegSetValueExW(key, kCounterValue, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(text), kCounterBytes);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

}  // namespace kv
