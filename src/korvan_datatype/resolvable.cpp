#include "korvan_datatype/resolvable.h"

#include "shared_kernel/kernel.h"

bool KV_RESOLVABLE::HandleEvent(int kind, PACKET& packet, PACKET& reply) {
  if (kind != kEventData) return KV_OBJECT_BASE::HandleEvent(kind, packet, reply);
  last_data_complete_ = DataIn(packet);
  if (!last_data_complete_) {
    KERNEL_LOG("ERROR: bad object data for " << GetId() << "; the object keeps its state");
    return false;
  }
  OnResolved();
  state_ = kResolved;
  return false;
}

void KV_RESOLVABLE::AddContent(const KV_OBJECT_ID&) {}
void KV_RESOLVABLE::AddSecondaryContent(const KV_OBJECT_ID&) {}
void KV_RESOLVABLE::OnResolved() {}
