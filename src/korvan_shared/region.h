#pragma once
// KV_REGION: one region of the world (object type 8), a player's camp or a common area, the holder
// of everything on its playfield. So far it holds what the simulation keeps and clears of it: the
// set of the region's objects and the camp-locked byte that the log-out sends; its data and rules
// come with their own change.
#include <cstdint>
#include <string>

#include "korvan_datatype/observable.h"
#include "korvan_datatype/resolvable.h"

class KV_REGION : public KV_RESOLVABLE, public OBSERVABLE {
 public:
  // Lets go of the region's observers.
  void Clear() override;
  void Print(std::string& text) override;

  // Tears the region down: every object leaves the region's set, in id order.
  void Teardown();

  // The camp's name as its owner set it.
  void SetName(const char* text) { name = text ? text : ""; }

  KV_SET objects;
  uint8_t camp_locked = 0;
  // The player whose camp this is; the empty id for a common area.
  KV_OBJECT_ID owner;
  std::string name;
};
