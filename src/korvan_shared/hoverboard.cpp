#include "korvan_shared/hoverboard.h"

#include <vector>

#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"

namespace {

// A hoverboard modifier has this bit of its scope mask set.
constexpr uint16_t kHoverboardScope = 1u << OBJECT_TYPE_HOVERBOARD;

}  // namespace

void KV_HOVERBOARD::Update(double seconds) {
  KV_JITTER::Update(seconds);
  const STEP_FRAME frame;
  const std::vector<KV_REFERENCE> members(contents.begin(), contents.end());
  for (const KV_REFERENCE& member : members)
    if (KV_JITTER* object = Resolved(member)) object->StepOnce(seconds);
}

uint8_t KV_HOVERBOARD::CanEmbed(const KV_REFERENCE& candidate, intptr_t) {
  if (!built_in) return ERROR_NOT_BUILT;
  auto* item = AsJitter(candidate);
  if (!item || candidate.GetState() != kResolved) return ERROR_GENERAL;
  if (!item->built_in) return ERROR_NOT_BUILT;
  if (item->_Owner != _Owner) return ERROR_WRONG_OWNER;
  auto* modifier = dynamic_cast<KV_MODIFIER*>(item);
  if (!modifier || item->GetId().GetType() != OBJECT_TYPE_MODIFIER) return ERROR_GENERAL;

  // The holder vouches for nothing when it is not known.
  KV_REFERENCE container = FindObject(_Container);
  auto* holder = AsJitter(container);
  if (!contents.IsEmpty() && contents.begin()->GetId() != candidate.GetId()) {
    if (!holder) return ERROR_GENERAL;
    if (uint8_t result = holder->CanContain(*contents.begin(), 0)) return result;
  }
  if (!(modifier->scopeMask & kHoverboardScope)) return ERROR_GENERAL;
  if (!holder) return ERROR_GENERAL;
  if (embedded_in) return RESULT_OK;

  KERNEL_LOG("error.  hoverboards shouldn't be contained");
  const int32_t capacity = holder->prototype ? holder->prototype->inventory_capacity : 0;
  // The load the candidate would add is its own bulk.
  return capacity < holder->GetBulk() + int32_t{item->bulk} ? ERROR_INVENTORY_FULL : ERROR_GENERAL;
}

void KV_HOVERBOARD::DismantleContent(KV_REFERENCE item, intptr_t) {
  KV_REFERENCE modifier = ModifierToDismantle(item);
  auto* m = AsJitter(modifier);
  if (!m) return;
  // The holder takes the modifier before the board lets it go; without a holder to take it (or
  // in a region) the board keeps it.
  KV_REFERENCE container = FindObject(_Container);
  auto* holder = AsJitter(container);
  if (!holder || _Container.GetType() == OBJECT_TYPE_REGION) return;
  holder->ContainAndNotify(modifier);
  RemoveContentAndNotify(modifier);
  m->SetBuilt(0);
  m->changed = 1;
}
