/*
 * Reads and writes a queue's per-user job counter. ReadJobCounter opens the user's printer key,
 * reads up to kJobCounterReadBytes of iJobCount and hands the bytes to ParseJobCounter. Callers
 * step the number with NextJobNumber and store it with WriteJobCounter, which writes five
 * single-byte characters.
 */
#include "settings/job_counter.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "platform/registry.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr const WCHAR* kCounterValue = u"iJobCount";
constexpr DWORD kCounterBytes = 5;

}  // namespace

std::optional<int32_t> ParseJobCounter(std::span<const BYTE> bytes) {
  size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r'))) ++i;
  // Input that is empty, only whitespace, or starts with a zero byte after whitespace gives
  // nothing; a lone sign with no digits gives 0.
  if (i == bytes.size() || bytes[i] == 0) return std::nullopt;
  bool negative = false;
  if (bytes[i] == '+' || bytes[i] == '-') negative = bytes[i++] == '-';
  int64_t value = 0;
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    value = value * 10 + (bytes[i] - '0');
    if (value > std::numeric_limits<int32_t>::max()) {
      // Saturates at the 32-bit bounds: "99999999999" gives 2147483647, and "-3000000000" gives
      // 2147483648, which the negation on return turns into -2147483648.
      value = std::numeric_limits<int32_t>::max() + int64_t{negative};
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

uint32_t NextJobNumber(int64_t n) {
  // For example, 98 gives 99, while 99, 0x100000000 and -1 all give 1.
  return n >= 0 && n <= 98 ? static_cast<uint32_t>(n + 1) : 1;
}

std::optional<int32_t> ReadJobCounter(HANDLE printer) {
  HKEY key = CVXCommon::OpenUserPrinterKey(printer, false, nullptr);
  if (!key) return std::nullopt;
  std::vector<BYTE> data;
  const bool read = ReadRegistryBytes(key, kCounterValue, &data, nullptr, kJobCounterReadBytes);
  RegCloseKey(key);
  if (!read) return std::nullopt;
  return ParseJobCounter(data);
}

bool WriteJobCounter(HANDLE printer, uint32_t number) {
  HKEY key = CVXCommon::OpenUserPrinterKey(printer, false, nullptr);
  if (!key) return false;
  // Narrow digits, zero-padded to five bytes: the form the settings interface reads back.
  char digits[kCounterBytes + 1] = {};
  // The modulo keeps at most five digits. For example, 42 becomes "42", so the stored bytes are
  // '4', '2', 0, 0, 0.
  std::snprintf(digits, sizeof digits, "%u", number % 100000u);
  BYTE bytes[kCounterBytes] = {};
  for (DWORD i = 0; i < kCounterBytes; ++i) bytes[i] = static_cast<BYTE>(digits[i]);
  const bool ok =
      RegSetValueExW(key, kCounterValue, 0, REG_SZ, bytes, kCounterBytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

}  // namespace kv
