// A teleport in the real client under Xvfb, in the scripted world, on the built data: what the
// player meets between the region server's grant (30) and the arrival in the second region. A trade
// the server opens then (70) shows no window over the teleport's screen and ends at the server
// (72); after the arrival the keys move ann. The view keys pressed then show no mode panel over
// the teleport's screen, and after the arrival the pointer is as free as it was. The screenshots
// are kept in the build tree (teleport_views_<step>.ppm).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/built_art.h"
#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

// A namespace of its own: the unity build compiles this file with the other session tests.
namespace teleport_views {

using app_test::Picture;
using test_support::Near;
using test_support::WIRE;

constexpr int kW = app_test::kWidth;

struct AREA {
  int x, y, width, height;
};

bool WholeShot(const Picture& p) { return p.size() == static_cast<size_t>(kW * app_test::kHeight); }
int Count(const Picture& p, const AREA& a, const std::function<bool(uint32_t)>& test) {
  if (!WholeShot(p)) return 0;
  int n = 0;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x) n += test(p[static_cast<size_t>(y * kW + x)]);
  return n;
}

// The points of an area at which the teleport's status window shows its cover art as it stands:
// all but the rows of its status line and progress bar, which change as it goes.
std::vector<std::pair<int, int>> CoverPoints(const AREA& a) {
  std::vector<std::pair<int, int>> points;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x)
      if (y < 129 || y > 150) points.emplace_back(x, y);
  return points;
}

// The trade window's own header (ann's name in blue) and its CANCEL.
constexpr AREA kOwnNameStart{283, 154, 6, 14};
bool TradeShown(const Picture& p) { return Count(p, kOwnNameStart, [](uint32_t c) { return Near(c, 0x516BD6, 24); }) > 5; }
// The mode panel's strip across the top of the view.
constexpr AREA kModePanel{0, 0, 440, 30};

class TeleportViews : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("teleport_views_test_")); }
  void Arrive() {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript()));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive(false, true));
    ASSERT_NO_FATAL_FAILURE(Focus());
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  }
  Picture Keep(const std::string& step, const Picture& shot) {
    KeepShot("teleport_views_" + step, shot);
    return shot;
  }
  // The region server lets ann go: the teleport's status window covers the view.
  void Teleport() {
    ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
    ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  }
};

// The region server lets ann go; while the teleport's status window covers the view it opens a
// trade with bob (70): no trade window shows over the status window (its cover shows where the
// window's own offer would stand), and the trade ends at the server (72, one 32-bit 0) as at once.
// After the arrival in the second region no trade window shows, presses where its lock and CANCEL
// stood send nothing of a trade there (71, 72), and the jump key (held) makes her jump (54).
TEST_F(TeleportViews, UnderXvfbATradeOfferedDuringATeleportShowsNoWindowAndEndsAtTheServer) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const app_test::Art cover = app_test::Art::Read("teleportcover.bmp", 640, 360);
  auto cover_shown = [&](const Picture& p, const AREA& a) { return cover.ShownIn100(p, 0, 0, CoverPoints(a)) >= 95; };
  constexpr AREA kTradeOffer{274, 154, 163, 170};
  ASSERT_NO_FATAL_FAILURE(Arrive());
  auto& peer = world_.peer;
  ASSERT_NO_FATAL_FAILURE(Teleport());
  ASSERT_TRUE(cover_shown(Keep("trade_status", ShootUntil([&](const Picture& p) { return cover_shown(p, kTradeOffer); })),
                          kTradeOffer))
      << "no status window (teleport_views_trade_status.ppm)";
  ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(world_.other)));
  EXPECT_EQ(peer.NextOfType("region", 72), std::string(WIRE(72).U32(0))) << "the trade stays open at the server\n"
                                                                       << Log();
  // Any window the 70 opened would have shown by now: the 72 went out as it was handled.
  const Picture offered = Keep("trade_offered", Shoot());
  EXPECT_FALSE(TradeShown(offered)) << "a trade window over the teleport (teleport_views_trade_offered.ppm)";
  EXPECT_TRUE(cover_shown(offered, kTradeOffer)) << "teleport_views_trade_offered.ppm";

  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  const Picture arrived = Keep("trade_arrived", ShootUntil(PlayViewUp));
  ASSERT_TRUE(PlayViewUp(arrived)) << "no play view\n" << Log();
  EXPECT_FALSE(TradeShown(arrived)) << "a trade window in the new region (teleport_views_trade_arrived.ppm)";
  ASSERT_NO_FATAL_FAILURE(ClickAt(201, 232));
  ASSERT_NO_FATAL_FAILURE(ClickAt(211, 254));
  // The jump key is read while it is held: it is held until the jump is sent.
  std::string jump;
  Xdotool({"keydown", "space"});
  const std::string said = peer.TypesUntil("region2", 54, jump, 60000);
  Xdotool({"keyup", "space"});
  EXPECT_EQ(jump, std::string(WIRE(54))) << "no jump in the new region\n" << Log();
  EXPECT_EQ(said.find('\x47'), std::string::npos) << "a trade's lock (71) reached the new region";
  EXPECT_EQ(said.find('\x48'), std::string::npos) << "a trade's cancel (72) reached the new region";
}

// The region server opens a trade with a player the client does not know (no object of that id in
// the region): the window shows, its lock sends nothing, and its CANCEL ends the trade (72) and
// closes it; the keys move ann again (the jump key, held, sends 54).
TEST_F(TeleportViews, UnderXvfbCancelEndsATradeWithAPartnerNotFound) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  auto& peer = world_.peer;
  ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(test_support::WIRE_ID{1, 77})));
  Picture shot = ShootUntil(TradeShown);
  ASSERT_TRUE(TradeShown(Keep("unknown_trade", shot))) << "no trade window (teleport_views_unknown_trade.ppm)\n"
                                                        << Log();
  // Held until the window has taken its place (the slide in): the lock and CANCEL stand still.
  shot = ShootStill(shot, 180, 210, 100, 60);
  ASSERT_NO_FATAL_FAILURE(ClickAt(201, 232));
  std::string cancelled;
  const std::string before_cancel = [&] {
    std::string said;
    for (int tries = 0; tries < 3 && cancelled.empty(); ++tries) {
      ClickAt(211, 254);
      said += peer.TypesUntil("region", 72, cancelled, 10000);
    }
    return said;
  }();
  EXPECT_EQ(cancelled, std::string(WIRE(72))) << "CANCEL ended no trade\n" << Log();
  EXPECT_EQ(before_cancel.find('\x47'), std::string::npos) << "the lock of a trade without a partner was sent";
  shot = ShootUntil([](const Picture& p) { return !TradeShown(p) && PlayViewUp(p); });
  EXPECT_FALSE(TradeShown(Keep("unknown_trade_ended", shot))) << "the trade window stays "
                                                                 "(teleport_views_unknown_trade_ended.ppm)";
  std::string jump;
  Xdotool({"keydown", "space"});
  peer.TypesUntil("region", 54, jump, 60000);
  Xdotool({"keyup", "space"});
  EXPECT_EQ(jump, std::string(WIRE(54))) << "the keys stay held back\n" << Log();
}

// During the teleport ann presses the view keys (camp view, nerve center, world map, market,
// help, inventory, playfield): the teleport's status window stays, with no mode panel over it.
// After the arrival the pointer is as free as it was before: a move of the mouse to the right moves
// the pointer's cross there, where mouse look would put it back in the view's middle (the client
// fills the screen).
TEST_F(TeleportViews, UnderXvfbTheViewKeysShowNoModePanelDuringATeleportAndThePointerStaysFree) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const app_test::Art cover = app_test::Art::Read("teleportcover.bmp", 640, 360);
  auto cover_shown = [&](const Picture& p, const AREA& a) { return cover.ShownIn100(p, 0, 0, CoverPoints(a)) >= 95; };
  ASSERT_NO_FATAL_FAILURE(Arrive());
  ASSERT_NO_FATAL_FAILURE(Teleport());
  ASSERT_TRUE(cover_shown(ShootUntil([&](const Picture& p) { return cover_shown(p, kModePanel); }), kModePanel));
  for (const char* key : {"F3", "F4", "m", "b", "F1", "i", "F2", "F3"}) {
    SCOPED_TRACE(key);
    Xdotool({"key", key});
    // A panel shown would show within the wait; the cover shot last is the one compared.
    const Picture shot = ShootUntil([&](const Picture& p) { return !cover_shown(p, kModePanel); },
                                    std::chrono::seconds(3));
    EXPECT_TRUE(cover_shown(Keep(std::string("key_") + key, shot), kModePanel))
        << "a mode panel over the teleport (teleport_views_key_" << key << ".ppm)";
  }
  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  ASSERT_TRUE(PlayViewUp(Keep("keys_arrived", ShootUntil(PlayViewUp)))) << "no play view\n" << Log();
  // The pointer's green cross around a point.
  auto cross_at = [](const Picture& p, int x, int y) {
    return Count(p, AREA{x - 10, y - 10, 21, 21}, [](uint32_t c) { return Near(c, 0x00FE00, 8); }) > 40;
  };
  ASSERT_NO_FATAL_FAILURE(PointTo(320, 240));
  ASSERT_TRUE(cross_at(Keep("keys_pointer", ShootUntil([&](const Picture& p) { return cross_at(p, 320, 240); })), 320,
                       240))
      << "no pointer in the view's middle (teleport_views_keys_pointer.ppm)";
  Xdotool({"mousemove_relative", "--", "150", "0"});
  const Picture moved = Keep("keys_pointer_moved", ShootUntil([&](const Picture& p) { return cross_at(p, 470, 240); }));
  EXPECT_TRUE(cross_at(moved, 470, 240) && !cross_at(moved, 320, 240))
      << "the pointer stays in the view's middle: mouse look after the arrival (teleport_views_keys_pointer_moved.ppm)";
}

}  // namespace teleport_views
