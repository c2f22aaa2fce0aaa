#pragma once
// KV_BUILDING: A building of a camp. For now the class has the playfield object's data, wire form
// and defaults, and the paddock set; its own rules come with its own change.
#include "korvan_shared/jitter.h"

class KV_BUILDING : public KV_JITTER {
 public:
  // The objects kept in the building's paddock; each names the building with its `paddock`.
  KV_SET _paddock;
};
