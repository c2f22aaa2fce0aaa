#include "korvan_client/chat_panel.h"

#include "gui/draw_port.h"
#include "gui/list_widget.h"
#include "korvan_client/buddy_list_editor.h"

namespace {
constexpr uint32_t kPanelBackground = 0x000000;
constexpr uint32_t kPanelText = 0x80b780;
constexpr const char* kListNames[] = {"Entire Camp", "MDN Members", "Buddy List", "UN Support", "Recent List"};
}  // namespace

ChatPanel::ChatPanel()
    : CONTAINER_WIDGET(nullptr, RECT{}, nullptr, 0), style_(kPanelText, kPanelText, kPanelBackground, 0) {}

ChatPanel::ChatPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t command)
    : CONTAINER_WIDGET(owner, frame, listener, command), style_(kPanelText, kPanelText, kPanelBackground, 0) {
  DRAW_PORT* canvas = GetCanvas();
  message_list_ =
      new LIST_WIDGET(this, &style_, kMessageRect, nullptr, canvas ? canvas->GetFont() : nullptr, nullptr, 0);
  message_list_->SetCapacity(kMessageLines);
  for (const char* name : kListNames) AddList(name);
}

ChatPanel::~ChatPanel() = default;

void ChatPanel::Draw(DRAW_PORT* port, RECT rect) {
  const RECT area = IntersectRect(GetFrame(), rect);
  if (!area.IsEmpty()) {
    port->SetForeColor(kPanelBackground);
    port->FillRect(area.x, area.y, area.width, area.height);
  }
  CONTAINER_WIDGET::Draw(port, rect);
}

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

void ChatPanel::RemoveEntry(const char* list_name, const char* name) {
  LIST* list = Find(list_name);
  if (!list || !name) return;
  std::erase_if(list->entries, [name](const ENTRY& entry) { return entry.name == name; });
}

bool ChatPanel::IsKnownSender(const KV_OBJECT_ID& id) const {
  for (const char* list_name : {"MDN Members", "Buddy List"}) {
    const std::vector<ENTRY>* entries = FindList(list_name);
    if (!entries) continue;
    for (const ENTRY& entry : *entries)
      if (entry.id == id && entry.status != 128) return true;
  }
  return false;
}

void ChatPanel::CopyListTo(const char* list_name, BuddyListEditor* editor) const {
  const std::vector<ENTRY>* entries = FindList(list_name);
  if (!entries || !editor) return;
  for (const ENTRY& entry : *entries)
    editor->UpdateEntry(entry.name.c_str(), entry.same_corporation, entry.id, entry.present, entry.corporation);
}

void ChatPanel::SetUnitButtons(bool ally, bool enemy) {
  ally_units_ = ally;
  enemy_units_ = enemy;
}
