#pragma once
// RecycleDialog: the jitter recycle (sell) dialog in the game-play state's dialog slot 4, the
// market session's dialog. The player drags objects of his backpack into its list; the region
// server quotes a price per object (128); Accept sends the sale (127) to the manager; the region
// server's answer (127) ends the session or asks for a new submission. The offered objects are
// the local player's offer set and carry the pending-transaction mark while they are offered.
//
// RecycleList: the dialog's list, the drop target.
#include <cstdint>
#include <memory>

#include "gui/framed_dialog.h"
#include "korvan_client/objects/offer_list.h"
#include "korvan_datatype/object_id.h"
#include "korvan_datatype/observable.h"

class BitmapButton;
class LIST_WIDGET;

class RecycleList : public OfferList {
 public:
  RecycleList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);

  // Every object of every selected row leaves the offer and the rows go.
  void ReturnSelected();
  // "dsel" clears the selection; nothing is passed on to the listener.
  void DispatchEvent(WIDGET_EVENT* event) override;

  // The drop log's counter, shared by every recycle list (apart from the trade lists').
  static int drop_log_counter;

 protected:
  // Unbuilt, uninstalled objects the local player holds himself.
  bool Takes(KV_JITTER* object) const override;
  // Shown, marked and added to the player's offer set.
  void Offer(KV_JITTER* object) override;
  // Unmarked and out of the player's offer set: a sale tells no server before it is submitted.
  void Withdraw(const KV_REFERENCE& object) override;
};

class RecycleDialog : public FramedDialog, public OBSERVER {
 public:
  enum : intptr_t { kList = 0, kAccept = 1, kClose = 3 };

  RecycleDialog(const KV_OBJECT_ID& player, CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame,
                EVENT_HANDLER* listener, intptr_t value, const char* background_name);
  ~RecycleDialog() override;

  // The price per object (message 128); answers whether the dialog took it.
  virtual bool SetOffer(uint32_t price);
  // The answer to the sale (message 127); answers whether the dialog took it.
  virtual bool OnOfferReply(bool accepted);
  // 127 with the offered objects' ids in the set's order; nothing for an empty offer.
  void SubmitSale();
  // The status line follows the offer (both observers do the same).
  void OnPlayerChanged();
  void OnOfferSetChanged() { OnPlayerChanged(); }
  void OnNotify() override { OnPlayerChanged(); }

  int32_t HandleEvent(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  const KV_OBJECT_ID& GetPlayer() const { return player_; }
  uint32_t GetPrice() const { return offer_; }
  bool IsSubmitted() const { return submitted_; }
  // The sale value shown: offered objects times the price.
  uint32_t SaleValue() const;
  RecycleList* List() const { return list_; }
  BitmapButton* AcceptButton() const { return accept_; }
  BitmapButton* CloseButton() const { return close_; }
  LIST_WIDGET* Status() const { return status_; }
  const std::string& LastStatus() const { return last_status_; }

 private:
  void AppendStatus(const char* text);
  void CloseSession();

  KV_OBJECT_ID player_;
  CommandBinding offer_binding_;
  std::unique_ptr<PIXEL_MAP> panel_image_;
  std::unique_ptr<PIXEL_MAP> buttons_image_;
  RecycleList* list_ = nullptr;
  LIST_WIDGET* price_area_ = nullptr;
  LIST_WIDGET* status_ = nullptr;
  BitmapButton* close_ = nullptr;
  BitmapButton* accept_ = nullptr;
  uint32_t offer_ = 0;
  bool submitted_ = false;
  std::string last_status_;
  bool (*saved_key_hook_)(uint16_t) = nullptr;
};
