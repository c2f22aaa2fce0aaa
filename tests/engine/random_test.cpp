/*
 * Pins the engine's random draws to known sequences. The float and vector tests share one C
 * runtime generator, so each reseeds it with 1 before comparing exact values, while a generator
 * handle carries its own state.
 */
#include "engine/ge_random.h"

#include <gtest/gtest.h>

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"
#include "platform/crt.h"

namespace {

TEST(GeRandom, FloatsSpreadTheSharedFifteenBitGenerator) {
  // rand seeded with 1 gives 41, 18467, 6334: the spread of each is 2r/32767 − 1.
  platform::crt_srand(1);
  // Worked through for 41: the spread is 82/32767 − 1 ≈ −0.9975, so the result is about 6.01.
  for (int r : {41, 18467, 6334}) {
    float value = 0;
    ASSERT_EQ(geRandomFloat(10.0f, 4.0f, &value), kGeNoError);
    EXPECT_FLOAT_EQ(value, 10.0f + 4.0f * (r * (1.0f / 32767.0f) * 2.0f - 1.0f)) << r;
  }
  for (int i = 0; i < 1000; ++i) {
    float value = 0;
    geRandomFloat(5.0f, 0.0f, &value);
    ASSERT_EQ(value, 5.0f);
    // −2 ± 3 spans −5 to 1; the extra 0.0001 absorbs float rounding.
    geRandomFloat(-2.0f, 3.0f, &value);
    ASSERT_GE(value, -5.0001f);
    ASSERT_LE(value, 1.0001f);
  }
  EXPECT_EQ(geRandomFloat(0, 1, nullptr), kGeNullPtrParam);
}

TEST(GeRandom, VectorsDrawXFirst) {
  platform::crt_srand(1);
  geVector centre = {0, 100, -100}, range = {1, 0, 2}, value;
  ASSERT_EQ(geRandomVector(&centre, &range, &value), kGeNoError);
  EXPECT_FLOAT_EQ(value.x, 41 * (1.0f / 32767.0f) * 2.0f - 1.0f);
  EXPECT_EQ(value.y, 100.0f);
  // z matches the third draw, so y uses up 18467 even though its range is 0.
  EXPECT_FLOAT_EQ(value.z, -100.0f + 2.0f * (6334 * (1.0f / 32767.0f) * 2.0f - 1.0f));
}

TEST(GeRandom, GeneratorHandlesDrawTheTerrainSequence) {
  int32_t start = 0;
  utGetAllocatedBytes(&start);
  RANDOM16* generator = geCreateRandom();
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(geNextRandom(generator), 57561);
  EXPECT_EQ(geNextRandom(generator), 35574);
  EXPECT_EQ(geNextRandom(generator), 16415);
  // The engine's handle and the game's generator draw the same values from the same seed.
  RANDOM16 game;
  // The handle has already been drawn from three times, so matching a fresh generator shows that
  // seeding discards earlier state.
  geSeedRandom(generator, 0x1234567);
  game.Seed(0x1234567);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(geNextRandom(generator), game.Next());
  geDestroyRandom(generator);
  int32_t end = 0;
  utGetAllocatedBytes(&end);
  EXPECT_EQ(end, start);
  EXPECT_EQ(geNextRandom(nullptr), 0);
  geSeedRandom(nullptr, 1);
  geDestroyRandom(nullptr);
}

}  // namespace
