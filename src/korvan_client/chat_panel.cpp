#include "korvan_client/chat_panel.h"

void ChatPanel::AddList(const char* name) {
  if (!name || Find(name)) return;
  lists_.push_back(LIST{name, {}});
}

ChatPanel::LIST* ChatPanel::Find(const char* list_name) {
  if (!list_name) return nullptr;
  for (LIST& list : lists_)
    if (list.name == list_name) return &list;
  return nullptr;
}

const std::vector<ChatPanel::ENTRY>* ChatPanel::FindList(const char* list_name) const {
  LIST* list = const_cast<ChatPanel*>(this)->Find(list_name);
  return list ? &list->entries : nullptr;
}

void ChatPanel::ClearList(const char* list_name) {
  if (LIST* list = Find(list_name)) list->entries.clear();
}

void ChatPanel::AddEntry(const char* list_name, const char* name, const KV_OBJECT_ID& id, const char* text2,
                         uint8_t status, bool muted, int32_t, uint8_t same_corporation, uint8_t present,
                         int32_t corporation) {
  LIST* list = Find(list_name);
  if (!list) return;
  list->entries.push_back(
      ENTRY{name ? name : "", id, text2 ? text2 : "", status, muted, same_corporation, present, corporation});
}
