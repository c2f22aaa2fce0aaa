#include "korvan_shared/wire_fields.h"

#include <vector>

#include "korvan_datatype/holder_check.h"
#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_base.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_datatype/object_id.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/jitter.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {
constexpr int kWireFieldsIdBytes = 6;
}  // namespace

bool ReadText(PACKET& packet, std::string* text) {
  uint16_t length = 0;
  if (!packet.GetShort(length)) return false;
  if (length > packet.Remaining()) {
    KERNEL_LOG("ERROR: text length " << unsigned{length} << " exceeds the " << packet.Remaining() << " bytes left");
    return false;
  }
  std::string read(length, '\0');
  if (!packet.Get(read.data(), length)) return false;
  *text = std::move(read);
  return true;
}

bool ReadIdSet(PACKET& packet, KV_SET& set, const KV_OBJECT_BASE& holder, bool whole) {
  uint16_t count = 0;
  if (!packet.GetShort(count)) return false;
  if (int64_t{count} * kWireFieldsIdBytes > packet.Remaining()) {
    KERNEL_LOG("ERROR: set count " << unsigned{count} << " exceeds the " << packet.Remaining() << " bytes left");
    return false;
  }
  std::vector<KV_OBJECT_ID> ids(count);
  for (KV_OBJECT_ID& id : ids)
    if (!ReadId(packet, &id)) return false;
  // A set where objects lie, of an object of the dictionary: the list is a word of the message
  // being read, and the objects it names go into the set when the message is settled, each where
  // the server's last word about it puts it (HELD_OBJECTS). Read outside any message (a scratch
  // copy), or into a list the client only keeps for the server, the ids join the set at once.
  const auto* lister = dynamic_cast<const KV_JITTER*>(&holder);
  OBJECT_DICTIONARY* dictionary = holder.GetDictionary();
  const bool place = lister && lister->IsPlace(set);
  if (!place || !HELD_OBJECTS::Open() || !dictionary || dictionary->Find(holder.GetId()).Get() != &holder) {
    if (whole) set.Empty();
    set.InsertHeld(ids, holder);
    return true;
  }
  // Whether the holder may take a member is asked as the member moves, after the moves of the
  // objects above it: one that holds the holder now may leave it in the same message. The holder
  // itself is refused here.
  std::vector<KV_REFERENCE> members;
  members.reserve(ids.size());
  for (const KV_OBJECT_ID& id : ids) {
    KV_REFERENCE member = dictionary->FindOrCreate(id);
    if (!member) continue;
    if (member.Get() == &holder) {
      HOLDER_CHECK(holder).MayHold(holder);  // refused, and logged
      continue;
    }
    members.push_back(std::move(member));
  }
  HELD_OBJECTS::NoteList(holder, set, members, whole);
  return true;
}
