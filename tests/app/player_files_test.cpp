// Two runs of the real client under Xvfb, on the game folder the build makes (its configuration,
// options.tcl, tutorial.tcl and the tutorial's texts) in the scripted world, with no key binding,
// script or file of the test's own: a newbie's first arrival shows the tutorial's first step; what
// the player changes in run 1 through the screens (in the options window the number of sound
// channels, a video detail and a key; a buddy found in the buddy list editor; a camp marked on the
// world map) and what the client keeps when it ends (the tutorial's place, the camp marks, the
// buddy list) is in force in run 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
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

using app_test::kWidth;
using test_support::Near;
using test_support::Picture;

int Count(const Picture& p, int x0, int y0, int width, int height, uint32_t colour) {
  if (p.size() != static_cast<size_t>(kWidth * app_test::kHeight)) return 0;
  int n = 0;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) n += Near(p[static_cast<size_t>(y * kWidth + x)], colour);
  return n;
}

// The world map window right of the view (at 447): its panel's ownership rows (levels 0 and 1),
// its camp data rows (level 2), and its camp marks list (at 11, 216 in the window) with its add
// button at the list's top left and its rows, 12 high, under it from 230. A mark of corporation 1
// (bob's camp, and ann's own) is drawn in red.
constexpr int kMapX = 447;
constexpr int kAddMarkX = kMapX + 11 + 40, kAddMarkY = 216 + 7;
constexpr int kMarksX = kMapX + 11, kMarksY = 230, kMarksHeight = 324 - 230;
constexpr uint32_t kMarkOfCorporationOne = 0xCD0000;
constexpr int kRemoveMarkX = kMapX + 11 + 80 + 40, kRemoveMarkY = 216 + 7;

// The world map's panel: its ownership rows (levels 0 and 1), and its camp data rows without them
// (level 2).
bool MapOwnership(const Picture& p) { return Count(p, kMapX + 11, 146, 60, 10, 0x7BC87B) > 0; }
bool MapCampData(const Picture& p) {
  return !MapOwnership(p) && Count(p, kMapX + 11, 164, 60, 48, 0x7BC87B) > 0 && Count(p, kMapX + 77, 164, 60, 48, 0x00FF00) > 0;
}
// How many rows of the camp marks list show a mark of corporation 1.
int MarkRows(const Picture& p) {
  int rows = 0;
  for (int y = kMarksY; y + 12 <= kMarksY + kMarksHeight; y += 12) rows += Count(p, kMarksX, y, 150, 12, kMarkOfCorporationOne) > 10;
  return rows;
}
// Where the text "Camp<id>" at the left of a mark's row ends (its rightmost pixel), 0 without one:
// a longer camp id ends further right.
int MarkIdEnd(const Picture& p, int row) {
  int end = 0;
  if (p.size() != static_cast<size_t>(kWidth * app_test::kHeight)) return end;
  for (int y = kMarksY + 12 * row; y < kMarksY + 12 * (row + 1); ++y)
    for (int x = kMarksX; x < kMarksX + 75; ++x)
      if (Near(p[static_cast<size_t>(y * kWidth + x)], kMarkOfCorporationOne)) end = std::max(end, x);
  return end;
}

class PlayerFiles : public app_test::ClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("player_files_")); }

  // One run: a fresh scripted world, the client logged in to it by ../Korvan.tcl (the manager's
  // address and ann's name; the keys are the shipped ones), its arrival as the newbie ann; the
  // client's environment holds the `more` entries (NAME=value) too.
  void StartAndArrive(bool newbie = true, bool sound_device = true, const std::vector<std::string>& more = {}) {
    world_ = std::make_unique<test_support::ScriptedWorld>();
    ASSERT_TRUE(world_->Up()) << "the scripted world did not start";
    // "team diriv" gives the mark of ann's own camp the value 1: it is drawn as a mark of
    // corporation 1 is, red.
    Write(root_ / "Korvan.tcl", world_->LogInScript("  team diriv\n"));
    // A sound device that writes to a file, so the sound manager starts with its settings (or,
    // without one, a sound driver that does not exist); the client starts in its own folder, as a
    // player starts it.
    std::vector<std::string> environment =
        sound_device ? std::vector<std::string>{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (root_ / "sound.raw").string()}
                     : std::vector<std::string>{"SDL_AUDIODRIVER=no_such_driver"};
    environment.insert(environment.end(), more.begin(), more.end());
    ASSERT_NO_FATAL_FAILURE(StartClientProcess(environment, Game()));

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
    ASSERT_TRUE(peer.SendMessage("region", world_->Tree(newbie)));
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
    const Picture p = ClientGame::ShootUntil(test, std::chrono::seconds(60));
    test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / ("player_files_" + name + ".ppm"), p, kWidth, kHeight);
    return p;
  }
  // ClientGame's clicks, with their last screenshot kept under `name`.
  Picture ClickUntil(int x, int y, const std::string& name, const std::function<bool(const Picture&)>& test) {
    const Picture p = ClientGame::ClickUntil(x, y, test);
    test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / ("player_files_" + name + ".ppm"), p, kWidth, kHeight);
    return p;
  }
  Picture ChooseFromGroupMenu(int row, const std::string& name, const std::function<bool(const Picture&)>& test) {
    Picture menu;
    const Picture p = ClientGame::ChooseFromGroupMenu(row, test, &menu);
    test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / ("player_files_" + name + "_menu.ppm"), menu, kWidth, kHeight);
    test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / ("player_files_" + name + ".ppm"), p, kWidth, kHeight);
    return p;
  }

  // The world map (its key, M) from the quadrant level to the sector level and the camp level,
  // where the panel shows the record of bob's camp, the first of the open quadrant. The pointer
  // rests in the view's middle, where the map does not scroll. The screens are kept as
  // "<name>_...".
  void OpenMapAtCamp(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
    const Picture quadrants = ShootUntil(name, MapOwnership);
    ASSERT_TRUE(MapOwnership(quadrants)) << "no world map\n" << Log();
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
    // The terrain map takes the globe's place in the view.
    auto sectors = [&](const Picture& p) {
      int changed = 0;
      for (int y = 0; y < 360; ++y)
        for (int x = 0; x < kMapX; ++x)
          changed += !Near(p[static_cast<size_t>(y * kWidth + x)], quadrants[static_cast<size_t>(y * kWidth + x)]);
      return changed > kMapX * 360 / 4;
    };
    ASSERT_TRUE(sectors(ShootUntil(name + "_sectors", sectors))) << "no sector level\n" << Log();
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
    ASSERT_TRUE(MapCampData(ShootUntil(name + "_camp", MapCampData))) << "no camp record at the camp level\n" << Log();
  }

  // Run with the player's camp marks file of an earlier run: the arrival, the manager's world map,
  // and the map key (M) in the play view.
  void ArriveWithMarksAndOpenTheMap(const std::string& marks, const std::string& name) {
    Write(root_ / "annmarks.tcl", marks);
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
    for (const std::string& m : world_->WorldMap()) ASSERT_TRUE(world_->peer.SendMessage("manager", m));
    ASSERT_TRUE(PlayViewUp(ShootUntil(name + "_play", PlayViewUp))) << "no play view\n" << Log();
    ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
  }
  // Whether ann walks (the region server hears of her motion) while the key is held.
  bool MovesForward(const char* key) {
    Xdotool({"keydown", key});
    const bool moved = !world_->peer.NextOfType("region", 5).empty();
    Xdotool({"keyup", key});
    return moved;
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
// The key column of the controls page's rows, from the list's left edge.
constexpr int kKeyColumn = 274;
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

  EXPECT_TRUE(MovesForward("Pause")) << "Pause did not move ann forward\n" << Log();

  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAudioButtonX, kAudioButtonY));
  ASSERT_TRUE(audio_page(ShootUntil("audio_run2", audio_page))) << "no audio page\n" << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kVideoTabX, kTabY));
  EXPECT_TRUE(custom(ShootUntil("video_run2", custom))) << "the video page did not open on CUSTOM\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// Without a sound device the player's saved audio settings stay his: the audio page opens on
// them, and OK (from the audio page as from any other) writes them back as they were, so that the
// next start with a device plays at the player's volumes.
TEST_F(PlayerFiles, WithoutASoundDeviceOkKeepsTheSavedAudioSettings) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path file = root_ / "audiouser.tcl";
  const std::string saved =
      "#### These are the User's Audio Settings ####\n"
      "kv_add_property_set audio_user_settings { \n"
      "\t{ sound_volume\t55 }\n"
      "\t{ music_volume\t40 }\n"
      "\t{ voice_volume\t65 }\n"
      "\t{ jukebox_on\t1 }\n"
      "\t{ max_channels\t24 }\n"
      "}\n";
  Write(file, saved);
  const auto inode = [&file] {
    struct stat seen {};
    return stat(file.c_str(), &seen) == 0 ? seen.st_ino : 0;
  };
  const ino_t written_by_test = inode();

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false, /*sound_device=*/false));
  ASSERT_TRUE(WaitForLog("SOUND: Failed to create SoundManager.")) << Log();
  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAudioButtonX, kAudioButtonY));
  auto audio_page = [](const Picture& p) { return Count(p, kPageX + 30, kPageY + 76, 300, 11, kSectionBar) > 1000; };
  ASSERT_TRUE(audio_page(ShootUntil("no_device_audio", audio_page))) << "no audio page\n" << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
  ASSERT_TRUE(test_support::WaitUntil([&] { return inode() != written_by_test; })) << "OK did not save\n" << Log();
  EXPECT_EQ(Read(file), saved);
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// The buddy list editor over the game (placed at 50, 50): its search field, results list, add and
// close buttons; the comm panel's recipient list (at 7, 403 in the window) with the rows 12
// high, the name from x 22. Bob's corporation as the manager gives it (3) draws his rows in green
// in both lists; ann's (1) would be dark red.
constexpr int kEditorX = 50, kEditorY = 50;
constexpr int kSearchFieldX = kEditorX + 21 + 50, kSearchFieldY = kEditorY + 38 + 7;
constexpr int kResultsX = kEditorX + 21, kResultsY = kEditorY + 54;
constexpr int kBuddiesX = kEditorX + 192, kBuddiesY = kEditorY + 34;
constexpr int kAddBuddyX = kEditorX + 134 + 19, kAddBuddyY = kEditorY + 69 + 11;
constexpr int kCloseEditorX = kEditorX + 12 + 21, kCloseEditorY = kEditorY + 210 + 11;
constexpr int kRecipientsX = 22, kRecipientsY = 403;
constexpr uint32_t kCorporationThree = 0x2E9C00;
// Two runs of a player who is no newbie: in run 1 he finds bob through the buddy list editor and
// adds him, then zooms the world map to bob's camp and adds it to his camp marks; the client ends
// in order. In run 2 the comm panel's buddy list shows bob and the world map's camp marks show his
// camp, read back from the files run 1 wrote.
TEST_F(PlayerFiles, ABuddyAndACampMarkAddedOnScreenAreThereInRunTwo) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  auto pixels = [](const Picture& p, int x, int y, int width, int height, uint32_t colour) {
    return Count(p, x, y, width, height, colour);
  };
  auto buddy_row = [&](const Picture& p) { return pixels(p, kRecipientsX, kRecipientsY, 80, 12, kCorporationThree) > 10; };
  auto ownership = MapOwnership;
  auto marks = MarkRows;

  // Run 1.
  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  auto& peer = world_->peer;
  for (const std::string& m : world_->WorldMap()) ASSERT_TRUE(peer.SendMessage("manager", m));
  ASSERT_TRUE(PlayViewUp(ShootUntil("play", PlayViewUp))) << "no play view\n" << Log();
  EXPECT_FALSE(buddy_row(Shoot())) << "bob is a buddy already";

  // The buddy list editor from the group menu's last row; "bob" typed into its search field and
  // Return asks the manager for the players of that name.
  // The editor's own ground (dark green-blue) and its results list (darker) over the game.
  auto editor = [&](const Picture& p) {
    return pixels(p, kEditorX, kEditorY, 309, 235, 0x183831) > 309 * 235 / 4 &&
           pixels(p, kResultsX, kResultsY, 99, 130, 0x081c10) > 99 * 130 / 2;
  };
  ASSERT_TRUE(editor(ChooseFromGroupMenu(8, "editor", editor))) << "no buddy list editor\n" << Log();
  // The field shows its focused art once clicked, and the typed name after.
  const Picture unfocused = Shoot();
  auto field_changed = [&](const Picture& from) {
    return [&from](const Picture& p) {
      int changed = 0;
      for (int y = kSearchFieldY - 7; y < kSearchFieldY + 7; ++y)
        for (int x = kSearchFieldX - 50; x < kSearchFieldX + 57; ++x)
          changed += !Near(p[static_cast<size_t>(y * kWidth + x)], from[static_cast<size_t>(y * kWidth + x)]);
      return changed > 20;
    };
  };
  const Picture focused = ClickUntil(kSearchFieldX, kSearchFieldY, "editor_focused", field_changed(unfocused));
  ASSERT_TRUE(field_changed(unfocused)(focused)) << "the search field took no focus\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "bob"}));
  ASSERT_TRUE(field_changed(focused)(ShootUntil("editor_typed", field_changed(focused)))) << "no name typed\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  const std::string search = world_->peer.NextOfType("manager", 138);
  EXPECT_EQ(search, std::string(WIRE(138).Str("bob").Str("bob").U8(0))) << Log();
  // The manager's answer: one player, bob, of corporation 3, present.
  ASSERT_TRUE(peer.SendMessage("manager", WIRE(138).U8(0).U8(1).Id(world_->other).Str("bob").U8(3).U8(1)));
  auto found = [&](const Picture& p) { return pixels(p, kResultsX, kResultsY, 99, 11, kCorporationThree) > 10; };
  ASSERT_TRUE(found(ShootUntil("editor_found", found))) << "bob is not among the results\n" << Log();
  // His row selected, the add button puts him on the buddies' side; the close button hands the
  // list to the comm panel.
  ASSERT_NO_FATAL_FAILURE(ClickAt(kResultsX + 20, kResultsY + 5));
  auto added = [&](const Picture& p) { return pixels(p, kBuddiesX, kBuddiesY, 99, 11, kCorporationThree) > 10; };
  ASSERT_TRUE(added(ClickUntil(kAddBuddyX, kAddBuddyY, "editor_added", added))) << "bob was not added\n" << Log();
  auto closed = [&](const Picture& p) { return !editor(p); };
  ASSERT_TRUE(closed(ClickUntil(kCloseEditorX, kCloseEditorY, "editor_closed", closed))) << Log();
  // The group menu's "Buddy List" row shows the list: bob's row.
  EXPECT_TRUE(buddy_row(ChooseFromGroupMenu(2, "buddies", buddy_row))) << "bob is not in the comm panel's buddy list\n" << Log();

  ASSERT_NO_FATAL_FAILURE(OpenMapAtCamp("map"));
  // Ann's own camp is marked from the start; the add button marks bob's camp too.
  const int marked = marks(Shoot());
  const Picture added_mark = ClickUntil(kAddMarkX, kAddMarkY, "map_marked", [&](const Picture& p) { return marks(p) > marked; });
  EXPECT_EQ(marks(added_mark), marked + 1) << "no mark for bob's camp\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
  // The files the end of run 1 wrote: bob's camp first (the newest mark on top) and bob as a buddy
  // of another corporation than ann's (player number 43, corporation 3).
  EXPECT_EQ(Read(root_ / "annmarks.tcl").rfind("add_campmark 2601 2601 bob 1\n", 0), 0u) << Read(root_ / "annmarks.tcl");
  EXPECT_NE(Read(root_ / "shoutlist.tcl").find("add_shoutlist_member bob 0 43 3 \r\n"), std::string::npos)
      << Read(root_ / "shoutlist.tcl");

  // Run 2: the scripts read back without fault; the comm panel's buddy list shows bob and the
  // world map's camp marks bob's camp, with no click of the player's to add them.
  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  for (const std::string& m : world_->WorldMap()) ASSERT_TRUE(world_->peer.SendMessage("manager", m));
  EXPECT_EQ(Log().find("SHOUTLIST SCRIPT FAILED"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("CAMP MARKS FAILED"), std::string::npos) << Log();
  ASSERT_TRUE(PlayViewUp(ShootUntil("play_run2", PlayViewUp))) << "no play view\n" << Log();
  EXPECT_TRUE(buddy_row(ChooseFromGroupMenu(2, "buddies_run2", buddy_row))) << "bob is not in run 2's buddy list\n" << Log();
  ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
  ASSERT_TRUE(ownership(ShootUntil("map_run2", ownership))) << "no world map\n" << Log();
  const Picture marked_run2 = ShootUntil("map_marked_run2", [&](const Picture& p) { return marks(p) == marked + 1; });
  EXPECT_EQ(marks(marked_run2), marked + 1) << "bob's camp is not among run 2's marks\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_NE(Read(root_ / "annmarks.tcl").find("add_campmark 2601 2601 bob 1\n"), std::string::npos)
      << Read(root_ / "annmarks.tcl");
}

// The camp marks over three runs of a player who is no newbie. Run 1 (no marks file yet): his own
// camp (250) is marked from the start, with the value his scripts' "team diriv" gives (1, red), and
// he adds bob's camp (2601) above it; the file lists the marks from the top. Run 2 shows them in that order, bob's on top (its longer camp id ends
// further right), and he removes his own camp's mark: the file keeps bob's alone. Run 3 shows
// bob's mark alone: the removed mark stays removed.
TEST_F(PlayerFiles, TheCampMarksComeBackInThePlayersOrderAndARemovedMarkStaysRemoved) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path file = root_ / "annmarks.tcl";
  auto arrive = [&](const std::string& run) {
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
    for (const std::string& m : world_->WorldMap()) ASSERT_TRUE(world_->peer.SendMessage("manager", m));
    ASSERT_TRUE(PlayViewUp(ShootUntil(run + "_play", PlayViewUp))) << "no play view\n" << Log();
  };
  const std::string bob = "add_campmark 2601 2601 bob 1\n";

  // Run 1.
  ASSERT_NO_FATAL_FAILURE(arrive("marks_run1"));
  ASSERT_NO_FATAL_FAILURE(OpenMapAtCamp("marks_run1_map"));
  ASSERT_EQ(MarkRows(Shoot()), 1) << "the player's own camp is not marked on his first run\n" << Log();
  const Picture added = ClickUntil(kAddMarkX, kAddMarkY, "marks_run1_added", [](const Picture& p) { return MarkRows(p) == 2; });
  ASSERT_EQ(MarkRows(added), 2) << "no mark for bob's camp\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
  const std::string run1 = Read(file);
  EXPECT_EQ(run1, bob + "add_campmark 250 250 ann 1\n") << run1;

  // Run 2: the marks in the order he left them; his own camp's mark (the lower row) selected and
  // removed.
  ASSERT_NO_FATAL_FAILURE(arrive("marks_run2"));
  EXPECT_EQ(Log().find("CAMP MARKS FAILED"), std::string::npos) << Log();
  ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
  const Picture shown = ShootUntil("marks_run2_map", [](const Picture& p) { return MapOwnership(p) && MarkRows(p) == 2; });
  ASSERT_EQ(MarkRows(shown), 2) << "run 2 shows not both marks\n" << Log();
  EXPECT_GT(MarkIdEnd(shown, 0), MarkIdEnd(shown, 1) + 3) << "bob's camp (2601) is not on top of his own (250)";
  // A selected row is filled dark green; once removed, the lower row is empty.
  auto lower_row_gone = [](const Picture& q) {
    return MarkRows(q) == 1 && MarkIdEnd(q, 1) == 0 && Count(q, kMarksX, kMarksY + 12, 150, 12, 0x3D643D) == 0;
  };
  Picture removed;
  for (int tries = 0; tries < 3 && !lower_row_gone(removed); ++tries) {
    ASSERT_NO_FATAL_FAILURE(ClickAt(kMarksX + 40, kMarksY + 12 + 6));
    removed = ClickUntil(kRemoveMarkX, kRemoveMarkY, "marks_run2_removed", lower_row_gone);
  }
  ASSERT_TRUE(lower_row_gone(removed)) << "the mark was not removed\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_EQ(Read(file), bob);

  // Run 3: bob's mark alone.
  ASSERT_NO_FATAL_FAILURE(arrive("marks_run3"));
  ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
  const Picture again = ShootUntil("marks_run3_map", [](const Picture& p) { return MapOwnership(p) && MarkRows(p) >= 1; });
  EXPECT_EQ(MarkRows(again), 1) << "the removed mark came back\n" << Log();
  EXPECT_EQ(MarkIdEnd(again, 1), 0) << "a second mark under bob's";
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_EQ(Read(file), bob);
}

// Bob's camp is owned, on the world map the manager sends, by a name of bytes no script holds as
// they are: Tcl's end-of-file character 0x1A, a byte above 0x7F and a space in it. Run 1 marks the
// camp above the player's own; the file holds both marks in printable ASCII. Run 2 shows both
// marks (neither is lost at the odd name) and writes the same file back: every byte came back.
TEST_F(PlayerFiles, ACampMarkOfAnOwnerNamedWithAnyBytesComesBackInRunTwo) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path file = root_ / "annmarks.tcl";
  const std::string owner = "b\x1a\xE9 o";
  auto arrive = [&](const std::string& run) {
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
    world_->camp_owner = owner;
    for (const std::string& m : world_->WorldMap()) ASSERT_TRUE(world_->peer.SendMessage("manager", m));
    ASSERT_TRUE(PlayViewUp(ShootUntil(run + "_play", PlayViewUp))) << "no play view\n" << Log();
  };

  // Run 1.
  ASSERT_NO_FATAL_FAILURE(arrive("bytes_run1"));
  ASSERT_NO_FATAL_FAILURE(OpenMapAtCamp("bytes_run1_map"));
  const Picture added = ClickUntil(kAddMarkX, kAddMarkY, "bytes_run1_added", [](const Picture& p) { return MarkRows(p) == 2; });
  ASSERT_EQ(MarkRows(added), 2) << "no mark for bob's camp\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
  const std::string run1 = Read(file);
  for (const char c : run1) EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\n') << "a byte outside printable ASCII:\n" << run1;
  EXPECT_EQ(run1.rfind("add_campmark 2601 2601 ", 0), 0u) << run1;
  EXPECT_NE(run1.find("\nadd_campmark 250 250 ann "), std::string::npos) << run1;

  // Run 2: both marks, and the same file again.
  ASSERT_NO_FATAL_FAILURE(arrive("bytes_run2"));
  EXPECT_EQ(Log().find("CAMP MARKS FAILED"), std::string::npos) << Log();
  ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
  const Picture shown = ShootUntil("bytes_run2_map", [](const Picture& p) { return MapOwnership(p) && MarkRows(p) == 2; });
  EXPECT_EQ(MarkRows(shown), 2) << "run 2 lost a mark\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_EQ(Read(file), run1);
}

// The buddy list and the camp marks of an earlier client, which wrote a name's bytes as they were:
// "Zo\xC3\xAB" (Zoe with a diaeresis in UTF-8), and, as Tcl list elements, a name holding a carriage
// return (within braces) and one holding 0x1A, each followed by a plain name. Run 1, under a UTF-8
// locale, reads them all and writes them back as printable ASCII, each odd byte "\u00XX": the same
// bytes, not the one character a UTF-8 reading makes of Zoe's two, nor a line feed for the carriage
// return, and no mark or buddy lost at 0x1A, Tcl's end-of-file character. Run 2, under the C
// locale, reads that, shows the four marks on the world map and writes the files again unchanged.
TEST_F(PlayerFiles, AnOlderClientsBuddyListAndCampMarksKeepTheirNamesBytesInEveryLocale) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const std::string zoe = "Zo\xC3\xAB";
  Write(root_ / "shoutlist.tcl", " #shout list for playerann\r\nadd_shoutlist_member " + zoe +
                                     " 0 44 2 \r\nadd_shoutlist_member {ca\rrol} 0 45 2 \r\n"
                                     "add_shoutlist_member da\x1ave 1 46 3 \r\nadd_shoutlist_member eve 0 47 2 \r\n");
  Write(root_ / "annmarks.tcl", "add_campmark 2602 2602 " + zoe +
                                    " 1\nadd_campmark 2603 2603 {na\rme} 1\nadd_campmark 2604 2604 cut\x1ahere 1\n"
                                    "add_campmark 2605 2605 last 1\n");
  const std::vector<std::string> buddies_kept = {
      "add_shoutlist_member Zo\\u00C3\\u00AB 0 44 2 \r\n", "add_shoutlist_member ca\\u000Drol 0 45 2 \r\n",
      "add_shoutlist_member da\\u001Ave 1 46 3 \r\n", "add_shoutlist_member eve 0 47 2 \r\n"};
  const std::string marks_kept =
      "add_campmark 2602 2602 Zo\\u00C3\\u00AB 1\nadd_campmark 2603 2603 na\\u000Dme 1\n"
      "add_campmark 2604 2604 cut\\u001Ahere 1\nadd_campmark 2605 2605 last 1\n";
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false, /*sound_device=*/true, {locale}));
    ASSERT_TRUE(PlayViewUp(ShootUntil(std::string("zoe_") + (locale + 7), PlayViewUp))) << "no play view\n" << Log();
    EXPECT_EQ(Log().find("SHOUTLIST SCRIPT FAILED"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("CAMP MARKS FAILED"), std::string::npos) << Log();
    if (locale[7] == 'C' && locale[8] == '\0') {
      // Run 2 shows the four marks on the world map.
      for (const std::string& m : world_->WorldMap()) ASSERT_TRUE(world_->peer.SendMessage("manager", m));
      ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
      ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
      const Picture shown = ShootUntil("zoe_marks", [](const Picture& p) { return MapOwnership(p) && MarkRows(p) == 4; });
      EXPECT_EQ(MarkRows(shown), 4) << "a mark is missing from the list\n" << Log();
    }
    ASSERT_NO_FATAL_FAILURE(Stop());
    const std::string buddies = Read(root_ / "shoutlist.tcl"), marks = Read(root_ / "annmarks.tcl");
    for (const std::string& buddy : buddies_kept) EXPECT_NE(buddies.find(buddy), std::string::npos) << buddy << buddies;
    EXPECT_EQ(marks, marks_kept);
  }
}

// A dozen marks (the player's file from an earlier run, bob's camp the ninth) overflow the list,
// which shows seven rows and a part: the rows below are not drawn under the list, and a click
// six pixels under it selects no hidden mark (the map stays at its level, showing no camp). The
// list's scroll bar shows at its right edge, and its down arrow brings the later marks up: the
// owners' names grow a letter a mark, so the top row's name reaches further left.
TEST_F(PlayerFiles, MarksScrolledOutOfTheListAreNotDrawnOrClickedUnderIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  std::string marks;
  for (int i = 0; i < 12; ++i) {
    const int region = i == 8 ? 2601 : 2620 + i;
    marks += "add_campmark " + std::to_string(region) + " " + std::to_string(region) + " " + std::string(i + 1, 'n') +
             " 1\n";
  }
  ASSERT_NO_FATAL_FAILURE(ArriveWithMarksAndOpenTheMap(marks, "dozen"));
  const Picture shown = ShootUntil("dozen_map", [](const Picture& p) { return MapOwnership(p) && MarkRows(p) == 7; });
  ASSERT_EQ(MarkRows(shown), 7) << "the list does not show seven marks\n" << Log();
  const int list_bottom = kMarksY + kMarksHeight;
  EXPECT_EQ(Count(shown, kMarksX, list_bottom, 150, 30, kMarkOfCorporationOne), 0) << "marks drawn under the list";
  ASSERT_NO_FATAL_FAILURE(ClickAt(kMarksX + 40, list_bottom + 6));
  ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
  // The camp would show within a few frames: five seconds of them are looked at.
  const Picture clicked = ClientGame::ShootUntil(MapCampData, std::chrono::seconds(5));
  test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / "player_files_dozen_clicked.ppm", clicked, kWidth, kHeight);
  EXPECT_FALSE(MapCampData(clicked)) << "a click under the list showed a hidden mark's camp\n" << Log();
  EXPECT_TRUE(MapOwnership(clicked));

  // The scroll bar (9 wide at the list's right edge, from 230 down) shows: its column is not the
  // list's plain ground.
  constexpr int kBarX = kMapX + 11 + 161 - 9;
  const uint32_t ground = clicked[static_cast<size_t>((kMarksY + 40) * kWidth + kMarksX + 100)];
  EXPECT_GT(kMarksHeight * 9 - Count(clicked, kBarX, kMarksY, 9, kMarksHeight, ground), kMarksHeight * 3)
      << "no scroll bar beside the marks";
  // The top row's name: where its leftmost red letter stands (the names are right-aligned).
  auto top_name_left = [](const Picture& p) {
    int left = kWidth;
    if (p.size() != static_cast<size_t>(kWidth * app_test::kHeight)) return left;
    for (int y = kMarksY; y < kMarksY + 12; ++y)
      for (int x = kMarksX + 80; x < kBarX; ++x)
        if (Near(p[static_cast<size_t>(y * kWidth + x)], kMarkOfCorporationOne)) left = std::min(left, x);
    return left;
  };
  const int first = top_name_left(clicked);
  ASSERT_NO_FATAL_FAILURE(PointTo(kBarX + 4, list_bottom - 4));
  Picture scrolled;
  for (int clicks = 0; clicks < 12 && top_name_left(scrolled) >= first - 10; ++clicks) {
    Xdotool({"click", "1"});
    scrolled = ClientGame::ShootUntil([&](const Picture& p) { return top_name_left(p) < first - 10; },
                                      std::chrono::milliseconds(500));
  }
  test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / "player_files_dozen_scrolled.ppm", scrolled, kWidth, kHeight);
  EXPECT_LT(top_name_left(scrolled), first - 10) << "the scroll bar's arrow does not bring the later marks up";
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// Two marks of one camp number from the player's file, the first of an owner with a short name,
// the second of one whose 17 letters are wider than the row: the long name is cut to the room
// right of the camp number, which shows as it does beside the short name, and keeps left of the
// list's scroll bar.
TEST_F(PlayerFiles, AnOwnersNameWiderThanItsMarksRowIsCutToTheRow) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  ASSERT_NO_FATAL_FAILURE(ArriveWithMarksAndOpenTheMap(
      "add_campmark 2611 2611 b 1\nadd_campmark 2611 2612 " + std::string(17, 'W') + " 1\n", "wide_name"));
  const Picture shown = ShootUntil("wide_name_map", [](const Picture& p) { return MapOwnership(p) && MarkRows(p) == 2; });
  ASSERT_EQ(MarkRows(shown), 2) << "the list does not show both marks\n" << Log();
  // The camp number beside the short name ends where the short name cannot reach.
  const int number_end = MarkIdEnd(shown, 0);
  ASSERT_GT(number_end, kMarksX + 20) << "no camp number in the first row";
  constexpr int kBarX = kMapX + 11 + 161 - 9;
  auto row = [&](int r, int x, int y) { return Near(shown[static_cast<size_t>((kMarksY + 12 * r + y) * kWidth + x)], kMarkOfCorporationOne); };
  int differing = 0, gap = 0, under_bar = 0, name = 0;
  for (int y = 0; y < 12; ++y) {
    for (int x = kMarksX; x <= number_end; ++x) differing += row(0, x, y) != row(1, x, y);
    for (int x = number_end + 1; x <= number_end + 3; ++x) gap += row(1, x, y);
    for (int x = kBarX; x < kBarX + 9; ++x) under_bar += row(1, x, y);
    for (int x = number_end + 4; x < kBarX; ++x) name += row(1, x, y);
  }
  EXPECT_EQ(differing, 0) << "the long name runs into the camp number";
  EXPECT_EQ(gap, 0) << "the long name touches the camp number";
  EXPECT_EQ(under_bar, 0) << "the long name runs under the scroll bar";
  EXPECT_GT(name, 40) << "the long name is not shown";
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_NE(Read(root_ / "annmarks.tcl").find("add_campmark 2611 2612 " + std::string(17, 'W') + " 1\n"), std::string::npos)
      << "the name is kept whole in the file";
}

// The video page's boxes on screen (the page at {95, 20}): a ticked box shows the amber tick of
// the option buttons' art. The main page's Close button, the settings pages' Reset and Cancel.
constexpr int kFoggingX = kPageX + 344 + 17, kTranslucencyY = kPageY + 141 + 8;
constexpr int kDynamicLightsY = kTranslucencyY;
constexpr int kVideoButtonX = kAudioButtonX, kVideoButtonY = 111 + 16 + 10;
constexpr int kCloseX = 229 + 94 + 20, kCloseY = 111 + 85 + 10;
constexpr int kResetX = kPageX + 181 + 20, kCancelX = kPageX + 320 + 18;
constexpr uint32_t kTick = 0xEEB941;

bool Ticked(const Picture& p, int x, int y) { return Count(p, x - 17, y - 8, 34, 17, kTick) > 8; }
// The video page is up: its "Graphics Quality" bar.
bool VideoPageUp(const Picture& p) { return Count(p, kPageX + 30, kPageY + 53, 300, 11, kCustomBar) > 1000; }
bool CustomLevel(const Picture& p) { return Count(p, kPageX + 30, kPageY + 97, 300, 9, kCustomBar) > 1000; }

// How many pixels of the area differ between two screenshots.
int Changed(const Picture& a, const Picture& b, int x0, int y0, int width, int height) {
  int n = 0;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x)
      n += !Near(a[static_cast<size_t>(y * kWidth + x)], b[static_cast<size_t>(y * kWidth + x)]);
  return n;
}

class OptionsPages : public PlayerFiles {
 protected:
  // A click on a control, then the pointer off the page's controls, until the screen passes the
  // test.
  Picture ClickBox(int x, int y, const std::string& name, const std::function<bool(const Picture&)>& test) {
    ClickAt(x, y);
    PointTo(kPageX + 100, kPageY + 200);
    return ShootUntil(name, test);
  }
  // Closes the options window from its main page and opens it again on the page of the main
  // page's button at x, y, until the screen passes the test.
  Picture Reopen(int x, int y, const std::string& name, const std::function<bool(const Picture&)>& test) {
    const int closed = CountInLog("Exit Options");
    ClickAt(kCloseX, kCloseY);
    EXPECT_TRUE(WaitForMore("Exit Options", closed, 30000)) << Log();
    OpenOptions();
    return ClickBox(x, y, name, test);
  }
  // From a settings page, Cancel back to the main page: the page's upper left corner, left of
  // the main page, gives way to the game.
  void Cancel(const std::string& name) {
    const Picture page = Shoot();
    ASSERT_NO_FATAL_FAILURE(ClickAt(kCancelX, kAcceptY));
    auto main_page = [&](const Picture& p) { return Changed(p, page, kPageX, kPageY, 120, 80) > 120 * 80 / 2; };
    ASSERT_TRUE(main_page(ShootUntil(name, main_page))) << "cancel did not leave the page\n" << Log();
  }
  // The client's environment with the library of the test tree preloaded, failing `fault`
  // ("fsync:EIO") on the file `name`. The sanitizer's runtime of the test build lets another
  // library come first.
  static std::vector<std::string> Faulty(const std::string& name, const std::string& fault) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" + std::string(KORVAN_FILE_FAULTS), "KORVAN_FAULT_FILE=" + name, "KORVAN_FAULT=" + fault,
            "ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
  }
  // From the play view: the options window's controls page, its first rows shown.
  void OpenControls(const std::string& name) {
    constexpr int kControlsButtonY = 111 + 59 + 10;
    auto controls_page = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0, 300, 15, kCustomBar) > 2000; };
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    ASSERT_NO_FATAL_FAILURE(ClickAt(kAudioButtonX, kControlsButtonY));
    ASSERT_TRUE(controls_page(ShootUntil(name, controls_page))) << "no controls page\n" << Log();
  }
  // A row of the first ones shown given a key, as a player gives it: a click on the row, the key
  // pressed (its X key code, or words for xdotool), Return. The question whether to take the key
  // from the action that has it is answered OK. The row waits no more.
  void GiveKey(int row, const std::vector<std::string>& press, const std::string& name) {
    GiveKey(row, name, [&] {
      Xdotool(press.size() == 1 ? std::vector<std::string>{"key", press[0]} : press);
      Xdotool({"key", "Return"});
    });
  }
  // The same with the key and Return pressed by `press_and_return`.
  void GiveKey(int row, const std::string& name, const std::function<void()>& press_and_return) {
    const int y = kRowY0 + 15 * row;
    auto waiting = [y](const Picture& p) { return Count(p, kPageX + 40, y, 300, 15, kCustomBar) > 300; };
    auto question = [](const Picture& p) { return Count(p, 320 - 100, 240 - 47, 200, 15, 0xFF0000) > 1000; };
    ASSERT_TRUE(waiting(ClickUntil(kPageX + 200, y + 7, name + "_waiting", waiting))) << "the row does not wait\n" << Log();
    ASSERT_NO_FATAL_FAILURE(press_and_return());
    ASSERT_NO_FATAL_FAILURE(PointTo(kPageX + 100, kPageY + 30));
    const Picture answer = ShootUntil(name, [&](const Picture& p) { return question(p) || !waiting(p); });
    if (question(answer)) {
      constexpr int kQuestionOkX = 320 - 4 - 31, kQuestionY = 240 - 47 + 55 + 8;
      ASSERT_NO_FATAL_FAILURE(ClickAt(kQuestionOkX, kQuestionY));
      ASSERT_NO_FATAL_FAILURE(PointTo(kPageX + 100, kPageY + 30));
    }
    ASSERT_FALSE(waiting(ShootUntil(name + "_given", [&](const Picture& p) { return !question(p) && !waiting(p); })))
        << "the row still waits\n" << Log();
  }
  // The page's OK: the key and message files written anew (each run's own), the key file's bytes.
  std::string KeepKeys(const std::string& name) {
    const fs::path keys = root_ / "keysuser.tcl";
    fs::remove(keys);
    fs::remove(root_ / "scriptbind.tcl");
    ClickBox(kAcceptX, kAcceptY, name, [&](const Picture&) { return fs::exists(keys); });
    EXPECT_TRUE(test_support::WaitUntil([&] { return fs::exists(keys) && fs::exists(root_ / "scriptbind.tcl"); }))
        << "OK did not save\n" << Log();
    const std::string written = Read(keys);
    // Printable ASCII, tabs and line ends alone, in both files.
    for (const std::string& file : {written, Read(root_ / "scriptbind.tcl")})
      EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](char c) {
        return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n';
      })) << "a raw byte in\n" << file;
    return written;
  }
  static bool Holds(const std::string& file, const std::string& line) {
    return file.find("\r\n" + line + "\r\n") != std::string::npos;
  }

  // From the play view: the options window's controls page, scrolled twenty rows down (the list
  // bar's lower arrow steps one row) until the "Fighting" heading is the second row shown and the
  // two mouse buttons' rows the third and fourth, with the pointer off the rows; the screenshot.
  void ScrollControlsToFighting(const std::string& name, Picture* shown) {
    constexpr int kControlsButtonY = 111 + 59 + 10;
    auto controls_page = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0, 300, 15, kCustomBar) > 2000; };
    auto fighting = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0 + 15, 300, 15, kCustomBar) > 2000; };
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    ASSERT_NO_FATAL_FAILURE(ClickAt(kAudioButtonX, kControlsButtonY));
    ASSERT_TRUE(controls_page(ShootUntil(name + "_page", controls_page))) << "no controls page\n" << Log();
    ASSERT_NO_FATAL_FAILURE(PointTo(kPageX + 372 + 4, kPageY + 84 + 181 - 4));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "--repeat", "20", "--delay", "60", "1"}));
    ASSERT_NO_FATAL_FAILURE(PointTo(kPageX + 100, kPageY + 30));
    *shown = ShootUntil(name, fighting);
    ASSERT_TRUE(fighting(*shown)) << "the list did not scroll to the Fighting rows\n" << Log();
  }
};

// Run 1 on the shipped settings (software renderer): each box of the video page ticks on a click
// and unticks on the next; while Direct3D is ticked, Fogging and Translucency do not take clicks
// (Direct3D decides them) and come back when it is unticked. OK writes Fogging and Direct3D.
// The player edits the file by hand back to the software renderer, with Translucency on. Run 2
// reads the edit and leaves the file as it is; Reset (the game's settings) then Cancel, and the
// window opened again, show the file's settings with nothing written; Reset off Direct3D gives
// Fogging back; Reset then OK writes the game's settings.
TEST_F(OptionsPages, TheBoxesTickAndUntickAndAHandEditedFileIsReadBackAndKept) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path file = root_ / "videouser.tcl";

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  EXPECT_NE(Log().find("DISPLAY: drawing with the software renderer"), std::string::npos) << Log();
  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  ASSERT_NO_FATAL_FAILURE(ClickAt(kVideoButtonX, kVideoButtonY));
  const Picture opened = ShootUntil("boxes", VideoPageUp);
  ASSERT_TRUE(VideoPageUp(opened)) << "no video page\n" << Log();
  EXPECT_TRUE(Ticked(opened, kShadowsX, kShadowsY)) << "the medium level's shadows";
  EXPECT_FALSE(Ticked(opened, kDirect3DX, kDirect3DY)) << "the shipped software renderer";
  const struct {
    const char* name;
    int x, y;
  } boxes[] = {{"shadows", kShadowsX, kShadowsY},
               {"dynamic_lights", kShadowsX, kDynamicLightsY},
               {"fogging", kFoggingX, kShadowsY},
               {"translucency", kFoggingX, kTranslucencyY},
               {"direct3d", kDirect3DX, kDirect3DY}};
  Picture shown = opened;
  for (const auto& b : boxes) {
    const bool before = Ticked(shown, b.x, b.y);
    for (int click = 1; click <= 2; ++click) {
      const bool after = click == 1 ? !before : before;
      shown = ClickBox(b.x, b.y, std::string("box_") + b.name + "_" + std::to_string(click),
                       [&](const Picture& p) { return Ticked(p, b.x, b.y) == after; });
      ASSERT_EQ(Ticked(shown, b.x, b.y), after) << b.name << ", click " << click << "\n" << Log();
    }
  }
  // Direct3D ticked: a click on Fogging does nothing; the click on Shadows after it shows that
  // both were taken.
  shown = ClickBox(kDirect3DX, kDirect3DY, "direct3d_on", [](const Picture& p) { return Ticked(p, kDirect3DX, kDirect3DY); });
  ASSERT_TRUE(Ticked(shown, kDirect3DX, kDirect3DY)) << Log();
  const bool shadows = Ticked(shown, kShadowsX, kShadowsY);
  ClickAt(kFoggingX, kShadowsY);
  shown = ClickBox(kShadowsX, kShadowsY, "direct3d_fogging_refused",
                   [&](const Picture& p) { return Ticked(p, kShadowsX, kShadowsY) != shadows; });
  ASSERT_NE(Ticked(shown, kShadowsX, kShadowsY), shadows) << Log();
  EXPECT_FALSE(Ticked(shown, kFoggingX, kShadowsY)) << "Fogging took a click under Direct3D";
  // Unticked, Fogging takes clicks again; it is left ticked, and Direct3D ticked for OK.
  shown = ClickBox(kDirect3DX, kDirect3DY, "direct3d_off", [](const Picture& p) { return !Ticked(p, kDirect3DX, kDirect3DY); });
  shown = ClickBox(kFoggingX, kShadowsY, "fogging_back", [](const Picture& p) { return Ticked(p, kFoggingX, kShadowsY); });
  ASSERT_TRUE(Ticked(shown, kFoggingX, kShadowsY)) << "Fogging does not come back\n" << Log();
  shown = ClickBox(kDirect3DX, kDirect3DY, "direct3d_for_ok", [](const Picture& p) { return Ticked(p, kDirect3DX, kDirect3DY); });
  ASSERT_TRUE(CustomLevel(shown));
  EXPECT_FALSE(fs::exists(file)) << "written before OK";
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(file); })) << "OK did not save\n" << Log();
  std::string text = Read(file);
  for (const char* line : {"\t{ use_table_fog\ttrue }\n", "\t{ use_alpha\tfalse } \n", "\t{ level\t\tcustom }\n",
                           "\t{ hardware_on\ttrue }\n", "\t{ display_device\t1000 }\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  ASSERT_NO_FATAL_FAILURE(Stop());

  // The player's own edit: the software renderer (the device and the flag that follows it) and
  // Translucency.
  for (const auto& [from, to] : {std::pair{"display_device\t1000", "display_device\t1002"},
                                 std::pair{"hardware_on\ttrue", "hardware_on\tfalse"},
                                 std::pair{"use_alpha\tfalse", "use_alpha\ttrue"}}) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, std::string(from).size(), to);
  }
  Write(file, text);

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  EXPECT_NE(Log().find("DISPLAY: drawing with the software renderer"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("SCRIPT options.tcl FAILED"), std::string::npos) << Log();
  EXPECT_EQ(Read(file), text) << "the edited file was rewritten at the start";
  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  ASSERT_NO_FATAL_FAILURE(ClickAt(kVideoButtonX, kVideoButtonY));
  auto as_edited = [](const Picture& p) {
    return VideoPageUp(p) && CustomLevel(p) && Ticked(p, kFoggingX, kShadowsY) && Ticked(p, kFoggingX, kTranslucencyY) &&
           !Ticked(p, kDirect3DX, kDirect3DY);
  };
  EXPECT_TRUE(as_edited(ShootUntil("run2", as_edited))) << "the page does not show the edited file\n" << Log();

  // Direct3D, then Reset: the game's medium level on the software renderer, whose Fogging takes
  // a click again. Cancel, and the window opened again, show the file as it was.
  shown = ClickBox(kDirect3DX, kDirect3DY, "run2_direct3d", [](const Picture& p) { return Ticked(p, kDirect3DX, kDirect3DY); });
  ASSERT_TRUE(Ticked(shown, kDirect3DX, kDirect3DY)) << Log();
  auto reset = [](const Picture& p) {
    return VideoPageUp(p) && !CustomLevel(p) && !Ticked(p, kDirect3DX, kDirect3DY) && !Ticked(p, kFoggingX, kShadowsY);
  };
  shown = ClickBox(kResetX, kAcceptY, "run2_reset", reset);
  ASSERT_TRUE(reset(shown)) << "Reset did not show the game's settings\n" << Log();
  shown = ClickBox(kFoggingX, kShadowsY, "run2_reset_fogging", [](const Picture& p) { return Ticked(p, kFoggingX, kShadowsY); });
  EXPECT_TRUE(Ticked(shown, kFoggingX, kShadowsY)) << "Fogging does not come back after Reset\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Cancel("run2_cancel"));
  EXPECT_TRUE(as_edited(Reopen(kVideoButtonX, kVideoButtonY, "run2_reopened", as_edited)))
      << "Reset and Cancel changed the settings\n" << Log();
  EXPECT_EQ(Read(file), text) << "Reset and Cancel wrote the file";

  // Reset, then OK: the game's settings are written.
  ASSERT_TRUE(reset(ClickBox(kResetX, kAcceptY, "run2_reset_again", reset))) << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
  ASSERT_TRUE(test_support::WaitUntil([&] { return Read(file) != text; })) << "OK did not save\n" << Log();
  const std::string defaults = Read(file);
  for (const char* line : {"\t{ level\t\tmed }\n", "\t{ hardware_on\tfalse }\n", "\t{ display_device\t1002 }\n"})
    EXPECT_NE(defaults.find(line), std::string::npos) << line << defaults;
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// A ../videouser.tcl that names the display device alone, as a player writes it by hand: the
// session draws at the game's level (the medium set's brightness), not all but black, and the log
// names no unrecognised setting. The video page shows the game's medium level, and its OK writes
// the file whole, with the player's device and the game's settings for the rest. Run 2 reads it
// back: the same brightness, and the page's OK writes the same bytes again.
TEST_F(OptionsPages, AFileNamingTheDeviceAloneDrawsAtTheGamesLevelAndOkWritesItWhole) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path file = root_ / "videouser.tcl";
  Write(file, "kv_add_property_set video_user_settings {\n\t{ display_device 1001 }\n}\n");
  // The game's custom set (clientconfig.tcl: the medium set's values; effects detail 50 is written
  // as its step, 39) and its settings; the device the file named, which with one video device is
  // the software renderer: neither Direct3D nor the second device.
  const std::string whole =
      "#### These are the User's Video Settings ####\n"
      "kv_add_property_set video_custom_set { \n"
      "\t{ shadows\t\ttrue }\n\t{ dynamic_lights\ttrue }\n\t{ model_detail\t\ttrue }\n\t{ effects_detail\t39 }\n"
      "\t{ brightness\t\t50 }\n\t{ viewable_distance\t50 }\n\t{ use_table_fog\tfalse }\n\t{ use_alpha\tfalse } \n"
      "}\n\n"
      "kv_add_property_set video_user_settings { \n"
      "\t{ level\t\tmed }\n\t{ hardware_on\tfalse }\n\t{ start_in_main_device\t\tfalse }\n"
      "\t{ use_vertex_fog\t\ttrue }\n\t{ use_triple_buffering\t\tfalse }\n\t{ render_to_video_memory\t\tfalse }\n"
      "\t{ display_device\t1001 }\n\t{ full_screen_width\t 640 }\n\t{ full_screen_height\t 480 }\n"
      "\t{ start_in_windowed_mode \t false }\n\t{ mipmap_levels 8 }\n\t{ texture_detail\t100 }\n"
      "}\n";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string before = Read(file);
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
    EXPECT_NE(Log().find("DISPLAY: drawing with the software renderer"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Unrecognized video setting"), std::string::npos) << Log();
    const Picture play = ShootUntil("device_alone_play_" + std::to_string(run), PlayViewUp);
    ASSERT_TRUE(PlayViewUp(play)) << "no play view\n" << Log();
    EXPECT_GT(app_test::MeanBrightness(play), 0.1) << "the session is drawn dark (player_files_device_alone_play_"
                                                   << run << ".ppm)";
    EXPECT_EQ(Read(file), before) << "the start wrote the file";
    ASSERT_NO_FATAL_FAILURE(OpenOptions());
    ASSERT_NO_FATAL_FAILURE(ClickAt(kVideoButtonX, kVideoButtonY));
    const Picture page = ShootUntil("device_alone_page_" + std::to_string(run), VideoPageUp);
    ASSERT_TRUE(VideoPageUp(page)) << "no video page\n" << Log();
    EXPECT_FALSE(CustomLevel(page)) << "not the game's medium level";
    EXPECT_TRUE(Ticked(page, kShadowsX, kShadowsY)) << "the medium level's shadows";
    EXPECT_FALSE(Ticked(page, kDirect3DX, kDirect3DY)) << "not the software renderer";
    if (run == 2) Write(file, "");  // OK must write the same bytes again
    ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
    ASSERT_TRUE(test_support::WaitUntil([&] { return Read(file) == whole; })) << Read(file) << Log();
    ASSERT_NO_FATAL_FAILURE(Stop());
  }
}

// RESET on the audio and the controls page, as those pages' rules have it. The audio page keeps
// the game's volumes and channels at once: its file is written on RESET, so CANCEL, and the
// window opened again, show the game's effects volume. The controls page gives the keys in use
// their defaults at once and writes its file only on OK: after RESET and CANCEL the page opened
// again shows the default key while the file still holds the player's; RESET then OK writes the
// defaults.
TEST_F(OptionsPages, ResetOnTheAudioPageKeepsAtOnceAndOnTheControlsPageGivesTheDefaultKeysAtOnce) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path audio = root_ / "audiouser.tcl", keys = root_ / "keysuser.tcl";
  constexpr int kControlsButtonY = 111 + 59 + 10;
  // The sound effects slider's track with the number on its thumb (not its arrows, where the
  // pointer may stand); the MoveForward row of the controls page.
  constexpr int kEffectsLeftX = kPageX + 105 + 4, kEffectsY = kPageY + 91 + 4;
  auto slider = [](const Picture& a, const Picture& b) { return Changed(a, b, kPageX + 105 + 12, kPageY + 89, 176, 13); };
  auto row = [](const Picture& a, const Picture& b) { return Changed(a, b, kPageX + 40, kRowY0 + 15, 300, 15); };
  auto audio_page = [](const Picture& p) { return Count(p, kPageX + 30, kPageY + 76, 300, 11, kSectionBar) > 1000; };
  auto controls_page = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0, 300, 15, kCustomBar) > 2000; };

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  const Picture shipped_audio = ClickBox(kAudioButtonX, kAudioButtonY, "reset_audio", audio_page);
  ASSERT_TRUE(audio_page(shipped_audio)) << "no audio page\n" << Log();
  const int moved = CountInLog("Got ScrollValue: ");
  const Picture fewer = ClickBox(kEffectsLeftX, kEffectsY, "reset_audio_quieter",
                                 [&](const Picture& p) { return slider(p, shipped_audio) > 10; });
  ASSERT_GT(CountInLog("Got ScrollValue: "), moved) << "the effects slider did not move\n" << Log();
  const std::string log = Log();
  const std::string volume = std::to_string(std::atoi(log.c_str() + log.rfind("Got ScrollValue: ") + 17));
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
  ASSERT_TRUE(test_support::WaitUntil([&] { return Read(audio).find("\t{ sound_volume\t" + volume + " }") != std::string::npos; }))
      << "OK did not save\n" << Read(audio);

  // RESET, CANCEL, and the window opened again.
  const Picture kept = Reopen(kAudioButtonX, kAudioButtonY, "reset_audio_reopened", audio_page);
  EXPECT_LT(slider(kept, fewer), 10) << "the page did not open on the kept volume";
  const Picture reset = ClickBox(kResetX, kAcceptY, "reset_audio_reset", [&](const Picture& p) { return slider(p, shipped_audio) < 10; });
  EXPECT_LT(slider(reset, shipped_audio), 10) << "RESET did not show the game's volume\n" << Log();
  ASSERT_TRUE(test_support::WaitUntil([&] { return Read(audio).find("\t{ sound_volume\t70 }") != std::string::npos; }))
      << "RESET did not keep the game's volume\n" << Read(audio);
  ASSERT_NO_FATAL_FAILURE(Cancel("reset_audio_cancel"));
  const Picture after_cancel = Reopen(kAudioButtonX, kAudioButtonY, "reset_audio_cancel_reopened", audio_page);
  EXPECT_LT(slider(after_cancel, shipped_audio), 10) << "CANCEL brought back what RESET had kept";

  // The controls page: MoveForward takes Pause, and OK keeps it.
  const int built = CountInLog("Inverse Mouse: ");
  const Picture shipped_keys = ClickBox(kControlsTabX, kTabY, "reset_controls", controls_page);
  ASSERT_GT(CountInLog("Inverse Mouse: "), built) << "no controls page\n" << Log();
  auto waiting = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0 + 15, 300, 15, kCustomBar) > 300; };
  ASSERT_TRUE(waiting(ClickBox(kPageX + 200, kRowY0 + 15 + 7, "reset_controls_waiting", waiting))) << Log();
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Pause"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  const Picture paused = ShootUntil("reset_controls_pause", [&](const Picture& p) { return !waiting(p) && row(p, shipped_keys) > 10; });
  ASSERT_GT(row(paused, shipped_keys), 10) << "the row does not show its new key\n" << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
  ASSERT_TRUE(test_support::WaitUntil([&] { return Read(keys).find("bind add custom Pause MoveForward\r\n") != std::string::npos; }))
      << "OK did not save\n" << Read(keys);
  const std::string player_keys = Read(keys);

  // RESET, CANCEL, and the window opened again: the default key, with nothing written.
  const Picture reopened = Reopen(kAudioButtonX, kControlsButtonY, "reset_controls_reopened", controls_page);
  EXPECT_LT(row(reopened, paused), 10) << "the page did not open on the player's key";
  const Picture reset_keys = ClickBox(kResetX, kAcceptY, "reset_controls_reset", [&](const Picture& p) { return row(p, shipped_keys) < 10; });
  EXPECT_LT(row(reset_keys, shipped_keys), 10) << "RESET did not show the default key\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Cancel("reset_controls_cancel"));
  const Picture defaults = Reopen(kAudioButtonX, kControlsButtonY, "reset_controls_cancel_reopened", controls_page);
  EXPECT_LT(row(defaults, shipped_keys), 10) << "CANCEL brought the player's key back";
  EXPECT_EQ(Read(keys), player_keys) << "RESET and CANCEL wrote the keys";

  // RESET, then OK: the default keys are written.
  ASSERT_NO_FATAL_FAILURE(ClickAt(kResetX, kAcceptY));
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
  ASSERT_TRUE(test_support::WaitUntil([&] { return Read(keys) != player_keys; })) << "OK did not save\n" << Log();
  EXPECT_NE(Read(keys).find("bind add custom Up MoveForward\r\n"), std::string::npos) << Read(keys);
  EXPECT_EQ(Read(keys).find("Pause"), std::string::npos) << Read(keys);
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// OK on the controls page while the message-binding file cannot be kept (its flush fails, as on
// a failing disk, through a library preloaded into the client): the global message box says over
// the game which file was not saved and why, the terminal says it once, and the old file stays
// byte for byte, also after the run. Return answers the box, and it goes.
TEST_F(OptionsPages, AnOkWhoseSaveFailsShowsTheFileAndWhyAndKeepsTheOldFile) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path bindings = root_ / "scriptbind.tcl";
  const std::string kept =
      "#### These are the User's Message Bindings ####\r\nbind add custom F5 SendBoundMessage {hello there}\r\n";
  Write(bindings, kept);
  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false, /*sound_device=*/true, Faulty("scriptbind.tcl", "fsync:EIO")));
  ASSERT_NO_FATAL_FAILURE(OpenControls("failed_save_controls"));
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
  // The box of the two lines, the longer of 53 characters, centred on the screen (6 units a
  // character plus 60, by 12 a line plus 71), inside its red border 15 thick.
  const std::string told = "../scriptbind.tcl was not saved (Input/output error):\nthe file keeps what it held before.";
  constexpr int kBoxWidth = 6 * 53 + 60, kBoxHeight = 12 * 2 + 71;
  constexpr int kBoxX = 320 - kBoxWidth / 2, kBoxY = 240 - kBoxHeight / 2;
  auto boxed = [](const Picture& p) {
    return Count(p, kBoxX + 2, kBoxY + 2, kBoxWidth - 4, 10, 0xFF0000) > (kBoxWidth - 4) * 10 * 3 / 4 &&
           Count(p, kBoxX + 2, kBoxY + kBoxHeight - 12, kBoxWidth - 4, 10, 0xFF0000) > (kBoxWidth - 4) * 10 * 3 / 4;
  };
  const Picture box = ShootUntil("failed_save_box", boxed);
  EXPECT_TRUE(boxed(box)) << "no message box\n" << Log();
  EXPECT_EQ(Read(bindings), kept);
  const std::string terminal = Read(root_ / "output.txt");
  std::string line = "korvan: " + told;
  line[line.find('\n')] = ' ';
  EXPECT_NE(terminal.find(line), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find(line), terminal.rfind(line)) << "told once\n" << terminal;
  EXPECT_EQ(CountInLog("PLAYER FILES: ../scriptbind.tcl was not saved (Input/output error)"), 1) << Log();

  const int closed = CountInLog("Exit Options");
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  const Picture answered = ShootUntil("failed_save_answered", [&](const Picture& p) { return !boxed(p); });
  EXPECT_FALSE(boxed(answered)) << "the box stays\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_GE(CountInLog("Exit Options"), closed);
  EXPECT_EQ(Read(bindings), kept);
}

// A settings or key file of an earlier run that the client may not open (the preloaded library
// refuses it, as a mode 0200 file or one owned by another user after a run with sudo refuses an
// ordinary player, and root too): the player is told once which file and why (at start-up, on the
// terminal), OK on the page that writes it leaves it byte for byte, and so does the end of the run.
enum class SETTINGS_PAGE_SHOWN { kControls, kAudio, kVideo };
struct UNREADABLE_AT_OK {
  const char* name;
  const char* file;
  const char* bytes;
  SETTINGS_PAGE_SHOWN page;
};
void PrintTo(const UNREADABLE_AT_OK& c, std::ostream* out) { *out << c.name; }
class UnreadableFileAtOk : public OptionsPages, public ::testing::WithParamInterface<UNREADABLE_AT_OK> {};

TEST_P(UnreadableFileAtOk, IsLeftAsItIsAndToldOnce) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path file = root_ / GetParam().file;
  const std::string kept = GetParam().bytes;
  Write(file, kept);
  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false, /*sound_device=*/true, Faulty(GetParam().file, "read:EACCES")));
  const std::string told = std::string("korvan: ../") + GetParam().file +
                           " cannot be read (Permission denied): it is left as it is, and what changes in it in this "
                           "run is not kept.";
  ASSERT_TRUE(test_support::WaitUntil([&] { return Read(root_ / "output.txt").find(told) != std::string::npos; }))
      << Read(root_ / "output.txt");
  // Told before the game screen is up, on the terminal alone: nothing stands over the game.
  ASSERT_TRUE(PlayViewUp(ShootUntil(std::string("unreadable_") + GetParam().name + "_play", PlayViewUp)))
      << "no play view\n" << Log();

  const std::string name = std::string("unreadable_") + GetParam().name + "_page";
  switch (GetParam().page) {
    case SETTINGS_PAGE_SHOWN::kControls: ASSERT_NO_FATAL_FAILURE(OpenControls(name)); break;
    case SETTINGS_PAGE_SHOWN::kAudio: {
      auto audio_page = [](const Picture& p) { return Count(p, kPageX + 30, kPageY + 76, 300, 11, kSectionBar) > 1000; };
      ASSERT_NO_FATAL_FAILURE(OpenOptions());
      ASSERT_TRUE(audio_page(ClickBox(kAudioButtonX, kAudioButtonY, name, audio_page))) << "no audio page\n" << Log();
      break;
    }
    case SETTINGS_PAGE_SHOWN::kVideo:
      ASSERT_NO_FATAL_FAILURE(OpenOptions());
      ASSERT_TRUE(VideoPageUp(ClickBox(kVideoButtonX, kVideoButtonY, name, VideoPageUp))) << "no video page\n" << Log();
      break;
  }
  const std::string left = std::string("PLAYER FILES: ../") + GetParam().file + " is left as it is: it could not be read";
  const int closed = CountInLog("Exit Options");
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAcceptX, kAcceptY));
  ASSERT_TRUE(WaitForLog(left)) << "OK did not come to the file\n" << Log();
  EXPECT_EQ(Read(file), kept);
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_GE(CountInLog("Exit Options"), closed);
  EXPECT_EQ(Read(file), kept);
  const std::string terminal = Read(root_ / "output.txt");
  EXPECT_EQ(terminal.find(told), terminal.rfind(told)) << "told once\n" << terminal;
  EXPECT_EQ(terminal.find(std::string("../") + GetParam().file + " was not saved"), std::string::npos) << terminal;
  for (const auto& entry : fs::directory_iterator(root_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, UnreadableFileAtOk,
    ::testing::Values(
        UNREADABLE_AT_OK{"Keys", "keysuser.tcl",
                         "#### These are the User's Key Bindings ####\r\nbind add custom Pause MoveForward\r\n"
                         "inverse_mouse\t-1\r\nmouse_sensitivity\t1.5\r\n",
                         SETTINGS_PAGE_SHOWN::kControls},
        UNREADABLE_AT_OK{"MessageBindings", "scriptbind.tcl",
                         "#### These are the User's Message Bindings ####\r\n"
                         "bind add custom F5 SendBoundMessage {hello there}\r\n",
                         SETTINGS_PAGE_SHOWN::kControls},
        UNREADABLE_AT_OK{"Audio", "audiouser.tcl",
                         "#### These are the User's Audio Settings ####\nkv_add_property_set audio_user_settings { \n"
                         "\t{ sound_volume\t35 }\n\t{ music_volume\t0 }\n\t{ voice_volume\t100 }\n"
                         "\t{ jukebox_on\t1 }\n\t{ max_channels\t16 }\n}\n",
                         SETTINGS_PAGE_SHOWN::kAudio},
        UNREADABLE_AT_OK{"Video", "videouser.tcl",
                         "kv_add_property_set video_user_settings {\n\t{ level\t\thigh }\n\t{ display_device\t1002 }\n}\n",
                         SETTINGS_PAGE_SHOWN::kVideo}),
    [](const ::testing::TestParamInfo<UNREADABLE_AT_OK>& info) { return std::string(info.param.name); });

// A first run, with no settings file yet: every question answered CANCEL changes nothing. EXIT's
// question keeps the client; the video page's Direct3D ticked, the audio page's effects volume
// raised and the MoveForward row given Q (which NextWeapon has: CANCEL refuses to take it) all come
// back to what the pages opened on, and an OK on the controls page afterwards writes the game's
// renderer and volume and both actions' own keys. Run 2 reads them back: the software renderer
// draws, and Up walks.
TEST_F(OptionsPages, OnAFirstRunCancelPutsBackWhatThePagesOpenedOnAndALaterOkKeepsThat) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path video = root_ / "videouser.tcl", audio = root_ / "audiouser.tcl", keys = root_ / "keysuser.tcl";
  constexpr int kControlsButtonY = 111 + 59 + 10;
  // The main page's EXIT and its question's CANCEL; the key question's CANCEL (its box, centred
  // on the screen, is 95 high, its two buttons 62 wide, 8 apart and 55 below its top).
  constexpr int kExitX = 229 + 10 + 19, kExitY = 111 + 85 + 10;
  constexpr int kExitCancelX = 214 + 110 + 20, kExitCancelY = 111 + 117 + 10;
  constexpr int kQuestionCancelX = 320 + 4 + 31, kQuestionCancelY = 240 - 47 + 55 + 8;
  // The effects slider's right arrow and its track; the MoveForward row's key, drawn in the rows'
  // text colour.
  constexpr int kEffectsRightX = kPageX + 105 + 200 - 4, kEffectsY = kPageY + 91 + 4;
  auto slider = [](const Picture& a, const Picture& b) { return Changed(a, b, kPageX + 105 + 12, kPageY + 89, 176, 13); };
  auto key_text = [](const Picture& p) {
    std::vector<int> lit;
    for (int y = kRowY0 + 15; y < kRowY0 + 30; ++y)
      for (int x = kPageX + 30 + kKeyColumn; x < kPageX + 30 + 338; ++x)
        if (Near(p[static_cast<size_t>(y * kWidth + x)], 0x02BB88)) lit.push_back(y * kWidth + x);
    return lit;
  };
  auto audio_page = [](const Picture& p) { return Count(p, kPageX + 30, kPageY + 76, 300, 11, kSectionBar) > 1000; };
  auto controls_page = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0, 300, 15, kCustomBar) > 2000; };
  auto software = [](const Picture& p) { return VideoPageUp(p) && !Ticked(p, kDirect3DX, kDirect3DY); };
  // The question's red frame over the page.
  auto question = [](const Picture& p) { return Count(p, 320 - 100, 240 - 47, 200, 15, 0xFF0000) > 1000; };
  auto files = [&] { return fs::exists(video) || fs::exists(audio) || fs::exists(keys); };

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  ASSERT_FALSE(files()) << "a first run starts without settings files";
  EXPECT_NE(Log().find("DISPLAY: drawing with the software renderer"), std::string::npos) << Log();

  // EXIT, then CANCEL: back on the main page, the client still there.
  // The main page (at 229, 111) in its own dark green.
  auto main_up = [](const Picture& p) { return Count(p, 229, 111, 140, 111, 0x183831) > 3000; };
  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  const Picture main_page = ShootUntil("first_main", main_up);
  ASSERT_TRUE(main_up(main_page)) << "no main page\n" << Log();
  const Picture exit_question = ClickBox(kExitX, kExitY, "first_exit",
                                         [&](const Picture& p) { return Changed(p, main_page, 229, 111, 140, 111) > 2000; });
  ASSERT_GT(Changed(exit_question, main_page, 229, 111, 140, 111), 2000) << "no EXIT question\n" << Log();
  const Picture kept_on = ClickBox(kExitCancelX, kExitCancelY, "first_exit_cancel",
                                   [&](const Picture& p) { return Changed(p, main_page, 229, 111, 140, 111) < 300; });
  EXPECT_LT(Changed(kept_on, main_page, 229, 111, 140, 111), 300) << "CANCEL did not bring the main page back\n" << Log();
  EXPECT_EQ(Log().find("LOGOUT"), std::string::npos) << Log();

  // The pages stay built while the window is open: CANCEL leaves each for the main page, whose
  // buttons show it again as it now is, and OK at the end saves every page visited.
  // VIDEO: Direct3D ticked, CANCEL, and the page shown again shows the software renderer.
  ASSERT_TRUE(software(ClickBox(kVideoButtonX, kVideoButtonY, "first_video", software))) << "the page opened on Direct3D\n" << Log();
  const Picture ticked = ClickBox(kDirect3DX, kDirect3DY, "first_video_direct3d",
                                  [](const Picture& p) { return Ticked(p, kDirect3DX, kDirect3DY); });
  ASSERT_TRUE(Ticked(ticked, kDirect3DX, kDirect3DY)) << Log();
  ASSERT_NO_FATAL_FAILURE(Cancel("first_video_cancel"));
  EXPECT_TRUE(software(ClickBox(kVideoButtonX, kVideoButtonY, "first_video_again", software))) << "CANCEL kept Direct3D\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Cancel("first_video_left"));

  // AUDIO: the effects volume raised, CANCEL, and the page shown again shows the game's volume.
  const Picture shipped_audio = ClickBox(kAudioButtonX, kAudioButtonY, "first_audio", audio_page);
  ASSERT_TRUE(audio_page(shipped_audio)) << "no audio page\n" << Log();
  const Picture louder = ClickBox(kEffectsRightX, kEffectsY, "first_audio_louder",
                                  [&](const Picture& p) { return slider(p, shipped_audio) > 10; });
  ASSERT_GT(slider(louder, shipped_audio), 10) << "the effects slider did not move\n" << Log();
  const std::string log = Log();
  EXPECT_GT(std::atoi(log.c_str() + log.rfind("Got ScrollValue: ") + 17), 70) << log;
  ASSERT_NO_FATAL_FAILURE(Cancel("first_audio_cancel"));
  const Picture quiet_again = ClickBox(kAudioButtonX, kAudioButtonY, "first_audio_again",
                                       [&](const Picture& p) { return audio_page(p) && slider(p, shipped_audio) < 10; });
  EXPECT_LT(slider(quiet_again, shipped_audio), 10) << "CANCEL kept the raised volume";
  ASSERT_NO_FATAL_FAILURE(Cancel("first_audio_left"));

  // CONTROLS: MoveForward given Q, Return asks whether to take it from NextWeapon, CANCEL refuses;
  // the row shows Up again.
  const Picture shipped_keys = ClickBox(kAudioButtonX, kControlsButtonY, "first_controls", controls_page);
  ASSERT_TRUE(controls_page(shipped_keys)) << "no controls page\n" << Log();
  ASSERT_FALSE(key_text(shipped_keys).empty()) << "the row shows no key";
  auto waiting = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0 + 15, 300, 15, kCustomBar) > 300; };
  ASSERT_TRUE(waiting(ClickBox(kPageX + 200, kRowY0 + 15 + 7, "first_controls_waiting", waiting))) << Log();
  // The pointer stays on the row while it waits: over another row it would take the focus there.
  ASSERT_NO_FATAL_FAILURE(PointTo(kPageX + 200, kRowY0 + 15 + 7));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "q"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(question(ShootUntil("first_controls_question", question))) << "no question\n" << Log();
  // The pointer, moved on over another row, takes the focus there: the row stops waiting and
  // shows its key in its own colour.
  const Picture refused = ClickBox(kQuestionCancelX, kQuestionCancelY, "first_controls_refused",
                                   [&](const Picture& p) { return !question(p) && key_text(p) == key_text(shipped_keys); });
  ASSERT_FALSE(question(refused)) << "CANCEL did not close the question\n" << Log();
  EXPECT_EQ(key_text(refused), key_text(shipped_keys)) << "the row does not show Up again\n" << Log();
  EXPECT_FALSE(files()) << "a CANCEL wrote a file";

  // OK keeps what the pages show now: the game's renderer and volume, and each action's own key.
  ClickBox(kAcceptX, kAcceptY, "first_ok", [&](const Picture&) { return fs::exists(keys); });
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(keys) && fs::exists(video) && fs::exists(audio); }))
      << "OK did not save\n" << Log();
  EXPECT_NE(Read(video).find("\t{ display_device\t1002 }\n"), std::string::npos) << Read(video);
  EXPECT_NE(Read(video).find("\t{ hardware_on\tfalse }\n"), std::string::npos) << Read(video);
  EXPECT_NE(Read(audio).find("\t{ sound_volume\t70 }\n"), std::string::npos) << Read(audio);
  EXPECT_NE(Read(keys).find("bind add custom Up MoveForward\r\n"), std::string::npos) << Read(keys);
  EXPECT_NE(Read(keys).find("bind add custom Q NextWeapon\r\n"), std::string::npos) << Read(keys);
  EXPECT_EQ(Read(keys).find("Q MoveForward"), std::string::npos) << Read(keys);
  ASSERT_NO_FATAL_FAILURE(Stop());
  // The first run logged no failure: a file not there yet is none, and neither is the orderly end.
  for (const char* failure : {"FAILED", "EXCEPTION"}) EXPECT_EQ(Log().find(failure), std::string::npos) << failure << "\n" << Log();

  // Run 2 reads the files back: the software renderer draws, Up walks, and the pages open on
  // what was kept.
  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  EXPECT_NE(Log().find("DISPLAY: drawing with the software renderer"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("keysuser.tcl FAILED"), std::string::npos) << Log();
  EXPECT_TRUE(MovesForward("Up")) << "Up did not move ann forward\n" << Log();
  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  ASSERT_NO_FATAL_FAILURE(ClickAt(kVideoButtonX, kVideoButtonY));
  EXPECT_TRUE(software(ShootUntil("second_video", software))) << Log();
  ASSERT_NO_FATAL_FAILURE(Cancel("second_video_left"));
  const Picture second_keys = Reopen(kAudioButtonX, kControlsButtonY, "second_controls", controls_page);
  EXPECT_EQ(key_text(second_keys), key_text(shipped_keys)) << "the row does not show Up\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// The controls page scrolled down to its "Fighting" rows: the mouse buttons' keys
// ("Toggle-LeftButton", "Toggle-RightButton"), the longest the client ships, show whole, their
// last letters clear of the list's right edge.
TEST_F(OptionsPages, TheLongestKeyNamesShowWholeOnTheControlsPage) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  constexpr int kListLeft = kPageX + 30, kListRight = kListLeft + 338;
  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  Picture shown;
  ASSERT_NO_FATAL_FAILURE(ScrollControlsToFighting("long_keys", &shown));
  for (const int row : {2, 3}) {
    int rightmost = -1;
    for (int y = kRowY0 + 15 * row; y < kRowY0 + 15 * (row + 1); ++y)
      for (int x = kListLeft + kKeyColumn; x < kListRight; ++x)
        if (Near(shown[static_cast<size_t>(y * kWidth + x)], 0x02BB88)) rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, kListLeft + kKeyColumn + 40) << "row " << row << ": no key shown";
    EXPECT_LT(rightmost, kListRight - 1) << "row " << row << ": the key runs into the list's edge";
  }
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// The primary click moved on the controls page (its row the third shown after twenty steps down):
// Control-J pressed on it takes the toggle form Toggle-J, which answers J under every modifier
// and J's release too, as a click needs. The question names Radar range, whose key J is, and its
// OK takes J from it. The page's OK keeps that: the left button clicks nothing from then on, J is
// the click (over the main page's AUDIO it opens the audio page), and the key file binds J to the
// click and no key to Radar range.
TEST_F(OptionsPages, ThePrimaryClickMovedToControlJTakesJFromRadarRangeAndJClicks) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  // The key question's OK (its box centred on the screen, 95 high, its buttons 62 wide, 8 apart).
  constexpr int kQuestionOkX = 320 - 4 - 31, kQuestionY = 240 - 47 + 55 + 8;
  const fs::path keys = root_ / "keysuser.tcl";
  auto waiting = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0 + 30, 300, 15, kCustomBar) > 300; };
  auto question = [](const Picture& p) { return Count(p, 320 - 100, 240 - 47, 200, 15, 0xFF0000) > 1000; };
  auto audio_page = [](const Picture& p) { return Count(p, kPageX + 30, kPageY + 76, 300, 11, kSectionBar) > 1000; };

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  Picture fighting;
  ASSERT_NO_FATAL_FAILURE(ScrollControlsToFighting("primary_fighting", &fighting));
  ASSERT_NO_FATAL_FAILURE(ClickAt(kPageX + 200, kRowY0 + 30 + 7));
  ASSERT_TRUE(waiting(ShootUntil("primary_waiting", waiting))) << "the row does not wait for a key\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "ctrl+j"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(question(ShootUntil("primary_question", question))) << "no question\n" << Log();
  ASSERT_FALSE(question(ClickBox(kQuestionOkX, kQuestionY, "primary_answered", [&](const Picture& p) { return !question(p); })))
      << "the question stays\n" << Log();
  // The page's OK: the left button is still the click until then.
  ClickBox(kAcceptX, kAcceptY, "primary_kept", [&](const Picture&) { return fs::exists(keys); });
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(keys); })) << "OK did not save\n" << Log();
  EXPECT_NE(Read(keys).find("\r\nbind add custom Toggle-J PrimaryButton\r\n"), std::string::npos) << Read(keys);
  EXPECT_EQ(Read(keys).find("MapZoom"), std::string::npos) << "Radar range keeps a key\n" << Read(keys);
  EXPECT_EQ(Read(keys).find("LeftButton"), std::string::npos) << Read(keys);

  // Back on the main page: a left click on CLOSE leaves the window open, J over AUDIO opens the
  // audio page.
  ASSERT_NO_FATAL_FAILURE(ClickAt(kCloseX, kCloseY));
  ASSERT_NO_FATAL_FAILURE(PointTo(kAudioButtonX, kAudioButtonY));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "j"}));
  EXPECT_TRUE(audio_page(ShootUntil("primary_j_clicks", audio_page))) << "J did not click AUDIO\n" << Log();
  EXPECT_EQ(CountInLog("Exit Options"), 0) << "the left button closed the window\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// On a German keyboard (the X server's layout set by setxkbmap before run 1 and kept for run 2) the
// controls page names a key by what its cap shows: the key of the "Ö" (where a US keyboard has its
// semicolon), given to Move forward, shows "Ö" and is written to the key file as that letter, in a
// form read back whatever encoding the file is read with. Run 2 reads it back: the Ö key moves ann
// forward.
TEST_F(OptionsPages, OnAGermanKeyboardAKeyIsNamedByItsCapAndComesBackInRunTwo) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  ASSERT_TRUE(x_.Start("640x480x24"));
  ASSERT_TRUE(x_.SetKeyboardLayout("de"));
  const std::string kOUmlaut = "47";  // the X key code of the key
  constexpr int kControlsButtonY = 111 + 59 + 10;
  const fs::path keys = root_ / "keysuser.tcl";
  auto controls_page = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0, 300, 15, kCustomBar) > 2000; };
  auto waiting = [](const Picture& p) { return Count(p, kPageX + 40, kRowY0 + 15, 300, 15, kCustomBar) > 300; };

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  ASSERT_NO_FATAL_FAILURE(ClickAt(kAudioButtonX, kControlsButtonY));
  ASSERT_TRUE(controls_page(ShootUntil("german_controls", controls_page))) << "no controls page\n" << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kPageX + 200, kRowY0 + 15 + 7));
  ASSERT_TRUE(waiting(ShootUntil("german_waiting", waiting))) << "the row does not wait for a key\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", kOUmlaut}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  ShootUntil("german_row", [&](const Picture& p) { return !waiting(p); });
  ClickBox(kAcceptX, kAcceptY, "german_kept", [&](const Picture&) { return fs::exists(keys); });
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(keys); })) << "OK did not save\n" << Log();
  // "Ö" is the byte 0xD6, written as Tcl's escape of that character.
  EXPECT_NE(Read(keys).find("\r\nbind add custom \\u00D6 MoveForward\r\n"), std::string::npos) << Read(keys);
  // The key labelled Z, where a US keyboard has Y, keeps its default action.
  EXPECT_NE(Read(keys).find("\r\nbind add custom Z AltStrafeLeft\r\n"), std::string::npos) << Read(keys);
  ASSERT_NO_FATAL_FAILURE(Stop());

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  EXPECT_EQ(Log().find("keysuser.tcl FAILED"), std::string::npos) << Log();
  EXPECT_TRUE(MovesForward(kOUmlaut.c_str())) << "the O-umlaut key did not move ann forward\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// The controls page as the issue's player used it, in two runs. Run 1: Next weapon takes Shift-J
// (J stays Radar range's); the secondary click's row given J (its toggle form, Toggle-J, which
// answers both) asks about Next weapon, OK, then about Radar range, CANCEL: both keep their keys
// and the row its own. Mouse look or pointer then takes the right button (OK): the secondary
// click's row shows " --- ", and Escape there shows it still, where it showed the key no set
// held; Pause given to it is bound in the toggle form. The page's OK writes the keys in force.
// Run 2 reads them: the page's OK there writes the same file again.
TEST_F(OptionsPages, ACancelledRebindingKeepsEveryKeyAndTheFileHoldsTheKeysInForceAcrossTwoRuns) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(x_.Start("640x480x24"));
  // The question's OK and CANCEL (its box centred on the screen, 95 high, its buttons 62 wide, 8
  // apart); the rows of the Fighting view: the secondary click 3, mouse look or pointer 4, next
  // weapon 8.
  constexpr int kQuestionOkX = 320 - 4 - 31, kQuestionCancelX = 320 + 4 + 31, kQuestionY = 240 - 47 + 55 + 8;
  constexpr int kSecondary = 3, kPointer = 4, kNextWeapon = 8;
  const fs::path keys = root_ / "keysuser.tcl";
  auto row_y = [](int row) { return kRowY0 + 15 * row; };
  auto waiting = [&](int row) {
    return [=](const Picture& p) { return Count(p, kPageX + 40, row_y(row), 300, 15, kCustomBar) > 300; };
  };
  auto idle = [&](int row) { return [=](const Picture& p) { return !waiting(row)(p); }; };
  auto question = [](const Picture& p) { return Count(p, 320 - 100, 240 - 47, 200, 15, 0xFF0000) > 1000; };
  // The secondary click's key text, in the rows' text colour, left of the list's scroll bar.
  auto key_ink = [&](const Picture& p) { return Count(p, kPageX + 30 + 200, row_y(kSecondary), 140, 15, 0x02BB88); };
  // A click on the row, then the key pressed while it waits, then Return.
  auto wait_for_key = [&](int row, const std::string& name) {
    ASSERT_TRUE(waiting(row)(ClickUntil(kPageX + 200, row_y(row) + 7, name, waiting(row))))
        << "the row does not wait\n" << Log();
  };
  auto give = [&](int row, const std::vector<std::string>& press, const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(wait_for_key(row, name + "_waiting"));
    ASSERT_NO_FATAL_FAILURE(Xdotool(press));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  };
  auto answer = [&](int x, const std::string& name) {
    ASSERT_FALSE(question(ClickBox(x, kQuestionY, name, [&](const Picture& p) { return !question(p); })))
        << "the question stays\n" << Log();
  };

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  Picture fighting;
  ASSERT_NO_FATAL_FAILURE(ScrollControlsToFighting("rebind_fighting", &fighting));
  const int toggle_right_ink = key_ink(fighting);

  ASSERT_NO_FATAL_FAILURE(give(kNextWeapon, {"key", "shift+j"}, "rebind_next_weapon"));
  ASSERT_TRUE(idle(kNextWeapon)(ShootUntil("rebind_next_weapon_bound", idle(kNextWeapon)))) << Log();
  // Two questions, one after the other: OK to the first, CANCEL to the second.
  ASSERT_NO_FATAL_FAILURE(give(kSecondary, {"key", "j"}, "rebind_secondary"));
  const Picture first = ShootUntil("rebind_first_question", question);
  ASSERT_TRUE(question(first)) << "no question\n" << Log();
  ClickAt(kQuestionOkX, kQuestionY);
  auto second = [&](const Picture& p) {
    return question(p) && Changed(p, first, 320 - 150, 240 - 30, 300, 30) > 50;
  };
  ASSERT_TRUE(second(ShootUntil("rebind_second_question", second))) << "no second question\n" << Log();
  ASSERT_NO_FATAL_FAILURE(answer(kQuestionCancelX, "rebind_cancelled"));

  // The right button taken from the secondary click by another row's OK.
  ASSERT_NO_FATAL_FAILURE(wait_for_key(kPointer, "rebind_pointer_waiting"));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "3"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  ASSERT_TRUE(question(ShootUntil("rebind_pointer_question", question))) << "no question\n" << Log();
  ASSERT_NO_FATAL_FAILURE(answer(kQuestionOkX, "rebind_pointer_taken"));
  // Escape on the secondary click's row: it still shows " --- ", far less ink than the key it had.
  ASSERT_NO_FATAL_FAILURE(wait_for_key(kSecondary, "rebind_none_waiting"));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
  ASSERT_NO_FATAL_FAILURE(PointTo(kPageX + 100, kPageY + 30));
  const Picture escaped = ShootUntil("rebind_none_escaped", idle(kSecondary));
  EXPECT_LT(key_ink(escaped), toggle_right_ink / 3) << "Escape brought back a key the row no longer has";
  ASSERT_NO_FATAL_FAILURE(give(kSecondary, {"key", "Pause"}, "rebind_pause"));
  ASSERT_TRUE(idle(kSecondary)(ShootUntil("rebind_pause_bound", idle(kSecondary)))) << Log();

  ClickBox(kAcceptX, kAcceptY, "rebind_kept", [&](const Picture&) { return fs::exists(keys); });
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(keys); })) << "OK did not save\n" << Log();
  const std::string written = Read(keys);
  for (const char* line : {"\r\nbind add custom J MapZoom\r\n", "\r\nbind add custom Shift-J NextWeapon\r\n",
                           "\r\nbind add custom RightButton ToggleSelectionState\r\n",
                           "\r\nbind add custom Toggle-Pause SecondaryButton\r\n"})
    EXPECT_NE(written.find(line), std::string::npos) << "no \"" << line + 2 << "\" in\n" << written;
  EXPECT_EQ(written.find("Toggle-RightButton"), std::string::npos) << written;
  EXPECT_EQ(written.find("\r\nbind add custom Pause "), std::string::npos) << written;
  ASSERT_NO_FATAL_FAILURE(Stop());

  // Run 2 reads the file; the page's OK writes the keys in force, the same (the file is taken away
  // before, so that the one seen is the new one).
  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  EXPECT_EQ(Log().find("keysuser.tcl FAILED"), std::string::npos) << Log();
  ASSERT_NO_FATAL_FAILURE(ScrollControlsToFighting("rebind_run2", &fighting));
  fs::remove(keys);
  ClickBox(kAcceptX, kAcceptY, "rebind_run2_kept", [&](const Picture&) { return fs::exists(keys); });
  ASSERT_TRUE(test_support::WaitUntil([&] { return fs::exists(keys); })) << "OK did not save\n" << Log();
  EXPECT_EQ(Read(keys), written);
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// A key bound on the controls page comes back in the next run on the same layout, on a US, a
// Russian and a Bulgarian keyboard (the X server's layout set by setxkbmap, changed while the
// client runs as a player changes it): on the US layout the key beside the left Shift (X key code
// 94, which types "<" there), on the Russian one the key of the letter Zhe (where a US keyboard
// has its semicolon), on the Bulgarian one the key where a US keyboard has its comma (a Cyrillic
// letter; the letter Q names it there). Each file holds printable ASCII alone, the Russian one the
// shipped keys by their Russian names, and the next run's OK writes it again byte for byte.
TEST_F(OptionsPages, OnUsRussianAndBulgarianKeyboardsABoundKeyComesBackInTheNextRun) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  ASSERT_TRUE(x_.Start("640x480x24"));
  ASSERT_TRUE(x_.SetKeyboardLayout("us"));
  const std::string kBesideShift = "94", kZhe = "47", kBulgarianAtComma = "59";

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  ASSERT_NO_FATAL_FAILURE(OpenControls("us_controls"));
  ASSERT_NO_FATAL_FAILURE(GiveKey(1, {kBesideShift}, "us_beside_shift"));
  const std::string us = KeepKeys("us_kept");
  EXPECT_TRUE(Holds(us, "bind add custom < MoveForward")) << us;
  ASSERT_NO_FATAL_FAILURE(Stop());

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  EXPECT_TRUE(MovesForward(kBesideShift.c_str())) << "the key beside the left Shift did not move ann forward\n" << Log();
  // The player switches to the Russian layout and gives Move forward the Zhe key; the question
  // takes it from Ready the row's item, whose key it was.
  ASSERT_TRUE(x_.SetKeyboardLayout("ru"));
  ASSERT_NO_FATAL_FAILURE(OpenControls("ru_controls"));
  ASSERT_NO_FATAL_FAILURE(GiveKey(1, {kZhe}, "ru_zhe"));
  const std::string ru = KeepKeys("ru_kept");
  for (const char* line : {"bind add custom US-Semicolon MoveForward", "bind add custom US-Comma StrafeLeft",
                           "bind add custom Decimal StrafeRight", "bind add custom \\[ PreviousMenu",
                           "bind add custom \\] NextMenu", "bind add custom Apostrophe DisplayItemMenu",
                           "bind add custom / ExpandSelectedRecord", "bind add custom Accent ContractSelectedRecord"})
    EXPECT_TRUE(Holds(ru, line)) << "no \"" << line << "\" in\n" << ru;
  ASSERT_NO_FATAL_FAILURE(Stop());

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  EXPECT_EQ(Log().find("keysuser.tcl FAILED"), std::string::npos) << Log();
  EXPECT_TRUE(MovesForward(kZhe.c_str())) << "the Zhe key did not move ann forward\n" << Log();
  ASSERT_NO_FATAL_FAILURE(OpenControls("ru_again"));
  EXPECT_EQ(KeepKeys("ru_again_kept"), ru);
  // And to the Bulgarian layout: the key at the US comma, which the letter Q names there, taken
  // from Next weapon.
  ASSERT_TRUE(x_.SetKeyboardLayout("bg"));
  ASSERT_NO_FATAL_FAILURE(OpenControls("bg_controls"));
  ASSERT_NO_FATAL_FAILURE(GiveKey(1, {kBulgarianAtComma}, "bg_at_comma"));
  const std::string bg = KeepKeys("bg_kept");
  EXPECT_TRUE(Holds(bg, "bind add custom US-Comma MoveForward")) << bg;
  ASSERT_NO_FATAL_FAILURE(Stop());

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  EXPECT_TRUE(MovesForward(kBulgarianAtComma.c_str())) << "the Bulgarian key did not move ann forward\n" << Log();
  ASSERT_NO_FATAL_FAILURE(OpenControls("bg_again"));
  EXPECT_EQ(KeepKeys("bg_again_kept"), bg);
  ASSERT_NO_FATAL_FAILURE(Stop());
}

// Whether ann walks while the key of the X key code is held, pressed in the group the keyboard
// is in (not by xdotool, which presses a key in a group that has its symbol).
bool ActsInGroup(test_support::Xvfb& x, test_support::ScriptedWorld& world, unsigned keycode) {
  if (!x.HoldKeyCode(keycode, true)) return false;
  const bool moved = !world.peer.NextOfType("region", 5).empty();
  return x.HoldKeyCode(keycode, false) && moved;
}

// The usual Russian set-up, the US and the Russian layouts as the keyboard's two groups, either
// first (setxkbmap us,ru and ru,us). Run 1 starts with the Russian group locked: the controls page
// shows the shipped keys by their US names and writes them so; the key beside the left Shift (X
// key code 94, "/" on the Russian group, "<" on the US one of "us,ru"), pressed on the Russian
// group, gives Move forward its US name. Run 2 starts on the US group: that key moves ann forward there, and still after
// a switch to the Russian group while the client runs; the page's unchanged OK writes the file
// again byte for byte. Run 3, restarted on the Russian group, does the same.
TEST_F(OptionsPages, OnAKeyboardOfTwoGroupsAKeyIsTheSameOnEitherGroupAndAfterARestartOnEither) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  ASSERT_TRUE(x_.Start("640x480x24"));
  constexpr unsigned kBesideShift = 94, kReturn = 36;
  for (const char* keyboard : {"us,ru", "ru,us"}) {
    SCOPED_TRACE(keyboard);
    const unsigned russian = std::string(keyboard) == "us,ru" ? 1 : 0, us = 1 - russian;
    const std::string name = std::string("groups_") + keyboard[0] + keyboard[1];
    ASSERT_TRUE(x_.SetKeyboardLayout(keyboard));
    ASSERT_TRUE(x_.LockKeyboardGroup(russian));

    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
    ASSERT_NO_FATAL_FAILURE(OpenControls(name + "_controls"));
    ASSERT_NO_FATAL_FAILURE(GiveKey(1, name + "_beside_shift", [&] {
      EXPECT_TRUE(x_.PressKeyCode(kBesideShift));
      EXPECT_TRUE(x_.PressKeyCode(kReturn));
    }));
    const std::string written = KeepKeys(name + "_kept");
    // The key beside the left Shift: "<" on the US group of "us,ru"; X's "ru,us" gives it the
    // Russian "/" on both groups, and "/" names the US slash key: it is named by its US place.
    const std::string beside_shift = russian == 1 ? "<" : "US-<";
    EXPECT_TRUE(Holds(written, "bind add custom " + beside_shift + " MoveForward")) << written;
    for (const char* line : {"bind add custom Comma StrafeLeft",
                             "bind add custom Decimal StrafeRight", "bind add custom \\[ PreviousMenu",
                             "bind add custom \\] NextMenu", "bind add custom Semicolon ActivateSelectedRecord",
                             "bind add custom Apostrophe DisplayItemMenu", "bind add custom / ExpandSelectedRecord",
                             "bind add custom Accent ContractSelectedRecord", "bind add custom Equals ZoomIn",
                             "bind add custom Subtract ZoomOut", "bind add custom Q NextWeapon"})
      EXPECT_TRUE(Holds(written, line)) << "no \"" << line << "\" in\n" << written;
    ASSERT_NO_FATAL_FAILURE(Stop());

    for (const unsigned group : {us, russian}) {
      SCOPED_TRACE(group == us ? "restarted on the US group" : "restarted on the Russian group");
      ASSERT_TRUE(x_.LockKeyboardGroup(group));
      ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
      EXPECT_EQ(Log().find("keysuser.tcl FAILED"), std::string::npos) << Log();
      EXPECT_TRUE(ActsInGroup(x_, *world_, kBesideShift)) << "the key beside the left Shift did not move ann\n" << Log();
      // The player switches to the other group and back while the client runs.
      ASSERT_TRUE(x_.LockKeyboardGroup(group == us ? russian : us));
      EXPECT_TRUE(ActsInGroup(x_, *world_, kBesideShift)) << "not after a switch of group\n" << Log();
      ASSERT_TRUE(x_.LockKeyboardGroup(group));
      EXPECT_TRUE(ActsInGroup(x_, *world_, kBesideShift)) << "not after a switch back\n" << Log();
      ASSERT_NO_FATAL_FAILURE(OpenControls(name + "_again_" + std::to_string(group)));
      EXPECT_EQ(KeepKeys(name + "_again_kept_" + std::to_string(group)), written);
      ASSERT_NO_FATAL_FAILURE(Stop());
    }
  }
  ASSERT_TRUE(x_.LockKeyboardGroup(0));
}

// The shipped keys on keyboards where a character they are named by sits on a digit key the game
// screen keeps (French, Kazakh), or nowhere (Bulgarian, Ukrainian). Run 1's unchanged OK writes the
// keys by the names the help page gives them; the Kazakh Step left acts; run 2 reads the file and
// its OK writes it again byte for byte. Then a 104-key US keyboard, which has no key beside the
// left Shift: run 1's file, edited to give Move forward "<" by hand, is read by run 2 as Shift and
// comma, a key the player has, and written so; run 3 writes that again byte for byte.
TEST_F(OptionsPages, OnSingleLayoutsTheShippedKeysLandWhereTheHelpSaysAndComeBack) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  ASSERT_TRUE(x_.Start("640x480x24"));
  const fs::path keys = root_ / "keysuser.tcl";
  const struct {
    const char* layout;
    std::vector<const char*> lines;
    unsigned walks;  // the X key code of a key that moves ann, or 0
  } cases[] = {
      // The apostrophe and the minus are on the 4 and the 6: the keys at their US places, ù and ")".
      {"fr", {"bind add custom \\u00D9 DisplayItemMenu", "bind add custom ) ZoomOut", "bind add custom Comma StrafeLeft"}, 0},
      // The comma and full stop are on the 6 and the 7: Step left and right are the keys at the US
      // comma and full stop (X key codes 59 and 60).
      {"kz",
       {"bind add custom Comma StrafeLeft", "bind add custom Decimal StrafeRight",
        "bind add custom Shift-6 ActivateSelectedRecord"},
       59},
      // The key at the US "]" types ";": "]" is the key at the US ";"; the key at the US Q types ",":
      // "Q" is the key at the US comma.
      {"bg",
       {"bind add custom US-Semicolon NextMenu", "bind add custom Semicolon ActivateSelectedRecord",
        "bind add custom Comma StrafeLeft", "bind add custom US-Comma NextWeapon"},
       0},
      // The apostrophe is where a US keyboard has its backquote: the Accent is the key at the US
      // apostrophe; "[" and "]" are AltGr and 9 and 0.
      {"ua",
       {"bind add custom Apostrophe DisplayItemMenu", "bind add custom US-Apostrophe ContractSelectedRecord",
        "bind add custom Control-Alt-9 PreviousMenu", "bind add custom Control-Alt-0 NextMenu"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string name = std::string("single_") + c.layout;
    ASSERT_TRUE(x_.SetKeyboardLayout(c.layout));
    fs::remove(keys);
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
    if (c.walks) EXPECT_TRUE(ActsInGroup(x_, *world_, c.walks)) << "the key did not move ann\n" << Log();
    ASSERT_NO_FATAL_FAILURE(OpenControls(name + "_controls"));
    const std::string written = KeepKeys(name + "_kept");
    for (const char* line : c.lines) EXPECT_TRUE(Holds(written, line)) << "no \"" << line << "\" in\n" << written;
    // No key of the file is a digit alone.
    for (char digit = '1'; digit <= '9'; ++digit)
      EXPECT_EQ(written.find(std::string("\r\nbind add custom ") + digit + " "), std::string::npos) << written;
    ASSERT_NO_FATAL_FAILURE(Stop());

    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
    EXPECT_EQ(Log().find("keysuser.tcl FAILED"), std::string::npos) << Log();
    if (c.walks) EXPECT_TRUE(ActsInGroup(x_, *world_, c.walks)) << "the key did not move ann in run 2\n" << Log();
    ASSERT_NO_FATAL_FAILURE(OpenControls(name + "_again"));
    EXPECT_EQ(KeepKeys(name + "_again_kept"), written);
    ASSERT_NO_FATAL_FAILURE(Stop());
  }

  ASSERT_TRUE(x_.SetKeyboardLayout("us", "pc104"));
  fs::remove(keys);
  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
  ASSERT_NO_FATAL_FAILURE(OpenControls("single_pc104_controls"));
  std::string written = KeepKeys("single_pc104_kept");
  ASSERT_NO_FATAL_FAILURE(Stop());
  const std::string up = "\r\nbind add custom Up MoveForward\r\n";
  const size_t at = written.find(up);
  ASSERT_NE(at, std::string::npos) << written;
  Write(keys, std::string(written).replace(at, up.size(), "\r\nbind add custom < MoveForward\r\n"));
  written.replace(at, up.size(), "\r\nbind add custom Shift-Comma MoveForward\r\n");
  for (const char* run : {"2", "3"}) {
    SCOPED_TRACE(std::string("pc104 run ") + run);
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false));
    EXPECT_EQ(Log().find("keysuser.tcl FAILED"), std::string::npos) << Log();
    ASSERT_NO_FATAL_FAILURE(OpenControls(std::string("single_pc104_run") + run));
    const std::string again = KeepKeys(std::string("single_pc104_run") + run + "_kept");
    EXPECT_EQ(again, written);
    EXPECT_TRUE(Holds(again, "bind add custom Comma StrafeLeft")) << again;
    ASSERT_NO_FATAL_FAILURE(Stop());
  }
}

// A German player under LANG=C: run 1 (in a UTF-8 locale) binds a chat text with German letters
// to Control-K through the console's @bind, typed on his keys, and Control-K sends it as message 3,
// as the chat line would; a dead key held in the chat line puts one accent on the next letter. On
// the controls page the dead circumflex key, then Return, gives Move forward that key (the Return
// is not swallowed), and a click on Move backward's row and the sharp s key give it that one. Runs
// 2 and 3, under LANG=C, read both files back: the circumflex key moves ann forward, Control-K
// sends the same bytes, and OK writes both files byte for byte as run 1 did.
TEST_F(OptionsPages, OnAGermanKeyboardUnderLangCABoundChatTextAndADeadKeyComeBackInEveryRun) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  ASSERT_TRUE(x_.Start("640x480x24"));
  ASSERT_TRUE(x_.SetKeyboardLayout("de"));
  // The X key codes of the German keys: the dead circumflex (where a US keyboard has its
  // backquote), the sharp s, the U umlaut, Q (AltGr and Q is "@"), A, E and the right Alt.
  const std::string kCircumflex = "49", kSharpS = "20", kUUmlaut = "34", kQ = "24", kA = "38", kE = "26",
                    kRightAlt = "108";
  const std::string text = "Gr\xFC\xDF" "e";
  auto sent = [&] { return world_->peer.NextOfType("region", 3, 30000); };

  ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false, true, {"LC_ALL=C.UTF-8"}));
  ASSERT_TRUE(PlayViewUp(ShootUntil("german_chat_play", PlayViewUp))) << "no play view\n" << Log();
  // "@bind add custom Control-K SendBoundMessage Grüße" typed in the chat line.
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", kRightAlt, "key", kQ, "keyup", kRightAlt}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "40", "bind add custom Control-K SendBoundMessage Gr"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "--delay", "40", kUUmlaut, kSharpS, kE, "Return"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "ctrl+k"}));
  EXPECT_EQ(sent(), world_->ChatToCamp(text + "</i></b>")) << Log();
  // The circumflex held down (the keyboard repeats it), then A: one letter, "â".
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", kCircumflex, "sleep", "1", "keyup", kCircumflex}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "--delay", "40", kA, "Return"}));
  EXPECT_EQ(sent(), world_->ChatToCamp("\xE2</i></b>")) << Log();

  ASSERT_NO_FATAL_FAILURE(OpenControls("german_dead_controls"));
  ASSERT_NO_FATAL_FAILURE(GiveKey(1, {kCircumflex}, "german_dead_key"));
  ASSERT_NO_FATAL_FAILURE(GiveKey(2, {kSharpS}, "german_sharp_s"));
  const std::string keys = KeepKeys("german_dead_kept");
  const std::string messages = Read(root_ / "scriptbind.tcl");
  EXPECT_TRUE(Holds(keys, "bind add custom ^ MoveForward")) << keys;
  EXPECT_TRUE(Holds(keys, "bind add custom \\u00DF MoveBackward")) << keys;
  EXPECT_EQ(messages, "#### These are the User's Message Bindings ####\r\n"
                      "bind add custom Control-K SendBoundMessage Gr\\u00FC\\u00DFe\r\n");
  ASSERT_NO_FATAL_FAILURE(Stop());

  for (const int run : {2, 3}) {
    SCOPED_TRACE(run);
    ASSERT_NO_FATAL_FAILURE(StartAndArrive(/*newbie=*/false, true, {"LC_ALL=C", "LANG=C"}));
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    if (run == 2) EXPECT_TRUE(MovesForward(kCircumflex.c_str())) << "the circumflex key did not move ann\n" << Log();
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "ctrl+k"}));
    EXPECT_EQ(sent(), world_->ChatToCamp(text + "</i></b>")) << Log();
    ASSERT_NO_FATAL_FAILURE(OpenControls("german_lang_c_" + std::to_string(run)));
    EXPECT_EQ(KeepKeys("german_lang_c_kept_" + std::to_string(run)), keys);
    EXPECT_EQ(Read(root_ / "scriptbind.tcl"), messages);
    ASSERT_NO_FATAL_FAILURE(Stop());
  }
}

}  // namespace
