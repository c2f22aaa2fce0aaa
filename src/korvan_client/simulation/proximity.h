#pragma once
// The range tests of hands-on actions: both measure from each object's top-level carrier, the
// object that stands directly in the region (an item in a backpack is measured from the player
// who carries it). Distances are horizontal (x and y only); a range is in hundreds of position
// units, and a distance equal to range x 100 is within range.
#include "shared_kernel/vector4d.h"

class KV_JITTER;

// False when either object is none, when a carrier chain is broken (logged, "PROXIMITY: Invalid
// container: " or "PROXIMITY: Invalid container2: ") and, in nerve-center work (command mode 1),
// when either chain starts at or passes through a player.
bool IsWithinRange(KV_JITTER* first, KV_JITTER* second, double range);
// Whether the local avatar stands outside its camp's perimeter (the teleport alert): outside the
// playfield's 4000-unit limit in its own camp while the camp's transport matrix or nerve center is
// not built (a newbie's camp without a nerve center never counts), or in an ordinary region.
bool IsOutsidePerimeter();
// Between an object's carrier and a point; false for none or a broken chain, without a log.
bool IsWithinOwnerRange(KV_JITTER* object, VECTOR4D point, double range);
