#include "korvan_shared/game_message.h"

namespace {
GAME_MESSAGE_PRINTER g_printer = nullptr;
}

void SetGameMessagePrinter(GAME_MESSAGE_PRINTER printer) { g_printer = printer; }

void ShowGameMessage(const char* text, int colour) {
  if (g_printer) g_printer(text, colour);
}
