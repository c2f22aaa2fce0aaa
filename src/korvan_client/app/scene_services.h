#pragma once
// What the scene gives the simulation through its hooks (the scene's own operations on the global
// scene); the display's and the effects' operations join here as they are built.
#include "korvan_client/simulation/simulation_hooks.h"

// The scene's implementation of the simulation's scene hooks, one for the process.
SCENE_HOOKS& KV_SceneServices();

// Gives the global scene what its line of sight looks into: the world's collision context and the
// pointer's object-pick flag.
void KV_ConnectSceneToWorld();
