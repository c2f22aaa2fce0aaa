/*
 * Keeps a set of contained objects on an item, sends it after the base fields in messages, and
 * applies the rules for fitting, swapping and dismantling modifiers. The checks report through
 * result codes and out pointers and change neither the item nor its contents. Two of them are free
 * functions taking the host as an argument, and the members pass the item itself.
 */
#include "korvan_shared/content_item.h"

#include <vector>

#include "korvan_shared/held_objects.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/wire_fields.h"
#include "shared_kernel/kernel.h"

void KV_CONTENT_ITEM::CollectContents(KV_SET& collector) { CollectUnresolvedOf(contents, collector); }

bool KV_CONTENT_ITEM::DataIn(PACKET& packet) {
  // Its record is one word of the message being read, or a word of its own.
  const HELD_OBJECTS alone;
  // The base fields come first, in the order DataOut writes them; if they fail, the contents stay
  // unread.
  if (!KV_JITTER::DataIn(packet)) return false;
  return ReadIdSet(packet, contents, *this);
}

void KV_CONTENT_ITEM::DataOut(PACKET& packet) {
  KV_JITTER::DataOut(packet);
  contents.Write(packet);
}

void KV_CONTENT_ITEM::Clear() {
  KV_JITTER::Clear();
  contents.ClearMembers();
}

int32_t KV_CONTENT_ITEM::GetCombinedBulk() {
  int32_t total = bulk;
  const KV_REFERENCE modifier = GetModifier();
  // A modifier that does not resolve adds nothing: bulk 20 with an installed bulk of 5 gives 25,
  // otherwise 20.
  if (const KV_JITTER* installed = Resolved(modifier)) total += installed->bulk;
  return total;
}

// A resolved modifier must be among the installed ones; any other reference falls back to the
// host's own modifier.
KV_REFERENCE ModifierToDismantleFrom(KV_JITTER& host, const KV_SET& installed, const KV_REFERENCE& item) {
  if (item.GetState() == KV_OBJECT_BASE::kResolved && item.GetId().GetType() == OBJECT_TYPE_MODIFIER) {
    if (installed.Contains(item.GetId())) return item;
    KERNEL_LOG("error attempting to dismantle " << item.GetId() << " not found in weapon " << host.GetId());
    return KV_REFERENCE();
  }
  KV_REFERENCE modifier = host.GetModifier();
  return modifier.GetState() == KV_OBJECT_BASE::kResolved ? modifier : KV_REFERENCE();
}

KV_REFERENCE KV_CONTENT_ITEM::ModifierToDismantle(const KV_REFERENCE& item) {
  return ModifierToDismantleFrom(*this, contents, item);
}

uint8_t KV_CONTENT_ITEM::CheckSwap(const KV_REFERENCE& candidate, KV_JITTER** top) {
  *top = nullptr;
  // Nothing has to come out, so top stays null even though the result is OK.
  if (contents.IsEmpty() || contents.begin()->GetId() == candidate.GetId()) return RESULT_OK;
  const KV_REFERENCE installed = *contents.begin();
  KV_REFERENCE host = FindObject(_Container);
  // Climbs at most one level above the direct container, and stops there if that container lies in
  // a region.
  if (KV_JITTER* container = Resolved(host); container && container->_Container.GetType() != OBJECT_TYPE_REGION)
    host = FindObject(container->_Container);
  KV_JITTER* holder = Resolved(host);
  if (!holder) {
    KERNEL_LOG("ERROR finding highest level of container of modifier");
    return ERROR_GENERAL;
  }
  *top = holder;
  return holder->CanContain(installed, 0);
}

bool KV_CONTENT_ITEM::OverfillsAvatar(KV_JITTER* avatar, const KV_JITTER& item) {
  bool owned = item._Container == avatar->GetId();
  if (!owned) {
    KV_REFERENCE from = avatar->FindObject(item._Container);
    if (auto* outer = AsJitter(from)) owned = outer->_Container == avatar->GetId();
  }
  const int32_t capacity = avatar->prototype ? avatar->prototype->inventory_capacity : 0;
  // An exact fit passes: with capacity 100 and bulk 95, an item of 5 fits and one of 6 does not.
  return !owned && capacity < avatar->GetBulk() + int32_t{item.bulk};
}

uint8_t CheckModifierCandidate(const KV_JITTER& host, const KV_REFERENCE& candidate, KV_MODIFIER** modifier) {
  *modifier = nullptr;
  if (!host.built_in) return ERROR_NOT_BUILT;
  KV_JITTER* item = Resolved(candidate);
  if (!item) return ERROR_GENERAL;
  if (!item->built_in) return ERROR_NOT_BUILT;
  if (item->_Owner != host._Owner) return ERROR_WRONG_OWNER;
  *modifier = dynamic_cast<KV_MODIFIER*>(item);
  // The pointer may already be set when the id type fails here, so callers must go by the result.
  if (!*modifier || item->GetId().GetType() != OBJECT_TYPE_MODIFIER) return ERROR_GENERAL;
  return RESULT_OK;
}

uint8_t KV_CONTENT_ITEM::CheckCandidate(const KV_REFERENCE& candidate, KV_MODIFIER** modifier) {
  return CheckModifierCandidate(*this, candidate, modifier);
}
