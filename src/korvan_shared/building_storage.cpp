// What a placed building holds: stored objects counted in bulk units, the mounted weapon,
// transium in wells and silos (linked to the region's total), units in the paddock, objects
// thrown out of it, and the spotter tower's accuracy bonus.
#include <cstdint>
#include <vector>

#include "korvan_shared/building.h"
#include "korvan_shared/building_support.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/transium_units.h"
#include "korvan_shared/content_item.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/result_code.h"
#include "korvan_shared/rover.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

namespace {

// One unit of bulk stands for this much transium: GetTransiumSpace multiplies the bulk by it to
// find how much of the capacity is taken.
constexpr uint32_t kUnitsOfTransium = 50;
// A store accepts up to this much more transium than its space, cut to the space.
constexpr uint32_t kTransiumSlack = 4;
// Above this amount AddTransium writes a log line; the amount is then handled like any smaller
// one.
constexpr uint32_t kLargeTransiumAmount = 150;
constexpr double kDropMass = 5.0;

// The headings (radians) and launch velocities an object thrown out of a building takes; the
// server's drop messages name them by index.
constexpr double kHeadingTable[KV_BUILDING::kDropHeadings] = {
    0,
    0.3926990816987,
    0.7853981633974483,
    1.178097245096,
    1.5707963267948966,
    1.963495408494,
    2.356194490192,
    2.748893571891,
    3.141592653589793,
    3.534291735289,
    3.926990816987,
    4.319689898686,
    4.712388980385,
    5.105088062083,
    5.497787143782,
    5.890486225481,
};
// DropObject uses entry 0 for every object; the other entries are reached through
// ChooseDropMotion.
const VECTOR4D kVelocityTable[KV_BUILDING::kDropVelocities] = {
    {1500, 0, 500, 1}, {1500, 0, 600, 1}, {1500, 0, 700, 1}, {1500, 0, 800, 1},
    {1000, 0, 500, 1}, {1000, 0, 600, 1}, {1000, 0, 700, 1}, {1000, 0, 800, 1},
};
// A random drop uses only the first velocities.
constexpr uint32_t kRandomVelocities = 4;

void BuildingStorageNotifySet(KV_SET& set) { HELD_OBJECTS::NotifyChange(set); }

bool IsStore(uint8_t type) { return type == BUILDING_TRANSIUM_WELL || type == BUILDING_TRANSIUM_SILO; }

// The object type a factory or the nerve center accepts as its product; 0 for none, and whether
// the factory's corporation must allow it.
struct PRODUCT_RULE {
  // CanContain refuses the object on 0 but skips the type comparison on OBJECT_TYPE_INVALID, so
  // the two values must stay distinct.
  uint16_t object_type;
  bool corporation_check;
};
PRODUCT_RULE ProductRule(uint8_t building_type) {
  switch (building_type) {
    case BUILDING_NERVE_CENTER: return {OBJECT_TYPE_BUILDING, false};
    case BUILDING_ARMOR_FACTORY: return {OBJECT_TYPE_ARMOR, true};
    case BUILDING_GEAR_FACTORY: return {OBJECT_TYPE_GEAR, true};
    case BUILDING_RESEARCH_FACILITY: return {OBJECT_TYPE_MODIFIER, true};
    case BUILDING_ROVER_YARD: return {OBJECT_TYPE_ROVER, true};
    case BUILDING_WAREHOUSE: return {OBJECT_TYPE_INVALID, false};  // anything
    case BUILDING_WEAPON_PLANT: return {OBJECT_TYPE_WEAPON, true};
    default: return {0, false};
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Storage

uint8_t KV_BUILDING::CanContain(const KV_REFERENCE& reference, intptr_t product) {
  // A building still under construction holds nothing, so this test comes before the object is
  // even looked up.
  if (!built_in || buildTimer != 0.0f) return ERROR_NOT_BUILT;
  KV_JITTER* object = Resolved(reference);
  if (!object) return ERROR_GENERAL;
  const uint16_t type = object->GetId().GetType();
  int64_t needed = 0;
  // An object whose built_in equals `product` is judged by the building's product rule, any other
  // by the storage rules below. contain and CanEmbed pass 0, so for them the product rule applies
  // to objects whose built_in is 0.
  if (product == object->built_in) {
    const PRODUCT_RULE rule = ProductRule(_building_type);
    if (rule.object_type == 0 || (rule.object_type != OBJECT_TYPE_INVALID && rule.object_type != type))
      return ERROR_GENERAL;
    // The check binds only when the object's prototype names a corporation; id 0 passes
    // everywhere. A building without a prototype counts as corporation 0 and so refuses every
    // product that names one.
    if (rule.corporation_check && object->prototype && object->prototype->corporation_id != 0 &&
        object->prototype->corporation_id != (prototype ? prototype->corporation_id : 0))
      return ERROR_NEEDS_FACILITY_CONTROL;
    // A product takes one unit whatever its own bulk is, unlike the stored goods below, which
    // count their bulk or their transium units.
    needed = _bulk + 1;
  } else if (_building_type == BUILDING_WAREHOUSE) {
    if (type == OBJECT_TYPE_BUILDING || type == OBJECT_TYPE_ROVER) return ERROR_GENERAL;
    needed = type == OBJECT_TYPE_TRANSIUM ? _bulk + TransiumUnits(static_cast<uint32_t>(object->GetTransium()))
                                          : _bulk + object->bulk;
  } else if (IsStore(_building_type)) {
    if (type != OBJECT_TYPE_TRANSIUM) return ERROR_GENERAL;
    needed = _bulk + TransiumUnits(static_cast<uint32_t>(object->GetTransium()));
  } else {
    return ERROR_GENERAL;
  }
  // Without a prototype the capacity is 0, so anything that needs a unit is refused. Filling the
  // store exactly is allowed: with capacity 20 a need of 20 passes and 21 answers
  // ERROR_INVENTORY_FULL.
  const int64_t capacity = prototype ? prototype->inventory_capacity : 0;
  return needed > capacity ? ERROR_INVENTORY_FULL : RESULT_OK;
}

// Tests an amount of transium against the space left, without the slack that AddTransium grants,
// and changes nothing in the stock.
uint8_t KV_BUILDING::CanContainTransium(uint32_t amount) {
  if (!IsStore(_building_type)) {
    KERNEL_LOG("silos and wells are the only buildings which can contain transium");
    return ERROR_GENERAL;
  }
  const int32_t space = GetTransiumSpace();
  // Compared in 64 bits because the space is signed and the amount is not; a very large amount
  // then stays large instead of turning negative.
  if (static_cast<int64_t>(space) >= amount) return RESULT_OK;
  KERNEL_LOG("too much transium: " << amount << ".  space left: " << space);
  return ERROR_INVENTORY_FULL;
}

// Checks first and stores last, so a refused object is left as it was. It does not announce the
// change of the set; callers that need that go through ContainAndNotify or Admit.
uint8_t KV_BUILDING::contain(const KV_REFERENCE& reference) {
  if (const uint8_t code = CanContain(reference, 0); code != RESULT_OK) return code;
  if (!MayTake(reference)) return ERROR_GENERAL;
  KV_JITTER* object = Resolved(reference);
  if (!object) return ERROR_GENERAL;
  StoreObject(reference);
  return RESULT_OK;
}

// Puts the object into the contents without any check of room or permission. The reference must
// resolve, since the object is used at once; contain and Admit see to that before they call.
void KV_BUILDING::StoreObject(const KV_REFERENCE& reference) {
  KV_JITTER* object = AsJitter(reference);
  object->SetContainer(GetId());
  // A stored object is not an installed one, so the embedded mark is cleared; DropObject later
  // reads it to choose how to take the object out.
  object->SetEmbeddedIn(0);
  if (object->GetOwnerId() != _Owner)
    KERNEL_LOG(object->GetId() << " has owner " << object->GetOwnerId() << " should be " << _Owner);
  if (object->_Corporation != _Corporation)
    KERNEL_LOG(object->GetId() << " has corp " << unsigned{object->_Corporation} << " should be "
                               << unsigned{_Corporation});
  // The insert tells whether the object is new to the set. When it was already there the running
  // count below stays as it is, so storing it twice does not count it twice.
  const bool entered = _contents.Insert(reference).second;
  // This comes after the insert because OwnHeld looks in the contents to decide between its own
  // rule and the base class's. The mismatches logged above are overwritten here.
  OwnHeld(*object);
  if (!CountsWhenSettled())
    RecountHeld();
  else if (entered)
    _bulk += KV_MODIFIER::UnitsHeld(*object);
}

// Gives a stored object this building's owner and corporation; anything not in the contents goes
// to the base class.
void KV_BUILDING::OwnHeld(KV_JITTER& object) {
  // What it installs (its weapon) follows it as a host's installed item does.
  if (!_contents.Contains(object.GetId())) return KV_JITTER::OwnHeld(object);
  object.SetOwnerId(_Owner);
  object.Store(object._Corporation, _Corporation);
}

// An installed item goes to the base class, a stored one into the contents. There is no capacity
// test here, unlike contain.
uint8_t KV_BUILDING::Admit(const KV_REFERENCE& reference, bool installed) {
  if (installed) return KV_JITTER::Admit(reference, true);
  if (!MayTake(reference)) return ERROR_GENERAL;
  // A reference that does not resolve yet is still entered in the set; without an object there is
  // no owner to set and no bulk to add. LoadHeld skips such members when it counts.
  if (Resolved(reference))
    StoreObject(reference);
  else
    _contents.Insert(reference);
  BuildingStorageNotifySet(_contents);
  return RESULT_OK;
}

// Adds up the load from scratch: the building's own transium in units, the units of each stored
// object, and the modifiers inside installed objects. It changes nothing, so it may be called at
// any time; RecountHeld writes the result to _bulk.
int32_t KV_BUILDING::LoadHeld() const {
  // Transium counts only once built_in is set; before that the stock adds nothing to the load.
  int32_t load = built_in ? TransiumUnits(_transium) : 0;
  for (const KV_REFERENCE& member : _contents) {
    const KV_JITTER* object = AsJitter(member);
    if (!object) continue;
    load += KV_MODIFIER::UnitsHeld(*object);
  }
  // An installed object's own bulk is left out and only the modifiers it carries are added.
  // AfterTakingOut subtracts the same figure when such an object leaves, so the two must stay in
  // step.
  for (const KV_REFERENCE& member : _embedded)
    if (const KV_JITTER* object = AsJitter(member)) load += KV_MODIFIER::BulkOfModifiersIn(*object);
  return load;
}

// Brings _bulk in line with LoadHeld and notifies only on a real difference, so needless calls
// cost a count but send no change.
void KV_BUILDING::RecountHeld() {
  const int32_t load = LoadHeld();
  if (load == _bulk) return;
  _bulk = load;
  Notify();
}

uint8_t KV_BUILDING::ContainAndNotify(const KV_REFERENCE& reference) {
  const uint8_t code = contain(reference);
  if (code == RESULT_OK) BuildingStorageNotifySet(_contents);
  return code;
}

// The load is counted again from what it holds, whatever the change; while a message is read, the
// change counts until its end, when the recount comes.
void KV_BUILDING::AdjustBulk(int8_t amount) {
  if (CountsWhenSettled())
    _bulk += amount;
  else
    RecountHeld();
}

// ---------------------------------------------------------------------------------------------
// The mounted weapon

KV_REFERENCE KV_BUILDING::FindMountedWeapon() const {
  // Walks the whole set instead of stopping at the first weapon, so that a second one gets logged;
  // the last weapon found is the one returned. Weapons that do not resolve are passed over, and an
  // empty reference means there is none.
  KV_REFERENCE found;
  for (const KV_REFERENCE& member : _embedded) {
    if (member.GetId().GetType() != OBJECT_TYPE_WEAPON || !Resolved(member)) continue;
    if (found) KERNEL_LOG("more than one weapon found embedded in building!");
    found = member;
  }
  return found;
}

// Answers only for BUILDING_TURRET; a chaos turret gets an empty reference here although IsTurret
// counts it. The reference found is kept in _weapon and searched for again only when it no longer
// resolves.
KV_REFERENCE KV_BUILDING::GetWeapon() {
  if (_building_type != BUILDING_TURRET) return KV_REFERENCE();
  if (!Resolved(_weapon)) _weapon = FindMountedWeapon();
  return _weapon;
}

// ---------------------------------------------------------------------------------------------
// Installed modifiers

namespace {

// The target flags of a modifier: it may go on a building, a rover, a weapon.
constexpr uint16_t kTargetsBuilding = 1u << OBJECT_TYPE_BUILDING;
constexpr uint16_t kTargetsRover = 1u << OBJECT_TYPE_ROVER;
constexpr uint16_t kTargetsWeapon = 1u << OBJECT_TYPE_WEAPON;
// The answer that sends a modifier to the mounted weapon instead.
constexpr uint8_t kForTheWeaponInstead = 23;

bool IsTurret(uint8_t type) { return type == BUILDING_TURRET || type == BUILDING_CHAOS_TURRET; }

}  // namespace

// Tests in order: construction finished, the candidate itself, room for what it would displace,
// the mounted weapon, then the target flags. The first refusal is the answer, so moving a step
// changes which code a caller sees.
uint8_t KV_BUILDING::CanEmbed(const KV_REFERENCE& reference, intptr_t) {
  if (buildTimer != 0.0f) return ERROR_NOT_BUILT;
  KV_MODIFIER* modifier = nullptr;
  if (const uint8_t refused = CheckModifierCandidate(*this, reference, &modifier)) return refused;
  // A modifier that displaces the first installed object (one not built into the building) needs
  // storage for it.
  if (!_embedded.IsEmpty() && _embedded.begin()->GetId() != reference.GetId()) {
    // Only the first installed object is considered as displaced. The room test treats it as an
    // incoming stored object, so a full building refuses the modifier even where the modifier
    // itself would fit.
    const KV_REFERENCE first = *_embedded.begin();
    const KV_JITTER* installed = AsJitter(first);
    if (!installed || installed->builtin_in == 0)
      if (const uint8_t refused = CanContain(first, 0)) return refused;
  }
  // The weapon is asked before the target flags are read. A modifier the weapon accepts is
  // therefore redirected there even if its flags would also allow the building.
  if (IsTurret(_building_type) && GetWeaponForModifier(reference)) return kForTheWeaponInstead;
  const uint16_t targets = modifier->scopeMask;
  if (!(targets & kTargetsBuilding)) return ERROR_BAD_MODIFIER_TARGET;
  // A modifier that also fits rovers or weapons goes only on turrets; other buildings take
  // modifiers that target neither.
  if ((targets & (kTargetsRover | kTargetsWeapon)) && !IsTurret(_building_type)) return ERROR_BAD_MODIFIER_TARGET;
  return RESULT_OK;
}

// Looks only at the first installed object and lets that weapon's own CanEmbed decide. An empty
// reference covers every other case: not a modifier, nothing installed, no weapon in first place,
// or a weapon that refuses.
KV_REFERENCE KV_BUILDING::GetWeaponForModifier(const KV_REFERENCE& modifier) {
  if (modifier.GetId().GetType() != OBJECT_TYPE_MODIFIER || _embedded.IsEmpty()) return KV_REFERENCE();
  const KV_REFERENCE first = *_embedded.begin();
  KV_JITTER* weapon = AsJitter(first);
  if (!weapon || first.GetId().GetType() != OBJECT_TYPE_WEAPON) return KV_REFERENCE();
  return weapon->CanEmbed(modifier, 0) == RESULT_OK ? first : KV_REFERENCE();
}

uint8_t KV_BUILDING::EmbedAndNotify(const KV_REFERENCE& item) {
  const uint8_t code = Embed(item);
  if (code == RESULT_OK) BuildingStorageNotifySet(_embedded);
  return code;
}

// Objects built into the building cannot be taken out and are refused before the base class
// touches anything. On success the load and the weapon kept at hand are brought up to date.
uint8_t KV_BUILDING::RemoveContent(const KV_REFERENCE& item) {
  const KV_JITTER* object = Resolved(item);
  if (!object || object->builtin_in) return ERROR_GENERAL;
  const uint8_t result = KV_JITTER::RemoveContent(item);
  if (result == RESULT_OK) AfterTakingOut(item);
  return result;
}

// Must follow every removal from the installed set that goes past RemoveContent, as LetGo does;
// otherwise _bulk and _weapon still speak of the object that left.
void KV_BUILDING::AfterTakingOut(const KV_REFERENCE& item) {
  // The modifiers of what it installed leave its load.
  if (!CountsWhenSettled())
    RecountHeld();
  else if (const KV_JITTER* object = AsJitter(item))
    _bulk -= KV_MODIFIER::BulkOfModifiersIn(*object);
  // The mounted weapon it keeps at hand would keep a weapon that left it alive.
  if (_weapon.Get() == item.Get()) _weapon = nullptr;
}

// Releases an object whether it is installed, stored or both: the installed set is handled first,
// then Uncontain runs in every case. Unlike RemoveContent it also lets built-in objects go.
void KV_BUILDING::LetGo(const KV_REFERENCE& item) {
  const KV_REFERENCE held = item;  // a set's reference may be the last one
  if (_embedded.Contains(held.GetId())) {
    TakeOut(held);
    AfterTakingOut(held);
    BuildingStorageNotifySet(_embedded);
    Notify();
  }
  Uncontain(held);
}

uint8_t KV_BUILDING::RemoveContentAndNotify(const KV_REFERENCE& item) {
  const uint8_t code = RemoveContent(item);
  if (code == RESULT_OK) BuildingStorageNotifySet(_embedded);
  return code;
}

// The object's owner does the dismantling, and nothing changes if the owner is gone or refuses.
// Only an object stored in a warehouse is then marked unbuilt here.
void KV_BUILDING::Unbuild(const KV_REFERENCE& reference) {
  KV_JITTER* object = Resolved(reference);
  if (!built_in || !object || !object->IsBuilt()) return;
  KV_JITTER* owner = Resolved(FindObject(object->GetOwnerId()));
  if (!owner || owner->DismantleObject(reference) != RESULT_OK) return;
  if (_building_type != BUILDING_WAREHOUSE || !_contents.Contains(reference.GetId())) return;
  object->SetBuilt(0);
  object->changed = 1;
  // The object gives up its own content too, which can change the units it counts for; the recount
  // therefore has to come after this call.
  object->DismantleContent(KV_REFERENCE(), 0);
  RecountHeld();
}

// Moves an installed modifier into the building's own storage and marks it unbuilt. The helper
// picks the modifier from the installed set; if its answer does not resolve, nothing happens.
void KV_BUILDING::DismantleContent(KV_REFERENCE reference, intptr_t) {
  const KV_REFERENCE modifier = ModifierToDismantleFrom(*this, _embedded, reference);
  KV_JITTER* object = Resolved(modifier);
  if (!object) return;
  // Taken out before it is stored, so the object is not in both sets. The local reference keeps it
  // alive between the two steps.
  RemoveContentAndNotify(modifier);
  ContainAndNotify(modifier);
  object->SetBuilt(0);
  object->changed = 1;
}

// ---------------------------------------------------------------------------------------------
// Throwing objects out

bool KV_BUILDING::ValidDropMotion(uint32_t heading, uint32_t velocity) {
  // Both indexes must pass before the tables are read, because they can come from a message. Both
  // are unsigned, so no test for negative values is needed.
  return heading < kDropHeadings && velocity < kDropVelocities;
}

// Sets an object's heading and velocity from a code, or at random when the code is 0, and returns
// the code used. The low 16 bits are the heading and the high bits the velocity: 131075 is 3 + 2 *
// 65536, so heading 3 (1.178 radians) and velocity 2 (1500, 0, 700).
uint32_t KV_BUILDING::ChooseDropMotion(const KV_REFERENCE& reference, uint32_t code) {
  KV_JITTER* object = AsJitter(reference);
  if (!object) return 0;
  uint32_t h = 0, s = 0;
  if (code == 0) {
    h = static_cast<uint32_t>(platform::crt_rand()) % kDropHeadings;
    s = static_cast<uint32_t>(platform::crt_rand()) % kRandomVelocities;
  } else {
    h = code & 0xffff;
    s = code >> 16;
    if (!ValidDropMotion(h, s)) {
      KERNEL_LOG("DROP: drop motion " << code << " names no drop heading and velocity; refused");
      return 0;
    }
  }
  // The heading is absolute here, while DropObject adds it to the building's own orientation.
  object->orientation.y = kHeadingTable[h];
  object->velocity = kVelocityTable[s];
  return h | (s << 16);
}

// Throws an object out at the building's place and hands it to the region. The weapon, heading and
// holder tests come first, so a refused call leaves the object unchanged.
void KV_BUILDING::DropObject(const KV_REFERENCE& reference, uint32_t heading) {
  KV_JITTER* object = Resolved(reference);
  if (!object) return;
  if (object->GetId().GetType() == OBJECT_TYPE_WEAPON && object->IsBuilt() && object->embedded_in) return;
  if (!ValidDropMotion(heading, 0)) {
    KERNEL_LOG("DROP: drop heading " << heading << " names no drop heading; refused");
    return;
  }
  // The object may lie in the building itself or one level deeper, inside something the building
  // contains; the removal has to be asked of that direct holder.
  KV_JITTER* holder = this;
  if (object->GetContainerId() != GetId()) {
    holder = Resolved(FindObject(object->GetContainerId()));
    if (!holder || holder->GetContainerId() != GetId()) return;
  }
  if (buildTimer == 0.0f) {
    // An installed object leaves through the notifying removal and then has its container cleared;
    // a stored one leaves through Uncontain.
    if (object->embedded_in) {
      holder->RemoveContentAndNotify(reference);
      object->SetContainerId(KV_OBJECT_ID());
    } else {
      holder->Uncontain(reference);
    }
  }
  object->RefreshModel(object->built_in);
  object->LoadCollision();
  object->position = position;
  // The object starts above the building's position by the building's height, so it leaves from
  // the top.
  object->position.z += height;
  object->orientation = orientation;
  object->orientation.y += kHeadingTable[heading];
  object->velocity = kVelocityTable[0];
  object->mass = kDropMass;
  object->onGround = 0;
  object->SyncSceneObject();
  // Position and orientation have to be final by now, because the body is placed in the collision
  // context at the point given here.
  building_support::PlaceBody(*object, object->position);
  KV_REFERENCE regionReference;
  if (KV_REGION* region = building_support::CurrentRegionOf(*this, &regionReference)) {
    object->SetContainerId(region->GetId());
    region->Insert(reference);
  }
  // The building becomes the owner of what it threw out. Landed is called only when a region was
  // found to put the object in.
  object->SetOwnerId(GetId());
  if (regionReference) object->Landed();
  object->MarkChanged();
}

// ---------------------------------------------------------------------------------------------
// Transium

int32_t KV_BUILDING::GetTransiumSpace() {
  // The bulk counts started units as whole ones, so the unused part of the last unit is added
  // back. With capacity 1000, 120 transium and a bulk of 3, 150 is used, the rest is 20, and the
  // space is 1000 + 30 - 150 = 880.
  if (!IsStore(_building_type)) return 0;
  if (_bulk < 0) _bulk = 0;
  const int64_t used = int64_t{kUnitsOfTransium} * _bulk;
  // Other goods or a lowered capacity can leave more used than there is; the answer is then 0
  // instead of a negative space.
  if (int64_t{_transium_capacity} < used) return 0;
  const uint32_t rest = _transium % kUnitsOfTransium;
  const int64_t space = int64_t{_transium_capacity} + (rest ? kUnitsOfTransium - rest : 0) - used;
  return static_cast<int32_t>(space & 0xffff);
}

// Sets the amount and notifies, but touches neither the bulk nor the region's total; ChangeStock
// is the way to keep all three in step.
void KV_BUILDING::SetTransium(int32_t amount) {
  _transium = static_cast<uint32_t>(amount);
  Notify();
}

// The stock changes by `delta`; the bulk follows the whole units and the region's total the
// amount.
void KV_BUILDING::ChangeStock(int64_t delta) {
  // The sum is taken in 64 bits so a negative delta works on the unsigned stock. Callers make sure
  // the stock covers what is taken: UseTransium compares first.
  _transium = static_cast<uint32_t>(int64_t{_transium} + delta);
  // The recount reads the new stock, so it must follow the assignment.
  RecountHeld();
  MarkChanged();
  if (KV_REGION* region = building_support::CurrentRegionOf(*this, nullptr)) {
    if (delta > 0)
      region->IncreaseStoredTransium(static_cast<uint32_t>(delta));
    else
      region->DecreaseStoredTransium(static_cast<uint32_t>(-delta));
  }
}

// Refuses negative amounts and unbuilt buildings, then adds what fits. RESULT_OK does not promise
// that the whole amount was stored, because it may have been cut to the space.
uint8_t KV_BUILDING::AddTransium(int32_t amount) {
  if (amount < 0) return ERROR_GENERAL;
  uint32_t n = static_cast<uint32_t>(amount);
  if (n > kLargeTransiumAmount) KERNEL_LOG("Adding large transium amount to " << GetId() << " amount: " << n);
  if (!built_in) {
    KERNEL_LOG("attempting to add transium to an unbuilt building");
    return ERROR_NOT_BUILT;
  }
  const uint32_t space = static_cast<uint32_t>(GetTransiumSpace());
  // With 48 left, an amount of 50 is within 48 + 4 and is cut to 48 below, while 53 is refused
  // whole.
  if (n > space + kTransiumSlack) {
    if (n != 5) KERNEL_LOG("adding too much transium to building");
    return ERROR_INVENTORY_FULL;
  }
  if (n > space) n = space;
  ChangeStock(n);
  return RESULT_OK;
}

// A store pays from its own stock or not at all: with 30 in stock and 50 wanted, the region is
// asked for the full 50 and the 30 stay. Other buildings draw on the region at once, and fail
// without one.
uint8_t KV_BUILDING::UseTransium(int32_t amount) {
  if (amount < 0) return ERROR_GENERAL;
  const uint32_t n = static_cast<uint32_t>(amount);
  KV_REGION* region = building_support::CurrentRegionOf(*this, nullptr);
  if (IsStore(_building_type)) {
    if (static_cast<uint32_t>(GetTransium()) < n) return region ? region->UseTransium(n, 0) : ERROR_GENERAL;
    ChangeStock(-int64_t{n});
    return RESULT_OK;
  }
  if (!region) return ERROR_GENERAL;
  const bool turret = _building_type == BUILDING_TURRET || _building_type == BUILDING_CHAOS_TURRET;
  return region->UseTransium(n, turret ? 2 : 0);
}

// ---------------------------------------------------------------------------------------------
// The paddock

bool KV_BUILDING::EnterPaddock(const KV_REFERENCE& reference) {
  // An object already in the paddock is refused here, before the load is added, so it cannot be
  // counted twice. Unbuilt objects do not enter.
  KV_JITTER* object = Resolved(reference);
  if (!object || !object->IsBuilt() || _paddock_objects.Contains(object->GetId())) return false;
  if (_building_type == BUILDING_NERVE_CENTER &&
      (_Corporation == object->_Corporation || _Corporation == 5 || _Corporation == 7))
    _paddock_load += object->bulk + static_cast<uint32_t>(object->GetBulk());
  _paddock_objects.Insert(reference);
  // The link is kept on both sides, the set here and the object's own reference, and both sides
  // announce the change.
  object->paddock = KV_REFERENCE(this);
  object->Notify();
  Notify();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The maintained flag and the spotter tower's bonus

void KV_BUILDING::Maintain() {
  KV_JITTER::Maintain();
  if (_building_type == BUILDING_SPOTTER_TOWER) ApplySpotterBonus(true);
}

void KV_BUILDING::Unmaintain() {
  KV_JITTER::Unmaintain();
  if (_building_type == BUILDING_SPOTTER_TOWER) ApplySpotterBonus(false);
}

// Adds the tower's accuracy to the region's buildings and to the rovers of the region's
// corporation, or takes it away again. The two passes cancel out only while the tower's accuracy
// and the objects reached stay the same between them.
void KV_BUILDING::ApplySpotterBonus(bool on) {
  KV_REGION* region = building_support::CurrentRegionOf(*this, nullptr);
  if (!region) return;
  region->spotter_bonus = on ? static_cast<uint8_t>(accuracy) : 0;
  if (accuracy == 0) return;
  const int step = on ? accuracy : -accuracy;
  // Works on a copy of the region's list, so the walk does not depend on the set staying unchanged
  // while accuracies are set.
  const std::vector<KV_REFERENCE> objects(region->objects.begin(), region->objects.end());
  for (const KV_REFERENCE& member : objects) {
    KV_JITTER* object = Resolved(member);
    // The tower does not raise itself: its accuracy is the size of the bonus, and changing it
    // would spoil the later removal.
    if (!object || object == this) continue;
    const uint16_t type = object->GetId().GetType();
    const bool takes = type == OBJECT_TYPE_BUILDING ||
                       (type == OBJECT_TYPE_ROVER && object->_Corporation == region->corporation);
    if (takes) object->SetAccuracy(static_cast<int8_t>(object->accuracy + step));
  }
}
