#pragma once
// KV_WEAPON: A weapon: an item that fires projectiles for its holder. For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_WEAPON : public KV_JITTER {};
