#include "korvan_shared/wire_fields.h"

#include <vector>

#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_base.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_datatype/object_id.h"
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

bool ReadIdSet(PACKET& packet, KV_SET& set, const KV_OBJECT_BASE& holder) {
  uint16_t count = 0;
  if (!packet.GetShort(count)) return false;
  if (int64_t{count} * kWireFieldsIdBytes > packet.Remaining()) {
    KERNEL_LOG("ERROR: set count " << unsigned{count} << " exceeds the " << packet.Remaining() << " bytes left");
    return false;
  }
  std::vector<KV_OBJECT_ID> ids(count);
  for (KV_OBJECT_ID& id : ids)
    if (!ReadId(packet, &id)) return false;
  // In a set where objects lie, an object that lies elsewhere stays where it lies: the list does
  // not put it in two places.
  if (const auto* lister = dynamic_cast<const KV_JITTER*>(&holder); lister && lister->IsPlace(set)) {
    OBJECT_DICTIONARY* dictionary = holder.GetDictionary();
    std::erase_if(ids, [&](const KV_OBJECT_ID& id) {
      const KV_REFERENCE found = dictionary ? dictionary->Find(id) : KV_REFERENCE();
      auto* object = dynamic_cast<KV_JITTER*>(found.Get());
      if (!object || !object->LiesElsewhereThan(set, holder)) return false;
      KERNEL_LOG("ERROR: " << holder.GetId() << " lists " << id << ", which lies in " << object->GetContainerId()
                           << "; it stays there");
      return true;
    });
  }
  set.InsertHeld(ids, holder);
  if (const auto* lister = dynamic_cast<const KV_JITTER*>(&holder); lister && lister->IsPlace(set)) {
    OBJECT_DICTIONARY* dictionary = holder.GetDictionary();
    for (const KV_OBJECT_ID& id : ids) {
      const KV_REFERENCE found = dictionary && set.Contains(id) ? dictionary->Find(id) : KV_REFERENCE();
      if (auto* object = dynamic_cast<KV_JITTER*>(found.Get())) object->ListedBy(holder);
    }
  }
  return true;
}
