#pragma once
// The GUI toolkit's input entry points: keys and characters, the pointer, mouse buttons and the
// interface tick. Keys go to the GUI's key target (the capture widget or the active window).
#include <cstdint>

// GUI key codes for keys without a character.
constexpr int kGuiKeyEscape = 27;
constexpr int kGuiKeyLeft = 0xE000;
constexpr int kGuiKeyRight = 0xE001;
constexpr int kGuiKeyUp = 0xE002;
constexpr int kGuiKeyDown = 0xE003;

// Modifier bits of a key sent to the GUI.
constexpr int kGuiShift = 1;
constexpr int kGuiAlt = 2;
constexpr int kGuiControl = 4;

// Whatever takes the keyboard: the capture widget or the active window.
class GUI_KEY_TARGET {
 public:
  virtual ~GUI_KEY_TARGET() = default;
  virtual void OnKey(int key, int modifiers, int repeat, uint16_t key_map_code) = 0;
};
void GuiSetKeyTarget(GUI_KEY_TARGET* target);
GUI_KEY_TARGET* GuiGetKeyTarget();

// A character or GUI key with its modifiers, repeat count and key-map code; the code is kept.
void GuiKeyInput(int key, int modifiers, int repeat, uint16_t key_map_code);
uint16_t GuiLastKeyMapCode();
// The GUI key for a virtual key: Escape 27, the arrows 0xE000 to 0xE003; other keys keep their code.
int VirtualKeyToGuiKey(int vk);

// The 100 ms interface tick; the GUI keeps the latest tick number.
void GuiTimerTick(uint32_t tick);
uint32_t GuiCurrentTick();

// The GUI's screen, in pixels.
constexpr int kGuiScreenWidth = 640;
constexpr int kGuiScreenHeight = 480;

struct GUI_POINT {
  int x = 0;
  int y = 0;
};
// Stores the pointer position, held on the screen.
void SetMousePosition(int x, int y);
void GetMousePosition(GUI_POINT& out);
// Routes a pointer position to the widget under it (or the capture widget).
void GuiRoutePointerEvent(GUI_POINT point, uint8_t state1, uint8_t state2);
// The two pointer-state bytes that the GUI keeps and passes with pointer events.
extern uint8_t gui_pointer_state[2];
// Records a button change (button 1, 2 or 16).
void SetMouseButtonState(int button, int pressed);
bool IsMouseButtonDown(int button);

// The polled mouse device: read its buffered events; acquire and release it. Its acquired flag
// tells the window procedure that pointer messages come from the device instead.
void PollMouse();
void AcquireMouse();
void UnacquireMouse();
bool IsMouseAcquired();

// Cursors and the input art, counted.
void LoadCursors();
namespace USER_INTERFACE {
void Release();
}
