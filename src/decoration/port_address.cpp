/*
 * Finds the address of the device behind a print port according to the port's kind. Local and USB
 * ports have none, and 1394_ ports query the device with a SCSI pass-through request. WSD, IPP,
 * HTTP and discovery-monitor ports ask a COM network-discovery component, and all other ports are
 * looked up under the local spooler's monitor keys unless the server or the printer is a cluster.
 * Registry access goes through Key, which closes its key when it goes out of scope and stops
 * enumeration at kMaxKeys subkeys. Each path gives nothing rather than an error.
 */
#include "decoration/port_address.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/com_runtime.h"
#include "platform/device_io.h"
#include "platform/handles.h"
#include "platform/network_discovery.h"
#include "platform/print_ports.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

constexpr DWORD kMaxKeys = 1000;
constexpr size_t kRegistryTextChars = 259;  // 520 bytes with the terminator
constexpr const WCHAR* kMonitorsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
constexpr const WCHAR* k1394DevicesKey =
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// An empty text counts as no address, so a blank value never becomes an empty result.
std::optional<std::u16string> Address(std::u16string_view text) {
  if (text.empty()) return std::nullopt;
  return std::u16string(text.substr(0, kPortAddressChars));
}

// Closes a registry key when it goes.
class Key {
 public:
  Key(HKEY parent, std::u16string_view path) {
    const std::u16string p(path);
    // When the open fails, key_ stays null, so every reader sees a closed key and returns nothing.
    if (RegOpenKeyExW(parent, p.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  explicit operator bool() const { return key_ != nullptr; }
  HKEY get() const { return key_; }

  // Subkey names in enumeration order, at most kMaxKeys.
  std::vector<std::u16string> Subkeys() const {
    std::vector<std::u16string> names;
    for (DWORD i = 0; key_ && i < kMaxKeys; ++i) {
      WCHAR name[256];
      DWORD chars = 256;
      const LONG r = RegEnumKeyExW(key_, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) break;
      // Errors other than the end of the list skip that index and go on; names are read into 256
      // units.
      if (r == ERROR_SUCCESS) names.emplace_back(name, platform::BoundedLength(name, chars));
    }
    return names;
  }

 private:
  HKEY key_ = nullptr;
};

std::optional<std::u16string> TextValue(const Key& key, const WCHAR* name, bool needSz) {
  if (!key) return std::nullopt;
  std::vector<BYTE> data;
  DWORD type = 0;
  // Reads at most 260 units' worth of bytes. With needSz, only REG_SZ is accepted; without it, any
  // type is decoded as text.
  if (!ReadRegistryBytes(key.get(), name, &data, &type, (kRegistryTextChars + 1) * 2))
    return std::nullopt;
  if (needSz && type != REG_SZ) return std::nullopt;
  return TextOfValue(data.data(), data.size());
}

std::optional<DWORD> DwordValue(const Key& key, const WCHAR* name) {
  std::vector<BYTE> data;
  DWORD type = 0;
  // Accepts only a REG_DWORD of exactly 4 bytes.
  if (!key || !ReadRegistryBytes(key.get(), name, &data, &type, 4) || type != REG_DWORD ||
      data.size() != 4)
    return std::nullopt;
  DWORD v;
  std::memcpy(&v, data.data(), 4);
  return v;
}

// The symbolic link of the IEEE 1394 printer on port n.
std::optional<std::u16string> Find1394Device(int portNumber) {
  // Each device instance is checked through its '#' subkey: Base Name must be 1394_ and Port
  // Number must equal n. The first match whose SymbolicLink contains SBP2 is returned.
  Key devices(HKEY_LOCAL_MACHINE, k1394DevicesKey);
  for (const auto& device : devices.Subkeys()) {
    const std::u16string base = std::u16string(k1394DevicesKey) + u"\\" + device + u"\\#";
    Key parameters(HKEY_LOCAL_MACHINE, base + u"\\Device Parameters");
    // A missing value compares unequal, so a device without it is skipped.
    if (TextValue(parameters, u"Base Name", true) != u"1394_") continue;
    if (DwordValue(parameters, u"Port Number") != static_cast<DWORD>(portNumber)) continue;
    auto link = TextValue(Key(HKEY_LOCAL_MACHINE, base), u"SymbolicLink", true);
    if (link && link->find(u"SBP2") != std::u16string::npos) return link;
  }
  return std::nullopt;
}

// sense lies inside the same structure, so SenseInfoOffset points into the buffer that is passed
// both in and out.
struct InquiryRequest {
  SCSI_PASS_THROUGH_DIRECT sptd;
  ULONG filler;
  BYTE sense[32];
};

constexpr size_t kInquiryBuffer = 512;
constexpr size_t kAddressEnd = 40;  // the address is reply bytes 36 to 39

std::optional<std::u16string> MonitorOf(std::u16string_view portName) {
  DWORD needed = 0, returned = 0;
  // The first call only learns the size and the second fills the block; entries that would lie
  // beyond the block are not read.
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned);
  if (needed == 0) return std::nullopt;
  std::vector<BYTE> block(needed, 0);
  if (!EnumPortsW(nullptr, 2, block.data(), needed, &needed, &returned)) return std::nullopt;
  const size_t fit = block.size() / sizeof(PORT_INFO_2W);
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(block.data());
  for (DWORD i = 0; i < returned && i < fit; ++i)
    if (platform::EqualsIgnoreCase(StringIn(block, ports[i].pPortName), portName))
      return std::u16string(StringIn(block, ports[i].pMonitorName));
  return std::nullopt;
}

bool IsLocalServerCluster() {
  HANDLE server = nullptr;
  // With no name, OpenPrinterW opens the local server; a nonzero ClusterPrinter value marks a
  // cluster.
  if (!OpenPrinterW(nullptr, &server, nullptr) || !server) return false;
  const auto v = ReadPrinterDword(server, nullptr, u"ClusterPrinter");
  ClosePrinter(server);
  return v && *v != 0;
}

}  // namespace

std::optional<std::u16string> Find1394Address(int portNumber) {
  const auto link = Find1394Device(portNumber);
  if (!link) return std::nullopt;
  HANDLE device =
      CreateFileW(link->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  // Both an invalid handle and a null handle count as failure.
  if (device == INVALID_HANDLE_VALUE || !device) return std::nullopt;

  std::vector<BYTE> reply(kInquiryBuffer, 0);
  InquiryRequest request{};
  request.sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  request.sptd.TargetId = 1;
  request.sptd.CdbLength = 6;
  request.sptd.SenseInfoLength = 24;
  request.sptd.DataIn = SCSI_IOCTL_DATA_IN;
  request.sptd.DataTransferLength = kInquiryBuffer;
  request.sptd.TimeOutValue = 2;
  request.sptd.DataBuffer = reply.data();
  request.sptd.SenseInfoOffset = offsetof(InquiryRequest, sense);
  const BYTE inquiry[6] = {0x12, 0, 0, 0, 0x20, 0};
  std::memcpy(request.sptd.Cdb, inquiry, sizeof(inquiry));
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof(request),
                                  &request, sizeof(request), &returned, nullptr);
  // The handle is closed before the reply is checked, so every path after a successful open closes
  // it.
  CloseHandle(device);
  // The address lies beyond the 32 bytes asked for; only a reply that really reaches it counts.
  if (!ok || request.sptd.DataTransferLength < kAddressEnd ||
      request.sptd.DataTransferLength > kInquiryBuffer)
    return std::nullopt;
  const BYTE* a = reply.data() + 36;
  // An address of all zero bytes counts as none.
  if (!a[0] && !a[1] && !a[2] && !a[3]) return std::nullopt;
  char text[16];
  // Reply bytes 36 to 39 become dotted text, for example 10 0 0 7 gives 10.0.0.7.
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return platform::FromUtf8(text);
}

std::optional<std::u16string> AskNetworkDiscovery(HANDLE printer) {
  std::vector<BYTE> block;
  if (!ReadPrinterInfo(printer, 2, &block) || block.size() < sizeof(PRINTER_INFO_2W))
    return std::nullopt;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  const std::u16string printerName(StringIn(block, info->pPrinterName));
  const std::u16string portName(StringIn(block, info->pPortName));

  IVXNetworkDiscovery* discovery = nullptr;
  // After creation, the component is released on every path, and any returned string is freed with
  // CoTaskMemFree.
  if (FAILED(CoCreateInstance(&CLSID_VXNetworkDiscovery, nullptr, CLSCTX_ALL,
                              &IID_IVXNetworkDiscovery, reinterpret_cast<void**>(&discovery))) ||
      !discovery)
    return std::nullopt;
  std::optional<std::u16string> result;
  DWORD found = 0, detail = 0;
  if (SUCCEEDED(discovery->FindDevice(printerName.c_str(), portName.c_str(), &found, &detail)) &&
      found) {
    LPWSTR text = nullptr;
    if (SUCCEEDED(discovery->GetAddress(&text, &detail)) && text)
      result = Address(platform::View(text).substr(0, kPortAddressChars));
    if (text) CoTaskMemFree(text);
  }
  discovery->Release();
  return result;
}

// Looks for an exact, case-sensitive port name under each monitor's Ports key. The first monitor
// that lists the port and has an IPAddress value decides the result. The order is a non-empty
// IPAddress, then IPv6AddressEx, then a non-empty HostName, then VXNetworkPrinterID.
std::optional<std::u16string> FindRegisteredPortAddress(std::u16string_view portName) {
  Key monitors(HKEY_LOCAL_MACHINE, kMonitorsKey);
  for (const auto& monitor : monitors.Subkeys()) {
    const std::u16string portsPath = std::u16string(kMonitorsKey) + u"\\" + monitor + u"\\Ports";
    Key ports(HKEY_LOCAL_MACHINE, portsPath);
    bool listed = false;
    for (const auto& port : ports.Subkeys()) listed = listed || port == portName;
    if (!listed) continue;
    Key port(HKEY_LOCAL_MACHINE, portsPath + u"\\" + std::u16string(portName));
    const auto ipv4 = TextValue(port, u"IPAddress", false);
    // A missing IPAddress moves on to the next monitor.
    if (!ipv4) continue;
    if (!ipv4->empty()) return Address(*ipv4);
    if (const auto ipv6 = TextValue(port, u"IPV6AddressEx", false)) {
      // A % starts a zone index and is cut off; without one, find gives npos and the whole text
      // stays. An empty IPv6 value falls through to HostName.
      if (auto a = Address(std::u16string_view(*ipv6).substr(0, ipv6->find(u'%')))) return a;
    }
    const auto host = TextValue(port, u"HostName", false);
    // A missing HostName ends the search with nothing and does not try further monitors.
    if (!host) return std::nullopt;
    if (!host->empty()) return Address(*host);
    const auto id = TextValue(port, u"VXNetworkPrinterID", false);
    return id ? Address(*id) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::u16string> FindPortAddress(std::u16string_view p, HANDLE printer) {
  // These names are compared exactly, case included.
  for (std::u16string_view local :
       {u"FILE:", u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:"})
    if (p == local) return std::nullopt;
  if (p.starts_with(u"USB")) return std::nullopt;

  if (p.starts_with(u"1394_")) {
    // The number after 1394_ is read with %d, so 1394_2 gives port 2, and text without leading
    // digits gives nothing.
    const std::string number = platform::Utf8(p.substr(5));
    int n = 0;
    if (std::sscanf(number.c_str(), "%d", &n) != 1) return std::nullopt;
    return Find1394Address(n);
  }

  // The substring tests keep their case as written. Port enumeration through MonitorOf runs only
  // when none of the three substrings is found.
  if (p.find(u"WSD") != std::u16string_view::npos || p.find(u"ipp") != std::u16string_view::npos ||
      p.find(u"http://") != std::u16string_view::npos ||
      MonitorOf(p).value_or(u"").find(u"VX Discovery Port Monitor") != std::u16string::npos)
    return AskNetworkDiscovery(printer);

  // A cluster keeps its ports in the cluster's registry, which this platform does not offer:
  // there the port has no address.
  if (IsLocalServerCluster() || CVXCommon::IsClusterPrinter(printer)) return std::nullopt;
  return FindRegisteredPortAddress(p);
}

}  // namespace kv
