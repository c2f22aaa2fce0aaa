#pragma once
// The global key hook of the windows that take the keyboard over the playfield (the options
// window, the trade and recycle dialogs): it claims the keys that the key map "custom" binds to
// moving, strafing, zooming and jumping, so polled actions skip them while such a window is open.
#include <cstdint>

bool MovementKeyFilter(uint16_t key_code);
