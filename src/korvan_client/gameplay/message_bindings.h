#pragma once
// Small services of the game-play screens for the rest of the client: the message-binding file
// "..\scriptbind.tcl" (the keys that send a chat text), the reserved-names list with its two Tcl
// commands, the console command handed to the scripts' "cc gui", and the way to the game-play
// state and its notifier.
#include <tcl.h>

#include "korvan_client/ui/game_screen.h"

class GamePlayState;

// Writes "..\scriptbind.tcl" from the "custom" map: the header line and one "bind" line for each
// of the (at most eight) keys bound to "SendBoundMessage" with a text. The chord and the text are
// written as Tcl list elements, so that sourcing the file binds exactly the same text again.
void WriteScriptBindings();
// Reads "..\scriptbind.tcl", when it exists, into "custom" at start-up: its keys replace the
// message bindings "custom" had; a file that fails leaves "custom" as it was (logged).
void ReadScriptBindings(Tcl_Interp* interp);

// Registers "add_reserved_name" and "is_reserved_name" on the interpreter; answers 0.
int RegisterReservedNameCommands(Tcl_Interp* interp);
// Whether the name is reserved: an entry ending in "*" is a prefix, any entry also matches a
// name equal to it; both without regard to case.
bool IsReservedName(const char* name);

// Evaluates "cc gui " + text in the main interpreter (recorded in its history, at the global
// level) and answers the Tcl code; TCL_ERROR without a main interpreter.
int GuiConsoleCommand(const char* text);
// The chat panel's mute switch: "client add mute NAME" or "client remove mute NAME", the name as
// one list element whatever it holds.
int GuiConsoleMute(bool add, const char* name);

// The registered game-play state, or none; the caller holds no reference. (Below the game-play
// screen it is reached as GameScreen().)
GamePlayState* GetGamePlayState();
