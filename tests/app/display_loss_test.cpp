// The X server going away under the real client (a desktop session logged out, a forwarded
// display dropped; here the test's Xvfb killed): at the loading splash's "Connection To Manager
// Failed." box, and in play in ann's camp of the scripted world. Either way play ends as the
// window's close ends it, through the orderly shutdown: while the manager link is up the log-out
// (message 10) reaches the manager, the player's files (the camp marks, the buddy list) are
// written, the terminal gets one line, and the client exits with the status its usage names for
// a lost display (3), with no crash and no sanitizer's report.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/xvfb.h"

// A namespace of its own: the unity build compiles this file with the other session tests.
namespace display_loss {

namespace fs = std::filesystem;
using app_test::Picture;

class DisplayLoss : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("display_loss_test_")); }

  std::string Terminal() const { return Read(root_ / "output.txt"); }

  // The X server killed; the test's own connection to it closed first.
  void LoseDisplay() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    x_.Kill();
  }

  // The client's end after the loss: status 3, through the orderly shutdown, the terminal told in
  // one line naming the display.
  void ExpectOrderlyEnd(const std::string& display) {
    const int status = Ended(90000);
    const std::string terminal = Terminal(), log = Log();
    EXPECT_EQ(status, 3) << terminal << log;
    const std::string told = "korvan: the display DISPLAY=" + display +
                             " went away (its X server ended, or the connection to it broke); play ended as at "
                             "the window's close\n";
    EXPECT_NE(terminal.find(told), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("went away"), terminal.rfind("went away")) << "told once\n" << terminal;
    for (const char* line : {"MAIN: the display went away; shutting down", "ENTERING CLEAN EXIT PATH.",
                             "SHUTDOWN: STATES::Release()", "SHUTDOWN: Destroying debug handler."})
      EXPECT_EQ(CountInLog(line), 1) << "\"" << line << "\"\n" << log;
    EXPECT_EQ(log.find("EXCEPTION"), std::string::npos) << log;
    // Nothing asks the lost display anything more (Xlib would complain of each request).
    for (const char* report : {"Sanitizer", "runtime error", "double free", "Xlib"})
      EXPECT_EQ(terminal.find(report), std::string::npos) << terminal;
  }
};

// No manager answers: the failed connection's box stands over the splash when the X server goes.
// No link is up, so nothing is sent; the client ends in order all the same.
TEST_F(DisplayLoss, UnderXvfbAtTheFailedConnectionsBoxTheClientEndsInOrder) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  const uint16_t port = UnusedPort();
  ASSERT_NE(port, 0);
  ASSERT_NO_FATAL_FAILURE(StartClient("proc Korvan {} {\n  player_set_username ann\n  player_set_password s3cret\n"
                                      "  korvan_add_manager 127.0.0.1 " + std::to_string(port) + "\n}\n"));
  ASSERT_TRUE(WaitForLog("LOGIN: Connection to manager failed.", 60000)) << Log();
  // The box's red border, on the screen.
  const auto box = [](const Picture& p) {
    int red = 0;
    for (const uint32_t c : p) red += test_support::Near(c, 0xFF0000, 40);
    return red > 400;
  };
  ASSERT_TRUE(box(ShootUntil(box))) << "no box over the splash\n" << Log();
  const std::string display = x_.DisplayName();
  ASSERT_NO_FATAL_FAILURE(LoseDisplay());
  ExpectOrderlyEnd(display);
}

// In play in ann's own camp: the log-out reaches the manager, and the files of the player's
// session are written as at the window's close: the camp marks with her own camp's mark (its
// value the camp-mark flag, 0 without "team diriv", though her corporation is 1) and the buddy
// list.
TEST_F(DisplayLoss, UnderXvfbInPlayTheClientLogsOutSavesThePlayersFilesAndEndsInOrder) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  ASSERT_FALSE(fs::exists(root_ / "annmarks.tcl"));
  ASSERT_FALSE(fs::exists(root_ / "shoutlist.tcl"));
  const std::string display = x_.DisplayName();
  ASSERT_NO_FATAL_FAILURE(LoseDisplay());
  const std::string logout = world_.peer.NextOfType("manager", 10, 60000);
  ASSERT_EQ(logout.size(), 2u) << "no log-out\n" << Log();
  EXPECT_EQ(logout[0], '\x0A');
  ExpectOrderlyEnd(display);
  EXPECT_EQ(Read(root_ / "annmarks.tcl"), "add_campmark 250 250 ann 0\n");
  EXPECT_EQ(Read(root_ / "shoutlist.tcl").rfind(" #shout list for playerann", 0), 0u) << Read(root_ / "shoutlist.tcl");
}

}  // namespace display_loss
