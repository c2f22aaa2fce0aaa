#pragma once
// The SDL back end of the game window (used by game_window.cpp only).
#include <memory>
#include <string>

#include "platform/game_window.h"

namespace platform {

// Opens an SDL window, or answers null with the reason in `error`.
std::unique_ptr<GameWindow> open_sdl_game_window(const char* title, int width, int height, WindowHandle target,
                                                 std::string& error);

}  // namespace platform
