// Every test of the scene starts with the display's configuration as the process starts it.
#include <gtest/gtest.h>

#include "korvan_scene/display_configuration_reset.h"

namespace {

class SceneStateReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { test_support::ResetDisplayConfiguration(); }
};

[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SceneStateReset);
  return true;
}();

}  // namespace
