#pragma once
// KV_ROVER: A rover: a unit that takes orders. For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_ROVER : public KV_JITTER {};
