#pragma once
// RecycleDialog: the jitter recycle (sell) dialog in the game-play state's dialog slot 4, opened
// by the market's sell request. What is here so far is what the game-play state's market session
// needs of it: the player it sells for, and the server's price and answer as they arrive. Its
// price request, offer controls and drop target are still to come.
#include <cstdint>

#include "gui/framed_dialog.h"
#include "korvan_datatype/object_id.h"

class RecycleDialog : public FramedDialog {
 public:
  RecycleDialog(const KV_OBJECT_ID& player, CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame,
                EVENT_HANDLER* listener, intptr_t value, const char* background_name)
      : FramedDialog(owner, draw_port, frame, listener, value, background_name), player_(player) {}

  // The price the region server offers (message 128); answers whether the dialog took it.
  virtual bool SetOffer(uint32_t price) {
    price_ = price;
    return true;
  }
  // The region server's answer to the sale (message 127); answers whether the dialog took it.
  virtual bool OnOfferReply(bool accepted) {
    accepted_ = accepted;
    return true;
  }

  const KV_OBJECT_ID& GetPlayer() const { return player_; }
  uint32_t GetPrice() const { return price_; }
  bool WasAccepted() const { return accepted_; }

 private:
  KV_OBJECT_ID player_;
  uint32_t price_ = 0;
  bool accepted_ = false;
};
