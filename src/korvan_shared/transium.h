#pragma once
// KV_TRANSIUM: A load of transium lying on the playfield or held. For now the class has the
// playfield object's data, wire form and defaults; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_TRANSIUM : public KV_JITTER {};
