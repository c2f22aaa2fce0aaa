#pragma once
// The object-type factories of the client: one creator for each object type the client holds,
// the one object dictionary of the process over them (declared with the simulation's world), and
// the client's context in it.
#include "korvan_client/simulation/world.h"

class OBJECT_FACTORY;
class KV_CONTEXT;

extern OBJECT_FACTORY* object_factory;

// Registers the thirteen creators, creates the dictionary over them and stores a new client
// context in it. Called once at start-up, before any script runs.
void KV_RegisterObjectFactories();
// Frees the factory list, then the dictionary, then the context; each global is emptied. Called
// at the very end of the run, after the world's references were let go.
void KV_FreeObjectFactories();
