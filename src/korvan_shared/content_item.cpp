#include "korvan_shared/content_item.h"

#include <vector>

#include "shared_kernel/kernel.h"

void KV_CONTENT_ITEM::CollectContents(KV_SET& collector) { CollectUnresolvedOf(contents, collector); }

bool KV_CONTENT_ITEM::DataIn(PACKET& packet) {
  if (!KV_JITTER::DataIn(packet)) return false;
  return contents.Read(packet, GetDictionary());
}

void KV_CONTENT_ITEM::DataOut(PACKET& packet) {
  KV_JITTER::DataOut(packet);
  contents.Write(packet);
}

void KV_CONTENT_ITEM::Clear() {
  KV_JITTER::Clear();
  contents.ClearMembers();
}

KV_REFERENCE KV_CONTENT_ITEM::ModifierToDismantle(const KV_REFERENCE& item) {
  if (item.GetState() == kResolved && item.GetId().GetType() == OBJECT_TYPE_MODIFIER) {
    if (contents.Contains(item.GetId())) return item;
    KERNEL_LOG("error attempting to dismantle " << item.GetId() << " not found in weapon " << GetId());
    return KV_REFERENCE();
  }
  KV_REFERENCE installed = GetModifier();
  return installed.GetState() == kResolved ? installed : KV_REFERENCE();
}
