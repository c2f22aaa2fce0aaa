/*
 * Turns raw pointer, key, tick and drag input into widget events, with the state between calls
 * kept in GuiState(). A pointer event first settles the position, then the capture and hover
 * widget, and only then the buttons, so a press goes to the widget found for the new position.
 * Keys go to the capture widget or to a target searched in the active window. Ticks feed the
 * capture widget or count towards a hint, and a drag tracks one drop target at a time.
 */
#include "gui/event_routing.h"

#include <cstdlib>

#include "gui/gui_state.h"
#include "gui/window.h"

namespace {

int Distance(POINT a, POINT b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

// 0 up, 1 down, 2 down with a double click by distance alone.
uint8_t HeldState(int held) { return held == 0 ? 0 : held > 1 ? 2 : 1; }

// Step 7 of the routing: presses, double clicks and releases.
void RouteButtons() {
  GUI_STATE& s = GuiState();
  const uint8_t left = gui_pointer_state[0];
  const uint8_t right = gui_pointer_state[1];
  if ((left != 0) == s.left_delivered && (right != 0) == s.right_delivered) return;

  if (!s.left_delivered && !s.right_delivered) {
    // A button went down.
    if (s.hint_shown && s.active_window) s.active_window->ClearHintShown();
    s.hint_counter = kGuiHintDelay + 1;  // no hint until the pointer moves
    // Time or a held count above 1 makes the press soon enough, but the distance must fit in both
    // cases: 3 across and 2 down is 5 and passes, 3 and 3 is 6 and does not.
    const bool soon = s.tick - s.last_press_tick < s.double_click_interval || left > 1 || right > 1;
    const bool double_click =
        s.press_stored && soon && Distance(s.pointer, s.last_press) < kGuiDoubleClickDistance;
    // Stored after a double click as well, so a quick third press nearby can count as double
    // again.
    s.press_stored = true;
    s.last_press_tick = s.tick;
    s.last_press = s.pointer;
    WIDGET* hover = s.hover;
    if (!hover) return;
    const uint32_t flags = double_click ? kEventDoubleClick : 0;
    // The left button wins when both are down.
    if (left) {
      s.left_delivered = true;
      PostEvent(kEventLBTD, hover, flags, 0);
    } else {
      s.right_delivered = true;
      PostEvent(kEventRBTD, hover, flags, 0);
    }
    return;
  }

  // A press is delivered: only the release of that button counts; the other one waits.
  const bool left_press = s.left_delivered;
  if (left_press ? left != 0 : right != 0) return;
  // Both flags are cleared, so the other button, if still held, can be delivered as a new press at
  // the next pointer event.
  s.left_delivered = false;
  s.right_delivered = false;
  PostEvent(left_press ? kEventLBTU : kEventRBTU, s.capture, 0, 0);
}

}  // namespace

void GuiRoutePointerEvent(POINT position, int left_held, int right_held) {
  GUI_STATE& s = GuiState();
  const bool moved = !(position == s.pointer);
  const int displacement = Distance(position, s.pointer);
  s.pointer = position;
  gui_pointer_state[0] = HeldState(left_held);
  gui_pointer_state[1] = HeldState(right_held);
  if (!s.active_window) return;

  // Measured from the previous event, not from where the pointer came to rest: a step of 1 and 1
  // leaves the hint count alone, 2 and 1 restarts it.
  if (displacement > kGuiHintDeadZone) {
    if (s.hint_shown) s.active_window->ClearHintShown();
    s.hint_counter = 0;
  }
  WIDGET* target = s.active_window->WidgetAtPoint(GuiPointerPosition());

  if (s.capture) {
    // A click elsewhere ends the capture.
    if ((left_held || right_held) && !s.left_delivered && !s.right_delivered && target != s.capture)
      s.capture->ReleaseCapture();
    // The capture widget is the hover widget while it holds the capture.
    if (s.capture && s.hover != s.capture) {
      s.hint_rearm = false;
      WIDGET* old = s.hover;
      if (old) PostEvent(kEventLEAV, old, 0, 0);
      s.hover = s.capture;
      PostEvent(kEventENTR, s.hover, 0, 0);
    }
    if (moved && s.capture)
      PostEvent(s.left_delivered || s.right_delivered ? kEventDRAG : kEventMOVE, s.capture, 0, 0);
    // The capture may have been released above; hover then follows the pointer in the same call.
    if (!s.capture) GuiSetHoverWidget(target);
  } else {
    GuiSetHoverWidget(target);
  }
  RouteButtons();
}

void GuiKeyInput(int code, int modifiers, int count, uint16_t key_map_code, bool auto_repeat) {
  GUI_STATE& s = GuiState();
  s.last_key_map_code = key_map_code;
  s.last_key_repeat = auto_repeat;
  // The code fills the low 16 bits and the modifiers sit above them: code 65 with Shift gives
  // 65536 + 65 = 65601.
  const intptr_t value = static_cast<intptr_t>(code) + static_cast<intptr_t>(modifiers) * 65536;
  WIDGET* target = s.capture;
  if (!target) {
    WINDOW* window = s.active_window;
    if (!window) return;
    WIDGET_EVENT probe;
    GuiInitEvent(&probe, kEventKEYD, window);
    probe.value = value;
    // The probe is not delivered; it only asks the tree who takes this key, and the window itself
    // is the fallback.
    target = window->FindTarget(&probe);
    if (!target) target = window;
  }
  PostEvent(kEventKEYD, target, count != 0 ? kEventDoubleClick : 0, value);
}

void GuiTimerTick(uint32_t tick) {
  GUI_STATE& s = GuiState();
  if (tick == s.tick) return;
  s.tick = tick;
  if (s.capture) {
    PostEvent(kEventTICK, s.capture, 0, 0);
    return;
  }
  if (gui_pointer_state[0] || gui_pointer_state[1] || !s.hover) return;
  if (s.hint_shown && !s.hint_rearm) return;
  // From 0, eight quiet ticks bring the counter to 8 and the ninth posts the hint. The 9 set by a
  // press matches neither branch, which keeps hints off.
  if (s.hint_counter == kGuiHintDelay) PostEvent(kEventHINT, s.hover, 0, 0);  // again each tick until shown
  else if (s.hint_counter < kGuiHintDelay) ++s.hint_counter;
}

void GuiBeginDrag(void* payload, intptr_t value) {
  GUI_STATE& s = GuiState();
  // With no old target, the first update sends an enter event rather than a move.
  s.drop_target = nullptr;
  s.drag_payload = payload;
  s.drag_value = value;
  GuiUpdateDrag();
}

void GuiUpdateDrag() {
  GUI_STATE& s = GuiState();
  WIDGET* answer = nullptr;
  if (s.active_window) {
    // Climbs from the widget under the pointer through its owners until one of them names a target
    // for the drop.
    for (WIDGET* w = s.active_window->WidgetAtPoint(GuiPointerPosition()); w && !answer; w = w->GetOwnerWidget()) {
      WIDGET_EVENT probe;
      GuiInitEvent(&probe, kEventDROP, w);
      probe.value = s.drag_value;
      answer = w->FindTarget(&probe);
    }
  }
  if (answer == s.drop_target) {
    if (answer) PostEvent(kEventDMOV, answer, 0, s.drag_value);
    return;
  }
  WIDGET* old = s.drop_target;
  // The old target hears of the leave before the new one hears of the enter.
  if (old) PostEvent(kEventDLEA, old, 0, s.drag_value);
  s.drop_target = answer;
  if (answer) PostEvent(kEventDENT, answer, 0, s.drag_value);
}

void GuiEndDrag() {
  GUI_STATE& s = GuiState();
  if (s.drop_target) PostEvent(kEventDROP, s.drop_target, 0, s.drag_value);
  s.drag_payload = nullptr;
  s.drop_target = nullptr;
}
