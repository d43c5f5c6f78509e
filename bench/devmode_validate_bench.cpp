// OEMDM_VALIDATE of a defaulted record through the plug-in loaded by the reference core, on the
// default machine, beside a raw zlib inflate and deflate of the same 14004 bytes and a raw
// libdeflate one (level 6, as the holder makes it). The defaulted record changes on validation
// and is deflated again (as it is in PluginValidateChanged); a settled record keeps its stream.
//
// The zlib figure depends on the heap: compress2 allocates about 270 KiB per call, and in a
// small process whose heap gives that back to the system after every call (glibc trims above
// 128 KiB) each call faults it in again, about ten times the cost measured here, where the
// benchmark's own heap keeps it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "host/core/reference_core.h"
#include "host/describe/machine_description.h"
#include "host/describe/public_devmode_json.h"
#include "platform/sim/machine.h"
#include "platform/spooler.h"

#ifdef KVREND_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using Bytes = std::vector<BYTE>;

// A started plug-in on the default machine's queue, with the defaulted record it made.
struct Session {
  Session() {
    host::MachineSetup setup;
    std::string error;
    ok = host::LoadMachineDescriptionFile("", &setup, &error) &&
         core.Start(host::DefaultPluginPath()) &&
         OpenPrinterW(sim::machine().PrinterNames().front().c_str(), &printer, nullptr) &&
         Request(OEMDM_DEFAULT, nullptr, stored.data()) == S_OK;
  }
  ~Session() {
    if (printer) ClosePrinter(printer);
    core.Stop();
  }
  HRESULT Request(DWORD mode, const BYTE* in, BYTE* answer) {
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = printer;
    p.hModule = core.library().handle();
    p.pPublicDMIn = &pubIn;
    p.pPublicDMOut = &pubOut;
    p.pOEMDMIn = const_cast<BYTE*>(in);
    p.pOEMDMOut = answer;
    p.cbBufSize = kv::kStoredSectionSize;
    return core.plugin()->DevMode(mode, &p);
  }
  // Validates `stored` into `out` as long as the state runs.
  void ValidateEach(benchmark::State& state) {
    for (auto _ : state)
      benchmark::DoNotOptimize(Request(OEMDM_VALIDATE, stored.data(), out.data()));
  }
  host::ReferenceCore core;
  HANDLE printer = nullptr;
  DEVMODEW pubIn = host::DefaultPublicDevMode(), pubOut = pubIn;
  Bytes stored = Bytes(kv::kStoredSectionSize), out = Bytes(kv::kStoredSectionSize);
  bool ok = false;
};

bool Started(const Session& session, benchmark::State& state) {
  if (!session.ok) state.SkipWithError("the plug-in could not be started");
  return session.ok;
}

void PluginValidate(benchmark::State& state) {
  Session session;
  if (Started(session, state)) session.ValidateEach(state);
}
BENCHMARK(PluginValidate);

void PluginValidateChanged(benchmark::State& state) {
  Session session;
  if (!Started(session, state)) return;
  // The application turns the page: every validation changes the record.
  session.pubIn.dmOrientation =
      session.pubIn.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  session.pubOut = session.pubIn;
  session.ValidateEach(state);
}
BENCHMARK(PluginValidateChanged);

void PluginValidateSettled(benchmark::State& state) {
  Session session;
  // Twice, as a core holds a record between its calls: the defaults settle on the second.
  for (int round = 0; session.ok && round < 2; ++round) {
    session.ok = session.Request(OEMDM_VALIDATE, session.stored.data(), session.out.data()) == S_OK;
    session.stored = session.out;
  }
  if (Started(session, state)) session.ValidateEach(state);
}
BENCHMARK(PluginValidateSettled);

void RawInflateDeflate(benchmark::State& state) {
  Session session;
  if (!Started(session, state)) return;
  const Bytes& stored = session.stored;
  Bytes working(kv::devmode::kWorkingFormSize), again(kv::devmode::kStoredDataSize);
  for (auto _ : state) {
    uLongf n = working.size();
    benchmark::DoNotOptimize(
        uncompress(working.data(), &n, stored.data() + 12, kv::devmode::kStoredDataSize));
    uLongf m = again.size();
    benchmark::DoNotOptimize(
        compress2(again.data(), &m, working.data(), working.size(), Z_DEFAULT_COMPRESSION));
  }
}
BENCHMARK(RawInflateDeflate);

#ifdef KVREND_HAVE_LIBDEFLATE
void RawLibdeflateRoundTrip(benchmark::State& state) {
  Session session;
  if (!Started(session, state)) return;
  const Bytes& stored = session.stored;
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  Bytes working(kv::devmode::kWorkingFormSize), again(kv::devmode::kStoredDataSize);
  for (auto _ : state) {
    size_t n = 0;
    benchmark::DoNotOptimize(libdeflate_zlib_decompress(
        d, stored.data() + 12, kv::devmode::kStoredDataSize, working.data(), working.size(), &n));
    benchmark::DoNotOptimize(
        libdeflate_zlib_compress(c, working.data(), working.size(), again.data(), again.size()));
  }
  libdeflate_free_compressor(c);
  libdeflate_free_decompressor(d);
}
BENCHMARK(RawLibdeflateRoundTrip);
#endif

}  // namespace
