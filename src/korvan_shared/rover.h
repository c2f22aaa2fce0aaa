#pragma once
// KV_ROVER: A rover: a unit that takes orders. For now the class has the playfield object's data,
// wire form and defaults, the sets and references it keeps and its path request; its own rules
// come with their own change.
#include "korvan_shared/jitter.h"
#include "korvan_shared/pathfinder.h"

class KV_ROVER : public KV_JITTER {
 public:
  KV_ROVER() { pathRequest.Clear(); }
  ~KV_ROVER() override { pathRequest.Clear(); }

  KV_SET containedItems;  // objects the rover carries
  KV_SET embeddedItems;   // objects installed on it: weapon, armor, modifiers
  KV_REFERENCE target;    // attack or leech target
  KV_REFERENCE healTarget;
  // The rover's path request; no path finder is attached in this client.
  PATH_REQUEST pathRequest;
};
