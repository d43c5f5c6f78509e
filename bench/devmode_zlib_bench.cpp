// Compress and decompress of a defaulted private record through the holder, beside raw zlib on
// the same 14004 bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "devmode/layout_defaults.h"
#include "tests/support/default_record.h"

namespace {

using namespace kv::devmode;

// Compresses the defaulted working record through a holder and copies the full stored section out
// while that holder is still in scope, so the decompress benchmarks have a stored record to read.
std::vector<BYTE> StoredRecord() {
  const auto working = DefaultWorkingRecord();
  DevModeZLIB holder;
  const BYTE* stored = holder.Compress(working.data(), working.size());
  return {stored, stored + kv::kStoredSectionSize};
}

void HolderCompress(benchmark::State& state) {
  const auto working = DefaultWorkingRecord();
  for (auto _ : state) {
    // The holder is constructed inside the loop, so its setup is timed with each compress and
    // nothing carries over between iterations.
    DevModeZLIB holder;
    benchmark::DoNotOptimize(holder.Compress(working.data(), working.size()));
  }
}
BENCHMARK(HolderCompress);

void RawDeflate(benchmark::State& state) {
  const auto working = DefaultWorkingRecord();
  std::vector<BYTE> out(kStoredDataSize);
  for (auto _ : state) {
    // compress2 overwrites n with the compressed length, so the output capacity is reset before
    // every call.
    uLongf n = out.size();
    benchmark::DoNotOptimize(
        compress2(out.data(), &n, working.data(), working.size(), Z_DEFAULT_COMPRESSION));
  }
}
BENCHMARK(RawDeflate);

void HolderDecompress(benchmark::State& state) {
  const auto stored = StoredRecord();
  for (auto _ : state) {
    // A fresh holder per iteration, as in HolderCompress, keeps the two holder figures comparable.
    DevModeZLIB holder;
    bool ok = false;
    size_t length = 0;
    benchmark::DoNotOptimize(holder.Decompress(stored.data(), stored.size(), &ok, &length));
  }
}
BENCHMARK(HolderDecompress);

void RawInflate(benchmark::State& state) {
  const auto stored = StoredRecord();
  std::vector<BYTE> out(kWorkingFormSize);
  for (auto _ : state) {
    uLongf n = out.size();
    // The zlib stream starts 12 bytes into the stored section, after its header, so raw zlib
    // inflates the same bytes the holder reads.
    benchmark::DoNotOptimize(uncompress(out.data(), &n, stored.data() + 12, kStoredDataSize));
  }
}
BENCHMARK(RawInflate);

}  // namespace
