#include "korvan_shared/modifier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "korvan_shared/armor.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"

namespace {

int16_t Signed(uint16_t amount) { return static_cast<int16_t>(amount); }

}  // namespace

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
  if (_Container.GetType() == OBJECT_TYPE_REGION) {
    PlaceOnPlayfield();
  } else {
    SettleInHolder();
  }
  ClearChanged();
}

void KV_MODIFIER::EnterOwnHolder() {
  if (EnterHolder(false) && embedded_in) Mount();
  // The load of the avatar that carries the host changes with what is installed in it; the count
  // also sets its movement again, which the mount has just raised by the modifier's own. Another
  // player's avatar (a ghost) counts it as the local player does.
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
  if (mounted) return;
  mounted = 1;
  KV_REFERENCE found = FindObject(_Container);
  // A modifier lying in a region changes nothing and stays marked as mounted.
  if (found.GetState() == kResolved && found.GetId().GetType() == OBJECT_TYPE_REGION) return;
  KV_JITTER* host = Resolved(found);
  if (!host) {
    mounted = 0;
    return;
  }
  AddToHost(*host);
  if (host->_Container.GetType() == OBJECT_TYPE_REGION) return;
  KV_REFERENCE holding = FindObject(host->_Container);
  KV_JITTER* holder = Resolved(holding);
  if (!holder || holder->FindContentOfType(host->GetId().GetType()).Get() != host) return;
  AddToHolder(*holder);
}

void KV_MODIFIER::AddToHost(KV_JITTER& host) const {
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
  host.Store(host.accuracy, static_cast<int8_t>(host.accuracy + accuracy));
  host.Store(host.range, static_cast<uint16_t>(host.range + range));
  host.Store(host.classByte, static_cast<uint8_t>(host.classByte | classByte));
  host.AdjustMaxHitPoints(Signed(hitPointsMax));
  host.Store(host.firmpoints, static_cast<uint8_t>(host.firmpoints + firmpoints));
  host.Store(host.movement, static_cast<uint16_t>(host.movement + movement));
  host.Notify();
}

void KV_MODIFIER::AddToHolder(KV_JITTER& holder) const {
  holder.AdjustMaxHitPoints(Signed(hitPointsMax));
  holder.Store(holder.firmpoints, static_cast<uint8_t>(holder.firmpoints + firmpoints));
  holder.Store(holder.movement, static_cast<uint16_t>(holder.movement + movement));
  holder.Notify();
}

namespace {

// The modifiers mounted on a host: installed in it and acting on it. A set holds each once.
std::vector<KV_REFERENCE> MountedOn(KV_JITTER& host) {
  std::vector<KV_REFERENCE> found;
  if (const KV_SET* installed = host.GetContentSet())
    for (const KV_REFERENCE& member : *installed)
      if (const auto* m = dynamic_cast<const KV_MODIFIER*>(member.Get()); m && m->mounted && m->_Container == host.GetId())
        found.push_back(member);
  return found;
}

}  // namespace

void KV_MODIFIER::CountMountedAgain(KV_JITTER& object) {
  for (const KV_REFERENCE& m : MountedOn(object)) static_cast<const KV_MODIFIER*>(m.Get())->AddToHost(object);
  // The holder's share comes from the items it has equipped, its own of each kind as in Mount;
  // each kind is looked up once, however many members the set has.
  const KV_SET* equipped = object.GetContentSet();
  if (!equipped) return;
  std::vector<uint16_t> kinds;
  for (const KV_REFERENCE& member : *equipped)
    if (std::find(kinds.begin(), kinds.end(), member.GetId().GetType()) == kinds.end()) kinds.push_back(member.GetId().GetType());
  for (const uint16_t kind : kinds) {
    const KV_REFERENCE own = object.FindContentOfType(kind);
    KV_JITTER* item = Resolved(own);
    if (!item || item == &object || item->_Container != object.GetId()) continue;
    // A mounted armor passes its modifiers' shares on within its own values, which it adds again
    // itself; one that waits for its host brings them when the host resolves.
    if (auto* armor = dynamic_cast<const KV_ARMOR*>(item); armor && armor->mounted) continue;
    for (const KV_REFERENCE& m : MountedOn(*item)) static_cast<const KV_MODIFIER*>(m.Get())->AddToHolder(object);
  }
}

void KV_MODIFIER::Unmount() {
  if (!mounted) return;
  mounted = 0;
  KV_REFERENCE found = FindObject(_Container);
  KV_JITTER* host = Resolved(found);
  if (!host || host->GetId().GetType() == OBJECT_TYPE_REGION) return;
  // The host's damage goes back to its prototype's, whatever bonus was added.
  host->Store(host->damage, host->prototype ? host->prototype->damage : 0);
  host->AdjustMaxHitPoints(static_cast<int16_t>(-int32_t{hitPointsMax}));
  host->Store(host->accuracy, static_cast<int8_t>(host->accuracy - accuracy));
  host->Store(host->range, static_cast<uint16_t>(host->range - range));
  host->Store(host->firmpoints, static_cast<uint8_t>(host->firmpoints - firmpoints));
  host->Store(host->movement, static_cast<uint16_t>(host->movement - movement));
  // Class bits of the host's own prototype stay, even when the modifier had them too.
  const uint8_t own = host->prototype ? host->prototype->class_bits : 0;
  host->Store(host->classByte, static_cast<uint8_t>((host->classByte ^ classByte) | own));
  host->Notify();

  if (host->_Container.GetType() == OBJECT_TYPE_REGION) return;
  KV_REFERENCE holding = FindObject(host->_Container);
  KV_JITTER* holder = Resolved(holding);
  if (!holder || holder->FindContentOfType(host->GetId().GetType()).Get() != host) return;
  holder->Store(holder->firmpoints, static_cast<uint8_t>(holder->firmpoints - firmpoints));
  holder->Store(holder->movement, static_cast<uint16_t>(holder->movement - movement));
  holder->AdjustMaxHitPoints(static_cast<int16_t>(-int32_t{hitPointsMax}));
  holder->Notify();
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
