/*
 * Answers two questions about a queue from spooler data: whether it has a usable network address,
 * and what model name is stored for it. HasNetworkAddress splits the VXEWSIPAddress text into
 * comma fields and decides from the second field. GetModelName reads printer data named after the
 * port, or after the port's address for IPP ports, and falls back to the bidi cache.
 */
#include "decoration/port_facts.h"

#include <string>

#include "decoration/port_address.h"
#include "decoration/port_kind.h"
#include "diagnostics/allocator.h"
#include "platform/spooler.h"
#include "settings/bidi_cache.h"
#include "settings/environment.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

constexpr size_t kEwsAddressChars = 129;  // 260 bytes with the terminator

bool IsConnection(HANDLE printer) {
  std::vector<BYTE> block;
  if (!ReadPrinterInfo(printer, 4, &block) || block.size() < sizeof(PRINTER_INFO_4W)) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(block.data());
  // A non-empty server name marks a connection to a printer on another machine.
  return !StringIn(block, info->pServerName).empty();
}

// The fields of text between commas, empty ones skipped.
std::vector<std::u16string_view> Fields(std::u16string_view text) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  // The <= lets an empty text or a trailing comma finish the loop; ",a,,b" gives a and b.
  while (start <= text.size()) {
    size_t end = text.find(u',', start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

bool HasNetworkAddress(HANDLE printer) {
  std::u16string value;
  if (!ReadPrinterText(printer, nullptr, u"VXEWSIPAddress", kEwsAddressChars, &value)) return false;
  const auto fields = Fields(value);
  if (fields.size() < 2) return false;
  // A second field of 0 means yes. A field of 1 means yes for connections and, otherwise, only on
  // platform version 5.1 or later. Any other value means no.
  if (fields[1] == u"0") return true;
  if (fields[1] != u"1") return false;
  if (IsConnection(printer)) return true;
  const OSVERSIONINFOEXW& v = TheEnvironment().GetPlatformVersion();
  return v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1);
}

// A stored model name is read within 520 bytes (259 units and a terminator); a longer value is
// not one.
constexpr DWORD kModelNameBytes = 260 * sizeof(WCHAR);

std::optional<std::vector<BYTE>> GetModelName(HANDLE printer) {
  const auto port = GetPortName(printer);
  if (!port) return std::nullopt;
  std::u16string lookup = *port;
  // An IPP port's data is looked up under its address; when no address is found, the port name is
  // used.
  if (port->find(u"/.ipp") != std::u16string::npos || port->find(u"/ipp") != std::u16string::npos) {
    if (auto address = FindPortAddress(*port, printer); address && !address->empty())
      lookup = std::move(*address);
  }
  std::vector<BYTE> data;
  DWORD type = 0;
  if (ReadPrinterBytes(printer, nullptr, lookup.c_str(), &data, &type, kModelNameBytes)) {
    // Two zero bytes are appended to either result, so the data always ends in a UTF-16
    // terminator.
    data.push_back(0);
    data.push_back(0);
    return data;
  }
  BYTE* cached = nullptr;
  DWORD size = 0;
  if (!BidiCache(printer, false).GetCachedValue(u"MODEL_NAME", &cached, &size, &type) || !cached)
    return std::nullopt;
  std::vector<BYTE> out(cached, cached + size);
  out.push_back(0);
  out.push_back(0);
  void* block = cached;
  // The cached block is released only after its bytes have been copied.
  Release(&block, AllocKind::Record);
  return out;
}

}  // namespace kv
