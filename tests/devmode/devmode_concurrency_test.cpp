// Many threads validating and converting against one queue at once give exactly the answers
// of the same requests made one after another. Also built under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "platform/spooler.h"
#include "settings/environment.h"
#include "support/sim_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;
using kv::devmode::Record;

// A restricted-user value is stored on the Office queue and Word is set as the process image. The
// environment is then reset, so requests read these values and not ones cached by earlier tests.
class DevModeConcurrencyTest : public OfficeQueueTest {
 protected:
  void SetUp() override {
    OfficeQueueTest::SetUp();
    sim::machine().SetPrinterValue(u"Office", u"VXPresetRoot", u"VXRestrictedUserGuid", REG_SZ,
                                   sim::SzBytes(u"{0B8E2C1D-4F5A-4E3B-9C7D-6A5B4C3D2E1F}"));
    sim::machine().SetProcessImage(u"C:\\Apps\\WINWORD.EXE");
    kv::ResetEnvironmentForTesting();
  }
  // The variant changes the public devmode: odd is landscape, and variant % 3 sets the copies and
  // duplex to 1..3. A multiple of 3 also gives a paper length of 10160 instead of 2970.
  static DEVMODEW Public(int variant) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmOrientation = variant % 2 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmPaperWidth = 2100;
    dm.dmPaperLength = variant % 3 ? 2970 : 10160;
    dm.dmPrintQuality = dm.dmYResolution = 1200;
    dm.dmCopies = static_cast<SHORT>(1 + variant % 3);
    dm.dmDuplex = static_cast<SHORT>(1 + variant % 3);
    dm.dmDefaultSource = 15;
    dm.dmMediaType = 1;
    dm.dmColor = DMCOLOR_MONOCHROME;
    return dm;
  }

  // The stored answer and the public output of one request.
  Bytes Answer(DWORD mode, const Bytes& in, int variant) {
    DEVMODEW pubIn = Public(variant), pubOut = pubIn;
    // The buffer holds the 5096-byte private output followed by a copy of the public output, so
    // one comparison covers both.
    Bytes out(5096 + sizeof(DEVMODEW), 0);
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = printer_;
    p.hModule = reinterpret_cast<HANDLE>(0x10000);
    p.pPublicDMIn = &pubIn;
    p.pPublicDMOut = &pubOut;
    p.pOEMDMIn = in.empty() ? nullptr : const_cast<BYTE*>(in.data());
    p.pOEMDMOut = out.data();
    p.cbBufSize = 5096;
    // A failed request returns an empty vector, which the callers assert against.
    if (!kv::HandleDevModeRequest(mode, &p)) return {};
    std::memcpy(out.data() + 5096, &pubOut, sizeof pubOut);
    return out;
  }
};

TEST_F(DevModeConcurrencyTest, EightThreadsAnswerAsOneDoes) {
  Bytes defaults = Answer(OEMDM_DEFAULT, {}, 0);
  ASSERT_FALSE(defaults.empty());
  // Only the private part is kept as input; the appended public copy is dropped.
  defaults.resize(5096);
  kv::devmode::DevModeZLIB holder;
  bool ok = false;
  size_t length = 0;
  // The stored form is decompressed into the working form, which can then be edited and stored
  // again.
  BYTE* w = holder.Decompress(defaults.data(), defaults.size(), &ok, &length);
  ASSERT_TRUE(w && ok);
  // The limited input turns on resolutionLimitMode and sets a watermark id.
  Record(w).Set<"resolutionLimitMode">(1);
  Record(w).Set<"watermarkId">(7060);
  Bytes limited(5096, 0);
  ASSERT_TRUE(kv::devmode::StoreWorkingForm(w, kv::devmode::kWorkingFormSize, limited.data(),
                                            limited.size()));
  // old starts from the limited edits and also lowers dwVersion to one below the 0x00010022 that
  // the defaults write, so CONVERT has an older record to process.
  Record(w).Set<"dwVersion">(0x00010021);
  Bytes old(5096, 0);
  ASSERT_TRUE(kv::devmode::StoreWorkingForm(w, kv::devmode::kWorkingFormSize, old.data(), 5096));

  struct Job {
    DWORD mode;
    const Bytes* in;
  } const jobs[] = {{OEMDM_VALIDATE, &defaults},
                    {OEMDM_VALIDATE, &limited},
                    {OEMDM_CONVERT, &old},
                    {OEMDM_CONVERT, &limited},
                    {OEMDM_DEFAULT, nullptr}};
  constexpr int kVariants = 6;
  // The per-user key is created by the first request; later ones find it.
  Answer(OEMDM_VALIDATE, defaults, 0);
  std::vector<Bytes> serial;
  for (const Job& j : jobs)
    for (int v = 0; v < kVariants; ++v) {
      serial.push_back(Answer(j.mode, j.in ? *j.in : Bytes(), v));
      ASSERT_FALSE(serial.back().empty());
    }

  // Eight threads each make twelve passes over all 30 requests.
  constexpr int kThreads = 8, kRounds = 12;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < serial.size(); ++k) {
          // The start of each pass is shifted by thread and round, so at any moment the threads
          // are mostly making different requests.
          const size_t pick = (k + static_cast<size_t>(t + round)) % serial.size();
          const Job& job = jobs[pick / kVariants];
          const int variant = static_cast<int>(pick % kVariants);
          // Mismatches are counted in the thread's own slot, so the threads never write to shared
          // data.
          if (Answer(job.mode, job.in ? *job.in : Bytes(), variant) != serial[pick])
            ++mismatches[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
