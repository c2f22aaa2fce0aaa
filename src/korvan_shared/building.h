#pragma once
// KV_BUILDING: A building of a camp. For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_BUILDING : public KV_JITTER {};
