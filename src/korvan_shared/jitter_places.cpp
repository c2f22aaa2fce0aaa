// Where a playfield object lies, and the one way it goes from one place to another: on the region's
// ground, in a set of a holder, or nowhere. Every move the server makes (a record, a holder's list,
// a pick-up, a transfer, a dismantle into a holder) and every way back from a refused move go
// through MoveTo, so that an object lies in one place whatever route moved it, and its container,
// installed flag, world presence, values and its holders' figures follow the place it ends in.
#include <algorithm>
#include <vector>

#include "korvan_datatype/holder_check.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/context.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/region.h"
#include "shared_kernel/kernel.h"

namespace {

KV_REGION* CurrentRegionOfPlaces(const KV_JITTER& object, KV_REFERENCE* reference) {
  KV_CONTEXT* context = object.GetContext();
  if (!context) return nullptr;
  *reference = context->CurrentRegion();
  return dynamic_cast<KV_REGION*>(reference->Get());
}

// The holder's figures are counted again, and those of the holder it lies in (which counts what
// its items install): at the end of the message being read, or at once.
void RecountLater(KV_JITTER* holder) {
  if (!holder) return;
  if (HELD_OBJECTS::Open()) {
    HELD_OBJECTS::Touch(*holder);
    return;
  }
  holder->RecountHeld();
  if (KV_JITTER* keeper = AsJitter(holder->HolderNow())) keeper->RecountHeld();
}

}  // namespace

KV_JITTER::PLACE KV_JITTER::Ground() const {
  KV_CONTEXT* context = GetContext();
  return PLACE{context ? context->CurrentRegion().GetId() : KV_OBJECT_ID(), false};
}

KV_REFERENCE KV_JITTER::HolderNow() const {
  const PLACE at = PlaceNow();
  return at.IsNowhere() || at == Ground() ? KV_REFERENCE() : FindObject(at.holder);
}

std::vector<KV_REFERENCE> KV_JITTER::HoldersAbove() const {
  std::vector<KV_REFERENCE> above;
  for (KV_REFERENCE holder = HolderNow(); holder && above.size() <= HOLDER_CHECK::kDeepest;) {
    const KV_JITTER* keeper = AsJitter(holder);
    if (!keeper) break;
    above.push_back(holder);
    holder = keeper->HolderNow();
  }
  return above;
}

bool KV_JITTER::LiesWithin(const KV_JITTER& holder) const {
  const std::vector<KV_REFERENCE> above = HoldersAbove();
  return std::any_of(above.begin(), above.end(), [&holder](const KV_REFERENCE& r) { return r.Get() == &holder; });
}

KV_JITTER::PLACE KV_JITTER::PlaceNow() const {
  KV_CONTEXT* context = GetContext();
  const KV_OBJECT_BASE* region = context ? context->CurrentRegion().Get() : nullptr;
  for (const KV_OBJECT_BASE* holder : Holders()) {
    if (holder == this) continue;
    if (holder == region) return PLACE{holder->GetId(), false};
    const auto* keeper = dynamic_cast<const KV_JITTER*>(holder);
    if (!keeper) continue;
    const KV_SET* sets[kMostHeldSets] = {};
    const int count = keeper->HeldSets(sets);
    for (int i = 0; i < count; ++i) {
      if (!keeper->IsPlace(*sets[i]) || !sets[i]->Contains(GetId())) continue;
      const KV_SET* installed = const_cast<KV_JITTER*>(keeper)->GetContentSet();
      return PLACE{keeper->GetId(), installed && installed->Contains(GetId())};
    }
  }
  return PLACE{};
}

bool KV_JITTER::HeldBy(const KV_JITTER& holder) const {
  const KV_SET* sets[kMostHeldSets] = {};
  const int count = holder.HeldSets(sets);
  for (int i = 0; i < count; ++i)
    if (holder.IsPlace(*sets[i]) && sets[i]->Contains(GetId())) return true;
  return false;
}

bool KV_JITTER::EquippedOn(KV_JITTER& host) const {
  const KV_SET* installed = host.GetContentSet();
  return installed && installed->Contains(GetId());
}

uint8_t KV_JITTER::EnterNamedHolder(KV_JITTER& holder, bool installed, bool notify) {
  const KV_REFERENCE self(this);
  if (installed) return notify ? holder.EmbedAndNotify(self) : holder.Embed(self);
  return notify ? holder.ContainAndNotify(self) : holder.contain(self);
}

uint8_t KV_JITTER::MoveTo(const PLACE& place, ENTRY entry, bool notify, bool log_refusal) {
  const KV_REFERENCE self(this);
  const PLACE from = PlaceNow();
  if (from == place) return RESULT_OK;
  KV_REFERENCE regionReference;
  KV_REGION* region = CurrentRegionOfPlaces(*this, &regionReference);
  const bool toGround = region && !place.IsNowhere() && place.holder == region->GetId();
  KV_REFERENCE target;
  KV_JITTER* holder = nullptr;
  uint8_t result = RESULT_OK;
  if (!place.IsNowhere() && !toGround) {
    target = FindObject(place.holder);
    holder = AsJitter(target);
    if (IsAvatarType(GetId().GetType())) {
      KERNEL_LOG("ERROR: avatar " << GetId() << " stands in the region; no holder takes it");
      return ERROR_GENERAL;
    }
    // A move by the rules needs a resolved holder; a holder's own list is its own word, whatever
    // state it is in. A holder within this object never takes it.
    const bool fit = holder && holder != this && (entry == ENTRY::kAsListed || Resolved(target)) && holder->MayTake(self);
    if (!fit) result = ERROR_GENERAL;
  }
  KV_REFERENCE before = from.IsNowhere() || from.holder == regionReference.GetId() ? KV_REFERENCE() : FindObject(from.holder);
  KV_JITTER* previous = AsJitter(before);
  if (result == RESULT_OK) {
    // The holder it lies in lets it go for the move, with what it added there.
    if (previous) previous->LetGo(self);
    if (toGround) {
      region->Insert(self);
    } else if (holder) {
      result = entry == ENTRY::kAsListed ? holder->Admit(self, place.installed)
                                         : EnterNamedHolder(*holder, place.installed, notify);
      // An answer of success with the object in none of the holder's sets took nothing.
      if (result == RESULT_OK && !HeldBy(*holder)) result = ERROR_GENERAL;
    }
  }
  if (result == RESULT_OK) {
    // Taken from the ground: the region lets it go now, as a pick-up does; it is the holder's.
    if (!toGround && region && from.holder == region->GetId() && region->objects.Contains(GetId())) {
      region->Remove(self);
      if (holder) SetContainerId(holder->GetId());
    }
    RecountLater(previous);
    RecountLater(holder);
    FollowPlace(true);
    return RESULT_OK;
  }
  if (log_refusal)
    KERNEL_LOG("ERROR: " << place.holder << " does not take " << GetId() << " (result " << unsigned{result}
                         << "); it stays where it was");
  // Back where it lay: the holder that let it go takes it back as it had it.
  if (previous && !HeldBy(*previous)) {
    _Container = previous->GetId();
    const uint8_t back = previous->Admit(self, from.installed);
    if (back != RESULT_OK || !HeldBy(*previous)) {
      KERNEL_LOG("ERROR: " << previous->GetId() << " does not take " << GetId() << " back (result " << unsigned{back}
                           << "); it lies on the ground");
      position = previous->position;
      if (region) region->Insert(self);
    }
  }
  RecountLater(previous);
  FollowPlace(true);
  return result == RESULT_OK ? ERROR_GENERAL : result;
}

void KV_JITTER::FollowPlace(bool fresh) {
  const PLACE at = PlaceNow();
  const bool ground = !at.IsNowhere() && at == Ground();
  // An avatar stands in the region whatever is named; its own code places it there.
  if (IsAvatarType(GetId().GetType())) {
    if (ground) SetContainerId(at.holder);
    return;
  }
  const bool installed = !at.IsNowhere() && !ground && at.installed;
  if (ground) {
    SetContainerId(at.holder);
    SetEmbeddedIn(0);
    if (fresh && GetState() == kResolved) StandOnGround();
  } else {
    if (!at.IsNowhere()) {
      SetContainerId(at.holder);
      SetEmbeddedIn(installed ? 1 : 0);
    }
    LeaveWorld();
  }
  // Values move between resolved objects only: a holder not resolved (its data asked for again)
  // has them settled as it resolves.
  if (GetState() != kResolved) return;
  KV_JITTER* holder = Resolved(HolderNow());
  FollowOwner();
  if (installed && !holder) return;
  if (installed && fresh) KeepMaintained(*holder);
  const uint16_t type = GetId().GetType();
  if (AddsValues(type)) {
    if (installed)
      Mount();
    else
      Unmount();
  } else if (installed && fresh && type == OBJECT_TYPE_WEAPON) {
    Mount();
  }
  // What is installed in it passes its shares on to the holder it lies in now.
  KV_MODIFIER::ReShareOf(*this);
}

void KV_JITTER::KeepMaintained(KV_JITTER& holder) {
  // A modifier installed on an item is maintained with the item.
  const uint16_t type = holder.GetId().GetType();
  const bool item = type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_ARMOR;
  const KV_JITTER* keeper = item && holder.embedded_in ? Resolved(holder.HolderNow()) : &holder;
  if (!keeper || !keeper->MaintainsInstalled() || (keeper != &holder && !holder.maintained)) return;
  if (!maintained) Maintain();
  const uint16_t own = GetId().GetType();
  if (own != OBJECT_TYPE_WEAPON && own != OBJECT_TYPE_ARMOR) return;
  if (KV_JITTER* modifier = Resolved(GetModifier()); modifier && !modifier->maintained) modifier->Maintain();
}

void KV_JITTER::FollowOwner() {
  if (GetState() != kResolved) return;
  if (KV_JITTER* keeper = Resolved(HolderNow()); keeper && keeper != this) keeper->OwnHeld(*this);
}

void KV_JITTER::OwnHeld(KV_JITTER& object) {
  const PLACE at = PlaceNow();
  if (at.IsNowhere() || at == Ground()) return;
  object.SetOwnerId(GetOwnerId());
  object.Store(object._Corporation, _Corporation);
}

// A building, built or a kit, stands where it lands: its body, and its squares when built.
void KV_JITTER::Landed() { FollowPlace(GetId().GetType() == OBJECT_TYPE_BUILDING); }

void KV_JITTER::ReleaseHeld() {
  const PLACE ground = Ground();
  if (ground.IsNowhere()) return;
  VECTOR4D at = position;
  for (const KV_REFERENCE& holder : HoldersAbove())
    if (const KV_JITTER* keeper = AsJitter(holder)) at = keeper->position;
  const KV_SET* sets[kMostHeldSets] = {};
  const int count = HeldSets(sets);
  std::vector<KV_REFERENCE> held;
  for (int i = 0; i < count; ++i)
    if (IsPlace(*sets[i])) held.insert(held.end(), sets[i]->begin(), sets[i]->end());
  for (const KV_REFERENCE& member : held) {
    KV_JITTER* object = AsJitter(member);
    if (!object || object == this || !object->HeldBy(*this)) continue;
    object->position.x = at.x;
    object->position.y = at.y;
    object->MoveTo(ground, ENTRY::kAsListed, true, false);
  }
}

void KV_JITTER::RecountHolder() { RecountLater(AsJitter(HolderNow())); }

bool KV_JITTER::CountsWhenSettled() {
  if (!HELD_OBJECTS::Open()) return false;
  HELD_OBJECTS::Touch(*this);
  return true;
}

void KV_JITTER::StandOnGround() {
  if (TakesPlaceByRecord()) PlaceOnPlayfield();
}

void KV_JITTER::SettleOwnPlace() {
  const HELD_OBJECTS alone;
  HELD_OBJECTS::NoteRecord(*this, true);
}

uint8_t KV_JITTER::EndOwnMove(const KV_REFERENCE& item, const KV_JITTER& taker, uint8_t result, bool was_installed) {
  KV_JITTER* object = Resolved(item);
  if (!object || (result == RESULT_OK && object->HeldBy(taker))) return result;
  if (result == RESULT_OK) result = ERROR_GENERAL;
  KERNEL_LOG("ERROR: " << taker.GetId() << " does not take " << item.GetId() << " (result " << unsigned{result}
                       << "); it stays where it was");
  const KV_REFERENCE keep(item);  // the way back may let go of the last other reference
  if (!object->HeldBy(*this)) {
    object->_Container = GetId();
    Admit(item, was_installed);
  }
  RecountLater(this);
  object->FollowPlace(true);
  return result;
}
