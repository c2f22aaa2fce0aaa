// The avatar's transium and Visitor dollars, and the use of its ready gear. The carried transium
// takes one bulk unit per started 50 units; every change here keeps `_bulk` in step with it.
#include <cstdint>

#include "korvan_shared/avatar.h"
#include "korvan_shared/context.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/team.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr uint32_t kUnitsPerBulk = 50;
// The amount a siphoning request of 0 asks for.
constexpr uint32_t kDefaultSiphon = 50;
// KV_REGION::UseTransium's mode for transium the avatar draws from its camp.
constexpr int32_t kRegionPaysMode = 2;
// The sound kind of firing and gear use.
constexpr uint8_t kFiringSound = 1;

// Rounds up: 0 gives 0, 1 and 50 give 1, and 51 gives 2. The sum is made in 64 bits, so a stock
// near the 32-bit limit does not wrap.
int64_t TransiumBulk(uint32_t transium) { return (int64_t{transium} + kUnitsPerBulk - 1) / kUnitsPerBulk; }

// Null when there is no context and also when the current region is not a KV_REGION, so callers
// test the result before using it.
KV_REGION* AvatarTransiumRegionOf(const KV_OBJECT_BASE& object) {
  KV_CONTEXT* context = object.GetContext();
  return context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
}

}  // namespace

// Counts the free bulk units at 50 each plus what the started unit still takes: capacity 10, load
// 4 and a stock of 120 give 300 + 30 = 330. A full load gives 0 even if the started unit has room,
// and so does a missing prototype.
int32_t KV_AVATAR::GetTransiumSpace() {
  const int64_t capacity = prototype ? prototype->inventory_capacity : 0;
  const int64_t load = GetBulk();
  if (load >= capacity) return 0;
  const int64_t space = kUnitsPerBulk * capacity - kUnitsPerBulk * load + (kUnitsPerBulk - _transium % kUnitsPerBulk);
  const uint16_t wrapped = static_cast<uint16_t>(space);
  return static_cast<int32_t>(wrapped < kUnitsPerBulk * capacity ? wrapped : kUnitsPerBulk * capacity);
}

// Only a test that logs a refusal; nothing is reserved. AddTransium makes its own check and does
// not rely on this one.
uint8_t KV_AVATAR::CanContainTransium(uint32_t amount) {
  const int32_t space = GetTransiumSpace();
  if (static_cast<uint32_t>(space) < amount) {
    KERNEL_LOG("too much transium: " << amount << ".  space left: " << static_cast<uint32_t>(space));
    return ERROR_INVENTORY_FULL;
  }
  return RESULT_OK;
}

// Takes the whole amount or none of it; a negative amount is reported as a full inventory.
uint8_t KV_AVATAR::AddTransium(int32_t amount) {
  if (amount < 0 || GetTransiumSpace() < amount) return ERROR_INVENTORY_FULL;
  const int64_t before = TransiumBulk(_transium);
  _transium += static_cast<uint32_t>(amount);
  const int64_t after = TransiumBulk(_transium);
  // _bulk also holds other load, so it moves by the difference instead of being set. Going from 45
  // to 55 adds one unit, while 10 to 20 adds none and skips Notify.
  if (after != before) {
    _bulk += static_cast<int32_t>(after - before);
    Notify();
  }
  BackpackLoad();
  MarkChanged();
  return RESULT_OK;
}

// Draws on the carried stock alone, all or nothing. Going from 55 to 45 takes one unit off _bulk.
uint8_t KV_AVATAR::SpendTransium(int32_t amount) {
  if (amount < 0 || _transium < static_cast<uint32_t>(amount)) return ERROR_INSUFFICIENT_TRANSIUM;
  const int64_t before = TransiumBulk(_transium);
  _transium -= static_cast<uint32_t>(amount);
  const int64_t after = TransiumBulk(_transium);
  if (after != before) {
    _bulk += static_cast<int32_t>(after - before);
    Notify();
  }
  MarkChanged();
  return RESULT_OK;
}

// One purse pays the whole price. With a team it is the team's, and the carried stock stays
// untouched. Otherwise the avatar pays, and if it cannot, the camp it stands in does, provided the
// avatar owns it: 30 carried against a price of 40 charges the camp all 40.
uint8_t KV_AVATAR::UseTransium(int32_t amount) {
  if (team) {
    if (amount < 0 || team->CountTransium() < static_cast<uint32_t>(amount)) return ERROR_INSUFFICIENT_TRANSIUM;
    return team->UseTransium(amount);
  }
  const uint8_t spent = SpendTransium(amount);
  if (spent == RESULT_OK) return RESULT_OK;
  KV_REGION* region = AvatarTransiumRegionOf(*this);
  if (region && amount >= 0 && region->owner_id == GetId())
    return region->UseTransium(static_cast<uint32_t>(amount), kRegionPaysMode);
  return spent;
}

// The amount goes both ways: 0 asks for 50, and the caller gets back the figure after it was cut
// to the space left, even when the region then refuses.
uint8_t KV_AVATAR::SuckTransium(uint32_t& amount) {
  if (amount == 0) amount = kDefaultSiphon;
  const uint32_t space = static_cast<uint32_t>(GetTransiumSpace());
  if (amount > space) amount = space;
  if (amount == 0) return ERROR_INVENTORY_FULL;
  KV_REGION* region = AvatarTransiumRegionOf(*this);
  if (!region) return ERROR_GENERAL;
  // The camp is charged before the avatar receives anything, so the amount has to be cut to fit
  // beforehand; a refusal leaves the avatar's stock as it was.
  if (const uint8_t result = region->UseTransium(amount, kRegionPaysMode)) return result;
  return AddTransium(static_cast<int32_t>(amount));
}

// The reverse of SuckTransium, with the amount cut to the camp's storage space instead. A full
// store gives the same error as a full backpack.
uint8_t KV_AVATAR::UnSuckTransium(uint32_t& amount) {
  if (amount == 0) amount = kDefaultSiphon;
  KV_REGION* region = AvatarTransiumRegionOf(*this);
  if (!region || region->GetState() != kResolved) return ERROR_GENERAL;
  const uint32_t space = region->GetStorageSpace();
  if (amount > space) amount = space;
  if (amount == 0) return ERROR_INVENTORY_FULL;
  // Only what the avatar holds can be stored; more would be stored without being paid for.
  const uint32_t payable = team ? team->CountTransium() : region->owner_id == GetId() ? UINT32_MAX : _transium;
  if (amount > payable) return ERROR_INSUFFICIENT_TRANSIUM;
  // Storing comes before paying, so a refusal by the camp costs the avatar nothing. That order
  // depends on the check above having shown that the payment can be met.
  if (const uint8_t result = region->StoreTransium(amount)) return result;
  return UseTransium(static_cast<int32_t>(amount));
}

void KV_AVATAR::AddVisitorDollars(uint32_t amount) {
  _visitor_dollars += amount;
  Notify();
}

void KV_AVATAR::RemoveVisitorDollars(uint32_t amount) {
  // Removing more than is held leaves 0 instead of wrapping: 30 less 50 gives 0.
  _visitor_dollars = amount >= _visitor_dollars ? 0 : _visitor_dollars - amount;
  Notify();
}

// Value carries the requested amount in and the gear's answer out; it is unchanged when the call
// fails before use. Once the gear has been used the result is RESULT_OK, whatever the answer says.
uint8_t KV_AVATAR::UseGear(uint32_t& value, const KV_REFERENCE& gearReference, const VECTOR4D& aim,
                           const KV_OBJECT_ID& target) {
  auto* gear = dynamic_cast<KV_GEAR*>(gearReference.Get());
  if (!gear) return ERROR_GENERAL;
  const PROTOTYPE* gearPrototype = gear->GetPrototype();
  const uint8_t cost = gearPrototype ? gearPrototype->transium_burn_rate : gear->transiumBurnRate;
  // Paid before use and through UseTransium, so a team or an owned camp may bear the cost; a
  // failed payment leaves the gear as it was.
  if (const uint8_t result = UseTransium(cost)) {
    KERNEL_LOG("fire gear failed.  use transium returned " << static_cast<unsigned>(result));
    return result;
  }
  gear->position = position;
  const uint8_t kind = gearPrototype ? gearPrototype->subtype : gear->gearType;
  const bool staysWithAvatar = kind == KV_GEAR::kSiphon || kind == KV_GEAR::kMedkit || kind == KV_GEAR::kRegenerator;
  // Gear that does not stay with the avatar moves into the avatar's own container before it is
  // used.
  if (!staysWithAvatar) gear->SetContainerId(_Container);
  int32_t amount = static_cast<int32_t>(value);
  const uint16_t answer = gear->Use(&amount, aim, target, accuracy);
  value = answer;
  StartSound(kFiringSound, gear);
  // These two go back into the backpack after use: taken out, reset, put in again. The siphon
  // stays with the avatar too but needs no such round.
  if (kind == KV_GEAR::kMedkit || kind == KV_GEAR::kRegenerator) {
    Uncontain(gearReference);
    KERNEL_LOG("recreating medkit/regenerator as jitter in backpack");
    gear->SetBuilt(0);
    gear->SetEmbeddedIn(0);
    ContainAndNotify(gearReference);
    gear->Notify();
  }
  return RESULT_OK;
}
