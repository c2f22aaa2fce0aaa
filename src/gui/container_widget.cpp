/*
 * Keeps child widgets in a front-to-back list and carries hit tests, target searches, drawing and
 * invalidation through the tree. A container's frame lies in its owner's space and its children's
 * frames in its own, so coordinates lose the frame's corner on the way down and gain it on the way
 * up. Searches start at the front child and drawing at the back one, so what is drawn on top is
 * hit first.
 */
#include "gui/container_widget.h"

#include "gui/canvas_state.h"
#include "gui/gui_state.h"

void CHILD_OWNER::AddChild(WIDGET* widget) { children_.PushFront(widget->SiblingLink()); }

void CHILD_OWNER::RemoveChild(WIDGET* widget) { widget->SiblingLink()->Unlink(); }

WIDGET* CHILD_OWNER::FrontChild() const {
  ILIST_NODE* node = children_.First();
  return ILIST::IsEnd(node) ? nullptr : WIDGET::FromLink(node);
}

WIDGET* CHILD_OWNER::BackChild() const {
  ILIST_NODE* node = children_.Last();
  // A null prev marks the head of the list, which is no widget; an empty list ends up here too.
  return node->prev ? WIDGET::FromLink(node) : nullptr;
}

WIDGET* CHILD_OWNER::Behind(WIDGET* child) {
  ILIST_NODE* node = child->SiblingLink()->next;
  return ILIST::IsEnd(node) ? nullptr : WIDGET::FromLink(node);
}

WIDGET* CHILD_OWNER::InFrontOf(WIDGET* child) {
  ILIST_NODE* node = child->SiblingLink()->prev;
  return node->prev ? WIDGET::FromLink(node) : nullptr;
}

CONTAINER_WIDGET::CONTAINER_WIDGET(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value) {}

// Asks for the front child afresh each time, so the loop ends only if a deleted widget leaves the
// list.
CONTAINER_WIDGET::~CONTAINER_WIDGET() {
  while (WIDGET* child = FrontChild()) delete child;
}

WIDGET* CONTAINER_WIDGET::WidgetAtPoint(POINT point) {
  if (!visible_ || !enabled_) return nullptr;
  const POINT local{point.x - frame_.x, point.y - frame_.y};
  // The frame is not tested first, so a child lying outside it can still be hit.
  for (WIDGET* child = FrontChild(); child; child = Behind(child))
    if (WIDGET* hit = child->WidgetAtPoint(local)) return hit;
  return WIDGET::WidgetAtPoint(point);
}

WIDGET* CONTAINER_WIDGET::FindTarget(WIDGET_EVENT* event) {
  if (visible_ && enabled_)
    for (WIDGET* child = FrontChild(); child; child = Behind(child))
      if (WIDGET* target = child->FindTarget(event)) return target;
  return WIDGET::FindTarget(event);
}

void CONTAINER_WIDGET::DrawChildren(DRAW_PORT* port, RECT rect) {
  const POINT origin = port->GetOrigin();
  port->SetOrigin(origin.x + frame_.x, origin.y + frame_.y);
  const RECT local = rect.Moved(-frame_.x, -frame_.y);
  for (WIDGET* child = BackChild(); child; child = InFrontOf(child)) {
    if (!child->IsVisible()) continue;
    // Each child draws on the settings the container gave it: a key colour or transfer mode one
    // child leaves behind would make the next one's see-through picture opaque.
    CANVAS_STATE saved(port);
    child->Draw(port, local);
  }
  port->SetOrigin(origin.x, origin.y);
}

void CONTAINER_WIDGET::Draw(DRAW_PORT* port, RECT rect) { DrawChildren(port, rect); }

void CONTAINER_WIDGET::GetVisibleRect(RECT& out) {
  if (CONTAINER_WIDGET* owner = GetOwnerWidget()) {
    owner->GetVisibleRect(out);
    // The owner answers in its own space. The result is not cut to this frame, since children may
    // show outside it.
    out = out.Moved(-frame_.x, -frame_.y);
  } else {
    out = RECT{0, 0, frame_.width, frame_.height};
  }
}

void CONTAINER_WIDGET::InvalidateChildRect(RECT rect) {
  if (CONTAINER_WIDGET* owner = GetOwnerWidget()) owner->InvalidateChildRect(rect.Moved(frame_.x, frame_.y));
}

WIDGET* CLIP_CONTAINER::WidgetAtPoint(POINT point) {
  if (!visible_ || !enabled_ || !frame_.Contains(point)) return nullptr;
  const POINT local{point.x - frame_.x, point.y - frame_.y};
  for (WIDGET* child = FrontChild(); child; child = Behind(child))
    if (WIDGET* hit = child->WidgetAtPoint(local)) return hit;
  return this;
}

void CLIP_CONTAINER::Draw(DRAW_PORT* port, RECT rect) {
  const RECT saved = port->GetClip();
  // The frame is in the owner's space, so the clip is cut before DrawChildren moves the origin.
  port->IntersectClip(frame_);
  if (!port->GetClip().IsEmpty()) DrawChildren(port, rect);
  port->SetClip(saved);
}

// Clipped by its own frame, as any plain widget is.
void CLIP_CONTAINER::GetVisibleRect(RECT& out) { WIDGET::GetVisibleRect(out); }

void CLIP_CONTAINER::InvalidateChildRect(RECT rect) {
  // Moved first, then cut: in a 50 by 50 frame at (10, 10), a child rectangle 30 wide at x 40
  // moves to x 50 and keeps 10 of its width.
  const RECT clipped = IntersectRect(rect.Moved(frame_.x, frame_.y), frame_);
  if (CONTAINER_WIDGET* owner = GetOwnerWidget()) owner->InvalidateChildRect(clipped);
}
