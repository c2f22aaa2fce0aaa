#pragma once
// KV_ARMOR: Armor: an item worn by an avatar that takes damage in its place. For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_ARMOR : public KV_JITTER {};
