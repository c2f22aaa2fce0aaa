// The X display's loss. A watched connection outlives its server: the call that finds the loss
// returns, later calls do nothing, and display_lost() tells. An unwatched one ends the process at
// once, with the status and the line set for it, without its destructors. Each case runs in a
// process of its own (a death test runs the test program again), with an X server of its own that
// it kills.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display_loss.h"
#include "support/required_tool.h"
#include "support/xvfb.h"

namespace {

// The case's connection to a server of its own, the server killed; the process ends with the
// number of the step that went wrong (10 and up) when the case cannot be set up.
Display* ConnectionToAKilledServer(bool watched) {
  static test_support::Xvfb x;
  if (!x.Start()) std::_Exit(10);
  Display* d = XOpenDisplay(x.DisplayName().c_str());
  if (!d) std::_Exit(11);
  if (watched) platform::watch_display(d);
  else platform::install_display_loss_handler();
  if (platform::display_lost()) std::_Exit(12);
  x.Kill();
  return d;
}

TEST(DisplayLoss, AWatchedConnectionOutlivesItsServer) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Display* d = ConnectionToAKilledServer(true);
        XSync(d, False);  // finds the loss, and returns
        if (!platform::display_lost()) std::_Exit(13);
        XSync(d, False);  // does nothing
        XCloseDisplay(d);
        platform::unwatch_display(d);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DisplayLoss, AnUnwatchedConnectionEndsTheProcessWithItsStatusAndLine) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::set_unwatched_display_loss_end(3, "korvan: the display went away");
        Display* d = ConnectionToAKilledServer(false);
        XSync(d, False);
        std::_Exit(0);  // not reached: the loss ends the process
      },
      ::testing::ExitedWithCode(3), "korvan: the display went away\n");
}

}  // namespace
