#pragma once
// The game window's procedure (the key translation it calls is the client's input, userinput.h).
#include <cstdint>

#include "gui/key_map.h"
#include "korvan_client/ui/userinput.h"
#include "platform/window.h"

intptr_t KV_WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The game window, stored by every call of the procedure.
extern platform::WindowHandle main_window;
// The time (µs) of the close that opened the current exit-delay window; 0 when none is open.
extern int64_t exit_delay_start;
// The key hook saved while the window is inactive.
extern KEY_HOOK saved_key_hook;
