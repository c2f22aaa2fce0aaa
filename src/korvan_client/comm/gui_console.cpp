/*
 * Prefixes a command with "cc gui " and evaluates it in the Tcl interpreter; the mute switch
 * quotes the player's name so that spaces or brackets cannot split it.
 */
#include "korvan_client/comm/gui_console.h"

#include <string>

#include "korvan_client/simulation/simtcl.h"
#include "shared_kernel/tcl_interp.h"

int GuiConsoleCommand(const char* text) {
  if (!interp) return TCL_ERROR;
  const std::string command = std::string("cc gui ") + (text ? text : "");
  return tcl::RecordAndEval(interp, command.c_str());
}

int GuiConsoleMute(bool add, const char* name) {
  const std::string text = std::string("client ") + (add ? "add " : "remove ") + "mute " + tcl::QuoteWord(name);
  return GuiConsoleCommand(text.c_str());
}
