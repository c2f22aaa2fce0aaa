#pragma once
// The shell's polled key actions and the key-binding sets: "default", which the scripts bind,
// and "custom", the user's set, made from "default" when the user has none.
#include <tcl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The 21 polled actions, in registration order.
extern const char* const kPolledActions[21];

void KV_RegisterPolledActions();
// When there is no map "custom", makes it a copy of "default".
void KV_EnsureCustomBindings();
// Reads a user file of bindings into "custom": the keys of the given actions are taken away
// first, so the file gives those actions exactly the keys it names; then the file is sourced in
// the interpreter. A file that fails leaves "custom" as it was and is logged. Nothing happens
// without the file or without "custom"; a file that is there but cannot be read is told, and no
// save of the player's files writes over it.
void KV_SourceIntoCustom(Tcl_Interp* interp, const char* file, const std::vector<std::string>& actions);
// The key hook of text entry: claims the keys that "custom" binds to a polled action.
bool MovementKeyHook(uint16_t key_code);
// The chord the game-play screen keeps among those the binding code answers, so that the binding
// would not act there (Tab, Return and Escape by the key they give: Control-I is a Tab, Control-M
// a Return, Shift-Escape an Escape; and the digits 1 to 9 alone or with Control alone, the unit
// groups). A toggle or any binding answers its key under every modifier: Control-I for Toggle-I,
// the code itself for Shift-Escape, the first in the order of the modifiers; 0 when it keeps none.
uint16_t GameScreenKeptChord(uint16_t code);

namespace KEY_BINDINGS {
// Makes the binding set "to" a copy of "from": a missing "to" is logged and created; a missing
// "from" is logged and leaves "to" as it is.
void CopySet(const char* from, const char* to);
// What the key-binding rows show: "Chat Script" for SendBoundMessage, else the description the
// scripts gave the action, else empty.
std::string GetCommandDescription(const char* action);
// The key text the scripts gave a reserved action, or empty.
std::string GetCommandExtra(const char* action);
// The order the controls page lists the actions in, by index (set_command_order).
const std::map<uint16_t, std::string>& CommandOrder();
// Empties the order, description and extra tables, as before the scripts ran.
void ClearCommandTables();
}  // namespace KEY_BINDINGS

// Registers set_command_order {name ...} and set_command_descriptions {{name description
// [extra]} ...}, which fill the tables above; answers 0.
int RegisterCommandDescriptionCommands(Tcl_Interp* interp);
