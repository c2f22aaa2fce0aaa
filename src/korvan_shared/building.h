#pragma once
// KV_BUILDING: A building of a camp. For now the class has the playfield object's data, wire form
// and defaults, its footprint, the sets and references it keeps, its building type and the two
// operations the region relies on (the choice of a transium store, leaving the paddock); its own
// rules come with their own change.
#include <cstdint>

#include "korvan_shared/grid.h"
#include "korvan_shared/jitter.h"

class KV_BUILDING : public KV_JITTER {
 public:
  // Binds the prototype and takes the building type from it.
  void OnResolved() override;

  // Among the current region's finished wells, the one with the most free space when that is
  // above 700; otherwise the silo with the most free space, or that well when no silo has room.
  KV_REFERENCE FindWellWithMostSpace() const;
  // Lets an object out of the building's paddock (the object's paddock reference is emptied).
  void ExitPaddock(const KV_REFERENCE& object);

  // The footprint on the building grid and its offset from the model's centre, from the model's
  // collision geometry.
  BUILDING_MASK _building_mask;
  // Objects stored in the building, and objects built into it (the mounted weapon, modifiers).
  KV_SET _contents;
  KV_SET _embedded;
  // The objects kept in the building's paddock; each names the building with its `paddock`.
  KV_SET _paddock;
  VECTOR4D _mask_offset{0, 0, 0, 1};
  KV_REFERENCE _target;  // the turret's current target
  uint8_t _building_type = 0;
  uint8_t _deployed_gear = 0;  // the gear type a deployed gear (a landed mine: 14) left here
  uint32_t _paddock_load = 0;  // the bulk of the friendly units in a nerve center's paddock
  KV_REFERENCE _weapon;        // the mounted weapon
};
