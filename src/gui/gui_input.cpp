#include "gui/gui_input.h"

#include <algorithm>

#include "gui/widget.h"

namespace {
POINT g_mouse;
int g_buttons = 0;
bool g_mouse_acquired = false;
int g_ui_uses = 0;
}  // namespace

void SetMousePosition(int x, int y) {
  // The position stays on the GUI's screen.
  g_mouse.x = std::clamp(x, 0, kGuiScreenWidth - 1);
  g_mouse.y = std::clamp(y, 0, kGuiScreenHeight - 1);
}

POINT GetPointerPosition() { return g_mouse; }

void SetMouseButtonState(int button, int pressed) {
  if (pressed) g_buttons |= button;
  else g_buttons &= ~button;
}

bool IsMouseButtonDown(int button) { return (g_buttons & button) != 0; }

void PollMouse() {
  // Pointer input comes as window messages while no mouse device is acquired.
}
// There is no separate mouse device yet: the pointer stays with the window messages.
void AcquireMouse() { g_mouse_acquired = false; }
void UnacquireMouse() { g_mouse_acquired = false; }
bool IsMouseAcquired() { return g_mouse_acquired; }

void LoadCursors() { ++g_ui_uses; }
namespace USER_INTERFACE {
void Release() {
  if (g_ui_uses > 0) --g_ui_uses;
  GuiDeletePending();
}
}  // namespace USER_INTERFACE
