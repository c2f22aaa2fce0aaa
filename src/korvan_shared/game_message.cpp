/*
 * Passes messages to one process-wide printer; a caller can keep the replaced one to put it back
 * later.
 */
#include "korvan_shared/game_message.h"

namespace {
GAME_MESSAGE_PRINTER g_printer = nullptr;
}

GAME_MESSAGE_PRINTER SetGameMessagePrinter(GAME_MESSAGE_PRINTER printer) {
  const GAME_MESSAGE_PRINTER previous = g_printer;
  g_printer = printer;
  return previous;
}

void ShowGameMessage(const char* text, int colour) {
  if (g_printer) g_printer(text, colour);
}
