/*
 * Draws an object's icon in its box and asks for a repaint when the object changes; the player's
 * box is the same box with dragging turned off.
 */
#include "korvan_client/item_slot.h"

#include "gui/draw_port.h"
#include "gui/pixel_map.h"

UI_ItemSlot::UI_ItemSlot(CHILD_OWNER* owner, const RECT& frame, const KV_OBJECT_ID& id, PIXEL_MAP* icon,
                         bool compact, bool offer_list, EVENT_HANDLER* listener, intptr_t command)
    : WIDGET(owner, frame, listener, command), id_(id), icon_(icon), compact_(compact), offer_list_(offer_list) {}

void UI_ItemSlot::SetObject(const KV_OBJECT_ID& id) {
  // Setting the same id again returns here, so it causes no repaint.
  if (id == id_) return;
  id_ = id;
  InvalidateSelf();
}

void UI_ItemSlot::Draw(DRAW_PORT* port, RECT rect) {
  if (!icon_ || IntersectRect(frame_, rect).IsEmpty()) return;
  port->SetTransferMode(kTransferKeyed);
  // Copies only what fits, without scaling: a 60 by 30 icon in a 45 by 34 box is drawn 45 by 30.
  port->CopyBits(icon_, 0, 0, frame_.x, frame_.y, std::min(icon_->NominalWidth(), frame_.width),
                 std::min(icon_->NominalHeight(), frame_.height));
}

UI_PlayerSlot::UI_PlayerSlot(CHILD_OWNER* owner, const RECT& frame, const KV_OBJECT_ID& id, PIXEL_MAP* icon,
                             EVENT_HANDLER* listener, intptr_t command)
    : UI_ItemSlot(owner, frame, id, icon, false, false, listener, command) {
  draggable_ = false;
}
