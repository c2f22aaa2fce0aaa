#pragma once
// KV_TEAM: a transium group. It pools the transium of its member objects behind one UseTransium,
// spending from the members in set order. Its total is as fresh as the last CountTransium.
#include <cstdint>

#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/observable.h"

class KV_TEAM : public OBSERVABLE {
 public:
  // Sums the transium of the members that are present and resolved; answers the new total.
  uint32_t CountTransium();
  // Spends units from the members in order: 0; 8 when the counted total is short or there are no
  // members; 27 on an unresolved member or when the members run out; or the first refusal of a
  // member. A group that fails gives the units it already took back to their members.
  uint8_t UseTransium(int32_t units);

  KV_SET members;
  uint32_t total = 0;
};
