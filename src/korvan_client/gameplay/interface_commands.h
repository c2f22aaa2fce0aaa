#pragma once
// The commands of the interface interpreter, the private interpreter that the game-play state
// makes on entry for its scripts: "dsource" (an enciphered script), "add_campmark" (a camp mark
// on the world map) and "set_quadrant_stat_update" (how often the world map's quadrant
// statistics are refreshed).
#include <tcl.h>

#include <cstdint>
#include <string>

// Registers "dsource", "add_campmark" and "set_quadrant_stat_update", in that order; answers 0.
int RegisterUiTclCommands(Tcl_Interp* interp);

// The arguments of "add_campmark" as the command reads them: camp, region and corporation as
// unsigned decimals at the start of their words (0 when a word does not begin with one), the name
// as the first word of its argument, at most 19 characters.
struct CAMP_MARK_ARGS {
  uint32_t camp = 0;
  uint32_t region = 0;
  std::string name;
  uint32_t corporation = 0;
};
CAMP_MARK_ARGS ReadCampMarkArgs(const char* camp, const char* region, const char* name, const char* corporation);

// The interval of "set_quadrant_stat_update": "hours" (at most 24) or "minutes" (at most 1440),
// in any case, as seconds; false for any other unit.
bool QuadrantStatSeconds(const char* value, const char* units, uint32_t* seconds);
