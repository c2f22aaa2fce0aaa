/*
 * Builds and runs the comm panel: a scrolling message list, a gauge, the local player's own object
 * panel and a set of named recipient lists. The full constructor takes the shared PDA art first
 * and then creates the children, and the destructor undoes this in reverse. Callers address
 * recipient lists by name, and each such call goes through FindList, so an unknown name does
 * nothing. The entries of a list can be copied on to the buddy list editor.
 */
#include "korvan_client/chat_panel.h"

#include "gui/draw_port.h"
#include "gui/list_widget.h"
#include "korvan_client/art_caches.h"
#include "korvan_client/chat_recipient_list.h"
#include "korvan_client/buddy_list_editor.h"
#include "korvan_client/object_list.h"
#include "korvan_client/object_panel.h"
#include "korvan_client/transium_widgets.h"
#include "korvan_client/ui_scroll_list.h"
#include "korvan_shared/local_player.h"

namespace {
constexpr uint32_t kPanelBackground = 0x000000;
constexpr uint32_t kPanelText = 0x80b780;
// The names serve as lookup keys and must match exactly, including the copies of "MDN Members" and
// "Buddy List" written out further down. The order sets the command numbers: "Buddy List", third
// here, gets kFirstListCommand + 2.
constexpr const char* kListNames[] = {"Entire Camp", "MDN Members", "Buddy List", "UN Support", "Recent List"};
}  // namespace

// Creates no children and takes no PDA art, which is why later methods test player_list_ and
// gauge_ before using them.
ChatPanel::ChatPanel()
    : CONTAINER_WIDGET(nullptr, RECT{}, nullptr, 0), style_(kPanelText, kPanelText, kPanelBackground, 0) {}

ChatPanel::ChatPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t command)
    : CONTAINER_WIDGET(owner, frame, listener, command), style_(kPanelText, kPanelText, kPanelBackground, 0) {
  AcquirePdaArt();
  DRAW_PORT* canvas = GetCanvas();
  // The scroll list comes before the message list, which is handed it as its scroll bar.
  message_scroll_ = new UI_ScrollList(this, kMessageScrollRect, SCROLL_MARGINS{}, GetPdaArt().slider,
                                      kScrollListScheme, 1, nullptr, 0);
  message_list_ = new LIST_WIDGET(this, &style_, kMessageRect, message_scroll_,
                                  canvas ? canvas->GetFont() : nullptr, nullptr, 0);
  message_list_->SetCapacity(kMessageLines);
  gauge_ = new TransiumGauge(this, kGaugeRect, InputFace(), kGaugeCommand);
  gauge_->SetValue(0);
  player_list_ = new UI_PlayerObjectList(this, kPlayerListRect, InputFace(), 0);
  ShowLocalPlayer();
  for (const char* name : kListNames) AddList(name);
}

void ChatPanel::ShowLocalPlayer() {
  if (!player_list_ || !local_player) return;
  // The list's one panel is the player's own: built once, then pointed at the player again.
  if (player_list_->IsEmpty())
    player_list_->AddObject(local_player.GetId(), false, false, false);
  else
    player_list_->ReloadFirstPanel();
  player_list_->Relayout();
}

void ChatPanel::UpdatePlayerPanelButtons() {
  if (player_list_) player_list_->UpdateFirstPanelButtons();
}

ChatPanel::~ChatPanel() {
  // The shout list must be written first, while the recipient list still exists: it is a child and
  // goes in the loop below.
  if (ChatRecipientList* buddies = FindList("Buddy List")) buddies->WriteShoutList(kShoutListPath);
  // The children go first: they draw from the PDA art.
  if (!gauge_) return;
  while (WIDGET* child = FrontChild()) delete child;
  ReleasePdaArt();
}

void ChatPanel::OnRegionEntered() {
  ShowLocalPlayer();
  InvalidateSelf();
}

void ChatPanel::ClearPlayerPanel() {
  if (player_list_) player_list_->ClearFirstPanel();
}

void ChatPanel::Draw(DRAW_PORT* port, RECT rect) {
  const RECT area = IntersectRect(GetFrame(), rect);
  if (!area.IsEmpty()) {
    port->SetForeColor(kPanelBackground);
    port->FillRect(area.x, area.y, area.width, area.height);
  }
  // The children draw after the fill, otherwise the background would cover them.
  CONTAINER_WIDGET::Draw(port, rect);
}

void ChatPanel::AddList(const char* name) {
  if (!name || FindList(name)) return;
  const uint8_t kind = std::string(name) == "MDN Members" ? 2 : 1;
  // The command number uses the count before this list is added, so the first list gets
  // kFirstListCommand + 0.
  auto* list = new ChatRecipientList(this, kRecipientListRect, name, kind, InputFace(),
                                     kFirstListCommand + static_cast<intptr_t>(lists_.size()));
  // Only the first list starts visible: lists_ is still empty at this point for that one alone.
  list->SetVisible(lists_.empty(), false);
  lists_.push_back(list);
}

ChatRecipientList* ChatPanel::FindList(const char* list_name) const {
  if (!list_name) return nullptr;
  for (ChatRecipientList* list : lists_)
    if (list->GetName() == list_name) return list;
  return nullptr;
}

void ChatPanel::ClearList(const char* list_name) {
  if (ChatRecipientList* list = FindList(list_name)) list->Clear();
}

void ChatPanel::AddEntry(const char* list_name, const char* name, const KV_OBJECT_ID& id, const char* text2,
                         uint8_t status, bool muted, int32_t ignored, uint8_t same_corporation, uint8_t present,
                         int32_t corporation) {
  if (ChatRecipientList* list = FindList(list_name))
    list->AddEntry(name, id, text2, status, muted, ignored, same_corporation, present, corporation);
}

void ChatPanel::RemoveEntry(const char* list_name, const char* name) {
  ChatRecipientList* list = FindList(list_name);
  if (list && name) list->RemoveByName(name);
}

bool ChatPanel::IsKnownSender(const KV_OBJECT_ID& id) const {
  for (const char* list_name : {"MDN Members", "Buddy List"}) {
    const ChatRecipientList* list = FindList(list_name);
    if (!list) continue;
    // An entry with the missing status does not count as known, but the search goes on, since the
    // same id may stand in the other list.
    for (const ChatRecipientEntry* entry : list->Entries())
      if (entry->GetId() == id && entry->GetStatus() != ChatRecipientList::kMissingStatus) return true;
  }
  return false;
}

void ChatPanel::CopyListTo(const char* list_name, BuddyListEditor* editor) const {
  const ChatRecipientList* list = FindList(list_name);
  if (!list || !editor) return;
  for (const ChatRecipientEntry* entry : list->Entries())
    editor->UpdateEntry(entry->GetName().c_str(), entry->GetSameCorporation(), entry->GetId(), entry->IsPresent(),
                        entry->GetCorporation());
}

// Both flags are replaced together, so a caller changing one must pass the current value of the
// other.
void ChatPanel::SetUnitButtons(bool ally, bool enemy) {
  ally_units_ = ally;
  enemy_units_ = enemy;
}
