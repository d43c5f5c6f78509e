// Whole DevMode requests (VALIDATE and CONVERT) on the default machine's queue, with a private
// section made from the input. The first byte chooses the request, how the section is made
// (raw bytes, or the rest as a working form of a chosen version, compressed) and whether the
// public DEVMODE's members come from the input too.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "host/describe/machine_description.h"
#include "host/describe/public_devmode_json.h"
#include "platform/oem.h"
#include "platform/sim/machine.h"
#include "platform/spooler.h"

namespace {

using namespace kv::devmode;

constexpr DWORD kVersions[] = {0x10014, 0x10015, 0x10016, 0x10017,
                               0x10018, 0x10019, 0x10020, 0x10022};

HANDLE Queue() {
  static HANDLE printer = [] {
    host::MachineSetup setup;
    std::string error;
    HANDLE h = nullptr;
    if (!host::LoadMachineDescription(host::DefaultMachineDescription(), &setup, &error)) return h;
    OpenPrinterW(sim::machine().PrinterNames().front().c_str(), &h, nullptr);
    return h;
  }();
  return printer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || !Queue()) return 0;
  const std::uint8_t choice = data[0];
  ++data, --size;

  DEVMODEW pubIn = host::DefaultPublicDevMode();
  if ((choice & 0x40) && size >= sizeof(DEVMODEW)) {
    std::memcpy(&pubIn, data, sizeof(DEVMODEW));
    pubIn.dmSize = sizeof(DEVMODEW);
    pubIn.dmDriverExtra = 0;
    data += sizeof(DEVMODEW), size -= sizeof(DEVMODEW);
  }
  DEVMODEW pubOut = pubIn;

  // The core hands over exactly 5096 bytes.
  std::vector<BYTE> section(kv::kStoredSectionSize, 0);
  if (choice & 0x80) {
    std::vector<BYTE> working(kWorkingFormSize, 0);
    std::memcpy(working.data(), data, std::min(size, working.size()));
    if (working.size() >= kHeaderSize) {
      Store<DWORD>(working.data(), kv::kStoredSectionSize);
      Store<DWORD>(working.data() + 4, kWorkingSignature);
      Store<DWORD>(working.data() + 8, kVersions[(choice >> 1) & 7]);
    }
    uLongf n = kStoredDataSize;
    if (compress2(section.data() + kHeaderSize, &n, working.data(), working.size(), 1) != Z_OK)
      return 0;
    Store<DWORD>(section.data(), kv::kStoredSectionSize);
    Store<DWORD>(section.data() + 4, kStoredSignature);
    Store<DWORD>(section.data() + 8, kVersions[(choice >> 1) & 7]);
  } else {
    std::memcpy(section.data(), data, std::min(size, section.size()));
  }

  std::vector<BYTE> out(kv::kStoredSectionSize, 0);
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = Queue();
  p.hModule = reinterpret_cast<HANDLE>(0x10000);
  p.pPublicDMIn = &pubIn;
  p.pPublicDMOut = &pubOut;
  p.pOEMDMIn = section.data();
  p.pOEMDMOut = out.data();
  p.cbBufSize = static_cast<DWORD>(out.size());
  kv::HandleDevModeRequest((choice & 1) ? OEMDM_CONVERT : OEMDM_VALIDATE, &p);
  return 0;
}
