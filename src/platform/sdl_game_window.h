#pragma once
// The SDL back end of the game window (used by game_window.cpp, and by the driver dialog for SDL's video).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/game_window.h"

namespace platform {

// A key of the keyboard: its virtual key, scan code and extended-key flag.
struct SdlKey {
  uint8_t vk;
  uint8_t scan;
  bool extended;
};
// The key of an SDL scan code: a character key's virtual key as the keyboard layout in use gives
// it (platform/keyboard_layout.h), any other key's as a US keyboard names it; false for keys the
// client has no code for. Keypad keys follow Num Lock (the navigation keys while it is off).
bool key_for_sdl_scancode(int scancode, SdlKey& out);

// Starts SDL's video for the client's windows (the driver dialog's and the game's), with the
// settings both need; false when it cannot start.
bool start_sdl_video();

// The display of an SDL window (an SDL_Window*) outlives its loss: the program ends in order
// (platform/display_loss.h).
void watch_sdl_window_display(void* sdl_window);

// Opens an SDL window, or answers null with the reason in `error`.
std::unique_ptr<GameWindow> open_sdl_game_window(const char* title, int width, int height, WindowHandle target,
                                                 std::string& error);

}  // namespace platform
