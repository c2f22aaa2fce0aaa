/*
 * Carries a weapon from resolving to firing: the prototype gives it its rate and bullet count, and
 * each shot becomes a projectile that takes over the weapon's values and goes to the game
 * services. Shoot fires one projectile, with a given id if there is one; ShootVolley fires the
 * whole bullet count with random spread. Both share Launch and restart the firing interval, but
 * neither tests IsReadyToFire, so that is up to the caller. Mounting shows the weapon on its
 * holder's actor, and the remaining checks govern modifiers going in and out.
 */
#include "korvan_shared/weapon.h"

#include <cstdio>
#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/building.h"
#include "korvan_shared/game_message.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/scene_base.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr double kWeaponSpreadUnit = 0.03926990817;  // π/80
constexpr uint8_t kTurret = 10;
// The longest model text the actor takes for a rover's weapon.
constexpr size_t kMaxModelText = 255;

bool ShowsWeapon(uint16_t type) {
  return type == OBJECT_TYPE_PLAYER || type == OBJECT_TYPE_ROVER || type == OBJECT_TYPE_GHOST;
}

}  // namespace

// Counts in microseconds. Being a replaceable function, it lets another time source drive the
// firing interval.
std::function<int64_t()> KV_WEAPON::clock = [] { return platform::monotonic_us(); };

void KV_WEAPON::DataOut(PACKET& packet) {
  // The owner is put right before the base class writes the fields, so the packet already carries
  // the region as owner.
  if (_Container.GetType() == OBJECT_TYPE_REGION && _Owner.GetType() != OBJECT_TYPE_REGION) {
    KERNEL_LOG("resetting incorrect owner for playfield weapon");
    SetOwnerId(_Container);
  }
  KV_CONTENT_ITEM::DataOut(packet);
}

void KV_WEAPON::Print(std::string& text) {
  KV_JITTER::Print(text);
  char number[64];
  std::snprintf(number, sizeof number, "%lg", double{fireInterval});
  text += "WEAPON: { ";
  text += number;
  text += " }";
}

void KV_WEAPON::OnResolved() {
  // A weapon that is already resolved keeps its values; the prototype is not read again.
  if (state_ == kResolved) return;
  BindPrototype();
  // The prototype counts in tenths of a second: a rate_of_fire of 5 gives 0.5 seconds, which
  // IsReadyToFire turns into 500000 microseconds.
  fireInterval = prototype ? static_cast<float>(prototype->rate_of_fire * 0.1) : 0.0f;
  bulletCount = prototype ? prototype->bullet_count : 0;
  if (_Container.GetType() == OBJECT_TYPE_REGION && embedded_in) Mount();
  if (built_in == 1 && _Container.GetType() == OBJECT_TYPE_REGION) SetOwnerId(_Container);
  SettleOwnPlace();
  ClearChanged();
}

// ---------------------------------------------------------------------------------------------
// Firing

bool KV_WEAPON::IsReadyToFire() const {
  const int64_t interval = static_cast<int64_t>(static_cast<double>(fireInterval) * 1000000.0);
  return clock() - lastFireTime >= interval;
}

void KV_WEAPON::Shoot(const KV_OBJECT_ID& projectileId, const KV_REFERENCE& holder, const VECTOR4D& launchPoint,
                      const VECTOR4D&, const VECTOR4D& aim, const KV_OBJECT_ID& target, int8_t givenAccuracy) {
  KV_JITTER* shooter = AsJitter(holder);
  // A player who is not invincible cannot fire a weapon above the heavy limit: a command for the
  // weapon is sent, a message is shown and no interval starts.
  if (firmpoints > kHeavyFirmpoints && shooter && shooter->GetId().GetType() == OBJECT_TYPE_PLAYER &&
      shooter->invincible == 0) {
    GameServices().SendObjectCommand(0, _Container, GetId(), VECTOR4D(0.0, 0.0, 0.0, 1.0));
    ShowGameMessage("You cannot fire this weapon. Put that down!", 0);
    return;
  }
  if (holder.GetState() != kResolved || !shooter || shooter->_Corporation != _Corporation)
    KERNEL_LOG("ERROR!!! weapon has wrong corporation!");
  // The interval starts before the projectile is found, so a shot refused below still counts as
  // fired.
  lastFireTime = clock();
  const KV_OBJECT_ID id = projectileId.IsEmpty() ? NextProjectileId() : projectileId;
  KV_REFERENCE made = GetDictionary() ? GetDictionary()->FindOrCreate(id) : KV_REFERENCE();
  auto* projectile = dynamic_cast<KV_PROJECTILE*>(made.Get());
  if (!projectile) {
    // A server id of another type would make us fly an object that is not a projectile.
    KERNEL_LOG("ERROR: shot refused: " << id << " is not a projectile");
    return;
  }
  Launch(*projectile, holder, launchPoint, aim, target, givenAccuracy);
}

void KV_WEAPON::ShootVolley(const KV_REFERENCE& holder, const VECTOR4D& launchPoint, const VECTOR4D& aim,
                            const KV_OBJECT_ID& target, int8_t givenAccuracy) {
  lastFireTime = clock();
  float a = static_cast<float>(int{accuracy} + int{givenAccuracy});
  if (a < -10.0f) a = -10.0f;
  // Accuracy 10 or more means no spread, 5 half a unit, 0 one unit and -10, the lowest value kept,
  // two units. The two formulas meet at 0, where both give one unit.
  const double spread = a < 0.0f ? a * -0.1 * kWeaponSpreadUnit + kWeaponSpreadUnit : (10.0 - a) * 0.1 * kWeaponSpreadUnit;
  // A bullet count of 0, as without a prototype, still fires one projectile.
  const int count = bulletCount == 0 ? 1 : bulletCount;
  for (int i = 0; i < count; ++i) {
    VECTOR4D orientation = aim;
    // Each draw runs from -100 to 99, so at accuracy 0 the heading shifts by -0.0393 to about
    // 0.0389, and x by half that. Each bullet starts again from the original aim, so the shifts do
    // not add up.
    if (a < 10.0f) {
      // The heading's number is drawn first; the horizontal spread is twice the vertical one.
      orientation.y += ((platform::crt_rand() % 200) - 100) * 0.01 * spread;
      orientation.x += ((platform::crt_rand() % 200) - 100) * 0.005 * spread;
    }
    const KV_OBJECT_ID id = NextProjectileId();
    KV_REFERENCE made = GetDictionary() ? GetDictionary()->FindOrCreate(id) : KV_REFERENCE();
    if (auto* projectile = dynamic_cast<KV_PROJECTILE*>(made.Get()))
      Launch(*projectile, holder, launchPoint, orientation, target, givenAccuracy);
  }
}

// Shared last stage of both ways of firing. The order matters: the projectile gets its model and
// pose before it is resolved, the weapon's values after that, so they replace anything resolving
// put there, and it is handed to the game services last, when it is complete.
void KV_WEAPON::Launch(KV_PROJECTILE& p, const KV_REFERENCE& holder, const VECTOR4D& launchPoint,
                       const VECTOR4D& aim, const KV_OBJECT_ID& target, int8_t givenAccuracy) {
  // Holds the projectile for the whole call, whatever the calls below do with their own
  // references.
  const KV_REFERENCE keep(&p);
  p.SetOwnerId(holder.GetId());
  if (prototype) p.Store(p._Model, prototype->projectile_model);
  p.Set(launchPoint, aim, 0.0);
  p.SetBuilt(1);
  p.OnResolved();
  p.Store(p.damage, damage);
  p.Store(p.min_damage, min_damage);
  p.SetStartPoint(launchPoint);
  p.SetTargetId(target);
  p.Store(p.range, range);
  p.SetAccuracy(givenAccuracy);
  // The high four bits come from the projectile and the low four from the weapon: 0x23 and 0x41
  // give 0x21.
  p.kindByte = static_cast<uint8_t>((p.classByte & 0xf0) | (classByte & 0x0f));
  p.Store(p._Corporation, _Corporation);
  p.Launch(aim, KV_OBJECT_ID(), 0, KV_REFERENCE());
  // The shooter's velocity is added to the one the projectile has after its launch, so a shot from
  // a moving holder carries that motion along. An unknown holder adds nothing.
  if (const KV_JITTER* shooter = AsJitter(holder)) {
    p.velocity.x += shooter->velocity.x;
    p.velocity.y += shooter->velocity.y;
    p.velocity.z += shooter->velocity.z;
  }
  p.SetState(kResolved);
  GameServices().AddProjectile(keep);
}

// ---------------------------------------------------------------------------------------------
// Mounting

void KV_WEAPON::Mount() {
  // Set before the holder is looked up, so the weapon counts as mounted even when no model could
  // be shown.
  mounted = 1;
  KV_REFERENCE container = FindObject(_Container);
  KV_JITTER* holder = Resolved(container);
  if (!holder) return;
  const uint16_t type = holder->GetId().GetType();
  if (type == OBJECT_TYPE_ROVER) {
    const char* model = prototype ? prototype->Get("static_model") : nullptr;
    if (!model) return;  // no model to show
    // The leading "*" asks the actor for the rover variant and counts towards the length limit
    // below.
    std::string text = firmpoints == 1 ? std::string("*") + model : std::string(model);
    if (text.size() > kMaxModelText) text.resize(kMaxModelText);
    if (holder->actor) {
      holder->actor->SetWeaponModels(text.c_str(), text.c_str(), false);
    } else {
      KERNEL_LOG("attach weapon failed! rover scene object not found " << holder->GetId() << " for " << GetId()
                                                                        << " container: " << _Container
                                                                        << " owner: " << _Owner);
    }
  } else if (type == OBJECT_TYPE_PLAYER || type == OBJECT_TYPE_GHOST) {
    const char* still = prototype ? prototype->Get("static_model") : nullptr;
    const char* active = prototype ? prototype->Get("active_model") : nullptr;
    if (holder->actor) {
      holder->actor->SetWeaponModels(still, active, !GameServices().ViewToggled());
    } else {
      KERNEL_LOG("attach weapon failed! avatar scene object not found " << holder->GetId());
    }
  }
}

void KV_WEAPON::Unmount() {
  // The holder is found through the container id, so this must run while that id still names the
  // holder. A second call does nothing, which keeps it from blanking a weapon shown since by
  // another object.
  if (!mounted) return;
  mounted = 0;
  KV_REFERENCE container = FindObject(_Container);
  KV_JITTER* holder = Resolved(container);
  if (holder && ShowsWeapon(holder->GetId().GetType()) && holder->actor)
    holder->actor->SetWeaponModels("placeholder.msh", "placeholder.msh", !GameServices().ViewToggled());
}

// ---------------------------------------------------------------------------------------------
// Checks and the modifier

uint8_t KV_WEAPON::CanEmbed(const KV_REFERENCE& candidate, intptr_t) {
  KV_MODIFIER* modifier = nullptr;
  // The checks go from the candidate itself to its fit with this weapon and last to the holder's
  // room; the first refusal is the answer.
  if (const uint8_t refused = CheckCandidate(candidate, &modifier)) return refused;
  KV_JITTER* item = modifier;
  // A class byte of 0 fits any weapon; otherwise one shared bit is enough. An item with 0x03 fits
  // a weapon with 0x06, through bit 0x02, but not one with 0x04.
  if (item->classByte != 0 && (item->classByte & classByte) == 0) return ERROR_BAD_MODIFIER_TARGET;
  KV_JITTER* top = nullptr;
  if (const uint8_t refused = CheckSwap(candidate, &top)) return refused;
  if (!(modifier->scopeMask & (1u << OBJECT_TYPE_WEAPON))) return ERROR_BAD_MODIFIER_TARGET;

  KV_REFERENCE container = FindObject(_Container);
  KV_JITTER* holder = Resolved(container);
  if (!holder) {
    KERNEL_LOG("ERROR weapon container " << _Container << " unresolved!");
    return ERROR_GENERAL;
  }
  const uint16_t holderType = holder->GetId().GetType();
  // Only avatars have a limit on room here; with any other resolved holder the modifier is
  // accepted at this point.
  if ((holderType == OBJECT_TYPE_PLAYER || holderType == OBJECT_TYPE_GHOST) && OverfillsAvatar(holder, *item))
    return ERROR_INVENTORY_FULL;
  return RESULT_OK;
}

uint8_t KV_WEAPON::CanUnembed() {
  if (_Container.GetType() != OBJECT_TYPE_BUILDING) return KV_JITTER::CanUnembed();
  KV_REFERENCE container = FindObject(_Container);
  const auto* building = dynamic_cast<const KV_BUILDING*>(Resolved(container));
  // A turret keeps its weapon. A building that cannot be resolved does not block removal.
  return building && building->_building_type == kTurret ? ERROR_WRONG_CONTAINER : RESULT_OK;
}

void KV_WEAPON::DismantleContent(KV_REFERENCE item, intptr_t flag) {
  // A nonzero flag leaves everything as it is.
  if (flag) return;
  KV_REFERENCE modifier = ModifierToDismantle(item);
  auto* m = AsJitter(modifier);
  if (!m) return;
  KV_REFERENCE container = FindObject(_Container);
  if (_Container.GetType() == OBJECT_TYPE_REGION) {
    // On the playfield the modifier is only listed with the region; it stays installed and built.
    if (auto* region = dynamic_cast<KV_RESOLVABLE*>(container.Get())) region->AddSecondaryContent(m->GetId());
    return;
  }
  // A holder that is not known takes nothing; the modifier still comes out, unbuilt.
  if (KV_JITTER* holder = AsJitter(container)) holder->ContainAndNotify(modifier);
  RemoveContentAndNotify(modifier);
  m->SetBuilt(0);
  m->changed = 1;
}
