/*
 * Finds the queue's port name and sorts it into a port kind. GetPortName takes the level 5 port
 * unless the printer name starts with a backslash. It falls back to the level 2 port in that case,
 * or when level 5 can't be read. Names that are empty or longer than 259 characters give nothing.
 * PortKindOf upper-cases at most the first 255 characters and returns the first rule whose text
 * occurs anywhere in them.
 */
#include "decoration/port_kind.h"

#include <vector>

#include "platform/spooler.h"
#include "settings/text_case.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

struct PortKindRule {
  std::u16string_view text;
  PortKind kind;
};

// Rules are tried in order, so "USB001 FILE:" gives kUsbPort; ":\" catches paths such as
// C:\OUT.PRN.
constexpr PortKindRule kPortKinds[] = {
    {u"LPT1:", kLpt1},    {u"LPT2:", kLpt2},     {u"LPT3:", kLpt3},    {u"USB", kUsbPort},
    {u"DOT4", kDot4Port}, {u"FILE:", kFilePort}, {u":\\", kDrivePath},
};

std::optional<std::u16string> Bounded(std::u16string_view name) {
  if (name.empty() || name.size() > kPortNameChars) return std::nullopt;
  return std::u16string(name);
}

}  // namespace

std::optional<std::u16string> GetPortName(HANDLE printer) {
  std::vector<BYTE> block;
  if (ReadPrinterInfo(printer, 5, &block) && block.size() >= sizeof(PRINTER_INFO_5W)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(block.data());
    if (!StringIn(block, info->pPrinterName).starts_with(u'\\'))
      return Bounded(StringIn(block, info->pPortName));
  }
  if (!ReadPrinterInfo(printer, 2, &block) || block.size() < sizeof(PRINTER_INFO_2W))
    return std::nullopt;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  return Bounded(StringIn(block, info->pPortName));
}

PortKind PortKindOf(std::u16string_view portName) {
  const std::u16string upper = UpperCased(portName.substr(0, kPortKindChars));
  for (const PortKindRule& rule : kPortKinds)
    if (upper.find(rule.text) != std::u16string::npos) return rule.kind;
  return kOtherPort;
}

PortKind GetPortKind(HANDLE printer) {
  const auto name = GetPortName(printer);
  return name ? PortKindOf(*name) : kOtherPort;
}

}  // namespace kv
