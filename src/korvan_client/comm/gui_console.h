#pragma once
// The console command handed to the scripts' "cc gui", and the chat panel's mute switch through it.

// Evaluates "cc gui " + text in the main interpreter (recorded in its history, at the global
// level) and answers the Tcl code; TCL_ERROR without a main interpreter.
int GuiConsoleCommand(const char* text);
// The chat panel's mute switch: "client add mute NAME" or "client remove mute NAME", the name as
// one list element whatever it holds.
int GuiConsoleMute(bool add, const char* name);
