#pragma once
// The mouse as the client reads it: the pointer position and button store that the window
// procedure feeds while no mouse device is acquired, the polled mouse device, and the cursor set.
// Pointer moves, keys and ticks enter the widget tree through gui/event_routing.h.
#include "gui/geometry.h"

// The GUI's screen, in pixels.
constexpr int kGuiScreenWidth = 640;
constexpr int kGuiScreenHeight = 480;

// Stores the pointer position, held on the screen.
void SetMousePosition(int x, int y);
// The stored pointer position.
POINT GetPointerPosition();
// Records a button change (button 1, 2 or 16).
void SetMouseButtonState(int button, int pressed);
bool IsMouseButtonDown(int button);

// The polled mouse device: read its buffered events; acquire and release it. Its acquired flag
// tells the window procedure that pointer messages come from the device instead.
void PollMouse();
void AcquireMouse();
void UnacquireMouse();
bool IsMouseAcquired();

// Cursors and the input art, counted. Releasing the interface also deletes the widgets that
// still wait for deletion: no dispatcher pass will come for them.
void LoadCursors();
namespace USER_INTERFACE {
void Release();
}
