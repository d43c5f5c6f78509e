// The compressed holder alone: any 5096-byte section through Decompress, and what it gives back
// through Compress and Decompress again, which must give the same working form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"

using namespace kv::devmode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the input, so any read past it is reported; the stored signature is put in place
  // when the input is long enough, so most inputs reach the inflater.
  std::vector<BYTE> section(data, data + size);
  if (section.size() >= kHeaderSize && (section.size() & 1))
    Store<DWORD>(section.data() + 4, kStoredSignature);
  DevModeZLIB holder;
  bool ok = false;
  std::size_t length = 0;
  const BYTE* working = holder.Decompress(section.data(), section.size(), &ok, &length);
  if (!working || !ok) return 0;
  const std::vector<BYTE> first(working, working + kWorkingFormSize);
  DevModeZLIB again;
  const BYTE* stored = again.Compress(first.data(), first.size());
  if (!stored) return 0;  // a record that does not fit the data area
  const std::vector<BYTE> copy(stored, stored + kv::kStoredSectionSize);
  std::size_t length2 = 0;
  const BYTE* back = again.Decompress(copy.data(), copy.size(), &ok, &length2);
  if (!back || !ok || length2 != kWorkingFormSize ||
      std::memcmp(back, first.data(), kWorkingFormSize) != 0)
    std::abort();
  return 0;
}
