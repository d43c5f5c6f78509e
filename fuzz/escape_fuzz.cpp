// The private escapes (3880-3885, 3900, 3903) and the escape-support query through the
// plug-in's escape hook, on a per-job record made for each input. An input is a short run of
// calls, so that escapes that depend on one another (text capture on, then off) meet.
//
// Input: byte 0 varies the job's settings; then calls of a 5-byte head (escape choice, output
// size, input size, both little-endian 16-bit) and the input bytes. The output buffer is
// followed by a guard that must stay as it was (and that AddressSanitizer watches).
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "devmode/devmode_record.h"
#include "frame/hook_table.h"
#include "frame/hooks.h"
#include "frame/per_job_record.h"
#include "frame/private_escapes.h"
#include "fuzz/job_bench.h"

namespace {

constexpr ULONG kEscapes[] = {3880, 3881, 3882, 3883, 3884, 3885, 3900, 3903, kv::kQueryEscSupport,
                              4096};
constexpr size_t kCallHead = 5;
constexpr size_t kMaxCalls = 8;
constexpr size_t kGuardBytes = 64;
constexpr BYTE kUntouched = 0xA5;
constexpr ULONG kCoreAnswer = 77;

[[noreturn]] void Fail() {
  __builtin_trap();
}
void Check(bool holds) {
  if (!holds) Fail();
}

ULONG CoreEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
  return kCoreAnswer;
}

const kv::EscapeRule* RuleFor(ULONG escape) {
  for (const kv::EscapeRule& rule : kv::PrivateEscapeRules())
    if (rule.escape == escape) return &rule;
  return nullptr;
}

void VarySettings(kv::devmode::Record s, uint8_t bits) {
  if (bits & 0x01) s.Set<"booklet">(1);
  if (bits & 0x02) s.Set<"pagesPerSheetIndex">(2 + (bits >> 6));
  if (bits & 0x04) s.Set<"manualDuplex">(1);
  if (bits & 0x08) s.Set<"jobStorageMode">(1);
  if (bits & 0x10) s.Set<"appFlags">(s.Get<"appFlags">() | 0x200 | 0x40000);
  if (bits & 0x20) s.Set<"watermarkEnabled">(1);
}

// One call with buffers of exactly the sizes given; the output's guard is checked after it.
void Call(SURFOBJ& surface, uint8_t choice, ULONG outSize, const uint8_t* in, ULONG inSize) {
  const ULONG escape = kEscapes[choice % std::size(kEscapes)];
  const bool noIn = choice & 0x40;
  const bool noOut = choice & 0x80;

  std::unique_ptr<BYTE[]> input(inSize ? new BYTE[inSize] : nullptr);
  if (inSize) std::memcpy(input.get(), in, inSize);
  std::vector<BYTE> output(outSize + kGuardBytes, kUntouched);
  BYTE* guard = output.data() + outSize;
  ASAN_POISON_MEMORY_REGION(guard, kGuardBytes);

  const ULONG answer = kv::HookEscape(&surface, escape, inSize, noIn ? nullptr : input.get(),
                                      outSize, noOut ? nullptr : output.data());

  ASAN_UNPOISON_MEMORY_REGION(guard, kGuardBytes);
  Check(std::all_of(guard, guard + kGuardBytes, [](BYTE b) { return b == kUntouched; }));
  const kv::EscapeRule* rule = RuleFor(escape);
  if (!rule) {
    Check(answer <= 1 || answer == kCoreAnswer);
    return;
  }
  Check(answer <= 1);
  // A call refused for its sizes touches nothing.
  const bool sizedOut = outSize != 0 && !noOut;
  if ((rule->outOptional && !sizedOut) || inSize < rule->inMin || outSize < rule->outMin)
    Check(std::all_of(output.begin(), output.begin() + outSize,
                      [](BYTE b) { return b == kUntouched; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzbench::JobBench bench;
  if (!bench.ready()) Fail();
  if (size < 1) return 0;
  // The stored-job record is answered for a job the spooler knows.
  bench.SpoolJob().document = u"Report";
  VarySettings(bench.FreshSettings(), data[0]);
  ++data, --size;

  kv::PerJobRecord* record = bench.Enable();
  if (record) {
    record->coreHooks[kv::kHookEscape] = reinterpret_cast<kv::CoreFunction>(&CoreEscape);
    SURFOBJ surface{};
    surface.dhpdev = bench.devobj();
    for (size_t calls = 0; calls < kMaxCalls && size >= kCallHead; ++calls) {
      const ULONG outSize = data[1] | data[2] << 8;
      const ULONG inSize = std::min<size_t>(data[3] | data[4] << 8, size - kCallHead);
      Call(surface, data[0], outSize, data + kCallHead, inSize);
      data += kCallHead + inSize, size -= kCallHead + inSize;
    }
  }
  Check(bench.Disable());
  return 0;
}
