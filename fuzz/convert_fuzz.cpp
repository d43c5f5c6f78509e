// Old records of any content and length through CreateConverter and Convert. The first byte
// picks a version and whether the header is forced valid, so that most inputs reach the moves.
#include <cstdint>
#include <cstring>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/layout_defaults.h"
#include "devmode/version_conversion.h"
#include "diagnostics/allocator.h"

namespace {

constexpr DWORD kVersions[] = {0x10014, 0x10015, 0x10016, 0x10017,
                               0x10018, 0x10019, 0x10020, 0x10021};

void PutU32(BYTE* at, DWORD v) {
  std::memcpy(at, &v, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  // Exactly the rest of the input, so any read past its end is reported.
  std::vector<BYTE> input(data + 1, data + size);
  if ((choice & 0x80) == 0 && input.size() >= kv::devmode::kHeaderSize) {
    PutU32(input.data(), 5096);
    PutU32(input.data() + 4, kv::devmode::kWorkingSignature);
    PutU32(input.data() + 8, kVersions[choice % 8]);
  }
  DEVMODEW dm{};
  dm.dmPaperSize = 9;
  std::vector<BYTE> out(kv::devmode::kWorkingFormSize);
  kv::devmode::FillDefaults(out.data(), {&dm, u"fuzz", 1});
  kv::devmode::IConvertOEMDevMode* conv = kv::devmode::CreateConverter(input.data(), input.size());
  if (!conv) return 0;
  conv->Convert(input.data(), input.size(), &dm, out.data());
  kv::DeleteObject(conv);
  return 0;
}
