/*
 * Gives every widget its base behaviour: linking into the owner's child list and the list of all
 * widgets, event delivery, capture, hover and focus, and deferred deletion. Input enters through
 * GuiDeliver, which marks the widget busy and lets DispatchEvent pick the handler; notifications
 * go the other way, from SendEvent through HandleEvent to a listener or up the owners. The record
 * returned by GuiState holds one capture, hover, focus and drop target for the whole toolkit, so a
 * widget must be out of all of them before its memory goes. Code reached from a handler therefore
 * calls DeleteLater, and GuiDeletePending frees the widget on a later dispatcher pass.
 */
#include "gui/widget.h"

#include <algorithm>
#include <cstdlib>

#include "gui/canvas_state.h"
#include "gui/container_widget.h"
#include "gui/gui_state.h"
#include "gui/window.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"

namespace {

// Deletes the widgets that asked for it, on the pass after they asked.
class PENDING_DELETE_HANDLER : public IDLE_HANDLER {
 public:
  bool operator()(DISPATCHER*) override {
    GuiDeletePending();
    return false;
  }
};

// Held through a handle, as the dispatcher's ownership rule asks (dispatcher.h); kept to process end.
PENDING_DELETE_HANDLER* PendingDeleteHandler() {
  static auto* handler = new REF_HANDLE<PENDING_DELETE_HANDLER>(new PENDING_DELETE_HANDLER);
  return handler->Get();
}

// Whether the widget is the ancestor or the widget itself.
bool IsWithin(const WIDGET* widget, const WIDGET* ancestor) {
  // The walk starts at the widget itself, so a widget counts as within itself; a null widget is
  // within nothing.
  for (const WIDGET* w = widget; w; w = w->GetOwnerWidget())
    if (w == ancestor) return true;
  return false;
}

// The hover at the pointer, asked of the active window; only while a window is active.
void ReevaluateHover() {
  GUI_STATE& s = GuiState();
  if (s.active_window) GuiSetHoverWidget(s.active_window->WidgetAtPoint(GuiPointerPosition()));
}

}  // namespace

int32_t EVENT_HANDLER::HandleEvent(WIDGET_EVENT* event) {
  if (!listener_) return 0;
  event->receiver = listener_;
  return listener_->HandleEvent(event);
}

int32_t EVENT_SINK::HandleEvent(WIDGET_EVENT* event) {
  // The event goes on as the sender filled it in: x, y and source still describe the sending
  // widget and are not recomputed for widget_.
  GuiDeliver(widget_, event);
  return 0;
}

WIDGET::WIDGET(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : EVENT_HANDLER(listener, value), frame_(frame), input_face_(this), owner_(owner) {
  // Both links must name the widget before they enter a list, because FromLink reads the widget
  // back from the link. AddChild runs while only the WIDGET part exists, so a virtual call made
  // from it on this widget would reach the base versions.
  sibling_link_.widget = this;
  registry_link_.widget = this;
  GUI_STATE& s = GuiState();
  s.widgets.PushBack(&registry_link_);
  ++s.widget_count;
  if (owner_) owner_->AddChild(this);
}

WIDGET::~WIDGET() {
  if (busy_ > 0) {
    // Going on would run the handler that is still on the stack in freed memory.
    KERNEL_LOG("GUI: A widget was deleted while it was handling an event; it must be closed with DeleteLater.");
    std::abort();
  }
  GUI_STATE& s = GuiState();
  // A waiting widget can also die early, for instance with its container; erasing its entry keeps
  // GuiDeletePending from deleting it a second time.
  if (delete_pending_) std::erase(s.pending_delete, this);
  // What a shown widget covered is uncovered: its owner repaints the area (also for a widget whose
  // own invalidations stop at itself, a dialog drawn into an image of its own).
  if (visible_) WIDGET::InvalidateRect(frame_);
  // The dying widget is hit by nothing, so the hover re-evaluated below lands beside it.
  visible_ = false;
  // The derived part is already destroyed here, so the empty base OnCaptureLost runs. A class that
  // must react to losing the capture gets its own override called only while it is still whole, as
  // when DeleteLater releases the capture.
  if (s.capture == this) {
    s.capture = nullptr;
    OnCaptureLost();
    if (!s.capture) ReevaluateHover();
  }
  if (s.hover == this) s.hover = nullptr;
  if (s.focus == this) s.focus = nullptr;
  // A drop target that goes away must not receive the drop.
  if (s.drop_target == this) s.drop_target = nullptr;
  // The owner is needed until here, since the invalidation above climbs through it.
  if (owner_) owner_->RemoveChild(this);
  registry_link_.Unlink();
  --s.widget_count;
}

int32_t WIDGET::HandleEvent(WIDGET_EVENT* event) {
  // Stays counted until the listener returns, and each owner that passes the event on through this
  // method is counted as well. If a button without a listener reports through its dialog to the
  // dialog's listener, both are busy, and deleting either from there stops the program.
  BUSY busy(this);
  if (EVENT_HANDLER* listener = GetListener()) {
    event->receiver = listener;
    return listener->HandleEvent(event);
  }
  if (CONTAINER_WIDGET* owner = GetOwnerWidget()) return owner->HandleEvent(event);
  return 0;
}

void WIDGET::OnScreenResize(RECT) { InvalidateSelf(); }

WIDGET* WIDGET::WidgetAtPoint(POINT point) {
  return visible_ && enabled_ && frame_.Contains(point) ? this : nullptr;
}

WIDGET* WIDGET::FindTarget(WIDGET_EVENT* event) {
  const GUI_STATE& s = GuiState();
  if (event->code != kEventDROP || !s.drag_payload) return nullptr;
  // The pointer is read afresh and moved into the frame's space; the event's own x and y are not
  // used.
  const POINT gui = GuiPointerPosition();
  const POINT origin = OwnerOrigin();
  return CanAcceptDrop(s.drag_payload, s.drag_value, POINT{gui.x - origin.x, gui.y - origin.y}) ? this : nullptr;
}

bool WIDGET::CanAcceptDrop(void*, intptr_t, POINT) { return false; }

void WIDGET::SetCapture(intptr_t argument) {
  GUI_STATE& s = GuiState();
  if (s.capture == this) return;
  // The old holder is told while it is still recorded as the holder. The new one is recorded
  // before OnCaptureGained, so that handler already finds itself holding the capture.
  if (s.capture) s.capture->OnCaptureLost();
  s.capture = this;
  OnCaptureGained(argument);
}

void WIDGET::ReleaseCapture() {
  GUI_STATE& s = GuiState();
  if (s.capture != this) return;
  // Cleared before the notification, so OnCaptureLost may hand the capture to another widget, and
  // a nested ReleaseCapture does nothing. The hover is looked up again only if nobody took the
  // capture.
  s.capture = nullptr;
  OnCaptureLost();
  if (!s.capture) ReevaluateHover();
}

void WIDGET::SetVisible(bool show, bool invalidate) {
  if (visible_ == show) return;
  visible_ = show;
  if (invalidate) InvalidateSelf();
  const GUI_STATE& s = GuiState();
  // visible_ is already false, so the hit test passes over this widget. During a capture the hover
  // stays as it is until ReleaseCapture looks it up again.
  if (!show && s.hover == this && !s.capture) ReevaluateHover();
}

void WIDGET::SetSelected(bool selected, bool invalidate) {
  selected_ = selected;
  if (invalidate) InvalidateSelf();
}

void WIDGET::SetEnabled(bool enabled, bool invalidate) {
  // A widget enabled or disabled repaints itself whatever its caller asks: a control that takes no
  // click never goes on looking as if it took one.
  const bool changed = enabled_ != enabled;
  enabled_ = enabled;
  if (invalidate || changed) InvalidateSelf();
}

bool WIDGET::ShowFocus(bool) {
  InvalidateSelf();
  return false;
}

void WIDGET::InvalidateRect(RECT rect) {
  if (CONTAINER_WIDGET* owner = GetOwnerWidget()) owner->InvalidateChildRect(rect);
}

void WIDGET::GetVisibleRect(RECT& out) {
  if (CONTAINER_WIDGET* owner = GetOwnerWidget()) {
    RECT visible;
    owner->GetVisibleRect(visible);
    // Clips in the frame's space, then shifts to the widget's own. A widget at x 80, 40 wide, in
    // an owner that shows x 0 to 100 keeps 80 to 100, which becomes 0 to 20.
    out = IntersectRect(visible, frame_).Moved(-frame_.x, -frame_.y);
  } else {
    out = frame_.Moved(-frame_.x, -frame_.y);
  }
}

void WIDGET::SetFrame(const RECT& rect) {
  // The old area must be marked before frame_ changes and the new one after it; with only one of
  // the two, the place left behind or the place moved to would not be repainted.
  InvalidateSelf();
  frame_ = rect;
  InvalidateSelf();
}

WINDOW* WIDGET::GetWindow() {
  CONTAINER_WIDGET* owner = GetOwnerWidget();
  return owner ? owner->GetWindow() : nullptr;
}

DRAW_PORT* WIDGET::GetCanvas() {
  CONTAINER_WIDGET* owner = GetOwnerWidget();
  return owner ? owner->GetCanvas() : nullptr;
}

void WIDGET::DispatchEvent(WIDGET_EVENT* event) {
  switch (event->code) {
    case kEventLBTD: OnLBTD(event); break;
    case kEventLBTU: OnLBTU(event); break;
    case kEventLBTO: OnLBTO(event); break;
    case kEventRBTD: OnRBTD(event); break;
    case kEventRBTU: OnRBTU(event); break;
    case kEventMOVE: OnMOVE(event); break;
    case kEventDRAG: OnDRAG(event); break;
    case kEventKEYD: OnKEYD(event); break;
    case kEventTICK: OnTICK(event); break;
    case kEventENTR: OnENTR(event); break;
    case kEventLEAV: OnLEAV(event); break;
    case kEventHINT: OnHINT(event); break;
    case kEventDENT: OnDENT(event); break;
    case kEventDLEA: OnDLEA(event); break;
    case kEventDMOV: OnDMOV(event); break;
    case kEventDROP: OnDROP(event); break;
    case kEventTENT: OnTENT(event); break;
    case kEventTLEA: OnTLEA(event); break;
    default: break;  // notifications and unknown codes reach no handler
  }
}

CONTAINER_WIDGET* WIDGET::GetOwnerWidget() const { return owner_ ? owner_->GetListOwner() : nullptr; }

void WIDGET::SendEvent(uint32_t code, intptr_t value, uint32_t flags) {
  WIDGET_EVENT event;
  GuiInitEvent(&event, code, this);
  // Replaces the held-button and inside flags that GuiInitEvent computed, whereas PostEvent adds
  // its flags to them.
  event.flags = flags;
  event.value = value;
  event.source = this;
  HandleEvent(&event);
}

void WIDGET::BringToFront() {
  if (!owner_) return;
  // The link can sit at only one place in one list, so it is taken out before it goes in again.
  // The front of the list is the top of the stack. No repaint is requested here.
  sibling_link_.Unlink();
  owner_->Children().PushFront(&sibling_link_);
}

void WIDGET::SendToBack() {
  if (!owner_) return;
  sibling_link_.Unlink();
  owner_->Children().PushBack(&sibling_link_);
}

void WIDGET::MoveAbove(WIDGET* sibling) {
  // A sibling of another owner is refused, since the link would otherwise land in the child list
  // of an owner that owner_ does not name.
  if (!owner_ || !sibling || sibling == this || sibling->owner_ != owner_) return;
  sibling_link_.Unlink();
  sibling->sibling_link_.InsertBefore(&sibling_link_);
}

void WIDGET::MoveBelow(WIDGET* sibling) {
  if (!owner_ || !sibling || sibling == this || sibling->owner_ != owner_) return;
  sibling_link_.Unlink();
  sibling->sibling_link_.InsertAfter(&sibling_link_);
}

bool WIDGET::IsCoveredAt(POINT point) {
  if (!GetOwner()) return false;
  // Disabled siblings cover the point too; only hidden ones are passed over.
  for (WIDGET* w = CHILD_OWNER::InFrontOf(this); w; w = CHILD_OWNER::InFrontOf(w))
    if (w->IsVisible() && w->GetFrame().Contains(point)) return true;
  return false;
}

void WIDGET::DrawNow() {
  DRAW_PORT* port = GetCanvas();
  if (!port) return;
  CANVAS_STATE saved(port);
  if (!visible_) return;
  // The frame origins of the owners that draw on the same port: an owner with a port of its own
  // (a dialog's image) starts the port's space at its own top-left.
  POINT origin;
  // For a widget in a panel at (10, 20), inside a dialog at (100, 50) with its own image, the
  // panel is added and the loop stops at the dialog, giving (10, 20). If the dialog drew on its
  // owner's port, the sum would go on to (110, 70).
  for (const CONTAINER_WIDGET* owner = GetOwnerWidget(); owner; owner = owner->GetOwnerWidget()) {
    CONTAINER_WIDGET* above = owner->GetOwnerWidget();
    if (above && const_cast<CONTAINER_WIDGET*>(owner)->GetCanvas() != above->GetCanvas()) break;
    origin.x += owner->GetFrame().x;
    origin.y += owner->GetFrame().y;
  }
  port->SetOrigin(origin.x, origin.y);
  if (CONTAINER_WIDGET* owner = GetOwnerWidget()) {
    RECT visible;
    owner->GetVisibleRect(visible);
    port->SetClip(visible);
  } else {
    port->SetClip(port->GetBounds());
  }
  Draw(port, frame_);
}

POINT WIDGET::OwnerOrigin() const {
  POINT origin;
  // Unlike DrawNow, this adds every owner, also across ports, because pointer positions are
  // relative to the whole desktop.
  for (const CONTAINER_WIDGET* owner = GetOwnerWidget(); owner; owner = owner->GetOwnerWidget()) {
    origin.x += owner->GetFrame().x;
    origin.y += owner->GetFrame().y;
  }
  return origin;
}

void WIDGET::LeaveToolkitState() {
  GUI_STATE& s = GuiState();
  // Everything inside the widget counts, not just the widget itself. The capture goes first
  // because releasing it may move the hover, which is examined next.
  if (s.capture && IsWithin(s.capture, this)) s.capture->ReleaseCapture();
  if (s.hover && IsWithin(s.hover, this)) {
    if (s.active_window && !IsWithin(s.active_window, this))
      GuiSetHoverWidget(s.active_window->WidgetAtPoint(GuiPointerPosition()));
    // Catches the cases where the lookup was not possible or still found something inside this
    // widget.
    if (s.hover && IsWithin(s.hover, this)) GuiSetHoverWidget(nullptr);
  }
  if (s.focus && IsWithin(s.focus, this)) GuiSetFocusWidget(nullptr);
  if (s.drop_target && IsWithin(s.drop_target, this)) {
    WIDGET* old = s.drop_target;
    // Cleared before DLEA is delivered, so the handler no longer finds itself as the drop target.
    s.drop_target = nullptr;
    PostEvent(kEventDLEA, old, 0, s.drag_value);
  }
}

void WIDGET::DeleteLater() {
  if (delete_pending_) return;
  // Set first, so that a handler run by the steps below can call DeleteLater again without queuing
  // the widget twice. Hiding comes before LeaveToolkitState so that its hit tests miss the widget.
  delete_pending_ = true;
  SetVisible(false, true);
  LeaveToolkitState();
  GuiState().pending_delete.push_back(this);
  PENDING_DELETE_HANDLER* handler = PendingDeleteHandler();
  // Widgets queued before the same pass share one registration. Without a dispatcher the widget
  // stays queued until GuiDeletePending is called directly.
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher())
    if (!dispatcher->IsPerPassRegistered(handler)) dispatcher->Register(handler);
}

void GuiDeletePending() {
  std::vector<WIDGET*>& pending = GuiState().pending_delete;
  // Deleting a container deletes the children that wait too; they leave the list themselves.
  while (!pending.empty()) {
    // The entry is not popped here: the destructor erases it, which is also what ends the loop.
    // The last entry is read anew each round because one deletion can remove several.
    WIDGET* widget = pending.back();
    delete widget;
  }
}

void GuiSetScreenScale(double sx, double sy) {
  GUI_STATE& s = GuiState();
  // A scale that is not positive would put the pointer nowhere; it is ignored.
  if (sx > 0) {
    s.scale_x = sx;
    s.inverse_sx = 1.0 / sx;
  }
  if (sy > 0) {
    s.scale_y = sy;
    s.inverse_sy = 1.0 / sy;
  }
}

bool GuiGetScreenScale(double* sx, double* sy) {
  const GUI_STATE& s = GuiState();
  if (sx) *sx = s.scale_x;
  if (sy) *sy = s.scale_y;
  return s.scale_x != 1.0 || s.scale_y != 1.0;
}

POINT GetMousePosition() { return GuiPointerPosition(); }

void GuiSetHoverWidget(WIDGET* widget) {
  GUI_STATE& s = GuiState();
  // Setting the same widget again reports pointer movement as MOVE instead of a new LEAV and ENTR
  // pair.
  if (widget == s.hover) {
    if (widget) PostEvent(kEventMOVE, widget, 0, 0);
    return;
  }
  // A rearm asked for by the old widget must not carry over to the new one.
  s.hint_rearm = false;
  WIDGET* old = s.hover;
  if (old) PostEvent(kEventLEAV, old, 0, 0);
  s.hover = widget;
  if (widget) PostEvent(kEventENTR, widget, 0, 0);
}

void GuiSetFocusWidget(WIDGET* widget) {
  GUI_STATE& s = GuiState();
  if (widget == s.focus) return;
  if (s.focus) PostEvent(kEventTLEA, s.focus, 0, 0);
  if (!widget || widget->IsFocusable()) s.focus = widget;
  if (s.focus) PostEvent(kEventTENT, s.focus, 0, 0);
}

void GuiRearmHint(WIDGET* widget) {
  GUI_STATE& s = GuiState();
  if (widget && widget == s.hover) s.hint_rearm = true;
}

void GuiInitEvent(WIDGET_EVENT* event, uint32_t code, WIDGET* widget) {
  *event = WIDGET_EVENT{};
  event->code = code;
  const POINT gui = GuiPointerPosition();
  const POINT origin = widget ? widget->OwnerOrigin() : POINT{};
  // With the pointer at (130, 90) and owner frames adding up to (110, 70), the event gets (20,
  // 20), which is compared with the frame in that same space. Without a widget the plain GUI
  // position stays and the inside flag is never set.
  event->x = gui.x - origin.x;
  event->y = gui.y - origin.y;
  if (gui_pointer_state[0]) event->flags |= kEventLeftHeld;
  if (gui_pointer_state[1]) event->flags |= kEventRightHeld;
  if (widget && widget->GetFrame().Contains(POINT{event->x, event->y})) event->flags |= kEventInside;
  event->tick = GuiState().tick;
}

void PostEvent(uint32_t code, WIDGET* widget, uint32_t extra_flags, intptr_t value) {
  if (!widget) return;
  // Delivery is immediate: the handler has finished when this returns. The event lives on this
  // stack frame, so a handler must not keep its address.
  WIDGET_EVENT event;
  GuiInitEvent(&event, code, widget);
  event.flags |= extra_flags;
  event.value = value;
  GuiDeliver(widget, &event);
}

void GuiDeliver(WIDGET* widget, WIDGET_EVENT* event) {
  WIDGET::BUSY busy(widget);
  widget->DispatchEvent(event);
}

void GuiInvalidateAllWidgets(RECT rect) {
  ILIST& widgets = GuiState().widgets;
  for (ILIST_NODE* node = widgets.First(); !ILIST::IsEnd(node);) {
    // Read before the call, so a widget may leave the list during its own OnScreenResize; the
    // widget after it must stay linked.
    ILIST_NODE* next = node->next;
    WIDGET::FromLink(node)->OnScreenResize(rect);
    node = next;
  }
}

int GetModifierKeys() {
  int modifiers = 0;
  // 0x8000 is the held-down bit of a Win32 key state; masking with it ignores the toggle bit.
  if (platform::key_state(platform::VK_SHIFT) & 0x8000) modifiers |= kGuiShift;
  if (platform::key_state(platform::VK_MENU) & 0x8000) modifiers |= kGuiAlt;
  if (platform::key_state(platform::VK_CONTROL) & 0x8000) modifiers |= kGuiControl;
  return modifiers;
}

int VirtualKeyToGuiKey(int virtual_key) {
  using namespace platform;
  switch (virtual_key) {
    case VK_ESCAPE: return kGuiKeyEscape;
    case VK_LEFT: return kGuiKeyLeft;
    case VK_RIGHT: return kGuiKeyRight;
    case VK_UP: return kGuiKeyUp;
    case VK_DOWN: return kGuiKeyDown;
    case VK_HOME: return kGuiKeyHome;
    case VK_END: return kGuiKeyEnd;
    case VK_INSERT: return kGuiKeyInsert;
    case VK_DELETE: return kGuiKeyDelete;
    case VK_PRIOR: return kGuiKeyPageUp;
    case VK_NEXT: return kGuiKeyPageDown;
    default: break;
  }
  // Relies on both code ranges being consecutive: VK_F1 + 4, which is F5, gives 0xE00E, and the
  // last one accepted, VK_F1 + 19, gives kGuiKeyF20.
  if (virtual_key >= VK_F1 && virtual_key < VK_F1 + 20) return kGuiKeyF1 + (virtual_key - VK_F1);
  return 0;
}
