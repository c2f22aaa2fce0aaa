// The asset loader, the loading splash and the teleport status window, drawn on a real 32-bit
// screen pixel map at scale 1 so that pictures keep their exact colours.
#include "korvan_client/gameplay/splash.h"

#include <gtest/gtest.h>

#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/user_interface.h"
#include "gui/frame_ticker.h"
#include "gui/renderer_draw_port.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "korvan_client/app/game_states.h"
#include "korvan_client/app/main_handlers.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/ui/userinput.h"
#include "korvan_client/gameplay/hud/teleport_window.h"
#include "platform/surface.h"
#include "shared_imagereader/decoded_image.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/varnel.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/varnel_archive.h"
#include "korvan_client/bitmap_fixture.h"
#include "korvan_client/screen_fixture.h"

namespace {

using bitmap_test::Bitmap;
using bitmap_test::Plain;

uint32_t PixelOf(PIXEL_MAP* map, int x, int y) {
  auto* renderer = dynamic_cast<CRendererPixelMap*>(map);
  return renderer ? renderer->GetSurface()->pixel(x, y) & 0xFFFFFF : 0xDEAD;
}

// The shell's loading line, where the assembled client shows the simulation's progress lines.
class SPLASH_LOADING_LINE : public SHELL_HOOKS {
 public:
  void ShowLoadingMessage(const std::string& text) override { ::ShowLoadingMessage(text.c_str()); }
};

class SplashTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A test of another suite may leave a link behind: each case starts with none, as the client does.
    SIMULATION::manager.Reset();
    SimulationHooks().shell = &loading_line_;
  }
  void TearDown() override {
    if (STATE::Manager() && STATE::Manager()->GetCurrent()) STATE::Manager()->GetCurrent()->Leave();
    STATE::Manager().Reset();
    SIMULATION::manager.Reset();
    ResetSimulationHooks();
    ScreenTest::TearDown();
  }
  SPLASH_LOADING_LINE loading_line_;
  // Makes the state current at once, as the switch does on its pass.
  static void MakeCurrent(const char* name) {
    REF_HANDLE<STATE> state(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find(name).Get()));
    STATE::Manager()->SetNext(state);
    STATE::Manager()->Switch();
  }
  static LoadingSplash* Splash() {
    return dynamic_cast<LoadingSplash*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get());
  }
};

TEST_F(SplashTest, AssetBitmapsComeFromTheDiskOrTheArchiveByTheirExtension) {
  folder_.Write("varnel0.vrn", test_support::Archive({{"art\\packed.BMP", Plain(4, 2, 0x00FF00)},
                                                       {"art\\both.bmp", Plain(4, 2, 0x0000FF)}}));
  folder_.Write("art/both.bmp", Plain(4, 2, 0xFF0000));
  folder_.Write("art/pic.gif", "GIF89a");
  Varnel archives(true);
  ASSERT_TRUE(archives.IsOn());
  varnel = &archives;
  test_support::LogCapture log;

  std::unique_ptr<CRendererPixelMap> both(LoadAssetBitmap(Port(), "art\\both.bmp", false, false, 0));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(PixelOf(both.get(), 1, 1), 0x0000FFu) << "the archive's copy wins once the disk file is there";

  std::unique_ptr<CRendererPixelMap> keyed(LoadAssetBitmap(Port(), "art\\both.bmp", false, true, 0));
  ASSERT_NE(keyed, nullptr);
  EXPECT_TRUE(keyed->GetDesc().has_key);
  EXPECT_EQ(keyed->GetDesc().key, 0u);

  EXPECT_EQ(LoadAssetBitmap(Port(), "art\\packed.BMP", false, false, 0), nullptr) << "not on the disk";
  EXPECT_TRUE(log.Contains("ERROR: Unable to load asset: art\\packed.BMP"));
  std::unique_ptr<CRendererPixelMap> packed(LoadAssetBitmap(Port(), "art\\packed.BMP", true, false, 0));
  ASSERT_NE(packed, nullptr) << "archive only: the archive's copy";
  EXPECT_EQ(PixelOf(packed.get(), 3, 1), 0x00FF00u);

  const size_t lines = log.Count();
  for (const char* other : {"art\\pic.png", "art\\pic.Bmp", "art\\readme.txt"})
    EXPECT_EQ(LoadAssetBitmap(Port(), other, false, false, 0), nullptr) << other;
  EXPECT_EQ(log.Count(), lines) << "other extensions are not logged";

  EXPECT_EQ(LoadAssetBitmap(Port(), "art\\pic.gif", false, false, 0), nullptr) << "a damaged GIF";
  EXPECT_TRUE(log.Contains("ERROR: Unable to load asset: art\\pic.gif"));
  EXPECT_EQ(LoadAssetBitmap(Port(), "art\\none.GIF", true, false, 0), nullptr) << "GIF art is never read from the archives";
  EXPECT_TRUE(log.Contains("ERROR: Unable to load asset: art\\none.GIF"));

  // A bitmap neither the archives nor the disk hold is the reader's to name.
  EXPECT_EQ(LoadAssetBitmap(Port(), "art\\gone.bmp", true, false, 0), nullptr);
  EXPECT_TRUE(log.Contains("ReadBmpImage - Failed to load -> art\\gone.bmp"));
  EXPECT_FALSE(log.Contains("Unable to load asset: art\\gone.bmp"));
}

// Every picture the loader reads is named in the asset list, as the caller named it: bitmaps from
// the archives alone and from the disk, and GIF art.
TEST_F(SplashTest, AssetBitmapsAreNamedInTheAssetList) {
  folder_.Write("varnel0.vrn", test_support::Archive({{"art\\packed.bmp", Plain(4, 2, 0x00FF00)}}));
  folder_.Write("art/disk.bmp", Plain(4, 2, 0xFF0000));
  // A white pixel: one image of 1 by 1 whose one code is the palette's first entry.
  folder_.Write("art/dot.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                           ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                                           35));
  Varnel archives(true);
  varnel = &archives;
  static std::vector<std::string> listed;
  listed.clear();
  const ImageAssetLogger before = SetImageAssetLogger([](const char* name) { listed.emplace_back(name); });
  for (const auto& [name, archive_only] :
       {std::pair{"art\\packed.bmp", true}, {"art\\disk.bmp", false}, {"art\\dot.gif", false}}) {
    std::unique_ptr<CRendererPixelMap> picture(LoadAssetBitmap(Port(), name, archive_only, false, 0));
    EXPECT_NE(picture, nullptr) << name;
  }
  SetImageAssetLogger(before);
  EXPECT_EQ(listed, (std::vector<std::string>{"art\\packed.bmp", "art\\disk.bmp", "art\\dot.gif"}));
}

TEST_F(SplashTest, TheSplashShowsItsPictureAndTheMessageLineOnlyWhileCurrent) {
  // The picture: left half one colour, right half another.
  folder_.Write("art/loading.bmp", Bitmap(640, 480, [](int x, int) { return x < 320 ? 0x203040u : 0x405060u; }));
  varnel = &disk_;
  SIMULATION::manager_addresses.clear();
  SplashFirstEntry() = true;
  MakeCurrent("LoadingSplash");
  ASSERT_NE(Splash()->GetPictureMap(), nullptr);
  EXPECT_EQ(screen_->pixel(10, 10) & 0xFFFFFF, 0x203040u);
  EXPECT_EQ(screen_->pixel(600, 10) & 0xFFFFFF, 0x405060u);
  // The first entry asked for the log-in, whose progress and failure show on the splash as it
  // enters: the switch makes it current only afterwards.
  EXPECT_FALSE(SplashFirstEntry());
  EXPECT_TRUE(SIMULATION::manager) << "the log-in ran and found no manager to reach";
  EXPECT_STREQ(LoadingMessageLine(), "Connection to manager server failed.");
  int lettered = 0;
  for (int x = 320; x < 640; ++x)
    for (int y = 455; y < 480; ++y) lettered += (screen_->pixel(x, y) & 0xFFFFFF) == 0xa05050u;
  EXPECT_GT(lettered, 50) << "the failure is drawn at the bottom right";

  // A line of 127 characters ends 5 units from the right edge; a longer one is cut.
  const std::string long_line(200, 'W');
  ShowLoadingMessage(long_line.c_str());
  EXPECT_EQ(std::string(LoadingMessageLine()), long_line.substr(0, 127));
  int rightmost = -1;
  for (int x = 0; x < 640; ++x)
    for (int y = 455; y < 480; ++y)
      if ((screen_->pixel(x, y) & 0xFFFFFF) == 0xa05050u) rightmost = std::max(rightmost, x);
  EXPECT_GE(rightmost, 625) << "the text reaches the right edge";
  EXPECT_LT(rightmost, 635) << "and stops 5 units before it";

  MakeCurrent("GamePlayState");
  ShowLoadingMessage("Logging in...");
  EXPECT_EQ(std::string(LoadingMessageLine()), long_line.substr(0, 127)) << "not the current screen: no change";
  EXPECT_EQ(Splash()->GetPictureMap(), nullptr) << "leaving let the picture go";
}

TEST_F(SplashTest, AStillSplashIsNotComposedAgainUntilWhatItShowsChanges) {
  folder_.Write("art/loading.bmp", Plain(640, 480, 0x203040));
  varnel = &disk_;
  SIMULATION::manager_addresses.clear();
  SplashFirstEntry() = false;
  MakeCurrent("LoadingSplash");
  LoadingSplash* splash = Splash();
  ASSERT_NE(splash->GetPictureMap(), nullptr);
  // Every back buffer of the sprite layer gets the still frame once; after that a pass that
  // would draw the same frame draws nothing: a pixel put on the screen behind the splash's back
  // stays.
  const int32_t buffers = USER_INTERFACE::GetSpriteLayer()->GetFrameCount();
  for (int i = 0; i < buffers; ++i) splash->Update();
  constexpr uint32_t kMark = 0x123456;
  screen_->set_pixel(10, 10, kMark);
  for (int i = 0; i < 3; ++i) splash->Update();
  EXPECT_EQ(screen_->pixel(10, 10) & 0xFFFFFF, kMark) << "nothing changed: nothing composed";

  // A new message line is a new look: the whole frame is composed again.
  ShowLoadingMessage("Logging in...");
  EXPECT_EQ(screen_->pixel(10, 10) & 0xFFFFFF, 0x203040u);
  screen_->set_pixel(10, 10, kMark);
  splash->Update();
  EXPECT_EQ(screen_->pixel(10, 10) & 0xFFFFFF, 0x203040u) << "the second back buffer gets the new look too";

  // Entering again always composes, though the look is the same.
  for (int i = 0; i < buffers; ++i) splash->Update();
  screen_->set_pixel(10, 10, kMark);
  splash->Leave();
  splash->Enter();
  EXPECT_EQ(screen_->pixel(10, 10) & 0xFFFFFF, 0x203040u);
}

TEST_F(SplashTest, AMissingPictureLeavesTheSplashWithoutItAndClicksOnlyAskForTheLogIn) {
  varnel = &disk_;
  SIMULATION::manager_addresses.clear();
  SplashFirstEntry() = false;
  test_support::LogCapture log;
  MakeCurrent("LoadingSplash");
  EXPECT_EQ(Splash()->GetPictureMap(), nullptr);
  EXPECT_TRUE(log.Contains("ERROR: Unable to load asset: art\\loading.bmp"));
  EXPECT_FALSE(SIMULATION::manager) << "no log-in on a later entry";
  EXPECT_STREQ(LoadingMessageLine(), "welcome to Korvan") << "a later entry welcomes";

  // A click on the splash asks for the log-in, and the registered splash does not switch.
  WIDGET_EVENT click;
  click.code = kEventVAL0;
  Splash()->HandleEvent(&click);
  EXPECT_STREQ(LoadingMessageLine(), "Connection to manager server failed.");
  EXPECT_FALSE(STATE::Manager()->GetPending()) << "the registered splash hands nothing on";
}

// The mouse button reaches the splash as a key, pressed and released (the window procedure turns
// the button's messages into keys): a click tries the log-in once, and so does a key.
TEST_F(SplashTest, AClickOrAKeyOnTheSplashTriesTheLogInOnce) {
  varnel = &disk_;
  SIMULATION::manager_addresses.clear();
  SplashFirstEntry() = false;
  MakeCurrent("LoadingSplash");
  test_support::LogCapture log;
  auto tries = [&] {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find("LOGIN: Connection to manager failed.") != std::string::npos;
    return n;
  };
  KV_TranslateKey(1, 1);
  EXPECT_EQ(tries(), 1u) << "the press tries";
  KV_TranslateKey(0x8001, 1);
  EXPECT_EQ(tries(), 1u) << "the release does not";
  KV_TranslateKey('A', 1);
  KV_TranslateKey('A' | 0x8000, 1);
  EXPECT_EQ(tries(), 2u);
}

TEST_F(SplashTest, TeleportWindowStepsItsStagesAndSharesThePointerFrame) {
  // The status strip: six frames of 14 rows, each its own colour.
  static const uint32_t kFrames[6] = {0x100000, 0x200000, 0x300000, 0x400000, 0x500000, 0x600000};
  folder_.Write("art/teleport_status.bmp", Bitmap(220, 84, [](int, int y) { return kFrames[y / 14]; }));
  folder_.Write("art/teleportcover.bmp", Plain(640, 360, 0x000080));
  folder_.Write("art/visitor_cursor.bmp", Plain(48, 640, 0x808080));
  varnel = &disk_;
  TeleportStatusWindow::ResetPointerFrame();
  WINDOW owner(Port(), RECT{0, 0, 640, 480}, nullptr, 0);
  auto* window = new TeleportStatusWindow(&owner, RECT{0, 0, 640, 360}, false, 0, 0);
  auto tick = [&](int n) {
    for (int i = 0; i < n; ++i) {
      WIDGET_EVENT e;
      e.code = kEventEtex;
      window->HandleEvent(&e);
    }
  };
  PIXEL_MAP* own = window->GetOwnPixelMap();
  ASSERT_NE(own, nullptr);

  tick(1);
  EXPECT_EQ(TeleportStatusWindow::PointerFrame(), 1) << "the pointer starts from frame 1";
  IMAGE_CANVAS* cursor = USER_INTERFACE::GetCursorSprite();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->GetSource().y, 32) << "the pointer shows frame 1 of the strip";
  tick(19);
  EXPECT_EQ(window->BarWidth(), 220);
  EXPECT_EQ(window->StatusFrame(), 0);
  EXPECT_EQ(PixelOf(own, 36 + 219, 146), 0x00FF00u) << "a full green bar";
  EXPECT_EQ(PixelOf(own, 40, 130), kFrames[0]);
  EXPECT_EQ(PixelOf(own, 36, 129 + 13), kFrames[0]) << "14 rows of the frame, no more";
  EXPECT_EQ(PixelOf(own, 10, 10), 0x000080u) << "the cover";

  tick(1);
  EXPECT_EQ(window->StatusFrame(), 1);
  EXPECT_EQ(window->BarWidth(), 0);
  EXPECT_EQ(PixelOf(own, 40, 130), kFrames[1]);
  EXPECT_EQ(PixelOf(own, 40, 146), 0x000080u) << "an empty bar";
  EXPECT_EQ(TeleportStatusWindow::PointerFrame(), 21 % 20);

  // From the end of stage 5 on: the sixth frame and a full bar stay.
  tick(21 * 5 + 40);
  EXPECT_GE(window->GetStage(), 6);
  EXPECT_EQ(window->StatusFrame(), 5);
  EXPECT_EQ(window->BarWidth(), 220);
  EXPECT_EQ(PixelOf(own, 40, 130), kFrames[5]);

  // A second window shares the counter; an emergency starts at stage 6 with an empty bar.
  const int shared = TeleportStatusWindow::PointerFrame();
  auto* emergency = new TeleportStatusWindow(&owner, RECT{0, 0, 640, 360}, true, 0, 0);
  EXPECT_EQ(emergency->GetStage(), 6);
  EXPECT_EQ(emergency->StatusFrame(), 5);
  EXPECT_EQ(emergency->BarWidth(), 0);
  WIDGET_EVENT e;
  e.code = kEventEtex;
  emergency->HandleEvent(&e);
  EXPECT_EQ(TeleportStatusWindow::PointerFrame(), (shared + 1) % 20);
  EXPECT_EQ(emergency->BarWidth(), 11);

  // The tick timer runs through the dispatcher 5 ms after the last repaint.
  const int progress = emergency->GetProgress();
  now_ += TeleportStatusWindow::kTickUs;
  KERNEL::GetDispatcher()->Wake();
  KERNEL::GetDispatcher()->RunPass();
  EXPECT_EQ(emergency->GetProgress(), progress + 1);
  EXPECT_GT(window->GetProgress(), 0);
  delete emergency;
  delete window;
  EXPECT_EQ(KERNEL::GetDispatcher()->TimerCount(), 0u) << "the windows took their timers out";
}

TEST_F(SplashTest, WithoutItsPicturesTheTeleportWindowStillCountsAndLeavesThePointer) {
  varnel = &disk_;
  TeleportStatusWindow::ResetPointerFrame();
  WINDOW owner(Port(), RECT{0, 0, 640, 480}, nullptr, 0);
  TeleportStatusWindow window(&owner, RECT{0, 0, 640, 360}, false, 0, 0);
  WIDGET_EVENT e;
  e.code = kEventEtex;
  for (int i = 0; i < 3; ++i) window.HandleEvent(&e);
  EXPECT_EQ(window.GetProgress(), 3);
  EXPECT_EQ(TeleportStatusWindow::PointerFrame(), 0) << "no pointer strip: the pointer stays";
  EXPECT_EQ(PixelOf(window.GetOwnPixelMap(), 36 + 32, 146), 0x00FF00u) << "the bar draws without pictures";
}

// The window gives back only the counts of its timer that are its own: another holder's count
// keeps the timer alive after the window has gone.
TEST_F(SplashTest, TheTeleportWindowLetsGoOfOnlyItsOwnCountsOfItsTimer) {
  varnel = &disk_;
  WINDOW owner(Port(), RECT{0, 0, 640, 480}, nullptr, 0);
  REF_HANDLE<TIMER_HANDLER> held;
  {
    TeleportStatusWindow window(&owner, RECT{0, 0, 640, 360}, false, 0, 0);
    held = window.GetTimer();
    ASSERT_TRUE(held);
  }
  EXPECT_EQ(held->GetCount(), 1) << "the holder's count alone";
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Unregister(held.Get());
}

}  // namespace
