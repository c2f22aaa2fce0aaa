#pragma once
// Where an object is held and where it can be stowed: the look-ups behind the object lists' stow
// command and the player's own panel.
#include "korvan_datatype/kv_reference.h"

class KV_JITTER;

// The object that holds the object (a region, a player, a building ...): its container, or the
// container's container when the container is a weapon or armor. Empty when an object is not
// found.
KV_REFERENCE FindEquipmentContainer(KV_JITTER* object);
// The object into which the object can be stowed, or none. At the nerve center (command mode 1)
// a player's object goes into the nerve center and a building's to the local player; elsewhere a
// built object that a player does not carry goes to the local player, an object in a building
// to the one rover in its paddock (none: code 1, several: code 2), and any other into the
// building its holder stands in. The candidate must be a built rover, building, player or ghost
// that can contain the object. With `report`, a refusal plays its result code.
KV_JITTER* FindStowContainer(KV_JITTER* object, bool report);
