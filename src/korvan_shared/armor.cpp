/*
 * Moves an armor's hit points and firmpoints into its host and back out again. Mount checks the
 * host and hands over to ApplyToHost, which records what it adds; Unmount takes off exactly those
 * recorded amounts. When the host is not resolved yet, the mount stays pending and HOST_WATCH
 * calls Mount again once it is. The checks refuse a modifier swap or a removal that would leave
 * the weapon short of firmpoints.
 */
#include "korvan_shared/armor.h"

#include <algorithm>
#include <vector>

#include "korvan_shared/game_message.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"

namespace {

bool WearsArmor(uint16_t type) {
  return type == OBJECT_TYPE_PLAYER || type == OBJECT_TYPE_GHOST || type == OBJECT_TYPE_ROVER;
}

// The resolved weapon among a holder's equipped items, or null.
KV_JITTER* WeaponOf(KV_JITTER* holder) {
  KV_REFERENCE weapon = holder->FindContentOfType(OBJECT_TYPE_WEAPON);
  return Resolved(weapon);
}

}  // namespace

KV_ARMOR::KV_ARMOR() = default;

// The host must not keep a pointer to a watcher that is destroyed with the armor.
KV_ARMOR::~KV_ARMOR() { StopWatchingHost(); }

void KV_ARMOR::DataOut(PACKET& packet) {
  if (_Container.GetType() == OBJECT_TYPE_REGION && _Owner.GetType() != OBJECT_TYPE_REGION) {
    KERNEL_LOG("resetting incorrect owner for playfield armor");
    // Corrected before the base class writes the packet, so the region goes out as owner; the
    // armor itself keeps the change.
    SetOwnerId(_Container);
  }
  KV_CONTENT_ITEM::DataOut(packet);
}

void KV_ARMOR::Clear() {
  StopWatchingHost();
  KV_CONTENT_ITEM::Clear();
}

void KV_ARMOR::OnResolved() {
  if (state_ == kResolved) return;
  BindPrototype();
  if (built_in == 1 && _Container.GetType() == OBJECT_TYPE_REGION) SetOwnerId(_Container);
  SettleOwnPlace();
  ClearChanged();
}

// ---------------------------------------------------------------------------------------------
// Mounting

void KV_ARMOR::Mount() {
  // Still on another host (it moved without being taken off): its values leave that one first.
  if (mounted && mountedOn != _Container) Unmount();
  // Already on the host that holds it.
  if (mounted && !mountPending_) return;
  KV_REFERENCE host = FindObject(_Container);
  KV_JITTER* target = Resolved(host);
  if (!target) {
    KERNEL_LOG("ERROR! armor found unresolved host!");
    // The values go to the host when it resolves (or at the next Mount), never lost.
    mounted = 1;
    // Noted already now, so that OnNotify can tell this host from another and a later Mount can
    // see that the armor moved.
    mountedOn = _Container;
    mountPending_ = true;
    if (auto* observable = dynamic_cast<OBSERVABLE*>(host.Get()); observable && !hostWatch_.IsAttached())
      observable->Attach(&hostWatch_);
    return;
  }
  // Its values count only on a host that has it installed.
  if (!EquippedOn(*target)) {
    // None of this armor's values are in the host here, since a finished mount has already
    // returned above, so clearing the flags is enough.
    StopWatchingHost();
    mountPending_ = false;
    mounted = 0;
    return;
  }
  mounted = 1;
  mountedOn = _Container;
  ApplyToHost(target);
}

void KV_ARMOR::ApplyToHost(KV_JITTER* host) {
  StopWatchingHost();
  // Mount has set mounted and mountedOn, so InHost turns true here, before the contents are
  // mounted and ReShareOf runs.
  mountPending_ = false;
  const std::vector<KV_REFERENCE> installed(contents.begin(), contents.end());
  for (const KV_REFERENCE& content : installed)
    if (KV_JITTER* item = AsJitter(content)) item->Mount();
  // The armor adds its own values; its modifiers pass theirs on as their shares, so that each
  // goes when it goes.
  int32_t ownHitPoints = hitPointsMax, ownFirmpoints = firmpoints;
  // Only modifiers mounted on this armor are subtracted: with hitPointsMax 150 and one such
  // modifier of 50, the armor itself adds 100.
  for (const KV_REFERENCE& content : installed)
    if (const auto* m = dynamic_cast<const KV_MODIFIER*>(content.Get()); m && m->mounted && m->mountedOn == GetId()) {
      ownHitPoints -= m->hitPointsMax;
      ownFirmpoints -= m->firmpoints;
    }
  addedHitPoints_ = WearsArmor(host->GetId().GetType()) ? std::max(ownHitPoints, 0) : 0;
  addedFirmpoints_ = WearsArmor(host->GetId().GetType()) ? static_cast<uint8_t>(ownFirmpoints) : 0;
  AddTo(*host, addedHitPoints_, addedFirmpoints_);
  KV_MODIFIER::ReShareOf(*this);
}

void KV_ARMOR::AddTo(KV_JITTER& host, int32_t hitPoints, int32_t firm) {
  if (!WearsArmor(host.GetId().GetType())) return;
  host.AdjustMaxHitPoints(hitPoints);
  if (firm != 0) {
    // The sum wraps at 256, and taking the same amount off undoes it: 250 + 10 is stored as 4, and
    // 4 - 10 as 250.
    host.firmpoints = static_cast<uint8_t>(host.firmpoints + firm);
    host.Notify();
  }
}

// Adds the recorded amounts, not freshly computed ones, so a later Unmount still takes off what
// the host was given.
void KV_ARMOR::CountMountedAgain(KV_JITTER& host) {
  const KV_SET* equipped = host.GetContentSet();
  if (!equipped) return;
  const auto [first, last] = equipped->OfType(OBJECT_TYPE_ARMOR);
  const std::vector<KV_REFERENCE> items(first, last);
  for (const KV_REFERENCE& item : items)
    if (auto* armor = dynamic_cast<KV_ARMOR*>(item.Get()); armor && armor->InHost(host))
      armor->AddTo(host, armor->addedHitPoints_, armor->addedFirmpoints_);
}

bool KV_ARMOR::InHost(const KV_JITTER& host) const {
  return mounted && !mountPending_ && mountedOn == host.GetId();
}

void KV_ARMOR::HOST_WATCH::OnNotify() {
  // The watcher may be detached from inside this call, by StopWatchingHost or through Mount; a
  // notice from the awaited host while it is still unresolved leaves it attached.
  KV_ARMOR* armor = armor_;
  auto* host = dynamic_cast<KV_JITTER*>(GetSubject());
  if (!host || host->GetId() != armor->mountedOn || !armor->mountPending_) {
    armor->StopWatchingHost();  // the armor went elsewhere; its next Mount looks again
    return;
  }
  if (host->GetState() == kResolved) armor->Mount();
}

void KV_ARMOR::StopWatchingHost() {
  if (OBSERVABLE* subject = hostWatch_.GetSubject()) subject->Detach(&hostWatch_);
}

void KV_ARMOR::Unmount() {
  if (!mounted) return;
  if (mountPending_) {
    // Nothing reached the host: nothing to take back.
    StopWatchingHost();
    mountPending_ = false;
    mounted = 0;
    return;
  }
  // The values leave the host they went to, wherever the armor's container points now.
  KV_REFERENCE host = FindObject(mountedOn);
  KV_JITTER* target = Resolved(host);
  if (!target) return;
  // Cleared first, so that InHost is already false while AddTo notifies the host and ReShareOf
  // runs.
  mounted = 0;
  AddTo(*target, -addedHitPoints_, -int32_t{addedFirmpoints_});
  addedHitPoints_ = 0;
  addedFirmpoints_ = 0;
  // Its modifiers' shares leave with it.
  KV_MODIFIER::ReShareOf(*this);
}

// ---------------------------------------------------------------------------------------------
// Checks

uint8_t KV_ARMOR::CanUnembed() {
  if (!embedded_in) return ERROR_GENERAL;
  KV_REFERENCE host = FindObject(_Container);
  if (KV_JITTER* holder = Resolved(host)) {
    KV_JITTER* weapon = WeaponOf(holder);
    // The armor's firmpoints go with it: a holder at 12 wearing armor of 5 would keep 7, too few
    // for a weapon of 8.
    if (weapon && firmpoints != 0 && int{holder->firmpoints} - int{firmpoints} < int{weapon->firmpoints})
      return ERROR_INSUFFICIENT_FIRMPOINTS;
  }
  return RESULT_OK;
}

uint8_t KV_ARMOR::CanEmbed(const KV_REFERENCE& candidate, intptr_t) {
  KV_MODIFIER* modifier = nullptr;
  if (const uint8_t refused = CheckCandidate(candidate, &modifier)) return refused;
  KV_JITTER* item = modifier;
  if (!(modifier->scopeMask & (1u << OBJECT_TYPE_ARMOR))) return ERROR_BAD_MODIFIER_TARGET;

  KV_JITTER* top = nullptr;
  if (const uint8_t refused = CheckSwap(candidate, &top)) return refused;
  if (top) {
    // The swap trades the old modifier's firmpoints for the candidate's: with top at 10, old at 3,
    // the candidate at 1 and the weapon at 9, 1 + 10 - 3 = 8 is refused.
    auto* old = AsJitter(*contents.begin());
    KV_JITTER* weapon = WeaponOf(top);
    if (weapon && old &&
        int{item->firmpoints} + int{top->firmpoints} - int{old->firmpoints} < int{weapon->firmpoints}) {
      ShowGameMessage("You must un-equip your weapon first.\n", 1);
      return ERROR_INSUFFICIENT_FIRMPOINTS;
    }
  }

  KV_REFERENCE container = FindObject(_Container);
  auto* holder = AsJitter(container);
  if (!holder) return ERROR_GENERAL;
  const uint16_t holderType = holder->GetId().GetType();
  if ((holderType == OBJECT_TYPE_PLAYER || holderType == OBJECT_TYPE_GHOST) && OverfillsAvatar(holder, *item))
    return ERROR_INVENTORY_FULL;
  return RESULT_OK;
}

void KV_ARMOR::DismantleContent(KV_REFERENCE item, intptr_t flag) {
  if (flag) return;
  KV_REFERENCE modifier = ModifierToDismantle(item);
  auto* m = AsJitter(modifier);
  if (!m) return;
  // Taken out of the armor before the holder receives it, so that it is not held in two places at
  // once.
  RemoveContentAndNotify(modifier);
  KV_REFERENCE container = FindObject(_Container);
  if (auto* holder = AsJitter(container); holder && _Container.GetType() != OBJECT_TYPE_REGION)
    holder->ContainAndNotify(modifier);
  m->SetBuilt(0);
  m->changed = 1;
}
