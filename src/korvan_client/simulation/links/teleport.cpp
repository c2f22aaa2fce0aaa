// Teleports: the request for a teleport channel, the replies of both servers to message 30, and
// the region messages that take an avatar out of the nerve center (44) and make it jump (54). The
// request's countdown and the emergency teleport home belong to the per-frame step.
#include <cmath>
#include <cstdio>
#include <string>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/world.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/context.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

// Region numbers from here up are held to the corporation rule in RequestTeleportChannel.
constexpr uint32_t kFirstSpecialRegion = 1000001;
// A region with a smaller number and tag 0 is treated as a camp, both by the newbie rule and by
// the wait before a teleport.
constexpr uint32_t kCountdownCampLimit = 1000000;
constexpr uint8_t kCorporateRefusal = 16;
constexpr int kTeleportErrorVolume = 127;
constexpr int kTeleportOutSound = 60;
constexpr uint8_t kLockedRegion = 18;
constexpr uint8_t kChannelFull = 19;

// Null when there is no local player or the object is not a KV_PLAYER; callers test for it.
KV_PLAYER* TeleportLocalPlayer() { return dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get()); }

void Print(const std::string& text, int colour) { SimulationHooks().gameplay->PrintGameMessage(text, colour); }

// The format must contain exactly one floating-point conversion, because one double is passed.
// Text beyond 127 characters is cut off by snprintf.
std::string Format(const char* format, double value) {
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The type is left out on purpose of the comparison, so a player id and the ghost id with the same
// number and tag count as equal.
bool TeleportSameNumberAndTag(const KV_OBJECT_ID& a, const KV_OBJECT_ID& b) {
  return a.number == b.number && a.GetTag() == b.GetTag();
}

// The kind of a region as the teleport rules read it: its corporation (1 to 4) or an open kind.
uint8_t RegionKind(const KV_REGION& region) { return region.corporation; }

// The local player leaves: the teleport lock, the newbie rule, then the world is torn down for the
// manager's hand-over to the destination.
void LeaveRegion(KV_PLAYER& player, PACKET& packet) {
  uint8_t form = 0;
  if (!PacketReadByte(packet, form)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("TELEPORT");
  SIMULATION_HOOKS& hooks = SimulationHooks();
  KV_OBJECT_ID destination;
  uint8_t emergency = 0;
  // Form 1 carries an emergency flag and a cost. Any other form carries just the destination, so
  // nothing is charged and emergency stays 0.
  if (form == 1) {
    uint16_t unused = 0;
    uint32_t cost = 0;
    if (!PacketReadShort(packet, unused) || !PacketReadShortId(packet, destination) ||
        !PacketReadByte(packet, emergency) || !PacketReadLong(packet, cost))
      return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("TELEPORT");
    // The timer is cancelled after the fields have been read, so a short message leaves the
    // countdown running. The value is -1 if none was running.
    const float waited = SIMULATION::CancelTeleportTimer();
    Print(Format("Teleporting after delay of %f seconds.\n", waited), 0);
    hooks.shell->PauseMusic();
    hooks.shell->StopWind();
    KERNEL_LOG("teleport cost is " << cost);
    KV_REGION* region = SIMULATION::CurrentRegion();
    // The acting owner of the current camp pays from the camp's stores, and anyone else from his
    // own transium. This has to come before Clear, while the region is still there.
    if (region && region->GetActingOwnerId() == player.GetId()) {
      region->UseTransium(cost, 3);
    } else {
      player.UseTransium(static_cast<int32_t>(cost));
    }
    if (emergency == 1) KERNEL_LOG("EMERGENCY TELEPORT ACTIVATED!!!");
  } else {
    if (!PacketReadShortId(packet, destination)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("TELEPORT");
    const float waited = SIMULATION::CancelTeleportTimer();
    Print(Format("Teleporting after delay of %f seconds.\n", waited), 0);
  }
  hooks.gameplay->OnTeleportLock(emergency == 1);
  player.Store(player._active, 0);
  // The newbie mark ends on the way to a camp other than home, judged by the kind of the region
  // being left. For corporation 2, leaving a region of kind 3 ends it, while leaving kind 2, 5, 6
  // or 7 keeps it.
  if (const KV_REGION* region = SIMULATION::CurrentRegion();
      region && player._newbie && destination != player._home_region && destination.number < kCountdownCampLimit &&
      destination.GetTag() == 0) {
    const uint8_t kind = RegionKind(*region);
    if (kind != player._Corporation && kind != 5 && kind != 6 && kind != 7) {
      Print("\n  Corporate defenses are now disabled.  Good luck!  \n", 0);
      player.Store(player._newbie, 0);
    }
  }
  SIMULATION::Clear();
  // The region's textures the renderer kept in video memory go with it: the next region's take
  // their place.
  hooks.scene->ResetTextureManagement();
  hooks.gameplay->ReleasePanelReferences();
  hooks.gameplay->CloseTeleportInfo();
  // After the clear and the released panel references the dictionary should be empty. Leftover
  // entries are logged and do not stop the teleport.
  if (object_dictionary && object_dictionary->Count() != 0)
    KERNEL_LOG("OBJECT REFERENCES SHOULD BE RELEASED BEFORE TELEPORT.");
  KERNEL_LOG("teleporting...");
}

// Another object leaves the region.
void ObjectLeaves(KV_OBJECT_ID id) {
  if (!SIMULATION::IsInWorld()) return;
  KV_REGION* region = SIMULATION::CurrentRegion();
  KV_PLAYER* player = TeleportLocalPlayer();
  if (id.GetType() == OBJECT_TYPE_PLAYER) {
    // Other players are known here by ghost ids, so the id is converted before the lookups and
    // removals below.
    id = MakeGhostId(id);
    if (region && player && TeleportSameNumberAndTag(player->GetId(), region->co_owner_id)) {
      region->Notify();
      player->Notify();
    }
  }
  if (region) {
    // The id may have become a ghost id by now, which is why it is compared with the owners by
    // number and tag alone.
    if (TeleportSameNumberAndTag(id, region->co_owner_id)) {
      region->co_owner_present = 0;
    } else if (TeleportSameNumberAndTag(id, region->owner_id)) {
      region->owner_present = 0;
    }
  }
  KV_REFERENCE object = FindMessageObject(id, false);
  if (!object) {
    KERNEL_LOG("ERROR teleporting object " << id);
    return;
  }
  KV_JITTER* jitter = AsJitter(object);
  std::string name;
  if (jitter) jitter->GetName(name);
  name = AsMessageText(name);
  // A non-zero count means the object was in the nerve center set and has just been taken out of
  // it. Otherwise it was on the playfield, and the local player is told if it was his own rover.
  if (SIMULATION::nerve_center_set.Erase(object) != 0) {
    KERNEL_LOG(id << " teleporting from inside nerve center");
  } else {
    KERNEL_LOG(id << " teleporting from playfield");
    if (jitter && id.GetType() == OBJECT_TYPE_ROVER && player && jitter->GetOwnerId() == player->GetId())
      Print(name + " teleporting back to home region.\n", 0);
  }
  // An unresolved object stops here. The presence flags and the nerve center set are already
  // updated, but there is no removal, message or effect.
  if (object.GetState() != KV_OBJECT_BASE::kResolved || !jitter) return;
  SIMULATION_HOOKS& hooks = SimulationHooks();
  // Position, effect name and context are gathered before the object leaves the region and the
  // dictionary, because the effect is created after that.
  const VECTOR4D at = jitter->position;
  const char* named = jitter->GetPrototype() ? jitter->GetPrototype()->Get("fx_teleport_in") : nullptr;
  KV_CONTEXT* context = jitter->GetContext();
  if (region) region->Remove(object);
  if (object_dictionary) object_dictionary->Remove(id);
  if (hooks.gameplay->GamePlayStateExists()) hooks.gameplay->RemoveChatPlayer("Entire Camp", name);
  if (id.GetType() == OBJECT_TYPE_PLAYER || id.GetType() == OBJECT_TYPE_GHOST)
    Print(name + " teleported out of this region.\n", 0);
  hooks.shell->PlayEffect(kTeleportOutSound);
  // The effect needs a scene, which may be missing. A null or empty effect name falls back to the
  // default one.
  if (SCENE_BASE* scene = context ? context->Scene() : nullptr)
    scene->CreateFx(named && *named ? named : "player_teleport_in_fx", nullptr, at, nullptr);
}

// Region message 30: a teleport refused, or an object (perhaps the local player) leaving.
void OnRegionTeleport(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("TELEPORT");
  KV_PLAYER* player = TeleportLocalPlayer();
  // A non-zero result refuses the local player's own request: the countdown stops, and a pending
  // decision to give up the newbie mark is withdrawn.
  if (result != 0) {
    KERNEL_LOG("teleport failed!  errorCode: " << static_cast<unsigned>(result));
    SimulationHooks().shell->PlayErrorCode(result, kTeleportErrorVolume);
    const float waited = SIMULATION::CancelTeleportTimer();
    Print(Format("Teleporting failed after delay of %f seconds.\n", waited), 1);
    if (player) player->_drop_newbie_on_teleport = 0;
    return;
  }
  if (player && player->_drop_newbie_on_teleport) {
    // Cleared before LeaveRegion runs, so the newbie rule there finds the mark gone and does not
    // print its own message.
    player->Store(player->_newbie, 0);
    player->_drop_newbie_on_teleport = 0;
  }
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("TELEPORT");
  // The id is compared as received, before ObjectLeaves would turn it into a ghost id.
  if (player && id == player->GetId()) return LeaveRegion(*player, packet);
  ObjectLeaves(id);
}

// Region message 44: an avatar leaves the nerve center at a point.
void OnLeaveNerveCenter(PACKET& packet) {
  KV_OBJECT_ID id;
  VECTOR4D point;
  float heading = 0;
  if (!PacketReadShortId(packet, id) || !PacketReadPosition(packet, point) || !PacketReadFloat(packet, heading))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("LEAVE_NERVE_CENTER");
  // A NaN or infinite value would spread through later position arithmetic, so the message is
  // dropped before the avatar is moved.
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z) || !std::isfinite(heading))
    return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("LEAVE_NERVE_CENTER");
  SIMULATION::LeaveNerveCenter(FindMessageObject(GhostIdUnlessLocal(id, SIMULATION::local_player.GetId()), false),
                               point, heading);
}

// Region message 54: an avatar jumps.
void OnJump(PACKET& packet) {
  KV_OBJECT_ID id;
  if (!PacketReadShortId(packet, id)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("JUMP");
  auto* avatar = dynamic_cast<KV_AVATAR*>(
      Resolved(FindMessageObject(GhostIdUnlessLocal(id, SIMULATION::local_player.GetId()), false)));
  // An id that is unknown, unresolved or not an avatar is ignored without a log line.
  if (avatar) avatar->Jump();
}

}  // namespace

// Runs the client's own checks and then either sends the request or parks it. The request is
// recorded before the checks, so last_teleport_request also holds one that was turned down.
void SIMULATION::RequestTeleportChannel(uint32_t n, uint8_t kind, uint8_t emergency) {
  last_teleport_request = TELEPORT_REQUEST{n, kind, emergency};
  KV_PLAYER* player = TeleportLocalPlayer();
  KV_REGION* region = SIMULATION::CurrentRegion();
  if (!IsInWorld() || !player || !region) return;
  const KV_OBJECT_ID target(OBJECT_TYPE_REGION, n, 0);
  // An emergency teleport may name the region the player is already in; an ordinary one stops
  // here.
  if (n == player->_in_region.number && player->_in_region.GetTag() == 0 && emergency == 0) {
    KERNEL_LOG("you cannot teleport to the region you are currently in");
    Print("You are already in Camp( " + std::to_string(n) + " ) !\n", 0);
    return;
  }
  if (emergency != 0) KERNEL_LOG("Emergency teleporting...");
  const uint8_t flag = emergency != 0 ? 1 : 0;
  SIMULATION_HOOKS& hooks = SimulationHooks();
  // Kind 5 is open to everyone, and other kinds must match the player's corporation. For
  // corporation 2, number 1000001 with kind 3 is refused, with kind 2 it passes, and number
  // 1000000 is not tested at all.
  if (n >= kFirstSpecialRegion && kind != 5 && kind != player->_Corporation) {
    hooks.shell->PlayErrorCode(kCorporateRefusal, kTeleportErrorVolume);
    return;
  }
  // The warning opens in place of the request and gets the same three arguments. The same call
  // passes this test once _drop_newbie_on_teleport is set.
  if (player->_newbie && !player->_drop_newbie_on_teleport && kind != player->_Corporation && kind != 0 &&
      kind != 5 && kind != 6 && kind != 7) {
    hooks.gameplay->OpenNewbieTeleportWarning(n, kind, emergency);
    return;
  }
  KERNEL_LOG("teleporting to " << target << " ...");
  // A countdown of -1 means no request is running. Any other value, 0 included, blocks a second
  // one.
  if (teleport_countdown != -1.0f) {
    Print("Teleport channel already requested.\n", 0);
    return;
  }
  if (command_mode == 1 || command_mode == 3 || command_mode == 5) {
    Print("Requesting nerve center teleport channel. Please wait....\n", 0);
  } else if (emergency != 0) {
    Print("Requesting emergency teleport channel. Please wait....\n", 0);
  } else {
    Print("Requesting teleport channel. Please wait....\n", 0);
  }
  // Starts the countdown, which also marks the channel as taken for the test above.
  teleport_countdown = 0.0f;
  const KV_OBJECT_ID region_id = region->GetId();
  // A player who does not own the camp he is in has to wait: the target is parked, perimeter_lock
  // is set and nothing is sent here. The owner, or a player in a region that is not a camp, goes
  // on to the immediate send below.
  if (player->GetId() != region->owner_id && region_id.number < kCountdownCampLimit && region_id.GetTag() == 0) {
    pending_teleport_target = target;
    perimeter_lock = 1;
    return;
  }
  SendTeleport(target, flag);
  // Nothing is left waiting after an immediate send, so a target parked earlier cannot be used
  // later.
  pending_teleport_target = KV_OBJECT_ID();
  perimeter_lock = 0;
}

// Returns the countdown as it stood and frees the channel. The old value is saved first because
// the callers in the region handlers print it as the delay.
float SIMULATION::CancelTeleportTimer() {
  const float countdown = teleport_countdown;
  teleport_countdown = -1.0f;
  return countdown;
}

// Manager message 30: only refusals come from the manager.
void OnManagerTeleport(PACKET& packet) {
  uint8_t result = 0;
  if (!PacketReadByte(packet, result)) return LOG_MESSAGE_ENDED_EARLY_OR_REFUSED("TELEPORT");
  // A success here leaves the countdown and the parked target alone; the teleport itself is
  // carried out by OnRegionTeleport.
  if (result == 0) {
    KERNEL_LOG("ERROR! successful teleport messages should only come from the regionserver");
    return;
  }
  KERNEL_LOG("teleport failed.  errorCode: " << static_cast<unsigned>(result));
  SIMULATION_HOOKS& hooks = SimulationHooks();
  hooks.shell->PlayErrorCode(result, kTeleportErrorVolume);
  if (auto* player = TeleportLocalPlayer()) player->_drop_newbie_on_teleport = 0;
  // A refusal ends the request: the channel is free for the next one.
  SIMULATION::CancelTeleportTimer();
  // The parked target and the lock are reset together with the timer, otherwise a refused request
  // would still look like one that is waiting.
  SIMULATION::pending_teleport_target = KV_OBJECT_ID();
  SIMULATION::perimeter_lock = 0;
  if (result == kLockedRegion) {
    KERNEL_LOG("region is locked.  updating quadrant info...");
    // A locked region suggests that the quadrant information held by the client is out of date, so
    // a new copy is requested.
    hooks.gameplay->RequestQuadrantUpdate();
  } else if (result == kChannelFull) {
    KERNEL_LOG("teleport channel is full.  try again later.");
  } else {
    KERNEL_LOG("this error code makes no sense");
  }
}

// Covers the region server's messages alone; OnManagerTeleport is not reached from here. Null
// passes the type on to the next group.
REGION_MESSAGE_HANDLER RegionTeleportMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_TELEPORT:
      return &OnRegionTeleport;
    case KORVAN_MESSAGE_TYPE_LEAVE_NERVE_CENTER:
      return &OnLeaveNerveCenter;
    case KORVAN_MESSAGE_TYPE_JUMP:
      return &OnJump;
    default:
      return nullptr;
  }
}
