// Private escapes and the escape-support query, as a job's caller sends them.
#include "frame/private_escapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/escape_support.h"
#include "frame/hooks.h"
#include "jobstream/job_settings_record.h"
#include "platform/sim/machine.h"
#include "support/job_fixture.h"

namespace {

// Reset in SetUp; they show whether HookEscape passed a call on to the core hook and with which
// escape number.
ULONG g_coreCalls = 0;
ULONG g_coreEscape = 0;

// EnableWithCore installs this as the job's core escape hook. Its fixed answer of 77 lets a test
// tell a forwarded call (77) from one the plug-in answered itself (0 or 1).
ULONG CoreEscape(SURFOBJ*, ULONG escape, ULONG, PVOID, ULONG, PVOID) {
  ++g_coreCalls;
  g_coreEscape = escape;
  return 77;
}

class PrivateEscapeTest : public JobTest {
 protected:
  // The counters are cleared after the base SetUp, so each test counts only its own calls to the
  // core.
  void SetUp() override {
    JobTest::SetUp();
    g_coreCalls = 0;
    g_coreEscape = 0;
  }
  // Callers assert that the result is not null. Besides installing the core hook, this points the
  // surface's dhpdev at the fixture's device: OtherEscapesGoToTheCore shows that a surface without
  // one answers 0 and sets ERROR_INVALID_DATA.
  kv::PerJobRecord* EnableWithCore() {
    kv::PerJobRecord* r = Enable();
    if (!r) return nullptr;
    r->coreHooks[kv::kHookEscape] = reinterpret_cast<kv::CoreFunction>(&CoreEscape);
    surface_.dhpdev = &devobj_;
    return r;
  }
  // Each size is taken from its vector. A missing or empty vector goes as a null pointer with size
  // 0, so this helper never sends a nonzero size without a buffer.
  ULONG Escape(ULONG escape, std::vector<BYTE>* in, std::vector<BYTE>* out) {
    return kv::HookEscape(&surface_, escape, in ? static_cast<ULONG>(in->size()) : 0,
                          in && !in->empty() ? in->data() : nullptr,
                          out ? static_cast<ULONG>(out->size()) : 0,
                          out && !out->empty() ? out->data() : nullptr);
  }
  // Sends escape 8 with the given bytes as input and no output. An empty input goes as null with
  // size 0, the case that answers 1 without asking the core.
  ULONG Query(std::vector<BYTE> in) {
    return kv::HookEscape(&surface_, 8, static_cast<ULONG>(in.size()),
                          in.empty() ? nullptr : in.data(), 0, nullptr);
  }
  // The four bytes of n in host order, so on a little-endian host Escape32(38) is 38, 0, 0, 0.
  static std::vector<BYTE> Escape32(ULONG n) {
    std::vector<BYTE> b(4);
    std::memcpy(b.data(), &n, 4);
    return b;
  }
  SURFOBJ surface_{};
};

// For each private escape with a size rule: one byte short, exact and one byte more, in the
// buffer the rule sizes. Short answers 0 and leaves the buffer as it was.
TEST_F(PrivateEscapeTest, SizeRulesOfEveryPrivateEscape) {
  ASSERT_NE(EnableWithCore(), nullptr);
  // sizesInput says which side the size rule measures; exact is the smallest size the rule
  // accepts; shortAnswer is what a buffer one byte short gets.
  struct Case {
    ULONG escape;
    bool sizesInput;
    ULONG exact;
    ULONG shortAnswer;
  } const cases[] = {
      {3880, false, kv::kJobSettingsRecordSize, 0},
      {3881, false, kv::kGeometryBlockSize, 0},
      {3882, true, kv::kManualDuplexStateMinSize, 0},
      {3883, true, kv::kPageWatermarkRequestSize, 1},  // any other size changes nothing
      {3900, false, kv::kStoredJobRecordSize, 0},
  };
  for (const Case& c : cases) {
    // Each size is tried at exact-1, exact and exact+1. The +1 case answers 1 too, so each rule is
    // a minimum, not an exact length.
    for (ULONG size : {c.exact - 1, c.exact, c.exact + 1}) {
      SCOPED_TRACE(testing::Message() << "escape " << c.escape << " size " << size);
      // Filled with 0xA5 so that afterwards a count of that byte shows whether anything was
      // written.
      std::vector<BYTE> buffer(size, 0xA5);
      // The stored-job record is answered only for a job: its input holds the spooler job id.
      std::vector<BYTE> none = c.escape == 3900 ? Escape32(7) : std::vector<BYTE>{};
      // Presetting the sentinel lets a refused call be shown to leave the last error alone.
      SetLastError(kSentinel);
      // The buffer under test goes on the side its rule measures. The other side gets none, which
      // for escape 3900 holds job id 7 rather than nothing.
      const ULONG answer =
          c.sizesInput ? Escape(c.escape, &buffer, &none) : Escape(c.escape, &none, &buffer);
      EXPECT_EQ(answer, size < c.exact ? c.shortAnswer : 1u);
      // A refused call touches nothing, not even the last error; one that did its work may
      // have read values that were not there.
      if (size < c.exact) {
        EXPECT_EQ(GetLastError(), kSentinel);
      }
      if (size < c.exact && !c.sizesInput) {
        // Checked only for output buffers: every byte still 0xA5 means the refused escape wrote
        // nothing.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), static_cast<long>(size));
      }
    }
  }
  // None of the listed private escapes reaches the core, whatever its size.
  EXPECT_EQ(g_coreCalls, 0u);
}

TEST_F(PrivateEscapeTest, ASizeWithoutABufferIsRefusedAndEscape3900WithoutOutputDoesNothing) {
  ASSERT_NE(EnableWithCore(), nullptr);
  // Nonzero sizes with null pointers are refused for 3881, 3882 and 3883.
  EXPECT_EQ(kv::HookEscape(&surface_, 3881, 0, nullptr, 24, nullptr), 0u);
  EXPECT_EQ(kv::HookEscape(&surface_, 3882, 64, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(kv::HookEscape(&surface_, 3883, 500, nullptr, 0, nullptr), 0u);
  // Escape 3900 answers 1 without an output buffer, even when an output size is given.
  EXPECT_EQ(kv::HookEscape(&surface_, 3900, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(kv::HookEscape(&surface_, 3900, 0, nullptr, 1696, nullptr), 1u);
}

TEST_F(PrivateEscapeTest, GeometryAndWatermarkRequestAndTextCapture) {
  kv::PerJobRecord* r = EnableWithCore();
  ASSERT_NE(r, nullptr);
  std::vector<BYTE> out(24, 0);
  ASSERT_EQ(Escape(3881, nullptr, &out), 1u);
  int32_t geometry[6];
  // The 24 bytes are read as six int32 values; positions 0, 3 and 5 are checked against the job
  // record.
  std::memcpy(geometry, out.data(), 24);
  EXPECT_EQ(geometry[0], r->printableWidth);
  EXPECT_EQ(geometry[3], r->marginY);
  EXPECT_EQ(geometry[5], r->physOffsetY);

  std::vector<BYTE> request(500, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(request.data() + at, &v, 4); };
  // Byte offsets within the 500-byte request, each checked below against the pageWatermark field
  // it lands in, e.g. offset 52 becomes pageNumber 5.
  put32(0, 111), put32(8, 333), put32(20, 9), put32(32, 1), put32(44, 1), put32(52, 5);
  put32(56, 61), put32(68, 64), put32(76, 0x70);
  const uint16_t orientation = 2, second = 3;
  std::memcpy(request.data() + 72, &orientation, 2);
  std::memcpy(request.data() + 16, &second, 2);
  std::vector<BYTE> short499(request.begin(), request.end() - 1);
  // A request one byte short still answers 1 (that case's shortAnswer) but stores nothing:
  // pageNumber stays 0.
  EXPECT_EQ(Escape(3883, &short499, nullptr), 1u);
  EXPECT_EQ(r->pageWatermark.pageNumber, 0u);
  EXPECT_EQ(Escape(3883, &request, nullptr), 1u);
  EXPECT_EQ(r->pageWatermark.areaWidth, 111u);
  EXPECT_EQ(r->pageWatermark.pageWidth, 333u);
  EXPECT_EQ(r->pageWatermark.pageCount, 9u);
  EXPECT_EQ(r->pageWatermark.lastPage, 1u);
  EXPECT_EQ(r->pageWatermark.pageNumber, 5u);
  EXPECT_EQ(r->pageWatermark.reserved[0], 61u);
  EXPECT_EQ(r->pageWatermark.reserved[3], 64u);
  EXPECT_EQ(r->pageWatermark.orientation, 2);
  EXPECT_EQ(r->pageWatermark.secondOrientation, 3);
  EXPECT_EQ(r->pageWatermark.cellFlags, 0x70u);
  EXPECT_EQ(r->isLastPage, 1u);

  // Set first so the test can show that 3885 both ends text capture and clears this setting.
  kv::SettingsOf(r).Set<"watermarkEnabled">(1);
  EXPECT_EQ(Escape(3884, nullptr, nullptr), 1u);
  EXPECT_EQ(r->textCaptureActive, 1u);
  EXPECT_EQ(Escape(3885, nullptr, nullptr), 1u);
  EXPECT_EQ(r->textCaptureActive, 0u);
  EXPECT_EQ(kv::SettingsOf(r).Get<"watermarkEnabled">(), 0u);
}

TEST_F(PrivateEscapeTest, ManualDuplexStateAndOutputSuppression) {
  kv::PerJobRecord* r = EnableWithCore();
  ASSERT_NE(r, nullptr);
  std::vector<BYTE> in(60, 0);
  const uint32_t one = 1, info = 7, simplex = 0;
  // Offsets in the 60-byte input: 28 becomes manualDuplex, 52 becomes manualDuplexInfoA, and 56 is
  // the simplex value that clears simplexMultipage.
  std::memcpy(in.data() + 28, &one, 4);
  std::memcpy(in.data() + 52, &info, 4);
  std::memcpy(in.data() + 56, &simplex, 4);
  // Preset to 1 so that clearing it by escape 3882 is visible.
  r->simplexMultipage = 1;
  EXPECT_EQ(Escape(3882, &in, nullptr), 1u);
  EXPECT_EQ(kv::SettingsOf(r).Get<"manualDuplex">(), 1u);
  EXPECT_EQ(r->manualDuplexInfoA, 7u);
  EXPECT_EQ(r->simplexMultipage, 0u);

  // Copies are set to 3 on both the public record and the settings, so the test can show escape
  // 3903 bringing both to 1.
  pub_.dmCopies = 3;
  kv::SettingsOf(r).Set<"copies">(3);
  EXPECT_EQ(Escape(3903, nullptr, nullptr), 1u);
  EXPECT_EQ(kv::SettingsOf(r).Get<"jobFlags">() & 0x20, 0x20u);
  EXPECT_EQ(kv::SettingsOf(r).Get<"copies">(), 1);
  EXPECT_EQ(kv::SettingsOf(r).Get<"duplex">(), 1);
  EXPECT_EQ(pub_.dmCopies, 1);
}

TEST_F(PrivateEscapeTest, OtherEscapesGoToTheCore) {
  ASSERT_NE(EnableWithCore(), nullptr);
  EXPECT_EQ(Escape(4200, nullptr, nullptr), 77u);
  EXPECT_EQ(g_coreEscape, 4200u);
  // A null surface answers 0 and does not reach the core.
  EXPECT_EQ(kv::HookEscape(nullptr, 3881, 0, nullptr, 0, nullptr), 0u);
  SURFOBJ bare{};
  SetLastError(kSentinel);
  // This surface has no dhpdev.
  EXPECT_EQ(kv::HookEscape(&bare, 4200, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST_F(PrivateEscapeTest, QueryEscSupportInputSizes) {
  ASSERT_NE(EnableWithCore(), nullptr);
  EXPECT_EQ(Query({}), 1u);  // no input: supported, the core is not asked
  EXPECT_EQ(g_coreCalls, 0u);
  EXPECT_EQ(Query({0x13}), 0u);  // one byte is too small
  // 2 bytes read as 16 bits: 38 | (garbage above) must not be read.
  EXPECT_EQ(Query({38, 0}), 0u);  // 38 outside "mspub.exe"
  // The same two-byte length with value 19 goes on to the core.
  EXPECT_EQ(Query({19, 0}), 77u);
  EXPECT_EQ(Query(Escape32(4096)), 77u);
  // Four bytes of 38 are refused under the default application name.
  EXPECT_EQ(Query(Escape32(38)), 0u);
  EXPECT_EQ(Query(Escape32(12345)), 77u);  // not one the plug-in decides
}

TEST_F(PrivateEscapeTest, QueryEscSupportRules) {
  kv::PerJobRecord* r = EnableWithCore();
  ASSERT_NE(r, nullptr);
  auto s = kv::SettingsOf(r);
  s.SetText<"appExeName">("MSPUB.EXE");
  EXPECT_EQ(Query(Escape32(38)), 77u);  // lower-cased before the comparison
  s.SetText<"appExeName">("WINWORD.EXE");
  EXPECT_EQ(Query(Escape32(38)), 0u);

  // With passthrough not allowed, the answers change: 38 now goes to the core and 4115 is refused.
  r->passthroughAllowed = 0;
  EXPECT_EQ(Query(Escape32(38)), 77u);
  EXPECT_EQ(Query(Escape32(4115)), 0u);

  // Booklet printing refuses both 38 and 19.
  s.Set<"booklet">(1);
  EXPECT_EQ(Query(Escape32(38)), 0u);
  EXPECT_EQ(Query(Escape32(19)), 0u);

  // Passthrough feature, EMF needed, application flag 0x200: only 38, without booklet.
  Feature("VXPassthrough", "TRUE");
  s.Set<"appFlags">(0x200);
  EXPECT_EQ(Query(Escape32(38)), 0u);  // booklet
  s.Set<"booklet">(0);
  // With booklet off and watermark on, 38 reaches the core again, while fitToPaper refuses it.
  s.Set<"watermarkEnabled">(1);
  EXPECT_EQ(Query(Escape32(38)), 77u);
  EXPECT_EQ(Query(Escape32(19)), 0u);
  s.Set<"fitToPaper">(1);
  EXPECT_EQ(Query(Escape32(38)), 0u);
}

TEST_F(PrivateEscapeTest, EmfNeededWritesTheCombinedMediaDebugText) {
  kv::PerJobRecord* r = EnableWithCore();
  ASSERT_NE(r, nullptr);
  auto s = kv::SettingsOf(r);
  // Pages-per-sheet, application flag 0x40000 and per-page paper entries at index 3 together make
  // the combined-media case. The document's source and the entry's source are compared.
  s.Set<"pagesPerSheetIndex">(1);
  s.Set<"appFlags">(0x40000);
  s.Set<"documentSource">(1);
  s.Set<"documentMedia">(1);
  s.Set<"paperSelection.source">(1, 3);
  s.Set<"paperSelection.media">(2, 3);
  // Cleared so that the two calls' debug lines can be compared as a whole.
  sim::machine().DebugOutput().clear();
  EXPECT_FALSE(kv::EmfNeeded(*r));  // the source is the same
  s.Set<"paperSelection.source">(4, 3);
  EXPECT_TRUE(kv::EmfNeeded(*r));
  EXPECT_EQ(sim::machine().DebugOutput(),
            (std::vector<std::string>{"TJP: Not Enabling EMF for combined media",
                                      "TJP: Enabling EMF for combined media"}));
  s.Set<"appFlags">(0);
  // With appFlags cleared, page exception entry 29 in use is enough on its own to need EMF.
  s.Set<"pageExceptions.inUse">(1, 29);
  EXPECT_TRUE(kv::EmfNeeded(*r));
}

}  // namespace
