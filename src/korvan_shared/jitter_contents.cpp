// Contents and embedding of playfield objects: the default operations over whatever content sets
// a class exposes (none in KV_JITTER itself).
#include <vector>

#include "korvan_datatype/holder_check.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/context.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/modifier.h"
#include "shared_kernel/kernel.h"

namespace {

void NotifyObject(const KV_REFERENCE& reference) {
  if (auto* observable = dynamic_cast<OBSERVABLE*>(reference.Get())) observable->Notify();
}

void NotifyChanges(KV_SET* set) {
  if (set) HELD_OBJECTS::NotifyChange(*set);
}

}  // namespace

void CollectUnresolvedOf(const KV_SET& set, KV_SET& collector) {
  static KV_SET::WALK::STATE collecting;
  const KV_SET::WALK step(collecting, set, "collected");
  if (!step.Entered()) return;
  // Collecting may resolve nothing, but the walk keeps its own references anyway.
  const std::vector<KV_REFERENCE> members(set.begin(), set.end());
  for (const KV_REFERENCE& member : members)
    if (member) member->CollectUnresolved(collector);
}

void KV_JITTER::AddContent(const KV_OBJECT_ID& id) {
  if (KV_SET* set = GetContentSet()) set->Insert(id, GetDictionary());
}

void KV_JITTER::AddSecondaryContent(const KV_OBJECT_ID& id) {
  if (KV_SET* set = GetSecondaryContentSet()) set->Insert(id, GetDictionary());
}

void KV_JITTER::InsertContent(const KV_REFERENCE& item) {
  if (KV_SET* set = GetContentSet()) set->Insert(item);
}

void KV_JITTER::EraseContent(const KV_REFERENCE& item) {
  if (KV_SET* set = GetContentSet()) set->Erase(item.GetId());
}

void KV_JITTER::InsertSecondaryContent(const KV_REFERENCE& item) {
  if (KV_SET* set = GetSecondaryContentSet()) set->Insert(item);
}

void KV_JITTER::EraseSecondaryContent(const KV_REFERENCE& item) {
  if (KV_SET* set = GetSecondaryContentSet()) set->Erase(item.GetId());
}

KV_REFERENCE KV_JITTER::NextSecondaryContent(const KV_REFERENCE& item) {
  KV_SET* set = GetSecondaryContentSet();
  if (!set) return KV_REFERENCE();
  if (!item) return set->IsEmpty() ? KV_REFERENCE() : *set->begin();
  auto member = set->Find(item.GetId());
  if (member == set->end() || ++member == set->end()) return KV_REFERENCE();
  return *member;
}

KV_REFERENCE KV_JITTER::FindContentOfType(uint16_t type) {
  if (KV_SET* set = GetContentSet())
    for (const KV_REFERENCE& member : *set)
      if (member.GetState() > kUnresolved && member.GetId().GetType() == type) return member;
  return KV_REFERENCE();
}

bool KV_JITTER::MayTake(const KV_REFERENCE& item) const { return item && HOLDER_CHECK(*this).MayHold(*item.Get()); }

uint8_t KV_JITTER::Embed(const KV_REFERENCE& item) {
  if (uint8_t result = CanEmbed(item, 0)) return result;
  if (!MayTake(item)) return ERROR_GENERAL;
  KV_REFERENCE current = GetModifier();
  if (current) {
    if (current.GetId() == item.GetId()) return RESULT_OK;
    RemoveContentAndNotify(current);
    KV_REFERENCE parent = FindObject(_Container);
    if (_Container.GetType() == OBJECT_TYPE_REGION) {
      KERNEL_LOG("Trying to embed " << item.GetId() << " in " << GetId() << " parent is " << _Container);
      parent = FindObject(_Owner);
    }
    KV_JITTER* holder = AsJitter(parent);
    if (!holder || parent.GetState() <= kUnresolved) {
      SetEmbeddedIn(0);
      MarkChanged();
      return RESULT_OK;
    }
    holder->ContainAndNotify(current);
  }
  FitContent(item, false);
  return RESULT_OK;
}

void KV_JITTER::FitContent(const KV_REFERENCE& item, bool notify) {
  InsertContent(item);
  if (KV_JITTER* installed = AsJitter(item)) {
    installed->OnEmbedded(KV_REFERENCE(this));
    // The modifiers installed in it pass their shares on to this holder.
    KV_MODIFIER::ReShareOf(*installed);
  }
  if (!notify) return;
  NotifyObject(item);
  Notify();
  NotifyChanges(GetContentSet());
}

uint8_t KV_JITTER::EmbedAndNotify(const KV_REFERENCE& item) {
  if (uint8_t result = Embed(item)) return result;
  NotifyObject(item);
  Notify();
  KV_SET* set = GetContentSet();
  if (!set) return ERROR_GENERAL;
  NotifyChanges(set);
  return RESULT_OK;
}

uint8_t KV_JITTER::RemoveContent(const KV_REFERENCE& item) {
  if (!item || item.GetState() <= kUnresolved) return ERROR_GENERAL;
  KV_SET* set = GetContentSet();
  if (!set || !set->Contains(item.GetId())) return ERROR_GENERAL;
  TakeOut(item);
  return RESULT_OK;
}

uint8_t KV_JITTER::RemoveContentAndNotify(const KV_REFERENCE& item) {
  if (uint8_t result = RemoveContent(item)) return result;
  NotifyObject(item);
  KV_SET* set = GetContentSet();
  if (!set) return ERROR_GENERAL;
  NotifyChanges(set);
  Notify();
  return RESULT_OK;
}

void KV_JITTER::LetGo(const KV_REFERENCE& item) {
  // Whatever the item's state (a message may have marked it for resolving afresh), it is
  // unembedded (a modifier unmounts) and goes.
  if (KV_SET* installed = GetContentSet(); installed && installed->Contains(item.GetId())) {
    TakeOut(item);
    NotifyObject(item);
    NotifyChanges(installed);
    Notify();
  }
  if (KV_SET* carried = GetSecondaryContentSet(); carried && carried->Contains(item.GetId())) {
    EraseSecondaryContent(item);
    NotifyChanges(carried);
  }
}

uint8_t KV_JITTER::Admit(const KV_REFERENCE& item, bool installed) {
  if (!MayTake(item)) return ERROR_GENERAL;
  KV_SET* set = installed ? GetContentSet() : GetSecondaryContentSet();
  if (!set) return ERROR_GENERAL;
  // Installed again without the installing tests (the host's own holder, its type or its build
  // may have changed since): it mounts again.
  if (installed && Resolved(item)) {
    FitContent(item, true);
    return RESULT_OK;
  }
  set->Insert(item);
  NotifyChanges(set);
  return RESULT_OK;
}

void KV_JITTER::TakeOut(const KV_REFERENCE& item) {
  KV_JITTER* removed = AsJitter(item);
  if (removed) removed->OnUnembedded(KV_REFERENCE(this));
  EraseContent(item);
  // The shares its modifiers passed on to this holder leave with it.
  if (removed) KV_MODIFIER::ReShareOf(*removed);
  // The holder this one lies in counts its load again, what its items install included.
  RecountHolder();
}

uint8_t KV_JITTER::CanUnembed() { return embedded_in || !_Container.IsEmpty() ? RESULT_OK : ERROR_GENERAL; }

void KV_JITTER::DismantleContent(KV_REFERENCE, intptr_t) {}

uint8_t KV_JITTER::UseTransium(int32_t) {
  // Holders pay for their items; a chain of holders that leads back to itself (bad server data)
  // is refused instead of being followed for ever.
  static int depth = 0;
  if (depth >= 16) return ERROR_GENERAL;
  KV_REFERENCE holder = FindObject(_Container);
  KV_JITTER* payer = AsJitter(holder);
  if (!payer || holder.GetState() <= kUnresolved) return ERROR_GENERAL;
  ++depth;
  const uint8_t result = payer->UseTransium(transiumBurnRate);
  --depth;
  return result;
}
