#pragma once
// KV_PROJECTILE: A projectile in flight. For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_PROJECTILE : public KV_JITTER {};
