/*
 * Holds an amount of transium that travels after the base fields and changes only within its
 * limits. Using up the last unit makes the object leave its container.
 */
#include "korvan_shared/transium.h"

#include "korvan_shared/prototype.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

bool KV_TRANSIUM::DataIn(PACKET& packet) {
  if (!KV_JITTER::DataIn(packet)) return false;
  return packet.GetLong(amount);
}

void KV_TRANSIUM::DataOut(PACKET& packet) {
  KV_JITTER::DataOut(packet);
  packet.PutLong(amount);
}

void KV_TRANSIUM::OnResolved() {
  BindPrototype();
  Store(_Model, kModel);
  SetBuilt(1);
  state_ = kResolved;
  RefreshModel(1);
  SyncSceneObject();
  PlaceCollisionBody();
}

uint8_t KV_TRANSIUM::AddTransium(int32_t units) {
  if (units < 0) return ERROR_GENERAL;
  // The limit follows the prototype: a capacity of 5 allows 250 units, so an object holding 240
  // accepts 10 and refuses 11. Without a prototype the limit is 0.
  const int64_t capacity = int64_t{kUnitsPerCapacity} * (prototype ? prototype->inventory_capacity : 0);
  if (capacity < int64_t{units} + amount) return ERROR_INVENTORY_FULL;
  amount += static_cast<uint32_t>(units);
  return RESULT_OK;
}

uint8_t KV_TRANSIUM::UseTransium(int32_t units) {
  // The sign is tested before the cast, which would turn -1 into 4294967295.
  if (units < 0 || amount < static_cast<uint32_t>(units)) return ERROR_GENERAL;
  amount -= static_cast<uint32_t>(units);
  if (amount != 0) return RESULT_OK;
  KERNEL_LOG("transium object empty");
  KV_REFERENCE self(this);  // the container may hold the last count
  KV_REFERENCE container = FindObject(_Container);
  auto* holder = dynamic_cast<KV_JITTER*>(container.Get());
  // The amount is already 0 here, even when the error is returned.
  if (!holder || container.GetState() != kResolved) {
    KERNEL_LOG("error. this empty transium should have a valid container!");
    return ERROR_GENERAL;
  }
  holder->Uncontain(self);
  return RESULT_OK;
}
