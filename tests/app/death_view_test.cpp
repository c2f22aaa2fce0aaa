// The local player's death in the real client under Xvfb, in the scripted world: ann arrives at a
// place, then the region server reports her destroyed; the camera circles her body while it fades, and after the
// ten seconds of the death view the client asks for the emergency teleport home, still running.
// Played at several places and in both views. With the options window open, the pointer over it
// stays the plain arrow while she dies, is sent home and teleports. The screenshots are kept in the
// build tree (death_view_<case>.ppm).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using app_test::Picture;
using test_support::WIRE;

bool WholeShot(const Picture& p) { return p.size() == static_cast<size_t>(app_test::kWidth * app_test::kHeight); }

// The avatars' violet pixels in the 3D view (above the control panel).
int VioletPixels(const Picture& p) {
  if (!WholeShot(p)) return -1;
  int n = 0;
  for (int y = 0; y < 340; ++y)
    for (int x = 0; x < app_test::kWidth; ++x) n += app_test::Violet(p[static_cast<size_t>(y * app_test::kWidth + x)]);
  return n;
}

// How many pixels of the 3D view are not black: the dead player's view keeps showing the world.
int LitPixels(const Picture& p) {
  if (!WholeShot(p)) return -1;
  int n = 0;
  for (int y = 0; y < 340; ++y)
    for (int x = 0; x < app_test::kWidth; ++x) n += (p[static_cast<size_t>(y * app_test::kWidth + x)] & 0xF0F0F0) != 0;
  return n;
}

struct Place {
  const char* name;
  float x, y;
  bool third_person;
};

class DeathView : public app_test::ScriptedClientGame, public ::testing::WithParamInterface<Place> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("death_view_test_")); }
  static fs::path Keep(const std::string& step, const Picture& p) { return KeepShot("death_view_" + step, p); }
};

TEST_P(DeathView, UnderXvfbTheKilledPlayerFadesAndIsSentHomeWithoutACrash) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const Place& place = GetParam();
  // The region's data tree puts ann at the place, facing +x.
  world_.ann_at[0] = place.x;
  world_.ann_at[1] = place.y;
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  auto& peer = world_.peer;
  if (place.third_person) {
    // Third person: ann's own figure joins bob's in front of the camera.
    const int first = VioletPixels(Shoot());
    Picture shot;
    for (int presses = 0; presses < 3 && VioletPixels(shot) <= first * 3 / 2 + 200; ++presses) {
      Xdotool({"key", "v"});
      shot = ShootUntil([first](const Picture& p) { return VioletPixels(p) > first * 3 / 2 + 200; },
                        std::chrono::seconds(30));
    }
    Keep(std::string(place.name) + "_alive", shot);
    ASSERT_GT(VioletPixels(shot), first * 3 / 2 + 200) << "no third-person view\n" << Log();
  }

  // Message 6 with her own id: she is killed. The death view runs ten seconds on the client's
  // clock, then the client asks for the emergency teleport home: [30][home region][1].
  ASSERT_TRUE(peer.SendMessage("region", WIRE(6).U8(0).Id(world_.player)));
  const Picture dying = ShootUntil([](const Picture& p) { return LitPixels(p) > 0; });
  const fs::path kept = Keep(std::string(place.name) + "_dying", dying);
  const std::string home = peer.NextOfType("region", 30, 90000);
  EXPECT_EQ(home, std::string(WIRE(30).Id(world_.region).U8(1))) << peer.last << "\n" << Log();
  EXPECT_NE(Log().find("EMERGENCY TELEPORT ACTIVATED!"), std::string::npos);
  // The client is still there: it did not end, and its window still draws the world.
  EXPECT_EQ(Ended(200), -1) << Log();
  EXPECT_GT(pid_, 0) << "the client ended\n" << Read(root_ / "output.txt");
  EXPECT_GT(LitPixels(dying), app_test::kWidth * 340 / 2) << "a black view while dying (picture in " << kept << ")";
  const Picture after = Shoot();
  Keep(std::string(place.name) + "_sent_home", after);
  EXPECT_GT(LitPixels(after), app_test::kWidth * 340 / 2) << "a black view after the death";
}

// The places where the fade of the fallen player's figure once brought the client down, and the
// origin, where it did not.
INSTANTIATE_TEST_SUITE_P(Places, DeathView,
                         ::testing::Values(Place{"at_200_0", 200, 0, false}, Place{"at_1000_500", 1000, 500, false},
                                           Place{"at_minus_300_0_third_person", -300, 0, true},
                                           Place{"at_origin_third_person", 0, 0, true}),
                         [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

// The pointer over the options window while ann dies and is sent home, and over the key question
// while she teleports: a window in front of the play view takes the pointer, so it stays the plain
// arrow there (the play view's green sight belongs to the view alone). The screenshots are kept as
// death_view_pointer_<step>.ppm.
class PointerOverWindows : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("death_view_pointer_")); }
  static fs::path Keep(const std::string& step, const Picture& p) { return KeepShot("death_view_pointer_" + step, p); }

  // The pointer's looks with its hot spot at x, y: the plain arrow's white inside lies right of and
  // below the hot spot, the sight's green lines cross it.
  struct Looks {
    int arrow = 0, sight = 0;
  };
  static Looks LooksAt(const Picture& p, int x, int y) {
    Looks l;
    if (!WholeShot(p)) return l;
    for (int dy = -12; dy <= 20; ++dy)
      for (int dx = -12; dx <= 12; ++dx) {
        const uint32_t c = p[static_cast<size_t>((y + dy) * app_test::kWidth + x + dx)];
        if (dx >= 0 && dy >= 0 && (c & 0xF0F0F0) == 0xF0F0F0) ++l.arrow;
        if (dy <= 12 && test_support::Near(c, 0x00FF00)) ++l.sight;
      }
    return l;
  }
  // The pointer led to x, y, and the screen once a pointer shows there.
  Picture PointerAt(int x, int y, const std::string& step) {
    PointTo(x, y);
    const Picture p = ShootUntil([&](const Picture& shot) {
      const Looks l = LooksAt(shot, x, y);
      return l.arrow >= 10 || l.sight >= 10;
    });
    Keep(step, p);
    return p;
  }
  void ExpectArrow(int x, int y, const std::string& step) {
    const Picture p = PointerAt(x, y, step);
    const Looks l = LooksAt(p, x, y);
    EXPECT_GE(l.arrow, 10) << step << ": no plain arrow (picture in death_view_pointer_" << step << ".ppm)";
    EXPECT_LT(l.sight, 10) << step << ": the sight over the window (picture in death_view_pointer_" << step << ".ppm)";
  }
};

TEST_F(PointerOverWindows, UnderXvfbAWindowInFrontKeepsThePlainArrowThroughDeathAndTeleports) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  auto& peer = world_.peer;
  // Escape opens the options window; its VIDEO button (on the main page at 229, 111) the video
  // page, whose plain ground between the Shadows box and the Fogging label takes the pointer.
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
  ASSERT_TRUE(WaitForLog("Enter Options")) << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(229 + 33 + 37, 111 + 15 + 10));
  constexpr int kPageX = 95, kPageY = 20;
  constexpr int kPlainX = 300, kPlainY = 150;
  ExpectArrow(kPlainX, kPlainY, "video_page");

  // Killed, and after the death view sent home to her camp: the region server lets her go and the
  // manager hands her over to it again.
  ASSERT_TRUE(peer.SendMessage("region", WIRE(6).U8(0).Id(world_.player)));
  ASSERT_TRUE(WaitForLog("I've been killed")) << Log();
  ExpectArrow(kPlainX + 4, kPlainY + 4, "video_page_killed");
  ASSERT_EQ(peer.NextOfType("region", 30, 90000), std::string(WIRE(30).Id(world_.region).U8(1))) << peer.last << Log();
  const int left = CountInLog("teleporting...");
  ASSERT_TRUE(peer.SendMessage("region", WIRE(30).U8(0).Id(world_.player).U8(0).Id(world_.region)));
  ASSERT_TRUE(WaitForMore("teleporting...", left, 30000)) << Log();
  ASSERT_NO_FATAL_FAILURE(ArriveOver("home", world_.region, world_.Tree()));
  ExpectArrow(kPlainX, kPlainY, "video_page_sent_home");

  // The controls page: the "Turn left" row (the fourth, 15 high from 104) given Q asks whether to
  // take it from "Next weapon"; the question (its red frame's top edge at 193 to 208, its black
  // inside below) takes the pointer while a camp claim teleports her to the second region.
  ASSERT_NO_FATAL_FAILURE(ClickAt(kPageX + 261 + 37, kPageY + 20 + 10));
  ASSERT_NO_FATAL_FAILURE(ClickAt(kPageX + 200, 104 + 45 + 7));
  ASSERT_NO_FATAL_FAILURE(PointTo(kPageX + 200, 104 + 45 + 7));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "q"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  auto question = [](const Picture& p) {
    int red = 0;
    for (int x = 320 - 100; WholeShot(p) && x < 320 + 100; ++x)
      red += test_support::Near(p[static_cast<size_t>(200 * app_test::kWidth + x)], 0xFF0000);
    return red > 150;
  };
  ASSERT_TRUE(question(ShootUntil(question))) << "no key question\n" << Log();
  constexpr int kInsideX = 215, kInsideY = 212;
  ExpectArrow(kInsideX, kInsideY, "key_question");
  ASSERT_TRUE(peer.SendMessage("manager", world_.ClaimAnswer()));
  ASSERT_EQ(peer.NextOfType("home", 30), world_.ChannelRequest()) << peer.last << Log();
  const int went = CountInLog("teleporting...");
  ASSERT_TRUE(peer.SendMessage("home", world_.Release()));
  ASSERT_TRUE(WaitForMore("teleporting...", went, 30000)) << Log();
  ASSERT_NO_FATAL_FAILURE(ArriveOver("second", world_.second_region, world_.SecondTree()));
  ExpectArrow(kInsideX + 4, kInsideY + 4, "key_question_teleported");
}

// The unit-order keys during the death view: ann's rover, selected by Control-U, takes her hold
// position order (Control-H, 63) while she lives. Killed, none of the keys that send an order or a
// command at once sends anything until the client asks for the emergency teleport home ([30] home,
// 1): Control-H, Control-X (cease fire, 11), Control-R (retreat, 66), Control-S (sentry, 59),
// Control-W (fire at will, 12), Control-G (regroup, 65), Control-2 (the rover made unit group 2,
// 119) and Q (the second blaster she carries asked for, 25). Back in her camp, Control-U and
// Control-R order the rover's retreat, and Q asks for her second blaster.
class DeadOrders : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("death_view_orders_")); }
};

TEST_F(DeadOrders, UnderXvfbAKilledPlayersOrderKeysSendNothingUntilSheIsHomeAgain) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.second_weapon_carried = true;
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  auto& peer = world_.peer;
  // The rover selected and ordered (a loaded machine may miss a key).
  const auto order_rover = [&](const char* key, uint8_t type) {
    std::string sent;
    for (int tries = 0; tries < 3 && sent.empty(); ++tries) {
      Xdotool({"key", "ctrl+u"});
      Xdotool({"key", key});
      sent = peer.NextOfType("region", type, 10000);
    }
    return sent;
  };
  ASSERT_EQ(order_rover("ctrl+h", 63), world_.HoldPosition()) << "the living player's order\n" << Log();

  ASSERT_TRUE(peer.SendMessage("region", WIRE(6).U8(0).Id(world_.player)));
  ASSERT_TRUE(WaitForLog("I've been killed")) << Log();
  for (const char* key : {"ctrl+h", "ctrl+x", "ctrl+r", "ctrl+s", "ctrl+w", "ctrl+g", "ctrl+2", "q"})
    Xdotool({"key", key});
  KeepShot("death_view_orders_dead", Shoot());
  std::string home;
  const std::string said = peer.TypesUntil("region", 30, home, 90000);
  EXPECT_EQ(home, std::string(WIRE(30).Id(world_.region).U8(1))) << "no emergency teleport\n" << Log();
  for (const uint8_t order : {63, 11, 66, 59, 12, 65, 119, 25})
    EXPECT_EQ(said.find(static_cast<char>(order)), std::string::npos)
        << "the dead player's order " << unsigned{order} << " was sent\n" << Log();

  ASSERT_TRUE(peer.SendMessage("region", WIRE(30).U8(0).Id(world_.player).U8(0).Id(world_.region)));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  ASSERT_NO_FATAL_FAILURE(ArriveOver("home", world_.region, world_.Tree()));
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view at home\n" << Log();
  KeepShot("death_view_orders_home", Shoot());
  // On the new link the orders go to the camp's server again.
  std::string sent;
  for (int tries = 0; tries < 3 && sent.empty(); ++tries) {
    Xdotool({"key", "ctrl+u"});
    Xdotool({"key", "ctrl+r"});
    sent = peer.NextOfType("home", 66, 10000);
  }
  EXPECT_EQ(sent, std::string(WIRE(66).Id(world_.rover))) << "no order once home again\n" << Log();
  std::string asked;
  for (int tries = 0; tries < 3 && asked.empty(); ++tries) {
    Xdotool({"key", "q"});
    asked = peer.NextOfType("home", 25, 10000);
  }
  EXPECT_EQ(asked, std::string(WIRE(25).Id(world_.player).Id(world_.second_weapon))) << "Q once home again\n" << Log();
}

// The model of ann's avatar comes with the camp's data: here the shipped kit's (999), drawn as the
// generic jitter model, which has no animations. Killed, she dies without a death animation: the
// client says so in a plain line, no assertion, and goes on to the emergency teleport home.
class DeathWithoutAnimation : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("death_view_no_animation_")); }
};

TEST_F(DeathWithoutAnimation, UnderXvfbADeathTheModelHasNoAnimationForIsSkipped) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.ann_model = 999;
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(6).U8(0).Id(world_.player)));
  EXPECT_EQ(world_.peer.NextOfType("region", 30, 90000), std::string(WIRE(30).Id(world_.region).U8(1))) << Log();
  EXPECT_NE(Log().find("ANIMATION: the model has no animation for slot 6; it is skipped"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("ASSERT FAILED"), std::string::npos) << Log();
  EXPECT_EQ(Ended(200), -1) << Log();
}

}  // namespace
