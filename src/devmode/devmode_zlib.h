// The compressed holder of the private record: turns a working form into the 5096-byte stored
// form the core keeps and back. The holder owns every buffer it hands out; a buffer lives until
// the same operation runs again or the holder is destroyed, so callers copy what they keep.
#pragma once

#include <cstddef>

#include "devmode/devmode_layout.h"
#include "platform/win_types.h"

namespace kv::devmode {

inline constexpr DWORD kStoredDataSize = 5084;       // the zlib stream and its zero padding
inline constexpr DWORD kInflateScratchSize = 20480;  // longest stream output accepted

class DevModeZLIB {
 public:
  DevModeZLIB() = default;
  DevModeZLIB(const DevModeZLIB&) = delete;
  DevModeZLIB& operator=(const DevModeZLIB&) = delete;
  ~DevModeZLIB();

  // A working form of kWorkingFormSize zero bytes; null when memory is short.
  BYTE* NewWorkingForm();

  // A working form ('VXED') gives a new stored form, or null when its stream does not fit.
  // A stored form ('VXUI') is returned as it is. Anything else gives null. A working form
  // shorter than kWorkingFormSize reads as zero-extended.
  const BYTE* Compress(const BYTE* record, std::size_t size);

  // A stored form gives a new zero-filled working form of at least kWorkingFormSize bytes with
  // *length the stream's inflated length. A working form (as the core may hold it, only
  // `size` bytes long) is copied into a full working form; *length is left alone. Null and
  // *ok false for anything else, a damaged stream or one longer than kInflateScratchSize.
  BYTE* Decompress(const BYTE* section, std::size_t size, bool* ok, std::size_t* length);

 private:
  BYTE* NewWorking(std::size_t size);
  void ReleaseWorking();
  void ReleaseStored();

  BYTE* stored_ = nullptr;
  BYTE* working_ = nullptr;
};

// Compresses a working form and copies the stored form over the core's section; on failure the
// section is left exactly as it was.
bool StoreWorkingForm(const BYTE* working, std::size_t workingSize, BYTE* section,
                      std::size_t sectionSize);

}  // namespace kv::devmode
