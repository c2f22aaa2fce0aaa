#pragma once
// Small services of the game-play screens: the reserved-names list with its two Tcl commands and
// the way to the game-play state.
#include <tcl.h>

#include "korvan_client/ui/game_screen.h"

class GamePlayState;

// Registers "add_reserved_name" and "is_reserved_name" on the interpreter; answers 0.
int RegisterReservedNameCommands(Tcl_Interp* interp);
// Whether the name is reserved: an entry ending in "*" is a prefix, any entry also matches a
// name equal to it; both without regard to case.
bool IsReservedName(const char* name);

// The registered game-play state, or none; the caller holds no reference. (Below the game-play
// screen it is reached as GameScreen().)
GamePlayState* GetGamePlayState();
