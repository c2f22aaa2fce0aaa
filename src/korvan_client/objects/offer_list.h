#pragma once
// OfferList: the object list of an offer (the own side of a trade, the objects of a sale). Objects
// dragged in from the player's lists are offered one by one, and rows dragged within the list
// move; a row or its icon dragged back onto a list of the player's that shows the object takes it
// out of the offer. Each kind of offer says which objects it takes and what offering one and
// withdrawing one do.
#include <cstdint>

#include "korvan_client/objects/object_list.h"

class KV_JITTER;

// Sets or clears the object's pending-transaction mark and tells its observers once more.
void SetOfferMark(KV_JITTER* object, bool pending);

class OfferList : public UI_ObjectList {
 public:
  // drop_log_counter: the counter of the "DROP ACCEPTABLE" lines, shared by the lists of one kind.
  OfferList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value, int* drop_log_counter);

  // Anywhere on the list (an empty list too): an item slot or a panel whose (first) object the
  // offer takes, and rows dragged within the list, logged with the counter (0 to 50, then 0).
  bool CanAcceptDrop(void* payload, intptr_t kind, POINT point) override;
  // Offers the dragged object, or every resolved member of the dragged panel; a row dragged within
  // the list moves.
  void OnDROP(WIDGET_EVENT* event) override;
  // Every row, shown or not, is selected (closing the offer withdraws them all).
  void SelectEveryRow();
  // An offered object dragged back to the player's list that shows it: `one`, the object of a
  // dragged icon, leaves the offer when it is marked as offered and the row gives it up (a stack
  // its member, a single row itself); without one (a whole row dragged) every member of the row
  // leaves the offer and the row goes.
  void GiveBack(UI_ObjectPanel* row, KV_JITTER* one);

 protected:
  virtual bool Takes(KV_JITTER* object) const = 0;
  // Offers one dropped object (resolved); nothing for an object the list shows already.
  virtual void Offer(KV_JITTER* object) = 0;
  // Takes one object out of the offer: its mark cleared, out of the player's offer set.
  virtual void Withdraw(const KV_REFERENCE& object) = 0;

 private:
  int* drop_log_counter_;
};
