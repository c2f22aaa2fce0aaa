// The region messages that create, update, move and remove objects of the client's copy of the
// region, and the local player's motion reports to the region server.
#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/world.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/scene_base.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

float SIMULATION::move_report_timer = 0.0f;

namespace {

constexpr double kInverseTwoPi = 0.15915494309189535;
// A server move is covered in a quarter of a second, its turn in a third.
constexpr double kMoveRate = 4.0;
constexpr float kDeathSeconds = 10.0f;
constexpr double kTurnRate = 3.0;
constexpr double kMaxMoveSpeed = 8000.0;
constexpr float kMoveReportPeriod = 1.0f / 10.0f;
// The least bytes of one object record of a message: an id and the playfield object's base fields.
constexpr int kObjectRecordMinSize = 6 + KV_JITTER::kWireSize;
constexpr int kHpRecordSize = 6 + 2 + 2;
constexpr int kValueRecordSize = 6 + 4;
// The sound of a player arriving by teleport.
constexpr int kTeleportInSound = 60;
constexpr double kPlaceLift = 5.0;
constexpr double kLooseDrift = 100.0;
// The nerve-center view over a rover and over anything else: height and tilt.
constexpr uint16_t kRoverViewDistance = 2500;
constexpr uint16_t kCampViewDistance = 16000;
constexpr double kRoverViewTilt = 0.7853981633974483;
constexpr double kCampViewTilt = 2.748893571891093;

// An angle in [-pi, pi).
double Wrap(double v) {
  if (v <= -std::numbers::pi || v >= std::numbers::pi) v -= std::floor((v + std::numbers::pi) * kInverseTwoPi) * (2.0 * std::numbers::pi);
  return v;
}

// "%lg" of a number, as the log lines print doubles.
std::string Lg(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%lg", v);
  return text;
}

bool LocalPlayerActive() {
  const auto* player = dynamic_cast<const KV_AVATAR*>(SIMULATION::local_player.Get());
  return player && player->_active;
}

// Takes the object's collision body out of the collision context and files it again at its position.
void Replace(KV_JITTER& object) {
  if (object.body.context) object.body.Unlink();
  SIMULATION::collision_context.Place(object.body, object.position);
}

double GroundHeight(double x, double y) { return terrain_height_map ? terrain_height_map->GetHeight(x, y) : 0.0; }

// The name of an object as the message window shows it.
std::string NameOf(KV_JITTER& object) {
  std::string name;
  object.GetName(name);
  return AsMessageText(name);
}

// The effect named by the prototype's property, or the fallback, at the object.
void TeleportInEffect(KV_JITTER& object, const char* fallback) {
  const char* named = object.GetPrototype() ? object.GetPrototype()->Get("fx_teleport_in") : nullptr;
  KV_CONTEXT* context = object.GetContext();
  if (SCENE_BASE* scene = context ? context->Scene() : nullptr)
    scene->CreateFx(named && *named ? named : fallback, nullptr, object.position, nullptr);
}

// n records of (id, object data), the ids taken as read. False at the first that cannot be read.
bool ReadRecords(PACKET& packet, uint16_t count, std::vector<KV_REFERENCE>* out, bool unresolve) {
  for (uint16_t i = 0; i < count; ++i) {
    KV_OBJECT_ID id;
    if (!PacketReadShortId(packet, id)) return false;
    KV_REFERENCE object = FindMessageObject(id, true);
    if (!object) return false;
    if (unresolve) object->SetState(KV_OBJECT_BASE::kUnresolved);
    if (!ReceiveObjectData(object, packet)) return false;
    if (out) out->push_back(object);
  }
  return true;
}

uint64_t RegionObjectsWireForm(const KV_OBJECT_ID& id) { return (static_cast<uint64_t>(id.word) << 32) | id.number; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// What the client sends

void SIMULATION::SendMoveObject(const KV_REFERENCE& object, double seconds) {
  move_report_timer += static_cast<float>(seconds);
  if (!(move_report_timer > kMoveReportPeriod)) return;
  move_report_timer = 0.0f;
  if (!LocalPlayerActive()) return;
  const KV_JITTER* jitter = AsJitter(object);
  if (!jitter) return;
  REF_HANDLE<PACKET> move(new PACKET);
  move->PutByte(KORVAN_MESSAGE_TYPE_MOVE_OBJECT);
  WriteId(*move, jitter->GetId());
  move->PutFloat(static_cast<float>(jitter->position.x))
      .PutFloat(static_cast<float>(jitter->position.y))
      .PutFloat(static_cast<float>(jitter->orientation.y));
  SIMULATION::SendToRegion(*move);
}

void SIMULATION::SendObjectPosition(const KV_REFERENCE& object) {
  if (!LocalPlayerActive()) return;
  KV_JITTER* jitter = AsJitter(object);
  if (!jitter) return;
  REF_HANDLE<PACKET> position(new PACKET);
  position->PutByte(KORVAN_MESSAGE_TYPE_OBJECT_POSITION);
  WriteId(*position, jitter->GetId());
  position->PutFloat(static_cast<float>(jitter->position.x)).PutFloat(static_cast<float>(jitter->position.y));
  if (const auto* player = dynamic_cast<const KV_PLAYER*>(jitter); player && object == local_player) {
    position->PutFloat(static_cast<float>(player->_camera.orientation.y))
        .PutFloat(static_cast<float>(player->_camera.orientation.x));
  } else {
    position->PutFloat(static_cast<float>(jitter->orientation.y))
        .PutFloat(static_cast<float>(jitter->GetPositionExtra()));
  }
  SIMULATION::SendToRegion(*position);
}

// ---------------------------------------------------------------------------------------------
// Motion from the server

void SIMULATION::SetObjectPosition(const KV_OBJECT_ID& id, float x, float y, float heading, float aim) {
  KV_JITTER* object = Resolved(FindMessageObject(GhostIdOfPlayer(id), false));
  if (!object) return;
  if (object->body.context) object->body.Unlink();
  object->position.x = x;
  object->position.y = y;
  if (object->GetId().GetType() != OBJECT_TYPE_ROVER) object->orientation.y = heading;
  object->SetPositionExtra(aim);
  collision_context.Place(object->body, object->position);
}

void SIMULATION::MoveServerObject(const KV_OBJECT_ID& id, float x, float y, float heading) {
  const KV_OBJECT_ID target = GhostIdOfPlayer(id);
  KV_JITTER* object = Resolved(FindMessageObject(target, false));
  if (!object) {
    KERNEL_LOG("SIMULATION::MoveServerObject " << target << " failed.");
    return;
  }
  const double h = object->orientation.y;
  const double dx = x - object->position.x;
  const double dy = y - object->position.y;
  const double dh = Wrap(heading - h);
  const double a = Wrap(h - std::atan2(dy, dx));
  const double d = std::sqrt(dx * dx + dy * dy);
  const double forward = std::clamp(kMoveRate * d * std::cos(a), -kMaxMoveSpeed, kMaxMoveSpeed);
  const double side = std::clamp(kMoveRate * d * std::sin(a), -kMaxMoveSpeed, kMaxMoveSpeed);
  if (target.GetType() == OBJECT_TYPE_GHOST) {
    object->velocity.x = side * std::sin(h) + forward * std::cos(h);
    object->velocity.y = forward * std::sin(h) - side * std::cos(h);
    object->angularVelocity.y = kTurnRate * dh;
  } else {
    object->velocity.x = forward;
    object->velocity.y = side;
    object->angularVelocity.y = Wrap(kTurnRate * dh);
  }
}

void SIMULATION::OnKilled() {
  auto* player = dynamic_cast<KV_PLAYER*>(local_player.Get());
  if (!player || player->GetState() != KV_OBJECT_BASE::kResolved || !player->_active) {
    KERNEL_LOG("player unable to process IMDEAD routine");
    return;
  }
  KERNEL_LOG("I've been killed!!!!!!!");
  // Death ends what the player had under way: a placement is abandoned (a relocated building
  // stands again where it stood), and the screens end the trade.
  if (Resolved(build_proxy)) ReplaceProxyOnGrid();
  SimulationHooks().gameplay->OnLocalPlayerKilled();
  // The fallen player's figure holds still while the death view circles it.
  if (pause_flag == 0) {
    pause_flag = 1;
    if (ACTOR_BASE* actor = player->GetActor()) actor->SetAnimationRunning(false);
  }
  player->Store(player->_active, 0);
  death_timer = kDeathSeconds;
  const double dx = player->_camera.position.x - player->position.x;
  const double dy = player->_camera.position.y - player->position.y;
  orbit_radius = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  if (auto* region = dynamic_cast<KV_REGION*>(current_region.Get())) {
    region->objects.Erase(local_player);
    if (OBSERVABLE* changes = region->objects.Changes()) changes->Notify();
  }
  player->Destroy();
}

void SIMULATION::CenterViewOn(const KV_REFERENCE& object) {
  if (!object) {
    followed_rover = nullptr;
    return;
  }
  if (object == followed_rover) {
    followed_rover = nullptr;
    centred_object = nullptr;
    return;
  }
  auto* player = dynamic_cast<KV_PLAYER*>(local_player.Get());
  const KV_JITTER* target = AsJitter(object);
  const bool command_view = command_mode == 1 || command_mode == 5;
  if (!command_view || !player || player->GetState() != KV_OBJECT_BASE::kResolved || !target) return;
  const bool rover = object.GetId().GetType() == OBJECT_TYPE_ROVER;
  view_distance = rover ? kRoverViewDistance : kCampViewDistance;
  view_tilt = rover ? kRoverViewTilt : kCampViewTilt;
  const double d = view_distance;
  const double x = target->position.x, y = target->position.y;
  const double ground = GroundHeight(x, y);
  const double h = player->orientation.y;
  // The camera stands d behind the object and d above its ground, looking down at it: the pitch is
  // that of the camera's height over the object's ground (not over the world's zero) against the
  // distance, which puts the object in the middle of the view. In the camp views the player
  // carries the camera: each frame the camera takes the player's place and the look pitch. The
  // player therefore takes the camera's place and the look pitch its pitch, so the view stays on
  // the object rather than looking at the horizon from straight above it.
  const VECTOR4D eye(x - d * std::cos(h), y - d * std::sin(h), ground + d, 1.0);
  const double pitch = std::atan2(eye.z - ground, d);
  player->position = eye;
  player->orientation = VECTOR4D(pitch, h, 0.0, 1.0);
  player->ResetMotion();
  camera_pitch = pitch;
  player->_camera.position = eye;
  player->_camera.orientation = VECTOR4D(pitch, h, 0.0, 1.0);
  followed_rover = rover ? object : KV_REFERENCE();
  centred_object = IsOrdinaryCamp(current_region.GetId()) ? object : KV_REFERENCE();
}

namespace {

// Message 4: an object's place, set at once.
void OnObjectPosition(PACKET& packet) {
  KV_OBJECT_ID id;
  float x = 0, y = 0, heading = 0, aim = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadFloat(packet, x) || !PacketReadFloat(packet, y) ||
      !PacketReadFloat(packet, heading) || !PacketReadFloat(packet, aim))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_POSITION");
  SIMULATION::SetObjectPosition(id, x, y, heading, aim);
}

// Message 5: an object steered toward a place.
void OnMoveObject(PACKET& packet) {
  KV_OBJECT_ID id;
  float x = 0, y = 0, heading = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadFloat(packet, x) || !PacketReadFloat(packet, y) ||
      !PacketReadFloat(packet, heading))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("MOVE_OBJECT");
  SIMULATION::MoveServerObject(id, x, y, heading);
}

// Message 6: an object destroyed (kind 0), or removed with its contents released.
void OnObjectData(PACKET& packet) {
  uint8_t kind = 0;
  if (!PacketReadByte(packet, kind)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_DATA");
  if (kind == 0) {
    KV_OBJECT_ID id;
    if (!PacketReadShortId(packet, id)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_DATA");
    if (id == SIMULATION::LocalId()) {
      SIMULATION::OnKilled();
      return;
    }
    KV_REFERENCE object = FindMessageObject(GhostIdUnlessLocal(id, SIMULATION::LocalId()), false);
    KV_JITTER* jitter = Resolved(object);
    if (!jitter || !jitter->IsBuilt()) return;
    jitter->Destroy();
    SIMULATION::DeselectObject(object);
    return;
  }
  uint16_t count = 0;
  KV_OBJECT_ID id;
  if (!PacketReadCount(packet, count, kObjectRecordMinSize) || !PacketReadShortId(packet, id))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_DATA");
  KV_REFERENCE root = FindMessageObject(GhostIdUnlessLocal(id, SIMULATION::LocalId()), false);
  KV_JITTER* jitter = Resolved(root);
  if (!jitter) return;  // the data after it can only be read by that object
  HELD_OBJECTS objects;
  std::vector<KV_REFERENCE> recorded;
  if (!ReceiveObjectData(root, packet)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_DATA");
  // A record that cannot be read ends the reading, not the removal: the root's own data said it
  // goes (and a record of the root that failed left it waiting for data still worn or held, where
  // it would keep what it adds to its holder).
  if (!ReadRecords(packet, count, &recorded, true))
    KERNEL_LOG("OBJECT_DATA: the message ended early or held refused data after " << root.GetId()
                                                                                   << "; it is removed all the same");
  // The owner and corporation each record gave its object, and whether it lay within the root
  // once settled.
  struct NAMED {
    KV_JITTER* object;
    KV_OBJECT_ID owner;
    uint8_t corporation;
    bool within_root = false;
  };
  std::vector<NAMED> named;
  for (const KV_REFERENCE& reference : recorded)
    if (KV_JITTER* object = AsJitter(reference)) named.push_back({object, object->GetOwnerId(), object->_Corporation});
  // The root's build or dismantle ends with the message (its Destroy ends it): what its records
  // put in it, it takes and throws out as its data says, whether or not a dismantle (37) had
  // begun, so that the same message again, the root ready after the first Destroy, changes
  // nothing.
  jitter->buildTimer = 0.0f;
  objects.Settle();
  for (NAMED& n : named) n.within_root = n.object->LiesWithin(*jitter);
  jitter->Destroy();
  // Its contents released: what it still holds (an item's Destroy throws nothing out) goes onto
  // the ground where it stood. An avatar is not removed from the region.
  if (!IsAvatarType(jitter->GetId().GetType())) jitter->ReleaseHeld();
  // What the root held it throws out onto the ground as its own; an object whose record the
  // message carried, thrown out or lying within what was, has the owner and corporation its record
  // named unless a holder makes it its own, as when its record finds it there: the same message
  // again changes nothing.
  for (const NAMED& n : named) {
    if (!n.within_root) continue;
    n.object->SetOwnerId(n.owner);
    n.object->Store(n.object->_Corporation, n.corporation);
    n.object->FollowOwner();
  }
  // Removed from the world: a holder that still holds it lets it go, with what it added there (a
  // worn armor's values leave its wearer).
  if (const KV_JITTER::PLACE at = jitter->PlaceNow(); !at.IsNowhere() && !(at == jitter->Ground()))
    jitter->MoveTo(KV_JITTER::PLACE{}, KV_JITTER::ENTRY::kAsListed);
  SIMULATION::DeselectObject(root);
}

// Message 17: a player and his objects arriving by teleport.
void OnNewPlayer(PACKET& packet) {
  uint16_t count = 0;
  KV_OBJECT_ID id;
  if (!PacketReadCount(packet, count, kObjectRecordMinSize) || !PacketReadShortId(packet, id))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("NEW_PLAYER");
  KERNEL_LOG("NEW_PLAYER: " << id << " subtreesize: " << count);
  KV_REGION* region = SIMULATION::CurrentRegion();
  const KV_OBJECT_ID player_id = id;
  if (id.GetType() == OBJECT_TYPE_PLAYER) {
    if (id == SIMULATION::LocalId()) {
      KERNEL_LOG("ERROR! player " << id << " should already be loaded on the client");
      return;
    }
    id = MakeGhostId(id);
    if (region) {
      auto same = [&id](const KV_OBJECT_ID& other) {
        return other.number == id.number && other.GetTag() == id.GetTag();
      };
      if (same(region->co_owner_id)) {
        region->co_owner_present = 1;
      } else if (same(region->owner_id)) {
        region->owner_present = 1;
      }
    }
  }
  KV_REFERENCE newcomer = FindMessageObject(id, true);
  if (!newcomer) return;
  HELD_OBJECTS held;
  newcomer->SetState(KV_OBJECT_BASE::kUnresolved);
  if (!ReceiveObjectData(newcomer, packet)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("NEW_PLAYER");
  auto* arrived = AsJitter(newcomer);
  SIMULATION_HOOKS& hooks = SimulationHooks();
  hooks.shell->PlayEffect(kTeleportInSound);
  if (arrived) TeleportInEffect(*arrived, "player_teleport_in_fx");

  const KV_OBJECT_ID ghost_id = MakeGhostId(player_id);
  std::vector<KV_REFERENCE> objects;
  if (!ReadRecords(packet, count, &objects, false)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("NEW_PLAYER");
  held.Settle();
  for (const KV_REFERENCE& object : objects) {
    KV_JITTER* jitter = AsJitter(object);
    if (!jitter) continue;
    if (jitter->GetContainerId() == ghost_id) {
      jitter->SetContainerId(newcomer.GetId());
      jitter->SetOwnerId(newcomer.GetId());
    } else if (jitter->GetContainerId().GetType() == OBJECT_TYPE_REGION && region) {
      if (!region->objects.Contains(object.GetId())) jitter->MoveTo(jitter->Ground(), KV_JITTER::ENTRY::kByRules);
      TeleportInEffect(*jitter, "rover_teleport_in_fx");
    }
  }
  auto* avatar = dynamic_cast<KV_AVATAR*>(arrived);
  if (LocalPlayerActive() && avatar) {
    avatar->Store(avatar->_active, 1);
    if (region) region->Notify();
  }
  if (!arrived) return;
  const std::string name = NameOf(*arrived);
  hooks.gameplay->PrintGameMessage(name + " has just entered " + AsMessageText(region ? region->name : "") + "!\n", 0);
  const auto* local = dynamic_cast<const KV_JITTER*>(SIMULATION::local_player.Get());
  const uint8_t corporation = arrived->_Corporation;
  const KV_OBJECT_ID as_player(OBJECT_TYPE_PLAYER, player_id.number, player_id.GetTag());
  hooks.gameplay->AddChatPlayer("Entire Camp", RegionObjectsWireForm(as_player), name, corporation,
                                local && local->_Corporation == corporation);
}

double AsDouble(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Message 51: a loose object's place in double precision.
void OnJitterUpdate(PACKET& packet) {
  KV_OBJECT_ID id;
  uint64_t bits[3] = {};
  if (!PacketReadShortId(packet, id)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("JITTER_UPDATE");
  for (uint64_t& b : bits)
    if (!PacketReadId(packet, b)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("JITTER_UPDATE");
  const double x = AsDouble(bits[0]), y = AsDouble(bits[1]), heading = AsDouble(bits[2]);
  KV_JITTER* object = Resolved(FindMessageObject(id, false));
  if (!object || object->IsBuilt() || object->GetContainerId().GetType() != OBJECT_TYPE_REGION) return;
  KERNEL_LOG("JITTER: Update jitter: " << Lg(x) << "," << Lg(y) << " : " << id);
  const double old_x = object->position.x, old_y = object->position.y;
  object->orientation.y = heading;
  object->position.x = x;
  object->position.y = y;
  object->position.z = GroundHeight(x, y);
  KERNEL_LOG("JITTER: setting jitter position from " << Lg(old_x) << ", " << Lg(old_y) << " to " << Lg(x) << ", "
                                                     << Lg(y));
  Replace(*object);
}

// Message 55: a placement record, read and dropped.
void OnPlacement(PACKET& packet) {
  PLACEMENT_RECORD record;
  if (!PacketReadPlacement(packet, record)) LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("PLACEMENT");
}

// Message 98: hit points repaired from the region's transium.
void OnHpResync(PACKET& packet) {
  uint16_t count = 0;
  if (!PacketReadCount(packet, count, kHpRecordSize)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("HP_RESYNC");
  struct HP {
    KV_OBJECT_ID id;
    uint16_t added = 0, hit_points = 0;
  };
  std::vector<HP> records(count);
  for (HP& r : records)
    if (!PacketReadShortId(packet, r.id) || !PacketReadShort(packet, r.added) || !PacketReadShort(packet, r.hit_points))
      return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("HP_RESYNC");
  for (const HP& r : records) {
    const KV_OBJECT_ID id = GhostIdUnlessLocal(r.id, SIMULATION::LocalId());
    KV_JITTER* object = Resolved(FindMessageObject(id, false));
    if (!object) continue;
    if (static_cast<uint16_t>(object->GetHitPoints() + r.added) != r.hit_points)
      KERNEL_LOG(id << " hp out of sync.  resynchronizing with server");
    object->Store(object->_HitPoints, r.hit_points);
    object->Notify();
    if (KV_REGION* region = SIMULATION::CurrentRegion()) {
      region->UseTransium(r.added, 2);
      region->Notify();
    }
  }
}

// Message 104: the transium amounts of several objects, records to the end of the message.
void OnObjectValues(PACKET& packet) {
  struct VALUE {
    KV_OBJECT_ID id;
    uint32_t amount = 0;
  };
  std::vector<VALUE> records;
  while (packet.Remaining() >= kValueRecordSize) {
    VALUE r;
    if (!PacketReadShortId(packet, r.id) || !PacketReadLong(packet, r.amount))
      return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_VALUES");
    records.push_back(r);
  }
  uint32_t sum = 0;
  for (const VALUE& r : records) {
    KV_JITTER* object = Resolved(FindMessageObject(r.id, false));
    if (!object) continue;
    object->SetTransium(static_cast<int32_t>(r.amount));
    sum += r.amount;
  }
  GAMEPLAY_HOOKS* gameplay = SimulationHooks().gameplay;
  if (gameplay->GamePlayStateExists()) gameplay->SetTransiumDisplay(sum);
  // The whole records count; a record cut short at the end has no values to apply.
  if (packet.Remaining() > 0)
    KERNEL_LOG("OBJECT_VALUES: " << packet.Remaining() << " bytes after the last whole record; ignored");
}

// Message 106: a unit back from another region.
void OnRoverReturned(PACKET& packet) {
  uint16_t count = 0;
  KV_OBJECT_ID id;
  if (!PacketReadCount(packet, count, kObjectRecordMinSize) || !PacketReadShortId(packet, id))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("ROVER_RETURNED");
  KV_REFERENCE unit = FindMessageObject(id, true);
  HELD_OBJECTS objects;
  if (!unit || !ReceiveObjectData(unit, packet)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("ROVER_RETURNED");
  KV_JITTER* jitter = AsJitter(unit);
  if (jitter) jitter->position.z = GroundHeight(jitter->position.x, jitter->position.y);
  // Back in the current region, whatever region or holder its record names: the message's word,
  // settled with the others, so that what its lists and its objects' records put in it stays.
  if (jitter) HELD_OBJECTS::NoteOnGround(*jitter);
  if (!ReadRecords(packet, count, nullptr, false)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("ROVER_RETURNED");
  objects.Settle();
  if (!jitter) return;
  SimulationHooks().gameplay->PrintGameMessage(NameOf(*jitter) + " has returned from another region\n", 0);
  if (auto* rover = dynamic_cast<KV_ROVER*>(jitter)) rover->ResetOrders();
}

// Message 121: an object put on the ground.
void OnObjectPlace(PACKET& packet) {
  KV_OBJECT_ID id;
  VECTOR4D point;
  if (!PacketReadShortId(packet, id) || !PacketReadPosition(packet, point))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_PLACE");
  KV_JITTER* object = Resolved(FindMessageObject(id, false));
  if (!object) return;
  object->position = point;
  object->onGround = 1;
  object->orientation = object->displayOrientation;
  object->position.z = GroundHeight(point.x, point.y) + kPlaceLift;
  object->velocity = object->IsBuilt() ? VECTOR4D(0, 0, 0, 1) : VECTOR4D(kLooseDrift, 0, 0, 1);
  object->acceleration = VECTOR4D(0, 0, 0, 1);
  object->SetOwnerId(SIMULATION::current_region.GetId());
}

// Message 124: new contents of an object.
void OnObjectSubtree(PACKET& packet) {
  KV_OBJECT_ID id;
  uint16_t count = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadCount(packet, count, kObjectRecordMinSize))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_SUBTREE");
  // The message keeps its parent: a record may take the parent out of the holder that kept it.
  const KV_REFERENCE parent_reference = FindMessageObject(GhostIdUnlessLocal(id, SIMULATION::LocalId()), false);
  KV_JITTER* parent = Resolved(parent_reference);
  if (!parent) return;
  HELD_OBJECTS objects;
  for (uint16_t i = 0; i < count; ++i) {
    KV_OBJECT_ID content;
    if (!PacketReadShortId(packet, content)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_SUBTREE");
    KERNEL_LOG(content);
    KV_REFERENCE object = FindMessageObject(content, true);
    if (!object || !ReceiveObjectData(object, packet)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_SUBTREE");
  }
  objects.Settle();
  parent->Notify();
}

// Message 126: read, no further effect.
void OnObjectPositionFlag(PACKET& packet) {
  KV_OBJECT_ID id;
  VECTOR4D point;
  uint8_t flag = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadPosition(packet, point) || !PacketReadByte(packet, flag))
    LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_POSITION_FLAG");
}

}  // namespace

REGION_MESSAGE_HANDLER RegionObjectMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_OBJECT_POSITION:
      return &OnObjectPosition;
    case KORVAN_MESSAGE_TYPE_MOVE_OBJECT:
      return &OnMoveObject;
    case KORVAN_MESSAGE_TYPE_OBJECT_DATA:
      return &OnObjectData;
    case KORVAN_MESSAGE_TYPE_NEW_PLAYER:
      return &OnNewPlayer;
    case KORVAN_MESSAGE_TYPE_JITTER_UPDATE:
      return &OnJitterUpdate;
    case KORVAN_MESSAGE_TYPE_PLACEMENT:
      return &OnPlacement;
    case KORVAN_MESSAGE_TYPE_HP_RESYNC:
      return &OnHpResync;
    case KORVAN_MESSAGE_TYPE_OBJECT_VALUES:
      return &OnObjectValues;
    case KORVAN_MESSAGE_TYPE_ROVER_RETURNED:
      return &OnRoverReturned;
    case KORVAN_MESSAGE_TYPE_OBJECT_PLACE:
      return &OnObjectPlace;
    case KORVAN_MESSAGE_TYPE_OBJECT_SUBTREE:
      return &OnObjectSubtree;
    case KORVAN_MESSAGE_TYPE_OBJECT_POSITION_FLAG:
      return &OnObjectPositionFlag;
    default:
      return nullptr;
  }
}
