#include "devmode/zlib_stream_codec.h"

#include <zlib.h>

#include <cstring>

#ifdef KVREND_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace kv::devmode {

namespace {

// Level 6 makes a smaller stream than zlib's default level, in a fraction of the time.
constexpr int kDeflateLevel = 6;

#ifdef KVREND_HAVE_LIBDEFLATE
// One compressor and one decompressor per thread: they are not safe to share, and making
// them costs more than a record's whole round trip.
struct Codecs {
  libdeflate_compressor* compressor = nullptr;
  libdeflate_decompressor* decompressor = nullptr;
  Codecs() = default;
  Codecs(const Codecs&) = delete;
  Codecs& operator=(const Codecs&) = delete;
  ~Codecs() {
    if (compressor) libdeflate_free_compressor(compressor);
    if (decompressor) libdeflate_free_decompressor(decompressor);
  }
};

Codecs& ThreadCodecs() {
  thread_local Codecs codecs;
  return codecs;
}

libdeflate_compressor* Compressor() {
  Codecs& c = ThreadCodecs();
  if (!c.compressor) c.compressor = libdeflate_alloc_compressor(kDeflateLevel);
  return c.compressor;
}

libdeflate_decompressor* Decompressor() {
  Codecs& c = ThreadCodecs();
  if (!c.decompressor) c.decompressor = libdeflate_alloc_decompressor();
  return c.decompressor;
}
#endif

bool ZlibDeflate(const BYTE* in, std::size_t size, BYTE* out, std::size_t capacity) {
  uLongf outLength = static_cast<uLongf>(capacity);
  return compress2(out, &outLength, in, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) == Z_OK;
}

InflateResult ZlibInflate(const BYTE* in, std::size_t size, BYTE* out, std::size_t capacity,
                          std::size_t* produced) {
  uLongf outLength = static_cast<uLongf>(capacity);
  uLong inLength = static_cast<uLong>(size);
  const int rc = uncompress2(out, &outLength, in, &inLength);
  if (rc == Z_BUF_ERROR) return InflateResult::TooLong;  // only when the output is full
  if (rc != Z_OK) return InflateResult::Damaged;
  *produced = outLength;
  return InflateResult::Whole;
}

}  // namespace

bool DeflateStream(const BYTE* in, std::size_t size, BYTE* out, std::size_t capacity) {
#ifdef KVREND_HAVE_LIBDEFLATE
  if (libdeflate_compressor* c = Compressor()) {
    const std::size_t n = libdeflate_zlib_compress(c, in, size, out, capacity);
    if (n != 0) {
      std::memset(out + n, 0, capacity - n);
      return true;
    }
  }
#endif
  // What fitted before still fits: zlib's own stream is tried when libdeflate's is not there.
  std::memset(out, 0, capacity);
  return ZlibDeflate(in, size, out, capacity);
}

InflateResult InflateStream(const BYTE* in, std::size_t size, BYTE* out, std::size_t capacity,
                            std::size_t* produced) {
  std::size_t n = 0;
  InflateResult result = InflateResult::Damaged;
#ifdef KVREND_HAVE_LIBDEFLATE
  if (libdeflate_decompressor* d = Decompressor()) {
    std::size_t consumed = 0;
    switch (libdeflate_zlib_decompress_ex(d, in, size, out, capacity, &consumed, &n)) {
      case LIBDEFLATE_SUCCESS:
        result = InflateResult::Whole;
        break;
      case LIBDEFLATE_INSUFFICIENT_SPACE:
        result = InflateResult::TooLong;
        break;
      default:
        result = InflateResult::Damaged;
        break;
    }
  } else {
    result = ZlibInflate(in, size, out, capacity, &n);
  }
#else
  result = ZlibInflate(in, size, out, capacity, &n);
#endif
  if (result != InflateResult::Whole) return result;
  // The decoder may have used the space past the output as scratch.
  std::memset(out + n, 0, capacity - n);
  *produced = n;
  return result;
}

}  // namespace kv::devmode
