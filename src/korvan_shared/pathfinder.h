#pragma once
// PATHFINDER: the region's path finder, which works through queued path requests a time slice per
// frame. So far it holds its idle state, to which the simulation resets it when the world is
// cleared.
#include <cstdint>

class PATHFINDER {
 public:
  // Back to the constructed state: an empty queue, no current request.
  void Reset();
  bool IsIdle() const { return queued == 0; }

  int32_t queued = 0;
  uint8_t generation = 255;
};
