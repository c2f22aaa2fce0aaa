#pragma once
// The proximity test of the object screens and the trade: whether two objects stand within a
// range of each other, each taken at its outermost container (an item in a backpack stands where
// the avatar stands).
#include "korvan_datatype/kv_reference.h"

// False when either object is missing, when a container on the way cannot be found, or when one
// of the objects or containers met is a player while the input mode is 1 (nerve center);
// otherwise whether the outermost objects lie within range × 100 world units of each other on the
// ground (x and y; the height does not count).
bool IsInProximity(const KV_REFERENCE& first, const KV_REFERENCE& second, double range);
