// Who may build what, where, and who pays: the avatar's test before a building is put up or moved
// and before a stored object is built inside its building.
#include <cstdint>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_support.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/result_code.h"
#include "shared_kernel/kernel.h"

namespace {

// No region may hold more than this many built buildings of one of the first seven types.
constexpr int kBuildingsPerType = 5;
constexpr uint8_t kLastLimitedType = 7;

// The corporation a common area belongs to: its id counted from the first common area, modulo
// the five corporations, plus one.
uint8_t CommonAreaCorporation(const KV_OBJECT_ID& region) {
  const uint64_t whole = (static_cast<uint64_t>(region.GetTag()) << 32) + region.number;
  return static_cast<uint8_t>((whole - (kLastCampNumber + 1)) % 5 + 1);
}

int CountBuiltOfType(const KV_REGION& region, uint8_t buildingType) {
  int count = 0;
  for (const KV_REFERENCE& member : region.objects) {
    const auto* building = dynamic_cast<const KV_BUILDING*>(member.Get());
    if (building && building->IsBuilt() && building->_building_type == buildingType) ++count;
  }
  return count;
}

}  // namespace

uint8_t KV_AVATAR::BuildStructure(const KV_REFERENCE& reference, uint8_t relocating) {
  auto* object = dynamic_cast<KV_JITTER*>(reference.Get());
  if (!object || reference.GetState() != kResolved) return ERROR_GENERAL;
  if (object->IsBuilt() && relocating == 0) return ERROR_BUILT;
  KV_REFERENCE regionReference;
  KV_REGION* region = building_support::CurrentRegionOf(*this, &regionReference);
  if (!region || regionReference.GetState() != kResolved) return ERROR_GENERAL;

  const KV_OBJECT_ID regionId = region->GetId();
  const bool operating = region->GetActingOwnerId() == GetId();
  const bool ownCommonArea = !IsOrdinaryCamp(regionId) && CommonAreaCorporation(regionId) == _Corporation;
  const uint32_t cost = object->prototype ? object->prototype->build_cost : 0u;
  if (operating) {
    const uint32_t due = relocating ? cost >> 1 : cost;
    if (region->stored_transium < due) {
      KERNEL_LOG("not enough region transium " << region->stored_transium << " build cost: " << cost);
      return ERROR_INSUFFICIENT_TRANSIUM;
    }
    if (relocating) return RESULT_OK;
  } else {
    if (relocating) return ERROR_WRONG_OWNER;
    if (!ownCommonArea && object->GetOwnerId() != GetId()) return ERROR_WRONG_OWNER;
  }
  if (ownCommonArea) {
    const int32_t personal = GetTransium();
    if (personal < 0 || static_cast<uint32_t>(personal) < cost) {
      KERNEL_LOG("not enough personal transium " << personal << " build cost: " << cost);
      return ERROR_INSUFFICIENT_TRANSIUM;
    }
  }

  auto* building = dynamic_cast<KV_BUILDING*>(object);
  const bool isBuilding = building && object->GetId().GetType() == OBJECT_TYPE_BUILDING;
  if (isBuilding) {
    if (ownCommonArea) {
      KERNEL_LOG("BAD USER!  you can't build buildings in a common area");
      return ERROR_GENERAL;
    }
    if (building->_building_type == BUILDING_NERVE_CENTER) {
      const uint8_t corporation = object->prototype ? object->prototype->corporation_id : 0;
      if (corporation != _Corporation) return ERROR_WRONG_NERVE_CENTER;
      if (!region->nerve_center) {
        if (!_backpack.Contains(object->GetId())) return ERROR_WRONG_CONTAINER;
        return operating || region->open_for_conquest ? RESULT_OK : ERROR_CAMP_NOT_CONQUERABLE;
      }
    }
  }

  const KV_REFERENCE containerReference = object->FindObject(object->GetContainerId());
  auto* container = dynamic_cast<KV_BUILDING*>(containerReference.Get());
  if (!container || containerReference.GetState() != kResolved ||
      container->GetId().GetType() != OBJECT_TYPE_BUILDING || container->_building_type == BUILDING_WAREHOUSE ||
      !container->_contents.Contains(object->GetId()))
    return ERROR_WRONG_CONTAINER;

  if (!ownCommonArea) {
    if (container->_building_type == BUILDING_NERVE_CENTER) {
      const uint8_t type = isBuilding ? building->_building_type : 0;
      if (type >= 1 && type <= kLastLimitedType && CountBuiltOfType(*region, type) >= kBuildingsPerType) {
        GameServices().PrintGameMessage("You cannot build any more buildings of this type.\n", 0);
        KERNEL_LOG("Attempted to build to many buildings of type " << unsigned{type});
        return ERROR_GENERAL;
      }
      return RESULT_OK;
    }
    if (container->_paddock_objects.Size() != 1) return RESULT_OK;
    if (container->_paddock_objects.begin()->GetState() != kResolved) {
      KERNEL_LOG("unresolved object in paddock!");
      return ERROR_GENERAL;
    }
    return ERROR_PADDOCK_OBSTRUCTED;
  }

  auto* standing = dynamic_cast<KV_BUILDING*>(paddock.Get());
  if (!standing || paddock.GetState() != kResolved) {
    KERNEL_LOG("ERROR! you must be in a paddock (specifically, of the container of the object you are attempting to build)");
    return ERROR_PADDOCK_EMPTY;
  }
  if (standing != container) {
    KERNEL_LOG("ERROR! you must be in the paddock of the container of the object you are attempting to build");
    return ERROR_PADDOCK_EMPTY;
  }
  if (container->_paddock_objects.Size() != 1) {
    KERNEL_LOG("ERROR! you must be alone in the paddock of the container of the object you are attempting to build");
    return ERROR_PADDOCK_OBSTRUCTED;
  }
  const KV_REFERENCE occupantReference = *container->_paddock_objects.begin();
  auto* occupant = dynamic_cast<KV_JITTER*>(occupantReference.Get());
  if (!occupant || occupantReference.GetState() != kResolved) {
    KERNEL_LOG("ERROR unresolved object in paddock!");
    return ERROR_GENERAL;
  }
  if (occupant != this) KERNEL_LOG("ERROR wrong avatar in paddock " << occupant->GetId() << " should be " << GetId());
  return occupant->CanContain(reference, 1) != RESULT_OK ? ERROR_INVENTORY_FULL : RESULT_OK;
}
