// The game-play state's side of a trade: asking and asking back within the request's five
// minutes, the ghost id sent as the player's, the trade window sliding in on its own timer, the
// partner's messages with their notices, the end of the session, and the market hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "korvan_client/gameplay_fixture.h"
#include "korvan_client/objects/market_view.h"
#include "korvan_client/app/object_factories.h"
#include "gui/buttons.h"
#include "gui/key_map.h"
#include "korvan_client/objects/trade_dialog.h"
#include "korvan_client/ui/movement_key_filter.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_scene/display.h"
#include "shared_kernel/dispatcher.h"

namespace {

using namespace gameplay_test;

// Bob's player id and the ghost this client keeps for him; the wire form of his player id.
const KV_OBJECT_ID kBob(OBJECT_TYPE_PLAYER, 7, 1);
const KV_OBJECT_ID kTradeSessionBobGhost(OBJECT_TYPE_GHOST, 7, 1);
const KV_OBJECT_ID kCarl(OBJECT_TYPE_PLAYER, 8);
const KV_OBJECT_ID kCarlGhost(OBJECT_TYPE_GHOST, 8);

Bytes TradeMessage(uint8_t type, const KV_OBJECT_ID& id) {
  return Bytes{0,
               0,
               0,
               7,
               type,
               static_cast<uint8_t>(id.word >> 8),
               static_cast<uint8_t>(id.word),
               static_cast<uint8_t>(id.number >> 24),
               static_cast<uint8_t>(id.number >> 16),
               static_cast<uint8_t>(id.number >> 8),
               static_cast<uint8_t>(id.number)};
}

class TradeSessionTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    previous_dictionary_ = object_dictionary;
    object_dictionary = &sim_test::TheWorld().dictionary;
    sim_test::TheWorld().factory.Register(OBJECT_TYPE_GHOST, []() -> KV_OBJECT_BASE* { return new KV_GHOST; });
    // Everyone stands in the region: the range is measured between objects of the region.
    KV_PLAYER* me = Player("me", 0);
    me->position = VECTOR4D(1000.0, 1000.0, 0.0, 1.0);
    me->SetContainerId(Region(250));
    bob_ = Ghost(kTradeSessionBobGhost, "Bob", 1000.0 + 2000.0, 1000.0);
    carl_ = Ghost(kCarlGhost, "Carl", 1000.0, 1000.0 - 1500.0);
    sim_test::EnterRegion(Region(250));
    Enter();
    Pass();
    link_->sent.clear();
  }
  void TearDown() override {
    bob_ = nullptr;
    carl_ = nullptr;
    object_dictionary = previous_dictionary_;
    GamePlayTest::TearDown();
  }

  static KV_REFERENCE Ghost(const KV_OBJECT_ID& id, const char* name, double x, double y) {
    KV_REFERENCE ghost = sim_test::Make(id);
    auto* avatar = dynamic_cast<KV_GHOST*>(ghost.Get());
    EXPECT_NE(avatar, nullptr);
    if (avatar) {
      avatar->_name = name;
      avatar->position = VECTOR4D(x, y, 0.0, 1.0);
      avatar->SetContainerId(Region(250));
    }
    return ghost;
  }
  TradeDialog* Window() const { return dynamic_cast<TradeDialog*>(Game()->dialog_slots.Get(0)); }
  // Lets the dispatcher's clock run on by the time and runs a pass.
  void Elapse(int64_t us) {
    now_ += us;
    Pass();
  }

  OBJECT_DICTIONARY* previous_dictionary_ = nullptr;
  KV_REFERENCE bob_;
  KV_REFERENCE carl_;
};

TEST_F(TradeSessionTest, AskingBackWithinFiveMinutesOpensTheTradeAndAfterThemAsksAgain) {
  GamePlayState* game = Game();
  const size_t before = Shown().size();
  game->OnTradeRequestReceived(kBob);
  EXPECT_EQ(ShownFrom(before), RunsOf("<font color =#80b780> <b> ==> Bob seeks to trade with you.</b> \n"));
  ASSERT_TRUE(game->trade_request_timer);

  // Four minutes and 59 seconds on, the request still stands: asking Bob (through his ghost, as
  // the trade pop-up gives him) opens the trade at once.
  Elapse(299'000'000);
  ASSERT_TRUE(game->trade_request_timer);
  game->OnTradeRequest(kTradeSessionBobGhost);
  EXPECT_EQ(link_->sent, std::vector<Bytes>{TradeMessage(70, kBob)}) << "the ghost id goes out as the player id";
  EXPECT_FALSE(game->trade_request_timer);
  EXPECT_TRUE(trade_session_open);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->GetPartner(), kTradeSessionBobGhost);
  EXPECT_EQ(game->trade_partner, kTradeSessionBobGhost);

  // A second session does not open over the first.
  game->OpenTradeDialog(kCarlGhost);
  EXPECT_EQ(Window()->GetPartner(), kTradeSessionBobGhost);

  // Carl asks and the five minutes pass: asking Carl back then sends a request instead.
  game->EndTradeSession();
  link_->sent.clear();
  game->OnTradeRequestReceived(kCarl);
  Elapse(300'000'000);
  EXPECT_FALSE(game->trade_request_timer) << "the request expired";
  game->OnTradeRequest(kCarlGhost);
  EXPECT_EQ(link_->sent, std::vector<Bytes>{TradeMessage(75, kCarl)});
  EXPECT_FALSE(trade_session_open);
}

TEST_F(TradeSessionTest, OnlyTheLastRequesterCanBeAcceptedAndAPartnerOutOfRangeIsRefused) {
  GamePlayState* game = Game();
  game->OnTradeRequestReceived(kBob);
  Elapse(100'000'000);
  game->OnTradeRequestReceived(kCarl);
  EXPECT_EQ(game->trade_partner, kCarl);
  // The second request restarted the five minutes.
  Elapse(250'000'000);
  ASSERT_TRUE(game->trade_request_timer);

  game->OnTradeRequest(kTradeSessionBobGhost);
  EXPECT_EQ(link_->sent, std::vector<Bytes>{TradeMessage(75, kBob)}) << "Bob's request was replaced";
  EXPECT_FALSE(trade_session_open);

  // 20 range units are 2000 world units on the ground.
  link_->sent.clear();
  dynamic_cast<KV_GHOST*>(bob_.Get())->position = VECTOR4D(1000.0 + 1600.0, 1000.0 + 1201.0, 0.0, 1.0);
  game->OnTradeRequest(kTradeSessionBobGhost);
  EXPECT_TRUE(link_->sent.empty()) << "out of range";
  // An id with no object does nothing.
  game->OnTradeRequest(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 99));
  EXPECT_TRUE(link_->sent.empty());

  game->OnTradeRequest(kCarlGhost);
  EXPECT_EQ(link_->sent, std::vector<Bytes>{TradeMessage(70, kCarl)});
  EXPECT_TRUE(trade_session_open);
}

// A trade the server opens while the player is out of the world (during a teleport, from its lock
// to the arrival, there is no region, then no player; a region or a player not yet resolved): no
// window shows, and the server hears the trade end as the game-play state ends it (72, one 32-bit
// 0). Back in the world the next 70 opens the window.
TEST_F(TradeSessionTest, ATradeOpenedOutOfTheWorldShowsNoWindowAndEndsAtTheServer) {
  GamePlayState* game = Game();
  const KV_REFERENCE region = SIMULATION::current_region;
  const KV_REFERENCE player = SIMULATION::local_player;
  const Bytes quit{0, 0, 0, 5, 72, 0, 0, 0, 0};
  const struct {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"no region", [] { SIMULATION::current_region = KV_REFERENCE(); }},
      {"no player", [] { SIMULATION::local_player = KV_REFERENCE(); }},
      {"the region unresolved", [&] { region->SetState(KV_OBJECT_BASE::kUnresolved); }},
      {"the player unresolved", [&] { player->SetState(KV_OBJECT_BASE::kUnresolved); }},
  };
  for (const auto& c : cases) {
    c.leave();
    link_->sent.clear();
    game->OpenTradeDialog(kTradeSessionBobGhost);
    EXPECT_EQ(link_->sent, std::vector<Bytes>{quit}) << c.what;
    EXPECT_FALSE(trade_session_open) << c.what;
    EXPECT_EQ(Window(), nullptr) << c.what;
    EXPECT_TRUE(free_pointer) << c.what;
    SIMULATION::current_region = region;
    SIMULATION::local_player = player;
    region->SetState(KV_OBJECT_BASE::kResolved);
    player->SetState(KV_OBJECT_BASE::kResolved);
  }
  link_->sent.clear();
  game->OpenTradeDialog(kTradeSessionBobGhost);
  EXPECT_TRUE(link_->sent.empty());
  EXPECT_TRUE(trade_session_open);
  EXPECT_NE(Window(), nullptr);
}

// The server opens a trade with a player this client does not know (no ghost of that id): the
// window's controls do nothing, but CANCEL sends 72 and ends the session, and the keys the window
// held back move the avatar again.
TEST_F(TradeSessionTest, CancelEndsATradeWhosePartnerIsNotFound) {
  GamePlayState* game = Game();
  game->OpenTradeDialog(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 99));
  for (int step = 0; step < 11; ++step) Elapse(25'000);
  TradeDialog* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetGlobalKeyHook(), &MovementKeyFilter) << "the window holds the movement keys back";
  link_->sent.clear();
  window->Button(TradeDialog::kLock)->SendEvent(kEventVAL0, 1, kEventNotification);
  EXPECT_TRUE(link_->sent.empty()) << "no partner: no lock";
  window->Button(TradeDialog::kQuit)->SendEvent(kEventVAL0, 1, kEventNotification);
  EXPECT_EQ(link_->sent, std::vector<Bytes>{Bytes({0, 0, 0, 1, 72})});
  EXPECT_FALSE(trade_session_open);
  EXPECT_FALSE(game->dialog_slots.IsOpen(0));
  Pass();
  EXPECT_NE(GetGlobalKeyHook(), &MovementKeyFilter) << "the movement keys are given back";
}

TEST_F(TradeSessionTest, TheWindowSlidesInOnItsOwnTimerWhileARequestIsPending) {
  GamePlayState* game = Game();
  // Carl's request is pending when the server opens a trade with Bob.
  game->OnTradeRequestReceived(kCarl);
  game->OpenTradeDialog(kTradeSessionBobGhost);
  EXPECT_TRUE(free_pointer);
  std::vector<int> heights{Window()->GetFrame().height};
  for (int step = 0; step < 12; ++step) {
    Elapse(25'000);
    if (Window()) heights.push_back(Window()->GetFrame().height);
  }
  EXPECT_EQ(heights, (std::vector<int>{36, 72, 108, 144, 180, 216, 252, 288, 324, 360, 360, 360, 360}));
  EXPECT_EQ(Window()->GetFrame(), (RECT{0, 0, 640, 360}));
  EXPECT_FALSE(game->trade_slide_timer) << "the eleventh step ends the slide";
  EXPECT_EQ(game->trade_slide_step, 0);
  EXPECT_TRUE(game->trade_request_timer) << "Carl's request still stands";
  EXPECT_EQ(game->trade_partner, kTradeSessionBobGhost);
}

TEST_F(TradeSessionTest, TheFramesOfTheSlideGrowUpwardsFromTheBottomOfTheView) {
  GamePlayState* game = Game();
  game->OpenTradeDialog(kTradeSessionBobGhost);
  EXPECT_EQ(Window()->GetFrame(), (RECT{0, 324, 640, 36}));
  Elapse(25'000);
  EXPECT_EQ(Window()->GetFrame(), (RECT{0, 288, 640, 72}));
  // Closing the session during the slide stops it: the next session starts from the first step.
  game->EndTradeSession();
  EXPECT_FALSE(game->trade_slide_timer);
  Pass();
  game->OpenTradeDialog(kTradeSessionBobGhost);
  EXPECT_EQ(Window()->GetFrame(), (RECT{0, 324, 640, 36}));
}

TEST_F(TradeSessionTest, ThePartnersMessagesReachTheWindowOnlyDuringASession) {
  GamePlayState* game = Game();
  // Without a session: nothing changes and nothing is written.
  const size_t before = Shown().size();
  game->OnTradeDecline();
  game->OnTradeAccept();
  game->OnTradeQuit();
  game->OnTradeFailed();
  game->OnTradeClosed();
  game->OnTradeBid(5, 6);
  game->OnTradeUpdate();
  EXPECT_EQ(Shown().size(), before);
  EXPECT_FALSE(game->dialog_slots.IsOpen(0));

  game->OpenTradeDialog(kTradeSessionBobGhost);
  for (int step = 0; step < 11; ++step) Elapse(25'000);
  TradeDialog* window = Window();
  ASSERT_EQ(window->GetFrame(), (RECT{0, 0, 640, 360}));
  game->OnTradeBid(120, 30);
  EXPECT_EQ(window->BidUnits(), 120u);
  EXPECT_EQ(window->BidDollars(), 30u);
  auto* bob = dynamic_cast<KV_AVATAR*>(bob_.Get());
  game->OnTradeUpdate();
  EXPECT_TRUE(bob->_trade_locked);
  game->OnTradeAccept();
  EXPECT_TRUE(bob->_trade_accepted);
  game->OnTradeDecline();
  EXPECT_FALSE(bob->_trade_locked);
  EXPECT_FALSE(bob->_trade_accepted);
  // The arrow comes before the colour: it shows in the colour the window had (the welcome's).
  EXPECT_EQ(ShownFrom(before), RunsOf("<font color =#80b780>"
                                      " <b> ==> <font color =#80b780>Bob has accepted your offer.</b> \n"
                                      " <b> ==> <font color =#80b780>Bob has declined the offer.</b> \n"));

  game->OnTradeQuit();
  EXPECT_FALSE(trade_session_open);
  EXPECT_FALSE(game->dialog_slots.IsOpen(0));
  EXPECT_TRUE(game->trade_partner.IsEmpty());
  EXPECT_EQ(ShownFrom(before), RunsOf("<font color =#80b780>"
                                      " <b> ==> <font color =#80b780>Bob has accepted your offer.</b> \n"
                                      " <b> ==> <font color =#80b780>Bob has declined the offer.</b> \n"
                                      " <b> ==> <font color =#80b780>Bob has ended the trading session</b> \n"));
}

TEST_F(TradeSessionTest, NoticesNeedAResolvedPartnerButTheWindowStillHearsTheMessages) {
  GamePlayState* game = Game();
  const size_t before = Shown().size();
  bob_->SetState(KV_OBJECT_BASE::kUnresolved);
  game->OnTradeRequestReceived(kBob);
  game->OpenTradeDialog(kTradeSessionBobGhost);
  for (int step = 0; step < 11; ++step) Elapse(25'000);
  auto* bob = dynamic_cast<KV_AVATAR*>(bob_.Get());
  game->OnTradeUpdate();
  game->OnTradeAccept();
  EXPECT_FALSE(bob->_trade_accepted) << "an unresolved partner is left alone";
  game->OnTradeFailed();
  EXPECT_FALSE(trade_session_open);
  EXPECT_EQ(Shown().size(), before) << "no notice for an unresolved partner";

  // Resolved, a failed trade writes its notice; a completed trade closes silently.
  bob_->SetState(KV_OBJECT_BASE::kResolved);
  game->OpenTradeDialog(kTradeSessionBobGhost);
  game->OnTradeFailed();
  EXPECT_EQ(ShownFrom(before), RunsOf("<font color =#80b780><b>Unable to complete this trade.</b>\n"));
  game->OpenTradeDialog(kTradeSessionBobGhost);
  game->OnTradeClosed();
  EXPECT_FALSE(trade_session_open);
  EXPECT_EQ(ShownFrom(before), RunsOf("<font color =#80b780><b>Unable to complete this trade.</b>\n"));
}

TEST_F(TradeSessionTest, TheMarketDataAndPackReportsReachOnlyTheShownMarketView) {
  GamePlayState* game = Game();
  auto* market = dynamic_cast<NC_MarketView*>(NAMED_OBJECT_REGISTRY::Find("NC_MarketView").Get());
  ASSERT_NE(market, nullptr);
  std::map<uint64_t, MARKET_RECORD> packs{{4, MARKET_RECORD{4, "Booster", "today"}}};

  game->OnMarketData(packs);
  game->ForwardPackStatus(true, false);
  EXPECT_TRUE(market->escrow_packs.empty()) << "the first-person view is shown";
  EXPECT_EQ(market->GetMarketWindow(), nullptr);

  // The market view shows its window while it is current.
  game->SetMode(kViewMarket);
  Pass();
  MarketView* window = market->GetMarketWindow();
  ASSERT_NE(window, nullptr);
  game->OnMarketData(packs);
  game->ForwardPackStatus(false, true);
  ASSERT_EQ(market->escrow_packs.size(), 1u);
  EXPECT_EQ(market->escrow_packs.at(4).item_name, "Booster");
  ASSERT_EQ(window->PackList()->Rows().size(), 1u);
  EXPECT_EQ(window->PackList()->Rows()[0].item_name, "Booster");
  EXPECT_EQ(window->PackTexts().back(), "Transaction failed, Please try again in a little while.");
  market->escrow_packs.clear();
}

// The market view, shown while a list is open, closes it: the list's window slides shut and the
// list closes when it arrives, so nothing covers the market's packs and buttons.
TEST_F(TradeSessionTest, TheMarketViewClosesTheOpenList) {
  GamePlayState* game = Game();
  ControlPanel* panel = game->control_panel;
  ASSERT_NE(panel, nullptr);
  panel->ShowToggle(4, false);
  panel->ToggleList(4, false);
  ASSERT_EQ(panel->GetOpenList(), 4);
  game->SetMode(kViewMarket);
  Pass();
  ASSERT_TRUE(panel->GetJitterManager()->IsSliding());
  for (int tick = 0; tick < 40 && panel->GetOpenList() == 4; ++tick) panel->GetJitterManager()->OnTICK(nullptr);
  EXPECT_EQ(panel->GetOpenList(), -1);
  EXPECT_FALSE(panel->GetJitterManager()->IsVisible());
}

// The HUD's windows stand for the pointer as the frame draws them: the market window behind the
// MDN window, the control panel with the list it holds open (sliding shut) in front of both, and
// the mode panel in front of all.
TEST_F(TradeSessionTest, TheMarketWindowStandsBehindTheMdnWindowThePanelWithItsOpenListAndTheModePanel) {
  GamePlayState* game = Game();
  ControlPanel* panel = game->control_panel;
  ASSERT_NE(panel, nullptr);
  // The MDN window's slot holds a plain dialog on the HUD window.
  auto* mdn = new FramedDialog(game->hud_window, nullptr, RECT{0, 0, 10, 10}, nullptr, 0, nullptr);
  game->dialog_slots.Set(1, mdn);
  panel->ShowToggle(4, false);
  panel->ToggleList(4, false);
  ASSERT_EQ(panel->GetOpenList(), 4);
  game->SetMode(kViewMarket);
  Pass();
  auto* market = dynamic_cast<NC_MarketView*>(NAMED_OBJECT_REGISTRY::Find("NC_MarketView").Get());
  ASSERT_NE(market, nullptr);
  MarketView* window = market->GetMarketWindow();
  ASSERT_NE(window, nullptr);
  // The HUD window's children from the back to the front.
  std::vector<WIDGET*> order;
  for (WIDGET* child = game->hud_window->BackChild(); child; child = CHILD_OWNER::InFrontOf(child))
    order.push_back(child);
  auto place = [&](WIDGET* w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  ASSERT_EQ(window->GetOwnerWidget(), game->hud_window);
  EXPECT_LT(place(window), place(mdn));
  EXPECT_LT(place(mdn), place(panel));
  ASSERT_TRUE(panel->GetJitterManager()->IsSliding());
  EXPECT_LT(place(panel), place(panel->GetJitterManager())) << "the list sliding shut is not hidden";
  EXPECT_LT(place(panel->GetJitterManager()), place(game->mode_panel));
  game->dialog_slots.Close(1);
}

// The trade window, open on the playfield, keeps the pointer at its lock and CANCEL whatever view
// opens behind it (each makes or shows windows of its own over the 3D area); the control panel's
// strip (where it takes the pointer) and the mode panel, drawn over it, keep theirs. Its end lays the screen out as the view
// shown then lays it out: the world map's globe keeps off the map's panel.
TEST_F(TradeSessionTest, TheTradeWindowKeepsThePointerOverEveryViewOpenedBehindIt) {
  GamePlayState* game = Game();
  game->OpenTradeDialog(kTradeSessionBobGhost);
  for (int step = 0; step < 11; ++step) Elapse(25'000);
  ASSERT_NE(Window(), nullptr);
  ASSERT_EQ(Window()->GetFrame().height, 360);
  auto in_trade = [&](POINT at) {
    for (WIDGET* hit = game->hud_window->WidgetAtPoint(at); hit; hit = hit->GetOwnerWidget())
      if (hit == Window()) return true;
    return false;
  };
  const POINT lock{201, 232}, cancel{211, 254};
  for (int mode : {kViewMarket, kViewWorldMap, kViewHelp, kViewInventory, kViewCamp, kViewFirstPersonHelp,
                   kViewFirstPerson}) {
    game->SetMode(mode);
    Pass();
    EXPECT_TRUE(in_trade(lock)) << "view mode " << mode;
    EXPECT_TRUE(in_trade(cancel)) << "view mode " << mode;
    const RECT strip = game->control_panel->GetFrame();
    if (game->control_panel->IsVisible() && game->control_panel->IsEnabled())
      EXPECT_FALSE(in_trade(POINT{strip.x + 20, strip.y + strip.height - 4})) << "view mode " << mode;
    if (game->mode_panel->IsVisible()) EXPECT_FALSE(in_trade(POINT{100, 10})) << "view mode " << mode;
  }
  game->SetMode(kViewWorldMap);
  Pass();
  game->EndTradeSession();
  const DISPLAY_RECT view = DISPLAY::GetViewport();
  EXPECT_EQ(view.right - view.left, GetPanelViewRect().width) << "the globe is laid over the map's panel";
}

}  // namespace
