// The interface surface: counted loading of the cursors, the cursor modes, the view rectangles,
// and the cursor drawn at the pointer on the display's surface.
#include "korvan_client/ui/user_interface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gui/event_routing.h"
#include "gui/gui_input.h"
#include "gui/pixel_map.h"
#include "gui/widget.h"
#include "gui/renderer_draw_port.h"
#include "gui/window.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/ui/scroll_panel.h"
#include "korvan_scene/display.h"
#include "platform/surface.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class InterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KORVAN_HEADLESS", "1", 1);
    fs::create_directories("art");
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAN_FIXTURES_DIR) / ".." / ".." / "data" / "art"))
      if (entry.path().extension() == ".bmp") fs::copy_file(entry.path(), fs::path("art") / entry.path().filename());
    DISPLAY::Acquire("Korvan: interface test", "Korvan: interface test", nullptr, DISPLAY_RECT{0, 0, 640, 360}, false);
    ASSERT_NE(DISPLAY::GetCamera(), nullptr);
  }
  void TearDown() override {
    while (USER_INTERFACE::UseCount() > 0) USER_INTERFACE::Release();
    SetCursorMode(0);
    SetMousePosition(0, 0);
    DISPLAY::Release();
  }
  test_support::TempWorkingFolder folder_;
};

TEST_F(InterfaceTest, OnlyTheFirstLoadBuildsAndOnlyTheLastReleaseFrees) {
  test_support::LogCapture log;
  fs::remove("art/c_help.bmp");
  LoadCursors();
  IMAGE_CANVAS* cursor = USER_INTERFACE::GetCursorSprite();
  ASSERT_NE(cursor, nullptr);
  ASSERT_NE(USER_INTERFACE::GetScreenDrawPort(), nullptr);
  ASSERT_NE(USER_INTERFACE::GetTooltipBox(), nullptr);
  for (int i = 0; i < kCursorImageCount; ++i)
    EXPECT_EQ(USER_INTERFACE::GetCursorImage(i) == nullptr, i == 7) << kCursorImageNames[i];
  EXPECT_TRUE(log.Contains("ERROR: Unable to load asset: art\\c_help.bmp"));
  EXPECT_EQ(USER_INTERFACE::GetCursorImage(-1), nullptr);
  EXPECT_EQ(USER_INTERFACE::GetCursorImage(kCursorImageCount), nullptr);
  // The cursor starts as the selector, its hot spot at the pointer.
  EXPECT_EQ(cursor->GetImage(), USER_INTERFACE::GetCursorImage(0));
  EXPECT_EQ(cursor->GetOffset().x, -15);
  EXPECT_EQ(cursor->GetOffset().y, -12);

  const size_t lines = log.Count();
  LoadCursors();  // loads nothing
  EXPECT_EQ(log.Count(), lines);
  EXPECT_EQ(USER_INTERFACE::GetCursorSprite(), cursor);
  USER_INTERFACE::Release();
  EXPECT_EQ(USER_INTERFACE::GetCursorSprite(), cursor);
  EXPECT_NE(USER_INTERFACE::GetCursorImage(0), nullptr);
  USER_INTERFACE::Release();
  EXPECT_EQ(USER_INTERFACE::GetCursorSprite(), nullptr);
  EXPECT_EQ(USER_INTERFACE::GetSpriteLayer(), nullptr);
  EXPECT_EQ(USER_INTERFACE::GetCursorImage(0), nullptr);
  USER_INTERFACE::Release();  // without a load: nothing
  EXPECT_EQ(USER_INTERFACE::UseCount(), 0);

  // A mode whose image is missing shows nothing.
  LoadCursors();
  SetCursorMode(31);
  EXPECT_EQ(USER_INTERFACE::GetCursorSprite()->GetImage(), nullptr);
}

TEST_F(InterfaceTest, CursorModesGiveImageHotSpotFrameAndPick) {
  LoadCursors();
  struct Case {
    int mode;
    int image;
    POINT hot_spot;
    RECT frame;  // source position and size
    bool pick;
  };
  const Case cases[] = {
      {0, 0, {15, 12}, {0, 0, 31, 25}, false},
      {1, 2, {12, 13}, {0, 0, 25, 27}, true},
      {4, 1, {0, 0}, {0, 0, 16, 16}, false},
      {40, 1, {0, 0}, {0, 0, 16, 16}, false},   // any mode above 33: the pointer
      {-3, 1, {0, 0}, {0, 0, 16, 16}, false},   // and below 0
      {6, 10, {0, 0}, {20, 0, 20, 20}, true},
      {11, 12, {10, 9}, {0, 0, 22, 25}, true},
      {14, 14, {0, 0}, {0, 0, 20, 20}, true},
      {13, 14, {0, 0}, {0, 0, 20, 20}, false},
      {19, 15, {0, 0}, {22, 20, 22, 20}, false},
      {25, 15, {0, 0}, {22, 80, 22, 20}, false},
      {27, 16, {0, 0}, {23, 0, 23, 22}, true},
      {28, 17, {0, 0}, {0, 0, 23, 22}, false},
      {30, 6, {15, 12}, {0, 0, 31, 25}, true},
      {33, 3, {12, 13}, {0, 0, 25, 27}, true},
  };
  IMAGE_CANVAS* cursor = USER_INTERFACE::GetCursorSprite();
  for (const Case& c : cases) {
    SetCursorMode(c.mode);
    EXPECT_EQ(GetCursorMode(), c.mode);
    EXPECT_EQ(GetObjectPickFlag(), c.pick) << c.mode;
    EXPECT_EQ(cursor->GetImage(), USER_INTERFACE::GetCursorImage(c.image)) << c.mode;
    EXPECT_EQ(cursor->GetOffset().x, -c.hot_spot.x) << c.mode;
    EXPECT_EQ(cursor->GetOffset().y, -c.hot_spot.y) << c.mode;
    EXPECT_EQ(cursor->GetSource().x, c.frame.x) << c.mode;
    EXPECT_EQ(cursor->GetSource().y, c.frame.y) << c.mode;
    EXPECT_EQ(cursor->GetWidth(), c.frame.width) << c.mode;
    EXPECT_EQ(cursor->GetHeight(), c.frame.height) << c.mode;
  }
}

TEST(ViewRects, NextViewSizeCyclesThroughTheSevenRows) {
  const RECT rows[7] = {{0, 0, 640, 360},   {0, 0, 447, 360},  {15, 20, 420, 320}, {30, 40, 380, 280},
                        {45, 60, 350, 240}, {60, 80, 320, 200}, {75, 100, 290, 160}};
  ASSERT_EQ(GetViewSizeIndex(), 0);
  for (int i = 0; i < 14; ++i) {
    const RECT r = GetViewSizeRect();
    const RECT& e = rows[i % 7];
    EXPECT_TRUE(r.x == e.x && r.y == e.y && r.width == e.width && r.height == e.height) << i;
    NextViewSize();
  }
  EXPECT_EQ(GetViewSizeIndex(), 0);
  EXPECT_EQ(GetFullViewRect().width, 640);
  EXPECT_EQ(GetPanelViewRect().width, 447);
  EXPECT_EQ(GetPanelViewRight(), 447);
}

TEST_F(InterfaceTest, TheSplashDrawsTheCursorAtThePointerAndPutsBackWhatItCovered) {
  LoadCursors();
  REF_HANDLE<LoadingSplash> splash(new LoadingSplash("art\\loading.bmp", REF_HANDLE<STATE>()));
  platform::Surface* screen = DISPLAY::GetPrimarySurface();
  const uint16_t green = platform::rgb565(0, 255, 0);
  struct Step {
    int x, y;
  };
  for (const Step& s : {Step{100, 100}, Step{300, 200}, Step{305, 200}, Step{0, 0}}) {
    SetMousePosition(s.x, s.y);
    GuiRoutePointerEvent(GetPointerPosition(), 0, 0);
    splash->Update();
    // The selector's centre dot is on the pointer; its ring 7 units out; nothing 13 units out.
    EXPECT_EQ(screen->pixel16(s.x, s.y), green) << s.x;
    EXPECT_EQ(screen->pixel16(s.x + 7, s.y), green) << s.x;
    if (s.x >= 13) {
      EXPECT_EQ(screen->pixel16(s.x - 13, s.y), 0) << s.x;
    }
    EXPECT_EQ(screen->pixel16(100, 100) == green, s.x == 100) << "the old place is clean again";
  }
}

// The project's own widget art (data/art, drawn by tools/make_widget_art.py) loads, and the
// insertion marker is drawn from it while a row is dragged over a panel.
TEST_F(InterfaceTest, ThePanelsInsertionMarkerAndTheCampMarkArtComeFromTheProjectsArt) {
  test_support::LogCapture log;
  LoadCursors();
  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  auto* window = new WINDOW(port, RECT{0, 0, 640, 480}, nullptr, 0);
  auto* mark = new KorvanGuiCampMark(window, RECT{12, 206, 161, 10}, nullptr, 0);
  ASSERT_NE(mark->GetArt(), nullptr);
  EXPECT_EQ(mark->GetArt()->NominalHeight(), 20) << "normal and hover looks, 10 rows each";
  auto* panel = new ScrollPanel(false, window, RECT{100, 50, 200, 100}, nullptr, 0);
  ASSERT_NE(panel->GetMarkerImage(), nullptr);
  new ListRow(panel, RECT{0, 0, 150, 20}, panel->InputFace(), 0);
  panel->Relayout();
  WIDGET_EVENT enter;
  enter.code = kEventDENT;
  enter.y = 50 + 6;  // on the upper half of the only row: the marker stands above it, at y 50
  panel->DispatchEvent(&enter);
  panel->Draw(port, panel->GetFrame());
  port->Flush();
  platform::Surface* screen = DISPLAY::GetCameraSurface();
  ASSERT_NE(screen, nullptr);
  const uint16_t red = platform::rgb565(255, 0, 0);
  EXPECT_EQ(screen->pixel16(102, 52), red) << "the left cap";
  EXPECT_EQ(screen->pixel16(200, 52), red) << "the line between the caps";
  EXPECT_EQ(screen->pixel16(297, 52), red) << "the right cap, after the 192-long line";
  EXPECT_EQ(screen->pixel16(200, 50), 0) << "the line is 2 high, 2 below the marker's top";
  EXPECT_FALSE(log.Contains("Unable to load asset"));
  EXPECT_FALSE(log.Contains("ReadBmpImage - Failed to load"));
  delete window;
}

// Within the sprite layer's clip the cursor puts back the very pixels it covered, with nothing
// repainted between frames (the splash above repaints everything, so it cannot tell). Outside
// the clip nothing is saved: the game-play screens clip the layer to the panel they do not
// repaint, and the view under the rest is drawn anew each frame.
TEST_F(InterfaceTest, WithinTheLayersClipTheCursorPutsBackTheVeryPixelsItCovered) {
  LoadCursors();
  // The surface the interface draws into (the frame the display presents).
  platform::Surface* screen = DISPLAY::GetCameraSurface();
  ASSERT_NE(screen, nullptr);
  auto pattern = [](int x, int y) { return static_cast<uint16_t>((x * 31 + y * 17) | 0x0801); };
  const uint16_t green = platform::rgb565(0, 255, 0);
  auto frame_at = [&](int x, int y) {
    SetMousePosition(x, y);
    GuiRoutePointerEvent(GetPointerPosition(), 0, 0);
    USER_INTERFACE::BeginFrame();
    USER_INTERFACE::EndFrame();
  };
  auto paint = [&] {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) screen->set_pixel16(x, y, pattern(x, y));
  };
  auto whole_around = [&](int cx, int cy) {
    for (int y = cy - 20; y < cy + 20; ++y)
      for (int x = cx - 20; x < cx + 20; ++x)
        if (screen->pixel16(x, y) != pattern(x, y)) return false;
    return true;
  };
  USER_INTERFACE::GetSpriteLayer()->SetClip(RECT{0, 0, 640, 480});
  paint();
  frame_at(100, 100);
  ASSERT_EQ(screen->pixel16(100, 100), green);
  frame_at(300, 200);
  EXPECT_EQ(screen->pixel16(300, 200), green);
  EXPECT_TRUE(whole_around(100, 100)) << "the old place is put back from the saved pixels";

  // The comm panel's clip: a cursor over the view above it is drawn but not saved.
  USER_INTERFACE::GetSpriteLayer()->SetClip(RECT{0, 360, 640, 120});
  frame_at(300, 420);
  paint();
  frame_at(100, 100);
  frame_at(300, 420);
  EXPECT_FALSE(whole_around(100, 100)) << "outside the clip nothing was saved to put back";
  frame_at(500, 420);
  EXPECT_TRUE(whole_around(300, 420));
  USER_INTERFACE::GetSpriteLayer()->SetClip(RECT{0, 0, 0, 0});
}

}  // namespace
