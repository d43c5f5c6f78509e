/*
 * Reads printer data and registry values with a size probe and then a read of that size, refused
 * above a byte limit. It turns stored bytes into UTF-16 text ending at the first null. When
 * platform::ReadsTraced is on, each printer-data and registry read, found or not, is reported with
 * its key, its name and a number, quoted text or byte count. It also reads GetPrinterW info blocks
 * and bounds the strings whose pointers lie inside them; PrinterName uses both for the level-1
 * name.
 */
#include "settings/value_reads.h"

#include <cstdint>
#include <cstring>

#include "platform/read_trace.h"
#include "platform/spooler.h"
#include "platform/text_codec.h"

namespace kv {

namespace {

// With a null key the queue's plain printer data is read through GetPrinterDataW; otherwise the
// value is looked up under that key.
DWORD PrinterData(HANDLE printer, LPCWSTR key, LPCWSTR name, DWORD* type, BYTE* data, DWORD size,
                  DWORD* needed) {
  return key ? GetPrinterDataExW(printer, key, name, type, data, size, needed)
             : GetPrinterDataW(printer, name, type, data, size, needed);
}

// Counts maxChars plus a terminator in bytes, so 259 characters allow 520 bytes.
DWORD TextLimit(size_t maxChars) {
  return static_cast<DWORD>((maxChars + 1) * sizeof(WCHAR));
}

// A value read, for a tool that asks which settings a fragment's writer read: a number, text or
// the value's size.
void TraceValue(std::string_view kind, LPCWSTR key, LPCWSTR name, bool found, DWORD type,
                const std::vector<BYTE>& data) {
  // The label is "key\name" for printer data and the bare name for registry reads.
  std::u16string label = key ? std::u16string(key) + u"\\" : std::u16string();
  if (name) label += name;
  std::string value = "(not set)";
  // A number is shown only for REG_DWORD values of exactly 4 bytes; other types show their byte
  // count.
  if (found && type == REG_DWORD && data.size() == 4) {
    DWORD number;
    std::memcpy(&number, data.data(), 4);
    value = std::to_string(number);
  } else if (found && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    value = "\"" + platform::Utf8(TextOfValue(data.data(), data.size())) + "\"";
  } else if (found) {
    value = "(" + std::to_string(data.size()) + " bytes)";
  }
  platform::TraceRead(kind, platform::Utf8(label), std::string_view(value));
}

bool ReadPrinterBytesUntraced(HANDLE printer, LPCWSTR key, LPCWSTR name, std::vector<BYTE>* data,
                              DWORD* type, DWORD limit) {
  if (!printer || !name) return false;
  DWORD needed = 0, t = REG_NONE;
  // A zero-size probe that succeeds means an empty value, so needed becomes 0 and the second read
  // still confirms it. Otherwise the probe must report ERROR_MORE_DATA with needed within limit.
  const DWORD probe = PrinterData(printer, key, name, &t, nullptr, 0, &needed);
  if (probe == ERROR_SUCCESS)
    needed = 0;
  else if (probe != ERROR_MORE_DATA || needed > limit)
    return false;
  data->assign(needed, 0);
  DWORD got = 0;
  if (PrinterData(printer, key, name, &t, data->data(), needed, &got) != ERROR_SUCCESS)
    return false;
  // The vector shrinks to the bytes actually returned and never grows past the probed size.
  data->resize(got < needed ? got : needed);
  if (type) *type = t;
  return true;
}

}  // namespace

bool ReadPrinterBytes(HANDLE printer, LPCWSTR key, LPCWSTR name, std::vector<BYTE>* data,
                      DWORD* type, DWORD limit) {
  DWORD t = REG_NONE;
  const bool found = ReadPrinterBytesUntraced(printer, key, name, data, &t, limit);
  if (type) *type = t;
  // Misses are traced too, shown as "(not set)".
  if (platform::ReadsTraced()) TraceValue("printer data", key, name, found, t, *data);
  return found;
}

// A 4-byte limit makes larger values fail at the probe. Anything but a 4-byte REG_DWORD gives
// nullopt.
std::optional<DWORD> ReadPrinterDword(HANDLE printer, LPCWSTR key, LPCWSTR name) {
  std::vector<BYTE> data;
  DWORD type = REG_NONE;
  if (!ReadPrinterBytes(printer, key, name, &data, &type, 4) || type != REG_DWORD ||
      data.size() != 4)
    return std::nullopt;
  DWORD value;
  std::memcpy(&value, data.data(), 4);
  return value;
}

bool ReadPrinterText(HANDLE printer, LPCWSTR key, LPCWSTR name, size_t maxChars,
                     std::u16string* text) {
  std::vector<BYTE> data;
  // A value over maxChars+1 characters fails the read instead of being cut. An unterminated value
  // of maxChars+1 characters is cut to maxChars.
  if (!ReadPrinterBytes(printer, key, name, &data, nullptr, TextLimit(maxChars))) return false;
  *text = TextOfValue(data.data(), data.size());
  if (text->size() > maxChars) text->resize(maxChars);
  return true;
}

// Unlike the printer-data read, the probe must return ERROR_SUCCESS; a size over limit is refused
// before any buffer is made.
bool ReadRegistryBytes(HKEY key, LPCWSTR name, std::vector<BYTE>* data, DWORD* type, DWORD limit) {
  if (!key) return false;
  DWORD size = 0, t = REG_NONE;
  // Every exit goes through done, so each result is traced once with the name and type seen.
  const auto done = [&](bool found) {
    if (platform::ReadsTraced()) TraceValue("registry", nullptr, name, found, t, *data);
    return found;
  };
  if (RegQueryValueExW(key, name, nullptr, &t, nullptr, &size) != ERROR_SUCCESS || size > limit)
    return done(false);
  data->assign(size, 0);
  DWORD got = size;
  if (RegQueryValueExW(key, name, nullptr, &t, data->data(), &got) != ERROR_SUCCESS)
    return done(false);
  data->resize(got < size ? got : size);
  if (type) *type = t;
  return done(true);
}

bool ReadRegistryText(HKEY key, LPCWSTR name, size_t maxChars, std::u16string* text) {
  std::vector<BYTE> data;
  if (!ReadRegistryBytes(key, name, &data, nullptr, TextLimit(maxChars))) return false;
  *text = TextOfValue(data.data(), data.size());
  if (text->size() > maxChars) text->resize(maxChars);
  return true;
}

// An odd trailing byte is dropped, so 5 bytes give 2 characters, and the text ends at its first
// null.
std::u16string TextOfValue(const BYTE* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

bool ReadPrinterInfo(HANDLE printer, DWORD level, std::vector<BYTE>* block) {
  DWORD needed = 0;
  // The probe must fail and report a size between 1 and kMaxValueBytes.
  if (!printer || GetPrinterW(printer, level, nullptr, 0, &needed) || needed == 0 ||
      needed > kMaxValueBytes)
    return false;
  // Room for the largest level's structure at least, so a short answer is never read past
  // the block.
  const DWORD room = needed < sizeof(PRINTER_INFO_2W) ? DWORD{sizeof(PRINTER_INFO_2W)} : needed;
  block->assign(room, 0);
  return GetPrinterW(printer, level, block->data(), room, &needed) != FALSE;
}

// The string's pointer must lie inside the block, and the scan stops at the block's end even
// without a terminator. In a 100-byte block, a member at offset 90 yields at most 5 characters. A
// member outside the block yields empty.
std::u16string_view StringIn(const BYTE* block, size_t size, const WCHAR* member) {
  const auto p = reinterpret_cast<std::uintptr_t>(member);
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  if (!member || !block || p < start || p - start >= size) return {};
  const size_t room = (size - (p - start)) / sizeof(WCHAR);
  size_t n = 0;
  while (n < room && member[n] != 0) ++n;
  return std::u16string_view(member, n);
}

std::u16string_view StringIn(const std::vector<BYTE>& block, const WCHAR* member) {
  return StringIn(block.data(), block.size(), member);
}

std::optional<std::u16string> PrinterName(HANDLE printer) {
  std::vector<BYTE> block;
  // The size is checked before PRINTER_INFO_1W is copied out of the block. An empty name or a
  // failed read gives nullopt.
  if (!ReadPrinterInfo(printer, 1, &block) || block.size() < sizeof(PRINTER_INFO_1W))
    return std::nullopt;
  PRINTER_INFO_1W info;
  std::memcpy(&info, block.data(), sizeof info);
  const std::u16string_view name = StringIn(block, info.pName);
  if (name.empty()) return std::nullopt;
  return std::u16string(name);
}

}  // namespace kv
