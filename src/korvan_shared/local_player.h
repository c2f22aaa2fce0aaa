#pragma once
// The reference to the local player's object: empty until the player's data arrives. The
// simulation sets and clears it; the game model reads its id to tell the local player's own
// objects from other players' ones. It must be emptied before the object dictionary goes.
#include "korvan_datatype/kv_reference.h"

extern KV_REFERENCE local_player;
