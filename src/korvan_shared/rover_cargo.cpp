// KV_ROVER: its cargo and its transium stock, and who pays for what the rover does.
#include "korvan_shared/building_support.h"
#include "korvan_shared/context.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/result_code.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/team.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr uint32_t kHoldsTransium = KV_ROVER::kCarrier | KV_ROVER::kLeech;

void NotifyMembers(KV_SET& set) {
  if (set.Changes()) set.Changes()->Notify();
}

// The load an object adds: its bulk byte when built, one unit while unbuilt.
int32_t LoadOf(const KV_JITTER& object) { return object.IsBuilt() ? object.bulk : 1; }

int32_t CapacityOf(const KV_JITTER& rover) {
  const PROTOTYPE* p = rover.GetPrototype();
  return p ? p->inventory_capacity : 0;
}

}  // namespace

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
  return carriedBulk + room > CapacityOf(*this) ? ERROR_INVENTORY_FULL : ERROR_NONE;
}

uint8_t KV_ROVER::CanContainTransium(uint32_t amount) {
  if (!(capabilities & kHoldsTransium)) return ERROR_GENERAL;
  const int32_t space = GetTransiumSpace();
  if (space >= 0 && amount <= static_cast<uint32_t>(space)) return ERROR_NONE;
  KERNEL_LOG("too much transium: " << amount << ".  space left: " << space);
  return ERROR_INVENTORY_FULL;
}

uint8_t KV_ROVER::contain(const KV_REFERENCE& reference) {
  MarkChanged();
  if (const uint8_t result = CanContain(reference, 0)) return result;
  KV_JITTER* object = Resolved(reference);
  if (!object) return ERROR_GENERAL;
  AdjustBulk(static_cast<int8_t>(LoadOf(*object)));
  object->SetContainerId(GetId());
  object->SetOwnerId(GetOwnerId());
  object->Store(object->_Corporation, _Corporation);
  containedItems.Insert(reference);
  const uint16_t type = reference.GetId().GetType();
  if (type == OBJECT_TYPE_WEAPON || type == OBJECT_TYPE_ARMOR) {
    if (KV_SET* installed = object->GetContentSet(); installed && !installed->IsEmpty()) {
      if (KV_JITTER* modifier = Resolved(*installed->begin())) {
        modifier->SetOwnerId(GetOwnerId());
        modifier->Store(modifier->_Corporation, _Corporation);
      }
    }
  }
  return ERROR_NONE;
}

uint8_t KV_ROVER::ContainAndNotify(const KV_REFERENCE& reference) {
  const uint8_t result = contain(reference);
  if (result == ERROR_NONE) NotifyMembers(containedItems);
  return result;
}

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
  AdjustBulk(static_cast<int8_t>(-LoadOf(*object)));
  containedItems.Erase(reference.GetId());
  NotifyMembers(containedItems);
  KERNEL_LOG(GetId() << " removing " << reference.GetId() << " from containedItems");
}

void KV_ROVER::AdjustBulk(int8_t delta) {
  carriedBulk += delta;
  Notify();
}

void KV_ROVER::SetTransium(int32_t amount) {
  transium = static_cast<uint32_t>(std::max<int32_t>(amount, 0));
  Notify();
}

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
  if (amount > space + 4) {
    if (amount != 5) KERNEL_LOG("adding too much transium to building");
    return ERROR_INVENTORY_FULL;
  }
  if (amount > space) amount = std::max(space, 0);
  if (amount > 5) KERNEL_LOG("adding " << amount << " TUs.  space: " << space);
  const int32_t before = TransiumUnits(transium);
  transium += static_cast<uint32_t>(amount);
  const int32_t after = TransiumUnits(transium);
  if (after != before) {
    carriedBulk += after - before;
    Notify();
  }
  MarkChanged();
  return ERROR_NONE;
}

uint8_t KV_ROVER::SpendTransium(int32_t amount) {
  if (amount < 0 || transium < static_cast<uint32_t>(amount)) return ERROR_INSUFFICIENT_TRANSIUM;
  const int32_t before = TransiumUnits(transium);
  transium -= static_cast<uint32_t>(amount);
  const int32_t after = TransiumUnits(transium);
  if (after != before) {
    carriedBulk += after - before;
    Notify();
  }
  MarkChanged();
  return ERROR_NONE;
}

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
  if (order != kOrderRetreat) {
    standingOrder = order = kOrderRetreat;
    ResetOrders();
  }
  return ERROR_GENERAL;
}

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
