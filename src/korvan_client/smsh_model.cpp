/*
 * Sorts model numbers into buildings and others, and takes the static mesh name from the model's
 * prototype.
 */
#include "korvan_client/smsh_model.h"

#include "korvan_shared/prototype.h"

bool IsBuildingModel(uint16_t model) { return (model >= 185 && model <= 311) || (model >= 362 && model <= 424); }

void MakeSmshModel(uint16_t model, SMSH_MODEL& out) {
  out.building = IsBuildingModel(model);
  PROTOTYPE* prototype = FindPrototype(model);
  // Without a prototype the mesh name stays as the caller passed it.
  if (!prototype) return;
  out.mesh_name = ChooseStaticModel(prototype->Get("static_model"));
}
