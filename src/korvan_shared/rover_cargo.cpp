// KV_ROVER: its cargo, what it installs, its transium stock, and who pays for what the rover does.
#include <numbers>
#include <algorithm>
#include <cmath>
#include <string>

#include "korvan_shared/building_support.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/result_code.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/team.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

namespace {

// Either capability lets the rover stock transium. Carrying objects asks for more: CanContain
// insists on kCarrier, so a rover with kLeech alone can hold transium but no cargo.
constexpr uint32_t kHoldsTransium = KV_ROVER::kCarrier | KV_ROVER::kLeech;

void NotifyMembers(KV_SET& set) { HELD_OBJECTS::NotifyChange(set); }

// A rover with no prototype has capacity 0, so the room checks below refuse whatever needs a unit
// or more.
int32_t CapacityOf(const KV_JITTER& rover) {
  const PROTOTYPE* p = rover.GetPrototype();
  return p ? p->inventory_capacity : 0;
}

}  // namespace

// Answers with 0 (ERROR_NONE) when the object fits, otherwise with the reason it does not. builtAs
// is the built state the caller allows for: an object already in that state needs one unit, one in
// another state needs its bulk. contain passes 0, so a built item of bulk 4 needs 4 units and an
// unbuilt one needs 1.
uint8_t KV_ROVER::CanContain(const KV_REFERENCE& reference, intptr_t builtAs) {
  if (!IsBuilt() || buildTimer != 0.0f) return ERROR_NOT_BUILT;
  KV_JITTER* object = Resolved(reference);
  if (!object || !(capabilities & kCarrier)) return ERROR_GENERAL;
  int32_t room = 1;
  if (object->built_in != static_cast<uint8_t>(builtAs)) {
    switch (reference.GetId().GetType()) {
      case OBJECT_TYPE_BUILDING:
        KERNEL_LOG("rovers can't contain built buildings");
        return ERROR_INVENTORY_FULL;
      case OBJECT_TYPE_ROVER:
        KERNEL_LOG("rovers can't contain built rovers");
        return ERROR_INVENTORY_FULL;
      case OBJECT_TYPE_TRANSIUM:
        if (!(capabilities & kHoldsTransium)) return ERROR_GENERAL;
        room = object->bulk;
        break;
      default:
        room = object->bulk;
    }
  }
  // Filling the hold exactly is allowed: with capacity 10 and carriedBulk 7, an object needing 3
  // units fits and one needing 4 does not.
  return carriedBulk + room > CapacityOf(*this) ? ERROR_INVENTORY_FULL : ERROR_NONE;
}

// The whole amount must fit here, with none of the small tolerance that AddTransium gives.
uint8_t KV_ROVER::CanContainTransium(uint32_t amount) {
  if (!(capabilities & kHoldsTransium)) return ERROR_GENERAL;
  const int32_t space = GetTransiumSpace();
  // The space is negative when the rover is overloaded, so its sign is tested before the cast;
  // cast first, a negative space would read as a huge one.
  if (space >= 0 && amount <= static_cast<uint32_t>(space)) return ERROR_NONE;
  KERNEL_LOG("too much transium: " << amount << ".  space left: " << space);
  return ERROR_INVENTORY_FULL;
}

// Checks the room and then the right to take the object before Carry changes anything. It does not
// tell the members of the set; ContainAndNotify adds that on success.
uint8_t KV_ROVER::contain(const KV_REFERENCE& reference) {
  MarkChanged();
  if (const uint8_t result = CanContain(reference, 0)) return result;
  KV_JITTER* object = Resolved(reference);
  if (!object || !MayTake(reference)) return ERROR_GENERAL;
  Carry(*object, reference);
  return ERROR_NONE;
}

// Takes the object in without checking room or permission, which is the caller's job: contain
// checks both, Admit checks MayTake alone.
void KV_ROVER::Carry(KV_JITTER& carried, const KV_REFERENCE& reference) {
  carried.SetContainerId(GetId());
  OwnHeld(carried);
  // Insert reports whether the entry is new. Taking in an object that is already held must not add
  // its units a second time when the load is adjusted by difference; the full recount needs no
  // such guard.
  const bool entered = containedItems.Insert(reference).second;
  if (!CountsWhenSettled())
    RecountLoad();
  else if (entered)
    carriedBulk += KV_MODIFIER::UnitsHeld(carried);
}

// Hands the rover's owner and _Corporation to what it holds. A weapon or armor passes them on to
// the first object in its own content set, so the item and its modifier do not end up with
// different owners.
void KV_ROVER::OwnHeld(KV_JITTER& object) {
  object.SetOwnerId(GetOwnerId());
  object.Store(object._Corporation, _Corporation);
  const uint16_t type = object.GetId().GetType();
  if (type != OBJECT_TYPE_WEAPON && type != OBJECT_TYPE_ARMOR) return;
  if (KV_SET* installed = object.GetContentSet(); installed && !installed->IsEmpty()) {
    if (KV_JITTER* modifier = Resolved(*installed->begin())) {
      modifier->SetOwnerId(GetOwnerId());
      modifier->Store(modifier->_Corporation, _Corporation);
    }
  }
}

uint8_t KV_ROVER::ContainAndNotify(const KV_REFERENCE& reference) {
  const uint8_t result = contain(reference);
  if (result == ERROR_NONE) NotifyMembers(containedItems);
  return result;
}

// Takes an object out of the cargo and its units out of the load. The object's container id is
// left as it was, so the caller has to give it a new holder. An unresolved object stays in the
// set, since its units could not be counted out.
void KV_ROVER::Uncontain(const KV_REFERENCE& reference) {
  KV_JITTER* object = Resolved(reference);
  if (!object) {
    KERNEL_LOG(GetId() << " error removing " << reference.GetId() << " is unresolved");
    return;
  }
  if (!containedItems.Contains(reference.GetId())) {
    KERNEL_LOG(GetId() << " error removing " << reference.GetId() << " not found in containedItems");
    return;
  }
  containedItems.Erase(reference.GetId());
  CountCarriedOut(*object);
  NotifyMembers(containedItems);
  KERNEL_LOG(GetId() << " removing " << reference.GetId() << " from containedItems");
}

// The load is counted again from what it holds, whatever the change; while a message is read, the
// change counts until its end, when the recount comes.
void KV_ROVER::AdjustBulk(int8_t delta) {
  if (CountsWhenSettled())
    carriedBulk += delta;
  else
    RecountLoad();
}

void KV_ROVER::CountCarriedOut(const KV_JITTER& object) {
  if (CountsWhenSettled())
    carriedBulk -= KV_MODIFIER::UnitsHeld(object);
  else
    RecountLoad();
}

// Negative amounts become 0. Unlike ChangeTransium, this sets the stock without recounting
// carriedBulk.
void KV_ROVER::SetTransium(int32_t amount) {
  transium = static_cast<uint32_t>(std::max<int32_t>(amount, 0));
  Notify();
}

// Transium is stored 50 to a unit of load, and the result is in transium, not units. carriedBulk
// already counts the stock, so what is free in a started unit is added back. With capacity 10, 120
// transium and carriedBulk 3: 500 + 30 - 150 = 380, and 120 + 380 fills the 500 exactly. An
// overloaded rover gives a negative result.
int32_t KV_ROVER::GetTransiumSpace() {
  if (!(capabilities & kHoldsTransium)) return 0;
  const int32_t started = static_cast<int32_t>(transium % 50);
  return CapacityOf(*this) * 50 + (started ? 50 - started : 0) - carriedBulk * 50;
}

// Amounts below 0 are refused: the stock would wrap and the load with it.
uint8_t KV_ROVER::AddTransium(int32_t amount) {
  if (amount < 0) return ERROR_GENERAL;
  if (!IsBuilt()) KERNEL_LOG("attempting to add transium to an unbuilt rover");
  const int32_t space = GetTransiumSpace();
  // An amount up to 4 over the space is accepted and cut to fit, and the surplus is lost. With
  // space 2, adding 5 stores 2 and succeeds, while adding 7 is refused. With space 0, adding 5 is
  // refused without a log line.
  if (amount > space + 4) {
    if (amount != 5) KERNEL_LOG("adding too much transium to building");
    return ERROR_INVENTORY_FULL;
  }
  // The space can be below 0 here, so the cut amount is held at 0; a negative one would shrink the
  // stock.
  if (amount > space) amount = std::max(space, 0);
  if (amount > 5) KERNEL_LOG("adding " << amount << " TUs.  space: " << space);
  ChangeTransium(transium + static_cast<uint32_t>(amount));
  return ERROR_NONE;
}

// Pays in full or not at all. The sign is tested first because a negative amount cast to unsigned
// would compare as a very large one.
uint8_t KV_ROVER::SpendTransium(int32_t amount) {
  if (amount < 0 || transium < static_cast<uint32_t>(amount)) return ERROR_INSUFFICIENT_TRANSIUM;
  ChangeTransium(transium - static_cast<uint32_t>(amount));
  return ERROR_NONE;
}

// Sets the stock and then recounts, because the stock is part of the load. RecountLoad notifies
// when the load moves, and a change within a started unit may not move it, so the rover is marked
// changed in either case.
void KV_ROVER::ChangeTransium(uint32_t amount) {
  transium = amount;
  RecountLoad();
  MarkChanged();
}

// Looks for a payer in a fixed order: the team, then the current region if it has the same owner
// as the rover, then the owner itself. A rover owned by a region pays nothing. When no payer
// resolves, the rover drops its target and retreats.
uint8_t KV_ROVER::UseTransium(int32_t amount) {
  const KV_OBJECT_ID& owner = GetOwnerId();
  if (owner.GetType() == OBJECT_TYPE_REGION) {
    KERNEL_LOG("ERROR: Rover " << GetId() << " has an owner of " << owner);
    return ERROR_NONE;
  }
  if (team) return team->UseTransium(amount);
  if (KV_REGION* region = building_support::CurrentRegionOf(*this, nullptr)) {
    // An operator present as a ghost is the same player.
    KV_OBJECT_ID first = region->owner_id;
    if (first.GetType() == OBJECT_TYPE_GHOST) first = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, first.number, first.GetTag());
    if (first == owner && amount >= 0) return region->UseTransium(static_cast<uint32_t>(amount), 1);
  }
  if (KV_JITTER* payer = Resolved(FindObject(owner))) return payer->UseTransium(amount);
  target = nullptr;
  // The orders are reset once, on the change to retreat. Further unpaid calls find the order
  // already set and do not restart it.
  if (order != kOrderRetreat) {
    standingOrder = order = kOrderRetreat;
    ResetOrders();
  }
  return ERROR_GENERAL;
}

// Sets the object's heading and throw and returns them packed, heading in the low 16 bits and
// throw in the high 16. Heading 5 with throw 2 gives 2 * 65536 + 5 = 131077. Passing 0 asks for a
// random pair; DropObject, by contrast, reads 0 as heading 0 with throw 0.
uint32_t KV_ROVER::ChooseDropMotion(const KV_REFERENCE& reference, uint32_t indices) {
  KV_JITTER* object = AsJitter(reference);
  if (!object) return 0;
  uint32_t heading = 0, speed = 0;
  if (indices == 0) {
    heading = static_cast<uint32_t>(platform::crt_rand()) % 16;
    speed = static_cast<uint32_t>(platform::crt_rand()) % 4;
  } else {
    heading = indices & 0xffff;
    speed = indices >> 16;
    // The server's indices name one of the 16 headings and 4 throws; others are refused.
    if (heading >= 16 || speed >= 4) {
      KERNEL_LOG("DROP: drop motion " << indices << " names no heading and throw; refused");
      return 0;
    }
  }
  object->orientation.y = COMPASS_HEADINGS[heading];
  object->velocity = DROP_VELOCITIES[speed];
  return heading | speed << 16;
}

namespace {

constexpr uint16_t kScopeRover = 0x08, kScopeWeapon = 0x10, kScopeArmor = 0x40;
// It is not 0, so Embed treats it as a refusal and hands it back to its caller without installing
// anything.
constexpr uint8_t kForTheItemInstead = 23;  // install the modifier on the weapon or armor instead
constexpr char kWeaponNeedsArmor[] = "your rover's weapon must be removed to remove armor with firm points\n";

uint16_t RoverCargoScopeOf(const KV_JITTER& object) {
  const PROTOTYPE* p = object.GetPrototype();
  return p ? p->scope_to_mod : 0;
}

bool OwnedByLocalPlayer(const KV_JITTER& object) { return local_player && object.GetOwnerId() == local_player.GetId(); }

// The installed object of the type, resolved, other than `except`.
KV_JITTER* OtherInstalled(KV_ROVER& rover, uint16_t type, const KV_REFERENCE& except) {
  KV_REFERENCE found = rover.FindContentOfType(type);
  KV_JITTER* object = Resolved(found);
  return object && found.GetId() != except.GetId() ? object : nullptr;
}

// Whether the armor carries firm points that the installed weapon needs.
bool WeaponNeedsArmor(KV_ROVER& rover, const KV_JITTER& armor) {
  if (armor.firmpoints == 0) return false;
  KV_JITTER* weapon = Resolved(rover.FindContentOfType(OBJECT_TYPE_WEAPON));
  // Compares the firm points left without the armor with what the weapon needs. For a rover at 6
  // with armor giving 3, a weapon needing 4 is held back, since 6 - 3 is less than 4. A weapon
  // needing 3 is not.
  return weapon && rover.firmpoints - armor.firmpoints < weapon->firmpoints;
}

// Names the refusal for a weapon whose class is a single known bit; a class of 0 or a mix of bits
// gets the general error.
uint8_t NoWeaponsOfClass(uint8_t weaponClass) {
  switch (weaponClass) {
    case 1: return ERROR_NO_BALLISTIC_WEAPONS;
    case 2: return ERROR_NO_BEAM_WEAPONS;
    case 4: return ERROR_NO_FLAME_WEAPONS;
    default: return ERROR_GENERAL;
  }
}

}  // namespace

// Checks whether an item may be installed without changing anything. Where an item of the same
// type is already installed, the old one has to fit in the cargo, so the answer comes from
// CanContain. A rover without kCarrier can therefore fill an empty place but not swap.
uint8_t KV_ROVER::CanEmbed(const KV_REFERENCE& reference, intptr_t) {
  if (!IsBuilt() || buildTimer != 0.0f) return ERROR_NOT_BUILT;
  KV_JITTER* object = Resolved(reference);
  if (!object) {
    KERNEL_LOG("object " << reference.GetId() << " unresolved");
    return ERROR_GENERAL;
  }
  if (!object->IsBuilt()) return ERROR_NOT_BUILT;
  // Items owned by a region are free to take; an item with another owner must share the rover's.
  if (!(object->GetOwnerId() == GetOwnerId()) && object->GetOwnerId().GetType() != OBJECT_TYPE_REGION)
    return ERROR_WRONG_OWNER;
  KV_JITTER* replaced = nullptr;
  switch (reference.GetId().GetType()) {
    case OBJECT_TYPE_WEAPON: {
      if (firmpoints == 0) return ERROR_GENERAL;
      if (firmpoints < object->firmpoints) return ERROR_INSUFFICIENT_FIRMPOINTS;
      const uint8_t weaponClass = object->classByte & 0x0f;
      // The low four bits are class flags, and weapon and rover must share one. A class 2 weapon
      // on a rover with flags 5 (1 and 4) shares none and is refused.
      if (!(weaponClass & classByte & 0x0f)) return NoWeaponsOfClass(weaponClass);
      replaced = OtherInstalled(*this, OBJECT_TYPE_WEAPON, reference);
      if (replaced) {
        const uint8_t result = CanContain(KV_REFERENCE(replaced), 0);
        KERNEL_LOG("testing for canContain " << replaced->GetId() << " returns " << unsigned{result});
        return result;
      }
      return ERROR_NONE;
    }
    case OBJECT_TYPE_MODIFIER: {
      const uint16_t scope = RoverCargoScopeOf(*object);
      if (!(scope & kScopeRover)) {
        // A modifier that does not fit the rover itself may still fit an installed weapon or
        // armor. The caller is told so only if one of them accepts it now.
        if ((scope & (kScopeWeapon | kScopeArmor)) && GetWeaponForModifier(reference)) return kForTheItemInstead;
        return ERROR_BAD_MODIFIER_TARGET;
      }
      replaced = OtherInstalled(*this, OBJECT_TYPE_MODIFIER, reference);
      return replaced ? CanContain(KV_REFERENCE(replaced), 0) : ERROR_NONE;
    }
    case OBJECT_TYPE_ARMOR: {
      if (!(RoverCargoScopeOf(*object) & kScopeRover)) return ERROR_GENERAL;
      replaced = OtherInstalled(*this, OBJECT_TYPE_ARMOR, reference);
      if (!replaced) return ERROR_NONE;
      // Swapping armor first takes the old piece off, so the old piece must not be holding up the
      // weapon, whatever the new one would add.
      if (WeaponNeedsArmor(*this, *replaced)) return ERROR_INSUFFICIENT_FIRMPOINTS;
      return CanContain(KV_REFERENCE(replaced), 0);
    }
    default:
      return ERROR_GENERAL;
  }
}

// Installs an item after CanEmbed agrees. An installed item of the same type is taken out and
// moved to the cargo first, so its values have left the rover before Equip adds the new ones.
uint8_t KV_ROVER::Embed(const KV_REFERENCE& reference) {
  const uint8_t allowed = CanEmbed(reference, 0);
  KV_JITTER* object = Resolved(reference);
  if (allowed) {
    if (allowed == ERROR_INSUFFICIENT_FIRMPOINTS && reference.GetId().GetType() == OBJECT_TYPE_ARMOR &&
        OwnedByLocalPlayer(*this))
      GameServices().PrintGameMessage(kWeaponNeedsArmor, 0);
    return allowed;
  }
  if (!object || !MayTake(reference)) return ERROR_GENERAL;
  if ((capabilities & kCarrier) && !object->IsBuilt()) {
    KERNEL_LOG("ROVER PICKUP: Mule attempting to embed unbuilt object.");
    return contain(reference);
  }
  if (KV_JITTER* replaced = OtherInstalled(*this, reference.GetId().GetType(), reference);
      replaced && replaced->IsBuilt()) {
    const KV_REFERENCE old(replaced);
    RemoveContent(old);
    // The room is asked for again because taking the old item out has changed the load since
    // CanEmbed looked.
    if (const uint8_t result = CanContain(old, 0)) {
      KERNEL_LOG(GetId() << " returned " << unsigned{result} << ". can contain " << old.GetId());
      return result;
    }
    ContainAndNotify(old);
  }
  MarkChanged();
  Equip(*object, reference);
  return ERROR_NONE;
}

// Does the installing itself, with no checks; Embed and Admit come here after theirs. The item's
// bulk joins the rover's own bulk, while the load gains just the units of the item's modifiers.
// TakeOffEquipped undoes these steps, so a change to one needs its match in the other.
void KV_ROVER::Equip(KV_JITTER& installed, const KV_REFERENCE& reference) {
  KV_JITTER* object = &installed;
  object->SetContainerId(GetId());
  const bool entered = embeddedItems.Insert(reference).second;
  object->SetEmbeddedIn(1);
  Store(bulk, static_cast<uint8_t>(bulk + object->bulk));
  if (object->movement != 0) Store(movement, static_cast<uint16_t>(movement + object->movement));
  object->Maintain();
  const uint16_t type = reference.GetId().GetType();
  if (type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_ARMOR)
    if (KV_JITTER* modifier = Resolved(object->GetModifier())) modifier->Maintain();
  OwnHeld(*object);
  // Installed, an armor or a modifier adds its values to the rover; an installed item's modifiers
  // pass their shares on.
  if (AddsValues(type)) object->Mount();
  KV_MODIFIER::ReShareOf(*object);
  // The units of its modifiers join the load.
  const bool later = CountsWhenSettled();
  if (!later)
    RecountLoad();
  else if (entered)
    carriedBulk += KV_MODIFIER::BulkOfModifiersIn(*object);
  Notify();
  object->Notify();
  if (!later) RecomputeSpeed();
}

// Enters an object on the word of the caller: MayTake is asked, but neither room, class nor firm
// points are. An unresolved reference is just put in the set, with no owner, load or values
// applied, so that the membership is known.
uint8_t KV_ROVER::Admit(const KV_REFERENCE& reference, bool installed) {
  if (!MayTake(reference)) return ERROR_GENERAL;
  KV_SET& set = installed ? embeddedItems : containedItems;
  if (KV_JITTER* object = Resolved(reference)) {
    if (installed) {
      Equip(*object, reference);
    } else {
      Carry(*object, reference);
    }
  } else {
    set.Insert(reference);
  }
  NotifyMembers(set);
  return ERROR_NONE;
}

// Counts the load from nothing: the transium of a built rover, the units of its cargo, and the
// modifiers inside installed items. The bulk of the installed items is absent because it belongs
// to the rover's bulk.
int32_t KV_ROVER::LoadHeld() const {
  int32_t load = built_in ? TransiumUnits(transium) : 0;
  for (const KV_REFERENCE& member : containedItems)
    if (const KV_JITTER* object = AsJitter(member)) load += KV_MODIFIER::UnitsHeld(*object);
  for (const KV_REFERENCE& member : embeddedItems)
    if (const KV_JITTER* object = AsJitter(member)) load += KV_MODIFIER::BulkOfModifiersIn(*object);
  return load;
}

void KV_ROVER::RecountLoad() {
  const int32_t load = LoadHeld();
  if (load == carriedBulk) return;
  carriedBulk = load;
  Notify();
}

// Rebuilds load, bulk and speed from what is held, replacing values kept up by adding and
// subtracting. The notice comes last, when the three agree.
void KV_ROVER::RecountHeld() {
  const int32_t load = LoadHeld();
  bool changed = load != carriedBulk;
  carriedBulk = load;
  // Its bulk is its own and what it installs.
  if (prototype) {
    int32_t own = prototype->bulk;
    for (const KV_REFERENCE& member : embeddedItems)
      if (const KV_JITTER* object = Resolved(member)) own += object->bulk;
    // Bulk is kept in eight bits, so the sum is cut the same way before comparing. A sum of 260 is
    // stored as 4; compared uncut, it would look changed on each call.
    changed = changed || bulk != static_cast<uint8_t>(own);
    bulk = static_cast<uint8_t>(own);
  }
  RecomputeSpeed();
  if (changed) Notify();
}

// Takes an installed item out without placing it anywhere or notifying the set; the caller finds
// it a new holder.
uint8_t KV_ROVER::RemoveContent(const KV_REFERENCE& reference) {
  if (embeddedItems.IsEmpty()) return ERROR_GENERAL;
  const auto entry = embeddedItems.Find(reference.GetId());
  if (entry == embeddedItems.end()) return ERROR_GENERAL;
  KV_JITTER* object = Resolved(*entry);
  if (!object) return ERROR_GENERAL;
  // The weapon holds its armor in place only while the rover has hit points, so a destroyed rover
  // can give up its items in any order.
  if (GetHitPoints() > 0 && reference.GetId().GetType() == OBJECT_TYPE_ARMOR && WeaponNeedsArmor(*this, *object)) {
    if (OwnedByLocalPlayer(*this)) GameServices().PrintGameMessage(kWeaponNeedsArmor, 0);
    return ERROR_INSUFFICIENT_FIRMPOINTS;
  }
  TakeOffEquipped(*object, *entry);
  return ERROR_NONE;
}

void KV_ROVER::TakeOffEquipped(KV_JITTER& object, const KV_REFERENCE& entry) {
  const KV_REFERENCE keep = entry;  // the set's reference may be the last one
  StopSound(1);
  // Taken out, an armor or modifier takes its values back from the rover it is still held by.
  if (AddsValues(keep.GetId().GetType())) object.Unmount();
  object.Unmaintain();
  object.SetEmbeddedIn(0);
  Store(bulk, static_cast<uint8_t>(bulk - object.bulk));
  if (object.movement != 0) Store(movement, static_cast<uint16_t>(movement - object.movement));
  // The entry goes before the shares and the load are worked out again, because LoadHeld walks
  // this set and would still count the item's modifiers.
  embeddedItems.Erase(keep.GetId());
  // Its modifiers' shares leave the rover with it, and their units its load.
  KV_MODIFIER::ReShareOf(object);
  if (CountsWhenSettled()) {
    carriedBulk -= KV_MODIFIER::BulkOfModifiersIn(object);
  } else {
    RecountLoad();
    RecomputeSpeed();
  }
  // The holder this rover lies in counts its bulk and the modifiers it installs.
  RecountHolder();
}

// Removes an object from wherever the rover holds it, installed or carried. It asks nothing about
// firm points, unlike RemoveContent, and does nothing for an object in neither set.
void KV_ROVER::LetGo(const KV_REFERENCE& reference) {
  KV_JITTER* object = AsJitter(reference);
  if (!object) return;
  if (const auto entry = embeddedItems.Find(reference.GetId()); entry != embeddedItems.end()) {
    TakeOffEquipped(*object, *entry);
    NotifyMembers(embeddedItems);
    Notify();
  }
  if (containedItems.Contains(reference.GetId())) {
    containedItems.Erase(reference.GetId());
    CountCarriedOut(*object);
    NotifyMembers(containedItems);
  }
}

// Gives the first installed weapon or armor that would accept the modifier, as judged by the
// item's own CanEmbed, or an empty reference if none does.
KV_REFERENCE KV_ROVER::GetWeaponForModifier(const KV_REFERENCE& modifier) {
  if (modifier.GetId().GetType() != OBJECT_TYPE_MODIFIER) return KV_REFERENCE();
  for (const KV_REFERENCE& member : embeddedItems) {
    const uint16_t type = member.GetId().GetType();
    if (type != OBJECT_TYPE_WEAPON && type != OBJECT_TYPE_ARMOR) continue;
    if (KV_JITTER* item = AsJitter(member); item && item->CanEmbed(modifier, 0) == ERROR_NONE) return member;
  }
  return KV_REFERENCE();
}

// Works out the speed from the prototype and the installed items; cargo does not slow the rover.
// With prototype movement 100, 4 firm points and bulk 10, the rover carries 40, so installed bulk
// of 10 costs a quarter: 100 - 25 = 75. Without a prototype, movement is left as it stands.
int16_t KV_ROVER::RecomputeSpeed() {
  if (!prototype) return 0;
  double m = prototype->movement;
  double load = 0;
  for (const KV_REFERENCE& member : embeddedItems) {
    KV_JITTER* item = AsJitter(member);
    if (!item) continue;
    // A weapon's own movement is left out, though its modifier's still counts on the next line.
    if (member.GetId().GetType() != OBJECT_TYPE_WEAPON) m += item->movement;
    if (KV_JITTER* modifier = Resolved(item->GetModifier())) m += modifier->movement;
    load += item->bulk;
  }
  // Without firm points or bulk on the prototype nothing carries the load: the speed is m.
  const double carried = static_cast<double>(prototype->firmpoints) * prototype->bulk;
  const double speed = carried > 0 ? m - std::trunc(load / carried * m) : m;
  // A heavy load on few firm points slows beyond what the speed holds.
  const auto value = platform::truncate_held<int16_t>(speed);
  Store(movement, static_cast<uint16_t>(value));
  return value;
}

uint8_t KV_ROVER::CanReady(const KV_REFERENCE& reference) {
  if (!containedItems.Contains(reference.GetId())) return ERROR_GENERAL;
  KV_JITTER* object = Resolved(reference);
  const int32_t share = object ? object->bulk : 0;
  // The item's bulk is lifted off the load for the test, since installing it frees that room for
  // the item it replaces. With capacity 10, a full load of 10 and two items of bulk 3, the old one
  // fits at 7 + 3. The share goes back whatever the result, so the check leaves the load
  // unchanged.
  carriedBulk -= share;
  const uint8_t result = CanEmbed(reference, 0);
  carriedBulk += share;
  return result;
}

void KV_ROVER::Ready(const KV_REFERENCE& reference) {
  if (CanReady(reference)) return;
  // Between Uncontain and EmbedAndNotify neither set holds the object, so this reference keeps it
  // alive.
  const KV_REFERENCE keep(reference);
  Uncontain(reference);
  EndOwnMove(reference, *this, EmbedAndNotify(reference), false);
}

uint8_t KV_ROVER::CanUnready(const KV_REFERENCE& reference) {
  KV_JITTER* object = Resolved(reference);
  if (!object || !(capabilities & kCarrier)) return ERROR_GENERAL;
  if (!embeddedItems.Contains(reference.GetId())) return ERROR_GENERAL;
  // While installed, the item's bulk is in the rover's bulk and not in carriedBulk, so it is added
  // in full here.
  if (CapacityOf(*this) < carriedBulk + object->bulk) return ERROR_INVENTORY_FULL;
  if (reference.GetId().GetType() == OBJECT_TYPE_ARMOR && WeaponNeedsArmor(*this, *object))
    return ERROR_INSUFFICIENT_FIRMPOINTS;
  return ERROR_NONE;
}

void KV_ROVER::Unready(const KV_REFERENCE& reference) {
  const uint8_t result = CanUnready(reference);
  if (result == ERROR_NONE) {
    const KV_REFERENCE keep(reference);
    // The item enters the cargo only once it has really come out; otherwise it would stand in both
    // sets.
    if (RemoveContentAndNotify(reference) == RESULT_OK) EndOwnMove(reference, *this, ContainAndNotify(reference), true);
  } else if (result == ERROR_INSUFFICIENT_FIRMPOINTS && OwnedByLocalPlayer(*this)) {
    GameServices().PrintGameMessage("The weapon must be removed first\n", 0);
  }
}

namespace {


// The object laid into the current region from the rover: fresh model, pose and collision, above
// the rover, falling and spinning, held by the region and owned by the rover.
void ThrowIntoRegion(KV_ROVER& rover, KV_JITTER& object, const KV_REFERENCE& reference, const VECTOR4D& bodyAt) {
  object.RefreshModel(object.built_in);
  object.SetScenePose(VECTOR4D(0, 0, 0, 1), object.orientation);
  object.LoadCollision();
  object.position = rover.position;
  object.position.z += rover.GetHeight();
  object.mass = 5.0;
  // The divisor runs from 1 to 10, so it is not 0 and the object turns about each axis.
  object.spinRate.x = (2.0 * std::numbers::inv_pi) / (platform::crt_rand() % 10 + 1);
  object.spinRate.y = (2.0 * std::numbers::inv_pi) / (platform::crt_rand() % 10 + 1);
  object.spinRate.z = (2.0 * std::numbers::inv_pi) / (platform::crt_rand() % 10 + 1);
  object.onGround = 0;
  object.SyncSceneObject();
  KV_CONTEXT* context = rover.GetContext();
  if (COLLISION_CONTEXT* collision = context ? context->CollisionContext() : nullptr) collision->Place(object.body, bodyAt);
  KV_REFERENCE region;
  KV_REGION* current = building_support::CurrentRegionOf(rover, &region);
  object.SetContainerId(region.GetId());
  if (current) current->Insert(reference);
  object.SetOwnerId(rover.GetId());
  if (current) object.Landed();
  KERNEL_LOG("container is now " << object.GetContainerId());
}

}  // namespace

// Throws the object with the orientation and velocity it already has, such as those set by
// ChooseDropMotion. It does not take the object out of the rover's sets; DropObject does that and
// sets the motion too.
void KV_ROVER::ReleaseObject(const KV_REFERENCE& reference) {
  KV_JITTER* object = AsJitter(reference);
  if (!object) return;
  const VECTOR4D& v = object->velocity;
  KERNEL_LOG("dropping " << reference.GetId() << " yaw: " << std::to_string(object->orientation.y) << " velocity: <"
                         << std::to_string(v.x) << ", " << std::to_string(v.y) << ", " << std::to_string(v.z) << ">");
  VECTOR4D above = position;
  above.z += GetHeight();
  ThrowIntoRegion(*this, *object, reference, above);
}

void KV_ROVER::DropObject(const KV_REFERENCE& reference, uint32_t indices) {
  KV_JITTER* object = AsJitter(reference);
  if (!object) return;
  const uint32_t heading = indices & 0xffff, speed = indices >> 16;
  if (heading >= 16 || speed >= 4) {
    KERNEL_LOG("DROP: drop motion " << indices << " names no heading and throw; refused");
    return;
  }
  // Only what the rover holds, or what an item it holds holds, is thrown: a drop of an object it
  // does not hold (the same drop sent again, the object already on the ground) changes nothing.
  KV_JITTER* holder = this;
  // The object may lie one level down, such as a modifier in a weapon the rover holds. It is then
  // taken out of that item, which must itself be held by this rover.
  if (!(object->GetContainerId() == GetId())) {
    holder = Resolved(FindObject(object->GetContainerId()));
    if (!holder || !(holder->GetContainerId() == GetId())) {
      KERNEL_LOG("DROP: " << GetId() << " does not hold " << reference.GetId() << "; nothing is dropped");
      return;
    }
  }
  KERNEL_LOG("dropping " << reference.GetId() << " orientation index: " << heading << " velocity index: " << speed);
  if (object->embedded_in) {
    holder->RemoveContentAndNotify(reference);
    object->SetContainerId(KV_OBJECT_ID(OBJECT_TYPE_INVALID, 0));
  } else {
    holder->Uncontain(reference);
  }
  // The heading is relative to the rover: it is added to the way the rover faces.
  object->orientation = orientation;
  object->orientation.y += COMPASS_HEADINGS[heading];
  object->velocity = DROP_VELOCITIES[speed];
  ThrowIntoRegion(*this, *object, reference, position);
}

// Turns a built item in the cargo back to unbuilt. The load is recounted because the built state
// can change the units an item takes, and the item then dismantles its own content.
void KV_ROVER::Unbuild(const KV_REFERENCE& reference) {
  KV_JITTER* object = Resolved(reference);
  if (!object || !object->IsBuilt() || !(capabilities & kCarrier)) return;
  if (!containedItems.Contains(reference.GetId())) return;
  object->SetBuilt(0);
  object->changed = 1;
  RecountLoad();
  object->DismantleContent(KV_REFERENCE(), 0);
}

// Dismantles one installed item. With keep 0 it goes to the cargo, or to the ground if the cargo
// refuses it; with any other value it is simply taken out of the installed set.
void KV_ROVER::DismantleContent(KV_REFERENCE reference, intptr_t keep) {
  KV_JITTER* object = Resolved(reference);
  if (!object) {
    KERNEL_LOG("object not resolved");
    return;
  }
  KERNEL_LOG("embedded object has resolved state");
  if (embeddedItems.IsEmpty()) {
    KERNEL_LOG("embedded list has size zero");
    return;
  }
  KERNEL_LOG("embedded list size is greater than zero");
  if (!embeddedItems.Contains(reference.GetId())) {
    KERNEL_LOG("embedded object not found in embedded list");
    return;
  }
  KERNEL_LOG("embedded item found in embedded list");
  object->SetBuilt(0);
  // Cleared before the drop below, so that DropObject does not take the installed path and
  // subtract the item's bulk a second time.
  object->SetEmbeddedIn(0);
  Store(bulk, static_cast<uint8_t>(bulk - object->bulk));
  object->DismantleContent(KV_REFERENCE(), 0);
  // Its modifier out (with its share), an armor takes the rest of its values back (a modifier
  // all of its own) before it leaves the rover.
  if (AddsValues(reference.GetId().GetType())) object->Unmount();
  object->Unmaintain();
  if (keep == 0) {
    if (CanContain(reference, 0) == ERROR_NONE) ContainAndNotify(reference);
    else DropObject(reference, 0);
  }
  embeddedItems.Erase(reference.GetId());
  // Counted after the erase, so an item moved to the cargo is no longer counted as installed as
  // well.
  RecountLoad();
  RecountHolder();
  NotifyMembers(embeddedItems);
}
