// The zlib stream (RFC 1950) the stored form keeps: libdeflate when it was built in, zlib
// otherwise or where libdeflate's stream does not fit. Any valid stream is read, whoever wrote it.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace kv::devmode {

// Writes a zlib stream of `size` bytes into `out`; false when it does not fit in `capacity`.
bool DeflateStream(const BYTE* in, std::size_t size, BYTE* out, std::size_t capacity);

enum class InflateResult { Whole, TooLong, Damaged };

// Inflates the stream at the start of `in` (bytes after its end are not read) into `out`.
// Whole: *produced is the inflated length, *consumed (when asked) the stream's own length, and
// the rest of `out` is zero. TooLong: the output would pass `capacity`. The contents of `out`
// are undefined unless the result is Whole.
InflateResult InflateStream(const BYTE* in, std::size_t size, BYTE* out, std::size_t capacity,
                            std::size_t* produced, std::size_t* consumed = nullptr);

}  // namespace kv::devmode
