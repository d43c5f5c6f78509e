/*
 * Checks the simulated COM runtime's per-thread initialisation count, and the COMWrapper that
 * records each initialisation result and later undoes only those that succeeded. Push stores an
 * HRESULT in the next slot and Pop takes the latest one back off. A popped slot is overwritten in
 * every field with kReleasedRecordMarker. COMInitSingleton gives each thread its own wrapper from
 * a list, and the list and each wrapper's stack grow as they fill.
 */
#include "settings/com_init.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com_runtime.h"
#include "platform/process.h"
#include "support/sim_fixture.h"

namespace {

class ComInitTest : public SimTest {};

// S_OK and the nested S_FALSE each add one to the count. A request for another model is refused
// with RPC_E_CHANGED_MODE and not counted, so the count is 2. An extra CoUninitialize leaves 0,
// after which another model can start.
TEST_F(ComInitTest, RuntimeCountsNestedInitialisationsAndRefusesAnotherModel) {
  const DWORD self = GetCurrentThreadId();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(sim::machine().Com().InitCount(self), 2);
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many changes nothing
  EXPECT_EQ(sim::machine().Com().InitCount(self), 0);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

// The wrapper's push fails with RPC_E_CHANGED_MODE, so popping it must not call CoUninitialize.
// The outside initialisation keeps the count at 1.
TEST_F(ComInitTest, ReleaseUndoesOnlySuccessfulInitialisationsAndMarksPoppedSlots) {
  kv::COMWrapper wrapper;
  const DWORD self = GetCurrentThreadId();
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // someone else's
  ASSERT_TRUE(wrapper.Push(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  EXPECT_EQ(wrapper.Slot(0).result, RPC_E_CHANGED_MODE);
  wrapper.Pop();
  EXPECT_EQ(sim::machine().Com().InitCount(self), 1) << "a failed initialisation is not undone";
  EXPECT_EQ(wrapper.Slot(0).result, static_cast<HRESULT>(kv::kReleasedRecordMarker));
  EXPECT_EQ(wrapper.Slot(0).tick, kv::kReleasedRecordMarker);
  EXPECT_EQ(wrapper.Slot(0).uninitialised, kv::kReleasedRecordMarker);
  CoUninitialize();

  // S_FALSE is counted like S_OK, so both pops undo one each, and a pop on an empty wrapper does
  // nothing.
  ASSERT_TRUE(wrapper.Push(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));  // S_OK
  ASSERT_TRUE(wrapper.Push(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));  // S_FALSE
  EXPECT_EQ(sim::machine().Com().InitCount(self), 2);
  wrapper.Pop();
  wrapper.Pop();
  wrapper.Pop();  // empty: nothing
  EXPECT_EQ(wrapper.Depth(), 0u);
  EXPECT_EQ(sim::machine().Com().InitCount(self), 0);
}

TEST_F(ComInitTest, StacksAndListsGrowInTheirSteps) {
  kv::COMWrapper wrapper;
  // 65 pushes need more than 64 slots, so the capacity grows to 128.
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(wrapper.Push(S_FALSE));
  EXPECT_EQ(wrapper.Depth(), 65u);
  EXPECT_EQ(wrapper.Capacity(), 128u);
  EXPECT_EQ(wrapper.Slot(64).result, S_FALSE);

  kv::COMInitSingleton list;
  std::vector<std::thread> threads;
  // 33 threads register, one more than 32, and the list grows to 64. Asking again on the same
  // thread returns the same wrapper.
  for (int i = 0; i < 33; ++i)
    threads.emplace_back([&] {
      kv::COMWrapper* w = list.ThreadWrapper();
      EXPECT_NE(w, nullptr);
      EXPECT_EQ(list.ThreadWrapper(), w) << "one wrapper per thread";
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(list.ThreadCount(), 33u);
  EXPECT_EQ(list.Capacity(), 64u);
}

}  // namespace
