// Region arrival: the log-in to the region server once the manager names the region, the region's
// data tree with the resolve requests that follow it while references stay unresolved, the set-up
// once the tree is complete, and the log-out at shutdown.
#include <cmath>
#include <string>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/world.h"
#include "korvan_datatype/object_base.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/region.h"
#include "korvan_shared/region_number.h"
#include "korvan_shared/scene_base.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

bool SIMULATION::first_arrival = true;
bool SIMULATION::first_music = true;
uint32_t SIMULATION::comm_transium_units = 0;

namespace {

// A camp's terrain seed is its number times this.
constexpr uint32_t kCampSeedFactor = 106;
// The camera behind the arriving player: distance back, pitch added, frustum.
constexpr double kCameraDistance = 400.0;
constexpr double kCameraPitch = 0.0875;
constexpr double kCameraNear = 300.0;
constexpr double kCameraFar = 35000.0;
constexpr double kCameraFieldOfView = 1.0471975511965976;
// A placed building of the tree starts its rise this long and this far below its place.
constexpr float kPlacedBuildTime = 5.0f;
constexpr double kPlacedDepth = 1000.0;
constexpr double kArrivalFade = 0.99;
// The least bytes of one record of the tree: an id and the playfield object's base fields.
constexpr int kTreeRecordMinSize = 6 + KV_JITTER::kWireSize;

KV_PLAYER* LocalPlayer() { return dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get()); }

// [31][local player id]: the region log-in, and the request for the tree again.
void SendRegionLogin() {
  REF_HANDLE<PACKET> login(new PACKET);
  login->PutByte(KORVAN_MESSAGE_TYPE_LOGIN);
  WriteId(*login, SIMULATION::local_player.GetId());
  SIMULATION::SendToRegion(*login);
}

bool SameNumberAndTag(const KV_OBJECT_ID& a, const KV_OBJECT_ID& b) {
  return a.number == b.number && a.GetTag() == b.GetTag();
}

// One record of the tree: the id (players other than the local one become ghosts; an arriving
// player may be one of the region's operators), then the object's data. A building whose placement
// flag is set joins `placed`. False when the record was cut short or refused: the rest of the tree
// cannot be found.
bool ReadTreeRecord(PACKET& packet, KV_REGION& region, KV_REFERENCE* out, std::vector<KV_REFERENCE>* placed) {
  KV_OBJECT_ID read;
  if (!PacketReadShortId(packet, read)) return false;
  const KV_OBJECT_ID local = SIMULATION::local_player.GetId();
  if (read.GetType() == OBJECT_TYPE_PLAYER) {
    if (SameNumberAndTag(read, region.co_owner_id)) {
      region.co_owner_present = 1;
    } else if (SameNumberAndTag(read, region.owner_id)) {
      region.owner_present = 1;
    }
  }
  const KV_OBJECT_ID id = GhostIdUnlessLocal(read, local);
  KV_REFERENCE object = FindMessageObject(id, true);
  if (!object) return false;
  if (!ReceiveObjectData(object, packet)) return false;
  if (auto* building = dynamic_cast<KV_BUILDING*>(object.Get()); building && building->_is_proxy)
    placed->push_back(object);
  *out = object;
  return true;
}

// A building the tree brings with its placement flag set starts to rise again, below its place: once
// the tree's objects stand where the tree puts them.
void StartPlacedRise(const std::vector<KV_REFERENCE>& placed) {
  for (const KV_REFERENCE& object : placed) {
    auto* building = dynamic_cast<KV_BUILDING*>(object.Get());
    if (!building || !building->_is_proxy) continue;
    building->buildTimer = kPlacedBuildTime;
    building->position.z -= kPlacedDepth;
    building->_is_proxy = 0;
  }
}

void LogCutTree(const char* where) {
  KERNEL_LOG("DATA_TREE: the region's data tree ended early or held refused data in " << where
                                                                                      << "; asking for it again");
}

// The local player's camera and scene object after arrival.
void PlaceArrivingPlayer(KV_PLAYER& player) {
  const double heading = player.orientation.y;
  VECTOR4D eye = player.position;
  eye.z += player.GetHeight();
  PLAYER_CAMERA& camera = player._camera;
  camera.position = VECTOR4D(eye.x - kCameraDistance * std::cos(heading), eye.y - kCameraDistance * std::sin(heading),
                             eye.z, 1.0);
  camera.orientation = player.orientation;
  camera.orientation.x += kCameraPitch;
  camera.near_distance = kCameraNear;
  camera.far_distance = kCameraFar;
  camera.field_of_view = kCameraFieldOfView;
  player.SyncSceneObject();
  SIMULATION::collision_context.Place(player.body, player.position);
}

void PrintWelcome(const std::string& text) { SimulationHooks().gameplay->PrintGameMessage(text, 0); }

}  // namespace

void SIMULATION::LoginToRegion() {
  KERNEL_LOG("LOGGING IN TO REGION...");
  SimulationHooks().shell->ShowLoadingMessage("connecting to game server...");
  resolve_requests = 0;
  SendRegionLogin();
  if (region_key.length >= 1 && regionserver)
    regionserver->SetEncryptionKey(SECURE_CONNECTION::kSealSent, region_key.bytes, region_key.length);
}

bool SIMULATION::SendResolveDataSet() {
  KV_REGION* region = SIMULATION::CurrentRegion();
  if (!region || region->GetState() == 0) {
    KERNEL_LOG("ERROR!  NULL region in Send Resolve Data Set!!!");
    return true;
  }
  KV_SET unresolved;
  region->CollectUnresolved(unresolved);
  if (unresolved.IsEmpty()) return false;
  RequestTreeAgain();
  return true;
}

void RequestTreeAgain() {
  int& requests = SIMULATION::resolve_requests;
  if (requests < SIMULATION::kMaxResolveRequests) {
    ++requests;
    SendRegionLogin();
    return;
  }
  // The server keeps sending a tree that does not complete: asking again would loop for ever.
  if (requests == SIMULATION::kMaxResolveRequests) {
    KERNEL_LOG("DATA_TREE: the region's data is still incomplete after " << SIMULATION::kMaxResolveRequests
                                                                          << " requests; arrival abandoned");
    SimulationHooks().shell->ShowLoadingMessage("the game data did not arrive whole.");
    ++requests;
  }
}

bool SIMULATION::GenerateVisitorTerrain(uint32_t seed, uint32_t texture_basis, uint32_t region_number) {
  SimulationHooks().shell->ShowLoadingMessage("generating Visitor terrain...");
  if (terrain || terrain_height_map) {
    KERNEL_LOG("terrain already exists and will not be generated");
    return true;
  }
  const auto location = static_cast<int32_t>(region_number);
  const REGION_PAIR sector = RegionSectorPosition(location);
  const REGION_PAIR block = RegionBlockPosition(location);
  const REGION_PAIR cell = RegionCellPosition(location);
  const int32_t x = 50 * sector.column + 10 * block.column + cell.column;
  const int32_t y = 50 * sector.row + 10 * block.row + cell.row;
  // The terrain model generates the height map it is drawn from; without a scene that makes one
  // the simulation generates the same map itself, so that the objects still stand on the ground.
  bool loaded = SimulationHooks().scene->LoadTerrain(seed, texture_basis, x, y);
  if (!terrain_height_map) loaded = GenerateWorldHeightMap(seed, x, y) != nullptr && loaded;
  if (!loaded) KERNEL_LOG("SIMULATION: Couldn't generate Terrain model!");
  return true;
}

void SIMULATION::OnGameDataReceived() {
  SIMULATION_HOOKS& hooks = SimulationHooks();
  hooks.shell->ShowLoadingMessage("data received.  initializing Korvan...");
  KV_PLAYER* player = LocalPlayer();
  KV_REGION* region = SIMULATION::CurrentRegion();
  if (first_arrival) {
    if (player) player->AdjustBulk(0);
    first_arrival = false;
  } else {
    REF_HANDLE<PACKET> acknowledgement(new PACKET);
    acknowledgement->PutByte(KORVAN_MESSAGE_TYPE_REGION_READY);
    SIMULATION::SendToRegion(*acknowledgement);
  }
  command_mode = 0;  // on foot
  if (player) {
    player->_reported_motion.position = player->position;
    PlaceArrivingPlayer(*player);
  }

  grid.BuildFromTerrain(terrain_height_map, current_region);
  if (region && IsOrdinaryCamp(region->GetId())) region->ShowHotspots(&grid);

  if (hooks.gameplay->IsGamePlayStateCurrent()) {
    hooks.gameplay->ReturnToPlayfield();
    hooks.gameplay->ResetChatLists();
  } else {
    hooks.gameplay->SwitchToGamePlay();
  }

  if (player) player->Store(player->_active, 1);
  hooks.scene->ApplyFrustum();
  hooks.scene->UpdateFog(hooks.scene->FogMode(), 0.0);

  if (player && region) {
    const bool at_home = player->_in_region == player->_home_region;
    const bool operates = player->GetId() == region->owner_id;
    if (at_home && player->_newbie && IsOrdinaryCamp(region->GetId())) {
      PrintWelcome("welcome to your new camp.\n");
      PrintWelcome("your camp is being protected by the corporate defense network,\n");
      PrintWelcome("corporate defenses will be disabled upon your first teleport\n");
      PrintWelcome("to an enemy camp or when you conquer another camp.\n");
    } else if (!operates && region->signature != "No Signature") {
      PrintWelcome("Camp Signature: \"" + AsMessageText(region->signature) + "\".\n");
    }
    if (!at_home && !player->_newbie && !operates) {
      hooks.shell->PlayMusicTrack(static_cast<int>(region->spare_value));
      first_music = false;
    }
  }
  hooks.shell->ResumeMusic();
  // A teleport lock stopped the wind; it blows again in the region the player arrives in.
  hooks.shell->StartWind();

  followed_rover = nullptr;
  fading = false;
  fade_level = kArrivalFade;
  KERNEL_LOG("ARRIVED IN REGION " << current_region.GetId());
}

void SIMULATION::Logout() {
  KV_REGION* region = SIMULATION::CurrentRegion();
  if (!region || region->GetState() != KV_OBJECT_BASE::kResolved) return;
  uint8_t lock = region->camp_locked ? 1 : 0;
  if (const KV_PLAYER* player = LocalPlayer(); player && player->_newbie) {
    KERNEL_LOG("newbie logout.  camp will remain locked!");
    lock = 1;
  }
  KERNEL_LOG("LOGGING OUT OF REGION...");
  if (!manager) return;
  REF_HANDLE<PACKET> logout(new PACKET);
  logout->PutByte(KORVAN_MESSAGE_TYPE_LOGOUT).PutByte(lock);
  logout->FinishMessage();
  manager->Send(logout);
}

// Manager message 41: the region to log in to.
void OnRegionReady(PACKET& packet) {
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) {
    LOG_MESSAGE_ENDED_EARLY("REGION_READY");
    return;
  }
  KERNEL_LOG("REGION_READY: creating region " << id);
  if (id.GetType() != OBJECT_TYPE_REGION) {
    LogRefusedMessageObject(id, "not a region");
    return;
  }
  SIMULATION::current_region = FindMessageObject(id, true);
  SIMULATION::LoginToRegion();
}

// Region message 49: the region's data tree. A tree that cannot be read whole, or whose root is
// not a region, only asks for the tree again.
void OnDataTree(PACKET& packet) {
  uint16_t first_count = 0;
  KV_OBJECT_ID root;
  if (!PacketReadCount(packet, first_count, kTreeRecordMinSize) || !PacketReadShortId(packet, root)) {
    LogCutTree("its head");
    RequestTreeAgain();
    return;
  }
  if (root.GetType() != OBJECT_TYPE_REGION) {
    KERNEL_LOG("received " << root << " as root of data tree from regionserver");
    SIMULATION::SendResolveDataSet();
    return;
  }
  if (!ReadDataTree(packet, first_count, root)) {
    // What the tree holds after the cut cannot be found: it is asked for whole again.
    LogCutTree("its objects");
    RequestTreeAgain();
    return;
  }
  if (SIMULATION::SendResolveDataSet()) return;

  // Everything is resolved: the set-up runs once a stay, then the region's ghosts take part.
  KV_PLAYER* player = LocalPlayer();
  if (player && !player->_active) SIMULATION::OnGameDataReceived();
  if (KV_REGION* region = SIMULATION::CurrentRegion()) {
    for (const KV_REFERENCE& object : region->objects)
      if (auto* ghost = dynamic_cast<KV_GHOST*>(object.Get())) ghost->Store(ghost->_active, 1);
  }
}

bool ReadDataTree(PACKET& packet, uint16_t first_count, const KV_OBJECT_ID& root) {
  SIMULATION_HOOKS& hooks = SimulationHooks();
  if (KV_PLAYER* player = LocalPlayer()) player->_in_region = root;
  const bool camp = root.number <= kLastCampNumber;
  const uint32_t seed = camp ? root.number * kCampSeedFactor : 0;
  const uint32_t texture_basis = camp ? root.number : 0;

  KV_TYPED_REFERENCE<KV_REGION> region = FindMessageObjectOf<KV_REGION>(root, true);
  if (!region) return false;
  SIMULATION::current_region = region.Get();
  // The tree's words are settled once the whole tree is read: the region's list of what stands on
  // its ground, and each record, whatever their order (HELD_OBJECTS).
  HELD_OBJECTS objects;
  if (!ReceiveObjectData(region, packet)) return false;
  hooks.scene->EnsureEngineCallback();
  SIMULATION::GenerateVisitorTerrain(seed, texture_basis, region->location);
  hooks.shell->ShowLoadingMessage("receiving game data from central database...");

  std::vector<KV_REFERENCE> placed;
  for (uint16_t i = 0; i < first_count; ++i) {
    KV_REFERENCE object;
    if (!ReadTreeRecord(packet, *region.Get(), &object, &placed)) return false;
  }
  uint16_t second_count = 0;
  if (!PacketReadCount(packet, second_count, kTreeRecordMinSize)) return false;
  for (uint16_t i = 0; i < second_count; ++i) {
    KV_REFERENCE object;
    if (!ReadTreeRecord(packet, *region.Get(), &object, &placed)) return false;
    if (object.GetId().GetType() == OBJECT_TYPE_GHOST) SIMULATION::nerve_center_set.Insert(object);
  }
  uint32_t units = 0;
  if (!PacketReadLong(packet, units)) return false;
  SIMULATION::comm_transium_units = units;
  objects.Settle();
  StartPlacedRise(placed);
  return true;
}
