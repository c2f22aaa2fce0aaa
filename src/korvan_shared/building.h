#pragma once
// KV_BUILDING: A building of a camp. For now the class has the playfield object's data, wire form
// and defaults, its footprint and its paddock set; its own rules come with its own change.
#include "korvan_shared/grid.h"
#include "korvan_shared/jitter.h"

class KV_BUILDING : public KV_JITTER {
 public:
  // The footprint on the building grid and its offset from the model's centre, from the model's
  // collision geometry.
  BUILDING_MASK _building_mask;
  VECTOR4D _mask_offset{0, 0, 0, 1};
  // The objects kept in the building's paddock; each names the building with its `paddock`.
  KV_SET _paddock;
};
