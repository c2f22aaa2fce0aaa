// The region server's combat messages: shots (7), hit points after a hit (18), the triggers of
// automatic weapons (22, 129), the transium siphon (23), gear use (108) and projectile targets
// (109). Every id is looked up and its object type checked before the object is used; the
// handlers never answer the server.
#include <string>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/projectile.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

// Applies the region server's reports of a fight to the objects the client holds.
// RegionCombatMessageHandler picks a handler by type; the handler reads its fields in wire order,
// gives up when a read fails, and converts ids that may name a player with GhostIdUnlessLocal
// before looking them up. It then acts on the objects that Resolved accepts and mostly logs the
// others. Sounds, the hit effect and printed warnings go through SimulationHooks. No state is kept
// here between messages; what changes is in the objects.
constexpr uint16_t kVitalSignsWarning = 75;
constexpr int kErrorVolume = 127;
constexpr int kSiphonSound = 76;

// Answers 0 for an empty reference, so the log lines can print a state without testing the
// reference first.
int StateOf(const KV_REFERENCE& object) { return object ? object.GetState() : 0; }

// Both types count, because a converted id may name the local player or a ghost.
bool IsAvatarId(const KV_OBJECT_ID& id) {
  return id.GetType() == OBJECT_TYPE_PLAYER || id.GetType() == OBJECT_TYPE_GHOST;
}

// Message 7: a shot. The shot id names the projectile the shooter's weapon makes.
void OnObjectAction(PACKET& packet) {
  KV_OBJECT_ID shot, shooter, target;
  uint8_t has_target = 0;
  VECTOR4D aim;
  // The chain reads in wire order and stops at the first failure, so its terms cannot be
  // reordered. The target id is on the wire only when has_target is not 0; otherwise target keeps
  // its default value and goes into the request that way.
  if (!PacketReadShortId(packet, shot) || !PacketReadByte(packet, has_target) || !PacketReadShortId(packet, shooter) ||
      (has_target != 0 && !PacketReadShortId(packet, target)) || !PacketReadPosition(packet, aim))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("OBJECT_ACTION");
  if (shot.GetType() != OBJECT_TYPE_PROJECTILE) {
    KERNEL_LOG("OBJECT_ACTION: shot " << shot << " is not a projectile; refused");
    return;
  }
  shooter = GhostIdUnlessLocal(shooter, SIMULATION::LocalId());
  if (has_target != 0) {
    target = GhostIdUnlessLocal(target, SIMULATION::LocalId());
    // A named target must exist, but it need not be resolved; when it does not exist, the whole
    // shot is dropped.
    if (!FindMessageObject(target, false)) {
      KERNEL_LOG("OBJECT_ACTION: target " << target << " does not exist; refused");
      return;
    }
  }
  // The reference is kept apart from the resolved object so that the log line can still give the
  // state of a shooter that failed to resolve.
  const KV_REFERENCE found = FindMessageObject(shooter, false);
  KV_JITTER* object = Resolved(found);
  if (!object) {
    KERNEL_LOG("sniper " << shooter << " state:" << StateOf(found));
    return;
  }
  FIRE_REQUEST request;
  request.projectile = shot;
  request.aim = aim;
  request.target = target;
  object->Fire(request);
}

// Message 18: an object's hit points after a hit.
void OnVitalSigns(PACKET& packet) {
  KV_OBJECT_ID id;
  uint16_t hit_points = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadShort(packet, hit_points))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("VITAL_SIGNS");
  id = GhostIdUnlessLocal(id, SIMULATION::LocalId());
  KV_JITTER* object = Resolved(FindMessageObject(id, false));
  if (!object) {
    KERNEL_LOG(id << " unresolved target");
    return;
  }
  SIMULATION_HOOKS& hooks = SimulationHooks();
  const bool local = id == SIMULATION::LocalId();
  // Read before the store below overwrites it; the warning needs both the old and the new value.
  const uint16_t before = object->GetHitPoints();
  // Runs for each such message about the local player, even when the hit points did not fall.
  if (local) hooks.scene->HitEffect();
  object->Store(object->_HitPoints, hit_points);
  // Warns only on the message that crosses the limit of 75: 80 to 60 warns, 75 to 74 warns, but 60
  // to 40 stays silent because the warning was due earlier.
  if (local && before >= kVitalSignsWarning && hit_points < kVitalSignsWarning) {
    hooks.shell->PlayVoiceOver("Comp_28", 1);
    hooks.gameplay->PrintGameMessage("Vital signs fluctuating.\n", 1);
  }
}

// Messages 22 and 129: an object stops or starts firing.
void OnTrigger(PACKET& packet, bool pull) {
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED(pull ? "START_FIRING" : "STOP_FIRING");
  id = GhostIdUnlessLocal(id, SIMULATION::LocalId());
  KV_JITTER* object = Resolved(FindMessageObject(id, false));
  if (!object) {
    if (pull) KERNEL_LOG("ERROR start firing failed for " << id);
    else KERNEL_LOG("ERROR. stop firing failed for " << id);
    return;
  }
  if (pull) object->PullTrigger();
  else object->ReleaseTrigger(false);
}
// These two wrappers fix the direction, since a handler is given nothing but the packet.
void OnStopFiring(PACKET& packet) { OnTrigger(packet, false); }
void OnStartFiring(PACKET& packet) { OnTrigger(packet, true); }

// Message 23: an avatar took transium in or gave it back.
void OnTransiumSiphon(PACKET& packet) {
  uint8_t result = 0, direction = 0;
  KV_OBJECT_ID id;
  uint32_t amount = 0;
  // All four fields are read before the result is looked at, so a message reporting a failure must
  // carry them too, unlike FIRE_GEAR.
  if (!PacketReadByte(packet, result) || !PacketReadShortId(packet, id) || !PacketReadLong(packet, amount) ||
      !PacketReadByte(packet, direction))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("TRANSIUM_SIPHON");
  const bool local = id.GetType() == OBJECT_TYPE_PLAYER && id == SIMULATION::LocalId();
  id = GhostIdUnlessLocal(id, SIMULATION::LocalId());
  SIMULATION_HOOKS& hooks = SimulationHooks();
  // A failed siphon moves no transium, and only the local player hears its error code.
  if (result != 0) {
    if (local) hooks.shell->PlayErrorCode(result, kErrorVolume);
    return;
  }
  if (!IsAvatarId(id)) {
    KERNEL_LOG("TRANSIUM_SIPHON: " << id << " is not an avatar; refused");
    return;
  }
  auto* avatar = dynamic_cast<KV_AVATAR*>(Resolved(FindMessageObject(id, false)));
  if (!avatar) return;
  if (local) hooks.shell->PlayEffect(kSiphonSound);
  // Direction 0 takes transium in and any other value gives it back; the local player hears the
  // same sound for both.
  if (direction == 0) avatar->SuckTransium(amount);
  else avatar->UnSuckTransium(amount);
}

// Message 108: a gear item was used.
void OnFireGear(PACKET& packet) {
  uint8_t result = 0, has_target = 0;
  // The result is read alone because a failure ends the handling there, whether or not more fields
  // follow. No id is known at that point, so the error code is played without asking whose gear it
  // was.
  if (!PacketReadByte(packet, result)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("FIRE_GEAR");
  SIMULATION_HOOKS& hooks = SimulationHooks();
  if (result != 0) {
    KERNEL_LOG("FIRE_GEAR failed.  errorCode " << int{result});
    hooks.shell->PlayErrorCode(result, kErrorVolume);
    return;
  }
  KV_OBJECT_ID gear_id, target_id;
  VECTOR4D point;
  uint32_t value = 0;
  // A target adds two fields in different places: its id between the gear id and the position, and
  // the value after the position. Without one, the message ends at the position.
  if (!PacketReadByte(packet, has_target) || !PacketReadShortId(packet, gear_id) ||
      (has_target != 0 && !PacketReadShortId(packet, target_id)) || !PacketReadPosition(packet, point) ||
      (has_target != 0 && !PacketReadLong(packet, value)))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("FIRE_GEAR");
  const KV_REFERENCE gear = FindMessageObject(gear_id, false);
  KV_JITTER* item = Resolved(gear);
  if (!item) {
    KERNEL_LOG("ERROR. " << gear_id << " unresolved!");
    return;
  }
  if (gear_id.GetType() != OBJECT_TYPE_GEAR) {
    KERNEL_LOG("FIRE_GEAR: " << gear_id << " is not gear; refused");
    return;
  }
  // The message does not name the user; he is found as the owner of the gear item, so the item has
  // to be resolved first.
  const KV_OBJECT_ID user_id = GhostIdUnlessLocal(item->GetOwnerId(), SIMULATION::LocalId());
  const KV_REFERENCE user_found = FindMessageObject(user_id, false);
  auto* user = dynamic_cast<KV_AVATAR*>(Resolved(user_found));
  // Without a target the gear is used with the value 0 and a default id, and only the user has to
  // be resolved.
  if (has_target == 0) {
    uint32_t no_value = 0;
    if (user) user->UseGear(no_value, gear, point, KV_OBJECT_ID());
    else KERNEL_LOG("sniper " << user_id << " state:" << StateOf(user_found));
    return;
  }
  target_id = GhostIdUnlessLocal(target_id, SIMULATION::LocalId());
  const KV_REFERENCE target = FindMessageObject(target_id, false);
  // Here both user and target must be resolved. If either is not, nothing is used and both states
  // are logged, which shows which of them was at fault.
  if (user && Resolved(target)) {
    user->UseGear(value, gear, point, target_id);
    return;
  }
  KERNEL_LOG("sniper " << user_id << " " << StateOf(user_found));
  KERNEL_LOG("target " << target_id << " " << StateOf(target));
}

// Message 109: the target of a projectile in flight.
void OnProjectileTarget(PACKET& packet) {
  KV_OBJECT_ID projectile_id, target_id;
  if (!PacketReadShortId(packet, projectile_id) || !PacketReadShortId(packet, target_id))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("PROJECTILE_TARGET");
  if (projectile_id.GetType() != OBJECT_TYPE_PROJECTILE) {
    KERNEL_LOG("PROJECTILE_TARGET: " << projectile_id << " is not a projectile; refused");
    return;
  }
  auto* projectile = dynamic_cast<KV_PROJECTILE*>(Resolved(FindMessageObject(projectile_id, false)));
  // A projectile with no hit points left is not given a new target.
  if (!projectile || projectile->GetHitPoints() == 0) return;
  target_id = GhostIdUnlessLocal(target_id, SIMULATION::LocalId());
  const KV_REFERENCE target = FindMessageObject(target_id, false);
  const KV_JITTER* object = Resolved(target);
  // The target has to be resolved and built. Otherwise the projectile is given a default id in
  // place of the one the server named.
  if (object && object->IsBuilt()) projectile->SetTarget(target);
  else projectile->SetTargetId(KV_OBJECT_ID());
}

}  // namespace

// Null means that the type has no handler among the combat messages.
REGION_MESSAGE_HANDLER RegionCombatMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_OBJECT_ACTION:
      return &OnObjectAction;
    case KORVAN_MESSAGE_TYPE_VITAL_SIGNS:
      return &OnVitalSigns;
    case KORVAN_MESSAGE_TYPE_STOP_FIRING:
      return &OnStopFiring;
    case KORVAN_MESSAGE_TYPE_START_FIRING:
      return &OnStartFiring;
    case KORVAN_MESSAGE_TYPE_TRANSIUM_SIPHON:
      return &OnTransiumSiphon;
    case KORVAN_MESSAGE_TYPE_FIRE_GEAR:
      return &OnFireGear;
    case KORVAN_MESSAGE_TYPE_PROJECTILE_TARGET:
      return &OnProjectileTarget;
    default:
      return nullptr;
  }
}
