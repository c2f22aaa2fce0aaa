#pragma once
// The simulation's Tcl commands: log-in credentials, the one-time key and the manager addresses;
// the local player's tuning; interface and debugging switches; a raw command line for the region
// server; and "smsh", which writes the collision geometry file of a model. The start-up and
// configuration scripts run them in the main interpreter.
#include <tcl.h>

#include <cstdint>

// The client's main interpreter, made by the shell at start-up (null before and after): the
// start-up and configuration scripts, the chat line's commands and "cc gui" run in it.
extern Tcl_Interp* interp;

// Creates the 26 commands; answers 0.
int RegisterSimTclCommands(Tcl_Interp* interp);
// What a log-in command (the player's name and password, the one-time key, a manager's address)
// takes, for the line that tells the player why a script stopped at it; null for any other
// command.
const char* SimCommandExpects(const char* command);

// Settings the commands keep, all 0 at start and never saved.
// The value of the world map's mark of the player's own camp ("team diriv" gives 1).
extern uint32_t camp_mark_flag;
// 1: bitmap art is read through the Varnel archives instead of from files.
extern uint8_t varnel_art_flag;
// Seconds of the weapon-change delay and of the jump cooldown.
extern float weapon_change_time;
// Seconds left until a requested weapon change; 0 when none is pending.
extern float weapon_change_countdown;
extern float& jump_time;
// The cap on the local player's movement speed.
extern uint32_t max_movement_speed;
// The game-play screen's rover overlays: path lines and status texts.
extern uint8_t show_rover_lines_flag;
extern uint8_t show_rover_stats_flag;
