// The trade window and the market in the real client under Xvfb, on the built data, in the scripted
// world: during a trade the 3D view shows in the window's box, a list opened over the window gives
// its item to the offer by a drag, and the lock icon leaves the name beside it whole; the market
// closes the open list, labels the button that sells jitters, and its pack list scrolls a row per
// click on its bar's arrow to a seventh pack, which is retrieved; the recycle dialog shows the sale value.
// The pointer leaves no arrow where it rested in the market, whose button that opens the recycle
// dialog reads SELL; the recycle dialog shows each newest status alone and the offer's value. A
// teleport with a jitter offered for sale or an item offered in a trade leaves no command buttons
// for it in the next region. A trade keeps its clicks over the market, the world map, the help page
// and the camp view opened during it, and its end shows the view whole. Every close of the trade
// window the server did not ask for ends the trade there (Escape in every view, the death, the
// teleport); the playfield and the camp view turned to during a trade show in its box; a trade
// opened over the options window closes it and takes the clicks, and one opened over the recycle
// dialog ends the sale, which SELL opens again afterwards. Each step's screenshot is kept in the
// build tree (trade_market_<step>.ppm).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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

namespace {

namespace fs = std::filesystem;
using app_test::Picture;
using test_support::Near;
using test_support::WIRE;

constexpr int kW = app_test::kWidth;

struct AREA {
  int x, y, width, height;
};
// The trade window's box of the 3D view, its own offer list and the own header's lock icon and
// the first letter of the name beside it.
constexpr AREA kTradeViewBox{8, 8, 430, 128};
constexpr AREA kOwnOffer{274, 170, 150, 150};
constexpr AREA kOwnLockIcon{277, 156, 5, 11};
constexpr AREA kOwnNameStart{283, 154, 6, 14};
// The partner's header, the gap between it and the own header, and the own header's right part,
// right of "ann Offers".
constexpr AREA kPartnerHeader{23, 154, 163, 16};
constexpr AREA kBetweenHeaders{186, 154, 88, 16};
constexpr AREA kOwnHeaderEnd{350, 154, 87, 16};
// An item list's first row's picture, with the list open above the control panel.
constexpr AREA kFirstRowPicture{565, 282, 48, 38};
// The picture of the own offer's first row.
constexpr AREA kOfferedPicture{380, 177, 45, 34};
// The market: the label over the recycle button, the escrow pack list and its scroll bar; the
// recycle dialog's sale value.
constexpr AREA kSellLabel{497, 103, 72, 7};
constexpr AREA kPackList{385, 240, 206, 54};
constexpr AREA kPackBar{591, 240, 9, 54};
constexpr AREA kSaleValue{314, 67, 27, 13};

constexpr uint32_t kAmber = 0xE8B840;
constexpr uint32_t kHeaderBlue = 0x516BD6;
constexpr uint32_t kRowGreen = 0x00FF00;
constexpr uint32_t kSaleGreen = 0x19AF19;

int Count(const Picture& p, const AREA& a, const std::function<bool(uint32_t)>& test) {
  if (p.size() != static_cast<size_t>(kW * app_test::kHeight)) return 0;
  int n = 0;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x) n += test(p[static_cast<size_t>(y * kW + x)]);
  return n;
}
std::function<bool(uint32_t)> Like(uint32_t colour, int within = 24) {
  return [colour, within](uint32_t c) { return Near(c, colour, within); };
}
// The siphon's teal and the modifier case's blue violet, as the lists' pictures show them.
int RedOf(uint32_t c) { return static_cast<int>(c >> 16); }
int GreenOf(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int BlueOf(uint32_t c) { return static_cast<int>(c & 0xFF); }
bool Teal(uint32_t c) { return GreenOf(c) > 150 && BlueOf(c) > 120 && RedOf(c) < 100; }
// The ground of the camp, lit warm.
bool Warm(uint32_t c) { return RedOf(c) > BlueOf(c) + 10; }
bool BlueViolet(uint32_t c) { return BlueOf(c) > 150 && RedOf(c) > 50 && GreenOf(c) < RedOf(c) && RedOf(c) < BlueOf(c) - 40; }

// The trade window is up, full size, with the 3D view in its box: the camp's warm ground fills
// most of the box, while the window's own panels cover the view's right-hand part.
bool TradeWithView(const Picture& p) {
  return Count(p, kTradeViewBox, Warm) > kTradeViewBox.width * kTradeViewBox.height / 2 &&
         Count(p, AREA{450, 20, 170, 200}, Warm) == 0;
}
// The 3D view fills the screen again: the camp's ground where the trade window's right-hand panel
// was.
bool ViewWhole(const Picture& p) { return Count(p, AREA{450, 20, 170, 200}, Warm) > 170 * 200 / 2; }
// The camp view's mode panel across the top, where the first-person view shows the sky.
bool ModePanelShown(const Picture& p) { return Count(p, AREA{100, 2, 330, 12}, Warm) < 50; }
bool SiphonInList(const Picture& p) { return Count(p, kFirstRowPicture, Teal) > 100; }
bool ModifierInList(const Picture& p) { return Count(p, kFirstRowPicture, BlueViolet) > 100; }
bool MarketLabelled(const Picture& p) { return Count(p, kSellLabel, Like(kAmber)) > 40; }

// The button panel of the selection's commands at the top right (STORE, JETTISON, DISMANTLE over
// BUILD, STOW): its dark buttons where the second region's pale sky shows without it.
constexpr AREA kCommandButtons{455, 10, 180, 40};
bool Dark(uint32_t c) { return std::max({RedOf(c), GreenOf(c), BlueOf(c)}) < 110; }
bool CommandButtonsShown(const Picture& p) {
  return Count(p, kCommandButtons, Dark) > kCommandButtons.width * kCommandButtons.height / 2;
}


class TradeAndMarket : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("trade_market_test_")); }
  // Ann, carrying the siphon and a modifier case, arrived in her camp; the play view up.
  void Arrive() {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript()));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive(false, true));
    ASSERT_NO_FATAL_FAILURE(Focus());
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  }
  fs::path Keep(const std::string& step, const Picture& shot) {
    const fs::path kept = fs::path(KORVAN_BINARY_DIR) / ("trade_market_" + step + ".ppm");
    test_support::SavePpm(kept, shot, kWidth, kHeight);
    return kept;
  }
  // Presses the key, again until the picture passes (a loaded machine may miss a press); the last
  // shot.
  Picture PressUntil(const char* key, const std::function<bool(const Picture&)>& up) {
    Picture shot;
    int presses = 0;
    do {
      Xdotool({"key", key});
      shot = ShootUntil(up, std::chrono::seconds(20));
    } while (!up(shot) && ++presses < 4);
    return shot;
  }
  // Clicks at the point, again while the region server gets no message of the type (a loaded
  // machine may miss a click; three clicks at most); the message, empty when none came.
  std::string ClickFor(int x, int y, uint8_t type) {
    std::string received;
    for (int tries = 0; tries < 3 && received.empty(); ++tries) {
      ClickAt(x, y);
      received = world_.peer.NextOfType("region", type, 10000);
    }
    return received;
  }
  Picture ClickUntil(int x, int y, const std::function<bool(const Picture&)>& up) {
    Picture shot;
    int clicks = 0;
    do {
      ClickAt(x, y);
      shot = ShootUntil(up, std::chrono::seconds(20));
    } while (!up(shot) && ++clicks < 3);
    return shot;
  }
  // Ann, carrying a jitter, arrived; B opens the market and its SELL button the recycle dialog,
  // whose price the region server gives as 15. The market's shot is kept as `step`.
  void OpenRecycleDialog(const std::string& step) {
    world_.jitter_carried = true;
    ASSERT_NO_FATAL_FAILURE(Arrive());
    const Picture shot = PressUntil("b", MarketLabelled);
    ASSERT_TRUE(MarketLabelled(shot)) << "B opened no market (picture in " << Keep(step, shot) << ")";
    ASSERT_NO_FATAL_FAILURE(ClickAt(532, 123));
    EXPECT_EQ(world_.peer.NextOfType("region", 128), std::string(WIRE(128).Id(world_.player))) << Log();
    ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(128).Id(world_.player).U32(15)));
  }
  // The region server lets ann go to the second region. What she offered in a window of the
  // region she left (the recycle dialog's sale, the trade's offer) went back to her as the window
  // closed, before her arrival there: its view shows no command buttons for an object left
  // behind. The arrival's shot is kept as `step`.
  void TeleportAndExpectNoCommandButtons(const std::string& step) {
    ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
    ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
    ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
    Picture shot = ShootUntil(PlayViewUp);
    ASSERT_TRUE(PlayViewUp(shot)) << "no view of the second region (picture in " << Keep(step, shot) << ")";
    // The closed window is deleted a pass or two after the arrival: the buttons it would leave
    // are looked for a while.
    shot = ShootUntil(CommandButtonsShown, std::chrono::seconds(5));
    const fs::path kept = Keep(step, shot);
    EXPECT_FALSE(CommandButtonsShown(shot)) << "command buttons for an object of the region left (picture in " << kept
                                            << ")";
  }
};

// The region server opens a trade with bob, whose name here is 50 letters long: the window slides
// in, the camp shows in its box and bob's name is cut at the end of his header. The gear list,
// opened after the window, takes a drag of the siphon's picture into ann's offer
// (76 reaches the server, and the siphon shows in the offer). Locked (71), her header shows the
// lock beside her name: the name's first letter is drawn as before. Dragged back onto the list,
// the siphon leaves the offer (77). Cancel ends the trade (72).
TEST_F(TradeAndMarket, UnderXvfbAListOpenedDuringATradeGivesItsItemToTheOfferAndTheViewShowsInTheBox) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.other_name = std::string(50, 'b');
  ASSERT_NO_FATAL_FAILURE(Arrive());
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(70).Id(world_.other)));
  Picture shot = ShootUntil(TradeWithView);
  const fs::path trade_shot = Keep("trade", shot);
  ASSERT_TRUE(TradeWithView(shot)) << "no trade window with the camp in its box (picture in " << trade_shot
                                   << ")\n" << Log();
  // The partner's name of 50 letters is cut at the end of his header: none of its letters stand
  // between the two headers or over ann's, right of her own "ann Offers".
  const int partner_header = Count(shot, kPartnerHeader, Like(kHeaderBlue));
  EXPECT_GT(partner_header, 100) << "no name in the partner's header (picture in " << trade_shot << ")";
  EXPECT_EQ(Count(shot, kBetweenHeaders, Like(kHeaderBlue)), 0)
      << "the partner's name runs out of his header (picture in " << trade_shot << ")";
  EXPECT_EQ(Count(shot, kOwnHeaderEnd, Like(kHeaderBlue)), 0)
      << "the partner's name runs over ann's header (picture in " << trade_shot << ")";

  shot = PressUntil("F9", SiphonInList);
  ASSERT_TRUE(SiphonInList(shot)) << "no gear list (picture in " << Keep("trade_gear_list", shot) << ")";
  const std::string offered = WIRE(76).Id(world_.siphon);
  std::string received;
  for (int tries = 0; tries < 3 && received.empty(); ++tries) {
    ASSERT_NO_FATAL_FAILURE(Drag(kFirstRowPicture.x + 24, kFirstRowPicture.y + 18, 350, 250));
    received = world_.peer.NextOfType("region", 76, 10000);
  }
  EXPECT_EQ(received, offered) << "the drag from the list reached no offer\n" << Log();
  shot = ShootUntil([](const Picture& p) { return Count(p, kOwnOffer, Teal) > 100; });
  const fs::path trade_offer_shot = Keep("trade_offer", shot);
  EXPECT_GT(Count(shot, kOwnOffer, Teal), 100) << "no siphon in the offer (picture in " << trade_offer_shot
                                               << ")";

  // The name's first letter unlocked, then locked with the icon beside it.
  const int letter = Count(shot, kOwnNameStart, Like(kHeaderBlue));
  ASSERT_GT(letter, 5) << "no name in ann's header";
  ASSERT_EQ(Count(shot, kOwnLockIcon, Like(kAmber)), 0);
  ASSERT_NO_FATAL_FAILURE(ClickAt(201, 232));
  EXPECT_EQ(world_.peer.NextOfType("region", 71), std::string(WIRE(71))) << Log();
  shot = ShootUntil([](const Picture& p) { return Count(p, kOwnLockIcon, Like(kAmber)) > 10; });
  const fs::path kept = Keep("trade_locked", shot);
  EXPECT_GT(Count(shot, kOwnLockIcon, Like(kAmber)), 10) << "no lock icon (picture in " << kept << ")";
  EXPECT_EQ(Count(shot, kOwnNameStart, Like(kHeaderBlue)), letter)
      << "the lock icon covers the name's first letter (picture in " << kept << ")";

  // The siphon's picture dragged from the offer back onto its row of the gear list: it leaves the
  // offer (77; the changed offer unlocks, 71), the offer is empty and the row shows the siphon in
  // its colours again.
  std::string withdrawn;
  for (int tries = 0; tries < 3 && withdrawn.empty(); ++tries) {
    ASSERT_NO_FATAL_FAILURE(Drag(kOfferedPicture.x + 22, kOfferedPicture.y + 16, kFirstRowPicture.x + 24,
                                 kFirstRowPicture.y + 18));
    withdrawn = world_.peer.NextOfType("region", 77, 10000);
  }
  EXPECT_EQ(withdrawn, std::string(WIRE(77).Id(world_.siphon))) << "the drag back withdrew nothing\n" << Log();
  EXPECT_EQ(world_.peer.NextOfType("region", 71), std::string(WIRE(71))) << Log();
  auto given_back = [](const Picture& p) { return Count(p, kOwnOffer, Teal) == 0 && SiphonInList(p); };
  shot = ShootUntil(given_back);
  const fs::path withdrawn_shot = Keep("trade_withdrawn", shot);
  EXPECT_EQ(Count(shot, kOwnOffer, Teal), 0) << "the siphon stays in the offer (picture in " << withdrawn_shot << ")";
  EXPECT_TRUE(SiphonInList(shot)) << "the row still shows the siphon offered (picture in " << withdrawn_shot << ")";

  // Cancel ends the trade (72): the play view is whole again, and the list's key closes the list.
  ASSERT_NO_FATAL_FAILURE(ClickAt(211, 254));
  EXPECT_EQ(world_.peer.NextOfType("region", 72), std::string(WIRE(72))) << Log();
  shot = ShootUntil(ViewWhole);
  const fs::path trade_ended_shot = Keep("trade_ended", shot);
  EXPECT_TRUE(ViewWhole(shot)) << "the trade window stays (picture in " << trade_ended_shot << ")";
  shot = PressUntil("F9", [](const Picture& p) { return !SiphonInList(p); });
  const fs::path gear_closed_shot = Keep("gear_closed", shot);
  EXPECT_FALSE(SiphonInList(shot)) << "the gear list stays open (picture in " << gear_closed_shot << ")";
  EXPECT_EQ(MissingArt(), "");
}

// The greyed form of an item's picture: grey, between its light top (150) and its dark foot (70).
bool Ghosted(uint32_t c) {
  const int r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
  return std::abs(r - g) <= 12 && std::abs(g - b) <= 12 && r >= 60 && r <= 165;
}

// A stack partly offered: ann carries two modifier cases, which the modifier list shows in one row
// with the case's picture. The region server opens a trade with bob; one case dragged from the row
// into her offer (76 reaches the server), the row shows the picture greyed, as the other case is
// still hers to offer. The offered row dragged back whole (Control held) withdraws the case (77)
// and the picture shows in its colours again; the trade's CANCEL (72) leaves it so.
TEST_F(TradeAndMarket, UnderXvfbARowWhoseStackIsPartlyOfferedShowsItsPictureGreyed) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.second_modifier_carried = true;
  ASSERT_NO_FATAL_FAILURE(Arrive());
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(70).Id(world_.other)));
  Picture shot = ShootUntil(TradeWithView);
  ASSERT_TRUE(TradeWithView(shot)) << "no trade window (picture in " << Keep("stack_trade", shot) << ")\n" << Log();
  shot = PressUntil("F10", ModifierInList);
  ASSERT_TRUE(ModifierInList(shot)) << "no modifier list (picture in " << Keep("stack_list", shot) << ")";
  const int grey_before = Count(shot, kFirstRowPicture, Ghosted);

  std::string received;
  for (int tries = 0; tries < 3 && received.empty(); ++tries) {
    ASSERT_NO_FATAL_FAILURE(Drag(kFirstRowPicture.x + 24, kFirstRowPicture.y + 18, 350, 250));
    received = world_.peer.NextOfType("region", 76, 10000);
  }
  ASSERT_TRUE(received == std::string(WIRE(76).Id(world_.modifier)) ||
              received == std::string(WIRE(76).Id(world_.second_modifier)))
      << "the drag from the row reached no offer\n" << Log();
  auto greyed = [&](const Picture& p) {
    return Count(p, kFirstRowPicture, BlueViolet) == 0 && Count(p, kFirstRowPicture, Ghosted) > grey_before + 100;
  };
  shot = ShootUntil(greyed);
  const fs::path offered_shot = Keep("stack_partly_offered", shot);
  EXPECT_TRUE(greyed(shot)) << "the row of the stack partly offered: " << Count(shot, kFirstRowPicture, BlueViolet)
                            << " pixels in the case's colours, " << Count(shot, kFirstRowPicture, Ghosted)
                            << " grey (" << grey_before << " before; picture in " << offered_shot << ")";
  EXPECT_GT(Count(shot, kOwnOffer, BlueViolet), 100) << "no case in the offer (picture in " << offered_shot << ")";

  // The offered row dragged back whole (Control held) onto the list's row: the case leaves the
  // offer (77 with the one offered) and the row shows its colours again.
  const std::string withdraw = WIRE(77).Id(received == std::string(WIRE(76).Id(world_.modifier)) ? world_.modifier
                                                                                                 : world_.second_modifier);
  std::string withdrawn;
  for (int tries = 0; tries < 3 && withdrawn.empty(); ++tries) {
    Xdotool({"keydown", "ctrl"});
    ASSERT_NO_FATAL_FAILURE(Drag(kOfferedPicture.x + 22, kOfferedPicture.y + 16, kFirstRowPicture.x + 24,
                                 kFirstRowPicture.y + 18));
    Xdotool({"keyup", "ctrl"});
    withdrawn = world_.peer.NextOfType("region", 77, 10000);
  }
  EXPECT_EQ(withdrawn, withdraw) << "the whole row dragged back withdrew nothing\n" << Log();
  auto given_back = [&](const Picture& p) { return Count(p, kOwnOffer, BlueViolet) == 0 && ModifierInList(p); };
  shot = ShootUntil(given_back);
  const fs::path back_shot = Keep("stack_given_back", shot);
  EXPECT_TRUE(given_back(shot)) << "the case stays offered (picture in " << back_shot << ")";

  EXPECT_FALSE(ClickFor(211, 254, 72).empty()) << "CANCEL ended no trade\n" << Log();
  shot = ShootUntil([](const Picture& p) { return ModifierInList(p) && ViewWhole(p); });
  const fs::path ended_shot = Keep("stack_trade_ended", shot);
  EXPECT_TRUE(ModifierInList(shot)) << "the row after the trade (picture in " << ended_shot << ")";
  EXPECT_LE(Count(shot, kFirstRowPicture, Ghosted), grey_before + 20) << "still greyed (picture in " << ended_shot
                                                                      << ")";
  EXPECT_EQ(MissingArt(), "");
}

// ann's own header in the trade window: the first letter of her name.
bool TradeHeaderShown(const Picture& p) { return Count(p, kOwnNameStart, Like(kHeaderBlue)) > 5; }
// bob's header in the trade window, left of where the options window's main page shows.
bool PartnerHeaderShown(const Picture& p) { return Count(p, AREA{30, 154, 40, 14}, Like(kHeaderBlue)) > 20; }

// Killed during a trade: the region server opens a trade with bob (70), then reports ann destroyed
// (6). The trade window goes with her death, and the trade ends at the server as the window's
// CANCEL ends it (72). After the death view the client asks for the
// emergency teleport home; the server lets her go and the manager hands her over to the second
// region's server, where she arrives: no trade window shows there, and presses where its lock and
// CANCEL stood send nothing of a trade (71, 72) to that region, up to her jump (54), which the
// keys still make.
TEST_F(TradeAndMarket, UnderXvfbTheTradeEndsWithThePlayersDeathAndNothingOfItReachesTheRegionOfHerArrival) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  auto& peer = world_.peer;
  ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(world_.other)));
  Picture shot = ShootUntil(TradeWithView);
  ASSERT_TRUE(TradeWithView(shot)) << "no trade window (picture in " << Keep("dead_trade", shot) << ")\n" << Log();
  ASSERT_TRUE(TradeHeaderShown(shot)) << "no name in ann's header";

  ASSERT_TRUE(peer.SendMessage("region", WIRE(6).U8(0).Id(world_.player)));
  ASSERT_TRUE(WaitForLog("I've been killed")) << Log();
  shot = ShootUntil([](const Picture& p) { return !TradeHeaderShown(p); });
  const fs::path dying = Keep("dead_trade_ended", shot);
  EXPECT_FALSE(TradeHeaderShown(shot)) << "the trade window outlives the death (picture in " << dying << ")";
  // The trade ends at the server too, as the window's CANCEL would end it.
  EXPECT_EQ(peer.NextOfType("region", 72), std::string(WIRE(72).U32(0))) << "the trade stays open at the server\n"
                                                                        << Log();

  // The emergency teleport home, let go by the region server ([30] result 0, ann, form 0, the
  // destination), and the hand-over to the second region's server.
  EXPECT_EQ(peer.NextOfType("region", 30, 90000), std::string(WIRE(30).Id(world_.region).U8(1))) << Log();
  ASSERT_TRUE(peer.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  shot = ShootUntil(PlayViewUp);
  const fs::path arrived = Keep("dead_trade_arrived", shot);
  EXPECT_FALSE(TradeHeaderShown(shot)) << "a trade window in the new region (picture in " << arrived << ")";

  ASSERT_NO_FATAL_FAILURE(ExpectNoTradeButTheJump("region2"));
}

// The views a player opens during a trade: each one's key, whether its picture holds still (the
// camp view renders the 3D view), the area that shows the view's own picture, and the test that
// the view is up on its own.
struct TRADE_VIEW {
  const char* key;
  AREA still;
  std::function<bool(const Picture&)> up;
};
// The world map's panel beside the globe, its caption amber on the panel's dark green; the
// first-person help page's dark blue ground.
constexpr AREA kMapCaption{480, 40, 80, 10};
constexpr AREA kMapPanel{450, 40, 185, 280};
constexpr AREA kHelpPage{0, 0, 438, 320};
bool MapShown(const Picture& p) { return Count(p, kMapCaption, Like(kAmber)) > 60; }
bool HelpPageShown(const Picture& p) {
  return Count(p, AREA{0, 150, 430, 170}, Like(0x101820, 8)) > 430 * 170 * 8 / 10;
}
// The pixels of the area that differ between two pictures.
int Differing(const Picture& a, const Picture& b, const AREA& area) {
  return test_support::DifferingIn(a, b, kW, area.x, area.y, area.width, area.height);
}

// The region server opens a trade with bob while ann is on the playfield; she then opens the
// market (B), the world map (M), the help page (F1) or the camp view (F3). Each view shows its
// picture around the trade window, which stays drawn over it: the window's lock and CANCEL still
// take her clicks (71 and 72 reach the server), and its end shows the view whole, as the view shows
// itself without a trade (the camp view's 3D view aside); Escape then leads back to the playfield.
// The trades follow each other in one run: the server opens the next once the last has ended.
TEST_F(TradeAndMarket, UnderXvfbATradeKeepsItsClicksOverEveryViewOpenedDuringItAndItsEndShowsTheView) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  auto& peer = world_.peer;
  const TRADE_VIEW views[] = {
      {"b", AREA{0, 40, 640, 290}, MarketLabelled},
      {"m", kMapPanel, MapShown},
      {"F1", kHelpPage, HelpPageShown},
      {"F3", AREA{0, 0, 0, 0}, ModePanelShown},
  };
  // Where the pointer rests for every picture compared: on the trade window's CANCEL, the last
  // place clicked.
  constexpr int kRestX = 211, kRestY = 254;
  for (const TRADE_VIEW& view : views) {
    SCOPED_TRACE(view.key);
    const std::string step = std::string("trade_view_") + view.key;
    // The view on its own, then back to the playfield.
    Picture alone = PressUntil(view.key, view.up);
    ASSERT_TRUE(view.up(alone)) << "no view (picture in " << Keep(step + "_alone", alone) << ")\n" << Log();
    ASSERT_NO_FATAL_FAILURE(PointTo(kRestX, kRestY));
    alone = ShootStill(alone, view.still.x, view.still.y, view.still.width, view.still.height);
    Keep(step + "_alone", alone);
    Picture shot = PressUntil("Escape", PlayViewUp);
    ASSERT_TRUE(PlayViewUp(shot)) << "no playfield (picture in " << Keep(step + "_back", shot) << ")";

    // The trade, and the view opened behind it: the window's box shows the view, not the camp.
    ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(world_.other)));
    shot = ShootUntil(TradeWithView);
    ASSERT_TRUE(TradeWithView(shot)) << "no trade window (picture in " << Keep(step + "_trade", shot) << ")\n"
                                     << Log();
    auto behind = [&](const Picture& p) {
      return TradeHeaderShown(p) && (view.up(p) || Count(p, kTradeViewBox, Warm) < kTradeViewBox.width * 10);
    };
    shot = PressUntil(view.key, behind);
    ASSERT_TRUE(behind(shot)) << "no view behind the trade (picture in " << Keep(step + "_behind", shot) << ")";
    Keep(step + "_behind", shot);

    // The lock, then CANCEL.
    const std::string locked = ClickFor(201, 232, 71);
    EXPECT_EQ(locked, std::string(WIRE(71))) << "the lock took no click over the view\n" << Log();
    const std::string cancelled = ClickFor(kRestX, kRestY, 72);
    ASSERT_EQ(cancelled, std::string(WIRE(72))) << "CANCEL took no click over the view\n" << Log();

    // The view whole again, as it showed itself alone.
    auto whole = [&](const Picture& p) {
      return !TradeHeaderShown(p) && view.up(p) && Differing(p, alone, view.still) == 0;
    };
    shot = ShootUntil(whole);
    const fs::path kept = Keep(step + "_ended", shot);
    EXPECT_FALSE(TradeHeaderShown(shot)) << "the trade window stays (picture in " << kept << ")";
    EXPECT_EQ(Differing(shot, alone, view.still), 0)
        << "the view shows what the trade window covered (pictures " << step << "_alone and _ended in "
        << kept.parent_path() << ")";
    shot = PressUntil("Escape", PlayViewUp);
    ASSERT_TRUE(PlayViewUp(shot)) << "Escape led to no playfield (picture in " << Keep(step + "_left", shot) << ")";
  }
}

// Where the player goes before the trade opens: the keys pressed (or, for "ITEMS", the mode panel's
// button of that name clicked), each until its picture passes; and how many presses of Escape,
// after the one that ends the trade, lead back to the playfield.
struct VIEW_STEP {
  const char* key;
  std::function<bool(const Picture&)> up;
};
struct ESCAPED_VIEW {
  const char* name;
  std::vector<VIEW_STEP> steps;
  int escapes_back;
};
// The mode panel's ITEMS button, shown in the nerve-center views.
constexpr int kItemsX = 264, kItemsY = 8;
bool PageShown(const Picture& p) { return HelpPageShown(p) && !TradeHeaderShown(p); }

// Ann goes to a view; there the region server opens a trade with bob (70), and she presses
// Escape. In every view the trade window closes and the trade ends at the server as its CANCEL
// ends it (the trade-quit message, 72), so that no trade stays open there without a window; on
// the playfield and on a page without the mode panel Escape stops there, elsewhere it leads to the
// playfield. The next view's keys then work as before, and so does the next trade.
TEST_F(TradeAndMarket, UnderXvfbEscapeInEveryViewEndsTheTradeAtTheServerAsItsCancelDoes) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  auto& peer = world_.peer;
  const ESCAPED_VIEW views[] = {
      {"playfield", {}, 0},
      {"camp_view", {{"F3", ModePanelShown}}, 0},
      {"nerve_center", {{"F4", ModePanelShown}}, 0},
      {"world_map", {{"m", MapShown}}, 0},
      {"help", {{"F1", PageShown}}, 0},
      // The inventory pages of a player on foot show no mode panel: Escape ends the trade there
      // and a second one goes back to the playfield.
      {"inventory", {{"F3", ModePanelShown}, {"ITEMS", PageShown}}, 1},
      {"market", {{"b", MarketLabelled}}, 0},
  };
  for (const ESCAPED_VIEW& view : views) {
    SCOPED_TRACE(view.name);
    const std::string step = std::string("escape_") + view.name;
    Picture shot;
    for (const VIEW_STEP& to : view.steps) {
      shot = std::string(to.key) == "ITEMS" ? ClickUntil(kItemsX, kItemsY, to.up) : PressUntil(to.key, to.up);
      ASSERT_TRUE(to.up(shot)) << to.key << " led nowhere (picture in " << Keep(step + "_view", shot) << ")\n"
                               << Log();
    }
    ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(world_.other)));
    shot = ShootUntil(TradeHeaderShown);
    ASSERT_TRUE(TradeHeaderShown(shot)) << "no trade window (picture in " << Keep(step + "_trade", shot) << ")\n"
                                        << Log();
    Xdotool({"key", "Escape"});
    ASSERT_EQ(peer.NextOfType("region", 72), std::string(WIRE(72).U32(0)))
        << "Escape closed the trade window and left the trade open at the server\n" << Log();
    shot = ShootUntil([](const Picture& p) { return !TradeHeaderShown(p); });
    const fs::path kept = Keep(step + "_escaped", shot);
    EXPECT_FALSE(TradeHeaderShown(shot)) << "the trade window stays (picture in " << kept << ")";
    for (int i = 0; i < view.escapes_back; ++i) Xdotool({"key", "Escape"});
    shot = ShootUntil(PlayViewUp);
    ASSERT_TRUE(PlayViewUp(shot)) << "no playfield after Escape (picture in " << Keep(step + "_back", shot) << ")";
  }
  // A last trade on the playfield ends with its CANCEL, which Escape left as it was.
  ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(world_.other)));
  Picture shot = ShootUntil(TradeHeaderShown);
  ASSERT_TRUE(TradeHeaderShown(shot)) << "no last trade (picture in " << Keep("escape_last_trade", shot) << ")";
  const std::string cancelled = ClickFor(211, 254, 72);
  EXPECT_EQ(cancelled, std::string(WIRE(72))) << Log();
}

// The 3D view while a trade is open: ann's figure, dark violet, in the trade window's box.
bool Figure(uint32_t c) {
  return BlueOf(c) > 30 && std::abs(RedOf(c) - BlueOf(c)) < 30 && 2 * GreenOf(c) < RedOf(c) &&
         2 * GreenOf(c) < BlueOf(c);
}
int FigureInBox(const Picture& p) { return Count(p, kTradeViewBox, Figure); }
// The mode panel's CAMP button, its pale green label: the panel shows over the trade window too.
bool ModeButtonsShown(const Picture& p) { return Count(p, AREA{95, 0, 60, 16}, Like(0xACEEC5, 16)) > 40; }

// A trade opens on the playfield: the box shows the 3D view whole, bob standing in front of ann.
// During the trade she turns to the camp view (F3, which looks from where she stands) and back to
// the playfield (F2): each shows its 3D view in the box, as the playfield did when the trade
// opened, not the top corner of a view drawn at full size behind the window (where bob stands
// below the box). CANCEL ends the trade, and the two keys then show their views at full size.
TEST_F(TradeAndMarket, UnderXvfbThePlayfieldAndTheCampViewShowInTheTradesBoxWhileItIsOpen) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  auto& peer = world_.peer;
  auto boxed = [](const Picture& p) { return TradeHeaderShown(p) && FigureInBox(p) > 400; };
  ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(world_.other)));
  Picture shot = ShootUntil(boxed);
  ASSERT_TRUE(boxed(shot)) << "no figure in the box as the trade opens (" << FigureInBox(shot) << ", picture in "
                           << Keep("box_trade", shot) << ")\n" << Log();

  auto camp_boxed = [&](const Picture& p) { return boxed(p) && ModeButtonsShown(p); };
  shot = PressUntil("F3", camp_boxed);
  fs::path kept = Keep("box_camp_view", shot);
  EXPECT_TRUE(camp_boxed(shot)) << "the camp view is not in the box (" << FigureInBox(shot) << ", picture in " << kept
                                << ")";
  auto playfield_boxed = [&](const Picture& p) { return boxed(p) && !ModeButtonsShown(p); };
  shot = PressUntil("F2", playfield_boxed);
  kept = Keep("box_playfield", shot);
  EXPECT_TRUE(playfield_boxed(shot)) << "the playfield is not in the box (" << FigureInBox(shot) << ", picture in "
                                     << kept << ")";

  const std::string cancelled = ClickFor(211, 254, 72);
  ASSERT_EQ(cancelled, std::string(WIRE(72))) << Log();
  shot = ShootUntil(ViewWhole);
  EXPECT_TRUE(ViewWhole(shot)) << "the view is not whole after the trade (picture in " << Keep("box_ended", shot)
                               << ")";
  auto camp_whole = [](const Picture& p) { return ModeButtonsShown(p) && ViewWhole(p); };
  shot = PressUntil("F3", camp_whole);
  EXPECT_TRUE(camp_whole(shot)) << "no full camp view after the trade (picture in " << Keep("box_camp_after", shot)
                                << ")";
  auto playfield_whole = [](const Picture& p) { return ViewWhole(p) && !ModeButtonsShown(p); };
  shot = PressUntil("F2", playfield_whole);
  EXPECT_TRUE(playfield_whole(shot)) << "no full playfield after the trade (picture in "
                                     << Keep("box_playfield_after", shot) << ")";
}

// The options window open (Escape on the playfield), the region server opens a trade with bob, the
// one ann asked for: the trade takes the screen, and the options window, which would take every
// click over it, closes. The trade's lock and CANCEL take her clicks (71, 72); afterwards Escape
// opens and closes the options window again, and B opens the market.
TEST_F(TradeAndMarket, UnderXvfbATradeOpenedOverTheOptionsWindowClosesItAndTakesTheClicks) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  auto& peer = world_.peer;
  int opened = CountInLog("Enter Options");
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(WaitForMore("Enter Options", opened, 20000)) << "Escape opened no options window\n" << Log();
  int closed = CountInLog("Exit Options");

  ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(world_.other)));
  Picture shot = ShootUntil(PartnerHeaderShown);
  ASSERT_TRUE(PartnerHeaderShown(shot)) << "no trade window (picture in " << Keep("options_trade", shot) << ")\n"
                                        << Log();
  EXPECT_TRUE(WaitForMore("Exit Options", closed, 20000)) << "the options window stays over the trade\n" << Log();
  shot = ShootUntil(TradeHeaderShown);
  EXPECT_TRUE(TradeHeaderShown(shot)) << "the trade window shows only beside the options window (picture in "
                                      << Keep("options_trade_whole", shot) << ")";
  const std::string locked = ClickFor(201, 232, 71);
  EXPECT_EQ(locked, std::string(WIRE(71))) << "the lock took no click\n" << Log();
  const std::string cancelled = ClickFor(211, 254, 72);
  ASSERT_EQ(cancelled, std::string(WIRE(72))) << "CANCEL took no click\n" << Log();
  shot = ShootUntil(ViewWhole);
  ASSERT_TRUE(ViewWhole(shot)) << "the trade window stays (picture in " << Keep("options_trade_ended", shot) << ")";

  opened = CountInLog("Enter Options");
  Xdotool({"key", "Escape"});
  EXPECT_TRUE(WaitForMore("Enter Options", opened, 20000)) << "Escape opened no options window after the trade\n"
                                                           << Log();
  closed = CountInLog("Exit Options");
  Xdotool({"key", "Escape"});
  EXPECT_TRUE(WaitForMore("Exit Options", closed, 20000)) << "Escape left the options window open\n" << Log();
  shot = PressUntil("b", MarketLabelled);
  EXPECT_TRUE(MarketLabelled(shot)) << "B opened no market after the trade (picture in "
                                    << Keep("options_trade_market", shot) << ")";
}

// The modifier list open, the market shows: the list slides shut and is not seen over the market,
// whose button that opens the recycle dialog is labelled. The manager's seven escrow packs fill
// the pack list; each click on its bar's arrow steps one row: after one the top row is the second
// pack, after three the bottom row is the seventh; each retrieval reaches the region server (86
// with its escrow id). The recycle dialog shows the sale value (0 before anything is offered);
// its close button shows the market again.
TEST_F(TradeAndMarket, UnderXvfbTheMarketClosesTheListAndItsPackListScrollsByItsBar) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  Picture shot = PressUntil("F10", ModifierInList);
  ASSERT_TRUE(ModifierInList(shot)) << "no modifier list (picture in " << Keep("modifier_list", shot) << ")";
  shot = PressUntil("F3", ModePanelShown);
  ASSERT_TRUE(ModePanelShown(shot) && ModifierInList(shot)) << "no camp view with the list (picture in "
                                                            << Keep("camp", shot) << ")";
  auto market_alone = [](const Picture& p) { return MarketLabelled(p) && !ModifierInList(p); };
  shot = ClickUntil(335, 8, MarketLabelled);
  ASSERT_TRUE(MarketLabelled(shot)) << "no market (picture in " << Keep("market", shot) << ")\n" << Log();
  shot = ShootUntil(market_alone);
  const fs::path market_shot = Keep("market", shot);
  EXPECT_TRUE(market_alone(shot)) << "the list stays over the market (picture in " << market_shot << ")";

  // The market data: seven packs, their names longer than the list is wide.
  ASSERT_FALSE(world_.peer.NextOfType("manager", 111).empty()) << Log();
  WIRE packs(111);
  packs.U16(7);
  for (uint32_t i = 1; i <= 7; ++i)
    packs.U32(0).U32(i).Str("Booster pack number " + std::to_string(i) + " of the long winter season")
        .Str("12-0" + std::to_string(i));
  ASSERT_TRUE(world_.peer.SendMessage("manager", packs));
  shot = ShootUntil([](const Picture& p) { return Count(p, kPackList, Like(kRowGreen)) > 300; });
  const fs::path packs_shot = Keep("packs", shot);
  EXPECT_GT(Count(shot, kPackList, Like(kRowGreen)), 300) << "no packs (picture in " << packs_shot << ")";
  EXPECT_EQ(Count(shot, kPackBar, Like(kRowGreen, 8)), 0) << "the rows run over the bar (picture in "
                                                          << packs_shot << ")";

  // A pack retrieved: its row, pressed at `y`, and RETRIEVE; what reaches the region server.
  auto retrieve = [&](int y) {
    std::string received;
    for (int tries = 0; tries < 3 && received.empty(); ++tries) {
      ClickAt(450, y);
      ClickAt(420, 310);
      received = world_.peer.NextOfType("region", 86, 10000);
    }
    return received;
  };
  const int arrow_x = kPackBar.x + 4, arrow_y = kPackBar.y + kPackBar.height - 3;
  // One click on the bar's lower arrow steps one row: the top row is the second pack's.
  ASSERT_NO_FATAL_FAILURE(ClickAt(arrow_x, arrow_y));
  const std::string second = retrieve(kPackList.y + 2);
  const fs::path stepped_shot = Keep("packs_stepped", Shoot());
  EXPECT_EQ(second, std::string(WIRE(86).U32(0).U32(2))) << "one click did not step one row (picture in "
                                                         << stepped_shot << ")\n" << Log();
  // The region server refuses it, which ends the retrieval and leaves the list as it stands.
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(86).U8(1)));
  // Two clicks more reach the end (seven rows of 11 in 54: two rows and a part); the bottom row is
  // the seventh pack's.
  for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(ClickAt(arrow_x, arrow_y));
  const std::string seventh = retrieve(kPackList.y + kPackList.height - 4);
  const fs::path scrolled_shot = Keep("packs_scrolled", Shoot());
  EXPECT_EQ(seventh, std::string(WIRE(86).U32(0).U32(7))) << "the seventh pack was not retrieved (picture in "
                                                          << scrolled_shot << ")\n" << Log();

  // The recycle dialog, from the labelled button, with its price.
  ASSERT_NO_FATAL_FAILURE(ClickAt(532, 123));
  EXPECT_EQ(world_.peer.NextOfType("region", 128), std::string(WIRE(128).Id(world_.player))) << Log();
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(128).Id(world_.player).U32(15)));
  auto sale_shown = [](const Picture& p) { return Count(p, kSaleValue, Like(kSaleGreen)) > 5; };
  shot = ShootUntil(sale_shown);
  const fs::path recycle_shot = Keep("recycle", shot);
  EXPECT_TRUE(sale_shown(shot)) << "no sale value (picture in " << recycle_shot << ")";
  // Its close button: the market again, whose Escape goes back to the playfield.
  ASSERT_NO_FATAL_FAILURE(ClickAt(341, 304));
  shot = ShootUntil([&](const Picture& p) { return MarketLabelled(p) && !sale_shown(p); });
  const fs::path recycle_closed_shot = Keep("recycle_closed", shot);
  EXPECT_TRUE(MarketLabelled(shot) && !sale_shown(shot)) << "the recycle dialog stays (picture in "
                                                         << recycle_closed_shot << ")";
  shot = PressUntil("Escape", PlayViewUp);
  const fs::path playfield_shot = Keep("playfield", shot);
  EXPECT_TRUE(PlayViewUp(shot)) << "no playfield after the market (picture in " << playfield_shot << ")";
  EXPECT_EQ(MissingArt(), "");
}

// The market's key, B: from the playfield it opens the market; Escape leads back to the playfield,
// where B opens it again. Escape on the playfield opens the options window, which takes the keys
// while it is open; once a second Escape has closed it, B opens the market again, as it does after
// Escape has closed the chat line.
TEST_F(TradeAndMarket, UnderXvfbTheMarketKeyOpensTheMarketAgainAfterEscape) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  Picture shot = PressUntil("b", MarketLabelled);
  fs::path kept = Keep("key_market", shot);
  ASSERT_TRUE(MarketLabelled(shot)) << "B opened no market (picture in " << kept << ")\n" << Log();
  shot = PressUntil("Escape", PlayViewUp);
  kept = Keep("key_playfield", shot);
  ASSERT_TRUE(PlayViewUp(shot)) << "Escape left the market for no playfield (picture in " << kept << ")";
  shot = PressUntil("b", MarketLabelled);
  kept = Keep("key_market_again", shot);
  EXPECT_TRUE(MarketLabelled(shot)) << "B after Escape opened no market (picture in " << kept << ")\n" << Log();
  shot = PressUntil("Escape", PlayViewUp);
  kept = Keep("key_playfield_again", shot);
  ASSERT_TRUE(PlayViewUp(shot)) << "no playfield (picture in " << kept << ")";

  // Escape on the playfield: the options window; a second Escape closes it.
  const int opened = CountInLog("Enter Options");
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(WaitForMore("Enter Options", opened, 20000)) << "Escape opened no options window\n" << Log();
  const int closed = CountInLog("Exit Options");
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(WaitForMore("Exit Options", closed, 20000)) << "Escape left the options window open\n" << Log();
  shot = PressUntil("b", MarketLabelled);
  kept = Keep("key_market_after_options", shot);
  EXPECT_TRUE(MarketLabelled(shot)) << "B after the options window opened no market (picture in " << kept << ")\n"
                                    << Log();
  shot = PressUntil("Escape", PlayViewUp);
  ASSERT_TRUE(PlayViewUp(shot)) << "no playfield (picture in " << Keep("key_playfield_last", shot) << ")";

  // Return opens the chat line, which takes the keys until Escape closes it; then B is the market's.
  Xdotool({"key", "Return"});
  Xdotool({"type", "--delay", "50", "hi"});
  Xdotool({"key", "Escape"});
  shot = PressUntil("b", MarketLabelled);
  kept = Keep("key_market_after_chat", shot);
  EXPECT_TRUE(MarketLabelled(shot)) << "B after the chat line opened no market (picture in " << kept << ")\n"
                                    << Log();
}

// The pointer's arrow, drawn where the pointer rests: the area right and below its tip.
AREA Under(int x, int y) { return AREA{x, y, 14, 20}; }
bool Same(const Picture& a, const Picture& b, const AREA& area) {
  if (a.size() != b.size() || a.size() != static_cast<size_t>(kW * app_test::kHeight)) return false;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x)
      if (a[static_cast<size_t>(y * kW + x)] != b[static_cast<size_t>(y * kW + x)]) return false;
  return true;
}
// The market's window lies at the screen's top-left: where no control stands, the screen shows
// its background picture as the build made it.
bool ShowsArt(const Picture& p, const app_test::Art& art, const AREA& area) {
  if (p.size() != static_cast<size_t>(kW * app_test::kHeight)) return false;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x)
      if (!Near(p[static_cast<size_t>(y * kW + x)], art.At(x, y))) return false;
  return true;
}

// B opens the market; the pointer rests at three places in turn, the last on the pack list's lower
// scroll arrow, and then at a fourth: the three show what they showed before the pointer came,
// with no arrow left behind.
TEST_F(TradeAndMarket, UnderXvfbThePointerLeavesNoArrowBehindOnTheMarket) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const app_test::Art market = app_test::Art::Read("market.bmp", 640, 360);
  ASSERT_NO_FATAL_FAILURE(Arrive());
  Picture shot = PressUntil("b", MarketLabelled);
  ASSERT_TRUE(MarketLabelled(shot)) << "B opened no market (picture in " << Keep("pointer_market", shot) << ")";
  // The first and the last place are bare background.
  const AREA first = Under(150, 60), last = Under(300, 80);
  const AREA middle[] = {Under(460, 150), Under(kPackBar.x + 4, kPackBar.y + kPackBar.height - 3)};
  ASSERT_NO_FATAL_FAILURE(PointTo(first.x, first.y));
  // The arrow at the first place: the other places are as the market shows them without it.
  const Picture before = ShootUntil([&](const Picture& p) { return MarketLabelled(p) && !ShowsArt(p, market, first); });
  Keep("pointer_before", before);
  ASSERT_FALSE(ShowsArt(before, market, first)) << "no pointer drawn at the first place";
  for (const AREA& place : middle) {
    ASSERT_NO_FATAL_FAILURE(PointTo(place.x, place.y));
    shot = ShootUntil([&](const Picture& p) { return !Same(p, before, place); });
    ASSERT_FALSE(Same(shot, before, place)) << "no pointer drawn at " << place.x << "," << place.y << " (picture in "
                                            << Keep("pointer_at", shot) << ")";
  }
  ASSERT_NO_FATAL_FAILURE(PointTo(last.x, last.y));
  auto left_clean = [&](const Picture& p) {
    bool clean = ShowsArt(p, market, first);
    for (const AREA& place : middle) clean = clean && Same(p, before, place);
    return clean;
  };
  // Once the arrow shows at the last place, the pointer has left the others.
  shot = ShootUntil([&](const Picture& p) { return !ShowsArt(p, market, last) && left_clean(p); });
  const fs::path kept = Keep("pointer_after", shot);
  ASSERT_FALSE(ShowsArt(shot, market, last)) << "no pointer drawn at the last place (picture in " << kept << ")";
  EXPECT_TRUE(ShowsArt(shot, market, first)) << "an arrow stays at the first place (picture in " << kept << ")";
  for (const AREA& place : middle)
    EXPECT_TRUE(Same(shot, before, place)) << "an arrow stays at " << place.x << "," << place.y << " (picture in "
                                           << kept << ")";
}

// The recycle dialog: its status line (two lines of its letters), the box of the shared background
// the trade window shows the 3D view in, its list, and the green of its status texts.
constexpr AREA kStatusLine{149, 297, 150, 26};
// The box's part left of the dialog's own panel and below the mode panel, where the market has its
// EXCHANGE caption and the top of its BUY button.
constexpr AREA kViewBoxLeft{8, 20, 118, 116};
constexpr AREA kRecycleList{145, 56, 161, 227};
constexpr uint32_t kStatusGreen = 0x00FF00;

// How many pixels show the colour in both pictures, and in the first.
int InBoth(const Picture& a, const Picture& b, const AREA& area, uint32_t colour) {
  int n = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      const size_t i = static_cast<size_t>(y * kW + x);
      n += Near(a[i], colour, 24) && Near(b[i], colour, 24);
    }
  return n;
}
// The width the colour's ink spans in the area: a number's digits side by side.
int InkWidth(const Picture& p, const AREA& area, uint32_t colour) {
  int left = area.x + area.width, right = area.x - 1;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x)
      if (Near(p[static_cast<size_t>(y * kW + x)], colour, 24)) left = std::min(left, x), right = std::max(right, x);
  return right < left ? 0 : right - left + 1;
}
// The heights of the status line's lines of text, top to bottom: its runs of rows that hold the
// texts' green. A line cut by the line's edge is a run of a few rows at that edge.
std::vector<int> StatusLines(const Picture& p) {
  std::vector<int> lines;
  bool in_line = false;
  for (int y = kStatusLine.y; y < kStatusLine.y + kStatusLine.height; ++y) {
    const bool ink = Count(p, AREA{kStatusLine.x, y, kStatusLine.width, 1}, Like(kStatusGreen)) > 0;
    if (ink && !in_line) lines.push_back(0);
    if (ink) ++lines.back();
    in_line = ink;
  }
  return lines;
}
// A message of two lines shows whole: two lines of text, each as tall as the letters' body.
bool TwoWholeLines(const Picture& p) {
  const std::vector<int> lines = StatusLines(p);
  return lines.size() == 2 && lines[0] >= 6 && lines[1] >= 6;
}
// A status text replaced the one before: much of the old text's ink is gone (the two texts share
// a few pixels by chance, never most of them).
bool Replaced(const Picture& now, const Picture& before) {
  const int old_ink = Count(before, kStatusLine, Like(kStatusGreen));
  return old_ink > 20 && Count(now, kStatusLine, Like(kStatusGreen)) > 20 &&
         InBoth(now, before, kStatusLine, kStatusGreen) < old_ink / 2;
}

// The market's button that opens the recycle dialog shows its own face, where it differs from the
// exchange button's: the built art's cells at rows 170 and 51.
TEST_F(TradeAndMarket, UnderXvfbTheMarketsSellButtonSaysWhatItDoes) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const app_test::Art buttons = app_test::Art::Read("market_buttons.bmp", 71, 238);
  std::vector<std::pair<int, int>> sell_ink;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 71; ++x)
      if (!Near(buttons.At(x, 170 + y), buttons.At(x, 51 + y), 40)) sell_ink.emplace_back(x, y);
  ASSERT_GT(sell_ink.size(), 50u) << "the two faces are alike";
  // The two faces as pictures of their own, cut from the art.
  auto cut = [&](int row) {
    return app_test::Art{71, 17, buttons.rgb.substr(static_cast<size_t>(3 * 71 * row), static_cast<size_t>(3 * 71 * 17))};
  };
  const app_test::Art sell_face = cut(170), exchange_face = cut(51);
  ASSERT_NO_FATAL_FAILURE(Arrive());
  Picture shot = PressUntil("b", MarketLabelled);
  const fs::path kept = Keep("sell_button", shot);
  ASSERT_TRUE(MarketLabelled(shot)) << "B opened no market (picture in " << kept << ")";
  EXPECT_GT(sell_face.ShownIn100(shot, 497, 115, sell_ink), 90) << "picture in " << kept;
  EXPECT_LT(exchange_face.ShownIn100(shot, 497, 115, sell_ink), 50) << "the button reads EXCHANGE (picture in " << kept
                                                                    << ")";
}

// The recycle dialog's CLOSE (323, 293 on the screen) as the buttons' art draws it: the points of
// one of its cells (the normal one at row 150, the disabled one at row 216) that differ from the
// other, not black (see-through); how many of a hundred show as the cell draws them.
size_t CloseShownAs(const Picture& p, const app_test::Art& art, bool disabled) {
  const int row = disabled ? 216 : 150, other = disabled ? 150 : 216;
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 37; ++x)
      if (art.At(x, row + y) != 0 && !Near(art.At(x, row + y), art.At(x, other + y), 40)) points.emplace_back(x, row + y);
  return points.size() < 20 ? 0 : art.ShownIn100(p, 323, 293 - row, points);
}

// Ann carries a jitter. From the market the recycle dialog opens, with the price of 15 and the
// jitter list beside it; the box where the trade window shows the 3D view shows nothing of the
// market under the dialog. The jitter dragged into the dialog's list: the value shows 15 and the
// status line "Press Accept to sell Jitters." alone, without "Sell Jitters Now!" under it; OK sends
// the sale (127 with the jitter's id) and the status line shows the submission alone, with CLOSE
// shown disabled (it takes no click until the answer); the rejection then shows alone, each of the
// two-line messages whole, and CLOSE enabled again. Each picture is the client's own repaint.
TEST_F(TradeAndMarket, UnderXvfbTheRecycleDialogShowsTheNewestStatusAloneAndTheOffersValue) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(OpenRecycleDialog("recycle_market"));
  Picture shot;
  auto opened = [](const Picture& p) {
    return Count(p, kStatusLine, Like(kStatusGreen)) > 20 && Count(p, kSaleValue, Like(kSaleGreen)) > 5 &&
           ModifierInList(p);
  };
  const Picture open = ShootUntil(opened);
  fs::path kept = Keep("recycle_open", open);
  ASSERT_TRUE(opened(open)) << "no recycle dialog with its status, value and the jitter list (picture in " << kept
                            << ")\n" << Log();
  EXPECT_EQ(Count(open, kViewBoxLeft, Like(kAmber)), 0) << "the market's captions show in the box (picture in " << kept
                                                    << ")";
  const int zero_width = InkWidth(open, kSaleValue, kSaleGreen);

  // The jitter from the list's first row into the dialog's list.
  auto offered = [](const Picture& p) { return Count(p, kRecycleList, BlueViolet) > 100; };
  for (int tries = 0; tries < 3 && !offered(shot); ++tries) {
    ASSERT_NO_FATAL_FAILURE(Drag(kFirstRowPicture.x + 24, kFirstRowPicture.y + 18, 225, 150));
    shot = ShootUntil(offered, std::chrono::seconds(10));
  }
  auto value_and_status = [&](const Picture& p) {
    return offered(p) && InkWidth(p, kSaleValue, kSaleGreen) > zero_width + 3 && Replaced(p, open);
  };
  const Picture dropped = ShootUntil(value_and_status);
  kept = Keep("recycle_offered", dropped);
  ASSERT_TRUE(offered(dropped)) << "the jitter is not in the dialog's list (picture in " << kept << ")";
  EXPECT_GT(InkWidth(dropped, kSaleValue, kSaleGreen), zero_width + 3) << "the value is not 15 (picture in " << kept
                                                                       << ")";
  EXPECT_TRUE(Replaced(dropped, open)) << "\"Sell Jitters Now!\" shows under the new status (picture in " << kept
                                       << ")";

  // OK: the sale goes to the manager; the status line shows the submission alone.
  ASSERT_NO_FATAL_FAILURE(ClickAt(341, 127));
  EXPECT_EQ(world_.peer.NextOfType("manager", 127), std::string(WIRE(127).U16(1).Id(world_.jitter))) << Log();
  const Picture submitted =
      ShootUntil([&](const Picture& p) { return Replaced(p, dropped) && TwoWholeLines(p); });
  kept = Keep("recycle_submitted", submitted);
  EXPECT_TRUE(Replaced(submitted, dropped)) << "the old status shows under the submission (picture in " << kept << ")";
  // "Transaction submitted... Please Wait..." takes two lines: both show whole.
  EXPECT_TRUE(TwoWholeLines(submitted)) << "the submission does not show whole (picture in " << kept << ")";
  const app_test::Art buttons = app_test::Art::Read("jitter_calc.bmp", 37, 238);
  EXPECT_GE(CloseShownAs(submitted, buttons, true), 90u) << "CLOSE does not look disabled (picture in " << kept << ")";
  // The region server pays nothing: the rejection alone, "Offer rejected.  Please re-submit
  // transaction." whole on its two lines.
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(127).Id(world_.player).U32(0)));
  const Picture rejected =
      ShootUntil([&](const Picture& p) { return Replaced(p, submitted) && TwoWholeLines(p); });
  kept = Keep("recycle_rejected", rejected);
  EXPECT_TRUE(Replaced(rejected, submitted)) << "the submission shows under the rejection (picture in " << kept << ")";
  EXPECT_TRUE(TwoWholeLines(rejected)) << "the rejection does not show whole (picture in " << kept << ")";
  EXPECT_GE(CloseShownAs(rejected, buttons, false), 90u) << "CLOSE does not look enabled again (picture in " << kept
                                                         << ")";
}

// The recycle dialog open beside the market, the region server opens a trade with bob: the trade
// takes the screen, and the sale ends with the dialog it closes. Once CANCEL has ended the trade,
// the market's SELL opens the recycle dialog again (its price is asked for, 128), and the dialog's
// close button shows the market.
TEST_F(TradeAndMarket, UnderXvfbATradeOpenedOverTheRecycleDialogEndsTheSaleAndSellOpensItAgain) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(OpenRecycleDialog("sale_market"));
  auto sale_shown = [](const Picture& p) { return Count(p, kSaleValue, Like(kSaleGreen)) > 5; };
  Picture shot = ShootUntil(sale_shown);
  ASSERT_TRUE(sale_shown(shot)) << "no recycle dialog (picture in " << Keep("sale_open", shot) << ")";
  auto& peer = world_.peer;
  ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(world_.other)));
  shot = ShootUntil(TradeHeaderShown);
  ASSERT_TRUE(TradeHeaderShown(shot)) << "no trade window (picture in " << Keep("sale_trade", shot) << ")\n" << Log();
  const std::string cancelled = ClickFor(211, 254, 72);
  ASSERT_EQ(cancelled, std::string(WIRE(72))) << Log();
  shot = ShootUntil([](const Picture& p) { return MarketLabelled(p) && !TradeHeaderShown(p); });
  ASSERT_TRUE(MarketLabelled(shot)) << "no market after the trade (picture in " << Keep("sale_trade_ended", shot)
                                    << ")";

  const std::string asked = ClickFor(532, 123, 128);
  ASSERT_EQ(asked, std::string(WIRE(128).Id(world_.player))) << "SELL opened no recycle dialog after the trade\n"
                                                             << Log();
  ASSERT_TRUE(peer.SendMessage("region", WIRE(128).Id(world_.player).U32(15)));
  shot = ShootUntil(sale_shown);
  ASSERT_TRUE(sale_shown(shot)) << "no recycle dialog again (picture in " << Keep("sale_again", shot) << ")";
  ASSERT_NO_FATAL_FAILURE(ClickAt(341, 304));
  shot = ShootUntil([&](const Picture& p) { return MarketLabelled(p) && !sale_shown(p); });
  EXPECT_TRUE(MarketLabelled(shot) && !sale_shown(shot)) << "the recycle dialog stays (picture in "
                                                         << Keep("sale_closed", shot) << ")";
}

// Ann offers her jitter in the recycle dialog, then the region server lets her go to the second
// region.
TEST_F(TradeAndMarket, UnderXvfbATeleportWithAJitterOfferedForSaleLeavesNoCommandButtonsInTheNextRegion) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(OpenRecycleDialog("offered_market"));
  Picture shot = ShootUntil(ModifierInList);
  ASSERT_TRUE(ModifierInList(shot)) << "no jitter list beside the recycle dialog";
  auto offered = [](const Picture& p) { return Count(p, kRecycleList, BlueViolet) > 100; };
  for (int tries = 0; tries < 3 && !offered(shot); ++tries) {
    ASSERT_NO_FATAL_FAILURE(Drag(kFirstRowPicture.x + 24, kFirstRowPicture.y + 18, 225, 150));
    shot = ShootUntil(offered, std::chrono::seconds(10));
  }
  ASSERT_TRUE(offered(shot)) << "the jitter is not in the dialog's list (picture in " << Keep("offered_sale", shot)
                             << ")";
  TeleportAndExpectNoCommandButtons("offered_sale_arrived");
}

// Ann offers her siphon in a trade with bob, then the region server lets her go to the second
// region: the trade ends at the region she leaves (72), the siphon withdrawn from the offer (77).
TEST_F(TradeAndMarket, UnderXvfbATeleportWithAnItemOfferedInATradeLeavesNoCommandButtonsInTheNextRegion) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(70).Id(world_.other)));
  Picture shot = ShootUntil(TradeWithView);
  ASSERT_TRUE(TradeWithView(shot)) << "no trade window (picture in " << Keep("offered_trade", shot) << ")\n" << Log();
  shot = PressUntil("F9", SiphonInList);
  ASSERT_TRUE(SiphonInList(shot)) << "no gear list (picture in " << Keep("offered_gear_list", shot) << ")";
  std::string received;
  for (int tries = 0; tries < 3 && received.empty(); ++tries) {
    ASSERT_NO_FATAL_FAILURE(Drag(kFirstRowPicture.x + 24, kFirstRowPicture.y + 18, 350, 250));
    received = world_.peer.NextOfType("region", 76, 10000);
  }
  ASSERT_EQ(received, std::string(WIRE(76).Id(world_.siphon))) << "no siphon offered\n" << Log();
  TeleportAndExpectNoCommandButtons("offered_trade_arrived");
  // The region left heard the trade end, as the window's CANCEL ends it, and the siphon withdrawn.
  EXPECT_EQ(world_.peer.NextOfType("region", 72, 10000), std::string(WIRE(72).U32(0)))
      << "the trade stays open at the region left\n" << Log();
  EXPECT_EQ(world_.peer.NextOfType("region", 77, 10000), std::string(WIRE(77).Id(world_.siphon))) << Log();
}

// JETTISON acts on what ann sees selected. The weapon list (F7): a click on her blaster's picture
// selects it, and the button panel shows its commands; the gear list (F9): a click on the siphon's
// row, beside its picture, shows the siphon's commands there. JETTISON then drops the siphon (27
// with her id and the siphon's), not the blaster picked before in a list no longer shown.
TEST_F(TradeAndMarket, UnderXvfbJettisonDropsTheRowShownSelectedNotTheItemPickedBefore) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  const Picture playfield = Shoot();
  auto list_shown = [&](const Picture& p) { return Differing(p, playfield, kFirstRowPicture) > 500; };
  Picture shot = PressUntil("F7", list_shown);
  ASSERT_TRUE(list_shown(shot)) << "no weapon list (picture in " << Keep("jettison_weapons", shot) << ")";
  shot = ShootStill(shot, 450, 200, 190, 130);
  // The blaster's picture: the button panel comes with its commands.
  shot = ClickUntil(kFirstRowPicture.x + 24, kFirstRowPicture.y + 18, CommandButtonsShown);
  ASSERT_TRUE(CommandButtonsShown(shot)) << "no command buttons for the blaster (picture in "
                                         << Keep("jettison_blaster", shot) << ")";
  shot = PressUntil("F9", SiphonInList);
  ASSERT_TRUE(SiphonInList(shot)) << "no gear list (picture in " << Keep("jettison_gear", shot) << ")";
  shot = ShootStill(shot, 450, 200, 190, 130);
  // The siphon's row, left of its picture.
  ASSERT_NO_FATAL_FAILURE(ClickAt(kFirstRowPicture.x - 60, kFirstRowPicture.y + 18));
  Keep("jettison_siphon_row", ShootStill(Shoot(), 450, 0, 190, 330));
  const std::string dropped = ClickFor(544, 18, 27);
  EXPECT_EQ(dropped, std::string(WIRE(27).Id(world_.player).Id(world_.siphon)))
      << "JETTISON dropped what the player did not select\n" << Log();
}

// Ann, carrying 300 TU, types into the trade window's TU field: 4, 0 and 0 make 400, more than
// she holds, and the field goes back to her bid of 40 with the caret after it; BackSpace then takes
// its last digit (a bid of 4) and a 0 typed makes 40 again, never 040. Every change of the bid
// goes to the server (74: TU, then $V).
TEST_F(TradeAndMarket, UnderXvfbATUBidTypedPastTheTransiumGoesBackWithTheCaretAfterIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.ann_transium = 300;
  ASSERT_NO_FATAL_FAILURE(Arrive());
  ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(70).Id(world_.other)));
  Picture shot = ShootUntil(TradeWithView);
  ASSERT_TRUE(TradeWithView(shot)) << "no trade window (picture in " << Keep("typed_trade", shot) << ")\n" << Log();
  ShootStill(shot, 180, 210, 100, 100);
  // Into the field, right of its "0".
  ASSERT_NO_FATAL_FAILURE(ClickAt(255, 294));
  Xdotool({"key", "--delay", "150", "4", "0", "0", "BackSpace", "0"});
  std::vector<uint32_t> bids;
  for (int i = 0; i < 5; ++i) {
    const std::string bid = world_.peer.NextOfType("region", 74, 10000);
    if (bid.size() != 9) break;
    bids.push_back(static_cast<uint32_t>(static_cast<uint8_t>(bid[1])) << 24 |
                   static_cast<uint32_t>(static_cast<uint8_t>(bid[2])) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(bid[3])) << 8 | static_cast<uint8_t>(bid[4]));
  }
  Keep("typed_bid", ShootStill(Shoot(), 220, 280, 60, 30));
  EXPECT_EQ(bids, (std::vector<uint32_t>{4, 40, 40, 4, 40}))
      << "the bids typed: 4, 40, 400 refused (back to 40), BackSpace, 0\n" << Log();
}

}  // namespace
