#pragma once
// The lobby's game: at start-up the client joins the game of the lobby service through the
// lobby's client library, loaded at run time from the program folder ("QLOBBY.DLL" stands for
// libqlobby.so there), and it leaves the game when the process ends. A missing library is the
// ordinary "no lobby" case: logged, and the client runs on.
#include <cstdint>

// Start-up's join and the end's leave.
void KV_JoinLobbyGame();
void KV_LeaveLobbyGame();

// Loads and initialises the library, counting loads: 0 when loaded already (the count goes up),
// -4 when the library does not load, otherwise QLobbyInit's code (-7 when it lacks QLobbyInit).
int16_t LoadLobbyLibrary();
// Drops one load and frees the library with the last one; -5 without a loaded library.
int16_t ReleaseLobbyLibrary();
// How many loads the library holds (0 when it is not loaded).
int LobbyLoadCount();
// Turns the debug warnings off again: a load sets them when "DEBUGDYNDLL" asks for them and they
// stay on for the rest of the process; a process that plays several lobby runs (the tests) starts
// each one without them.
void ResetLobbyDebugWarnings();

// The size of the lobby's game record and the places of the fields the client uses: the game
// number (16-bit), the player's lobby address (32-bit) and the player's name (NUL-terminated).
constexpr int kGameDefSize = 1100;
constexpr int kGameDefNumber = 0;
constexpr int kGameDefAddress = 4;
constexpr int kGameDefName = 36;
// The game record as the last join left it.
const uint8_t* LobbyGameDef();
