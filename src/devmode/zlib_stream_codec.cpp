#include "devmode/zlib_stream_codec.h"

#include <zlib.h>

#include <cstring>
#include <mutex>
#include <vector>

#ifdef KVREND_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace kv::devmode {

namespace {

// Level 6 makes a smaller stream than zlib's default level, in a fraction of the time.
constexpr int kDeflateLevel = 6;

#ifdef KVREND_HAVE_LIBDEFLATE
// Codecs are kept for reuse: making one costs more than a record's whole round trip, and one
// must not be used by two threads at once. A pool shared by the threads rather than a
// thread-local cache: a thread-local object with a destructor in a library that is loaded and
// unloaded at run time breaks the leak checker's walk over the threads at process end.
template <typename Codec>
class CodecPool {
 public:
  using Make = Codec* (*)();
  using Free = void (*)(Codec*);
  CodecPool(Make make, Free free) : make_(make), free_(free) {}
  CodecPool(const CodecPool&) = delete;
  CodecPool& operator=(const CodecPool&) = delete;
  ~CodecPool() {
    for (Codec* c : idle_) free_(c);
  }

  Codec* Take() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!idle_.empty()) {
        Codec* c = idle_.back();
        idle_.pop_back();
        return c;
      }
    }
    return make_();
  }

  void Give(Codec* c) {
    if (!c) return;
    std::lock_guard<std::mutex> guard(mutex_);
    idle_.push_back(c);
  }

 private:
  std::mutex mutex_;
  std::vector<Codec*> idle_;
  Make make_;
  Free free_;
};

CodecPool<libdeflate_compressor>& Compressors() {
  static CodecPool<libdeflate_compressor> pool(
      [] { return libdeflate_alloc_compressor(kDeflateLevel); }, libdeflate_free_compressor);
  return pool;
}

CodecPool<libdeflate_decompressor>& Decompressors() {
  static CodecPool<libdeflate_decompressor> pool(libdeflate_alloc_decompressor,
                                                 libdeflate_free_decompressor);
  return pool;
}

// A codec taken from its pool for one call and given back after it.
template <typename Codec>
class Lease {
 public:
  explicit Lease(CodecPool<Codec>& pool) : pool_(pool), codec_(pool.Take()) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() { pool_.Give(codec_); }
  Codec* get() const { return codec_; }

 private:
  CodecPool<Codec>& pool_;
  Codec* codec_;
};
#endif

bool ZlibDeflate(const BYTE* in, std::size_t size, BYTE* out, std::size_t capacity) {
  uLongf outLength = static_cast<uLongf>(capacity);
  return compress2(out, &outLength, in, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) == Z_OK;
}

InflateResult ZlibInflate(const BYTE* in, std::size_t size, BYTE* out, std::size_t capacity,
                          std::size_t* produced, std::size_t* consumed) {
  uLongf outLength = static_cast<uLongf>(capacity);
  uLong inLength = static_cast<uLong>(size);
  const int rc = uncompress2(out, &outLength, in, &inLength);
  if (rc == Z_BUF_ERROR) return InflateResult::TooLong;  // only when the output is full
  if (rc != Z_OK) return InflateResult::Damaged;
  *produced = outLength;
  *consumed = inLength;
  return InflateResult::Whole;
}

}  // namespace

bool DeflateStream(const BYTE* in, std::size_t size, BYTE* out, std::size_t capacity) {
#ifdef KVREND_HAVE_LIBDEFLATE
  const Lease<libdeflate_compressor> lease(Compressors());
  if (libdeflate_compressor* c = lease.get()) {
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
                            std::size_t* produced, std::size_t* consumed) {
  std::size_t n = 0, used = 0;
  InflateResult result = InflateResult::Damaged;
#ifdef KVREND_HAVE_LIBDEFLATE
  const Lease<libdeflate_decompressor> lease(Decompressors());
  if (libdeflate_decompressor* d = lease.get()) {
    switch (libdeflate_zlib_decompress_ex(d, in, size, out, capacity, &used, &n)) {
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
    result = ZlibInflate(in, size, out, capacity, &n, &used);
  }
#else
  result = ZlibInflate(in, size, out, capacity, &n, &used);
#endif
  if (result != InflateResult::Whole) return result;
  // The decoder may have used the space past the output as scratch.
  std::memset(out + n, 0, capacity - n);
  *produced = n;
  if (consumed) *consumed = used;
  return result;
}

}  // namespace kv::devmode
