#include "korvan_datatype/resolvable.h"

#include "korvan_datatype/object_dictionary.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

// Reads the message on a fresh object of the same type, made by the dictionary's factory outside
// any dictionary (so the ids it reads create nothing and reach no service), and puts the cursor
// back: whether the whole message reads. Objects read their fields in place, so only a message
// that reads whole may reach the object itself. Without a factory that makes the type there is
// no trial, and the object reads as it can.
bool ReadsWhole(const KV_OBJECT_BASE& object, PACKET& packet) {
  OBJECT_DICTIONARY* dictionary = object.GetDictionary();
  OBJECT_FACTORY* factory = dictionary ? dictionary->GetFactory() : nullptr;
  if (!factory) return true;
  KV_REFERENCE trial(factory->Create(object.GetId(), nullptr));
  if (!trial) return true;
  const int start = packet.Cursor();
  const bool whole = trial->DataIn(packet);
  packet.SetCursor(start);
  return whole;
}

}  // namespace

bool KV_RESOLVABLE::HandleEvent(int kind, PACKET& packet, PACKET& reply) {
  if (kind != kEventData) return KV_OBJECT_BASE::HandleEvent(kind, packet, reply);
  last_data_complete_ = ReadsWhole(*this, packet) && DataIn(packet);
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
