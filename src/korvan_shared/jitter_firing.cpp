// Firing of playfield objects: the trigger and its messages to the region server, the shots the
// server announces and the holder's own repeating fire, the aim error, the line of fire and the
// hostility test.
#include <cmath>

#include "korvan_shared/avatar.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/jitter_sound.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "korvan_shared/weapon.h"
#include "platform/crt.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr uint8_t kStartFiringMessage = 129;
constexpr uint8_t kStopFiringMessage = 22;
constexpr uint8_t kJitterFiringFiringSound = 1;
constexpr double kSpreadUnit = 0.0392699081698724155;  // π/80

bool JitterFiringIsLocalPlayer(const KV_JITTER& object) { return local_player && local_player.GetId() == object.GetId(); }

// The firing message for the region server: the type byte and the shooter's id.
void SendFiringMessage(uint8_t type, const KV_OBJECT_ID& shooter) {
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(type).PutObjectId(static_cast<uint16_t>(shooter.word), shooter.number);
  packet->FinishMessage();
  GameServices().SendToRegionServer(packet);
}

// The holder's resolved weapon, or null.
KV_WEAPON* ResolvedWeapon(KV_JITTER& holder) { return dynamic_cast<KV_WEAPON*>(Resolved(holder.GetWeapon())); }

// An avatar fires only while it is in the world.
bool MayFire(const KV_JITTER& object) {
  if (object._HitPoints == 0) return false;
  const uint16_t type = object.GetId().GetType();
  if (type != OBJECT_TYPE_PLAYER && type != OBJECT_TYPE_GHOST) return true;
  const auto* avatar = dynamic_cast<const KV_AVATAR*>(&object);
  return avatar && avatar->_active;
}

// The weapon's muzzle effect on the actor's "muzzle" point. The local player's own shots show it
// only in the toggled view.
void ShowMuzzleEffect(KV_JITTER& shooter, const KV_WEAPON& weapon) {
  const char* effect = weapon.prototype ? weapon.prototype->Get("fx_muzzle") : nullptr;
  if (!effect || !shooter.actor) return;
  if (shooter.GetId().GetType() == OBJECT_TYPE_PLAYER && !GameServices().ViewToggled()) return;
  KV_CONTEXT* context = shooter.GetContext();
  if (SCENE_BASE* scene = context ? context->Scene() : nullptr)
    scene->AddTrackingRecord(effect, shooter.actor, "muzzle", 0.0);
}

// The aim a shot without an aim is announced with.
bool IsNoAim(const VECTOR4D& aim) { return aim.x == 0.0 && aim.y == 0.0 && aim.z == 0.0 && aim.w == 1.0; }

// The beam of a line-of-fire test passes projectiles and the shooter.
bool BeamMayHit(KV_JITTER* object, void* shooter) {
  return object != shooter && object->GetId().GetType() != OBJECT_TYPE_PROJECTILE;
}

}  // namespace

void KV_JITTER::PullTrigger() {
  triggerHeld = 1;
  if (firing) return;
  if (const auto* player = dynamic_cast<const KV_AVATAR*>(local_player.Get())) {
    // Outside the camps (common areas) the server is not told.
    if (player->_in_region.GetObjectNumber() > kLastCampNumber) return;
  }
  if (JitterFiringIsLocalPlayer(*this)) SendFiringMessage(kStartFiringMessage, GetId());
  firing = 1;
  shots = 0;
}

void KV_JITTER::ReleaseTrigger(bool force) {
  triggerHeld = 0;
  if (!firing) return;
  StopSound(kJitterFiringFiringSound);
  if (JitterFiringIsLocalPlayer(*this)) SendFiringMessage(kStopFiringMessage, GetId());
  // A hit-scan weapon released before its first shot keeps firing until a shot went out.
  const KV_WEAPON* weapon = ResolvedWeapon(*this);
  if (shots > 0 || (weapon && (!weapon->hitscan || force))) firing = 0;
}

VECTOR4D KV_JITTER::MuzzlePosition() {
  VECTOR4D muzzle = position;
  muzzle.z += GetHeight();
  if (actor) actor->GetMuzzlePosition(muzzle);
  return muzzle;
}

void KV_JITTER::Fire(const FIRE_REQUEST& request) {
  if (!MayFire(*this)) return;
  KV_REFERENCE held = GetWeapon();
  auto* weapon = dynamic_cast<KV_WEAPON*>(Resolved(held));
  if (!weapon) return;
  if (local_player && _Owner == local_player.GetId()) {
    if (const uint8_t result = UseTransium(weapon->transiumBurnRate)) {
      KERNEL_LOG(GetId() << " fire failed.  use transium returned " << int{result});
      ReleaseTrigger(true);
      return;
    }
  }
  const VECTOR4D muzzle = MuzzlePosition();
  StartSound(kJitterFiringFiringSound, weapon);
  ++shots;
  const VECTOR4D none(0.0, 0.0, 0.0, 1.0);
  const KV_REFERENCE self(this);
  if (IsNoAim(request.aim)) {
    weapon->Shoot(request.projectile, self, muzzle, position, none, request.target, 0);
    return;
  }
  weapon->Shoot(request.projectile, self, muzzle, request.aim, request.aim, request.target, accuracy);
  ShowMuzzleEffect(*this, *weapon);
}

void KV_JITTER::FireEffect(const VOLLEY_REQUEST& request) {
  if (!MayFire(*this)) return;
  KV_REFERENCE held = GetWeapon();
  auto* weapon = dynamic_cast<KV_WEAPON*>(Resolved(held));
  if (!weapon) return;
  // The repeating fire goes ahead whether the payment succeeds; the server keeps the account.
  UseTransium(weapon->transiumBurnRate);
  const VECTOR4D muzzle = MuzzlePosition();
  if (JITTER_SOUNDS* sounds = GetJitterSounds())
    sounds->LoopSound(*this, kJitterFiringFiringSound, weapon, weapon->GetFireInterval());
  ++shots;
  if (!triggerHeld) ReleaseTrigger(false);
  weapon->ShootVolley(KV_REFERENCE(this), muzzle, request.aim, request.target.GetId(), accuracy);
  ShowMuzzleEffect(*this, *weapon);
}

VECTOR4D KV_JITTER::ComputeAimError(const VECTOR4D& aim) {
  int h = accuracy;
  KV_REFERENCE held = GetWeapon();
  if (const KV_JITTER* weapon = Resolved(held)) h += weapon->accuracy;
  if (h >= 10) return aim;
  if (h < -10) h = -10;
  const double spread = (10 - h) * 0.1 * kSpreadUnit;
  const int r1 = platform::crt_rand() % 200;
  const int r2 = platform::crt_rand() % 200;
  return VECTOR4D(aim.x + (r2 - 100) * 0.01 * spread, aim.y + (r1 - 100) * 0.02 * spread, aim.z, aim.w);
}

bool KV_JITTER::CheckLineOfFire(const VECTOR4D& start, const VECTOR4D& end, const KV_REFERENCE& target) {
  KV_CONTEXT* context = GetContext();
  COLLISION_CONTEXT* collision = context ? context->CollisionContext() : nullptr;
  if (!collision) return true;
  KV_JITTER* hit = nullptr;
  float fraction = 1.0f;
  if (!collision->BeamCollision(start, end, 0.0, &hit, &fraction, &BeamMayHit, this) || !hit) return true;
  return hit->GetId() == target.GetId();
}

bool KV_JITTER::IsHostileTo(const KV_REFERENCE& other) { return IsHostile(AsJitter(other)); }

bool KV_JITTER::IsHostile(const KV_JITTER* other) const {
  if (!other) return false;
  // Weapons, modifiers, armor, gear, projectiles, hoverboards, transium and rocks are nobody's enemy.
  constexpr uint32_t kItemMask = 0xe8f0;
  if (kItemMask & (1u << (other->GetId().GetType() % 32))) return false;
  if (other->_Owner == _Owner) return false;
  return other->_Corporation != _Corporation;
}
