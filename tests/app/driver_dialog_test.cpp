// The real client under Xvfb with the player's video settings naming no display device: before
// the game window opens, the driver dialog lists the video device and "Software Renderer" with OK
// and Cancel. Choosing an entry with the mouse and OK starts that renderer and writes the choice
// into ../videouser.tcl, which the next run reads without asking again; Cancel ends the client
// with -1 before any game window, and Ctrl+C or SIGTERM from the terminal ends it in order. A user
// file holding only some settings keeps them and gains the choice. The dialog's screenshots are
// kept in <build>/driver_dialog_screens.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/client_game.h"
#include "platform/presenter.h"
#include "support/required_tool.h"
#include "support/wait_limit.h"
#include "support/window_pictures.h"

namespace {

namespace fs = std::filesystem;
using test_support::Picture;

constexpr const char* kDialogTitle = "Korvan DisplayDriver Selection";
// The dialog's size and places: 186 by 94 dialog units, a unit 1.5 pixels across and 1.625 down.
constexpr int kDialogWidth = 279, kDialogHeight = 153;
constexpr int kFirstRowY = 24 + 6, kRowHeight = 13, kListX = 240;  // right of the entries' texts
constexpr int kOkX = 82, kCancelX = 195, kButtonsY = 130;

// The player's video settings as the options window writes them, without a display device.
const char* const kSettingsWithoutDevice =
    "kv_add_property_set video_user_settings {\n  {level med}\n  {hardware_on false}\n"
    "  {start_in_main_device true}\n  {full_screen_width 640}\n  {full_screen_height 480}\n"
    "  {use_vertex_fog true}\n  {texture_detail 100}\n}\n";

bool Navy(uint32_t c) { return c == 0x000080 || (c >> 16 < 16 && ((c >> 8) & 0xFF) < 16 && (c & 0xFF) > 100); }

// The row of the list drawn in the selection colour (-1 when none is): the list is up.
int SelectedRow(const Picture& p) {
  if (p.size() != static_cast<size_t>(kDialogWidth * kDialogHeight)) return -1;
  for (int row = 0; row < 6; ++row) {
    const int y = kFirstRowY + row * kRowHeight;
    if (Navy(p[static_cast<size_t>(y * kDialogWidth + kListX)])) return row;
  }
  return -1;
}

class DriverDialog : public app_test::ClientGame {
 protected:
  void SetUp() override {
    KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
    KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
    ASSERT_NO_FATAL_FAILURE(MakeFolders("driver_dialog_test_"));
    ASSERT_TRUE(x_.Start("640x480x24"));
    Write(root_ / "videouser.tcl", kSettingsWithoutDevice);
    shots_ = fs::path(KORVAN_BINARY_DIR) / "driver_dialog_screens";
    fs::create_directories(shots_);
  }

  // The dialog's window, waited for; 0 when it did not come.
  Window Dialog() {
    if (!display_) {
      XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      display_ = XOpenDisplay(x_.DisplayName().c_str());
    }
    Window found = 0;
    test_support::WaitUntil([&] { return display_ && (found = test_support::Xvfb::FindWindow(display_, kDialogTitle)); });
    return found;
  }
  // The dialog once its list shows `row` selected; kept as <name>.png.
  Picture ShootDialog(Window dialog, int row, const std::string& name) {
    const Picture shot = test_support::ShootUntil(
        [&](Picture& p) { test_support::ShootWindowInto(display_, dialog, kDialogWidth, kDialogHeight, p); },
        static_cast<size_t>(kDialogWidth * kDialogHeight), [row](const Picture& p) { return SelectedRow(p) == row; },
        std::chrono::milliseconds(test_support::kLoadedMachineLimitMs));
    Keep(shot, kDialogWidth, kDialogHeight, name);
    return shot;
  }
  void Keep(const Picture& shot, int width, int height, const std::string& name) const {
    if (shot.size() != static_cast<size_t>(width * height)) return;
    std::vector<uint8_t> rgb;
    for (uint32_t c : shot) {
      rgb.push_back(static_cast<uint8_t>(c >> 16));
      rgb.push_back(static_cast<uint8_t>(c >> 8));
      rgb.push_back(static_cast<uint8_t>(c));
    }
    platform::write_png_rgb((shots_ / (name + ".png")).c_str(), width, height, rgb.data());
  }
  static void Click(Window w, int x, int y) {
    ASSERT_NO_FATAL_FAILURE(
        Xdotool({"mousemove", "--window", std::to_string(w), std::to_string(x), std::to_string(y)}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "1"}));
  }
  bool WaitForSettings(const std::string& line) {
    return test_support::WaitUntil([&] { return Read(root_ / "videouser.tcl").find(line) != std::string::npos; });
  }
  // The client ended and started again, its log of the run before removed.
  void Restart() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    fs::remove(Game() / "Korvan.log");
    ASSERT_NO_FATAL_FAILURE(StartClientProcess());
  }

  fs::path shots_;
};

TEST_F(DriverDialog, EachEntryStartsItsRendererAndIsKeptForTheNextRun) {
  struct Case {
    int row;
    bool keys;             // chosen with Down and Return instead of the mouse
    const char* device;    // the choice written
    const char* renderer;  // the renderer the log names
  };
  // One video device: the list holds it and "Software Renderer"; with no second device the second
  // entry (1001) draws with software.
  const Case cases[] = {{0, false, "1000", "Direct3D"}, {1, false, "1001", "software"}, {1, true, "1001", "software"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    Write(root_ / "videouser.tcl", kSettingsWithoutDevice);
    if (pid_ > 0) ASSERT_NO_FATAL_FAILURE(Restart());
    else ASSERT_NO_FATAL_FAILURE(StartClientProcess());
    const Window dialog = Dialog();
    ASSERT_NE(dialog, 0u) << "no driver dialog\n" << Log();
    // Nothing of the game shows before the choice.
    EXPECT_EQ(test_support::Xvfb::FindWindow(display_, "Korvan: "), 0u);
    ASSERT_EQ(SelectedRow(ShootDialog(dialog, 0, std::string("first_") + c.device)), 0) << "the first entry is selected";
    const std::string chosen = std::string("chosen_") + c.device + (c.keys ? "_keys" : "");
    if (c.keys) {
      ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", std::to_string(dialog)}));
      for (int i = 0; i < c.row; ++i) ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Down"}));
      ASSERT_EQ(SelectedRow(ShootDialog(dialog, c.row, chosen)), c.row);
      ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
    } else {
      if (c.row != 0) {
        ASSERT_NO_FATAL_FAILURE(Click(dialog, kListX, kFirstRowY + c.row * kRowHeight));
        ASSERT_EQ(SelectedRow(ShootDialog(dialog, c.row, chosen)), c.row);
      }
      ASSERT_NO_FATAL_FAILURE(Click(dialog, kOkX, kButtonsY));
    }
    ASSERT_TRUE(WaitForSettings(std::string("\t{ display_device\t") + c.device + " }\n"))
        << Read(root_ / "videouser.tcl") << Log();
    ASSERT_NE(GameWindow(), 0u) << "no game window after OK\n" << Log();
    ASSERT_TRUE(WaitForLog(std::string("DISPLAY: drawing with the ") + c.renderer + " renderer")) << Log();
    EXPECT_EQ(test_support::Xvfb::FindWindow(display_, kDialogTitle), 0u) << "the dialog is gone";
    // The renderer draws: the game window shows the loading splash (anything but black).
    const Picture game = ShootUntil([](const Picture& p) {
      int lit = 0;
      for (uint32_t px : p) lit += px != 0;
      return lit > kWidth * kHeight / 2;
    });
    Keep(game, kWidth, kHeight, std::string("game_") + c.device + (c.keys ? "_keys" : ""));
    EXPECT_EQ(game.size(), static_cast<size_t>(kWidth * kHeight)) << Log();

    // The next run reads the choice and asks nothing.
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_NE(GameWindow(), 0u) << Log();
    ASSERT_TRUE(WaitForLog(std::string("DISPLAY: drawing with the ") + c.renderer + " renderer")) << Log();
    EXPECT_EQ(Log().find(std::string("MESSAGE BOX: ") + kDialogTitle), std::string::npos) << Log();
    EXPECT_EQ(test_support::Xvfb::FindWindow(display_, kDialogTitle), 0u);
  }
}

TEST_F(DriverDialog, CancelEndsTheClientBeforeAnyGameWindow) {
  ASSERT_NO_FATAL_FAILURE(StartClientProcess());
  const Window dialog = Dialog();
  ASSERT_NE(dialog, 0u) << "no driver dialog\n" << Log();
  ShootDialog(dialog, 0, "cancel");
  ASSERT_NO_FATAL_FAILURE(Click(dialog, kCancelX, kButtonsY));
  EXPECT_EQ(Ended(test_support::kLoadedMachineLimitMs), 255) << Log();
  EXPECT_EQ(test_support::Xvfb::FindWindow(display_, "Korvan: "), 0u);
  EXPECT_EQ(Read(root_ / "videouser.tcl"), kSettingsWithoutDevice) << "Cancel writes nothing";
}

// Ctrl+C, SIGTERM or the terminal's hang-up (SIGHUP) while the dialog waits ends the client as the
// README's ending rules say, through its orderly shutdown (its lines in the log), before any game
// window: once, or Ctrl+C twice at once, and the client exits 0 having written nothing.
TEST_F(DriverDialog, ATerminalSignalEndsTheClientInOrderBeforeAnyGameWindow) {
  const std::vector<int> cases[] = {{SIGINT}, {SIGINT, SIGINT}, {SIGTERM}, {SIGHUP}};
  for (const std::vector<int>& signals : cases) {
    SCOPED_TRACE(std::to_string(signals.front()) + " x" + std::to_string(signals.size()));
    fs::remove(Game() / "Korvan.log");
    ASSERT_NO_FATAL_FAILURE(StartClientProcess());
    const Window dialog = Dialog();
    ASSERT_NE(dialog, 0u) << "no driver dialog\n" << Log();
    ShootDialog(dialog, 0, "signal_" + std::to_string(signals.front()));
    for (int signal : signals) ASSERT_EQ(kill(pid_, signal), 0);
    EXPECT_EQ(Ended(test_support::kLoadedMachineLimitMs), 0) << Read(root_ / "output.txt") << Log();
    EXPECT_EQ(test_support::Xvfb::FindWindow(display_, "Korvan: "), 0u);
    const std::string log = Log();
    size_t at = log.find("DISPLAY: interrupted from the terminal at the driver choice; shutting down");
    EXPECT_NE(at, std::string::npos) << log;
    for (const char* line :
         {"ENTERING CLEAN EXIT PATH.", "SHUTDOWN: DISPLAY::Release()", "SHUTDOWN: Destroying debug handler."}) {
      at = log.find(line, at == std::string::npos ? 0 : at);
      EXPECT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << log;
    }
    EXPECT_EQ(Read(root_ / "videouser.tcl"), kSettingsWithoutDevice) << "nothing is written";
  }
}

// A user's video settings file that holds only some settings (a display_device of 0 by hand, and a
// texture detail of its own) makes the dialog ask; OK writes the choice with the settings the file
// had, and the game's own in place of those it lacked (its level among them). The run draws at the
// game's level's brightness from the start (the splash as bright as the game's picture, not under
// the gamma of brightness 0), and so does the next run, which reads the file and asks nothing.
TEST_F(DriverDialog, AUserFileWithOnlySomeSettingsKeepsThemAndGainsTheChoice) {
  Write(root_ / "videouser.tcl",
        "kv_add_property_set video_user_settings {\n  {display_device 0}\n  {texture_detail 30}\n}\n");
  ASSERT_NO_FATAL_FAILURE(StartClientProcess());
  const Window dialog = Dialog();
  ASSERT_NE(dialog, 0u) << "no driver dialog\n" << Log();
  ShootDialog(dialog, 0, "partial_settings");
  ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", std::to_string(dialog)}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(WaitForSettings("\t{ display_device\t1000 }\n")) << Read(root_ / "videouser.tcl") << Log();
  const std::string written = Read(root_ / "videouser.tcl");
  for (const char* line : {"\t{ texture_detail\t30 }\n",       // the file's own
                           "\t{ level\t\tmed }\n",              // the game's, which the file lacked
                           "\t{ use_vertex_fog\t\ttrue }\n",     // the game's
                           "\t{ start_in_main_device\t\ttrue }\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  ASSERT_TRUE(WaitForLog("DISPLAY: drawing with the Direct3D renderer")) << Log();
  // The splash picture's sky fills the window: bright, as the game's picture is.
  auto bright = [](const Picture& p) { return app_test::MeanBrightness(p) > 0.12; };
  const Picture chosen = ShootUntil(bright);
  Keep(chosen, kWidth, kHeight, "partial_settings_game");
  EXPECT_TRUE(bright(chosen)) << "the session is drawn dark: " << app_test::MeanBrightness(chosen)
                              << " (partial_settings_game.png)\n" << Log();

  ASSERT_NO_FATAL_FAILURE(Restart());
  ASSERT_NE(GameWindow(), 0u) << Log();
  ASSERT_TRUE(WaitForLog("DISPLAY: drawing with the Direct3D renderer")) << Log();
  EXPECT_EQ(Log().find(std::string("MESSAGE BOX: ") + kDialogTitle), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Unrecognized video setting"), std::string::npos) << Log();
  const Picture next = ShootUntil(bright);
  Keep(next, kWidth, kHeight, "partial_settings_next_run");
  EXPECT_TRUE(bright(next)) << "the next run is drawn dark: " << app_test::MeanBrightness(next) << "\n" << Log();
}

// Without a window system the client cannot ask: it takes the software renderer, says so, and
// keeps the choice.
TEST_F(DriverDialog, WithoutADisplayTheSoftwareRendererIsTakenAndKept) {
  ASSERT_NO_FATAL_FAILURE(StartClientProcess({"KORVAN_HEADLESS=1"}));
  ASSERT_TRUE(WaitForSettings("\t{ display_device\t1001 }\n")) << Read(root_ / "videouser.tcl") << Log();
  ASSERT_TRUE(WaitForLog("DISPLAY: no display to show the driver choice on; the software renderer is taken.")) << Log();
  ASSERT_TRUE(WaitForLog("DISPLAY: drawing with the software renderer")) << Log();
}

}  // namespace
