// Bounded reads of printer data, spooler information and registry values. A value is read
// within the size the probe reported; text is cut at its first terminator or at the end of
// the data, so text stored without a terminator still comes back whole and terminated.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/win_types.h"

namespace kv {

// Largest value or buffer the helpers allocate for.
inline constexpr DWORD kMaxValueBytes = 0x7FFDEF00;

// A whole printer-data value of at most limit bytes; a null key reads the plain printer data.
bool ReadPrinterBytes(HANDLE printer, LPCWSTR key, LPCWSTR name, std::vector<BYTE>* data,
                      DWORD* type, DWORD limit = kMaxValueBytes);
// A REG_DWORD value of four bytes.
std::optional<DWORD> ReadPrinterDword(HANDLE printer, LPCWSTR key, LPCWSTR name);
// A plain printer-data REG_DWORD flag: true when present and non-zero.
inline bool PrinterFlagSet(HANDLE printer, LPCWSTR name) {
  return ReadPrinterDword(printer, nullptr, name).value_or(0) != 0;
}
// Text that fits a buffer of maxChars characters and a terminator.
bool ReadPrinterText(HANDLE printer, LPCWSTR key, LPCWSTR name, size_t maxChars,
                     std::u16string* text);

bool ReadRegistryBytes(HKEY key, LPCWSTR name, std::vector<BYTE>* data, DWORD* type,
                       DWORD limit = kMaxValueBytes);
bool ReadRegistryText(HKEY key, LPCWSTR name, size_t maxChars, std::u16string* text);

std::u16string TextOfValue(const BYTE* data, size_t size);

// GetPrinterW at a level into a block of its own.
bool ReadPrinterInfo(HANDLE printer, DWORD level, std::vector<BYTE>* block);
// A string member of a spooler block, only when it points inside the block; cut at its end.
std::u16string_view StringIn(const std::vector<BYTE>& block, const WCHAR* member);
std::u16string_view StringIn(const BYTE* block, size_t size, const WCHAR* member);
// The queue's name from its level-1 information; nothing when it has none.
std::optional<std::u16string> PrinterName(HANDLE printer);

}  // namespace kv
