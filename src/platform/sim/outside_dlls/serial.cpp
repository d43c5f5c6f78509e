// A serial-number module as a DLL of the Windows build; its one export is the name that
// sim::kRealSerialNumberFunction gives.
#include "platform/sim/outside_components.h"

extern "C" BOOL GetSerial(LPCWSTR port, DWORD zero, DWORD network, void** buffer, DWORD size) {
  return sim::FakeSerialNumber(port, zero, network, buffer, size);
}
