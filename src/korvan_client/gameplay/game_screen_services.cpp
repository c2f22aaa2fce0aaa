// GamePlayState as the panels, dialogs and windows below the game-play screen see it: the
// GAME_SCREEN calls that are not one line in the state's header.
#include "gui/gui_state.h"
#include "gui/key_map.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/comm/chat_recipient_list.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/simulation.h"
#include "shared_kernel/named_object_registry.h"

void GamePlayWindow::ClearHintShown() {
  if (IsTooltipShown()) HideTooltip();
  SCREEN_WINDOW::ClearHintShown();
}

void GamePlayState::DropItemOnObject(const KV_REFERENCE& item) { DropItemOnPickedObject(control_panel, item); }

void GamePlayState::Observe(OBSERVER* observer) {
  if (notifier && observer) notifier->Attach(observer);
}

void GamePlayState::DispatchGameKey(uint16_t code) {
  // A key action acts once per press: the keyboard's auto-repeat of a held key would send the
  // action's request again and again (a held Q some eighteen weapon changes a second). The list
  // steppers walk on while their key is held; keys that move the player are polled, not dispatched.
  // The binding that acts decides, not another one that a lookup of the same key would find.
  KEY_MAP* custom = FindKeyMap("custom");
  if (!custom) return;
  if (GuiLastKeyWasRepeat() && !KeyActionRepeats(custom->DispatchedAction(code))) return;
  custom->Dispatch(code, this);
}

bool GamePlayState::MdnStanding(const KV_OBJECT_ID& member, uint8_t* count, uint8_t* status) const {
  ChatRecipientList* mdn = comm_panel ? comm_panel->FindList("MDN Members") : nullptr;
  if (!mdn) return false;
  *count = mdn->CountMembers();
  *status = mdn->GetStatus(member);
  return true;
}

void GamePlayState::SelectOnButtonPanel(const KV_REFERENCE& object, bool several) {
  if (!button_panel) return;
  if (object)
    button_panel->SetSelection(object, several);
  else
    button_panel->Reset();
}

void GamePlayState::RefreshButtonPanel() {
  if (!button_panel) return;
  // The panel follows the selection as it stands now. A command may have changed the selection
  // behind the panel's back (a placement confirmed from a list row, an order entered): the object
  // the panel shows is refreshed while it is still selected; otherwise the panel takes the first
  // selected object that still exists.
  const KV_OBJECT_ID shown = button_panel->GetSelectedObject().GetId();
  KV_REFERENCE first;
  for (const KV_REFERENCE& member : SIMULATION::selection) {
    if (!member.Get() || member.GetState() == 0) continue;
    if (member.GetId() == shown) return button_panel->OnObjectChanged();
    if (!first) first = member;
  }
  if (first)
    button_panel->SetSelection(first, SIMULATION::selection.Size() > 1);
  else
    button_panel->Reset();
}

void GamePlayState::RefreshSelection() {
  RefreshButtonPanel();
  if (control_panel) control_panel->RepaintLists();
}

void GamePlayState::UpdateButtonPanel() {
  if (button_panel) button_panel->UpdateButtons();
}

void GamePlayState::RefreshPointerCursor() { ::RefreshPointerCursor(); }

void GamePlayState::OpenInventoryPage(const KV_REFERENCE& object) {
  auto* view = dynamic_cast<NC_InventoryView*>(NAMED_OBJECT_REGISTRY::Find("NC_InventoryView").Get());
  if (view) view->OpenPage(object);
}

void GamePlayState::ForgetMarketWindow(MarketView* window) {
  if (auto* view = dynamic_cast<NC_MarketView*>(NAMED_OBJECT_REGISTRY::Find("NC_MarketView").Get());
      view && view->market_window == window)
    view->market_window = nullptr;
}
