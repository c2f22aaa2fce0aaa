// Every test of every test program starts from the state the process starts in for what the
// lowest layer keeps for the whole process: a test that draws from, or seeds, the C runtime's
// random generator cannot hand its position on to the next test, whatever the order the tests
// run in. (A collision body's search for a free spot draws from it, and a player pushed out of a
// building's solid block lands where the draws put it.) Keys are typed and named by the US layout,
// whatever layout a test read from a display.
#include <gtest/gtest.h>

#include "platform/crt.h"
#include "platform/keyboard_layout.h"

namespace {

class ProcessStateReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    platform::crt_srand(1);  // the generator's state at start-up
    platform::use_us_keyboard_layout();
  }
};

[[maybe_unused]] const bool process_state_reset_registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
  return true;
}();

}  // namespace
