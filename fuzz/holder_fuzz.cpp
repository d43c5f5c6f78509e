// The compressed holder alone: any 5096-byte section through Decompress, and what it gives back
// through Compress and Decompress again, which must give the same working form; a stream kept
// for writing back (Source, Keep) must also read back as the same working form.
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
  if (const SourceStream source = holder.Source(); source.data) {
    DevModeZLIB keeper;
    const BYTE* kept = keeper.Keep(first.data(), source);
    if (!kept) std::abort();
    const std::vector<BYTE> keptCopy(kept, kept + kv::kStoredSectionSize);
    for (std::size_t at = kHeaderSize + source.size; at < keptCopy.size(); ++at)
      if (keptCopy[at] != 0) std::abort();
    DevModeZLIB reader;
    std::size_t keptLength = 0;
    bool keptOk = false;
    const BYTE* keptBack =
        reader.Decompress(keptCopy.data(), keptCopy.size(), &keptOk, &keptLength);
    if (!keptBack || !keptOk || keptLength != kWorkingFormSize ||
        std::memcmp(keptBack, first.data(), kWorkingFormSize) != 0)
      std::abort();
  }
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
