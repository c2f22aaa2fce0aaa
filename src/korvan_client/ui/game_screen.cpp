/*
 * Gives other code a way to the game-play screen without keeping a pointer to it. Each call looks
 * the screen up again in the registry and does nothing when the lookup fails. The two session
 * flags are plain globals that do not depend on the screen.
 */
#include "korvan_client/ui/game_screen.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "shared_kernel/kernel_debug_stream.h"
#include "shared_kernel/named_object_registry.h"

bool trade_session_open = false;
bool market_session_open = false;

bool IsTradeSessionOpen() { return trade_session_open; }
bool IsMarketSessionOpen() { return market_session_open; }

GAME_SCREEN* GameScreen() {
  // The registry's own reference keeps the screen for the whole run; the look-up's goes now.
  return dynamic_cast<GAME_SCREEN*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
}

void PrintGameMessage(const char* text, int colour_index) {
  if (GAME_SCREEN* screen = GameScreen()) screen->PrintMessage(text, colour_index);
}

void PrintGameMessageText(const KERNEL_DEBUG_STREAM& stream) { PrintGameMessage(stream.text.c_str(), 0); }

void PrintBoldMessage(const char* format, ...) {
  GAME_SCREEN* screen = GameScreen();
  if (!screen || !format) return;
  // The text is formatted whole, however long it is.
  va_list args;
  va_start(args, format);
  // Measuring uses up an argument list, so it works on a copy and leaves args for the real
  // formatting.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    // The extra byte holds the terminator and is trimmed afterwards: 8 characters take a buffer of
    // 9.
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  va_end(args);
  screen->PrintBoldText(text.c_str());
}

void ObserveGamePlayState(OBSERVER* observer) {
  if (GAME_SCREEN* screen = GameScreen(); screen && observer) screen->Observe(observer);
}
