/*
 * Judges what may be dropped on an offer, passes each dropped object to the subclass, and takes
 * objects out again. CanAcceptDrop sorts drags by kind, and OnDROP then sends foreign objects
 * through Offer, while rows of the list itself go to the scroll panel. GiveBack is the way out,
 * through Withdraw. Takes, Offer and Withdraw carry the rules of the particular offer.
 */
#include "korvan_client/objects/offer_list.h"

#include <vector>

#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_shared/jitter.h"
#include "shared_kernel/kernel.h"

void SetOfferMark(KV_JITTER* object, bool pending) {
  object->SetPendingTransaction(pending ? 1 : 0);
  object->Notify();
}

OfferList::OfferList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value,
                     int* drop_log_counter)
    : UI_ObjectList(true, owner, frame, listener, value), drop_log_counter_(drop_log_counter) {
  SetScrollBarInsets(-3, 0, -2, 0);
}

bool OfferList::CanAcceptDrop(void* payload, intptr_t kind, POINT point) {
  if (!frame_.Contains(point) || !payload) return false;
  auto* widget = static_cast<WIDGET*>(payload);
  switch (kind) {
    case kDragObject: {
      auto* slot = dynamic_cast<UI_ItemSlot*>(widget);
      return slot && Takes(slot->GetObject());
    }
    case kDragPanel: {
      auto* panel = dynamic_cast<UI_ObjectPanel*>(widget);
      if (!panel || panel->GetMembers().IsEmpty()) return false;
      // The first member answers for the whole stack here, though OnDROP later offers every
      // resolved one. Takes is handed null when that member does not resolve, so an implementation
      // has to answer for null too.
      return Takes(Resolved(*panel->GetMembers().begin()));
    }
    case kDragOfferedObject:
    case kDragOfferedPanel: {
      int& counter = *drop_log_counter_;
      KERNEL_LOG("DROP ACCEPTABLE " << counter);
      counter = counter >= 50 ? 0 : counter + 1;
      return true;
    }
    default:
      return false;
  }
}

void OfferList::OnDROP(WIDGET_EVENT* event) {
  const intptr_t kind = GuiGetDragValue();
  auto* widget = static_cast<WIDGET*>(GuiGetDragPayload());
  if (kind == kDragOfferedObject || kind == kDragOfferedPanel) {
    // A row moved within the list: the scroll panel's own re-ordering.
    ScrollPanel::OnDROP(event);
    return;
  }
  InvalidateDropMarker();
  if (kind == kDragPanel) {
    if (auto* panel = dynamic_cast<UI_ObjectPanel*>(widget)) {
      // Offering runs subclass code and observers, so the loop walks a copy in case the panel's
      // member set changes meanwhile.
      const std::vector<KV_REFERENCE> members(panel->GetMembers().begin(), panel->GetMembers().end());
      for (const KV_REFERENCE& member : members)
        if (KV_JITTER* object = Resolved(member)) Offer(object);
    }
  } else if (kind == kDragObject) {
    auto* slot = dynamic_cast<UI_ItemSlot*>(widget);
    KV_JITTER* object = slot ? slot->GetObject() : nullptr;
    if (object && object->GetState() == KV_OBJECT_BASE::kResolved) Offer(object);
  }
  Relayout();
  InvalidateSelf();
  ScrollPanel::OnDLEA(event);
}

void OfferList::SelectEveryRow() {
  for (UI_ObjectPanel* panel : Panels()) SelectChild(panel, true, false);
}

void OfferList::GiveBack(UI_ObjectPanel* row, KV_JITTER* one) {
  if (!row) return;
  if (one) {
    // Held while the offer lets it go: its observers run on the way.
    const KV_REFERENCE object(one);
    // An object without the mark skips Withdraw but still leaves the row below.
    if (one->transaction != 0) Withdraw(object);
    // A stack of three drops one member and stays; a stack down to one is removed whole, so no
    // empty row remains.
    if (row->IsStacked() && row->GetMembers().Size() > 1)
      row->RemoveMember(one->GetId());
    else
      RemovePanel(row);
  } else {
    const std::vector<KV_REFERENCE> members(row->GetMembers().begin(), row->GetMembers().end());
    for (const KV_REFERENCE& member : members) Withdraw(member);
    RemovePanel(row);
  }
  Relayout();
  InvalidateSelf();
}
