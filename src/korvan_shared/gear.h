#pragma once
// KV_GEAR: Gear: an item an avatar uses (medkits, siphons, mines and the like). For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_GEAR : public KV_JITTER {};
