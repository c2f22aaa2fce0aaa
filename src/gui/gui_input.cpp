/*
 * Keeps the pointer position and three button flags in file-level variables. Numbered buttons pass
 * through one lookup that applies the swap at each call, while device input writes physical slots
 * directly. The display size, recomputed from the current scale, bounds stored positions.
 */
#include "gui/gui_input.h"

#include <algorithm>
#include <cmath>

#include "gui/widget.h"

namespace {
POINT g_mouse;
bool g_buttons[3] = {false, false, false};  // physical first, second, middle
bool g_swapped = false;

// The store's slot of a button number, or -1.
int Slot(int button) {
  switch (button) {
    case kMouseLeft: return g_swapped ? 1 : 0;
    case kMouseRight: return g_swapped ? 0 : 1;
    case kMouseMiddle: return 2;
    default: return -1;
  }
}
}  // namespace

int GuiDisplayWidth() {
  double sx = 1.0;
  GuiGetScreenScale(&sx, nullptr);
  return std::max(1, static_cast<int>(std::lround(kGuiScreenWidth * sx)));
}

int GuiDisplayHeight() {
  double sy = 1.0;
  GuiGetScreenScale(nullptr, &sy);
  return std::max(1, static_cast<int>(std::lround(kGuiScreenHeight * sy)));
}

void SetMousePosition(int x, int y) {
  // The size functions return at least 1, so the upper bound never drops below 0, as std::clamp
  // requires.
  g_mouse.x = std::clamp(x, 0, GuiDisplayWidth() - 1);
  g_mouse.y = std::clamp(y, 0, GuiDisplayHeight() - 1);
}

POINT GetPointerPosition() { return g_mouse; }

void SetMouseButtonState(int button, int pressed) {
  const int slot = Slot(button);
  if (slot >= 0) g_buttons[slot] = pressed != 0;
}

bool MouseButtonHeld(int button) {
  const int slot = Slot(button);
  return slot >= 0 && g_buttons[slot];
}

void SetPhysicalMouseButton(int which, bool down) {
  if (which >= 0 && which < 3) g_buttons[which] = down;
}

// Flags stay in their physical slots: swapping while button 1 is held makes button 2 read as held.
void SetMouseButtonsSwapped(bool swapped) { g_swapped = swapped; }
bool MouseButtonsSwapped() { return g_swapped; }
