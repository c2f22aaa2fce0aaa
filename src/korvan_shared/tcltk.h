#pragma once
// The script-loading and debugging commands of the shared game code: "dsource" runs an
// enciphered script file (".ecl"); "DEBUG::Log" writes a line to the log; "DEBUG::Include" and
// "DEBUG::Exclude" choose which log categories are written.
#include <tcl.h>

// Registers "dsource", "DEBUG::Log", "DEBUG::Include" and "DEBUG::Exclude"; answers 0.
int RegisterDebugCommands(Tcl_Interp* interp);

// The "dsource" command itself, for interpreters that register it under their own hand.
int DsourceCommand(Tcl_Interp* interp, int argc, const char* argv[]);
