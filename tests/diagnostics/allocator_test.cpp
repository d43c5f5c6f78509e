/*
 * Checks the plain allocation pair and the object helpers by reading the per-kind live-block count
 * before and after each call. Allocate and Release move the Record count by one, while NewObject
 * and DeleteObject move the Object count and also run the object's constructor and destructor.
 */
#include "diagnostics/allocator.h"

#include <gtest/gtest.h>

namespace {

TEST(Allocator, PlainPairRefusesZeroAndClearsTheReleasedPointer) {
  using kv::AllocKind;
  // Counts are compared with this reading rather than with zero, so the checks hold whatever
  // blocks of this kind are already live in the process.
  const long before = kv::LiveBlocks(AllocKind::Record);
  EXPECT_EQ(kv::Allocate(0, AllocKind::Record), nullptr);
  void* p = kv::Allocate(64, AllocKind::Record);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(kv::LiveBlocks(AllocKind::Record), before + 1);
  kv::Release(&p, AllocKind::Record);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(kv::LiveBlocks(AllocKind::Record), before);
  kv::Release(&p, AllocKind::Record);  // a null pointer is left alone
  EXPECT_EQ(kv::LiveBlocks(AllocKind::Record), before);
}

TEST(Allocator, ObjectsAreConstructedAndDestroyedThroughTheHook) {
  struct Probe {
    explicit Probe(int* counter) : counter_(counter) { ++*counter_; }
    ~Probe() { --*counter_; }
    int* counter_;
  };
  int alive = 0;
  const long before = kv::LiveBlocks(kv::AllocKind::Object);
  Probe* p = kv::NewObject<Probe>(&alive);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Object), before + 1);
  kv::DeleteObject(p);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(kv::LiveBlocks(kv::AllocKind::Object), before);
}

}  // namespace
