#pragma once
// The scratch object of the "smsh" command: an object of the model that no dictionary holds, set
// up as the object's own resolution would set it up, from which the command writes the model's
// collision geometry file.
#include <cstdint>
#include <string>

#include "korvan_datatype/kv_reference.h"

class KV_JITTER;

// Building models: 185 to 311 and 362 to 424.
bool IsBuildingModel(uint16_t model);

struct SMSH_MODEL {
  // A KV_BUILDING for a building model, otherwise a plain KV_JITTER; deleted with the reference.
  KV_REFERENCE object;
  bool building = false;
  KV_JITTER* Get() const;
};

// Makes the scratch object of the model: its model set, built unless it is the generic model 999,
// resolved, its static model loaded and its collision body built afresh.
SMSH_MODEL MakeSmshModel(uint16_t model);

// Whether a path stays below the working folder: relative, no drive, no ".." part.
bool SmshPathStaysBelow(const std::string& path);
// The mesh name up to its first '.', then ".smsh".
std::string SmshFileName(const std::string& mesh_name);
