#pragma once
// The game-play message window, as the game model reaches it: the screens install their printer
// (text, colour index 0 green, 1 yellow, 2 orange); until they do, messages go nowhere.
using GAME_MESSAGE_PRINTER = void (*)(const char* text, int colour);

// Answers the printer it replaces.
GAME_MESSAGE_PRINTER SetGameMessagePrinter(GAME_MESSAGE_PRINTER printer);
void ShowGameMessage(const char* text, int colour);
