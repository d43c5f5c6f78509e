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

// The zlib stream a stored form was read from, when it holds exactly one working form: writing
// that working form back unchanged keeps the stream rather than deflating it again. It points
// into the caller's section and is valid as long as that is.
struct SourceStream {
  const BYTE* data = nullptr;
  std::size_t size = 0;
};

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

  // The stream the last Decompress read, when it inflated to exactly kWorkingFormSize bytes
  // and already carried the working signature; empty otherwise.
  SourceStream Source() const { return source_; }

  // A stored form holding `stream` for the working form `record`, without deflating.
  const BYTE* Keep(const BYTE* record, SourceStream stream);

 private:
  BYTE* NewWorking(std::size_t size);
  void ReleaseWorking();
  void ReleaseStored();

  BYTE* stored_ = nullptr;
  BYTE* working_ = nullptr;
  SourceStream source_;
};

// A working form as it was read, with the stream it was read from.
struct ReadForm {
  const BYTE* working = nullptr;  // kWorkingFormSize bytes
  SourceStream stream;
};

// Compresses a working form and copies the stored form over the core's section; on failure the
// section is left exactly as it was. A working form equal to `read` keeps read's stream.
bool StoreWorkingForm(const BYTE* working, std::size_t workingSize, BYTE* section,
                      std::size_t sectionSize, const ReadForm& read = {});

}  // namespace kv::devmode
