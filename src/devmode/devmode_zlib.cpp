/*
 * Converts the private record between its working form and the 5096-byte stored form. The stored
 * form is a header (section size at offset 0, signature at 4, and the DWORD at offset 8 copied
 * from the working form) followed by a zlib stream padded with zeros. DevModeZLIB owns one stored
 * buffer and one working buffer, and frees the old one each time it makes a new one of the same
 * kind. Decompress remembers the stream it read when that stream inflates to exactly one working
 * form. StoreWorkingForm passes that stream to Keep, so a record written back unchanged is not
 * deflated again.
 */
#include "devmode/devmode_zlib.h"

#include <algorithm>
#include <cstring>

#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/zlib_stream_codec.h"
#include "diagnostics/allocator.h"
#include "platform/last_error.h"

namespace kv::devmode {

// With 5084 data bytes the header is 12 bytes, which holds the three DWORDs written at offsets 0,
// 4 and 8.
static_assert(kHeaderSize + kStoredDataSize == kStoredSectionSize);

namespace {

// The signature is the DWORD at offset 4; a null record or one shorter than the header gives 0
// instead of a read past its end.
DWORD SignatureOf(const BYTE* record, std::size_t size) {
  return record && size >= kHeaderSize ? Load<DWORD>(record + 4) : 0;
}

// The zero fill is needed: the padding after a stream and the tail of a working form past the
// copied bytes both have to read as zero.
BYTE* AllocateZeroed(std::size_t size) {
  void* p = Allocate(size, AllocKind::Record);
  if (p) std::memset(p, 0, size);
  return static_cast<BYTE*>(p);
}

// Takes the pointer by reference and nulls it, so a member freed here cannot be freed a second
// time.
void Free(BYTE*& p) {
  void* raw = p;
  Release(&raw, AllocKind::Record);
  p = nullptr;
}

}  // namespace

DevModeZLIB::~DevModeZLIB() {
  ReleaseWorking();
  ReleaseStored();
}

void DevModeZLIB::ReleaseWorking() {
  if (working_) Free(working_);
}

void DevModeZLIB::ReleaseStored() {
  if (stored_) Free(stored_);
}

// Frees the previous working buffer first, so a pointer from an earlier Decompress or
// NewWorkingForm becomes invalid; the new buffer is never smaller than kWorkingFormSize.
BYTE* DevModeZLIB::NewWorking(std::size_t size) {
  ReleaseWorking();
  working_ = AllocateZeroed(std::max<std::size_t>(size, kWorkingFormSize));
  if (!working_) SetLastError(ERROR_OUTOFMEMORY);
  return working_;
}

BYTE* DevModeZLIB::NewWorkingForm() {
  return NewWorking(kWorkingFormSize);
}

const BYTE* DevModeZLIB::Compress(const BYTE* record, std::size_t size) {
  const DWORD signature = SignatureOf(record, size);
  // A stored form passes through as the caller's own pointer, not as a buffer owned by the holder.
  if (signature == kStoredSignature) return record;
  if (signature != kWorkingSignature) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The old stored buffer is freed before the new one is made; if the new one fails, stored_ stays
  // null and that null is returned.
  ReleaseStored();

  // Never read past what the caller has: a short working form is zero-extended first.
  const BYTE* source = record;
  BYTE* widened = nullptr;
  // A 3000-byte working form, for example, is copied into a zeroed kWorkingFormSize buffer, so
  // DeflateStream reads a full form without going past the caller's 3000 bytes.
  if (size < kWorkingFormSize) {
    widened = AllocateZeroed(kWorkingFormSize);
    if (!widened) {
      SetLastError(ERROR_OUTOFMEMORY);
      return nullptr;
    }
    std::memcpy(widened, record, size);
    source = widened;
  }

  BYTE* stored = AllocateZeroed(kStoredSectionSize);
  const bool fits =
      stored && DeflateStream(source, kWorkingFormSize, stored + kHeaderSize, kStoredDataSize);
  if (fits) {
    Store<DWORD>(stored, kStoredSectionSize);
    Store<DWORD>(stored + 4, kStoredSignature);
    Store<DWORD>(stored + 8, Load<DWORD>(source + 8));
    stored_ = stored;
  } else {
    // A failed DeflateStream is reported as invalid data and a failed allocation as out of memory.
    SetLastError(stored ? ERROR_INVALID_DATA : ERROR_OUTOFMEMORY);
    if (stored) Free(stored);
  }
  if (widened) Free(widened);
  return stored_;
}

const BYTE* DevModeZLIB::Keep(const BYTE* record, SourceStream stream) {
  // The previous stored buffer is released even when the arguments are then rejected, so a failed
  // call leaves the holder with none.
  ReleaseStored();
  // The stream must fit the 5084-byte data area that follows the header.
  if (!record || !stream.data || stream.size == 0 || stream.size > kStoredDataSize) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  BYTE* stored = AllocateZeroed(kStoredSectionSize);
  if (!stored) {
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  // Only the stream itself: whatever followed it in the area it came from is not carried on.
  std::memcpy(stored + kHeaderSize, stream.data, stream.size);
  Store<DWORD>(stored, kStoredSectionSize);
  Store<DWORD>(stored + 4, kStoredSignature);
  // Offset 8 of the header comes from the working form, as it does in Compress.
  Store<DWORD>(stored + 8, Load<DWORD>(record + 8));
  stored_ = stored;
  return stored_;
}

BYTE* DevModeZLIB::Decompress(const BYTE* section, std::size_t size, bool* ok,
                              std::size_t* length) {
  // Cleared first, so Source() reports a stream only after this call inflates one.
  source_ = {};
  bool dummyOk = false;
  // ok may be null; the result then goes to a local.
  bool& result = ok ? *ok : dummyOk;
  result = false;
  const DWORD signature = SignatureOf(section, size);

  if (signature == kWorkingSignature) {
    // The core may hold a working form in its 5096-byte section: copy what is there into a
    // full working form rather than reading past the section.
    BYTE* out = NewWorking(kWorkingFormSize);
    if (!out) return nullptr;
    // Copies min(size, kWorkingFormSize) bytes; the rest stays zero from NewWorking.
    std::memcpy(out, section, std::min<std::size_t>(size, kWorkingFormSize));
    result = true;
    return out;
  }
  // A stored form must fill the whole 5096-byte section, because the inflate reads all
  // kStoredDataSize bytes after the header.
  if (signature != kStoredSignature || size < kStoredSectionSize) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }

  // Straight into a zero-filled working form; only a stream longer than one is inflated again
  // into a buffer of the longest accepted length.
  const BYTE* data = section + kHeaderSize;
  std::size_t inflated = 0, consumed = 0;
  BYTE* out = NewWorking(kWorkingFormSize);
  if (!out) return nullptr;
  InflateResult r =
      InflateStream(data, kStoredDataSize, out, kWorkingFormSize, &inflated, &consumed);
  // A stream longer than a working form is inflated again from its start into a
  // kInflateScratchSize buffer; NewWorking frees the first attempt.
  if (r == InflateResult::TooLong) {
    out = NewWorking(kInflateScratchSize);
    if (!out) return nullptr;
    r = InflateStream(data, kStoredDataSize, out, kInflateScratchSize, &inflated);
  }
  // A damaged stream, or one longer than the scratch buffer, frees the working buffer and fails.
  if (r != InflateResult::Whole) {
    ReleaseWorking();
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Only a stream that inflates to exactly one working form, already signed as one, is remembered,
  // and consumed bounds it within the data area.
  if (inflated == kWorkingFormSize && Load<DWORD>(out + 4) == kWorkingSignature)
    source_ = {data, consumed};
  // The signature is forced to the working one whatever the stream held there.
  Store<DWORD>(out + 4, kWorkingSignature);
  if (length) *length = inflated;
  result = true;
  return out;
}

bool StoreWorkingForm(const BYTE* working, std::size_t workingSize, BYTE* section,
                      std::size_t sectionSize, const ReadForm& read) {
  // Checked before any work, so a section that is too short is never written.
  if (!section || sectionSize < kStoredSectionSize) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // The holder is local: its stored buffer is freed on return, after the copy into section.
  DevModeZLIB holder;
  // A record handed back as it was read needs no new stream: deflate is most of its cost.
  const bool unchanged = read.working && read.stream.data && working &&
                         workingSize >= kWorkingFormSize &&
                         SignatureOf(working, workingSize) == kWorkingSignature &&
                         std::memcmp(working, read.working, kWorkingFormSize) == 0;
  const BYTE* stored =
      unchanged ? holder.Keep(working, read.stream) : holder.Compress(working, workingSize);
  if (!stored) return false;
  // Compress hands back the caller's own pointer for a stored form, and a buffer shorter than a
  // section cannot supply the 5096 bytes copied below.
  if (stored == working && workingSize < kStoredSectionSize) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // memmove, because the caller's own buffer may overlap section; when it is section itself,
  // nothing is copied.
  if (stored != section) std::memmove(section, stored, kStoredSectionSize);
  return true;
}

}  // namespace kv::devmode
