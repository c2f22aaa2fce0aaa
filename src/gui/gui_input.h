#pragma once
// The mouse as the toolkit keeps it: the pointer position in the display's pixels and the store
// of the three buttons. The mouse poll and the window procedure feed it; the key maps read the
// buttons. The store holds the physical buttons; with the buttons swapped (left-handed), button
// 1 (left) reads and writes the physical second button and button 2 the first.
#include "gui/geometry.h"

// The GUI's screen, in GUI units.
constexpr int kGuiScreenWidth = 640;
constexpr int kGuiScreenHeight = 480;

// The mouse's button numbers.
constexpr int kMouseLeft = 1;
constexpr int kMouseRight = 2;
constexpr int kMouseMiddle = 16;

// The display's size in pixels: the GUI screen at the display's scale.
int GuiDisplayWidth();
int GuiDisplayHeight();

// Stores the pointer position, held on the display (0..width-1, 0..height-1).
void SetMousePosition(int x, int y);
POINT GetPointerPosition();
// Records a button change of button 1, 2 or 16; other numbers change nothing.
void SetMouseButtonState(int button, int pressed);
// The held state of button 1, 2 or 16; false for any other number.
bool MouseButtonHeld(int button);
// Records the physical first (which 0, 1) or middle (2) button from the mouse device.
void SetPhysicalMouseButton(int which, bool down);

// Whether the system's setting exchanges the buttons.
void SetMouseButtonsSwapped(bool swapped);
bool MouseButtonsSwapped();
