#pragma once
// KV_MODIFIER: A modifier: an item installed in a weapon, armor or hoverboard that changes its host. For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_MODIFIER : public KV_JITTER {};
