/*
 * Checks the dispatch layer between the engine's driver calls and the core's own functions. Each
 * hook finds the per-job record through the surface's device object, calls the core function
 * stored in its slot with the same arguments, and returns its result. It answers FALSE or 0
 * without calling anything when the surface, device object, record or stored function is missing.
 * The fixture wires a zeroed record, device object and surface together, and the fake core
 * functions note what they saw in globals that SetUp resets.
 */
#include "frame/hooks.h"

#include <gtest/gtest.h>

#include "frame/hook_table.h"
#include "frame/per_job_record.h"

namespace {

SURFOBJ* g_seenSurface = nullptr;
ULONG g_seenEscape = 0;

BOOL CoreStartPage(SURFOBJ* so) {
  g_seenSurface = so;
  return TRUE;
}

ULONG CoreEscape(SURFOBJ* so, ULONG escape, ULONG, PVOID, ULONG, PVOID) {
  g_seenSurface = so;
  g_seenEscape = escape;
  // An arbitrary result, so the test can see Escape's return value passed back unchanged.
  return 7;
}

class HooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seenSurface = nullptr;
    g_seenEscape = 0;
    devobj_.pdevOEM = &record_;
    surface_.dhpdev = &devobj_;
  }
  kv::PerJobRecord record_{};
  DEVOBJ devobj_{};
  SURFOBJ surface_{};
};

TEST_F(HooksTest, AHookCallsTheCoresOwnFunctionWithItsArguments) {
  record_.coreHooks[kv::kHookStartPage] = reinterpret_cast<kv::CoreFunction>(&CoreStartPage);
  record_.coreHooks[kv::kHookEscape] = reinterpret_cast<kv::CoreFunction>(&CoreEscape);
  EXPECT_EQ(kv::HookStartPage(&surface_), TRUE);
  EXPECT_EQ(g_seenSurface, &surface_);
  EXPECT_EQ(kv::HookEscape(&surface_, 4200, 0, nullptr, 0, nullptr), 7u);
  EXPECT_EQ(g_seenEscape, 4200u);
}

TEST_F(HooksTest, AMissingCoreFunctionAnswersFalseInsteadOfBeingCalled) {
  EXPECT_EQ(kv::HookStartPage(&surface_), FALSE);
  EXPECT_EQ(kv::HookStartDoc(&surface_, nullptr, 1), FALSE);
  EXPECT_EQ(kv::HookEndDoc(&surface_, 0), FALSE);
  EXPECT_EQ(kv::HookEscape(&surface_, 1, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(kv::HookTextOut(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, 0),
            FALSE);
  EXPECT_EQ(kv::HookCopyBits(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr), FALSE);
  EXPECT_EQ(kv::HookBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, 0),
            FALSE);
  EXPECT_EQ(kv::HookStretchBlt(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, 0),
            FALSE);
  EXPECT_EQ(kv::HookStretchBltROP(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, 0, nullptr, 0),
            FALSE);
  // Still null, which shows that no hook reached a core function.
  EXPECT_EQ(g_seenSurface, nullptr);
}

TEST_F(HooksTest, ASurfaceWithoutDeviceOrRecordIsRefused) {
  record_.coreHooks[kv::kHookStartPage] = reinterpret_cast<kv::CoreFunction>(&CoreStartPage);
  SURFOBJ bare{};
  EXPECT_EQ(kv::HookStartPage(nullptr), FALSE);
  EXPECT_EQ(kv::HookStartPage(&bare), FALSE);
  devobj_.pdevOEM = nullptr;
  EXPECT_EQ(kv::HookStartPage(&surface_), FALSE);
  EXPECT_EQ(g_seenSurface, nullptr);
}

TEST(HookTable, PositionsMatchTheDdiIndices) {
  // The index for each kHook position must appear in both tables, and the function handed to the
  // core at each position must be that hook's replacement.
  const ULONG indices[kv::kHookCount] = {23, 33, 24, 35, 34, 19, 18, 20, 69, 76};
  for (size_t i = 0; i < kv::kHookCount; ++i) {
    EXPECT_EQ(kv::HookTable()[i].ddiIndex, indices[i]);
    EXPECT_EQ(kv::HookTableForCore()[i].iFunc, indices[i]);
    EXPECT_EQ(kv::HookTableForCore()[i].pfn, kv::HookTable()[i].replacement);
  }
}

}  // namespace
