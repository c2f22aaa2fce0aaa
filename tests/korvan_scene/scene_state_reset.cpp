// Every test of the scene starts with the display's configuration as the process starts it: the
// settings, video set and effects level are read from the property sets at acquisition and kept
// for the process, and a test that acquired the display at 1024 by 768 would otherwise hand that
// size on to a test that reads the settings with no sets defined.
#include <gtest/gtest.h>

#include "gui/font.h"
#include "korvan_scene/display_state.h"

namespace {

class SceneStateReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    DisplayState& display = DisplayStateOf();
    const DisplayState start;
    display.settings = start.settings;
    display.video = start.video;
    display.effects_detail_level = start.effects_detail_level;
  }
};

[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SceneStateReset);
  return true;
}();

}  // namespace
