#pragma once
// KV_REGION: the root of the object tree of one region of the world (object type 8), a player's
// camp or a common area. So far it holds what the simulation keeps and clears of it: the set of
// the region's objects and the camp-locked byte that the log-out sends.
#include <cstdint>

#include "korvan_datatype/object_base.h"

class KV_REGION : public KV_OBJECT_BASE, public OBSERVABLE {
 public:
  // The creator of object type 8.
  static KV_OBJECT_BASE* Create();

  // Lets go of the region's observers.
  void Clear() override;
  void Print(std::string& text) override;

  // Tears the region down: every object leaves the region's set, in id order.
  void Teardown();

  KV_SET objects;
  uint8_t camp_locked = 0;
};
