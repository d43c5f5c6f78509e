/*
 * Printer device capabilities answered from the simulated spooler. DeviceCapabilitiesW logs every
 * call and rejects unknown printers. It then uses up any configured failures for the capability,
 * counted separately for count calls without output and data calls with output, before answering
 * from the printer's configured lists. The helpers return the item count either way and copy only
 * when an output buffer is given, so a count call followed by a fill into a buffer of that size
 * works.
 */
#include <cstring>

#include "platform/device_capabilities.h"
#include "platform/last_error.h"
#include "platform/sim/machine.h"

namespace {

template <typename T>
int CopyValues(const std::vector<T>& values, LPWSTR output) {
  if (output && !values.empty()) std::memcpy(output, values.data(), values.size() * sizeof(T));
  return static_cast<int>(values.size());
}

int CopyNames(const std::vector<std::u16string>& names, LPWSTR output) {
  if (output) {
    for (size_t i = 0; i < names.size(); ++i) {
      // Each name takes a fixed slot of kCapabilityNameChars units: a shorter name is zero-padded,
      // a name of full length gets no terminator, and a longer one is cut.
      WCHAR* slot = output + i * kCapabilityNameChars;
      std::memset(slot, 0, kCapabilityNameChars * sizeof(WCHAR));
      const size_t n = std::min<size_t>(names[i].size(), kCapabilityNameChars);
      std::memcpy(slot, names[i].data(), n * sizeof(WCHAR));
    }
  }
  return static_cast<int>(names.size());
}

}  // namespace

int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR port, WORD capability, LPWSTR output,
                        const DEVMODEW* devMode) {
  auto guard = sim::machine().lock();
  sim::SpoolerState& spooler = sim::machine().Spooler();
  spooler.capsCalls.push_back(
      {capability, output != nullptr, devMode != nullptr, std::u16string(platform::View(port))});
  if (!device || !sim::machine().FindPrinter(device)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  sim::DeviceCapsFailures& fail = spooler.capsFailures[capability];
  // Count and data calls draw on separate failure budgets; with dataCalls = 1 the first fill fails
  // once while count calls still succeed.
  int& pending = output ? fail.dataCalls : fail.countCalls;
  if (pending > 0) {
    --pending;
    SetLastError(spooler.capsFailureError);
    return -1;
  }
  // operator[] gives a printer without configuration empty lists, so it answers 0 instead of
  // failing.
  const sim::DeviceCapsConfig& caps = spooler.deviceCaps[device];
  switch (capability) {
    case DC_PAPERS:
      return CopyValues(caps.papers, output);
    case DC_PAPERNAMES:
      return CopyNames(caps.paperNames, output);
    case DC_MEDIATYPENAMES:
      return CopyNames(caps.mediaTypeNames, output);
    case DC_MEDIATYPES:
      return CopyValues(caps.mediaTypes, output);
    default:
      SetLastError(ERROR_NOT_SUPPORTED);
      return -1;
  }
}
