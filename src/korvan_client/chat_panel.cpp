#include "korvan_client/chat_panel.h"

#include "gui/draw_port.h"
#include "gui/list_widget.h"
#include "korvan_client/art_caches.h"
#include "korvan_client/object_list.h"
#include "korvan_client/object_panel.h"
#include "korvan_client/transium_widgets.h"
#include "korvan_client/ui_scroll_list.h"
#include "korvan_shared/local_player.h"

namespace {
constexpr uint32_t kPanelBackground = 0x000000;
constexpr uint32_t kPanelText = 0x80b780;
constexpr const char* kListNames[] = {"Entire Camp", "MDN Members", "Buddy List", "UN Support", "Recent List"};
}  // namespace

ChatPanel::ChatPanel()
    : CONTAINER_WIDGET(nullptr, RECT{}, nullptr, 0), style_(kPanelText, kPanelText, kPanelBackground, 0) {}

ChatPanel::ChatPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t command)
    : CONTAINER_WIDGET(owner, frame, listener, command), style_(kPanelText, kPanelText, kPanelBackground, 0) {
  AcquirePdaArt();
  DRAW_PORT* canvas = GetCanvas();
  message_scroll_ = new UI_ScrollList(this, kMessageScrollRect, SCROLL_MARGINS{}, GetPdaArt().slider,
                                      kScrollListScheme, 1, nullptr, 0);
  message_list_ = new LIST_WIDGET(this, &style_, kMessageRect, message_scroll_,
                                  canvas ? canvas->GetFont() : nullptr, nullptr, 0);
  message_list_->SetCapacity(kMessageLines);
  gauge_ = new TransiumGauge(this, kGaugeRect, InputFace(), kGaugeCommand);
  gauge_->SetValue(0);
  player_list_ = new UI_ObjectList(false, this, kPlayerListRect, InputFace(), 0);
  ShowLocalPlayer();
  for (const char* name : kListNames) AddList(name);
}

void ChatPanel::ShowLocalPlayer() {
  if (!player_list_ || !local_player) return;
  const KV_OBJECT_ID player = local_player.GetId();
  for (UI_ObjectPanel* panel : player_list_->Panels())
    if (!(panel->GetMainObject().GetId() == player)) panel->DeleteLater();
  player_list_->AddObject(player, false, false, false);
  player_list_->Relayout();
}

ChatPanel::~ChatPanel() {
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
  if (!player_list_) return;
  for (UI_ObjectPanel* panel : player_list_->Panels()) panel->DeleteLater();
}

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

void ChatPanel::SetUnitButtons(bool ally, bool enemy) {
  ally_units_ = ally;
  enemy_units_ = enemy;
}
