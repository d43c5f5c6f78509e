/*
 * Tests the CVXCommon queries that read a printer's paper and media lists through device
 * capabilities on the simulated spooler. The "Office" queue is given two papers and three media
 * types. Run makes one query, checks a sample of the returned buffer, and releases the buffer as a
 * record allocation. Failures injected per capability, as counts of failed count calls and data
 * calls, show how often each query retries. The spooler's call log shows the port and DEVMODE each
 * call passes.
 */
#include "platform/device_capabilities.h"

#include <gtest/gtest.h>

#include "diagnostics/allocator.h"
#include "queue_fixture.h"
#include "settings/vx_common.h"

namespace {

using kv::CVXCommon;

class DeviceCapabilitiesTest : public QueueTest {
 protected:
  void SetUp() override {
    QueueTest::SetUp();
    sim::DeviceCapsConfig caps;
    caps.papers = {9, 1};
    caps.paperNames = {u"A4", u"Letter"};
    caps.mediaTypeNames = {u"Plain", u"Thick", u"Labels"};
    caps.mediaTypes = {1000, 1001, 1002};
    sim::machine().Spooler().deviceCaps[u"Office"] = caps;
  }
  // Runs one query; returns the count, or -1 when it failed.
  int Run(WORD capability, const DEVMODEW* devMode) {
    DWORD count = kSentinel;
    void* buffer = nullptr;
    bool ok = false;
    switch (capability) {
      case DC_PAPERNAMES:
        ok = CVXCommon::GetPaperNames(u"Office", devMode, &count,
                                      reinterpret_cast<WCHAR**>(&buffer));
        if (ok) {
          // Paper names sit in fixed 64-character slots, so the second name, "Letter", starts at
          // offset 64.
          EXPECT_EQ(std::u16string(static_cast<WCHAR*>(buffer) + 64), u"Letter");
        }
        break;
      case DC_PAPERS:
        ok = CVXCommon::GetPaperSizeIndices(u"Office", devMode, &count,
                                            reinterpret_cast<WORD**>(&buffer));
        if (ok) {
          // The index buffer holds one entry beyond the two papers, and that entry is zero.
          EXPECT_EQ(static_cast<WORD*>(buffer)[2], 0);  // the spare entry is zero
        }
        break;
      case DC_MEDIATYPENAMES:
        ok = CVXCommon::GetMediaTypeNames(u"Office", &count, reinterpret_cast<WCHAR**>(&buffer));
        break;
      default:
        ok = CVXCommon::GetMediaTypeIndices(u"Office", &count, reinterpret_cast<DWORD**>(&buffer));
        if (ok) {
          EXPECT_EQ(static_cast<DWORD*>(buffer)[2], 1002u);
        }
        break;
    }
    kv::Release(&buffer, kv::AllocKind::Record);
    return ok ? static_cast<int>(count) : -1;
  }
};

// Columns: failed count calls, failed data calls, expected result and total spooler calls. Paper
// names retry the count call: 4 failures, then 1 count and 1 data call, make 6 calls, but 5
// failures give up at 5. Every query retries its data call: 3 failures take media types to 1+3+1 =
// 5 calls, while 5 failures end at 6 calls and return -1. Papers, media names and media types do
// not retry the count, so they fail after 1 call.
TEST_F(DeviceCapabilitiesTest, RetriesAsEachQueryAllows) {
  struct Case {
    WORD capability;
    int countFailures;
    int dataFailures;
    int result;
    size_t calls;
  } cases[] = {
      {DC_PAPERNAMES, 0, 0, 2, 2},      {DC_PAPERNAMES, 4, 0, 2, 6},
      {DC_PAPERNAMES, 5, 0, -1, 5},     {DC_PAPERNAMES, 0, 4, 2, 6},
      {DC_PAPERNAMES, 0, 5, -1, 6},     {DC_PAPERS, 1, 0, -1, 1},
      {DC_PAPERS, 0, 4, 2, 6},          {DC_MEDIATYPENAMES, 1, 0, -1, 1},
      {DC_MEDIATYPENAMES, 0, 5, -1, 6}, {DC_MEDIATYPES, 0, 3, 3, 5},
      {DC_MEDIATYPES, 1, 0, -1, 1},
  };
  DEVMODEW devMode{};
  for (const auto& c : cases) {
    auto& spooler = sim::machine().Spooler();
    spooler.capsCalls.clear();
    spooler.capsFailures[c.capability] = {c.countFailures, c.dataFailures};
    EXPECT_EQ(Run(c.capability, &devMode), c.result) << c.capability << " " << c.countFailures;
    EXPECT_EQ(spooler.capsCalls.size(), c.calls) << c.capability << " " << c.countFailures;
    spooler.capsFailures.clear();
  }
  // No allocation is left behind, failed queries included.
  EXPECT_EQ(RecordsLeaked(), 0);
}

TEST_F(DeviceCapabilitiesTest, PortAndDevModeAsEachQueryPasses) {
  DEVMODEW devMode{};
  // Every call passes port "LPT1:". Only the two paper queries pass the DEVMODE; the media queries
  // pass none.
  for (WORD capability : {DC_PAPERNAMES, DC_PAPERS, DC_MEDIATYPENAMES, DC_MEDIATYPES}) {
    sim::machine().Spooler().capsCalls.clear();
    Run(capability, &devMode);
    const bool paper = capability == DC_PAPERNAMES || capability == DC_PAPERS;
    for (const auto& call : sim::machine().Spooler().capsCalls) {
      EXPECT_EQ(call.port, u"LPT1:");
      EXPECT_EQ(call.withDevMode, paper) << capability;
    }
  }
  DWORD count = 0;
  WCHAR* names = nullptr;
  // An unknown printer fails and leaves the out pointer null.
  EXPECT_FALSE(CVXCommon::GetMediaTypeNames(u"Nobody", &count, &names));
  EXPECT_EQ(names, nullptr);
}

}  // namespace
