#pragma once
// The client's assembly: the one place where the start-up brings up every subsystem and installs
// each service a subsystem offers the others (the simulation's hook records, the game model's
// services and context, the toolkit's setters, ...), and its mirror, the orderly shutdown.
//
// The start-up runs in phases, in the order of its steps: platform, scripting, display and input,
// sound, screens, session, main loop. Each service is installed once, from the phase of the
// subsystem that implements it.
#include <string>

// Runs every start-up phase in order. Answers false when the archives could not be loaded: the
// shutdown has run already and there is nothing to start.
bool KV_AssembleClient();
// The orderly shutdown: takes down what the start-up brought up, in its fixed order, each step
// after the first few guarded and logged.
void KV_DisassembleClient();

// The log's path, set by the platform phase.
const std::string& KV_LogPath();
// One line on standard error ("korvan: " and the text), for what the user must see although it is
// not in a log.
void KV_TellUser(const std::string& text);
// For the terminal: the game folder's `file` (a `what`: the archive, the configuration) is not
// there, where it was looked for, and what makes it: the build, or a copy of the whole game folder.
std::string KV_MissingFromGameFolder(const std::string& what, const std::string& file);
// The simulation's messages shown in the options window's global box; the answer to a box of a
// lost connection goes to the reconnect listener.
void KV_InstallOptionsMessageHooks();
