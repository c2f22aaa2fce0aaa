/*
 * Keeps one process-wide services pointer that is never null, so callers need no check.
 */
#include "korvan_shared/game_services.h"

namespace {
GAME_SERVICES g_stand_in;
GAME_SERVICES* g_services = &g_stand_in;
}  // namespace

GAME_SERVICES& GameServices() { return *g_services; }

void SetGameServices(GAME_SERVICES* services) { g_services = services ? services : &g_stand_in; }
