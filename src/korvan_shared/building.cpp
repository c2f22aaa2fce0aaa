#include "korvan_shared/building.h"

#include <vector>

#include "korvan_shared/context.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "shared_kernel/kernel.h"

void KV_BUILDING::OnResolved() {
  KV_JITTER::OnResolved();
  _building_type = prototype ? prototype->subtype : 0;
}

KV_REFERENCE KV_BUILDING::FindWellWithMostSpace() const {
  KV_CONTEXT* context = GetContext();
  auto* region = context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
  if (!region) return KV_REFERENCE();
  // The finished store of the type with the most free space; the first of equals wins.
  auto most = [region](uint8_t type, int32_t* space) {
    KV_REFERENCE best;
    *space = 0;
    const std::vector<KV_REFERENCE> objects(region->objects.begin(), region->objects.end());
    for (const KV_REFERENCE& reference : objects) {
      auto* building = dynamic_cast<KV_BUILDING*>(reference.Get());
      if (!building || building->_building_type != type || !building->IsBuilt() || building->buildTimer != 0.0f)
        continue;
      const int32_t room = building->GetTransiumSpace();
      if (!best || room > *space) {
        best = reference;
        *space = room;
      }
    }
    return best;
  };
  int32_t wellSpace = 0, siloSpace = 0;
  KV_REFERENCE well = most(KV_REGION::kTransiumWell, &wellSpace);
  if (well && wellSpace > 700) return well;
  KV_REFERENCE silo = most(KV_REGION::kTransiumSilo, &siloSpace);
  if (silo && siloSpace > 0) return silo;
  return wellSpace > 0 ? well : KV_REFERENCE();
}

void KV_BUILDING::ExitPaddock(const KV_REFERENCE& reference) {
  auto* object = dynamic_cast<KV_JITTER*>(reference.Get());
  if (!object || object->GetState() != kResolved) {
    KERNEL_LOG("exit paddock failed.  jitter unresolved");
    return;
  }
  if (!object->IsBuilt()) {
    KERNEL_LOG("exit paddock failed.  object not built");
    return;
  }
  object->paddock = nullptr;
  if (!_paddock.Contains(object->GetId())) {
    KERNEL_LOG("exit paddock failed.  object not found");
    return;
  }
  _paddock.Erase(object->GetId());
  if (_building_type == KV_REGION::kNerveCenter) {
    _paddock_load = 0;
    for (const KV_REFERENCE& member : _paddock) {
      auto* unit = dynamic_cast<KV_JITTER*>(member.Get());
      if (unit && unit->GetState() == kResolved) _paddock_load += unit->bulk + static_cast<uint32_t>(unit->GetBulk());
    }
  }
  object->Notify();
  Notify();
}
