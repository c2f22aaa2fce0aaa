#pragma once
// The toolkit's input entry points: the pointer router, key input and the interface tick, and
// drag and drop. The application shell calls them from its window procedure, its mouse poll and
// its 100 ms interface timer; they turn raw input into the widget events.
#include <cstdint>

#include "gui/geometry.h"

// The pointer hint delay, in quiet interface ticks.
constexpr int kGuiHintDelay = 8;
// The pointer must move more than this (window pixels, |dx| + |dy|) to count as moved for hints.
constexpr int kGuiHintDeadZone = 2;
// A double click's second press lies fewer than this many window pixels (|dx| + |dy|) away.
constexpr int kGuiDoubleClickDistance = 6;

// position in window pixels; the button states are 0 up, otherwise down (above 1 a press may
// count as a double click by distance alone).
void GuiRoutePointerEvent(POINT position, int left_held, int right_held);
// code: the character or GUI key; modifiers: Shift 1, Alt 2, Control 4; count: the key message's
// repeat count; key_map_code: the key-map form of the same key (release bit 0x8000 on releases).
void GuiKeyInput(int code, int modifiers, int count, uint16_t key_map_code, bool auto_repeat = false);
void GuiTimerTick(uint32_t tick);

void GuiBeginDrag(void* payload, intptr_t value);
void GuiUpdateDrag();
void GuiEndDrag();
