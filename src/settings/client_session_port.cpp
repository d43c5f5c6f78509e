// Whether a queue prints to a port that a remote session created for a client's printer.
#include <cstddef>
#include <vector>

#include "platform/print_ports.h"
#include "platform/spooler.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv {

namespace {

// Monitors of network ports (compared without case).
constexpr std::u16string_view kNetworkMonitors[] = {u"TCPMON.DLL", u"KvTcpMon.dll"};
// Ports that are never a session's client port (exact case).
constexpr std::u16string_view kLocalPortPrefixes[] = {u"\\\\", u"USB",  u"DOT4_", u"LPT",  u"FILE:",
                                                      u"COM",  u"HST_", u"IP_",   u"IPX_", u"WSD-"};
// A port containing this text anywhere is treated as local.
constexpr std::u16string_view kLocalPortParts[] = {u":raw"};

// Empty text counts as all digits.
bool IsDigits(std::u16string_view s) {
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// "TS" ports: no separators, and digits from the fourth character on.
bool IsTsPort(std::u16string_view port) {
  if (!port.starts_with(u"TS") || port.find_first_of(u".:- ") != std::u16string_view::npos)
    return false;
  // The third character is not checked: "TS001" passes because "01" is all digits, "TS0ab" fails,
  // and "TS" or "TS1" pass on length alone.
  return port.size() < 4 || IsDigits(port.substr(3));
}

// "client:<n>:..." with n a decimal number above 0.
bool IsClientNumberPort(std::u16string_view port) {
  constexpr std::u16string_view kClient = u"CLIENT:";
  // Only the prefix is compared case-folded, so "client:" and "Client:" both match.
  if (port.size() < kClient.size() ||
      platform::FoldCased(port.substr(0, kClient.size())) != kClient)
    return false;
  const size_t second = port.find(u':', kClient.size());
  // Rejects "CLIENT::..." so the number is never empty.
  if (second == std::u16string_view::npos || second == kClient.size()) return false;
  const std::u16string_view number = port.substr(kClient.size(), second - kClient.size());
  if (!IsDigits(number)) return false;
  // At least one digit must be non-zero: "client:007:x" is accepted and "client:000:x" is not.
  for (char16_t c : number)
    if (c != u'0') return true;
  return false;
}

bool IsClientHashPort(std::u16string_view port) {
  const std::u16string upper = platform::FoldCased(port);
  return upper.starts_with(u"CLIENT") &&
         (upper.find(u"#\\") != std::u16string::npos || upper.find(u"#/") != std::u16string::npos);
}

bool IsNetworkPort(const std::u16string& server, std::u16string_view port) {
  // An empty server name is passed as null, which asks the local machine.
  LPCWSTR serverName = server.empty() ? nullptr : server.c_str();
  DWORD needed = 0, returned = 0;
  // A first call that succeeds with no buffer, or that asks for nothing or for too much, leaves no
  // list to search.
  if (EnumPortsW(serverName, 2, nullptr, 0, &needed, &returned) || needed == 0 ||
      needed > kMaxValueBytes)
    return false;
  std::vector<BYTE> block(needed);
  if (!EnumPortsW(serverName, 2, block.data(), needed, &needed, &returned)) return false;
  // Entries are read no further than the count returned and the number that fit in the block.
  const size_t fits = block.size() / sizeof(PORT_INFO_2W);
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(block.data());
  for (size_t i = 0; i < returned && i < fits; ++i) {
    if (!platform::EqualsIgnoreCase(StringIn(block, ports[i].pPortName), port)) continue;
    const std::u16string_view monitor = StringIn(block, ports[i].pMonitorName);
    for (auto known : kNetworkMonitors)
      if (platform::EqualsIgnoreCase(monitor, known)) return true;
    // The first port with the name decides; a later duplicate is never looked at.
    return false;
  }
  return false;
}

std::u16string ServerOf(HANDLE printer) {
  std::vector<BYTE> block;
  // Level 4 is tried first and level 2 after; when both fail, the empty name means the local
  // machine.
  if (ReadPrinterInfo(printer, 4, &block))
    return std::u16string(
        StringIn(block, reinterpret_cast<const PRINTER_INFO_4W*>(block.data())->pServerName));
  if (ReadPrinterInfo(printer, 2, &block))
    return std::u16string(
        StringIn(block, reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->pServerName));
  return {};
}

}  // namespace

bool CVXCommon::IsClientSessionPort(HANDLE printer) {
  std::vector<BYTE> block;
  if (!ReadPrinterInfo(printer, 5, &block)) return false;
  // The name is copied out because the block is reused for the named printer below.
  std::u16string port(
      StringIn(block, reinterpret_cast<const PRINTER_INFO_5W*>(block.data())->pPortName));
  if (port.empty()) return false;

  // A port that names another printer stands for that printer's port.
  HANDLE named = nullptr;
  HANDLE queue = printer;
  // If the named printer cannot be opened or read, the original port stays, and its leading
  // backslashes make it local below.
  if (port[0] == u'\\') {
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (OpenPrinterW(port.c_str(), &named, &use)) {
      if (ReadPrinterInfo(named, 2, &block)) {
        port = StringIn(block, reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->pPortName);
        queue = named;
      }
    }
  }
  // Runs before the named printer is closed, since ServerOf may read through that handle.
  const bool network = IsNetworkPort(ServerOf(queue), port);
  if (named) ClosePrinter(named);
  // A network port, or an empty port name on the named printer, is never a session's port.
  if (network || port.empty()) return false;

  for (auto prefix : kLocalPortPrefixes)
    if (port.starts_with(prefix)) return false;
  for (auto part : kLocalPortParts)
    if (port.find(part) != std::u16string::npos) return false;
  // Only after every local form is excluded can one of the three client port shapes answer true.
  return IsTsPort(port) || IsClientNumberPort(port) || IsClientHashPort(port);
}

}  // namespace kv
