// Placing and building: the player's confirmation of a building proxy or of a stored object
// ([39] and [19] to the region server), and the server's replies that put the building up, move
// it, or build the stored object.
#include <cstdio>
#include <string>
#include <vector>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_datatype/object_id.h"
#include "korvan_scene/fx.h"
#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/scene_base.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/player_control.h"
#include "korvan_shared/region.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int kErrorPriority = 127;
// A placement stays this far inside the playfield's edge: within 40000 of the map's centre.
constexpr double kPlacementMargin = 20000.0;
constexpr int32_t kWorldMapView = 202;

KV_BUILDING* ResolvedBuilding(const KV_REFERENCE& reference) { return dynamic_cast<KV_BUILDING*>(Resolved(reference)); }
void PlayError(uint8_t code) { SimulationHooks().shell->PlayErrorCode(code, kErrorPriority); }
bool IsWell(const KV_BUILDING& building) { return building._building_type == BUILDING_TRANSIUM_WELL; }

// The mask's square and turn for a point and a direction.
void AimMask(KV_BUILDING& building, const VECTOR4D& point, uint8_t direction) {
  const GRID_SQUARE square = GRID::PointToSquare(point);
  building._building_mask.row = square.row;
  building._building_mask.column = square.column;
  building._building_mask.orientation = static_cast<int8_t>(direction);
}

// The position, direction and relocating byte of a placement reply. A direction beyond the
// fourth quarter turn is refused: the mask has four orientations.
bool ReadPlacement(PACKET& packet, const char* what, VECTOR4D& position, uint8_t& direction, uint8_t& relocating) {
  if (!PacketReadPosition(packet, position) || !PacketReadByte(packet, direction) ||
      !PacketReadByte(packet, relocating)) {
    KERNEL_LOG(what << ": message too short");
    return false;
  }
  if (direction > KV_BUILDING::kLastDirection) {
    KERNEL_LOG(what << ": direction " << unsigned{direction} << " refused");
    return false;
  }
  return true;
}

void ConfirmPlacement(KV_AVATAR& player, KV_BUILDING& proxy) {
  const bool relocating = SIMULATION::relocation_proxy.GetState() == KV_OBJECT_BASE::kResolved;
  const uint8_t code = player.BuildStructure(SIMULATION::build_proxy, relocating ? 1 : 0);
  if (code != RESULT_OK) return PlayError(code);
  proxy.position = LimitPosition(proxy.position, kPlacementMargin).position;
  // The grid test looks at the square the clamped position stands on.
  AimMask(proxy, proxy.position, proxy._direction);
  // A relocation's new site must also keep off the building's old squares (PlacementFits): the
  // region's acceptance holds them while it marks the new site.
  if (!PlacementFits(SIMULATION::grid, proxy, ResolvedBuilding(SIMULATION::relocation_proxy)) ||
      proxy.PlaceOnTerrain(proxy.position) != 0)
    return PlayError(ERROR_REGION_OBSTRUCTED);
  if (proxy._building_type == BUILDING_NERVE_CENTER && player._in_region != player._home_region && player._newbie &&
      !player._land_deed) {
    SIMULATION::ReplaceProxyOnGrid();
    SimulationHooks().gameplay->OpenNewbieBuildWarning();
    return;
  }
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_DROP_BUILDING);
  WriteId(*request, relocating ? SIMULATION::relocation_proxy.GetId() : SIMULATION::build_proxy.GetId());
  AppendVector3(*request, proxy.position);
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
  const KV_REFERENCE builder = FindMessageObject(GhostIdUnlessLocal(builderId, SIMULATION::local_player.GetId()), false);
  const KV_REFERENCE object = FindMessageObject(objectId, false);
  KV_JITTER* builderObject = Resolved(builder);
  if (!builderObject || !Resolved(object)) {
    KERNEL_LOG("build failed: built object state: " << object.GetState() << " builder state: " << builder.GetState());
    return PlayError(ERROR_GENERAL);
  }
  const uint8_t code = builderObject->BuildObject(object);
  if (code != RESULT_OK) {
    KERNEL_LOG("build failed: error code = " << unsigned{code});
    PlayError(code);
  }
}

// Reply 39: the region accepted (or refused) this client's placement.
void OnDropBuilding(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return;
  if (result != RESULT_OK) {
    KERNEL_LOG("DROP_BUILDING failure errorCode :" << unsigned{result});
    return PlayError(result);
  }
  VECTOR4D position;
  uint8_t direction = 0, relocating = 0;
  if (!ReadPlacement(packet, "DROP_BUILDING", position, direction, relocating)) return;
  const bool moving = SIMULATION::relocation_proxy.GetState() == KV_OBJECT_BASE::kResolved;
  const KV_REFERENCE placed = moving ? SIMULATION::relocation_proxy : SIMULATION::build_proxy;
  // The relocation's placeholder copy goes with its picture.
  if (KV_BUILDING* proxy = moving ? ResolvedBuilding(SIMULATION::build_proxy) : nullptr) {
    proxy->ReleaseSceneObject();
    proxy->_is_proxy = 0;
  }
  SIMULATION::relocation_proxy = nullptr;
  SIMULATION::build_proxy = nullptr;
  if (KV_BUILDING* building = ResolvedBuilding(placed)) {
    if (relocating) {
      // The building sinks where it stands until the region reports the old site cleared: it
      // holds its squares there again (the placement had taken them off the grid).
      if (moving) {
        const GRID_SQUARE square{building->_building_mask.row, building->_building_mask.column};
        if (!SIMULATION::grid.FillGrid(building->_building_mask, building->_building_mask.orientation, square.ToWorld(),
                                       IsWell(*building)))
          KERNEL_LOG("ERROR! replacing proxy on grid failed!!!");
      }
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
  // Only a building standing built in the camp moves: one a holder has, or a kit lying on the
  // ground, marks no site.
  if (relocating && !(building->IsBuilt() && building->PlaceNow() == building->Ground())) {
    KERNEL_LOG("BUILDING_PLACED: " << id << " does not stand in the camp; it is not relocated");
    return;
  }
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
  const auto keep = [&] {
    building->position = oldPosition;
    building->_direction = oldDirection;
    building->_relocation_target = oldTarget;
    building->_relocation_direction = oldTargetDirection;
    building->_building_mask = oldMask;
  };
  AimMask(*building, position, direction);
  if (!SIMULATION::grid.CanPlaceMask(building->_building_mask, IsWell(*building))) {
    KERNEL_LOG("BUILDING_PLACED: " << id << " does not fit at the reported square");
    return keep();
  }
  if (relocating) {
    AimMask(*building, oldPosition, oldDirection);
    building->_Owner = SIMULATION::local_player.GetId();
    building->PlaceProxy();
    return;
  }
  // A placement that Build refuses (a building already built, a kit its owner may not build)
  // leaves the building where it stands: its mask keeps naming the squares it marked, which it
  // gives back as it leaves.
  if (const uint8_t refused = building->Build(); refused != RESULT_OK) {
    KERNEL_LOG("BUILDING_PLACED: " << id << " is not built at the reported square (result " << unsigned{refused} << ")");
    keep();
  }
}

// Message 43: a player went into the region's nerve center.
void OnEnterNerveCenter(PACKET& packet) {
  KV_OBJECT_ID player, center;
  if (!PacketReadShortId(packet, player) || !PacketReadShortId(packet, center)) return;
  SIMULATION::EnterNerveCenter(player, center);
}

// Reply 95: the region repairs the building; it joins the repair set and shows its healing effect.
void OnRepairStart(PACKET& packet) {
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) return;
  const KV_REFERENCE reference = FindMessageObject(id, false);
  KV_JITTER* building = Resolved(reference);
  if (!building) return;
  SIMULATION::repair_set.Insert(reference);
  ACTOR_BASE* actor = building->GetActor();
  const char* fx = building->GetPrototype() ? building->GetPrototype()->Get("fx_heal") : nullptr;
  KV_CONTEXT* context = building->GetContext();
  if (!actor || !fx || !context || !context->Scene()) return;
  VECTOR4D at(building->position.x, building->position.y, 0.0, 1.0);
  if (const HEIGHTMAP* terrain = context->HeightMap()) at.z = terrain->GetHeight(at.x, at.y);
  context->Scene()->CreateFx(fx, nullptr, at, actor);
}

// Reply 96: the region stopped repairing the building.
void OnRepairStop(PACKET& packet) {
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) return;
  const KV_REFERENCE reference = FindMessageObject(id, false);
  if (!Resolved(reference)) return;
  if (!SIMULATION::repair_set.Contains(id)) {
    KERNEL_LOG(id << " not found in repair set");
    return;
  }
  SIMULATION::repair_set.Erase(id);
}

// One repair request (95 or 96) for each building of the selection that passes the test.
template <typename TEST>
void SendRepairRequests(uint8_t type, TEST test) {
  const std::vector<KV_REFERENCE> selected(SIMULATION::selection.begin(), SIMULATION::selection.end());
  for (const KV_REFERENCE& member : selected) {
    KV_JITTER* object = Resolved(member);
    if (!object || member.GetId().GetType() != OBJECT_TYPE_BUILDING || !test(*object)) continue;
    REF_HANDLE<PACKET> request(new PACKET);
    request->PutByte(type);
    WriteId(*request, member.GetId());
    SIMULATION::SendToRegion(*request);
  }
}

// The first half of starting a relocation: the relocation reference takes the building, the
// placeholder in the build proxy takes a copy of it (unbuilt, held by nothing, drawn as a proxy
// later) with the building's place as its pending placement, and the building leaves its squares.
// A missing placeholder or building ends the placement before it starts.
bool StartRelocation(const KV_OBJECT_ID& id, const KV_OBJECT_ID& owner, uint8_t direction) {
  KERNEL_LOG("creating relocate proxy for " << id);
  auto* proxy = dynamic_cast<KV_BUILDING*>(SIMULATION::build_proxy.Get());
  const KV_REFERENCE found = FindMessageObjectOf<KV_BUILDING>(id, false);
  KV_BUILDING* building = ResolvedBuilding(found);
  if (!proxy || !building || proxy == building || direction > KV_BUILDING::kLastDirection) {
    KERNEL_LOG("relocation of " << id << " refused: no placeholder or no resolved building");
    SIMULATION::build_proxy = nullptr;
    return false;
  }
  SIMULATION::relocation_proxy = found;
  building->SetOwnerId(owner);
  building->_direction = direction;
  proxy->TakeShapeOf(*building);
  proxy->SetBuilt(0);
  proxy->SetContainerId(KV_OBJECT_ID());
  proxy->BindPrototype();
  proxy->SetState(KV_OBJECT_BASE::kResolved);
  proxy->SetPendingPlacement(building->position, building->_direction);
  if (!SIMULATION::grid.ClearMask(building->_building_mask)) KERNEL_LOG("removing build mask failed");
  return true;
}

}  // namespace

void SIMULATION::AttemptBuild(const KV_REFERENCE& clicked) {
  KV_JITTER* object = Resolved(clicked);
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  // A killed player (or one leaving on a teleport) builds nothing.
  if (!object || !player || !player->_active) return;
  KV_BUILDING* proxy = ResolvedBuilding(build_proxy);
  if (proxy && proxy == object) return ConfirmPlacement(*player, *proxy);
  if (player->BuildStructure(clicked, 0) != RESULT_OK) return;
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_BUILD_JITTER);
  WriteId(*request, clicked.GetId());
  KERNEL_LOG("attempting build of " << clicked.GetId());
  SendToRegion(*request);
}

void SIMULATION::CreateBuildProxy(const VECTOR4D& point, const KV_OBJECT_ID& building, const KV_OBJECT_ID& owner,
                                  uint8_t direction) {
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  if (!player || !IsOrdinaryCamp(player->_in_region)) return;
  KV_BUILDING* proxy = ResolvedBuilding(build_proxy);
  if (!proxy) {
    const KV_OBJECT_ID placeholder = build_proxy.GetId();
    if (placeholder.number != 0 || placeholder.GetTag() != 0) {
      KERNEL_LOG("Bad Proxy! Bad! Bad!");
      return;
    }
    if (!StartRelocation(building, owner, direction)) return;
    proxy = ResolvedBuilding(build_proxy);
  }
  const GRID_SQUARE square = GRID::PointToSquare(point);
  proxy->_building_mask.row = square.row;
  proxy->_building_mask.column = square.column;
  proxy->_building_mask.orientation = 0;
  proxy->_direction = 0;
  proxy->position = square.ToWorld();
  char line[160];
  std::snprintf(line, sizeof line, "build proxy at [%d, %d] center (%f, %f) node %d", square.row, square.column,
                proxy->position.x, proxy->position.y, square.row * GRID::kSquares + square.column);
  KERNEL_LOG(line);
  saved_command_mode = command_mode;
  command_mode = COMMAND_MODE_PLACING;

  proxy->RefreshModel(1);
  const VECTOR4D identity(0.0, 0.0, 0.0, 1.0);
  proxy->SetScenePose(proxy->position, identity);
  const VECTOR4D centre = proxy->CreateMask();
  proxy->_mask_offset = VECTOR4D(-centre.x, -centre.y, 0.0, 1.0);
  proxy->_model_position = VECTOR4D(proxy->position.x + proxy->_mask_offset.x, proxy->position.y + proxy->_mask_offset.y,
                                    proxy->position.z, 1.0);
  proxy->orientation = identity;
  proxy->SetScenePose(proxy->_model_position, identity);
  proxy->_is_proxy = 1;
}

void SIMULATION::EnterNerveCenter(const KV_OBJECT_ID& player, const KV_OBJECT_ID& center) {
  if (KV_JITTER* me = Resolved(local_player)) me->ReleaseTrigger(false);
  KV_REFERENCE avatar;
  if (player == local_player.GetId()) {
    KERNEL_LOG("PLAYER ENTERING NERVE CENTER " << center << " mode " << command_mode << " previous "
                                               << saved_command_mode);
    SimulationHooks().gameplay->EnterNerveCenter();
    saved_command_mode = command_mode;
    command_mode = COMMAND_MODE_CAMP;
    CenterViewOn(FindMessageObject(center, false));
    if (KV_BUILDING* proxy = ResolvedBuilding(build_proxy)) {
      proxy->ReleaseSceneObject();
      proxy->_is_proxy = 0;
    }
    build_proxy = nullptr;
    if (current_region.Get() && !IsOrdinaryCamp(current_region.GetId())) SimulationHooks().gameplay->SetMode(kWorldMapView);
    avatar = local_player;
  } else {
    avatar = FindMessageObject(MakeGhostId(player), false);
    if (!Resolved(avatar)) {
      KERNEL_LOG("ERROR ghost unresolved");
      return;
    }
  }
  KV_JITTER* inside = Resolved(avatar);
  if (!inside) return;
  if (auto* actor = dynamic_cast<ACTOR*>(inside->GetActor())) {
    SCENE::Global().ForgetActor(actor);
    if (auto* effect = dynamic_cast<CFx*>(actor->attachedEffect)) effect->Kill();
  }
  if (auto* paddock = dynamic_cast<KV_BUILDING*>(Resolved(inside->paddock))) paddock->ExitPaddock(avatar);
  nerve_center_set.Insert(avatar);
}

void SIMULATION::StartRepair() {
  SendRepairRequests(KORVAN_MESSAGE_TYPE_REPAIR_START,
                     [](const KV_JITTER& building) { return building.IsBuilt() && building.buildTimer == 0.0f; });
}

void SIMULATION::StopRepair() {
  SendRepairRequests(KORVAN_MESSAGE_TYPE_REPAIR_STOP,
                     [](const KV_JITTER& building) { return repair_set.Contains(building.GetId()); });
}

void SIMULATION::ReplaceProxyOnGrid() {
  if (KV_JITTER* proxy = Resolved(build_proxy)) proxy->ReleaseSceneObject();
  if (KV_BUILDING* building = ResolvedBuilding(relocation_proxy)) {
    // The relocation named the building its own owner: that owner is the building itself.
    if (KV_JITTER* named = Resolved(FindMessageObject(building->GetOwnerId(), false))) named->SetBuilt(1);
    building->SetOwnerId(local_player.GetId());
    building->SetBuilt(1);
    const GRID_SQUARE square{building->_building_mask.row, building->_building_mask.column};
    if (!grid.FillGrid(building->_building_mask, building->_building_mask.orientation, square.ToWorld(),
                       IsWell(*building)))
      KERNEL_LOG("ERROR! replacing proxy on grid failed!!!");
  }
  relocation_proxy = nullptr;
  command_mode = saved_command_mode;
  if (!followed_rover) followed_rover = saved_followed_rover;
  build_proxy = nullptr;
}

REGION_MESSAGE_HANDLER RegionBuildingMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_BUILD_JITTER:
      return &OnBuildJitter;
    case KORVAN_MESSAGE_TYPE_DROP_BUILDING:
      return &OnDropBuilding;
    case KORVAN_MESSAGE_TYPE_BUILDING_PLACED:
      return &OnBuildingPlaced;
    case KORVAN_MESSAGE_TYPE_ENTER_NERVE_CENTER:
      return &OnEnterNerveCenter;
    case KORVAN_MESSAGE_TYPE_REPAIR_START:
      return &OnRepairStart;
    case KORVAN_MESSAGE_TYPE_REPAIR_STOP:
      return &OnRepairStop;
    default:
      return nullptr;
  }
}
