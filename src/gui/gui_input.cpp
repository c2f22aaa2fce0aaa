#include "gui/gui_input.h"

#include <algorithm>

#include "platform/keys.h"

uint8_t gui_pointer_state[2] = {0, 0};

namespace {
GUI_KEY_TARGET* g_key_target = nullptr;
uint16_t g_last_code = 0;
uint32_t g_tick = 0;
GUI_POINT g_mouse;
int g_buttons = 0;
bool g_mouse_acquired = false;
int g_ui_uses = 0;
}  // namespace

void GuiSetKeyTarget(GUI_KEY_TARGET* target) { g_key_target = target; }
GUI_KEY_TARGET* GuiGetKeyTarget() { return g_key_target; }

void GuiKeyInput(int key, int modifiers, int repeat, uint16_t key_map_code) {
  g_last_code = key_map_code;
  if (g_key_target) g_key_target->OnKey(key, modifiers, repeat, key_map_code);
}

uint16_t GuiLastKeyMapCode() { return g_last_code; }

int VirtualKeyToGuiKey(int vk) {
  switch (vk) {
    case platform::VK_ESCAPE: return kGuiKeyEscape;
    case platform::VK_LEFT: return kGuiKeyLeft;
    case platform::VK_RIGHT: return kGuiKeyRight;
    case platform::VK_UP: return kGuiKeyUp;
    case platform::VK_DOWN: return kGuiKeyDown;
    default: return vk;
  }
}

void GuiTimerTick(uint32_t tick) { g_tick = tick; }
uint32_t GuiCurrentTick() { return g_tick; }

void SetMousePosition(int x, int y) {
  // The position stays on the GUI's screen.
  g_mouse.x = std::clamp(x, 0, kGuiScreenWidth - 1);
  g_mouse.y = std::clamp(y, 0, kGuiScreenHeight - 1);
}

void GetMousePosition(GUI_POINT& out) { out = g_mouse; }

void GuiRoutePointerEvent(GUI_POINT, uint8_t, uint8_t) {
  // No widget tree yet: the pointer reaches nothing.
}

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
}
}  // namespace USER_INTERFACE
