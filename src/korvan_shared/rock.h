#pragma once
// KV_ROCK: A rock of the playfield. For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_ROCK : public KV_JITTER {};
