#include "korvan_shared/modifier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "korvan_shared/armor.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"


void KV_MODIFIER::Print(std::string& text) { text += "MODIFIER: { }"; }

void KV_MODIFIER::OnResolved() {
  if (state_ == kResolved) return;
  BindPrototype();
  if (prototype) {
    scopeMask = prototype->scope_to_mod;
    if (const char* text = prototype->Get("mod1")) description1 = text;
    if (const char* text = prototype->Get("mod2")) description2 = text;
    modifierType = prototype->subtype;
  }
  SettleOwnPlace();
  ClearChanged();
}

void KV_MODIFIER::OnPlaceSettled() {
  if (_Container.GetType() == OBJECT_TYPE_REGION || _Container.IsEmpty()) return;
  KV_REFERENCE container = FindObject(_Container);
  KV_JITTER* host = Resolved(container);
  const uint16_t carrier_type = host ? host->_Container.GetType() : uint16_t{OBJECT_TYPE_INVALID};
  if (!host) {
    KERNEL_LOG("MODIFIER: Container not resolved on attempt to clean up bulk." << GetId());
  } else if (carrier_type == OBJECT_TYPE_PLAYER || carrier_type == OBJECT_TYPE_GHOST) {
    KV_REFERENCE avatar = FindObject(host->_Container);
    if (auto* carrier = dynamic_cast<KV_AVATAR*>(Resolved(avatar))) {
      carrier->BackpackLoad();
    } else {
      KERNEL_LOG("MODIFIER: Avatar not resolved on attempt to clean up bulk." << GetId());
    }
  }
}

void KV_MODIFIER::Mount() {
  // Still on another host (it moved without being taken off): its values leave that one first.
  if (mounted && mountedOn != _Container) Unmount();
  if (mounted) {
    ReShare();
    return;
  }
  KV_REFERENCE found = FindObject(_Container);
  // A modifier lying in a region changes nothing and stays marked as mounted.
  if (found.GetState() == kResolved && found.GetId().GetType() == OBJECT_TYPE_REGION) {
    mounted = 1;
    mountedOn = _Container;
    return;
  }
  // Its values count only on a host that has it installed: one that refused it gets nothing.
  KV_JITTER* host = Resolved(found);
  if (!host || !EquippedOn(*host)) return;
  mounted = 1;
  mountedOn = _Container;
  AddToHost(*host);
  ReShare();
}

void KV_MODIFIER::AddDamageTo(KV_JITTER& host) const {
  switch (host.GetId().GetType()) {
    case OBJECT_TYPE_WEAPON: {
      // A share of the weapon's own damage, rounded up in single precision. The bonus is not cut
      // to 8 bits: large weapons keep their whole share.
      const float share = std::ceil(static_cast<float>(damage) * static_cast<float>(host.damage) * 0.01f);
      host.Store(host.damage, static_cast<uint16_t>(host.damage + static_cast<int32_t>(share)));
      break;
    }
    case OBJECT_TYPE_ARMOR:
      host.Store(host.damage, static_cast<uint16_t>(host.damage + damage));
      break;
    default:
      break;
  }
}

void KV_MODIFIER::AddToHost(KV_JITTER& host) const {
  AddDamageTo(host);
  host.Store(host.accuracy, static_cast<int8_t>(host.accuracy + accuracy));
  host.Store(host.range, static_cast<uint16_t>(host.range + range));
  host.Store(host.classByte, static_cast<uint8_t>(host.classByte | classByte));
  host.AdjustMaxHitPoints(hitPointsMax);
  host.Store(host.firmpoints, static_cast<uint8_t>(host.firmpoints + firmpoints));
  host.Store(host.movement, static_cast<uint16_t>(host.movement + movement));
  host.Notify();
}

void KV_MODIFIER::AddToHolder(KV_JITTER& holder, int sign) const {
  holder.AdjustMaxHitPoints(sign * int32_t{hitPointsMax});
  holder.Store(holder.firmpoints, static_cast<uint8_t>(holder.firmpoints + sign * int32_t{firmpoints}));
  holder.Store(holder.movement, static_cast<uint16_t>(holder.movement + sign * int32_t{movement}));
  holder.Notify();
}

KV_JITTER* KV_MODIFIER::ShareHolder() {
  if (!mounted) return nullptr;
  KV_REFERENCE found = FindObject(mountedOn);
  KV_JITTER* host = Resolved(found);
  if (!host || host->GetId().GetType() == OBJECT_TYPE_REGION || host->_Container.GetType() == OBJECT_TYPE_REGION)
    return nullptr;
  KV_REFERENCE holding = FindObject(host->_Container);
  KV_JITTER* holder = Resolved(holding);
  if (!holder || !host->EquippedOn(*holder)) return nullptr;
  // An armor passes its modifiers' shares on only while its own values are on its holder.
  if (auto* armor = dynamic_cast<const KV_ARMOR*>(host); armor && !armor->InHost(*holder)) return nullptr;
  return holder;
}

void KV_MODIFIER::ReShare() {
  KV_JITTER* holder = ShareHolder();
  const KV_OBJECT_ID wanted = holder ? holder->GetId() : KV_OBJECT_ID();
  if (wanted == sharedWith_) return;
  KV_REFERENCE before = FindObject(sharedWith_);
  if (KV_JITTER* had = Resolved(before)) AddToHolder(*had, -1);
  sharedWith_ = wanted;
  if (holder) AddToHolder(*holder, 1);
}

void KV_MODIFIER::ReShareOf(KV_JITTER& host) {
  const KV_SET* installed = host.GetContentSet();
  if (!installed) return;
  const auto [first, last] = installed->OfType(OBJECT_TYPE_MODIFIER);
  const std::vector<KV_REFERENCE> members(first, last);
  for (const KV_REFERENCE& member : members)
    if (auto* modifier = dynamic_cast<KV_MODIFIER*>(member.Get())) modifier->ReShare();
}

int32_t KV_MODIFIER::BulkOfModifiersIn(const KV_JITTER& host) {
  const KV_SET* installed = const_cast<KV_JITTER&>(host).GetContentSet();
  if (!installed) return 0;
  int32_t total = 0;
  const auto [first, last] = installed->OfType(OBJECT_TYPE_MODIFIER);
  for (auto member = first; member != last; ++member)
    if (const KV_JITTER* modifier = Resolved(*member)) total += modifier->bulk;
  return total;
}

int32_t KV_MODIFIER::UnitsHeld(const KV_JITTER& object) {
  if (!object.IsBuilt()) return 1 + BulkOfModifiersIn(object);
  if (object.GetId().GetType() == OBJECT_TYPE_ROVER) return object.bulk;
  return object.bulk + BulkOfModifiersIn(object);
}

namespace {

// The modifiers mounted on a host: installed in it and acting on it. A set holds each once. Only
// the set's modifiers are looked at: a host listing many other objects costs no more.
std::vector<KV_REFERENCE> MountedOn(KV_JITTER& host) {
  std::vector<KV_REFERENCE> found;
  if (const KV_SET* installed = host.GetContentSet()) {
    const auto [first, last] = installed->OfType(OBJECT_TYPE_MODIFIER);
    for (auto member = first; member != last; ++member)
      if (const auto* m = dynamic_cast<const KV_MODIFIER*>(member->Get()); m && m->mounted && m->mountedOn == host.GetId())
        found.push_back(*member);
  }
  return found;
}

}  // namespace

void KV_MODIFIER::CountMountedAgain(KV_JITTER& object) {
  for (const KV_REFERENCE& m : MountedOn(object)) static_cast<const KV_MODIFIER*>(m.Get())->AddToHost(object);
  // The shares of the modifiers on the items it has installed that went to it.
  const KV_SET* equipped = object.GetContentSet();
  if (!equipped) return;
  const std::vector<KV_REFERENCE> items(equipped->begin(), equipped->end());
  for (const KV_REFERENCE& item : items) {
    KV_JITTER* host = AsJitter(item);
    if (!host || host == &object) continue;
    for (const KV_REFERENCE& m : MountedOn(*host))
      if (const auto* modifier = static_cast<const KV_MODIFIER*>(m.Get()); modifier->sharedWith_ == object.GetId())
        modifier->AddToHolder(object, 1);
  }
}

void KV_MODIFIER::Unmount() {
  if (!mounted) return;
  mounted = 0;
  // Its share leaves the holder it went to.
  ReShare();
  // The values leave the host they went to, wherever the modifier's container points now.
  KV_REFERENCE found = FindObject(mountedOn);
  KV_JITTER* host = Resolved(found);
  if (!host || host->GetId().GetType() == OBJECT_TYPE_REGION) return;
  // The host's damage goes back to its prototype's, whatever bonus was added; another modifier
  // still mounted there (bad data can install two on one host) keeps its part.
  host->Store(host->damage, host->prototype ? host->prototype->damage : 0);
  for (const KV_REFERENCE& other : MountedOn(*host)) static_cast<const KV_MODIFIER*>(other.Get())->AddDamageTo(*host);
  host->AdjustMaxHitPoints(-int32_t{hitPointsMax});
  host->Store(host->accuracy, static_cast<int8_t>(host->accuracy - accuracy));
  host->Store(host->range, static_cast<uint16_t>(host->range - range));
  host->Store(host->firmpoints, static_cast<uint8_t>(host->firmpoints - firmpoints));
  host->Store(host->movement, static_cast<uint16_t>(host->movement - movement));
  // Class bits of the host's own prototype stay, even when the modifier had them too.
  const uint8_t own = host->prototype ? host->prototype->class_bits : 0;
  host->Store(host->classByte, static_cast<uint8_t>((host->classByte ^ classByte) | own));
  host->Notify();
}

void KV_MODIFIER::OnEmbedded(const KV_REFERENCE& host) {
  SetEmbeddedIn(1);
  SetContainer(host.GetId());
  Mount();
  auto* into = AsJitter(host);
  if (!into || into->_Container.GetType() == OBJECT_TYPE_REGION) return;
  KV_REFERENCE holding = FindObject(into->_Container);
  if (auto* holder = AsJitter(holding)) holder->AdjustBulk(static_cast<int8_t>(bulk));
}

// The host still lists it: the host's holder counts its load again once the host has let it go
// (KV_JITTER::TakeOut).
void KV_MODIFIER::OnUnembedded(const KV_REFERENCE& host) {
  SetEmbeddedIn(0);
  Unmount();
  auto* from = AsJitter(host);
  if (!from || from->_Container.GetType() == OBJECT_TYPE_REGION) return;
  KV_REFERENCE holding = FindObject(from->_Container);
  if (auto* holder = AsJitter(holding); holder && holding.GetId().GetType() != OBJECT_TYPE_REGION)
    holder->AdjustBulk(static_cast<int8_t>(-static_cast<int32_t>(bulk)));
}

uint8_t KV_MODIFIER::CanUnembed() {
  if (!embedded_in) return ERROR_GENERAL;
  KV_REFERENCE found = FindObject(_Container);
  auto* host = AsJitter(found);
  if (!host || host->GetId().GetType() != OBJECT_TYPE_ARMOR || !host->embedded_in) return RESULT_OK;
  // A worn armor: its holder must keep enough firmpoints for its weapon. A holder that is not
  // known leaves the decision to the other checks.
  KV_REFERENCE holding = FindObject(host->_Container);
  auto* holder = AsJitter(holding);
  if (!holder) return RESULT_OK;
  KV_REFERENCE weapon = holder->FindContentOfType(OBJECT_TYPE_WEAPON);
  KV_JITTER* arms = Resolved(weapon);
  if (arms && int{holder->firmpoints} - int{firmpoints} < int{arms->firmpoints}) return ERROR_INSUFFICIENT_FIRMPOINTS;
  return RESULT_OK;
}
