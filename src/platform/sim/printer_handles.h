// Looks up the printer behind a spooler handle; for the spooler calls.
#pragma once

#include <string>

#include "platform/sim/machine.h"

namespace sim {

// Hold machine().lock() while using the result.
inline Printer* PrinterOfHandle(HANDLE handle, PrinterHandle** h = nullptr) {
  PrinterHandle* ph = machine().ResolvePrinterHandle(handle);
  if (h) *h = ph;
  return ph ? machine().PrinterOf(ph) : nullptr;
}

// The name a printer reports: "\\server\name" for a queue of another server.
inline std::u16string PrinterFullName(const PrinterConfig& c) {
  return c.serverName.empty() ? c.name : c.serverName + u"\\" + c.name;
}

}  // namespace sim
