/*
 * Builds the usage report of one document. ReportDocumentUsage opens a CVesk record, fills in the
 * application name from the private devmode and the model from printer data, adds a serial number
 * and a page count, then sends it. If the record fails to open, nothing is reported. The serial
 * number comes from a module named in deviceSerialNumber as "MODULE_Function", loaded for this
 * call only. When that name is empty, it comes from the device through SerialNumberFromDevice.
 */
#include "frame/usage_report.h"

#include <cstdint>
#include <vector>

#include "bidi/bidi_settings_helper.h"
#include "decoration/port_facts.h"
#include "frame/driver_module.h"
#include "platform/modules.h"
#include "platform/spooler.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "preview/vesk_record.h"
#include "settings/value_reads.h"

namespace kv {

namespace {

// 512 bytes hold 256 UTF-16 units.
constexpr DWORD kSerialBufferBytes = 512;
using SerialNumberFn = BOOL (*)(LPCWSTR port, DWORD zero, DWORD network, void** buffer, DWORD size);

// For example, "A,B" becomes "A"; text without a comma is returned whole.
std::u16string UpToComma(std::u16string text) {
  const size_t comma = text.find(u',');
  if (comma != std::u16string::npos) text.resize(comma);
  return text;
}

// A networked printer gives its stored address text, up to the first comma. Otherwise the result
// is the port name from PRINTER_INFO_5, read within the returned block. Any failed read gives an
// empty string.
std::u16string PortOrAddress(HANDLE printer, bool network) {
  if (network) {
    std::u16string address;
    if (ReadPrinterText(printer, nullptr, u"VXEWSIPAddress", 259, &address))
      return UpToComma(address);
    return {};
  }
  std::vector<BYTE> block;
  if (!ReadPrinterInfo(printer, 5, &block)) return {};
  const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(block.data());
  return std::u16string(StringIn(block, info->pPortName));
}

// Prefers the "Model" value. When it is missing or empty, the DsSpooler driver name is used, and
// the result is empty if both reads fail.
std::u16string ModelName(HANDLE printer) {
  std::u16string model;
  if (ReadPrinterText(printer, nullptr, u"Model", 255, &model) && !model.empty()) return model;
  model.clear();
  ReadPrinterText(printer, u"DsSpooler", u"driverName", 255, &model);
  return model;
}

// Pages per sheet by pagesPerSheetIndex 1 to 6; any other index counts one.
uint32_t PagesPerSheetForUsage(uint32_t index) {
  // For example, index 3 gives 4 pages per sheet, and index 0 gives 1.
  constexpr uint32_t kPerSheet[] = {1, 2, 4, 6, 9, 16};
  return index >= 1 && index <= 6 ? kPerSheet[index - 1] : 1;
}

}  // namespace

std::u16string SerialNumberFromModule(HANDLE printer, std::u16string_view moduleAndFunction) {
  // The name is split at its first underscore, so "MOD_Get" loads "MOD" and looks up "Get". A name
  // with no underscore, or with one at the start, gives an empty result.
  const size_t cut = moduleAndFunction.find(u'_');
  if (cut == std::u16string_view::npos || cut == 0) return {};
  const std::u16string module(moduleAndFunction.substr(0, cut));
  const std::string function = platform::Utf8(moduleAndFunction.substr(cut + 1));
  HMODULE handle = LoadDriverModule(module);
  if (!handle) return {};
  std::u16string serial;
  if (auto fn = reinterpret_cast<SerialNumberFn>(GetProcAddress(handle, function.c_str()))) {
    const bool network = HasNetworkAddress(printer);
    const std::u16string port = PortOrAddress(printer, network);
    std::vector<char16_t> buffer(kSerialBufferBytes / 2, 0);
    void* out = buffer.data();
    // The module receives the address of the buffer pointer, along with a network flag of 1 or 0.
    if (fn(port.c_str(), 0, network ? 1 : 0, &out, kSerialBufferBytes)) {
      buffer.back() = 0;  // whatever the module wrote, the text ends inside the buffer
      serial.assign(buffer.data(), platform::BoundedLength(buffer.data(), buffer.size()));
    }
  }
  // The module is unloaded whether or not its function was found.
  FreeLibrary(handle);
  return serial;
}

LONG UsagePageCount(const PerJobRecord& record) {
  const devmode::Record s(record.privateDM);
  int64_t count = record.pageCount;
  // Without a booklet, pages become sheets, rounded up. For example, 7 pages at 4 per sheet make 2
  // sheets, and 3 copies make 6. A booklet counts pages as they are.
  if (s.Get<"booklet">() == 0) {
    const uint32_t perSheet = PagesPerSheetForUsage(s.Get<"pagesPerSheetIndex">());
    count = (count + perSheet - 1) / perSheet;
  }
  count *= s.Get<"copies">();
  return static_cast<LONG>(count);
}

void ReportDocumentUsage(PDEVOBJ pdevobj, const PerJobRecord& record) {
  CVesk usage;
  if (!usage.Open()) return;
  const devmode::Record s(record.privateDM);
  usage.SetAppName(s.Text<"appName">());
  usage.SetModel(ModelName(pdevobj->hPrinter));
  std::u16string serial;
  // The length is capped at 255 characters, so a name without a terminator is still read within
  // bounds.
  const std::u16string_view named(record.deviceSerialNumber,
                                  platform::BoundedLength(record.deviceSerialNumber, 255));
  // Without a module named, the device answers through the bidi helper.
  serial = named.empty() ? SerialNumberFromDevice(pdevobj->hPrinter)
                         : SerialNumberFromModule(pdevobj->hPrinter, named);
  usage.SetSerial(serial);
  usage.SetPages(UsagePageCount(record));
  usage.Send();
}

}  // namespace kv
