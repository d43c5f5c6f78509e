/*
 * Loads and shows the "hostNames" section, the simulated name service's table keyed by address
 * family and address bytes. On load an address is given either as IPv4 or IPv6 text or as hex, and
 * the two forms must not both appear. On show, 4- and 16-byte keys are written as address text and
 * any other length as hex. Entries are shown in the map's key order.
 */
#include "host/describe/description_values.h"
#include "host/describe/machine_sections.h"

namespace host::description {

namespace {

// The name service's table: an address (IPv4 or IPv6 text, or the raw bytes as "hex") under
// an address family, and the host name a reverse lookup gives for it.
constexpr NumberName kFamilies[] = {
    {"AF_INET", AF_INET}, {"AF_NETBIOS", AF_NETBIOS}, {"AF_INET6", AF_INET6}};

std::string AddressBytes(const Node& node) {
  const std::string text = node.Utf8();
  // A colon selects IPv6 parsing; anything else is tried as IPv4.
  const bool v6 = text.find(':') != std::string::npos;
  BYTE bytes[16];
  // An embedded NUL is rejected because c_str would cut the text short before inet_pton sees it.
  if (text.find('\0') != std::string::npos ||
      inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), bytes) != 1)
    node.Fail("expected an IPv4 or IPv6 address");
  return std::string(reinterpret_cast<const char*>(bytes), v6 ? 16 : 4);
}

// IPv4 dotted, IPv6 in groups with the first longest run of zero groups as "::".
std::string AddressText(const std::string& bytes) {
  char part[8];
  std::string text;
  if (bytes.size() == 4) {
    for (size_t i = 0; i < 4; ++i) {
      std::snprintf(part, sizeof(part), i ? ".%u" : "%u", static_cast<BYTE>(bytes[i]));
      text += part;
    }
    return text;
  }
  WORD groups[8];
  for (size_t i = 0; i < 8; ++i)
    groups[i] = static_cast<WORD>(static_cast<BYTE>(bytes[2 * i]) << 8 |
                                  static_cast<BYTE>(bytes[2 * i + 1]));
  // runLength starts at 1, so only runs of two or more zero groups collapse, and on a tie the
  // first run is kept.
  size_t runAt = 8, runLength = 1;
  for (size_t i = 0; i < 8;) {
    size_t n = 0;
    while (i + n < 8 && groups[i + n] == 0) ++n;
    if (n > runLength) runAt = i, runLength = n;
    i += n ? n : 1;
  }
  // For 2001:db8:0:0:1:0:0:0 the runs are at 2 (length 2) and at 5 (length 3). The longer one
  // wins, giving "2001:db8:0:0:1::".
  for (size_t i = 0; i < 8; ++i) {
    if (i == runAt) {
      text += "::";
      i += runLength - 1;
      continue;
    }
    // No colon is added after "::", so the loopback address reads "::1".
    if (!text.empty() && text.back() != ':') text += ':';
    std::snprintf(part, sizeof(part), "%x", groups[i]);
    text += part;
  }
  return text;
}

}  // namespace

void LoadHostNames(const Node& node, MachineSetup*) {
  auto guard = sim::machine().lock();
  auto& hosts = sim::machine().Network().hosts;
  for (size_t i = 0; i < node.Array().size(); ++i) {
    const Node entry = node.Item(i);
    entry.ExpectObject({"family", "address", "hex", "name"});
    const int family =
        static_cast<int>(entry.Required("family").Named(kFamilies, "address family"));
    const auto address = entry.Field("address");
    const auto hex = entry.Field("hex");
    if (!!address == !!hex) entry.Fail("give one of \"address\" or \"hex\"");
    const std::vector<BYTE> raw = hex ? BytesOfHex(*hex) : std::vector<BYTE>();
    std::string bytes = address ? AddressBytes(*address) : std::string(raw.begin(), raw.end());
    // The key is the family together with the bytes, so the same address under another family is a
    // separate entry.
    if (!hosts.emplace(std::pair(family, std::move(bytes)), entry.Required("name").Utf8()).second)
      entry.Fail("this address is given twice");
  }
}

Json ShowHostNames(const MachineSetup&) {
  auto guard = sim::machine().lock();
  Json entries = Json::array();
  for (const auto& [key, name] : sim::machine().Network().hosts) {
    const auto& [family, bytes] = key;
    Json entry = {{"family", NameOf(static_cast<DWORD>(family), kFamilies)}};
    if (bytes.size() == 4 || bytes.size() == 16)
      entry["address"] = AddressText(bytes);
    else
      entry["hex"] = HexOf(std::vector<BYTE>(bytes.begin(), bytes.end()));
    entry["name"] = name;
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace host::description
