#include "korvan_client/simulation/smsh_model.h"

#include "korvan_client/simulation/world.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building.h"
#include "korvan_shared/jitter.h"

bool IsBuildingModel(uint16_t model) { return (model >= 185 && model <= 311) || (model >= 362 && model <= 424); }

KV_JITTER* SMSH_MODEL::Get() const { return static_cast<KV_JITTER*>(object.Get()); }

SMSH_MODEL MakeSmshModel(uint16_t model) {
  SMSH_MODEL made;
  made.building = IsBuildingModel(model);
  // The factory stamps the process's dictionary on the object without entering it there, so the
  // object reaches the client's services and dies with its last reference.
  OBJECT_FACTORY scratch;
  scratch.Register(OBJECT_TYPE_BUILDING, []() -> KV_OBJECT_BASE* { return new KV_BUILDING; });
  scratch.Register(OBJECT_TYPE_LOCAL, []() -> KV_OBJECT_BASE* { return new KV_JITTER; });
  made.object =
      scratch.Create(KV_OBJECT_ID(made.building ? OBJECT_TYPE_BUILDING : OBJECT_TYPE_LOCAL, 0), object_dictionary);
  KV_JITTER* object = made.Get();
  if (object->_Model != model) {
    object->_Model = model;
    object->Notify();
  }
  if (model != KV_JITTER::kGenericModel) object->SetBuilt(1);
  object->OnResolved();
  object->LoadStaticModel();
  object->body.Clear();
  object->LoadCollision();
  return made;
}
