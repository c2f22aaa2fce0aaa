#pragma once
// KV_REGION: one region of the world, the holder of everything on its playfield. For now the
// class resolves and can be watched; its data and rules come with their own change.
#include "korvan_datatype/observable.h"
#include "korvan_datatype/resolvable.h"

class KV_REGION : public KV_RESOLVABLE, public OBSERVABLE {};
