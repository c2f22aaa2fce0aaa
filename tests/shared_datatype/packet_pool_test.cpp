#include "shared_datatype/packet_pool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Takes every cached block of a class, so that a test starts from an empty list; gives them back
// at the end.
class DrainedClass {
 public:
  explicit DrainedClass(int c) : bytes_((c + 1) * PACKET_POOL::kClassBytes) {
    while (PACKET_POOL::CachedCount(c) > 0) held_.push_back(PACKET_POOL::Allocate(bytes_));
  }
  ~DrainedClass() {
    for (uint8_t* b : held_) PACKET_POOL::Free(b);
  }
  int bytes() const { return bytes_; }

 private:
  int bytes_;
  std::vector<uint8_t*> held_;
};

TEST(PacketPoolTest, WithoutRecyclingFreedBlocksAreDeletedAndCachedOnesStay) {
  DrainedClass drained(0);
  uint8_t* cached = PACKET_POOL::Allocate(drained.bytes());
  PACKET_POOL::Free(cached);
  ASSERT_EQ(PACKET_POOL::CachedCount(0), 1);
  PACKET_POOL::SetRecycling(false);
  uint8_t* fresh = PACKET_POOL::Allocate(drained.bytes());
  EXPECT_NE(fresh, cached);  // the cached block is not handed out
  PACKET_POOL::Free(fresh);
  EXPECT_EQ(PACKET_POOL::CachedCount(0), 1);  // nor is the freed one cached
  PACKET_POOL::SetRecycling(true);
  EXPECT_EQ(PACKET_POOL::Allocate(drained.bytes()), cached);
  PACKET_POOL::Free(cached);
}

TEST(PacketPoolTest, EachClassCachesUpToItsLimit) {
  for (int c = 0; c < PACKET_POOL::kClasses; ++c) {
    DrainedClass drained(c);
    const int limit = 25 - 5 * c;
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < limit + 1; ++i) blocks.push_back(PACKET_POOL::Allocate(drained.bytes()));
    for (uint8_t* b : blocks) {
      b[drained.bytes() - 1] = 0xAB;  // the whole block is usable
      PACKET_POOL::Free(b);
    }
    EXPECT_EQ(PACKET_POOL::CachedCount(c), limit) << "class " << c;  // the block past the limit was deleted
    // Empty the class again so that the next class's check is not disturbed.
    std::vector<uint8_t*> again;
    for (int i = 0; i < limit; ++i) again.push_back(PACKET_POOL::Allocate(drained.bytes()));
    EXPECT_EQ(PACKET_POOL::CachedCount(c), 0);
    for (uint8_t* b : again) PACKET_POOL::Free(b);
  }
}

TEST(PacketPoolTest, FreedBlockIsHandedOutAgainFirst) {
  DrainedClass drained(0);
  uint8_t* a = PACKET_POOL::Allocate(1024);
  uint8_t* b = PACKET_POOL::Allocate(1024);
  PACKET_POOL::Free(a);
  PACKET_POOL::Free(b);
  EXPECT_EQ(PACKET_POOL::Allocate(1024), b);  // front of the list
  EXPECT_EQ(PACKET_POOL::Allocate(1024), a);
  PACKET_POOL::Free(a);
  PACKET_POOL::Free(b);
}

TEST(PacketPoolTest, OtherSizesAreNotPooled) {
  EXPECT_EQ(PACKET_POOL::Allocate(0), nullptr);
  PACKET_POOL::Free(nullptr);
  for (int n : {1, 500, 1500, 6144, 100000}) {
    const int c = PACKET_POOL::ClassOf(n);
    const int before = PACKET_POOL::CachedCount(c);
    uint8_t* block = PACKET_POOL::Allocate(n);
    block[n - 1] = 1;
    PACKET_POOL::Free(block);
    EXPECT_EQ(PACKET_POOL::CachedCount(c), before) << n;
  }
}

TEST(PacketPoolTest, TwoThreadsShareThePool) {
  auto churn = [] {
    for (int i = 0; i < 2000; ++i) {
      uint8_t* a = PACKET_POOL::Allocate(1024 * (1 + i % 5));
      a[0] = static_cast<uint8_t>(i);
      PACKET_POOL::Free(a);
    }
  };
  std::thread other(churn);
  churn();
  other.join();
  for (int c = 0; c < PACKET_POOL::kClasses; ++c) EXPECT_LE(PACKET_POOL::CachedCount(c), PACKET_POOL::ClassLimit(c));
}

}  // namespace
