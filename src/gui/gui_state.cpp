/*
 * Holds the toolkit's shared state in one object built on first use, and answers queries by
 * reading its current fields. The pointer is stored in pixels and converted to GUI units on
 * request, so a changed scale takes effect at the next query. The desktop is a separate single
 * object.
 */
#include "gui/gui_state.h"

#include "gui/container_widget.h"

uint8_t gui_pointer_state[2] = {0, 0};

namespace {

// The desktop's list holds the windows; it belongs to no widget.
class DESKTOP : public CHILD_OWNER {
 public:
  CONTAINER_WIDGET* GetListOwner() override { return nullptr; }
};

}  // namespace

GUI_STATE& GuiState() {
  static GUI_STATE state;
  return state;
}

POINT GuiPointerPosition() {
  const GUI_STATE& s = GuiState();
  // The cast drops the fraction: pixel 333 at scale 1.25 (inverse 0.8) gives 266.4, so 266.
  return POINT{static_cast<int32_t>(s.pointer.x * s.inverse_sx), static_cast<int32_t>(s.pointer.y * s.inverse_sy)};
}

POINT GuiPointerPixelPosition() { return GuiState().pointer; }

CHILD_OWNER* GuiDesktop() {
  // One instance for the whole run, so callers get the same pointer each time.
  static DESKTOP desktop;
  return &desktop;
}

WIDGET* GuiGetCaptureWidget() { return GuiState().capture; }
WIDGET* GuiGetHoverWidget() { return GuiState().hover; }
WIDGET* GuiGetFocusWidget() { return GuiState().focus; }
WINDOW* GuiGetActiveWindow() { return GuiState().active_window; }
uint32_t GuiCurrentTick() { return GuiState().tick; }
uint16_t GuiLastKeyMapCode() { return GuiState().last_key_map_code; }
bool GuiLastKeyWasRepeat() { return GuiState().last_key_repeat; }
void* GuiGetDragPayload() { return GuiState().drag_payload; }
intptr_t GuiGetDragValue() { return GuiState().drag_value; }
WIDGET* GuiGetDropTarget() { return GuiState().drop_target; }
int GuiWidgetCount() { return GuiState().widget_count; }
int GuiWindowCount() { return GuiState().window_count; }
uint32_t GuiGetDoubleClickInterval() { return GuiState().double_click_interval; }
void GuiSetDoubleClickInterval(uint32_t ticks) { GuiState().double_click_interval = ticks; }
