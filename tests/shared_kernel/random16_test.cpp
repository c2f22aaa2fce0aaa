/*
 * Pins the fixed sequence of a fresh RANDOM16 and the half-open range of RandomInRange.
 */
#include "shared_kernel/random16.h"

#include <gtest/gtest.h>

#include "platform/crt.h"

namespace {

TEST(Random16, FreshGeneratorSequenceAndSeed) {
  RANDOM16 random;
  EXPECT_EQ(random.state, 31672);
  EXPECT_EQ(random.Next(), 57561);
  EXPECT_EQ(random.Next(), 35574);
  EXPECT_EQ(random.Next(), 16415);
  // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
  random.Seed(0x12345);
  EXPECT_EQ(random.state, 0x2345);
}

TEST(Random16, RandomInRangeStaysInRange) {
  platform::crt_srand(7);
  // The upper bound is excluded, leaving only 5.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(RandomInRange(5, 6), 5);
  for (int i = 0; i < 200; ++i) {
    int value = RandomInRange(-3, 4);
    EXPECT_GE(value, -3);
    EXPECT_LT(value, 4);
  }
}

}  // namespace
