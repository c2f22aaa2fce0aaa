#pragma once
// The toolkit's process-wide state: one instance, used on the main thread only, without locks.
// The widget base, the containers and windows and the event router share it; screens read it
// through the accessors below.
#include <cstdint>
#include <vector>

#include "gui/geometry.h"
#include "shared_kernel/ilist.h"

class CHILD_OWNER;
class WIDGET;
class WINDOW;

struct GUI_STATE {
  WIDGET* capture = nullptr;
  WIDGET* hover = nullptr;
  WIDGET* focus = nullptr;
  WINDOW* active_window = nullptr;

  // The pointer in window pixels and the inverse scale factors that give its GUI position. The
  // button states of the last routing are gui_pointer_state below.
  POINT pointer;
  double inverse_sx = 1.0;
  double inverse_sy = 1.0;
  // The display's scale itself (window width / 640, window height / 480), as the display last
  // set it; draw ports, pixel maps and fonts are made at it.
  double scale_x = 1.0;
  double scale_y = 1.0;
  // The presses delivered to a widget, and the tick and position (window pixels) of the last
  // press, for double clicks.
  bool left_delivered = false;
  bool right_delivered = false;
  bool press_stored = false;
  uint32_t last_press_tick = 0;
  POINT last_press;
  uint32_t double_click_interval = 5;

  uint32_t tick = 0;
  int hint_counter = 0;
  bool hint_shown = false;
  bool hint_rearm = false;

  void* drag_payload = nullptr;
  intptr_t drag_value = 0;
  WIDGET* drop_target = nullptr;

  uint16_t last_key_map_code = 0;
  // The last keyboard event was the key's auto-repeat: it was held down already.
  bool last_key_repeat = false;

  ILIST widgets;
  int widget_count = 0;
  ILIST windows;
  int window_count = 0;

  // Widgets waiting for deletion on the next pass.
  std::vector<WIDGET*> pending_delete;
};

GUI_STATE& GuiState();

// The pointer's GUI position: each pixel coordinate times the inverse scale, truncated.
POINT GuiPointerPosition();
// The pointer in the window's pixels, as the last routing left it.
POINT GuiPointerPixelPosition();

// The two button states of the last pointer routing (left, right; 0 up, 1 down, 2 down with a
// double click by distance alone): the window procedure passes them on with a pointer move.
extern uint8_t gui_pointer_state[2];

// The desktop: the owner of every top-level window, newest at the front.
CHILD_OWNER* GuiDesktop();

WIDGET* GuiGetCaptureWidget();
WIDGET* GuiGetHoverWidget();
WIDGET* GuiGetFocusWidget();
WINDOW* GuiGetActiveWindow();
uint32_t GuiCurrentTick();
// The key-map form of the last key (read with every KEYD): virtual key, modifier bits, release bit.
uint16_t GuiLastKeyMapCode();
// True when the last keyboard event repeats a key that was already held (the keyboard's
// auto-repeat), false for a fresh press and for a release.
bool GuiLastKeyWasRepeat();
void* GuiGetDragPayload();
intptr_t GuiGetDragValue();
WIDGET* GuiGetDropTarget();
int GuiWidgetCount();
int GuiWindowCount();
// The double-click interval in interface ticks (5 at start).
uint32_t GuiGetDoubleClickInterval();
void GuiSetDoubleClickInterval(uint32_t ticks);
