// The market view: the typed amounts, the rates and the $V they give, the pack purchase checks
// and reports, the escrow pack list and the requests the view sends.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gui/buttons.h"
#include "gui/value_widget.h"
#include "korvan_client/simulation/links/manager.h"
#include "korvan_client/objects/market_view.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

// Big-endian, as numbers stand in the message bodies: U32(3) is 00 00 00 03.
std::string U32(uint32_t v) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
  return out;
}

// Opens a market view for a player with known cash, load and rates, so that the tests can work out
// each result by hand. Type and Press drive it through the notifications its widgets send, and the
// results are read from its texts, the recorded links and the recorded sounds.
class MarketViewTest : public object_screen_test::ObjectScreenTest {
 protected:
  static constexpr uint16_t kAvatarModel = 9801;

  void SetUp() override {
    ObjectScreenTest::SetUp();
    // The parameters are global, so they start from their defaults here and return to them in
    // TearDown.
    game_parameters = GAME_PARAMETERS{};
    // The price sits on the edge the purchase cases try: 99 dollars are refused and 100 are
    // enough.
    game_parameters.pack_price = 100;
    game_parameters.buy_rate = 1.01f;
    game_parameters.buy_rate_cap = 5.0f;
    game_parameters.sell_rate_base = 0.5f;
    game_parameters.sell_count = 2;
    game_parameters.sell_count_factor = 0.25f;
    // The newbie cap lies below the computed sell rate of 1.0 and the general cap above it, so the
    // rate shows which of the two was applied.
    game_parameters.newbie_sell_rate_cap = 0.75f;
    game_parameters.sell_rate_cap = 3.0f;
    SIMULATION::pack_purchase_in_progress = 0;
    // A common area: the transium goes into the backpack.
    Region(1000001);
    me_ = Player(1, "ann", 0, 0, true);
    // Player() binds no model, so without this the player would have no prototype to take a
    // backpack capacity from.
    Bind(me_, kAvatarModel);
    // Prototypes outlive a test, so the capacity is written again each time. With a bulk of 5 it
    // leaves room for 25.
    Prototype(kAvatarModel)->inventory_capacity = 30;
    me_->_visitor_dollars = 500;
    me_->_bulk = 5;
    // Made last, because opening the view already sends the manager a request that carries the
    // player's name. That message is left on the link for the first test to read.
    view_ = new MarketView(window_, RECT{0, 0, 640, 360}, nullptr, 0);
    Heard();
  }
  void TearDown() override {
    game_parameters = GAME_PARAMETERS{};
    SIMULATION::pack_purchase_in_progress = 0;
    ObjectScreenTest::TearDown();
  }
  // Setting the text alone does not tell the view; the change notification does, as when the
  // player types.
  void Type(VALUE_WIDGET* box, const char* text) {
    box->SetText(text, -1);
    box->SendEvent(kEventVCHG, 0, kEventNotification);
  }
  void Press(intptr_t command) { view_->Button(command)->SendEvent(kEventVAL0, 1, kEventNotification); }

  KV_PLAYER* me_ = nullptr;
  MarketView* view_ = nullptr;
};

TEST_F(MarketViewTest, OpeningAsksTheManagerForTheEscrowPacks) {
  // The body is the type 6f, a two-byte length of 3 and the name. The size 6 is given because the
  // literal has a zero byte inside, where a plain conversion would stop.
  EXPECT_EQ(ManagerSent(), std::vector<std::string>{std::string("\x6f\0\3ann", 6)});
  EXPECT_TRUE(view_->Button(MarketView::kNewPack)->IsEnabled());
  EXPECT_FALSE(view_->Button(MarketView::kRetrieve)->IsEnabled());
  EXPECT_EQ(view_->PackTexts(), std::vector<std::string>{"Buy a new jitter pack now!"});
}

TEST_F(MarketViewTest, TypedAmountsLoseTheirLeadingZerosAndLetters) {
  VALUE_WIDGET* box = view_->BuyBox();
  box->SetText("007", -1);
  // One call strips one zero, so "007" takes two calls to become "7".
  EXPECT_TRUE(view_->ValidateDigits(box, box->GetText()));
  EXPECT_STREQ(box->GetText(), "07");
  EXPECT_TRUE(view_->ValidateDigits(box, box->GetText()));
  EXPECT_STREQ(box->GetText(), "7");
  box->SetText("0", -1);
  EXPECT_TRUE(view_->ValidateDigits(box, box->GetText()));
  EXPECT_STREQ(box->GetText(), "0") << "a lone zero stays";
  box->SetText("12a", -1);
  // A letter makes the answer false, yet the box is already corrected: "12a" has become "12".
  EXPECT_FALSE(view_->ValidateDigits(box, box->GetText()));
  EXPECT_STREQ(box->GetText(), "12");

  // Typed: the amount, and its cost at the buy rate.
  Type(box, "3");
  EXPECT_EQ(view_->BuyAmount(), 3u);
  // 3 units at 1.01 come to 3.03, and a cost is rounded up to the next whole dollar.
  EXPECT_EQ(view_->BuyCostShown(), 4u);
}

TEST_F(MarketViewTest, CostsRoundUpAndProceedsRoundDown) {
  const struct {
    uint32_t units;
    float rate;
    uint32_t cost, proceeds;
  } cases[] = {
      {3, 1.01f, 4, 3}, {3, 0.99f, 3, 2}, {0, 1.5f, 0, 0}, {100, 0.5f, 50, 50}, {99999, 1e9f, UINT32_MAX, UINT32_MAX},
  };
  // 3 at 0.99 is 2.97, which costs 3 but brings in 2, while 100 at 0.5 is exactly 50 both ways.
  // 99999 at 1e9 is far beyond 32 bits, and both results stop at the largest value instead of
  // wrapping.
  for (const auto& c : cases) {
    EXPECT_EQ(MarketView::BuyCost(c.units, c.rate), c.cost) << c.units << " at " << c.rate;
    EXPECT_EQ(MarketView::SellProceeds(c.units, c.rate), c.proceeds) << c.units << " at " << c.rate;
  }
}

TEST_F(MarketViewTest, TheSellRateHasItsBoundsAndANewbieIsCapped) {
  // 2 × 0.25 + 0.5 = 1.0.
  MarketView::ComputeRates();
  // ComputeRates stores its results in SIMULATION and not in a view, so it has to run again after
  // every change of the parameters or the player.
  EXPECT_FLOAT_EQ(SIMULATION::transium_sell_rate, 1.0f);
  EXPECT_FLOAT_EQ(SIMULATION::transium_buy_rate, 1.01f);
  me_->_newbie = 1;
  MarketView::ComputeRates();
  EXPECT_FLOAT_EQ(SIMULATION::transium_sell_rate, 0.75f) << "the newbie cap";
  me_->_newbie = 0;
  // The newbie mark is cleared first; with it, the lower cap of 0.75 would hide this one. The
  // computed 1.0 is now cut to 0.8, and the buy rate of 1.01 to 1.0.
  game_parameters.sell_rate_cap = 0.8f;
  game_parameters.buy_rate_cap = 1.0f;
  MarketView::ComputeRates();
  EXPECT_FLOAT_EQ(SIMULATION::transium_sell_rate, 0.8f);
  EXPECT_FLOAT_EQ(SIMULATION::transium_buy_rate, 1.0f);
  // With a count of 0 the factor adds nothing, so the rate is the base alone, 0.6.
  game_parameters.sell_count = 0;
  game_parameters.sell_rate_cap = 3.0f;
  game_parameters.sell_rate_base = 0.6f;
  MarketView::ComputeRates();
  EXPECT_FLOAT_EQ(SIMULATION::transium_sell_rate, 0.6f) << "never below the base";
}

TEST_F(MarketViewTest, TheExchangeSendsTheTypedAmountAndClearsTheRow) {
  Type(view_->BuyBox(), "3");
  // Drops whatever was sent before the exchange, so the check below sees its request alone.
  RegionSent();
  Heard();
  Press(MarketView::kExchange);
  float rate = 1.01f;
  uint32_t bits = 0;
  // The rate travels as the raw bits of the float, so they are copied rather than converted to a
  // number. The literal is the same 1.01f as the buy rate, which makes the bits match exactly.
  std::memcpy(&bits, &rate, sizeof bits);
  // The type 5c, an id with the player's number 1, the amount and the rate bits: 1 + 6 + 4 + 4 =
  // 15 bytes.
  EXPECT_EQ(RegionSent(), std::vector<std::string>{std::string("\x5c\0\x10\0\0\0\1", 7) + U32(3) + U32(bits)});
  EXPECT_EQ(view_->BuyAmount(), 0u);
  EXPECT_STREQ(view_->BuyBox()->GetText(), "0");
  EXPECT_EQ(view_->ExchangeTexts().back(), "Exchange complete.  Have a nice day!");

  // Selling more than the player has: refused, the amount stays and the code is played.
  SIMULATION::local_player = me_;
  // Switches the exchange to the sell row; the next press of the exchange button then acts on the
  // sell amount.
  Press(MarketView::kSellRow);
  Type(view_->SellBox(), "40");
  Heard();
  Press(MarketView::kExchange);
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_EQ(view_->SellAmount(), 40u);
  EXPECT_EQ(view_->ExchangeTexts().back(), "Insufficient Transium Units to complete the requested transaction.");
  // Effect 69 accompanies an approved purchase too, as the pack cases show; the refusal is told by
  // code 8.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayEffect 69", "PlayErrorCode 8 127"}));
}

TEST_F(MarketViewTest, PackPurchasesAreCheckedAndReported) {
  const struct {
    const char* what;
    uint8_t in_progress;
    int32_t bulk;
    uint32_t cash;
    std::string text;
    std::vector<std::string> heard;
    bool sent;
  } cases[] = {
      {"a purchase running", 1, 5, 500, "You must wait for current pack retrieval to complete.", {"PlayEffect 69"}, false},
      {"no room", 0, 21, 500, "Transaction denied.  Insufficient space in backpack.",
       {"PlayEffect 69", "PlayErrorCode 5 127"}, false},
      {"no cash", 0, 20, 99, "Insufficient Visitor Dollars to complete the requested transaction.",
       {"PlayEffect 69", "PlayErrorCode 6 127"}, false},
      {"approved", 0, 20, 100, "Transaction approved.  Retrieving pack...", {"PlayEffect 69"}, true},
  };
  // Each refused row fails one check alone. The approved row must stay last, because it takes the
  // cash and marks a purchase as running, and the checks after the loop build on both.
  for (const auto& c : cases) {
    SIMULATION::pack_purchase_in_progress = c.in_progress;
    // Against the capacity of 30, a bulk of 21 leaves 9 and is refused, while 20 leaves 10 and
    // passes, so a pack needs room for 10.
    me_->_bulk = c.bulk;
    me_->_visitor_dollars = c.cash;
    Press(MarketView::kNewPack);
    EXPECT_EQ(view_->PackTexts().back(), c.text) << c.what;
    EXPECT_EQ(Heard(), c.heard) << c.what;
    EXPECT_EQ(!RegionSent().empty(), c.sent) << c.what;
  }
  EXPECT_EQ(me_->_visitor_dollars, 0u) << "the simulation took the price";
  EXPECT_TRUE(SIMULATION::pack_purchase_in_progress);

  // A failed purchase is only reported here: the price is given back once, by the simulation.
  view_->OnPackStatus(false, true);
  EXPECT_EQ(view_->PackTexts().back(), "Transaction failed, Please try again in a little while.");
  EXPECT_EQ(me_->_visitor_dollars, 0u);
  EXPECT_TRUE(view_->Button(MarketView::kNewPack)->IsEnabled());
  // The first argument says that a purchase is running, which locks the button; the second says
  // that it failed, which picks the text once it has ended.
  view_->OnPackStatus(true, false);
  EXPECT_FALSE(view_->Button(MarketView::kNewPack)->IsEnabled());
  Heard();
  view_->OnPackStatus(false, false);
  EXPECT_EQ(view_->PackTexts().back(), "Transaction complete.  Have a nice day!");
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayVoiceOver comp_59 127",
                                               "PrintGameMessage 1 Booster pack transmitted.\n"}));
}

TEST_F(MarketViewTest, EveryEscrowPackIsShownAndSelectable) {
  std::map<uint64_t, MARKET_RECORD> packs;
  // The two halves of an id differ, so swapping them would show: pack 1 has 1 and 8, pack 300 has
  // 300 and 307. The map sorts by id, which puts pack i in row i - 1.
  for (uint64_t i = 1; i <= 300; ++i) packs[i << 32 | (i + 7)] = MARKET_RECORD{0, "Pack " + std::to_string(i), "t"};
  view_->SetEscrowPacks(packs);
  EscrowPackList* list = view_->PackList();
  ASSERT_EQ(list->Rows().size(), 300u);
  // An id of 0 stands for no selection.
  EXPECT_EQ(list->GetSelectedEscrowId(), 0u);
  list->Select(299);
  EXPECT_EQ(list->GetSelectedEscrowId(), uint64_t{300} << 32 | 307);
  EXPECT_TRUE(view_->Button(MarketView::kRetrieve)->IsEnabled());
  // Rows run from 0 to 299, so 300 is one past the end; it clears the selection and locks the
  // retrieve button again.
  list->Select(300);
  EXPECT_EQ(list->GetSelectedEscrowId(), 0u);
  EXPECT_FALSE(view_->Button(MarketView::kRetrieve)->IsEnabled());

  // Retrieving the selected pack: 86 with the escrow id's high and low halves.
  list->Select(0);
  // An empty backpack, so that lack of room cannot stop the retrieval.
  me_->_bulk = 0;
  RegionSent();
  Press(MarketView::kRetrieve);
  EXPECT_EQ(RegionSent(), std::vector<std::string>{std::string(1, '\x56') + U32(1) + U32(8)});
}

// The pack list's scroll bar draws in the colours every bar of the client's windows shares: with
// one pack the thumb fills the track, its inside in the thumb fill (index 6 of the shared table).
TEST_F(MarketViewTest, ThePackScrollBarDrawsInTheSharedColours) {
  view_->SetEscrowPacks({{7, MARKET_RECORD{0, "Crate", "Mon 10:00"}}});
  // The whole window is marked as changed, so that Repaint draws the bar wherever it stands.
  window_->InvalidateRect(window_->GetFrame());
  window_->Repaint();
  // The mask drops the top byte, which is not part of the colour.
  EXPECT_EQ(screen_->pixel(595, 255) & 0xFFFFFF, kScrollListScheme[6]);
}

// The pack list stops where its scroll bar begins: a press on the bar is the bar's, and a long
// row, selected and so filled, draws nothing over the bar.
TEST_F(MarketViewTest, ThePackListLeavesItsScrollBarItsClicksAndItsPixels) {
  EscrowPackList* list = view_->PackList();
  EXPECT_NE(dynamic_cast<UI_ScrollList*>(window_->WidgetAtPoint(POINT{595, 260})), nullptr);
  // The points lie on either side of the border: x 590 still belongs to the list, and the bar's
  // pixels are counted from 591 on.
  EXPECT_EQ(window_->WidgetAtPoint(POINT{590, 260}), list);
  std::map<uint64_t, MARKET_RECORD> packs;
  for (uint64_t id = 1; id <= 7; ++id)
    packs[id] = MARKET_RECORD{0, "A pack with a name far longer than the list is wide, and then some", "Mon"};
  view_->SetEscrowPacks(packs);
  list->Select(0);
  // Blanks the screen first, so that a pixel left from an earlier paint cannot be counted as the
  // row's.
  screen_->fill(nullptr, 0);
  window_->InvalidateRect(window_->GetFrame());
  window_->Repaint();
  int row_pixels = 0;
  // Covers the strip right of the list, x 591 to 639, over 54 lines from y 240, and counts the two
  // colours looked for as the selected row's.
  for (int y = 240; y < 240 + 54; ++y)
    for (int x = 591; x < 640; ++x) {
      const uint32_t c = screen_->pixel(x, y) & 0xFFFFFF;
      row_pixels += c == 0x00FF00 || c == 0x004C50;
    }
  EXPECT_EQ(row_pixels, 0);
}

}  // namespace
