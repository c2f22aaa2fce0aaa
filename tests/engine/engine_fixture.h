#pragma once
// An initialised engine for the life of each test, terminated afterwards.
#include <gtest/gtest.h>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"

namespace engine_test {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(geInitialize(nullptr), kGeNoError); }
  void TearDown() override { EXPECT_EQ(geTerminate(), kGeNoError); }
};

}  // namespace engine_test
