// What the avatar holds: the backpack (`_backpack`), the ready items (`_ready_items`) and the offer
// of a trade or sale (`_offered_items`). The tests answer result codes and change nothing but a
// load discount they always undo; the moves run once the region server has agreed to them.
#include <numbers>
#include <cmath>
#include <cstdint>

#include "korvan_shared/avatar.h"
#include "korvan_shared/context.h"
#include "korvan_shared/game_message.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

const double KV_AVATAR::kDropAngle[KV_AVATAR::kDropAngles] = {
    0,    0.05, -0.05, 0.1,  -0.1, 0.15, -0.15, 0.2,   -0.2, 0.3,  -0.3,  0.4,  -0.4, 0.5,
    -0.5, 0.6,  -0.6,  0.7,  -0.7, 0.75, -0.75, 0.8,   -0.85, 0.9, -0.9,  0.95, -0.95};
const VECTOR4D KV_AVATAR::kDropMotion[KV_AVATAR::kDropMotions] = {
    {750, 0, 225, 1}, {650, 0, 250, 1}, {550, 0, 275, 1}, {450, 0, 300, 1}};

namespace {

constexpr uint8_t kEmbedToReadyItem = 23;
// scope_to_mod bits: armor that may be worn, modifiers for a weapon and for armor.
constexpr uint16_t kWearableArmor = 0x02;
constexpr uint16_t kModifiesWeapon = 0x10;
constexpr uint16_t kModifiesArmor = 0x40;
// An invincible avatar readies weapons only with this many firm points.
constexpr uint8_t kInvincibleFirmPoints = 8;
// A ready weapon with more firm points than this needs the armor's.
constexpr uint8_t kWeaponArmorFirmPoints = 2;
constexpr double kDropLift = 100.0;
constexpr double kUnbuiltDropLift = 250.0;
constexpr int kErrorPriority = 127;
constexpr char kRemoveWeaponFirst[] = "The weapon must be removed or stored first\n";

void AvatarContentsNotifyChanges(KV_SET& set) { HELD_OBJECTS::NotifyChange(set); }

bool IsType(const KV_REFERENCE& reference, uint16_t type) { return reference.GetId().GetType() == type; }

uint16_t ScopeOf(const KV_JITTER& object) {
  const PROTOTYPE* p = object.GetPrototype();
  return p ? p->scope_to_mod : 0;
}

// The avatar's load without one object, for the length of a test.
class BULK_DISCOUNT {
 public:
  BULK_DISCOUNT(KV_AVATAR& avatar, const KV_REFERENCE& object) : avatar_(avatar), units_(KV_AVATAR::BulkOf(object)) {
    avatar_._bulk -= units_;
  }
  ~BULK_DISCOUNT() { avatar_._bulk += units_; }
  BULK_DISCOUNT(const BULK_DISCOUNT&) = delete;
  BULK_DISCOUNT& operator=(const BULK_DISCOUNT&) = delete;

 private:
  KV_AVATAR& avatar_;
  int32_t units_;
};

KV_REGION* RegionOf(const KV_OBJECT_BASE& object) {
  KV_CONTEXT* context = object.GetContext();
  return context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
}

// A loose object's weight and tumble once it leaves a holder.
void SetLoose(KV_JITTER& object) {
  object.mass = object.IsBuilt() ? 5.0 : 1.0;
  object.spinRate.x = (2.0 * std::numbers::inv_pi) / (platform::crt_rand() % 10 + 1);
  object.spinRate.y = (2.0 * std::numbers::inv_pi) / (platform::crt_rand() % 10 + 1);
  object.spinRate.z = (2.0 * std::numbers::inv_pi) / (platform::crt_rand() % 10 + 1);
  object.onGround = 0;
}

void ResetPose(KV_JITTER& object) {
  object.RefreshModel(object.built_in);
  object.SetScenePose(VECTOR4D(0, 0, 0, 1), VECTOR4D(0, 0, 0, 1));
  object.LoadCollision();
}

// The avatar's ready weapon when it is one that needs the armor's firm points (more than 2).
KV_JITTER* HeavyReadyWeapon(KV_AVATAR& avatar) {
  KV_REFERENCE weaponReference = avatar.GetWeapon();
  KV_JITTER* weapon = AsJitter(weaponReference);
  return weapon && weaponReference.GetState() != 0 && weapon->firmpoints > kWeaponArmorFirmPoints ? weapon : nullptr;
}

// Whether a drop motion word names entries of the tables; the word comes from the server.
bool ValidDropWord(uint32_t word) {
  return (word & 0xffff) < KV_AVATAR::kDropAngles && (word >> 16) < KV_AVATAR::kDropMotions;
}

// What came into (`sign` 1) or went from (-1) the backpack or the ready items: its units change
// the load, which is counted again whole (with the movement) at the end of the message being read,
// or at once.
void CountMoved(KV_AVATAR& avatar, const KV_REFERENCE& reference, int sign) {
  if (!avatar.CountsWhenSettled()) {
    avatar.BackpackLoad();
    return;
  }
  if (!IsType(reference, OBJECT_TYPE_HOVERBOARD)) avatar._bulk += sign * KV_AVATAR::BulkOf(reference);
}

// A ready item taken off: it lets the trigger go, takes its values back (an armor), stops being
// kept ready, and its movement leaves the avatar's.
void TakeOffReadyItem(KV_AVATAR& avatar, KV_JITTER& object, const KV_REFERENCE& reference) {
  if (IsType(reference, OBJECT_TYPE_WEAPON)) object.ReleaseTrigger(true);
  // Taken off, an armor (or a modifier the avatar's data had it wear) takes its values back from
  // the avatar it is still held by.
  if (AddsValues(reference.GetId().GetType())) object.Unmount();
  object.Unmaintain();
  object.SetEmbeddedIn(0);
  avatar.Store(avatar.movement, static_cast<uint16_t>(avatar.movement - object.movement));
  avatar._ready_items.Erase(reference.GetId());
  // Its modifiers' shares leave the avatar with it.
  KV_MODIFIER::ReShareOf(object);
  CountMoved(avatar, reference, -1);
}

// Into the backpack, the checks passed: the object and what is attached to it become the
// avatar's.
void Carry(KV_AVATAR& avatar, const KV_REFERENCE& reference) {
  KV_JITTER* object = AsJitter(reference);
  object->SetContainer(avatar.GetId());
  avatar.OwnHeld(*object);
  object->SetEmbeddedIn(0);
  CountMoved(avatar, reference, avatar._backpack.Insert(reference).second ? 1 : 0);
}

// Made ready, the checks passed (and the item it replaces put away): it is kept ready, its
// movement joins the avatar's, a worn armor adds its values and a ready item's modifiers pass
// their shares on.
void Wear(KV_AVATAR& avatar, KV_JITTER& object, const KV_REFERENCE& reference) {
  object.SetEmbeddedIn(1);
  object.SetContainerId(avatar.GetId());
  avatar.OwnHeld(object);
  avatar.Store(avatar.movement, static_cast<uint16_t>(avatar.movement + object.movement));
  object.Maintain();
  CountMoved(avatar, reference, avatar._ready_items.Insert(reference).second ? 1 : 0);
  if (IsType(reference, OBJECT_TYPE_WEAPON) || IsType(reference, OBJECT_TYPE_ARMOR)) {
    KV_SET* contents = object.GetContentSet();
    if (KV_JITTER* installed = contents && !contents->IsEmpty() ? Resolved(*contents->begin()) : nullptr)
      installed->Maintain();
  }
  if (IsType(reference, OBJECT_TYPE_ARMOR)) object.Mount();
  KV_MODIFIER::ReShareOf(object);
}

}  // namespace

uint8_t KV_AVATAR::CanContain(const KV_REFERENCE& reference, intptr_t builtFlag) {
  KV_JITTER* object = Resolved(reference);
  if (!object) return ERROR_GENERAL;
  if (IsType(reference, OBJECT_TYPE_TRANSIUM))
    return GetTransiumSpace() < object->GetTransium() ? ERROR_INVENTORY_FULL : RESULT_OK;
  const KV_OBJECT_ID& owner = object->GetOwnerId();
  if (owner.GetType() == 0) {
    const bool friendly = owner.GetTag() == 0 && (owner.number == _Corporation || owner.number == 5);
    if (!friendly) {
      KERNEL_LOG("you can not contain items in a hostile common area");
      return ERROR_GENERAL;
    }
  }
  const int32_t capacity = prototype ? prototype->inventory_capacity : 0;
  const int32_t load = GetBulk();
  uint16_t room = static_cast<uint16_t>(capacity - load);
  const bool embeddedModifier = IsType(reference, OBJECT_TYPE_MODIFIER) && object->embedded_in &&
                                !(object->GetContainerId() == GetId());
  KV_JITTER* host = embeddedModifier ? Resolved(FindObject(object->GetContainerId())) : nullptr;
  if (embeddedModifier && !AsJitter(FindObject(object->GetContainerId()))) return ERROR_GENERAL;
  if (host && host->GetContainerId() == GetId()) {
    // A modifier taken off the avatar's own weapon or armor: its units are part of the load
    // already, so the room it needs is the room left plus its own.
    room = static_cast<uint16_t>(capacity - load + BulkOf(reference));
  } else if (load >= capacity) {
    return ERROR_INVENTORY_FULL;
  }
  if (object->built_in == static_cast<uint8_t>(builtFlag)) return room < 1 ? ERROR_INVENTORY_FULL : RESULT_OK;
  if (IsType(reference, OBJECT_TYPE_BUILDING) || IsType(reference, OBJECT_TYPE_ROVER)) return ERROR_INVENTORY_FULL;
  const uint16_t containerType = object->GetContainerId().GetType();
  if (IsType(reference, OBJECT_TYPE_MODIFIER) &&
      (containerType == OBJECT_TYPE_WEAPON || containerType == OBJECT_TYPE_ARMOR)) {
    KV_JITTER* itemHost = AsJitter(FindObject(object->GetContainerId()));
    if (!itemHost) return ERROR_GENERAL;
    const uint16_t holderType = itemHost->GetContainerId().GetType();
    if ((holderType == OBJECT_TYPE_PLAYER || holderType == OBJECT_TYPE_GHOST) && itemHost->GetContainerId() == GetId())
      return RESULT_OK;
  }
  return BulkOf(reference) > room ? ERROR_INVENTORY_FULL : RESULT_OK;
}

uint8_t KV_AVATAR::contain(const KV_REFERENCE& reference) {
  if (const uint8_t result = CanContain(reference, 0)) {
    KERNEL_LOG("failure inside KV_AVATAR::contain.  can contain returns " << static_cast<unsigned>(result));
    return result;
  }
  if (!MayTake(reference)) return ERROR_GENERAL;
  Carry(*this, reference);
  return RESULT_OK;
}

uint8_t KV_AVATAR::ContainAndNotify(const KV_REFERENCE& reference) {
  const uint8_t result = contain(reference);
  if (result == RESULT_OK) AvatarContentsNotifyChanges(_backpack);
  return result;
}

void KV_AVATAR::Uncontain(const KV_REFERENCE& reference) {
  if (!Resolved(reference) || !_backpack.Contains(reference.GetId())) return;
  _backpack.Erase(reference.GetId());
  AvatarContentsNotifyChanges(_backpack);
  BackpackLoad();
}

uint8_t KV_AVATAR::CanEmbed(const KV_REFERENCE& reference, intptr_t flag) {
  if (!IsBuilt()) return ERROR_NOT_BUILT;
  KV_JITTER* object = Resolved(reference);
  if (!object) return ERROR_GENERAL;
  if (!object->IsBuilt() && flag == 0) return ERROR_NOT_BUILT;
  if (_reading_packet) return RESULT_OK;
  const int32_t capacity = prototype ? prototype->inventory_capacity : 0;
  if (!(object->GetContainerId() == GetId())) {
    const int32_t extra = object->IsBuilt() ? BulkOf(reference) : 1;
    if (GetBulk() + extra > capacity) return ERROR_INVENTORY_FULL;
  }
  switch (reference.GetId().GetType()) {
    case OBJECT_TYPE_WEAPON: {
      if (object->firmpoints > firmpoints) return ERROR_INSUFFICIENT_FIRMPOINTS;
      if (invincible && firmpoints < kInvincibleFirmPoints) return ERROR_INSUFFICIENT_FIRMPOINTS;
      for (const KV_REFERENCE& item : _ready_items) {
        if (item.GetId() == reference.GetId()) continue;
        if (!IsType(item, OBJECT_TYPE_WEAPON) && !IsType(item, OBJECT_TYPE_GEAR)) continue;
        BULK_DISCOUNT discount(*this, item);
        return CanContain(item, 0);
      }
      return RESULT_OK;
    }
    case OBJECT_TYPE_ARMOR: {
      if (!(ScopeOf(*object) & kWearableArmor)) return ERROR_GENERAL;
      for (const KV_REFERENCE& item : _ready_items) {
        if (item.GetId() == reference.GetId() || !IsType(item, OBJECT_TYPE_ARMOR)) continue;
        KV_JITTER* old = Resolved(item);
        if (old && old->firmpoints && HeavyReadyWeapon(*this)) return ERROR_INSUFFICIENT_FIRMPOINTS;
        BULK_DISCOUNT discount(*this, item);
        return CanContain(item, 0);
      }
      return RESULT_OK;
    }
    case OBJECT_TYPE_MODIFIER:
      if ((ScopeOf(*object) & (kModifiesWeapon | kModifiesArmor)) && FindModifierTarget(reference))
        return kEmbedToReadyItem;
      return ERROR_BAD_MODIFIER_TARGET;
    default:
      return ERROR_GENERAL;
  }
}

KV_REFERENCE KV_AVATAR::FindModifierTarget(const KV_REFERENCE& modifier) {
  if (!IsType(modifier, OBJECT_TYPE_MODIFIER)) return KV_REFERENCE();
  for (const KV_REFERENCE& item : _ready_items) {
    if (!IsType(item, OBJECT_TYPE_WEAPON) && !IsType(item, OBJECT_TYPE_ARMOR)) continue;
    KV_JITTER* host = AsJitter(item);
    if (host && host->CanEmbed(modifier, 0) == RESULT_OK) return item;
  }
  return KV_REFERENCE();
}

uint8_t KV_AVATAR::Embed(const KV_REFERENCE& reference) {
  if (const uint8_t result = CanEmbed(reference, 0)) {
    if (result == ERROR_INSUFFICIENT_FIRMPOINTS && IsType(reference, OBJECT_TYPE_ARMOR) &&
        GetId().GetType() == OBJECT_TYPE_PLAYER)
      ShowGameMessage(kRemoveWeaponFirst, 0);
    return result;
  }
  if (!MayTake(reference)) return ERROR_GENERAL;
  KV_JITTER* object = AsJitter(reference);
  KV_REFERENCE old;
  if (IsType(reference, OBJECT_TYPE_WEAPON)) old = GetWeapon();
  if (IsType(reference, OBJECT_TYPE_ARMOR)) old = GetArmor();
  if (Resolved(old) && !(old.GetId() == reference.GetId())) {
    uint8_t result = RESULT_OK;
    {
      BULK_DISCOUNT discount(*this, old);
      result = CanContain(old, 0);
    }
    if (result) {
      KERNEL_LOG("error embedding " << reference.GetId() << " can contain " << old.GetId() << " returned "
                                    << static_cast<unsigned>(result));
      return result;
    }
    RemoveContent(old);
    ContainAndNotify(old);
  }
  Wear(*this, *object, reference);
  return RESULT_OK;
}

void KV_AVATAR::OwnHeld(KV_JITTER& object) {
  object.SetOwnerId(GetId());
  object.Store(object._Corporation, _Corporation);
  const uint16_t type = object.GetId().GetType();
  KV_REFERENCE attached;
  if (type == OBJECT_TYPE_BUILDING) {
    attached = object.GetWeapon();
  } else if (type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_ARMOR) {
    if (KV_SET* contents = object.GetContentSet(); contents && !contents->IsEmpty()) attached = *contents->begin();
  }
  if (KV_JITTER* follower = Resolved(attached)) {
    follower->SetOwnerId(GetId());
    follower->Store(follower->_Corporation, _Corporation);
  }
}

uint8_t KV_AVATAR::Admit(const KV_REFERENCE& reference, bool installed) {
  if (!MayTake(reference)) return ERROR_GENERAL;
  KV_JITTER* object = Resolved(reference);
  if (!object) {
    // Not yet resolved: it joins the set, and is worn or carried as it resolves there.
    KV_SET& set = installed ? _ready_items : _backpack;
    CountMoved(*this, reference, set.Insert(reference).second ? 1 : 0);
    AvatarContentsNotifyChanges(set);
    return RESULT_OK;
  }
  // It was the avatar's a moment ago: its load and firm points held it, whatever they count now.
  if (installed) {
    Wear(*this, *object, reference);
    AvatarContentsNotifyChanges(_ready_items);
  } else {
    Carry(*this, reference);
    AvatarContentsNotifyChanges(_backpack);
  }
  return RESULT_OK;
}

uint8_t KV_AVATAR::EmbedAndNotify(const KV_REFERENCE& reference) {
  const uint8_t result = Embed(reference);
  if (result == RESULT_OK) AvatarContentsNotifyChanges(_ready_items);
  return result;
}

uint8_t KV_AVATAR::RemoveContent(const KV_REFERENCE& reference) {
  KV_JITTER* object = Resolved(reference);
  if (_ready_items.IsEmpty() || !object || !_ready_items.Contains(reference.GetId())) return ERROR_GENERAL;
  if (_HitPoints && IsType(reference, OBJECT_TYPE_ARMOR) && object->firmpoints) {
    KV_JITTER* weapon = HeavyReadyWeapon(*this);
    if (weapon && int32_t{firmpoints} - object->firmpoints < weapon->firmpoints) {
      ShowGameMessage(kRemoveWeaponFirst, 0);
      return ERROR_INSUFFICIENT_FIRMPOINTS;
    }
  }
  TakeOffReadyItem(*this, *object, reference);
  return RESULT_OK;
}

void KV_AVATAR::LetGo(const KV_REFERENCE& reference) {
  KV_JITTER* object = AsJitter(reference);
  if (!object) return;
  if (_ready_items.Contains(reference.GetId())) {
    TakeOffReadyItem(*this, *object, reference);
    AvatarContentsNotifyChanges(_ready_items);
  }
  if (_backpack.Contains(reference.GetId())) {
    OfferRemove(reference);
    _backpack.Erase(reference.GetId());
    AvatarContentsNotifyChanges(_backpack);
    CountMoved(*this, reference, -1);
  }
  // The objects its data lists besides count as held too (HeldSets): let go, it lists them no more.
  if (_extra_objects.Contains(reference.GetId())) {
    _extra_objects.Erase(reference.GetId());
    AvatarContentsNotifyChanges(_extra_objects);
  }
}

uint8_t KV_AVATAR::RemoveContentAndNotify(const KV_REFERENCE& reference) {
  const uint8_t result = RemoveContent(reference);
  if (result == RESULT_OK) AvatarContentsNotifyChanges(_ready_items);
  return result;
}

uint8_t KV_AVATAR::CanReady(const KV_REFERENCE& reference) {
  if (!_backpack.Contains(reference.GetId())) return ERROR_GENERAL;
  BULK_DISCOUNT discount(*this, reference);
  return CanEmbed(reference, 0);
}

uint8_t KV_AVATAR::CanUnready(const KV_REFERENCE& reference) {
  KV_JITTER* object = Resolved(reference);
  if (!object || !_ready_items.Contains(reference.GetId())) return ERROR_GENERAL;
  if (!_reading_packet && IsType(reference, OBJECT_TYPE_ARMOR) && object->firmpoints && HeavyReadyWeapon(*this))
    return ERROR_INSUFFICIENT_FIRMPOINTS;
  return RESULT_OK;
}

void KV_AVATAR::Ready(const KV_REFERENCE& reference) {
  const uint8_t result = CanReady(reference);
  if (result != RESULT_OK && result != kEmbedToReadyItem) return;
  const KV_REFERENCE keep(reference);  // what it enters may let go of the last other reference
  if (Resolved(reference) && _backpack.Contains(reference.GetId())) {
    _backpack.Erase(reference.GetId());
    BackpackLoad();
  }
  if (IsType(reference, OBJECT_TYPE_MODIFIER)) {
    const KV_REFERENCE targetReference = FindModifierTarget(reference);
    if (KV_JITTER* target = AsJitter(targetReference)) {
      EndOwnMove(reference, *target, target->EmbedAndNotify(reference), false);
      AvatarContentsNotifyChanges(_ready_items);
      AvatarContentsNotifyChanges(_backpack);
      return;
    }
  }
  EndOwnMove(reference, *this, EmbedAndNotify(reference), false);
}

void KV_AVATAR::Unready(const KV_REFERENCE& reference) {
  const uint8_t result = CanUnready(reference);
  if (result == RESULT_OK || result == kEmbedToReadyItem) {
    // The item is in the backpack before the ready items' observers hear that it left them (as
    // DismantleContent does): a list showing the item finds it carried, not gone, and keeps it.
    const KV_REFERENCE keep(reference);
    const uint8_t removed = RemoveContent(reference);
    if (removed == RESULT_OK) {
      EndOwnMove(reference, *this, ContainAndNotify(reference), true);
      AvatarContentsNotifyChanges(_ready_items);
    }
  } else if (result == ERROR_INSUFFICIENT_FIRMPOINTS && GetId().GetType() == OBJECT_TYPE_PLAYER) {
    ShowGameMessage(kRemoveWeaponFirst, 0);
  }
}

void KV_AVATAR::Unbuild(const KV_REFERENCE& reference) {
  KV_JITTER* object = Resolved(reference);
  if (!object || !object->IsBuilt() || DismantleObject(reference) != RESULT_OK) return;
  if (!_backpack.Contains(reference.GetId())) return;
  const int32_t units = BulkOf(reference);
  object->SetBuilt(0);
  object->MarkChanged();
  object->Notify();
  AdjustBulk(static_cast<int8_t>(1 - units));
  object->DismantleContent(KV_REFERENCE(), 0);
  BackpackLoad();
}

void KV_AVATAR::DismantleContent(KV_REFERENCE reference, intptr_t) {
  KV_JITTER* object = Resolved(reference);
  if (!object || _ready_items.IsEmpty() || DismantleObject(reference) != RESULT_OK) return;
  if (!_ready_items.Contains(reference.GetId()) || IsType(reference, OBJECT_TYPE_HOVERBOARD)) return;
  uint8_t result = RESULT_OK;
  {
    BULK_DISCOUNT discount(*this, reference);
    result = CanContain(reference, 1);
  }
  if (result) {
    GameServices().PlayErrorCode(result, kErrorPriority);
    return;
  }
  object->DismantleContent(KV_REFERENCE(), 0);
  // Its modifier out (with its share), the armor takes the rest of its values back.
  if (IsType(reference, OBJECT_TYPE_ARMOR)) object->Unmount();
  object->SetBuilt(0);
  object->MarkChanged();
  object->SetEmbeddedIn(0);
  object->Unmaintain();
  // The item leaves the ready items before it is packed: the load the backpack test sees must not
  // count it twice, or a full backpack would refuse it and it would be held by neither set.
  _ready_items.Erase(reference.GetId());
  BackpackLoad();
  if (const uint8_t packed = ContainAndNotify(reference))
    KERNEL_LOG("dismantled item " << reference.GetId() << " could not be packed: " << static_cast<unsigned>(packed));
  AvatarContentsNotifyChanges(_ready_items);
  BackpackLoad();
}

uint32_t KV_AVATAR::ChooseDropMotion(const KV_REFERENCE& reference, uint32_t word) {
  KV_JITTER* object = AsJitter(reference);
  if (!object) return 0;
  KV_REFERENCE holder;
  if (!(object->GetContainerId() == GetId())) holder = FindObject(object->GetContainerId());
  const bool allowed = IsType(reference, OBJECT_TYPE_TRANSIUM) || _backpack.Contains(reference.GetId()) ||
                       _ready_items.Contains(reference.GetId()) ||
                       (Resolved(holder) && (_backpack.Contains(holder.GetId()) || _ready_items.Contains(holder.GetId())));
  if (!allowed) return 0;
  uint32_t angle = 0, motion = 0;
  if (word == 0) {
    angle = static_cast<uint32_t>(platform::crt_rand()) % kDropAngles;
    motion = static_cast<uint32_t>(platform::crt_rand()) % kDropMotions;
  } else if (ValidDropWord(word)) {
    angle = word & 0xffff;
    motion = word >> 16;
  } else {
    KERNEL_LOG("DROP: drop motion " << word << " names no drop angle and motion; refused");
    return 0;
  }
  object->orientation.y = kDropAngle[angle];
  object->velocity = kDropMotion[motion];
  return (motion << 16) | angle;
}

void KV_AVATAR::DropObject(const KV_REFERENCE& reference, uint32_t word) {
  KV_JITTER* object = Resolved(reference);
  if (!object) return;
  KV_JITTER* holder = this;
  if (!(object->GetContainerId() == GetId())) {
    holder = Resolved(FindObject(object->GetContainerId()));
    if (!holder || !(holder->GetContainerId() == GetId())) return;
  }
  if (!ValidDropWord(word)) {
    KERNEL_LOG("DROP: drop motion " << word << " names no drop angle and motion; refused");
    return;
  }
  if (!IsType(reference, OBJECT_TYPE_TRANSIUM)) {
    if (!object->embedded_in) {
      holder->Uncontain(reference);
    } else {
      holder->RemoveContentAndNotify(reference);
      object->SetContainerId(KV_OBJECT_ID());
      AvatarContentsNotifyChanges(_backpack);
      AvatarContentsNotifyChanges(_ready_items);
      BackpackLoad();
    }
  }
  ResetPose(*object);
  object->position = position;
  object->position.z += kDropLift;
  object->orientation = orientation;
  object->orientation.y += kDropAngle[word & 0xffff];
  const VECTOR4D& motion = kDropMotion[word >> 16];
  object->velocity = VECTOR4D(velocity.x + motion.x, velocity.y + motion.y, velocity.z + motion.z, 1.0);
  if (!IsBuilt()) object->velocity.z += kUnbuiltDropLift;
  SetLoose(*object);
  object->SyncSceneObject();
  KV_CONTEXT* context = GetContext();
  if (context && context->CollisionContext()) context->CollisionContext()->Place(object->body, object->position);
  object->SetOwnerId(GetId());
  if (KV_REGION* region = RegionOf(*this)) {
    region->Insert(reference);
    object->Landed();
  }
  object->MarkChanged();
}

void KV_AVATAR::ReleaseObject(const KV_REFERENCE& reference) {
  KV_JITTER* object = AsJitter(reference);
  if (!object) return;
  object->SetOwnerId(GetId());
  ResetPose(*object);
  object->position = position;
  object->position.z += GetHeight();
  SetLoose(*object);
  object->SyncSceneObject();
  if (KV_REGION* region = RegionOf(*this)) {
    region->Insert(reference);
    object->Landed();
  }
}

void KV_AVATAR::OfferInsert(const KV_REFERENCE& reference) {
  if (!reference || !_backpack.Contains(reference.GetId()) || _offered_items.Contains(reference.GetId())) return;
  _offered_items.Insert(reference);
  AvatarContentsNotifyChanges(_offered_items);
}

void KV_AVATAR::OfferRemove(const KV_REFERENCE& reference) {
  if (_offered_items.IsEmpty() || !reference || !_offered_items.Contains(reference.GetId())) return;
  _offered_items.Erase(reference.GetId());
  AvatarContentsNotifyChanges(_offered_items);
}

void KV_AVATAR::OfferClear() {
  _offered_items.Empty();
  AvatarContentsNotifyChanges(_offered_items);
}
