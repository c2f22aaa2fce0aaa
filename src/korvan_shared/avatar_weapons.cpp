// The avatar's weapons and gear: cycling through the backpack's weapons (the region server equips
// them), choosing the ready gear, and firing the ready weapon while the trigger is held.
#include <cmath>

#include "korvan_shared/avatar.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_message.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/team.h"
#include "korvan_shared/weapon.h"
#include "platform/clock.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int kEquipCommand = 6;
constexpr int kGearUseCommand = 12;
constexpr uint8_t kShotMessage = 7;
constexpr uint8_t kAvatarWeaponsFiringSound = 1;
constexpr uint32_t kReadyPanelSeconds = 3;

// Either condition is enough: a non-zero tag, or a number beyond the last camp. FireWeapon passes
// a default id when it finds no region.
bool IsCommonArea(const KV_OBJECT_ID& region) { return region.GetTag() != 0 || region.number > kLastCampNumber; }

// The index-th member of the backpack of that type that passes the test, in set order.
template <typename TEST>
KV_REFERENCE FindInBackpack(const KV_SET& backpack, uint16_t type, uint32_t index, TEST test) {
  // Counts accepted items only, so the index is a rank among matches and not a place in the set.
  // In a backpack of weapon, gear, weapon, index 1 of the weapon type is the third member. An
  // index past the last match gives an empty reference.
  uint32_t seen = 0;
  for (const KV_REFERENCE& member : backpack) {
    if (member.GetId().GetType() != type) continue;
    KV_JITTER* item = AsJitter(member);
    if (!item || !item->IsBuilt() || !test(member)) continue;
    if (seen++ == index) return member;
  }
  return KV_REFERENCE();
}

// The step shared by the weapon and gear cycles: the index moves on while the search finds an
// item (or started at 0), and starts over from the first item otherwise.
template <typename FIND>
KV_REFERENCE StepIndex(uint32_t& index, FIND find) {
  // With two items A and B and the index at 0, three calls give A, B and A, leaving the index at
  // 1, 2 and 0. The third finds nothing at 2 and searches again from the start.
  const uint32_t n = index;
  KV_REFERENCE next = find(n);
  if (n == 0 || next.GetState() == KV_OBJECT_BASE::kResolved) {
    index = n + 1;
  } else {
    index = 0;
    next = find(0);
  }
  return next;
}

std::string Printed(const KV_REFERENCE& reference) {
  std::string text;
  reference.Print(text);
  return text;
}

}  // namespace

// Unresolved weapons are passed over and take up no index, so NextWeapon steps through those that
// can be equipped at once.
KV_REFERENCE KV_AVATAR::FindBackpackWeapon(uint32_t index) {
  return FindInBackpack(_backpack, OBJECT_TYPE_WEAPON, index,
                        [](const KV_REFERENCE& m) { return m.GetState() == KV_OBJECT_BASE::kResolved; });
}

// Adds no test of its own beyond the shared ones, so NextGear has to check that the result is
// resolved.
KV_REFERENCE KV_AVATAR::FindBackpackGear(uint32_t index) {
  return FindInBackpack(_backpack, OBJECT_TYPE_GEAR, index, [](const KV_REFERENCE&) { return true; });
}

// Sends a request and changes nothing here but _weapon_index; the current weapon is looked up just
// for the log. The index has moved on even if the request comes to nothing.
void KV_AVATAR::NextWeapon() {
  const KV_REFERENCE current = FindContentOfType(OBJECT_TYPE_WEAPON);
  const KV_REFERENCE next = StepIndex(_weapon_index, [this](uint32_t i) { return FindBackpackWeapon(i); });
  if (next.GetState() != KV_OBJECT_BASE::kResolved) {
    KERNEL_LOG("No next weapon to equip.");
    return;
  }
  KERNEL_LOG("switching weapons from " << Printed(current) << " to " << Printed(next));
  GameServices().SendObjectCommand(kEquipCommand, GetId(), next.GetId(), VECTOR4D(0.0, 0.0, 0.0, 1.0));
}

// Unlike a weapon change this choice is local: the gear is remembered in _ready_gear for
// ActivateGearMessage, and no command goes out. When no gear is found the earlier choice stays.
void KV_AVATAR::NextGear() {
  GameServices().RefreshPlayerPanel();
  const KV_REFERENCE next = StepIndex(_gear_index, [this](uint32_t i) { return FindBackpackGear(i); });
  if (next.GetState() != KV_OBJECT_BASE::kResolved) {
    KERNEL_LOG("No next gear.");
    return;
  }
  // Dropped before the new one is looked up, so gear without an icon shows no picture instead of
  // the previous gear's.
  _ready_panel_image.reset();
  if (KV_JITTER* gear = AsJitter(next))
    if (PROTOTYPE* prototype = gear->GetPrototype())
      if (const char* icon = prototype->Get("ui_icon")) _ready_panel_image = GameServices().LoadIconPicture(icon);
  _ready_panel_until = static_cast<uint32_t>(platform::calendar_now()) + kReadyPanelSeconds;
  _ready_gear = next;
}

// Time runs out for the picture alone; the gear stays ready. The test follows the drawing, so a
// picture set at second 100 lasts through 103 and is drawn one last time in the first call after
// that.
void KV_AVATAR::DrawReadyItem(READY_PANEL_CANVAS& canvas) {
  if (!_ready_panel_image) return;
  canvas.WriteText(4, 276, 0x30C596, "ready:");
  canvas.DrawPicture(_ready_panel_image.get(), 4, 280);
  if (static_cast<uint32_t>(platform::calendar_now()) > _ready_panel_until) _ready_panel_image.reset();
}

// Hides the panel picture for any resolved gear, even of a type the switch does not handle. The
// choice itself is kept, so a further call acts on the same gear.
void KV_AVATAR::ActivateGearMessage() {
  auto* gear = dynamic_cast<KV_GEAR*>(Resolved(_ready_gear));
  if (!gear) return;
  const uint8_t type = gear->gearType;
  _ready_panel_image.reset();
  switch (type) {
    case 2:
      ShowGameMessage("Activating siphon gear.\n", 0);
      GameServices().OfferForAiming(_ready_gear);
      break;
    case 3:
    case 8:
      // Healing needs no aiming: the command goes out at once with the avatar as its own target,
      // whereas the other handled types are first offered for aiming.
      ShowGameMessage("Using healing gear.\n", 0);
      GameServices().SendObjectCommand(kGearUseCommand, gear->GetId(), GetId(), position);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
      ShowGameMessage("Activating explosive gear.\n", 0);
      GameServices().OfferForAiming(_ready_gear);
      break;
    default:
      break;
  }
}

// Checks run from place to weapon to cost, and the way out matters. A ban or a missing weapon lets
// go of the trigger, while a weapon that is not ready returns with it still held, so a later call
// can fire without a new press.
void KV_AVATAR::FireWeapon() {
  KV_CONTEXT* context = GetContext();
  auto* region = context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
  const KV_OBJECT_ID regionId = region ? region->GetId() : KV_OBJECT_ID();
  if (IsCommonArea(regionId)) {
    KERNEL_LOG("you can not fire your weapon in the common area");
    triggerHeld = 0;
    firing = 0;
    StopSound(kAvatarWeaponsFiringSound);
    return;
  }
  // Clears the held trigger in every case but calls ReleaseTrigger only if firing had begun.
  auto release = [this] {
    triggerHeld = 0;
    if (firing) ReleaseTrigger(true);
  };
  auto* weapon = dynamic_cast<KV_WEAPON*>(Resolved(GetWeapon()));
  if (!weapon) {
    KERNEL_LOG("player has no ready weapon");
    return release();
  }
  GAME_SERVICES& services = GameServices();
  const auto* player = dynamic_cast<const KV_AVATAR*>(local_player.Get());
  if (player && region && player->_Corporation != region->corporation && services.InTeleportPerimeter()) {
    KERNEL_LOG("Your are enemy player in teleport perimiter firing not allowed");
    return release();
  }
  if (services.WeaponChangeDelay() != 0.0f) return release();

  // Adds up the carried, team and owned camp stocks in 64 bits, so large ones cannot wrap: 20, 100
  // and 30 make 150.
  uint64_t available = _transium;
  if (team) available += team->CountTransium();
  if (region && region->owner_id == GetId()) available += region->stored_transium;
  // Leaves without touching the trigger, and before the cost is compared, so waiting between shots
  // does not end the firing.
  if (!weapon->IsReadyToFire()) return;
  const uint32_t cost = weapon->transiumBurnRate;

  const auto* localPlayer = dynamic_cast<const KV_PLAYER*>(local_player.Get());
  const bool isLocal = localPlayer && localPlayer->GetId() == GetId();
  // A hitscan shot goes to FireEffect as one request and sends no packet from here. The local
  // player aims with the camera, while another avatar's aim is built from its own fields.
  if (weapon->hitscan) {
    const VECTOR4D aim = isLocal ? localPlayer->_camera.orientation : VECTOR4D(positionExtra, orientation.y, 0.0, 1.0);
    if (available < cost) return ReleaseTrigger(true);
    VOLLEY_REQUEST shot;
    shot.aim = aim;
    FireEffect(shot);
    return;
  }
  // Beyond this point shots are sent as messages, and only for an object of the player type;
  // others, like those short of transium, release the trigger.
  if (available < cost || GetId().GetType() != OBJECT_TYPE_PLAYER) return ReleaseTrigger(true);
  // A weapon with no bullet count still fires one shot.
  const int shots = weapon->bulletCount > 0 ? weapon->bulletCount : 1;
  const VECTOR4D view = localPlayer ? localPlayer->_camera.orientation : orientation;
  KV_OBJECT_ID target = services.PointerObjectId();
  // With nothing under the pointer the avatar's own id fills the target field, which the message
  // always includes.
  if (target.IsEmpty()) target = GetId();
  for (int i = 0; i < shots; ++i) {
    // The aim error is worked out anew for each bullet, so the directions can differ within a
    // volley. Five bullets make five packets.
    const VECTOR4D direction = ComputeAimError(view);
    REF_HANDLE<PACKET> packet(new PACKET);
    // The order is shooter, target, then direction, each id as its word before its number. A
    // reader has to take the fields in the same order and width.
    packet->PutByte(kShotMessage)
        .PutObjectId(static_cast<uint16_t>(GetId().word), GetId().number)
        .PutObjectId(static_cast<uint16_t>(target.word), target.number)
        .PutFloat(static_cast<float>(direction.x))
        .PutFloat(static_cast<float>(direction.y))
        .PutFloat(static_cast<float>(direction.z));
    packet->FinishMessage();
    services.SendToRegionServer(packet);
  }
  // Set once after the loop, so the whole volley shares one firing time.
  weapon->lastFireTime = KV_WEAPON::clock();
}
