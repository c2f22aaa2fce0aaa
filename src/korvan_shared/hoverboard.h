#pragma once
// KV_HOVERBOARD: A hoverboard: an item that carries an avatar. For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_HOVERBOARD : public KV_JITTER {};
