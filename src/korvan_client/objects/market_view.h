#pragma once
// MarketView: the window of the game-play state's market view. The player exchanges transium
// units (TU) and Visitor dollars ($V) at the rates the manager's game parameters give, buys a new
// jitter pack, retrieves packs held in escrow and opens the recycle dialog. The view computes the
// rates and amounts, checks what it can before it asks the simulation to send a request, and shows
// the outcomes in its two status lines.
//
// EscrowPackList: the list of the escrow packs of the manager's market data (message 111), one
// row per pack ("time stamp item name"), selectable; every record is shown and selectable.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/ui/panel_window.h"

class BitmapButton;
class KorvanGuiButton;
class LIST_WIDGET;
class PIXEL_MAP;
class UI_ScrollList;
class VALUE_WIDGET;

class EscrowPackList : public WIDGET {
 public:
  static constexpr int32_t kRowHeight = 11;

  EscrowPackList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);

  // The rows become the records in escrow-id order; selection and hover go; the scroll bar (when
  // given) takes the new range.
  void SetPacks(const std::map<uint64_t, MARKET_RECORD>& packs);
  // The selected row's escrow id; 0 without rows or without a selection.
  uint64_t GetSelectedEscrowId() const;
  // The view scrolls by the scroll bar's value (negated).
  void SetTopRow(int32_t offset);
  // The bar steps one row per arrow click.
  void SetScrollBar(UI_ScrollList* bar);

  // A press on a row selects it and reports VAL0 with 1; a press below the rows, 0.
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnMOVE(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  const std::vector<MARKET_RECORD>& Rows() const { return rows_; }
  int32_t Selected() const { return selected_; }
  void Select(int32_t row);

 private:
  int32_t RowAt(int32_t y) const;

  std::vector<MARKET_RECORD> rows_;
  int32_t selected_ = -1;
  int32_t hovered_ = -1;
  int32_t scroll_offset_ = 0;
  UI_ScrollList* scroll_bar_ = nullptr;
};

class MarketView : public PanelWindow {
 public:
  // The widgets' command codes.
  enum : intptr_t {
    kBuyBox = 0,
    kSellBox = 1,
    kBuyRow = 2,
    kSellRow = 3,
    kRecompute = 4,
    kExchange = 5,
    kNewPack = 6,
    kRetrieve = 7,
    kPackScroll = 8,
    kPackList = 9,
    kRecycle = 10,
  };

  MarketView(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~MarketView() override;

  // The escrow packs of manager message 111.
  void SetEscrowPacks(const std::map<uint64_t, MARKET_RECORD>& packs);
  // A booster pack purchase started, ended or failed.
  virtual void OnPackStatus(bool in_progress, bool failed);
  // Asks the manager for the escrow packs of the local player (111 with his name).
  void RequestMarketData();
  void SetBuyMode(bool buy);
  void ShowExchangeStatus(uint8_t result, bool preview);
  bool CanRetrievePack(bool new_pack);
  void Exchange();
  // Deletes the first character that is not a digit (false), or a leading "0" of a value that is
  // not 0 (true); otherwise true.
  bool ValidateDigits(VALUE_WIDGET* box, const char* text);

  // The rates from the game parameters, the player's defence network standing and his newbie
  // mark; stored as the simulation's exchange rates.
  static void ComputeRates();
  // $V a buy of `units` TU costs (rounded up) and $V a sale of `units` TU brings (rounded down),
  // each at most the largest 32-bit amount.
  static uint32_t BuyCost(uint32_t units, float rate);
  static uint32_t SellProceeds(uint32_t units, float rate);

  int32_t HandleEvent(WIDGET_EVENT* event) override;
  void OnKEYD(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  bool IsBuyMode() const { return buy_mode_; }
  uint32_t BuyAmount() const { return buy_amount_; }
  uint32_t SellAmount() const { return sell_amount_; }
  uint32_t BuyCostShown() const { return buy_cost_; }
  uint32_t SellProceedsShown() const { return sell_proceeds_; }
  VALUE_WIDGET* BuyBox() const;
  VALUE_WIDGET* SellBox() const;
  LIST_WIDGET* ExchangeStatus() const { return exchange_status_; }
  LIST_WIDGET* PackStatus() const { return pack_status_; }
  EscrowPackList* PackList() const { return pack_list_; }
  BitmapButton* Button(intptr_t command) const;
  // The texts appended to each status line, in order, since the window was built.
  const std::vector<std::string>& ExchangeTexts() const { return exchange_texts_; }
  const std::vector<std::string>& PackTexts() const { return pack_texts_; }

 private:
  void OnAmountChanged(bool buy, bool validate);
  void RecomputeRow(bool buy);
  void AppendExchange(const std::string& text);
  void AppendPack(const std::string& text);

  std::unique_ptr<PIXEL_MAP> art_[5];
  KorvanGuiButton* buy_box_ = nullptr;
  KorvanGuiButton* sell_box_ = nullptr;
  char buy_text_[7] = "0";
  char sell_text_[7] = "0";
  BitmapButton* buttons_[11] = {};
  LIST_WIDGET* exchange_status_ = nullptr;
  LIST_WIDGET* pack_status_ = nullptr;
  UI_ScrollList* pack_scroll_ = nullptr;
  EscrowPackList* pack_list_ = nullptr;
  uint32_t buy_amount_ = 0;
  uint32_t sell_amount_ = 0;
  uint32_t buy_cost_ = 0;
  uint32_t sell_proceeds_ = 0;
  bool buy_mode_ = true;
  bool new_pack_purchase_ = true;
  std::vector<std::string> exchange_texts_;
  std::vector<std::string> pack_texts_;
};
