#pragma once
// The two renderer slots that lights, materials and textures carry (0 Direct3D, 1 software), each
// holding that back end's own part for the record.
#include <cstdint>

#include "engine/ge_errors.h"

inline int32_t geSetRendererPartSlot(void** slots, int32_t slot, void* part) {
  if (slot < 0 || slot > 1) return kGeIndexOutOfRange;
  slots[slot] = part;
  return kGeNoError;
}

inline int32_t geGetRendererPartSlot(void* const* slots, int32_t slot, void** part) {
  if (!part) return kGeNullPtrParam;
  if (slot < 0 || slot > 1) return kGeIndexOutOfRange;
  *part = slots[slot];
  return kGeNoError;
}
