// Placing and building: the player's confirmation of a building proxy or of a stored object
// ([39] and [19] to the region server), and the server's replies that put the building up, move
// it, or build the stored object.
#include <cstdio>
#include <string>

#include "korvan_client/message_types.h"
#include "korvan_client/packet_fields.h"
#include "korvan_client/region_messages.h"
#include "korvan_client/simulation.h"
#include "korvan_client/simulation_hooks.h"
#include "korvan_datatype/object_id.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/region.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int kErrorPriority = 127;
// A placement stays this far inside the playfield's edge: within 40000 of the map's centre.
constexpr double kPlacementMargin = 20000.0;
constexpr uint8_t kLastDirection = 3;

// Gives null both for a reference that does not resolve and for an object that is not a building,
// so callers need only one null test for the two cases.
KV_BUILDING* ResolvedBuilding(const KV_REFERENCE& reference) { return dynamic_cast<KV_BUILDING*>(Resolved(reference)); }
KV_AVATAR* LocalAvatar() { return dynamic_cast<KV_AVATAR*>(Resolved(SIMULATION::local_player)); }
// Returns void, so a handler can report a code and leave in one statement with "return
// PlayError(code)".
void PlayError(uint8_t code) { SimulationHooks().shell->PlayErrorCode(code, kErrorPriority); }
bool IsWell(const KV_BUILDING& building) { return building._building_type == BUILDING_TRANSIUM_WELL; }

// The mask's square and turn for a point and a direction.
void AimMask(KV_BUILDING& building, const VECTOR4D& point, uint8_t direction) {
  // The mask works in whole grid squares, so every point inside one square gives the same row and
  // column.
  const GRID_SQUARE square = GRID::PointToSquare(point);
  building._building_mask.row = square.row;
  building._building_mask.column = square.column;
  building._building_mask.orientation = static_cast<int8_t>(direction);
}

// The position, direction and relocating byte of a placement reply. A direction beyond the
// fourth quarter turn is refused: the mask has four orientations.
bool ReadPlacement(PACKET& packet, const char* what, VECTOR4D& position, uint8_t& direction, uint8_t& relocating) {
  // The fields are read in the order they travel, and the chain stops at the first one missing.
  // The outputs may then be partly filled, so callers may use them only after a true result.
  if (!PacketReadPosition(packet, position) || !PacketReadByte(packet, direction) ||
      !PacketReadByte(packet, relocating)) {
    KERNEL_LOG(what << ": message too short");
    return false;
  }
  // The byte is unsigned, so only the upper end needs a test: 3 passes, 4 is logged and refused
  // before AimMask narrows it to an int8_t.
  if (direction > kLastDirection) {
    KERNEL_LOG(what << ": direction " << unsigned{direction} << " refused");
    return false;
  }
  return true;
}

// Runs the local checks in turn and sends the placement request only when all of them pass.
// Nothing is built here: the proxies stay set until OnDropBuilding handles the region's answer.
void ConfirmPlacement(KV_AVATAR& player, KV_BUILDING& proxy) {
  // A resolved relocation_proxy is what marks a move. With none, the same click places a new
  // building.
  const bool relocating = SIMULATION::relocation_proxy.GetState() == KV_OBJECT_BASE::kResolved;
  const uint8_t code = player.BuildStructure(SIMULATION::build_proxy, relocating ? 1 : 0);
  if (code != RESULT_OK) return PlayError(code);
  // The clamped point is written back to the proxy, so the mask, the terrain step and the packet
  // all start from the same position.
  proxy.position = LimitPosition(proxy.position, kPlacementMargin).position;
  // The grid test looks at the square the clamped position stands on.
  AimMask(proxy, proxy.position, proxy._direction);
  // The order matters: PlaceOnTerrain runs only after the grid has accepted the mask, and any
  // non-zero result from it is reported as an obstruction too.
  if (!SIMULATION::grid.CanPlaceMask(proxy._building_mask, IsWell(proxy)) || proxy.PlaceOnTerrain(proxy.position) != 0)
    return PlayError(ERROR_REGION_OBSTRUCTED);
  // A new player without a land deed who puts a nerve centre outside the home region gets a
  // warning instead of a request. The proxy goes back on the grid and build_proxy stays set.
  if (proxy._building_type == BUILDING_NERVE_CENTER && player._in_region != player._home_region && player._newbie &&
      !player._land_deed) {
    SIMULATION::ReplaceProxyOnGrid();
    SimulationHooks().gameplay->OpenNewbieBuildWarning();
    return;
  }
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_DROP_BUILDING);
  // In a move the id is that of relocation_proxy, while the position and direction still come from
  // the build proxy the player has been aiming.
  WriteId(*request, relocating ? SIMULATION::relocation_proxy.GetId() : SIMULATION::build_proxy.GetId());
  AppendVector3(*request, proxy.position);
  // Position, direction and relocating byte go out in the same order in which ReadPlacement reads
  // them from the replies.
  request->PutByte(proxy._direction).PutByte(relocating ? 1 : 0);
  char line[128];
  std::snprintf(line, sizeof line, "attempting build at position %f %f %f direction %u", proxy.position.x,
                proxy.position.y, proxy.position.z, unsigned{proxy._direction});
  KERNEL_LOG(line);
  SIMULATION::SendToRegion(*request);
}

// Reply 19: the region built a stored object; the builder builds it here too.
void OnBuildJitter(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  if (result != RESULT_OK) {
    KERNEL_LOG("BUILD_JITTER failure: errorCode " << unsigned{result});
    return PlayError(result);
  }
  KV_OBJECT_ID builderId, objectId;
  if (!PacketReadShortId(packet, builderId) || !PacketReadShortId(packet, objectId)) return;
  // The builder's id passes through GhostIdUnlessLocal with the local player's id before the
  // lookup, while the object's id is looked up as it arrived.
  const KV_REFERENCE builder = FindMessageObject(GhostIdUnlessLocal(builderId, SIMULATION::local_player.GetId()), false);
  const KV_REFERENCE object = FindMessageObject(objectId, false);
  KV_JITTER* builderObject = Resolved(builder);
  if (!builderObject || !Resolved(object)) {
    KERNEL_LOG("build failed: built object state: " << object.GetState() << " builder state: " << builder.GetState());
    return PlayError(ERROR_GENERAL);
  }
  // BuildObject takes the address of a reference packed into an integer. This copy gives it a
  // non-const one, which lives only until this handler returns.
  KV_REFERENCE built = object;
  const uint8_t code = builderObject->BuildObject(reinterpret_cast<intptr_t>(&built));
  if (code != RESULT_OK) {
    KERNEL_LOG("build failed: error code = " << unsigned{code});
    PlayError(code);
  }
}

// Reply 39: the region accepted (or refused) this client's placement.
void OnDropBuilding(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  // A refusal leaves before any proxy is touched, so the building being placed and the command
  // mode stay as they were.
  if (result != RESULT_OK) {
    KERNEL_LOG("DROP_BUILDING failure errorCode :" << unsigned{result});
    return PlayError(result);
  }
  VECTOR4D position;
  uint8_t direction = 0, relocating = 0;
  if (!ReadPlacement(packet, "DROP_BUILDING", position, direction, relocating)) return;
  // This client's own state picks the object that was being placed, while the reply's relocating
  // byte decides below how it is put down.
  const bool moving = SIMULATION::relocation_proxy.GetState() == KV_OBJECT_BASE::kResolved;
  // Copied before both static references are cleared below, since the building is still needed
  // after that.
  const KV_REFERENCE placed = moving ? SIMULATION::relocation_proxy : SIMULATION::build_proxy;
  // The relocation's placeholder copy goes with its picture.
  if (KV_BUILDING* proxy = moving ? ResolvedBuilding(SIMULATION::build_proxy) : nullptr) {
    proxy->ReleaseSceneObject();
    proxy->_is_proxy = 0;
  }
  SIMULATION::relocation_proxy = nullptr;
  SIMULATION::build_proxy = nullptr;
  if (KV_BUILDING* building = ResolvedBuilding(placed)) {
    // A move only records the target and places a proxy, leaving position and direction unassigned
    // here. A new building takes both at once and is built.
    if (relocating) {
      building->SetPendingPlacement(position, direction);
      building->_Owner = SIMULATION::local_player.GetId();
      building->PlaceProxy();
    } else {
      building->position = position;
      building->_direction = direction;
      building->Build();
    }
  } else {
    KERNEL_LOG("DROP_BUILDING: no building being placed");
  }
  // Placement is over even when no building resolved, so the command mode saved earlier comes back
  // on both paths.
  SIMULATION::command_mode = SIMULATION::saved_command_mode;
  SimulationHooks().gameplay->RefreshSelection();
}

// Notice 40: a building was placed (or moved) by someone.
void OnBuildingPlaced(PACKET& packet) {
  KV_OBJECT_ID id;
  VECTOR4D position;
  uint8_t direction = 0, relocating = 0;
  if (!PacketReadShortId(packet, id) || !ReadPlacement(packet, "BUILDING_PLACED", position, direction, relocating))
    return;
  KV_BUILDING* building = ResolvedBuilding(FindMessageObjectOf<KV_BUILDING>(id, false));
  if (!building) return;
  // What the building had, for a placement the grid refuses: it keeps it.
  const VECTOR4D oldPosition = building->position;
  const uint8_t oldDirection = building->_direction;
  const VECTOR4D oldTarget = building->_relocation_target;
  const uint8_t oldTargetDirection = building->_relocation_direction;
  const BUILDING_MASK oldMask = building->_building_mask;
  if (relocating)
    building->SetPendingPlacement(position, direction);
  else {
    building->position = position;
    building->_direction = direction;
  }
  // CanPlaceMask judges the building's own mask, so the mask must be aimed at the new square
  // before the test.
  AimMask(*building, position, direction);
  if (!SIMULATION::grid.CanPlaceMask(building->_building_mask, IsWell(*building))) {
    KERNEL_LOG("BUILDING_PLACED: " << id << " does not fit at the reported square");
    // Both the current and the pending placement are restored, because the relocating byte decided
    // which pair was overwritten above.
    building->position = oldPosition;
    building->_direction = oldDirection;
    building->_relocation_target = oldTarget;
    building->_relocation_direction = oldTargetDirection;
    building->_building_mask = oldMask;
    return;
  }
  if (relocating) {
    // The new square was needed only for the test. The mask returns to the old square and
    // direction before PlaceProxy runs.
    AimMask(*building, oldPosition, oldDirection);
    building->_Owner = SIMULATION::local_player.GetId();
    building->PlaceProxy();
  } else {
    building->Build();
  }
}

}  // namespace

// One click has two meanings: on the current build proxy it confirms the placement, and on another
// object it asks the region to build that stored object. OnBuildJitter does the building when the
// reply comes.
void SIMULATION::AttemptBuild(const KV_REFERENCE& clicked) {
  KV_JITTER* object = Resolved(clicked);
  KV_AVATAR* player = LocalAvatar();
  if (!object || !player) return;
  KV_BUILDING* proxy = ResolvedBuilding(build_proxy);
  // The null test on proxy comes first, so with no placement under way the click falls through to
  // the stored object case.
  if (proxy && proxy == object) return ConfirmPlacement(*player, *proxy);
  // The player's own check runs before anything is sent, and a result other than RESULT_OK ends
  // the attempt here.
  if (player->BuildStructure(clicked, 0) != RESULT_OK) return;
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_BUILD_JITTER);
  WriteId(*request, clicked.GetId());
  KERNEL_LOG("attempting build of " << clicked.GetId());
  SendToRegion(*request);
}

// The handlers are local to this file, so their addresses leave it only through this lookup. A
// null result tells the caller that the type is not one of these three.
REGION_MESSAGE_HANDLER RegionBuildingMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_BUILD_JITTER:
      return &OnBuildJitter;
    case KORVAN_MESSAGE_TYPE_DROP_BUILDING:
      return &OnDropBuilding;
    case KORVAN_MESSAGE_TYPE_BUILDING_PLACED:
      return &OnBuildingPlaced;
    default:
      return nullptr;
  }
}
