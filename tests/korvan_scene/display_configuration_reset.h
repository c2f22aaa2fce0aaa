#pragma once
// The display's configuration as the process starts it. The settings, the video set and the
// effects level are read from the property sets at acquisition and kept for the process, and the
// acquisition itself writes into the settings what the chosen renderer needs (the Direct3D one
// renders to video memory, which gives the full screen a flip chain): a test that acquired the
// display at 1024 by 768, or with the Direct3D renderer, would otherwise hand that on to a test
// that reads the settings with no sets defined. The listeners of the test programs that acquire
// the display call it before every test.
#include "gui/font.h"  // the display state holds its fonts
#include "korvan_scene/display_state.h"

namespace test_support {

inline void ResetDisplayConfiguration() {
  DisplayState& display = DisplayStateOf();
  const DisplayState start;
  display.settings = start.settings;
  display.video = start.video;
  display.effects_detail_level = start.effects_detail_level;
}

}  // namespace test_support
