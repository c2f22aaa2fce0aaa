#pragma once
// Where an object is held and where it can be stowed: the look-ups behind the object lists' stow
// command and the player's own panel.
#include "korvan_datatype/kv_reference.h"

class KV_JITTER;

// The object that holds the object (a region, a player, a building ...): its container, or the
// container's container when the container is a weapon or armor. Empty when an object is not
// found.
KV_REFERENCE FindEquipmentContainer(KV_JITTER* object);
// The object into which the object can be stowed, or none. A built object that a player does
// not carry goes to the local player. With `report`, a refusal plays its result code.
// The nerve centre of command mode 1, a building's paddock rover and the building the player
// stands in are not looked at here: those cases find nothing.
KV_JITTER* FindStowContainer(KV_JITTER* object, bool report);
