#pragma once
// TradeDialog: the player-to-player trade window in the game-play state's dialog slot 0. Each
// side offers objects dragged from its inventory, a transium (TU) bid and a Visitor dollar ($V)
// bid, locks the offer and accepts the two locked offers; the region server makes the exchange.
// The trade state of both sides lives on the two avatars (locked, accepted, bids, offer set); the
// dialog keeps its copy of the bids, the bulk figures and the widgets, and sends every trade
// message of the running session on the region link.
//
// TradeOfferList: the own offer list, the drop target for objects of the local player's backpack.
#include <cstdint>
#include <memory>

#include "gui/framed_dialog.h"
#include "korvan_client/objects/offer_list.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/object_id.h"
#include "korvan_datatype/observable.h"

class BitmapButton;
class KV_AVATAR;
class KV_JITTER;
class TradeDialog;
class VALUE_WIDGET;

// Withdraws an offered object: its pending-transaction mark is cleared, its observers are told,
// 77 goes to the region server and the object leaves the local player's offer set. Nothing for an
// object that is not resolved.
void TradeRemoveObject(const KV_REFERENCE& object);

class TradeOfferList : public OfferList {
 public:
  TradeOfferList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);

  // Every object of every selected row is withdrawn (77 each) and the rows go.
  void RemoveSelected();

  // The drop log's counter, shared by every trade offer list.
  static int drop_log_counter;

 protected:
  // Objects of the local player's own backpack (not installed in anything).
  bool Takes(KV_JITTER* object) const override;
  // Shown, marked, 76 to the region server, into the player's offer set.
  void Offer(KV_JITTER* object) override;
  // TradeRemoveObject: 77 to the region server.
  void Withdraw(const KV_REFERENCE& object) override;
};

class TradeDialog : public FramedDialog, public OBSERVER {
 public:
  // The widgets' command codes.
  enum : intptr_t {
    kLock = 0,
    kRemove = 1,
    kAccept = 2,
    kDecline = 3,
    kQuit = 4,
    kTransiumField = 5,
    kDollarField = 6,
    kTransiumUp = 7,
    kTransiumDown = 8,
    kDollarUp = 9,
    kDollarDown = 10,
  };
  static constexpr uint32_t kBidStep = 50;
  static constexpr RECT kBulkBar{274, 324, 80, 6};

  TradeDialog(const KV_OBJECT_ID& partner, CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame,
              EVENT_HANDLER* listener, intptr_t value, const char* background_name);
  ~TradeDialog() override;

  // The slide has ended: the pointer mode of the windows, and the activation flash.
  void Activate() override;
  // On: the flash starts over the viewport picture; off: the flash ends and the picture goes.
  virtual void SetShown(bool on);
  // The partner's 71.
  virtual void TogglePartnerLock();
  // The own decline and the partner's 73: both sides unlocked and not accepted.
  virtual void ResetAcceptance();
  // The partner's 74; stored, not painted.
  virtual void SetPartnerBid(uint32_t transium, uint32_t dollars);
  // The partner's 79.
  virtual void SetPartnerAccepted();
  // 80 with result 0: the two offers change hands on the client.
  virtual void CompleteTrade();
  // The own lock: 71 goes to the region server whenever the flag changes.
  void SetLocked(bool locked);
  // The bids as 74; only while the local player is resolved.
  void SendBid();
  // After every change of the local player's offer set.
  void OnOwnOfferChanged();
  // After every notification of the local player.
  void OnPlayerChanged();
  void OnNotify() override { OnPlayerChanged(); }

  // The children's VAL0 and VCHG; nothing at all while the partner is not resolved.
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnHINT(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  void SetFrame(const RECT& rect) override;

  const KV_OBJECT_ID& GetPartner() const { return partner_id_; }
  KV_AVATAR* Partner() const;
  bool IsFlashing() const { return flash_; }
  uint32_t OwnTransiumBid() const { return own_transium_bid_; }
  uint32_t OwnDollarBid() const { return own_dollar_bid_; }
  uint32_t BidUnits() const { return partner_transium_bid_; }
  uint32_t BidDollars() const { return partner_dollar_bid_; }
  int32_t ProjectedBulk() const { return projected_bulk_; }
  int32_t PartnerOfferedBulk() const { return partner_offered_bulk_; }
  int32_t OwnTransiumBulk() const { return own_transium_bulk_; }
  TradeOfferList* OwnOfferList() const { return own_list_; }
  UI_ObjectList* PartnerOfferList() const { return partner_list_; }
  VALUE_WIDGET* TransiumField() const { return transium_field_; }
  VALUE_WIDGET* DollarField() const { return dollar_field_; }
  BitmapButton* Button(intptr_t command) const;
  // The button or field of the command code, none for another code.
  WIDGET* Control(intptr_t command) const;

  // The last values the player observer saw, shared by every trade dialog.
  static int32_t seen_bulk;
  static int32_t seen_transium;
  static uint32_t seen_cash;

 private:
  void OnCommand(intptr_t command);
  void OnTypedValue(VALUE_WIDGET* field, bool transium);
  void StepBid(bool transium, bool up);
  void RecomputeBulk();
  void InvalidateLocal(const RECT& rect) { InvalidateRect(rect.Moved(frame_.x, frame_.y)); }
  void EnableAnswerButtons();
  void DrawHeader(DRAW_PORT* port, KV_AVATAR* avatar, int32_t x);

  KV_OBJECT_ID partner_id_;
  KV_REFERENCE partner_;
  std::unique_ptr<PIXEL_MAP> viewport_image_;
  std::unique_ptr<PIXEL_MAP> lock_icon_;
  std::unique_ptr<PIXEL_MAP> buttons_image_;
  std::unique_ptr<PIXEL_MAP> arrows_image_;
  TradeOfferList* own_list_ = nullptr;
  UI_ObjectList* partner_list_ = nullptr;
  VALUE_WIDGET* transium_field_ = nullptr;
  VALUE_WIDGET* dollar_field_ = nullptr;
  char transium_text_[10] = "0";
  char dollar_text_[10] = "0";
  BitmapButton* buttons_[11] = {};
  CommandBinding own_offer_binding_;
  uint32_t own_transium_bid_ = 0;
  uint32_t own_dollar_bid_ = 0;
  uint32_t partner_transium_bid_ = 0;
  uint32_t partner_dollar_bid_ = 0;
  int32_t projected_bulk_ = 0;
  int32_t partner_offered_bulk_ = 0;
  int32_t own_offered_bulk_ = 0;
  int32_t own_transium_bulk_ = 0;
  bool flash_ = false;
  int32_t flash_ticks_ = 0;
  bool (*saved_key_hook_)(uint16_t) = nullptr;
};
