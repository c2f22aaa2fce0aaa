/*
 * Runs the market window, where the player buys and sells transium for Visitor Dollars and buys or
 * retrieves packs. Child widgets report to HandleEvent by command value, which leads to the
 * amount, exchange or pack methods. Amounts and totals are kept per row, and the buy mode decides
 * which row an exchange uses. Rates are recomputed into SIMULATION's shared fields before a row is
 * priced or drawn. Exchanges and pack orders pass a local check before the simulation is called,
 * and pack progress comes back through OnPackStatus. The escrow list keeps its own rows and tells
 * the view whether one is selected.
 */
#include "korvan_client/objects/market_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "gui/buttons.h"
#include "gui/canvas_state.h"
#include "gui/font.h"
#include "gui/gui_style.h"
#include "gui/interface_fonts.h"
#include "gui/list_widget.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/simulation/links/manager.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

namespace {

constexpr int kMarketViewErrorPriority = 127;
constexpr int kButtonEffect = 69;
constexpr uint8_t kNoSpace = 5;
constexpr uint8_t kNoCash = 6;
// The least free bulk for a pack: 10 is enough, 9 is refused.
constexpr int32_t kMinimumFreeBulk = 10;
constexpr uint32_t kActiveColour = 0x00FF00;
constexpr uint32_t kIdleColour = 0x004C50;
constexpr const char* kGreen = "<font color=#00ff00>";

// The order must match the enum below, because the constructor loads art_ by position and the
// button table picks its art by enum value.
const char* const kArtNames[5] = {"art\\market.bmp", "art\\buy_sell.bmp", "art\\buy_sell_bg.bmp",
                                  "art\\market_buttons.bmp", "art\\market_retrieve.bmp"};
enum { kBackgroundArt, kRowButtonArt, kRowHighlightArt, kMarketViewButtonArt, kRetrieveArt };

// The command serves twice: as the button's index in buttons_ and as the widget value that
// HandleEvent switches on. The cells are source points in the art, handed to BitmapButton in this
// order.
struct BUTTON_PLACE {
  intptr_t command;
  RECT frame;
  int art;
  POINT cells[5];
};
// The two row buttons start at y 129 and 146 and are 17 high, the same bands that Draw and
// RecomputeRow use for the rows. Moving a row means changing all three places.
constexpr BUTTON_PLACE kButtons[] = {
    {MarketView::kBuyRow, {29, 129, 62, 17}, kRowButtonArt, {{0, 0}, {0, 34}, {0, 68}, {0, 68}, {0, 0}}},
    {MarketView::kSellRow, {29, 146, 62, 17}, kRowButtonArt, {{0, 17}, {0, 51}, {0, 85}, {0, 85}, {0, 17}}},
    {MarketView::kExchange, {216, 167, 71, 17}, kMarketViewButtonArt, {{0, 51}, {0, 68}, {0, 85}, {0, 85}, {0, 102}}},
    // The recycle button has a face of its own: with the exchange button's it would read "EXCHANGE".
    {MarketView::kRecycle, {497, 115, 71, 17}, kMarketViewButtonArt, {{0, 170}, {0, 187}, {0, 204}, {0, 204}, {0, 221}}},
    {MarketView::kNewPack, {256, 277, 71, 17}, kMarketViewButtonArt, {{0, 119}, {0, 136}, {0, 153}, {0, 153}, {0, 119}}},
    {MarketView::kRetrieve, {385, 302, 71, 17}, kRetrieveArt, {{0, 0}, {0, 17}, {0, 34}, {0, 34}, {0, 0}}},
};

void PlayEffect(int effect) { SimulationHooks().shell->PlayEffect(effect); }
void PlayError(int code) { SimulationHooks().shell->PlayErrorCode(static_cast<uint8_t>(code), kMarketViewErrorPriority); }

GAME_SCREEN* Game() {
  return GameScreen();
}

// A product of an amount and a rate as $V: rounded as asked, never beyond the 32-bit range.
uint32_t Dollars(uint32_t units, float rate, bool round_up) {
  // Worked in double, which holds every 32-bit unit count exactly; float would lose the low digits
  // of large amounts.
  const double product = static_cast<double>(units) * static_cast<double>(rate);
  // A rate that is not finite gives 0, not the maximum, as does a zero or negative product.
  if (!std::isfinite(product) || product <= 0.0) return 0;
  const double rounded = round_up ? std::ceil(product) : std::floor(product);
  // The clamp comes before the cast, since converting an out-of-range double to uint32_t is
  // undefined.
  if (rounded >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(rounded);
}

const char* PreviewText(uint8_t result, bool special) {
  switch (result) {
    case 0:
      return "Transaction approved.  Press Exchange to proceed with the transfer.";
    case kNoSpace:
      return special ? "Exchange will not be allowed.  Insufficient space in backpack."
                     : "Exchange will not be allowed.  Insufficient space in wells and silos.";
    case kNoCash:
      return "Insufficient Visitor Dollars to complete the requested transaction.";
    case 8:
      return "Insufficient Transium Units to complete the requested transaction.";
    default:
      return "You're good to go, baby!";
  }
}

// Only approval and lack of space are worded differently once the exchange is asked for; the other
// codes share the preview's wording.
const char* FinalText(uint8_t result, bool special) {
  switch (result) {
    case 0:
      return "Exchange complete.  Have a nice day!";
    case kNoSpace:
      return special ? "Exchange denied.  Insufficient space in backpack."
                     : "Exchange denied.  Insufficient space in wells and silos.";
    default:
      return PreviewText(result, special);
  }
}

}  // namespace

// ---- the escrow pack list ----

EscrowPackList::EscrowPackList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value) {}

// Replaces the whole list, in ascending escrow id because that is the map's order. Row indices
// from the old list mean nothing afterwards, so selection, hover and scroll position are reset
// with it.
void EscrowPackList::SetPacks(const std::map<uint64_t, MARKET_RECORD>& packs) {
  rows_.clear();
  rows_.reserve(packs.size());
  for (const auto& [id, record] : packs) {
    KERNEL_LOG("Got Pack " << " escrowID = " << id << ", itemName = " << record.item_name
                           << ", timeStamp = " << record.time_stamp);
    MARKET_RECORD row = record;
    // The map key is the id that counts: it overwrites whatever the record carried, and
    // GetSelectedEscrowId returns it for the retrieval.
    row.escrow_id = id;
    rows_.push_back(row);
  }
  selected_ = hovered_ = -1;
  scroll_offset_ = 0;
  if (scroll_bar_) {
    // The content height is computed in 64 bits, then held between the frame height and the
    // int32_t maximum. With a 54-pixel frame an empty list gets the range 0 to 54, one full page,
    // so there is nothing to scroll.
    const int64_t content = static_cast<int64_t>(rows_.size()) * kRowHeight;
    const int32_t maximum = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(content, frame_.height),
                                                                   std::numeric_limits<int32_t>::max()));
    scroll_bar_->SetScrollRange(0, maximum, frame_.height, true, false);
    scroll_bar_->SetScrollPos(0, true, true);
  }
  InvalidateSelf();
}

void EscrowPackList::SetScrollBar(UI_ScrollList* bar) {
  scroll_bar_ = bar;
  if (scroll_bar_) scroll_bar_->SetLineStep(kRowHeight);
}

// Returns 0 when no row is selected, so 0 cannot serve as the id of a real pack; the retrieve
// command relies on this.
uint64_t EscrowPackList::GetSelectedEscrowId() const {
  if (rows_.empty() || selected_ < 0 || selected_ >= static_cast<int32_t>(rows_.size())) return 0;
  return rows_[static_cast<size_t>(selected_)].escrow_id;
}

// The offset is in pixels, not rows, and is zero or negative in use: the view passes the scroll
// bar's value negated, so a value of 20 arrives as -20 and draws the rows 20 pixels higher.
void EscrowPackList::SetTopRow(int32_t offset) {
  scroll_offset_ = offset;
  InvalidateSelf();
}

// Reverses the placement in Draw. With an offset of -20, a point on the list's top edge lies 20
// pixels into the content. Returns -1 above the first row or below the last.
int32_t EscrowPackList::RowAt(int32_t y) const {
  const int64_t inside = static_cast<int64_t>(y) - frame_.y - scroll_offset_;
  // Tested before the division, which truncates toward zero: a point just above the first row
  // would otherwise count as row 0.
  if (inside < 0) return -1;
  const int64_t row = inside / kRowHeight;
  return row < static_cast<int64_t>(rows_.size()) ? static_cast<int32_t>(row) : -1;
}

// An index outside the rows clears the selection, so a press on the empty part of the list
// deselects. The event carries 1 or 0, and the view enables its retrieve button from it.
void EscrowPackList::Select(int32_t row) {
  selected_ = row >= 0 && row < static_cast<int32_t>(rows_.size()) ? row : -1;
  InvalidateSelf();
  SendEvent(kEventVAL0, selected_ >= 0 ? 1 : 0, kEventNotification);
}

void EscrowPackList::OnLBTD(WIDGET_EVENT* event) { Select(RowAt(event->y)); }

void EscrowPackList::OnMOVE(WIDGET_EVENT* event) {
  const int32_t row = RowAt(event->y);
  // Redraws only when the pointer crosses into another row, not on each movement.
  if (row == hovered_) return;
  hovered_ = row;
  InvalidateSelf();
}

void EscrowPackList::OnLEAV(WIDGET_EVENT*) {
  hovered_ = -1;
  InvalidateSelf();
}

void EscrowPackList::Draw(DRAW_PORT* port, RECT) {
  CANVAS_STATE saved(port);
  port->IntersectClip(frame_);
  port->SetFont(InterfaceFonts().arial9);
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Computed in 64 bits, so that a long list cannot overflow before the tests below drop the
    // rows outside the frame.
    const int64_t y = frame_.y + scroll_offset_ + static_cast<int64_t>(i) * kRowHeight;
    if (y + kRowHeight < frame_.y) continue;
    // Rows run downwards in order, so the first one below the frame ends the loop.
    if (y > frame_.Bottom()) break;
    const RECT row{frame_.x, static_cast<int32_t>(y), frame_.width, kRowHeight};
    if (static_cast<int32_t>(i) == selected_ || static_cast<int32_t>(i) == hovered_) {
      port->SetForeColor(kIdleColour);
      port->FillRect(row.x, row.y, row.width, row.height);
    }
    const std::string text = rows_[i].time_stamp + " " + rows_[i].item_name;
    port->SetForeColor(kActiveColour);
    port->DrawStringInRect(row, kAlignLeft, 0, 0, text.c_str(), -1);
  }
}

// ---- the market view ----

MarketView::MarketView(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : PanelWindow(owner, frame, false, value, 0) {
  SetListener(listener);
  // Must come before GetPdaArt() is used for the scroll bar below; the destructor releases it
  // again.
  AcquirePdaArt();
  CRendererDrawPort* screen = USER_INTERFACE::GetScreenDrawPort();
  // Loaded before the buttons are made, because they take plain pointers into art_, which keeps
  // ownership.
  for (int i = 0; i < 5; ++i) art_[i].reset(LoadAssetBitmap(screen, kArtNames[i], varnel_art_flag != 0, false, 0));
  FONT* font = InterfaceFonts().arial9;
  buy_box_ = new KorvanGuiButton(this, GuiPlainGreenStyle(), RECT{106, 130, 49, 15}, font, buy_text_,
                                 sizeof buy_text_, this, kBuyBox);
  sell_box_ = new KorvanGuiButton(this, GuiPlainGreenStyle(), RECT{106, 147, 49, 15}, font, sell_text_,
                                  sizeof sell_text_, this, kSellBox);
  for (const BUTTON_PLACE& place : kButtons) {
    const POINT* c = place.cells;
    buttons_[place.command] = new BitmapButton(this, place.frame, art_[place.art].get(), c[0], c[1], c[2], c[3], c[4],
                                               nullptr, this, place.command);
  }
  buttons_[kBuyRow]->SetSelected(true, false);
  if (IsSpecialRegion()) buttons_[kRecycle]->SetEnabled(false, false);
  // A purchase may still be running from before this window was opened; the button then stays off
  // until OnPackStatus reports the end.
  buttons_[kNewPack]->SetEnabled(!SIMULATION::pack_purchase_in_progress, false);
  // Nothing is selected yet; the list's selection event turns this button on.
  buttons_[kRetrieve]->SetEnabled(false, false);
  pack_scroll_ = new UI_ScrollList(this, RECT{591, 240, 9, 54}, SCROLL_MARGINS{}, GetPdaArt().slider, kScrollListScheme,
                                   1, this, kPackScroll);
  // Range and page are both 54, the list's height, so the bar has nothing to scroll until packs
  // arrive.
  pack_scroll_->SetScrollRange(0, 54, 54, false, false);
  // The list stops where its scroll bar begins: the bar takes its own clicks, and rows are clipped
  // before it.
  pack_list_ = new EscrowPackList(this, RECT{385, 240, 591 - 385, 54}, this, kPackList);
  // Linked before any packs are set, since SetPacks adjusts the scroll range only when it has a
  // bar.
  pack_list_->SetScrollBar(pack_scroll_);
  exchange_status_ = new LIST_WIDGET(this, GuiPlainGreenStyle(), RECT{39, 190, 305, 13}, nullptr, font, nullptr, 0);
  pack_status_ = new LIST_WIDGET(this, GuiPlainGreenStyle(), RECT{39, 304, 305, 13}, nullptr, font, nullptr, 0);
  // The colour tag goes in ahead of the first message; the texts appended later carry no colour of
  // their own.
  exchange_status_->AppendMarkup(kGreen, -1, true);
  pack_status_->AppendMarkup(kGreen, -1, true);
  AppendPack("Buy a new jitter pack now!");
  // The item lists would cover the packs and the buttons beside them.
  if (GAME_SCREEN* game = Game()) game->CloseItemLists();
  RequestMarketData();
}

MarketView::~MarketView() {
  // The view forgets its window however the window goes (with the game-play screen's window too).
  if (GAME_SCREEN* game = Game()) game->ForgetMarketWindow(this);
  ReleasePdaArt();
  if (GAME_SCREEN* game = Game()) game->CloseMarketSession();
  // The buttons draw from the art: they go first.
  while (WIDGET* child = FrontChild()) delete child;
}

VALUE_WIDGET* MarketView::BuyBox() const { return buy_box_; }
VALUE_WIDGET* MarketView::SellBox() const { return sell_box_; }
BitmapButton* MarketView::Button(intptr_t command) const {
  // A command outside 0 to 10 gives null instead of reading past the table.
  return command >= 0 && command < 11 ? buttons_[command] : nullptr;
}

// Keeps a copy of the text beside the widget's. A message may be built from several calls, each
// stored as its own entry; callers append two line breaks first to part it from the one before.
void MarketView::AppendExchange(const std::string& text) {
  exchange_texts_.push_back(text);
  exchange_status_->AppendMarkup(text.c_str(), -1, true);
}

void MarketView::AppendPack(const std::string& text) {
  pack_texts_.push_back(text);
  pack_status_->AppendMarkup(text.c_str(), -1, true);
}

void MarketView::SetEscrowPacks(const std::map<uint64_t, MARKET_RECORD>& packs) { pack_list_->SetPacks(packs); }

// Derives both rates from the game parameters and stores them in SIMULATION, where pricing and
// drawing read them. Nothing is cached here, so a changed parameter or standing takes effect at
// the next call.
void MarketView::ComputeRates() {
  const GAME_PARAMETERS& p = game_parameters;
  float sell = static_cast<float>(p.sell_count) * p.sell_count_factor + p.sell_rate_base;
  // The MDN's member count and the player's standing in it, while the comm panel has the list.
  uint8_t n = 0;
  uint8_t s = 0;
  if (GAME_SCREEN* game = Game(); game && game->MdnStanding(SIMULATION::local_player.GetId(), &n, &s)) {
    // A non-empty count is raised by one, and a standing of 128 or of 250 and up counts as 0. For
    // example, a count of 5 and a standing of 2 give 6 - 2 = 4 steps, each worth
    // region_count_factor.
    if (n != 0) ++n;
    if (s == 128 || s >= 250) s = 0;
    const auto step = static_cast<uint8_t>(n - s);
    sell += static_cast<float>(step) * p.region_count_factor;
  }
  KV_AVATAR* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get());
  // The order of the limits matters: newbie cap, general cap, then the base as floor. The floor
  // comes last and so wins: with a base of 3 and a newbie cap of 2, a newbie still gets 3.
  if (player && player->_newbie && sell > p.newbie_sell_rate_cap) sell = p.newbie_sell_rate_cap;
  if (sell > p.sell_rate_cap) sell = p.sell_rate_cap;
  if (sell < p.sell_rate_base) sell = p.sell_rate_base;
  // The buy rate has an upper limit only; neither the standing nor the newbie cap touches it.
  float buy = p.buy_rate;
  if (buy > p.buy_rate_cap) buy = p.buy_rate_cap;
  SIMULATION::transium_buy_rate = buy;
  SIMULATION::transium_sell_rate = sell;
}

uint32_t MarketView::BuyCost(uint32_t units, float rate) { return Dollars(units, rate, true); }
uint32_t MarketView::SellProceeds(uint32_t units, float rate) { return Dollars(units, rate, false); }

// Removes at most one character per call. False means that a non-digit was found and cut out, and
// the caller then does not parse the text in this pass.
bool MarketView::ValidateDigits(VALUE_WIDGET* box, const char* text) {
  for (int32_t i = 0; text[i]; ++i) {
    if (text[i] >= '0' && text[i] <= '9') continue;
    // Selects just the offending character so that the empty replacement deletes it: in "12a4" the
    // selection spans 2 to 3 and "124" remains.
    box->SetCaret(i + 1, i);
    box->ReplaceSelection("", 0);
    return false;
  }
  // Drops one leading zero when the number is not zero, so "05" becomes "5" while a lone "0"
  // stays. The value is unchanged, so the result is still true.
  if (text[0] == '0' && std::atoi(text) != 0) {
    // Read before the selection below moves the caret; afterwards it is put back one place to the
    // left, for the removed digit, but not below 0.
    const int32_t caret = box->GetCaret();
    box->SetCaret(1, 0);
    box->ReplaceSelection("", 0);
    box->SetCaret(caret > 0 ? caret - 1 : 0, caret > 0 ? caret - 1 : 0);
    box->InvalidateSelf();
  }
  return true;
}

// Prices one row from its stored amount at fresh rates. The status line is blanked when a purchase
// amount is 0, or when sale proceeds are 0, which includes a small sale that rounds down: 1 unit
// at 0.4 brings 0.
void MarketView::RecomputeRow(bool buy) {
  ComputeRates();
  if (buy) {
    buy_cost_ = BuyCost(buy_amount_, SIMULATION::transium_buy_rate);
    if (buy_amount_ == 0) AppendExchange("\n\n");
  } else {
    sell_proceeds_ = SellProceeds(sell_amount_, SIMULATION::transium_sell_rate);
    if (sell_proceeds_ == 0) AppendExchange("\n\n");
  }
  // Covers the band that Draw fills for this row, from x 96 and 217 wide, which holds the rate and
  // the total.
  InvalidateRect(RECT{96, buy ? 129 : 146, 217, 17}.Moved(frame_.x, frame_.y));
}

void MarketView::OnAmountChanged(bool buy, bool validate) {
  VALUE_WIDGET* box = buy ? static_cast<VALUE_WIDGET*>(buy_box_) : sell_box_;
  if (!validate || ValidateDigits(box, box->GetText())) {
    unsigned value = 0;
    // An empty box yields no number and counts as 0.
    if (std::sscanf(box->GetText(), "%u", &value) != 1) value = 0;
    (buy ? buy_amount_ : sell_amount_) = value;
    (buy ? buy_cost_ : sell_proceeds_) = 0;
    // A message about the previous amount no longer applies, so it is moved away.
    AppendExchange("\n\n");
  }
  // Runs even when validation failed; the row is then priced from the amount parsed earlier.
  RecomputeRow(buy);
}

void MarketView::SetBuyMode(bool buy) {
  buy_mode_ = buy;
  buttons_[kBuyRow]->SetSelected(buy, true);
  buttons_[kSellRow]->SetSelected(!buy, true);
  InvalidateSelf();
  // A row that already has a total is only repriced, since the rates may have moved while the
  // other row was in use. Without one, the status line tells where the transium will go to or come
  // from.
  if ((buy ? buy_cost_ : sell_proceeds_) != 0) {
    RecomputeRow(buy);
    return;
  }
  AppendExchange("\n\n");
  AppendExchange("Transium will be ");
  AppendExchange(buy ? "deposited into " : "withdrawn from ");
  if (IsSpecialRegion()) {
    AppendExchange("your backpack.");
  } else {
    auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
    // The region may not be resolved at this moment; the sentence then ends without a name.
    AppendExchange(region ? region->name : "");
  }
}

void MarketView::ShowExchangeStatus(uint8_t result, bool preview) {
  AppendExchange("\n\n");
  const bool special = IsSpecialRegion();
  AppendExchange(preview ? PreviewText(result, special) : FinalText(result, special));
  if (result != 0) PlayError(result);
}

// Checks the current row's amount and calls the simulation only on result 0. A refused amount
// stays in its box for the player to correct; an accepted one is reset to 0 with its total, so
// another press does not repeat it.
void MarketView::Exchange() {
  const uint32_t amount = buy_mode_ ? buy_amount_ : sell_amount_;
  const uint8_t result = buy_mode_ ? SIMULATION::CheckBuyTransium(amount, SIMULATION::local_player)
                                   : SIMULATION::CheckSellTransium(amount, SIMULATION::local_player);
  if (result == 0) {
    const KV_OBJECT_ID none(0, 0, 0);
    if (buy_mode_) {
      SIMULATION::BuyTransium(amount, none);
      buy_amount_ = buy_cost_ = 0;
      buy_box_->SetText("0", -1);
    } else {
      SIMULATION::SellTransium(amount, none);
      sell_amount_ = sell_proceeds_ = 0;
      sell_box_->SetText("0", -1);
    }
  }
  // The result shown is that of the local check, taken before the simulation was called.
  ShowExchangeStatus(result, false);
}

// The tests run in order: a running purchase, backpack space, then cash. The first to fail reports
// its reason and ends the check. Both kinds of pack need the space.
bool MarketView::CanRetrievePack(bool new_pack) {
  AppendPack("\n\n");
  if (SIMULATION::pack_purchase_in_progress) {
    AppendPack("You must wait for current pack retrieval to complete.");
    return false;
  }
  KV_AVATAR* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get());
  PROTOTYPE* prototype = player ? player->GetPrototype() : nullptr;
  // Without a resolved player this is 0 - 0, so the request is refused for lack of space. With a
  // capacity of 50, a bulk of 40 leaves 10 and passes, while 41 leaves 9 and fails.
  const int32_t free = (prototype ? prototype->inventory_capacity : 0) - (player ? player->GetBulk() : 0);
  if (free < kMinimumFreeBulk) {
    AppendPack("Transaction denied.  Insufficient space in backpack.");
    PlayError(kNoSpace);
    return false;
  }
  const uint32_t cash = player ? player->_visitor_dollars : 0;
  // Only a new pack has to be affordable; cash equal to the price is enough. An escrow pack skips
  // this test.
  if (new_pack && cash < static_cast<uint32_t>(game_parameters.pack_price)) {
    AppendPack("Insufficient Visitor Dollars to complete the requested transaction.");
    PlayError(kNoCash);
    return false;
  }
  AppendPack("Transaction approved.  Retrieving pack...");
  return true;
}

void MarketView::OnPackStatus(bool in_progress, bool failed) {
  buttons_[kNewPack]->SetEnabled(!in_progress, true);
  // Off in every state: a selection in the list is what enables it again.
  buttons_[kRetrieve]->SetEnabled(false, true);
  if (in_progress) return;
  if (!failed) {
    AppendPack("\n\n");
    AppendPack("Transaction complete.  Have a nice day!");
    SimulationHooks().shell->PlayVoiceOver("comp_59", kMarketViewErrorPriority);
    SimulationHooks().gameplay->PrintGameMessage("Booster pack transmitted.\n", 1);
    InvalidateSelf();
    // A pack taken from escrow changes the stored list, so it is requested anew; a newly bought
    // pack does not come from that list.
    if (!new_pack_purchase_) RequestMarketData();
    return;
  }
  // The simulation has already given the price back: the view only reports.
  AppendPack("\n\n");
  AppendPack("Transaction failed, Please try again in a little while.");
  InvalidateSelf();
}

void MarketView::RequestMarketData() {
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  // Without a resolved player or a connection manager the request is silently dropped, and the
  // list stays as it is.
  if (!player || !SIMULATION::manager) return;
  std::string name;
  player->GetName(name);
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_MARKET_LIST);
  // The name goes out as a 16-bit length followed by its bytes, without a terminator.
  // FinishMessage has to follow the last field and precede Send.
  packet->PutShort(static_cast<uint16_t>(name.size()));
  packet->PutBytes(name.data(), static_cast<int>(name.size()));
  packet->FinishMessage();
  SIMULATION::manager->Send(packet);
}

int32_t MarketView::HandleEvent(WIDGET_EVENT* event) {
  if (!event) return 0;
  const intptr_t command = event->source ? event->source->GetValue() : -1;
  // Compares the widgets themselves, so an event from elsewhere with the same value is not taken
  // for an edit box's.
  const bool from_box = event->source == buy_box_ || event->source == sell_box_;
  if (event->code == kEventVCHG && from_box) {
    OnAmountChanged(command == kBuyBox, true);
    return 0;
  }
  if (event->code == kEventEACQ && from_box) {
    const bool buy = command == kBuyBox;
    // Entering a box makes its row the current one, so the exchange button acts on the amount
    // being edited.
    if (buy != buy_mode_) SetBuyMode(buy);
    buttons_[buy ? kBuyRow : kSellRow]->SetSelected(true, true);
    return 0;
  }
  if (event->code != kEventVAL0) return PanelWindow::HandleEvent(event);
  switch (command) {
    case kBuyBox:
    case kSellBox:
      if (!from_box) break;
      PlayEffect(kButtonEffect);
      OnAmountChanged(command == kBuyBox, true);
      return 0;
    case kBuyRow:
    case kSellRow: {
      InvalidateSelf();
      PlayEffect(kButtonEffect);
      const bool buy = command == kBuyRow;
      if (buy != buy_mode_) SetBuyMode(buy);
      // Repeated here because SetBuyMode is skipped when the pressed row is already the current
      // one.
      buttons_[command]->SetSelected(true, true);
      return 0;
    }
    case kRecompute:
      PlayEffect(kButtonEffect);
      RecomputeRow(buy_mode_);
      return 0;
    case kExchange:
      PlayEffect(kButtonEffect);
      Exchange();
      return 0;
    case kNewPack:
      PlayEffect(kButtonEffect);
      if (CanRetrievePack(true)) {
        // Set before the call, because OnPackStatus reads it to decide whether to request the list
        // again.
        new_pack_purchase_ = true;
        SIMULATION::BuyPack(0, 0);
      }
      return 0;
    case kRetrieve: {
      PlayEffect(kButtonEffect);
      const uint64_t id = pack_list_->GetSelectedEscrowId();
      // An id of 0 means that no row is selected, and BuyPack with two zeros is the call for a new
      // pack, so it must not go out from here.
      if (CanRetrievePack(false) && id != 0) {
        new_pack_purchase_ = false;
        // The 64-bit id travels as its low and high halves: 0x100000002 is sent as 2 and 1.
        SIMULATION::BuyPack(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
      }
      return 0;
    }
    case kPackScroll:
      pack_list_->SetTopRow(static_cast<int32_t>(-event->value));
      return 0;
    case kPackList:
      // The list sends 1 when a row is selected and 0 when the selection is cleared.
      buttons_[kRetrieve]->SetEnabled(event->value == 1, true);
      return 0;
    case kRecycle:
      if (GAME_SCREEN* game = Game()) game->OpenRecycleDialog();
      return 0;
    default:
      break;
  }
  return PanelWindow::HandleEvent(event);
}

void MarketView::OnKEYD(WIDGET_EVENT* event) {
  // Return goes to the sell amount.
  if ((event->value & 0xFFFF) == 13) {
    sell_box_->SetCapture(0);
    return;
  }
  PanelWindow::OnKEYD(event);
}

// Paints back to front: background, highlight of the current row, figures, then the child widgets,
// which would otherwise be covered by the background.
void MarketView::Draw(DRAW_PORT* port, RECT rect) {
  CANVAS_STATE saved(port);
  port->SetTransferMode(kTransferCopy);
  if (PIXEL_MAP* background = art_[kBackgroundArt].get())
    port->CopyBits(background, 0, 0, frame_.x, frame_.y, frame_.width, frame_.height);
  // Refreshes the rates shown, but not the totals: those remain as RecomputeRow last left them.
  ComputeRates();
  if (PIXEL_MAP* highlight = art_[kRowHighlightArt].get())
    port->CopyBits(highlight, 0, buy_mode_ ? 0 : 17, frame_.x + 96, frame_.y + (buy_mode_ ? 129 : 146), 217, 17);
  port->SetFont(InterfaceFonts().arial9);
  char text[32];
  for (bool buy : {true, false}) {
    const int32_t y = frame_.y + (buy ? 129 : 146);
    port->SetForeColor(buy == buy_mode_ ? kActiveColour : kIdleColour);
    // The multiplication sign in Latin-1; each row reads as amount, times, rate, equals, total,
    // with the amount drawn by its edit box.
    port->DrawStringInRect(RECT{frame_.x + 159, y, 7, 17}, kAlignLeft, 0, 0, "\xD7", 1);
    std::snprintf(text, sizeof text, "%1.2f",
                  static_cast<double>(buy ? SIMULATION::transium_buy_rate : SIMULATION::transium_sell_rate));
    port->DrawStringInRect(RECT{frame_.x + 166, y, 56, 17}, kAlignLeft, 0, 0, text, -1);
    port->DrawStringInRect(RECT{frame_.x + 222, y, 7, 17}, kAlignLeft, 0, 0, "=", 1);
    std::snprintf(text, sizeof text, "%u", buy ? buy_cost_ : sell_proceeds_);
    port->DrawStringInRect(RECT{frame_.x + 229, y, 84, 17}, kAlignLeft, 0, 0, text, -1);
  }
  port->SetForeColor(kActiveColour);
  std::snprintf(text, sizeof text, "%d", game_parameters.pack_price);
  port->DrawStringInRect(RECT{frame_.x + 237, frame_.y + 253, 109, 19}, 0, 0, 0, text, -1);
  DrawChildren(port, rect);
}
