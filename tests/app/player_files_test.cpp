// Two runs of the real client under Xvfb, on the game folder the build makes (its configuration,
// options.tcl, tutorial.tcl and the tutorial's texts) in the scripted world, with no key binding
// of the test's own: a newbie's first arrival shows the tutorial's first step; what the player
// changes in the options window in run 1 (the number of sound channels, a video detail, a key) and
// what the client keeps when it ends (the tutorial's place, the camp marks) is in force in run 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/client_game.h"
#include "peer/scripted_world.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"

namespace {

namespace fs = std::filesystem;
using test_support::WIRE;

constexpr int kWidth = 640;
using test_support::Near;
using test_support::Picture;

int Count(const Picture& p, int x0, int y0, int width, int height, uint32_t colour) {
  int n = 0;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) n += Near(p[static_cast<size_t>(y * kWidth + x)], colour);
  return n;
}

class PlayerFiles : public app_test::ClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("player_files_")); }

  // One run: a fresh scripted world, the client logged in to it by ../Korvan.tcl (the manager's
  // address and ann's name; the keys are the shipped ones), its arrival as the newbie ann.
  void StartAndArrive() {
    world_ = std::make_unique<test_support::ScriptedWorld>();
    ASSERT_TRUE(world_->Up()) << "the scripted world did not start";
    Write(root_ / "Korvan.tcl", world_->LogInScript());
    // A sound device that writes to a file, so the sound manager starts with its settings; the
    // client starts in its own folder, as a player starts it.
    ASSERT_NO_FATAL_FAILURE(
        StartClientProcess({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (root_ / "sound.raw").string()}, Game()));

    auto& peer = world_->peer;
    bool linked = false;
    for (int tries = 0; tries < 4 && !linked; ++tries) linked = peer.Accept("manager");
    ASSERT_TRUE(linked) << Log();
    // A loaded machine may take long to start the client: its first words are awaited as long.
    EXPECT_EQ(peer.Expect("manager", 30000), world_->Hello());
    EXPECT_EQ(peer.Expect("manager", 30000), world_->LogIn());
    ASSERT_TRUE(peer.SendMessage("manager", world_->Welcome()));
    ASSERT_TRUE(peer.SendMessage("manager", world_->HandOver(peer.region_port)));
    ASSERT_TRUE(peer.Accept("region")) << Log();
    EXPECT_EQ(peer.Expect("region", 30000), std::string(1, '\x05'));
    EXPECT_EQ(peer.Expect("region", 30000), std::string(WIRE().Id(world_->ticket)));
    ASSERT_TRUE(peer.SendMessage("manager", world_->RegionReady(world_->region)));
    EXPECT_EQ(peer.Expect("region", 30000), world_->RegionLogIn()) << Log();
    ASSERT_TRUE(peer.SendMessage("region", world_->Tree(/*newbie=*/true)));
    ASSERT_TRUE(WaitForLog("ARRIVED IN REGION ")) << Log();
    ASSERT_NO_FATAL_FAILURE(Focus());
  }
  // The client's orderly end, as the window manager's close button asks for it. An ordinary camp
  // holds the player back for ten seconds: the close is asked again until the client goes.
  void Stop() {
    int status = 0;
    for (int waited = 0; waited < 90000 && pid_ > 0; waited += 20) {
      if (waited % 1000 == 0) x_.CloseWindow("Korvan: ");
      if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(pid_, -1) << "the client did not end\n" << Log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(root_ / "output.txt");
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
  }

  // Screenshots until one passes the test (at most a minute); the last one taken, kept as a PPM
  // under the build folder for a person to look at.
  Picture ShootUntil(const std::string& name, const std::function<bool(const Picture&)>& test) {
    const Picture p = ClientGame::ShootUntil(test, 1200);
    test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / ("player_files_" + name + ".ppm"), p, kWidth, kHeight);
    return p;
  }
  // A click at a point of the 640 by 480 window.
  // The client keeps its own pointer from the mouse's motion: into the corner first, where it
  // stops, then over to the point.
  void ClickAt(int x, int y) {
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", "-1000", "-1000"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", std::to_string(x), std::to_string(y)}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "1"}));
  }
  // Escape steps back through the views to the options window's main page.
  void OpenOptions() {
    const int entered = CountInLog("Enter Options");
    for (int pressed = 0; pressed < 4 && CountInLog("Enter Options") == entered; ++pressed) {
      ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
      for (int waited = 0; waited < 5000 && CountInLog("Enter Options") == entered; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(CountInLog("Enter Options"), entered) << Log();
  }

  std::unique_ptr<test_support::ScriptedWorld> world_;
};

// Places on screen: the options pages stand at {95, 20}; the main page's buttons, the settings
// pages' tabs and buttons, the audio page's channels slider, the video page's Shadows box and its
// level bar, the controls page's rows (15 high from y 104; row 0 the "Moving" heading).
constexpr int kPageX = 95, kPageY = 20;
constexpr int kAudioButtonX = 229 + 33 + 37, kAudioButtonY = 111 + 37 + 10;
constexpr int kVideoTabX = kPageX + 72 + 37, kTabY = kPageY + 20 + 10;
constexpr int kControlsTabX = kPageX + 261 + 37;
constexpr int kAcceptX = kPageX + 52 + 20, kAcceptY = kPageY + 287 + 11;
constexpr int kChannelsLeftX = kPageX + 105 + 4, kChannelsY = kPageY + 245 + 4;
constexpr int kShadowsX = kPageX + 153 + 17, kShadowsY = kPageY + 116 + 8;
constexpr int kDirect3DX = kPageX + 375 + 10, kDirect3DY = kPageY + 66 + 8;
constexpr int kRowY0 = kPageY + 84;
// The level bar of the video page: bright green with CUSTOM chosen, dark green otherwise.
constexpr uint32_t kCustomBar = 0x00FF00;
// The audio page's section bars.
constexpr uint32_t kSectionBar = 0x375d92;

TEST_F(PlayerFiles, WhatRunOneChangesIsInForceInRunTwo) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));

  // Run 1: the newbie's first arrival; two seconds on, the tutorial's first step prints its
  // text in yellow in the message window.
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(WaitForLog("TUTORIAL: announcing welcome")) << Log();
  // Its two lines (wrapped to four or more) in yellow: more than any one line of the game's own.
  auto tutorial_lines = [](const Picture& p) { return Count(p, 134, 381, 310, 90, 0xFFFF00) > 600; };
  const Picture first_step = ShootUntil("tutorial", tutorial_lines);
  EXPECT_TRUE(tutorial_lines(first_step)) << "the tutorial's first step is not on screen: "
                                          << Count(first_step, 134, 381, 310, 90, 0xFFFF00) << "\n" << Log();
  EXPECT_EQ(Log().find("Failed to load tutorial script"), std::string::npos) << Log();
  ASSERT_TRUE(WaitForLog("AUDIO Startup: Allocated ")) << Log();
  EXPECT_NE(Log().find("out of a requested 16"), std::string::npos) << "the shipped channel count\n" << Log();

  // The options window: the audio page's channels slider is moved down, the video page's
  // Shadows are switched (the level turns to CUSTOM), and on the controls page the help view's
  // row takes the Pause key. Accept keeps them.
  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAudioButtonX, kAudioButtonY));
  auto audio_page = [](const Picture& p) { return Count(p, kPageX + 30, kPageY + 76, 300, 11, kSectionBar) > 1000; };
  ASSERT_TRUE(audio_page(ShootUntil("audio", audio_page))) << "no audio page\n" << Log();
  const int moved = CountInLog("Got ScrollValue: ");
  ASSERT_NO_FATAL_FAILURE(ClickAt(kChannelsLeftX, kChannelsY));
  for (int waited = 0; waited < 10000 && CountInLog("Got ScrollValue: ") == moved; waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GT(CountInLog("Got ScrollValue: "), moved) << "the channels slider did not move\n" << Log();
  const std::string log = Log();
  const int channels = std::atoi(log.c_str() + log.rfind("Got ScrollValue: ") + 17);
  ASSERT_LT(channels, 16);

  ASSERT_NO_FATAL_FAILURE(ClickAt(kVideoTabX, kTabY));
  auto custom = [](const Picture& p) { return Count(p, kPageX + 30, kPageY + 97, 300, 9, kCustomBar) > 1000; };
  ASSERT_FALSE(custom(ShootUntil("video_before", [](const Picture&) { return true; }))) << "the shipped level is custom";
  ASSERT_NO_FATAL_FAILURE(ClickAt(kShadowsX, kShadowsY));
  EXPECT_TRUE(custom(ShootUntil("video_custom", custom))) << "the level did not turn custom\n" << Log();
  // The renderer: the shipped settings draw with the software renderer; Direct3D is ticked.
  EXPECT_NE(Log().find("DISPLAY: drawing with the software renderer"), std::string::npos) << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kDirect3DX, kDirect3DY));

  // The controls page: the first row under the "Moving" heading is MoveForward; a click makes
  // it wait for a key, Pause is pressed and Return keeps it.
  const int built = CountInLog("Inverse Mouse: ");
  ASSERT_NO_FATAL_FAILURE(ClickAt(kControlsTabX, kTabY));
  for (int waited = 0; waited < 20000 && CountInLog("Inverse Mouse: ") == built; waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GT(CountInLog("Inverse Mouse: "), built) << "no controls page\n" << Log();
  auto heading = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0, 300, 15, kCustomBar) > 2000; };
  ASSERT_TRUE(heading(ShootUntil("controls_page", heading))) << "the controls page shows no rows\n" << Log();
  // A row waiting for its key is framed in green.
  auto waiting = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0 + 15, 300, 15, kCustomBar) > 300; };
  ASSERT_NO_FATAL_FAILURE(ClickAt(kPageX + 200, kRowY0 + 15 + 7));
  ASSERT_TRUE(waiting(ShootUntil("controls_waiting", waiting))) << "the row does not wait for a key\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Pause"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  ShootUntil("controls", [](const Picture&) { return true; });
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
  const fs::path keys = root_ / "keysuser.tcl";
  for (int waited = 0; waited < 20000 && !fs::exists(keys); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(keys)) << "Accept did not save\n" << Log();
  EXPECT_NE(Read(keys).find("bind add custom Pause MoveForward\r\n"), std::string::npos) << Read(keys);
  EXPECT_NE(Read(root_ / "audiouser.tcl").find("\t{ max_channels\t" + std::to_string(channels) + " }\n"),
            std::string::npos)
      << Read(root_ / "audiouser.tcl");
  EXPECT_NE(Read(root_ / "videouser.tcl").find("\t{ level\t\tcustom }\n"), std::string::npos)
      << Read(root_ / "videouser.tcl");
  EXPECT_NE(Read(root_ / "videouser.tcl").find("\t{ display_device\t1000 }\n"), std::string::npos)
      << Read(root_ / "videouser.tcl");
  ASSERT_NO_FATAL_FAILURE(Stop());
  // What the end of the run kept: the camp marks (ann's own camp) and the tutorial's place.
  EXPECT_NE(Read(root_ / "annmarks.tcl").find("add_campmark 250 250 ann"), std::string::npos)
      << Read(root_ / "annmarks.tcl");
  std::string registry;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "home"))
    if (entry.is_regular_file()) registry += Read(entry.path());
  EXPECT_NE(registry.find("worldmap"), std::string::npos) << "the tutorial's place was not kept\n" << registry;

  // Run 2: the sound starts with the channels of run 1, the display with the Direct3D back end,
  // the video page opens on CUSTOM, and Pause moves ann forward.
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(WaitForLog("AUDIO Startup: Allocated ")) << Log();
  EXPECT_NE(Log().find("DISPLAY: drawing with the Direct3D renderer"), std::string::npos) << Log();
  EXPECT_NE(Log().find("out of a requested " + std::to_string(channels) + "\n"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("SCRIPT options.tcl FAILED"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("CAMP MARKS FAILED"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("keysuser.tcl FAILED"), std::string::npos) << Log();

  auto& peer = world_->peer;
  auto motion = [&peer](int tries) {
    for (int i = 0; i < tries; ++i) {
      const std::string m = peer.Expect("region", 500);
      if (!m.empty() && static_cast<uint8_t>(m[0]) == 5) return true;
    }
    return false;
  };
  ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", "Pause"}));
  const bool moved_by_pause = motion(40);
  ASSERT_NO_FATAL_FAILURE(Xdotool({"keyup", "Pause"}));
  EXPECT_TRUE(moved_by_pause) << "Pause did not move ann forward\n" << Log();

  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAudioButtonX, kAudioButtonY));
  ASSERT_TRUE(audio_page(ShootUntil("audio_run2", audio_page))) << "no audio page\n" << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kVideoTabX, kTabY));
  EXPECT_TRUE(custom(ShootUntil("video_run2", custom))) << "the video page did not open on CUSTOM\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
}

}  // namespace
