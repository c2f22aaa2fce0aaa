#include "korvan_client/hud_panels.h"
#include "korvan_client/item_slot.h"
#include "korvan_client/object_panel.h"
#include "korvan_client/ready_item.h"
#include "korvan_shared/jitter.h"

namespace {
// The ready-item slot: at the left of the HUD, above the comm panel.
constexpr RECT kReadyItemSlot{4, 280, 45, 34};
}  // namespace

ControlPanel::ControlPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : CONTAINER_WIDGET(owner, frame, listener, value) {
  new ReadyItemSlot(owner, kReadyItemSlot, this);
}

ControlPanel::~ControlPanel() {
  // The slot is the HUD window's child; when the window has not taken it down yet, it goes now.
  delete GetReadyItemSlot();
}

void ControlPanel::SetCurrentObject(const KV_REFERENCE& object, bool announce) {
  if (ReadyItemSlot* slot = GetReadyItemSlot()) slot->SetItem(object.GetId(), announce);
}

void ControlPanel::ClearReadyItem() {
  if (ReadyItemSlot* slot = GetReadyItemSlot()) slot->Clear();
}

void ControlPanel::DrawOverlay(DRAW_PORT* port) {
  ReadyItemSlot* slot = GetReadyItemSlot();
  if (port && slot && slot->IsVisible()) slot->Draw(port, slot->GetFrame());
}

int32_t ControlPanel::HandleEvent(WIDGET_EVENT* event) {
  if (event && event->code == kEventACTI) {
    auto* item_slot = reinterpret_cast<UI_ItemSlot*>(event->value);
    const KV_JITTER* object = item_slot ? item_slot->GetObject() : nullptr;
    if (object) SetCurrentObject(KV_REFERENCE(const_cast<KV_JITTER*>(object)), true);
    return 0;
  }
  if (event && event->code == kEventDACT) {
    ClearReadyItem();
    return 0;
  }
  return CONTAINER_WIDGET::HandleEvent(event);
}
