// The nerve center's camera over the shipped camp, in the real client under Xvfb: entering the
// nerve center, CENTER on ann's rover (selected with Control-U) and CENTER on the nerve center's
// row of the buildings list each put the object in the middle of the 3D view, though the camp's
// ground lies 8250 above the world's zero. The middle of the view shows the object: the pointer
// there picks it (the brackets drawn around what the pointer picks stand about the middle), and
// the followed rover's blue ring lies about the middle. Each screenshot is kept as
// <build>/nerve_center_view_<step>.ppm (nerve_center_view_direct3d_<step>.ppm with the Direct3D
// renderer). And the way in: ann walks into the nerve center's door.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/camp_view_spots.h"
#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/wait_limit.h"
#include "support/window_pictures.h"

namespace {

using test_support::Picture;
using test_support::WIRE;

using app_test::SelectionBracket;
using app_test::SPOT;
using app_test::SpotOf;
using app_test::SpotText;
constexpr int kMiddleX = app_test::kCampMiddleX, kMiddleY = app_test::kCampMiddleY;
constexpr int kNear = app_test::kCampNear;
// The nerve center's row of the buildings list, the only row: its name.
struct SPOT_AT {
  int x, y;
};
constexpr SPOT_AT kCenterRow{500, 292};

// The followed rover's ring.
bool FollowRing(uint32_t c) { return test_support::Near(c, 0x0000CC, 40); }

// How many pixels of the area pass the test.
int CountIn(const Picture& p, int left, int top, int width, int height, const std::function<bool(uint32_t)>& test) {
  int n = 0;
  if (p.size() != static_cast<size_t>(app_test::kWidth * app_test::kHeight)) return 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) n += test(p[static_cast<size_t>(y * app_test::kWidth + x)]);
  return n;
}
// The command buttons' CENTER, enabled: its green body.
bool CenterButtonShown(const Picture& p) {
  return CountIn(p, 580, 32, 52, 16, [](uint32_t c) { return test_support::Near(c, 0x295441, 24); }) > 300;
}
// The buildings list with the nerve center's row: its blue dome beside the row.
bool BuildingsListShown(const Picture& p) {
  return CountIn(p, 565, 285, 50, 35, [](uint32_t c) { return (c & 0xFF) > 180 && (c >> 16) < 140; }) > 100;
}

// The renderer: the shipped software renderer, or Direct3D.
class NerveCenterView : public app_test::ScriptedClientGame, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("nerve_center_view_test_")); }

  // Ann arrived in her camp with her nerve center built, the keyboard's focus on the game window.
  void Arrive() {
    world_.nerve_center_built = true;
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    const std::string direct3d =
        "kv_add_property_set video_user_settings {\n  {level med}\n  {display_device 1000}\n  {hardware_on true}\n"
        "  {start_in_main_device true}\n}\n";
    ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript() + (GetParam() ? direct3d : "")));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
    ASSERT_NO_FATAL_FAILURE(Focus());
    ASSERT_TRUE(WaitForLog("setting nerve center for region ")) << Log();
    EXPECT_TRUE(WaitForLog(GetParam() ? "drawing with the Direct3D renderer" : "drawing with the software renderer"));
  }
  // The region server puts her inside it.
  void Enter() {
    ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(43).Id(world_.player).Id(world_.center)));
    ASSERT_TRUE(WaitForLog("PLAYER ENTERING NERVE CENTER ")) << Log();
  }
  // The command buttons' CENTER (at 576, 30, 60 by 20), once they show it; the pointer stays there,
  // clear of the view's edges.
  void ClickCenter() {
    ASSERT_TRUE(ShootUntil(CenterButtonShown).size() > 0);
    ASSERT_NO_FATAL_FAILURE(ClickAt(606, 40));
  }
  // Screenshots until the spot of the pixels passing `test` below the labels is large enough and
  // lies within `near` pixels of the view's middle (or the wait a loaded machine needs has
  // passed); the last one, kept under `step`, and its spot.
  SPOT SpotUntil(const std::function<bool(uint32_t)>& test, int least, int near, const std::string& step) {
    SPOT spot;
    const Picture shot = ShootUntil([&](const Picture& p) {
      spot = SpotOf(p, test, app_test::kCampLabelsBottom);
      return app_test::AboutTheMiddle(spot, least, near);
    });
    KeepShot("nerve_center_view_" + std::string(GetParam() ? "direct3d_" : "") + step, shot);
    return spot;
  }
  // The pointer at the view's middle, where it picks what lies there.
  void PointAtTheMiddle() { ASSERT_NO_FATAL_FAILURE(PointTo(kMiddleX, kMiddleY)); }
};

TEST_P(NerveCenterView, UnderXvfbEnteringAndCenterPutTheObjectInTheMiddleOfTheView) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  // The pointer waits in the view's middle: the camp camera scrolls while it stands at an edge.
  ASSERT_NO_FATAL_FAILURE(Arrive());
  ASSERT_NO_FATAL_FAILURE(PointAtTheMiddle());
  ASSERT_NO_FATAL_FAILURE(Enter());
  // Entering: the nerve center, selected (Control-B: the camp's buildings) to show its brackets.
  Xdotool({"key", "ctrl+b"});
  SPOT spot = SpotUntil(SelectionBracket, 8, kNear, "entered");
  EXPECT_GE(spot.pixels, 8) << "no brackets of the nerve center in the view";
  EXPECT_LE(std::abs(spot.x - kMiddleX), kNear) << "entering: the nerve center's brackets, " << SpotText(spot);
  EXPECT_LE(std::abs(spot.y - kMiddleY), kNear) << "entering: the nerve center's brackets, " << SpotText(spot);

  // CENTER on the rover that Control-U selects: the view follows it, its blue ring about it.
  Xdotool({"key", "ctrl+u"});
  ASSERT_NO_FATAL_FAILURE(ClickCenter());
  spot = SpotUntil(FollowRing, 30, kNear, "rover");
  EXPECT_GE(spot.pixels, 30) << "no followed rover's ring in the view";
  EXPECT_LE(std::abs(spot.x - kMiddleX), kNear) << "CENTER on the rover: its ring, " << SpotText(spot);
  EXPECT_LE(std::abs(spot.y - kMiddleY), kNear) << "CENTER on the rover: its ring, " << SpotText(spot);

  // The nerve center's row of the buildings list (F5) selected, then CENTER: back over it.
  Xdotool({"key", "F5"});
  const Picture list = ShootUntil([](const Picture& p) { return BuildingsListShown(p); });
  KeepShot(std::string("nerve_center_view_") + (GetParam() ? "direct3d_" : "") + "list", list);
  ASSERT_TRUE(BuildingsListShown(list)) << "F5 opened no buildings list";
  ASSERT_NO_FATAL_FAILURE(ClickAt(kCenterRow.x, kCenterRow.y));
  ASSERT_NO_FATAL_FAILURE(ClickCenter());
  spot = SpotUntil(SelectionBracket, 8, kNear, "row");
  EXPECT_GE(spot.pixels, 8) << "no brackets of the nerve center in the view";
  EXPECT_LE(std::abs(spot.x - kMiddleX), kNear) << "CENTER on its row: the nerve center's brackets, " << SpotText(spot);
  EXPECT_LE(std::abs(spot.y - kMiddleY), kNear) << "CENTER on its row: the nerve center's brackets, " << SpotText(spot);
  EXPECT_EQ(SpotOf(Shoot(), FollowRing).pixels, 0) << "the rover is followed no more";
}

// Ann walks into her nerve center's door on the shipped data: she stands west of it, facing its
// door, and walks (Up held) towards it. Once she stands in the door's zone the client asks the
// region server to let her in (43 with the nerve center's id); the server does, and the camp view's
// camera flies over the camp: the nerve center (selected with Control-B) in the middle of the view,
// and Up, held there, carries the camera forward over the camp, the nerve center falling behind.
// The screenshots are kept as <build>/nerve_center_door_<step>.ppm (the door ahead, entered, flown).
class NerveCenterDoor : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("nerve_center_door_test_")); }
};

TEST_F(NerveCenterDoor, UnderXvfbAnnWalksIntoHerNerveCentersDoorAndTheCampViewFliesOverTheCamp) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  using test_support::ScriptedWorld;
  world_.nerve_center_built = true;
  // 1500 west of its centre, on the line through its door, heading east.
  world_.ann_at[0] = ScriptedWorld::kCenterAt[0] - 1500;
  world_.ann_at[1] = ScriptedWorld::kCenterAt[1];
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(WaitForLog("setting nerve center for region ")) << Log();
  // The pointer waits in the view's middle: the camp camera scrolls while it stands at an edge.
  ASSERT_NO_FATAL_FAILURE(PointTo(kMiddleX, kMiddleY));

  KeepShot("nerve_center_door_ahead", ShootUntil(PlayViewUp));

  // She walks up to the door: the client asks to enter.
  ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", "Up"}));
  const std::string asked = world_.peer.NextOfType("region", 43);
  ASSERT_NO_FATAL_FAILURE(Xdotool({"keyup", "Up"}));
  ASSERT_EQ(asked, std::string(WIRE(43).Id(world_.center))) << "ann did not ask to enter\n" << Log();
  EXPECT_TRUE(WaitForLog("ENTERING THE NERVE CENTER")) << Log();

  // The region server lets her in: the camp camera over the nerve center.
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(43).Id(world_.player).Id(world_.center)));
  ASSERT_TRUE(WaitForLog("PLAYER ENTERING NERVE CENTER ")) << Log();
  Xdotool({"key", "ctrl+b"});
  SPOT spot;
  Picture shot = ShootUntil([&](const Picture& p) {
    spot = app_test::BracketSpotOf(p);
    return spot.pixels >= 8 && std::abs(spot.x - kMiddleX) <= kNear && std::abs(spot.y - kMiddleY) <= kNear;
  });
  KeepShot("nerve_center_door_entered", shot);
  ASSERT_GE(spot.pixels, 8) << "no brackets of the nerve center in the view\n" << Log();
  EXPECT_LE(std::abs(spot.x - kMiddleX), kNear) << "entering: the nerve center's brackets, " << SpotText(spot);
  EXPECT_LE(std::abs(spot.y - kMiddleY), kNear) << "entering: the nerve center's brackets, " << SpotText(spot);

  // Up held in the nerve center flies the camera on over the camp: the nerve center's brackets
  // leave the middle of the view.
  const SPOT entered = spot;
  auto moved = [&] { return spot.pixels == 0 || std::max(std::abs(spot.x - entered.x), std::abs(spot.y - entered.y)) > 2 * kNear; };
  ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", "Up"}));
  shot = ShootUntil([&](const Picture& p) {
    spot = app_test::BracketSpotOf(p);
    return moved();
  });
  ASSERT_NO_FATAL_FAILURE(Xdotool({"keyup", "Up"}));
  KeepShot("nerve_center_door_flown", shot);
  EXPECT_TRUE(moved()) << "the camera did not fly on: the nerve center's brackets, " << SpotText(spot);
}

INSTANTIATE_TEST_SUITE_P(Renderers, NerveCenterView, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Direct3D" : "Software"; });

}  // namespace
