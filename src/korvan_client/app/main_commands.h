#pragma once
// The commands of the main interpreter: the debug and script-loading commands, the shell's own
// nine commands (teleport, inventoryURLPath, ping, browse, regionname, trade, version,
// browser_shutdown, bind), the simulation's commands and the prototype and property-set commands.
#include <tcl.h>

void KV_RegisterMainCommands(Tcl_Interp* interp);
