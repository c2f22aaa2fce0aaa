/*
 * Keeps one table of hook pointers that starts out aimed at a shared do-nothing object, so calls
 * through it work before other hooks are put in.
 */
#include "korvan_client/simulation_hooks.h"

namespace {

// The stand-ins: every operation of the bases, doing nothing.
struct STAND_INS : SHELL_HOOKS, ENGINE_HOOKS, SCENE_HOOKS, INPUT_HOOKS, GAMEPLAY_HOOKS, COMM_HOOKS, OPTIONS_HOOKS {};

STAND_INS& StandIns() {
  static STAND_INS stand_ins;
  return stand_ins;
}

SIMULATION_HOOKS Defaults() {
  STAND_INS& s = StandIns();
  return SIMULATION_HOOKS{&s, &s, &s, &s, &s, &s, &s};
}

}  // namespace

SIMULATION_HOOKS& SimulationHooks() {
  static SIMULATION_HOOKS hooks = Defaults();
  return hooks;
}

// Overwrites the table in place, so references handed out earlier see the defaults again.
void ResetSimulationHooks() { SimulationHooks() = Defaults(); }
