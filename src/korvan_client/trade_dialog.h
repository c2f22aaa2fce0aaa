#pragma once
// TradeDialog: the player-to-player trade window in the game-play state's dialog slot 0. What is
// here so far is what the game-play state's trade session needs of it: the partner it was opened
// for, its active mark and the partner's lock, bid and acceptance as the region server reports
// them. Its offer lists, lock, accept and bid controls are still to come.
#include <cstdint>

#include "gui/framed_dialog.h"
#include "korvan_datatype/object_id.h"

class TradeDialog : public FramedDialog {
 public:
  TradeDialog(const KV_OBJECT_ID& partner, CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame,
              EVENT_HANDLER* listener, intptr_t value, const char* background_name)
      : FramedDialog(owner, draw_port, frame, listener, value, background_name), partner_(partner) {}

  // Marks the window active: the slide is over and the player can trade.
  virtual void Activate() { active_ = true; }
  // Nothing when `on` equals the active mark; otherwise sets or clears it.
  virtual void SetShown(bool on) {
    if (on == active_) return;
    active_ = on;
    if (on) InvalidateSelf();
  }
  // The partner locked or unlocked the offer.
  virtual void TogglePartnerLock(int flag) {
    (void)flag;
    partner_locked_ = !partner_locked_;
  }
  // Both players' lock and accept states are cleared.
  virtual void ResetAcceptance() { partner_locked_ = partner_accepted_ = false; }
  virtual void SetPartnerBid(uint32_t units, uint32_t dollars) {
    bid_units_ = units;
    bid_dollars_ = dollars;
  }
  virtual void SetPartnerAccepted() { partner_accepted_ = true; }
  // The offer is taken back.
  virtual void RevertOffer() { reverted_ = true; }

  const KV_OBJECT_ID& GetPartner() const { return partner_; }
  bool IsActive() const { return active_; }
  bool PartnerLocked() const { return partner_locked_; }
  bool PartnerAccepted() const { return partner_accepted_; }
  uint32_t BidUnits() const { return bid_units_; }
  uint32_t BidDollars() const { return bid_dollars_; }
  bool OfferReverted() const { return reverted_; }

 private:
  KV_OBJECT_ID partner_;
  bool active_ = false;
  bool partner_locked_ = false;
  bool partner_accepted_ = false;
  uint32_t bid_units_ = 0;
  uint32_t bid_dollars_ = 0;
  bool reverted_ = false;
};
