/*
 * Turns object ids into rows of a scrolling list. AddObject looks the id up in the object
 * dictionary, walks the live panels for one that shows the object or can stack it, and otherwise
 * has BuildPanel make a new row numbered with sequence_. Events from the rows come back through
 * DispatchEvent, which divides them between the list's listener and the scroll panel.
 */
#include "korvan_client/object_list.h"

#include "korvan_client/item_slot.h"
#include "korvan_client/object_factories.h"
#include "korvan_client/object_panel.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/jitter.h"

UI_ObjectList::UI_ObjectList(bool has_scroll_bar, CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                             intptr_t value)
    : ScrollPanel(has_scroll_bar, owner, frame, listener, value) {}

// Builds a new vector on each call. Rows waiting for deletion are left out, so AddObject cannot
// match a dying panel or add a member to it.
std::vector<UI_ObjectPanel*> UI_ObjectList::Panels() const {
  std::vector<UI_ObjectPanel*> panels;
  for (ListRow* row : Rows())
    if (auto* panel = dynamic_cast<UI_ObjectPanel*>(row); panel && !panel->IsDeletePending()) panels.push_back(panel);
  return panels;
}

void UI_ObjectList::DispatchEvent(WIDGET_EVENT* event) {
  const uint32_t code = event->code;
  if (code == kEventACTI || code == kEventADDJ || code == kEventDACT || code == kEventRRRR)
    HandleEvent(event);
  else
    ScrollPanel::DispatchEvent(event);
}

bool UI_ObjectList::AddObject(const KV_OBJECT_ID& id, bool compact, bool select, bool offer_list) {
  if (id.GetType() == OBJECT_TYPE_TRANSIUM) return false;
  // Without a dictionary the reference stays empty and the object is refused below, as for an
  // unknown id.
  KV_REFERENCE found = object_dictionary ? object_dictionary->Find(id) : KV_REFERENCE();
  KV_JITTER* object = AsJitter(found);
  if (!object) return false;
  const uint16_t type = id.GetType();
  // Modifiers and gear stack whether built or not; other types stack just while unbuilt, so two
  // built weapons get a panel each.
  const bool stackable = type == OBJECT_TYPE_MODIFIER || type == OBJECT_TYPE_GEAR || !object->IsBuilt();

  for (UI_ObjectPanel* panel : Panels()) {
    KV_JITTER* main = panel->GetObject();
    // A disabled panel of the same object does not count as showing it, but it can still match as
    // a stack below.
    if (main && main->GetId() == id && panel->IsEnabled()) {
      if (panel->IsHighlighted() != select) {
        panel->SetHighlighted(select);
        panel->GetIconSlot()->InvalidateSelf();
      }
      if (select) SetCurrentRow(panel);
      return true;
    }
    // Model and built state must both agree: a built and an unbuilt gear of one model stay in
    // separate stacks.
    if (stackable && main && main->GetModelId() == object->GetModelId() && main->IsBuilt() == object->IsBuilt()) {
      if (panel->HasMember(id)) return true;
      panel->AddMember(id);
      return false;
    }
  }

  // The width leaves room for the margins and the scroll bar: a list 200 wide with a bar of 16
  // gives rows of 180.
  const RECT frame{2, 0, frame_.width - 4 - GetScrollBarWidth(), frame_.height};
  UI_ObjectPanel* panel = BuildPanel(object, id, compact, offer_list, frame);
  // Raised after the panel has taken its number: the first gets 0, the second 1. The count stops
  // at 100, which later panels then share.
  if (sequence_ < 100) ++sequence_;
  if (select) {
    SetCurrentRow(panel);
    if (!panel->IsHighlighted()) {
      panel->SetHighlighted(true);
      panel->GetIconSlot()->InvalidateSelf();
    }
  }
  return false;
}

UI_ObjectPanel* UI_ObjectList::BuildPanel(KV_JITTER*, const KV_OBJECT_ID& id, bool compact, bool offer_list,
                                          const RECT& frame) {
  // The types with panels of their own (player, building, rover, weapon, modifier, armor, gear,
  // hoverboard) stand flush with the right edge; every other type gets the plain, indented one.
  // The per-type panels take these cases over as they are built.
  switch (id.GetType()) {
    case OBJECT_TYPE_PLAYER:
    case OBJECT_TYPE_BUILDING:
    case OBJECT_TYPE_ROVER:
    case OBJECT_TYPE_WEAPON:
    case OBJECT_TYPE_MODIFIER:
    case OBJECT_TYPE_ARMOR:
    case OBJECT_TYPE_GEAR:
    case OBJECT_TYPE_HOVERBOARD:
      return new UI_ObjectPanel(id, compact, offer_list, sequence_, this, frame, InputFace(), 0, false);
    default:
      return new UI_ObjectPanel(id, compact, offer_list, sequence_, this, frame, InputFace(), 0, true);
  }
}
