// Who may build what, where, and who pays: the avatar's test before a building is put up or moved
// and before a stored object is built inside its building.
#include <cstdint>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/building_support.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/result_code.h"
#include "shared_kernel/kernel.h"

namespace {

// No region may hold more than this many built buildings of one of the first seven types.
constexpr int kBuildingsPerType = 5;
constexpr uint8_t kLastLimitedType = 7;

// The corporation a common area belongs to: its id counted from the first common area, modulo
// the five corporations, plus one.
uint8_t CommonAreaCorporation(const KV_OBJECT_ID& region) {
  // The tag forms the upper 32 bits, so an id with a nonzero tag lies above the camp numbers
  // however small its number is.
  const uint64_t whole = (static_cast<uint64_t>(region.GetTag()) << 32) + region.number;
  // The first common area gives 1, the fifth gives 5 and the sixth gives 1 again. The id must lie
  // above kLastCampNumber, or the unsigned subtraction wraps; BuildStructure therefore tests
  // IsOrdinaryCamp before calling.
  return static_cast<uint8_t>((whole - (kLastCampNumber + 1)) % 5 + 1);
}

// A common area, or a region of the visitor (5) or of the corporations' (7) kinds.
bool IsSpecial(const KV_OBJECT_ID& region) {
  return !IsOrdinaryCamp(region) || region.GetType() == 5 || region.GetType() == 7;
}

int CountBuiltOfType(const KV_REGION& region, uint8_t buildingType) {
  int count = 0;
  for (const KV_REFERENCE& member : region.objects) {
    // A member that is absent or no building casts to null and is not counted, so the total covers
    // only buildings present on this client.
    const auto* building = dynamic_cast<const KV_BUILDING*>(member.Get());
    if (building && building->IsBuilt() && building->_building_type == buildingType) ++count;
  }
  return count;
}

}  // namespace

// The tests run from general to particular: object and region state, the right to build, the
// payer's transium, the rules for buildings, then the container and its paddock. The first failing
// test decides the code. Since nothing is changed, BuildObject can call this before it touches the
// object.
uint8_t KV_AVATAR::BuildStructure(const KV_REFERENCE& reference, uint8_t relocating) {
  auto* object = dynamic_cast<KV_JITTER*>(reference.Get());
  if (!object || reference.GetState() != kResolved) return ERROR_GENERAL;
  if (object->IsBuilt() && relocating == 0) return ERROR_BUILT;
  KV_REFERENCE regionReference;
  KV_REGION* region = building_support::CurrentRegionOf(*this, &regionReference);
  if (!region || regionReference.GetState() != kResolved) return ERROR_GENERAL;

  const KV_OBJECT_ID regionId = region->GetId();
  // The acting owner builds at the region's expense, while in a common area of its own corporation
  // the avatar's personal stock is tested. An avatar that is both has to pass both tests.
  const bool operating = region->GetActingOwnerId() == GetId();
  const bool ownCommonArea = !IsOrdinaryCamp(regionId) && CommonAreaCorporation(regionId) == _Corporation;
  const uint32_t cost = object->prototype ? object->prototype->build_cost : 0u;
  if (operating) {
    // Moving a building needs half its cost, rounded down: a cost of 501 needs 250.
    const uint32_t due = relocating ? cost >> 1 : cost;
    if (region->stored_transium < due) {
      KERNEL_LOG("not enough region transium " << region->stored_transium << " build cost: " << cost);
      return ERROR_INSUFFICIENT_TRANSIUM;
    }
    // A move ends here, so the type limit, container and paddock tests apply only to new building.
    if (relocating) return RESULT_OK;
  } else {
    if (relocating) return ERROR_WRONG_OWNER;
    // In a common area of its own corporation the avatar need not own the object. Elsewhere an
    // avatar that is not the acting owner may only build what belongs to it.
    if (!ownCommonArea && object->GetOwnerId() != GetId()) return ERROR_WRONG_OWNER;
  }
  if (ownCommonArea) {
    const int32_t personal = GetTransium();
    // GetTransium answers a signed value, so a negative one is refused before the cast, which
    // would turn it into a huge amount.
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
      // A region's first nerve center is the exception to the container rule: it comes straight
      // from the backpack and needs the acting owner or a region open for conquest. Once the
      // region has a nerve center, another one goes through the container tests below like other
      // buildings.
      if (!region->nerve_center) {
        if (!_backpack.Contains(object->GetId())) return ERROR_WRONG_CONTAINER;
        return operating || region->open_for_conquest ? RESULT_OK : ERROR_CAMP_NOT_CONQUERABLE;
      }
    }
  }

  const KV_REFERENCE containerReference = object->FindObject(object->GetContainerId());
  auto* container = dynamic_cast<KV_BUILDING*>(containerReference.Get());
  // Both sides have to agree: the object names the container, and the container's contents list
  // the object. A warehouse only stores, so nothing can be built from inside it.
  if (!container || containerReference.GetState() != kResolved ||
      container->GetId().GetType() != OBJECT_TYPE_BUILDING || container->_building_type == BUILDING_WAREHOUSE ||
      !container->_contents.Contains(object->GetId()))
    return ERROR_WRONG_CONTAINER;

  if (!ownCommonArea) {
    if (container->_building_type == BUILDING_NERVE_CENTER) {
      // Objects that are not buildings get type 0, which lies outside the limited range and skips
      // the count.
      const uint8_t type = isBuilding ? building->_building_type : 0;
      // With five built buildings of type 3 a sixth is refused, while type 8 is not counted at
      // all. The paddock is not tested for a nerve center's contents.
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

  // From here on the avatar builds in a common area of its own corporation, where it must stand
  // alone in the paddock of the building that holds the object.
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
  // Taking the first member relies on the size test above, which leaves exactly one occupant.
  const KV_REFERENCE occupantReference = *container->_paddock_objects.begin();
  auto* occupant = dynamic_cast<KV_JITTER*>(occupantReference.Get());
  if (!occupant || occupantReference.GetState() != kResolved) {
    KERNEL_LOG("ERROR unresolved object in paddock!");
    return ERROR_GENERAL;
  }
  if (occupant != this) KERNEL_LOG("ERROR wrong avatar in paddock " << occupant->GetId() << " should be " << GetId());
  // Whatever the reason CanContain gives for refusing, the caller sees a full inventory.
  return occupant->CanContain(reference, 1) != RESULT_OK ? ERROR_INVENTORY_FULL : RESULT_OK;
}

uint8_t KV_AVATAR::BuildObject(const KV_REFERENCE& reference) {
  auto* object = dynamic_cast<KV_JITTER*>(reference.Get());
  if (!object || reference.GetState() != kResolved) return ERROR_GENERAL;
  // The tests run before the first change, so a refusal leaves object, container and region as
  // they were.
  if (const uint8_t code = BuildStructure(reference, 0); code != RESULT_OK) return code;
  const KV_REFERENCE containerReference = object->FindObject(object->GetContainerId());
  auto* container = dynamic_cast<KV_BUILDING*>(containerReference.Get());
  KV_REFERENCE regionReference;
  KV_REGION* region = building_support::CurrentRegionOf(*this, &regionReference);
  // BuildStructure can accept a region's first nerve center out of the backpack, where no building
  // holds it. Such an object ends here, because this method needs a container's paddock to build
  // in.
  if (!container) return ERROR_WRONG_CONTAINER;
  if (!region) {
    KERNEL_LOG("ASSERT FAILED: " << "region != 0" << " - " << "region is NULL");
    return ERROR_GENERAL;
  }
  // The build is the region server's decision (it has built the object already): the object is
  // built here too, and a payment that fails afterwards only answers its code.
  const uint32_t cost = object->prototype ? object->prototype->build_cost : 0u;
  const bool commonArea = !IsOrdinaryCamp(region->GetId());

  // The mask keeps the index between 0 and 3, one paddock centre for each quarter turn; a
  // direction of 6 would use centre 2. The centre is an offset from the container's model
  // position.
  const VECTOR4D& centre = container->_paddock_centres[container->_direction & 3];
  const VECTOR4D& base = container->_model_position;
  object->position = VECTOR4D(base.x + centre.x, base.y + centre.y, base.z + centre.z, 1.0);
  // The terrain height replaces the z worked out above, which stays in use only when there is no
  // height map.
  if (KV_CONTEXT* context = GetContext(); context && context->HeightMap())
    object->position.z = context->HeightMap()->GetHeight(object->position.x, object->position.y);
  if (object->prototype) object->Store(object->transiumBurnRate, object->prototype->transium_burn_rate);
  // While this timer is nonzero the object counts as under construction; EnterDoorZone, for one,
  // refuses a building until it reaches 0.
  object->buildTimer = static_cast<float>(object->GetBuildTime());
  object->orientation = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  object->velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  object->Store(object->_HitPoints, object->hitPointsMax);

  container->Uncontain(reference);
  object->SetBuilt(1);
  object->MarkChanged();
  object->RefreshModel(1);
  object->Store(object->_Corporation, _Corporation);
  object->LoadCollision();
  // The object starts sunk by its own height, so its top is level with the ground: on terrain at
  // 1000 a height of 300 gives z 700. The height must be settled by now, so this stays after
  // RefreshModel and LoadCollision.
  object->position.z -= object->height;
  // The body and the scene object are placed only after the sinking, so that both start from the
  // lowered position.
  building_support::PlaceBody(*object, object->position);
  object->SyncSceneObject();

  // The link is kept on both sides, in the container's paddock set and in the object's own paddock
  // reference. While it is the only member there, BuildStructure answers that the paddock is
  // obstructed for the next object from this container in a camp.
  container->_paddock_objects.Insert(reference);
  object->paddock = containerReference;
  region->Insert(reference);
  // A rover keeps its owner and only notes the region as its home; other objects pass into the
  // region's ownership.
  if (auto* rover = dynamic_cast<KV_ROVER*>(object))
    rover->homeRegion = region->GetId();
  else
    object->SetOwnerId(region->GetId());
  // In a common area the avatar pays, in a camp the region's storage does. The object is already
  // standing, so a failure code here does not undo the build.
  if (commonArea) return UseTransium(static_cast<int32_t>(cost));
  return region->UseTransium(cost, 0);
}

uint8_t KV_AVATAR::DismantleObject(const KV_REFERENCE& reference) {
  auto* object = dynamic_cast<KV_JITTER*>(reference.Get());
  if (!object || reference.GetState() != kResolved) return ERROR_GENERAL;
  if (!object->IsBuilt()) return ERROR_NOT_BUILT;
  // Ownership is compared with the avatar's own id, so an object that BuildObject handed to the
  // region does not pass this test while the region owns it.
  if (object->GetOwnerId() != GetId()) return ERROR_WRONG_OWNER;
  const uint16_t type = object->GetId().GetType();
  if (object->builtin_in || type == OBJECT_TYPE_HOVERBOARD || type == OBJECT_TYPE_TRANSIUM) return ERROR_GENERAL;
  KV_REGION* region = building_support::CurrentRegionOf(*this, nullptr);
  if (type == OBJECT_TYPE_BUILDING) {
    if (region && IsSpecial(region->GetId())) return ERROR_GENERAL;
    const auto* building = dynamic_cast<const KV_BUILDING*>(object);
    // Only the nerve center that the region itself refers to is protected; a further one in the
    // same region passes this test.
    if (region && building && building->_building_type == BUILDING_NERVE_CENTER &&
        region->nerve_center.GetId() == object->GetId()) {
      KERNEL_LOG("DISMANTLE: Cannot dismantle the primary nerve center\n");
      return ERROR_GENERAL;
    }
  }
  if (object->embedded_in) {
    if (const uint8_t code = object->CheckPlacement(); code != RESULT_OK) return code;
  }
  // The remaining tests concern installed armor with firm points, since taking it off could leave
  // a weapon without the points it needs.
  if (type != OBJECT_TYPE_ARMOR || object->firmpoints == 0 || !object->embedded_in) return RESULT_OK;
  if (object->GetContainerId() == GetId()) {
    const KV_REFERENCE weapon = GetWeapon();
    const auto* held = dynamic_cast<const KV_JITTER*>(weapon.Get());
    // On an avatar the armor must stay while the weapon needs more than 2 firm points: a weapon of
    // 3 blocks the dismantling, one of 2 does not.
    if (held && weapon.GetState() != 0 && held->firmpoints > 2) return ERROR_INSUFFICIENT_FIRMPOINTS;
  } else if (object->GetContainerId().GetType() == OBJECT_TYPE_ROVER) {
    const KV_REFERENCE roverReference = object->FindObject(object->GetContainerId());
    auto* rover = dynamic_cast<KV_JITTER*>(roverReference.Get());
    if (!rover) return ERROR_GENERAL;
    const KV_REFERENCE weapon = rover->GetWeapon();
    const auto* mounted = dynamic_cast<const KV_JITTER*>(weapon.Get());
    // On a rover the points left after removing the armor must still carry the mounted weapon.
    // With 6 points, armor of 2 and a weapon of 5, the 4 left are too few; a weapon of 4 would
    // pass.
    if (mounted && weapon.GetState() != 0 && int{rover->firmpoints} - int{object->firmpoints} < int{mounted->firmpoints})
      return ERROR_INSUFFICIENT_FIRMPOINTS;
  }
  return RESULT_OK;
}
