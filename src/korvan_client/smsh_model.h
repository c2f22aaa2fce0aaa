#pragma once
// What the "smsh" command writes of a model: the static model's file name, and for a building its
// footprint and footprint offset; the collision body either way. It is taken from a scratch object
// of the model that no dictionary holds.
#include <cstdint>
#include <string>

#include "korvan_shared/collision_context.h"
#include "korvan_shared/grid.h"
#include "shared_kernel/vector4d.h"

struct SMSH_MODEL {
  std::string mesh_name;
  bool building = false;
  BUILDING_MASK mask;
  VECTOR4D mask_offset{0, 0, 0, 1};
  COLLISION_BODY body;
};

// Building models: 185 to 311 and 362 to 424.
bool IsBuildingModel(uint16_t model);
// Fills `out` from a scratch object of the model.
void MakeSmshModel(uint16_t model, SMSH_MODEL& out);

// Whether a path stays below the working folder: relative, no drive, no ".." part.
bool SmshPathStaysBelow(const std::string& path);
// The mesh name up to its first '.', then ".smsh".
std::string SmshFileName(const std::string& mesh_name);
