/*
 * Carries out the use of a built gear: Use finds the target by id and, by gearType, moves
 * transium, adds hit points or sends the gear off its holder with a projectile. OnResolved has to
 * run first, since it takes gearType from the prototype. _Owner names both the receiver of
 * siphoned units and the holder a launch starts from.
 */
#include "korvan_shared/gear.h"

#include <algorithm>
#include <cmath>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/scene_base.h"
#include "shared_kernel/kernel.h"

namespace {
constexpr uint8_t kUseSound = 2;
}  // namespace

void KV_GEAR::OnResolved() {
  if (state_ == kResolved) return;
  BindPrototype();
  // Without a prototype the type is 0, kNone, and Use then starts its sound but acts on nothing.
  gearType = prototype ? prototype->subtype : 0;
  if (built_in == 1 && _Container.GetType() == OBJECT_TYPE_REGION) SetOwnerId(_Container);
  SettleOwnPlace();
  ClearChanged();
}

uint16_t KV_GEAR::Use(int32_t* amount, const VECTOR4D& aimPoint, const KV_OBJECT_ID& target, int8_t holderAccuracy) {
  if (!built_in) return 0;
  StartSound(kUseSound);
  // An unresolved target is passed on as null: a siphon then moves nothing, while a launch still
  // heads for aimPoint and keeps the id.
  KV_REFERENCE found = GetDictionary() ? GetDictionary()->Find(target) : KV_REFERENCE();
  KV_JITTER* object = AsJitter(found);
  switch (gearType) {
    case kSiphon:
      return Siphon(amount, found.GetState() == kResolved ? object : nullptr);
    case kMedkit:
    case kRegenerator:
      if (found.GetState() == kResolved && object) Heal(object);
      return 0;
    case kSmokeBomb:
    case kMasher:
    case kToxBomb:
    case kHomingToy:
    case kDetonator:
    case kProximityMine:
      LaunchAt(aimPoint, found.GetState() == kResolved ? object : nullptr, target, holderAccuracy);
      return 0;
    default:
      return 0;
  }
}

uint16_t KV_GEAR::Siphon(int32_t* amount, KV_JITTER* target) {
  if (!target || !amount) return 0;
  KV_REFERENCE ownerReference = FindObject(_Owner);
  KV_JITTER* owner = AsJitter(ownerReference);
  if (!owner) return 0;
  // Only from the owner's own objects or from another corporation's.
  if (target->_Owner != owner->GetId() && target->_Corporation == owner->_Corporation) return 0;
  // Given 0, the smallest of three limits is taken: a target holding 80 and an owner with room for
  // 30 give min(80, 50) = 50, then min(50, 30) = 30.
  if (*amount == 0) {
    *amount = std::min(target->GetTransium(), kSiphonMax);
    *amount = std::min(*amount, owner->GetTransiumSpace());
    KERNEL_LOG("siphoning " << target->GetId() << " " << static_cast<uint32_t>(*amount) << " tus ");
  }
  const int32_t requested = *amount;
  // What is answered is what moved: a refusal on either side moves nothing.
  if (target->UseTransium(requested) != RESULT_OK) return 0;
  // The target has already paid, so a refusal here is undone by returning the same units.
  if (owner->AddTransium(requested) != RESULT_OK) {
    if (target->AddTransium(requested) != RESULT_OK)
      KERNEL_LOG("ERROR! siphon could not give back " << requested << " units to " << target->GetId());
    return 0;
  }
  return static_cast<uint16_t>(requested);
}

// The gear's damage is the amount healed. It is capped before the cast, so 40000 becomes 32767 and
// not a negative number.
void KV_GEAR::Heal(KV_JITTER* target) {
  KERNEL_LOG("healing " << target->GetId() << " " << damage << " hp. was " << target->_HitPoints);
  // Clamped to the maximum; AddHitPoints tells the target's observers.
  target->AddHitPoints(static_cast<int16_t>(std::min<uint16_t>(damage, INT16_MAX)));
}

void KV_GEAR::LaunchAt(VECTOR4D aim, KV_JITTER* target, const KV_OBJECT_ID& targetId, int8_t holderAccuracy) {
  if (target) aim = target->position;
  KV_REFERENCE holderReference = FindObject(_Owner);
  KV_JITTER* holder = AsJitter(holderReference);
  if (!holder) {
    KERNEL_LOG("GEAR: " << GetId() << " cannot be launched: its holder " << _Owner << " is not known");
    return;
  }
  const KV_REFERENCE self(this);  // the holder may hold the last count
  holder->Uncontain(self);
  // Once unbuilt, the gear answers 0 at the first check of Use, so it cannot be used again in
  // flight.
  SetBuilt(0);
  SetEmbeddedIn(0);
  Notify();
  SetActorVisible(0);

  VECTOR4D launchPoint = holder->position;
  launchPoint.z += holder->GetHeight();
  if (holder->actor) {
    // A copy is passed, so the point at the holder's height stands when there is no muzzle.
    VECTOR4D muzzle = launchPoint;
    if (holder->actor->GetMuzzlePosition(muzzle)) {
      launchPoint.x = muzzle.x;
      launchPoint.y = muzzle.y;
      launchPoint.z = muzzle.z;
    }
  }
  position = launchPoint;

  VECTOR4D launchOrientation(0.0, 0.0, 0.0, 1.0);
  if (local_player && local_player.GetId() == holder->GetId()) {
    launchOrientation = GameServices().ViewOrientation();
  } else {
    launchOrientation.x = holder->orientation.x;
    launchOrientation.y = holder->orientation.y;
  }

  // Smoke and tox bombs stop at the aim point if it is nearer than their range. An aim 3000 and
  // 4000 units away in x and y gives 0.01 * 5000 = 50, so a range of 80 becomes 50 and one of 30
  // stays. An aim equal to the holder's position keeps the full range.
  double reach = range;
  if ((gearType == kSmokeBomb || gearType == kToxBomb) &&
      (aim.x != holder->position.x || aim.y != holder->position.y || aim.z != holder->position.z ||
       aim.w != holder->position.w)) {
    const double dx = aim.x - holder->position.x, dy = aim.y - holder->position.y;
    reach = std::min(reach, 0.01 * std::sqrt(dx * dx + dy * dy));
  }

  OBJECT_DICTIONARY* dictionary = GetDictionary();
  KV_REFERENCE made = dictionary ? dictionary->FindOrCreate(NextProjectileId()) : KV_REFERENCE();
  auto* p = dynamic_cast<KV_PROJECTILE*>(made.Get());
  if (!p) return;
  p->Store(p->_Model, _Model);
  p->Set(launchPoint, launchOrientation, 0.0);
  KV_CONTEXT* context = GetContext();
  p->_Container = context ? context->CurrentRegion().GetId() : KV_OBJECT_ID();
  p->OnResolved();
  p->Store(p->damage, damage);
  p->Store(p->min_damage, min_damage);
  p->SetStartPoint(position);
  p->SetTargetId(targetId);
  p->Store(p->range, static_cast<uint16_t>(static_cast<int32_t>(reach)));
  p->SetAccuracy(holderAccuracy);
  // High four bits from the projectile, low four from the gear: 0x50 and 0x37 give 0x57.
  p->kindByte = static_cast<uint8_t>((p->classByte & 0xf0) | (classByte & 0x0f));
  p->Store(p->_Corporation, _Corporation);
  p->Launch(launchOrientation, GetId(), gearType, self);
  p->velocity.x += holder->velocity.x;
  p->velocity.y += holder->velocity.y;
  p->velocity.z += holder->velocity.z;
  p->Store(p->scan, scan);
  p->Store(p->movement, movement);
  p->SetOwnerId(holder->GetId());
  KERNEL_LOG("GEAR: Projectile ID set to " << p->_Owner << " should be " << holder->GetId());
  p->SetBuilt(1);
  p->InitGraphics(prototype ? prototype->Get("static_model") : nullptr);
  p->SetScenePose(launchPoint, launchOrientation);
  p->SetActorVisible(1);
  p->SetState(kResolved);
  // Handed over last, with pose, owner and range set, because it is updated every frame from here
  // on.
  GameServices().AddProjectile(made);
  orientation = VECTOR4D(0.0, 0.0, 0.0, 1.0);
}
