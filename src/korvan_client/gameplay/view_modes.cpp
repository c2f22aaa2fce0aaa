// The view modes of the game-play state and the ways back to the playfield.
#include "korvan_client/gameplay/gameplay_state.h"

#include "gui/gui_input.h"
#include "gui/pixel_map.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/options/options_window.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/gameplay/hud/teleport_window.h"
#include "korvan_client/ui/quit_request.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_scene/display.h"
#include "korvan_shared/avatar.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

namespace {

struct VIEW_MODE {
  int mode;
  const char* view;
  bool input_3d;
  bool html_view;
};

constexpr VIEW_MODE kViewModes[] = {
    {kViewFirstPerson, "FirstPersonView", true, false},   {kViewCamp, "NC_CampView", true, false},
    {kViewWorldMap, "NC_QuadrantView", false, false},     {kViewInventory, "NC_InventoryView", false, true},
    {kViewMarket, "NC_MarketView", false, false},         {kViewHelp, "NC_HelpView", false, true},
    {kViewFirstPersonHelp, "FP_HelpView", true, true},
};

bool HoldsLandDeed() {
  KV_AVATAR* player = SIMULATION::LocalAvatar();
  return player && player->_land_deed != 0;
}

void ViewModesPlayEffect(int effect) {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(effect);
}

}  // namespace

void GamePlayState::SetMode(int mode) {
  if (HoldsLandDeed() && mode != kViewWorldMap && mode != kViewInventory && mode != kViewHelp) {
    const KV_OBJECT_ID region = SIMULATION::current_region ? SIMULATION::current_region.GetId() : KV_OBJECT_ID();
    const uint64_t number = region.IsEmpty() ? 0 : region.GetObjectNumber();
    if (number > 999999) {
      KERNEL_LOG("ERROR: Attempting to change to non-allowed mode when you have a land deed.");
      return;
    }
  }
  if (mode_panel) {
    if (mode != current_view_mode) ViewModesPlayEffect(69);
    mode_panel->SetMode(mode);
  }
  if (current_view_mode == kViewInventory) SIMULATION::ClearSelection();
  if (SIMULATION::build_proxy.GetState() == KV_RESOLVABLE::kResolved) SIMULATION::ReplaceProxyOnGrid();
  CloseMarketSession();
  for (const VIEW_MODE& entry : kViewModes) {
    if (entry.mode != mode) continue;
    REF_HANDLE<STATE> view(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find(entry.view).Get()));
    view_manager_->SetNext(view);
    input_3d = entry.input_3d;
    html_view = entry.html_view;
  }
  if (button_panel) button_panel->SetActive(input_3d);
  if (control_panel) control_panel->OnViewModeChanged(mode);
}

void GamePlayState::RestoreViewRect() {
  const RECT view = GetViewSizeRect();
  Set3DViewRect(ViewRectFor(view));
  const bool narrow = view.width < kGuiScreenWidth && input_3d;
  if (background_widget) background_widget->SetVisible(narrow, true);
  if (playfield) playfield->SetBorder(narrow);
}

RECT GamePlayState::ViewRectFor(const RECT& own) const {
  const bool trade_shown = trade_session_open && trade_slide_step == 0 && dialog_slots.IsOpen(kTradeSlot);
  return trade_shown ? gameplay_layout::kTradeLayout : own;
}

void GamePlayState::LayOutCurrentView() {
  REF_HANDLE<STATE> current = view_manager_->GetCurrent();
  if (auto* view = dynamic_cast<GAME_STATE*>(current.Get())) view->LayOut();
  else RestoreViewRect();
}

void GamePlayState::ReturnToPlayfield() {
  if (status_window) {
    if (comm_panel) comm_panel->OnRegionEntered();
    if (control_panel) control_panel->RefreshManagers();
    delete status_window;
    status_window = nullptr;
    if (hud_window) hud_window->InvalidateRect(hud_window->GetFrame());
    if (GlobalSoundManager) GlobalSoundManager->ResumeMusic();
  }
  SetMode(kViewFirstPerson);
  SIMULATION::selection_flags |= 1;
}

void GamePlayState::EnterNerveCenter() {
  if (control_panel) control_panel->ClearReadyItem();
  SetMode(kViewCamp);
}

void GamePlayState::LeftNerveCenter() {
  // Leaving by Escape or the view button switched to the playfield before the region server
  // answered; its own message 44 finds a nerve-center view, shown with the mode panel, still up.
  // The input mode is already 0, so the playfield's view sends no second message 44.
  if (mode_panel && mode_panel->IsVisible()) SetMode(kViewFirstPerson);
}

void GamePlayState::RequestExit() {
  if (control_panel) control_panel->RepaintLists();
  KV_RequestQuit();
}

void GamePlayState::OnEscapeKey() {
  KERNEL_LOG("ESCAPE KEY PRESSED");
  // Leaving the help pointer changes the input mode only: the view mode stays a view mode.
  if (SIMULATION::command_mode == 6) SIMULATION::command_mode = 0;
  else if (SIMULATION::command_mode == 7) SIMULATION::command_mode = 1;
  // The buddy list editor closes as its own close button closes it: the buddies added there
  // reach the comm panel (and the shout list file) instead of being lost with the dialog.
  CloseBuddyList();
  // Every dialog closes, in whichever view: the trade window ends its trade at the server as its
  // CANCEL does, and the recycle dialog its sale. On the playfield that is all this Escape does.
  const bool ended_session = trade_session_open || market_session_open;
  if (ended_session) ViewModesPlayEffect(69);
  CloseAllDialogs();
  if (SIMULATION::followed_rover && SIMULATION::command_mode == 1) {
    SIMULATION::CenterViewOn(SIMULATION::followed_rover);
    return;
  }
  if (mode_panel && mode_panel->IsVisible() && current_view_mode != kViewFirstPerson) {
    if (HoldsLandDeed()) {
      if (options_window) options_window->Enter(true);
      else RequestExit();
    } else {
      SetMode(kViewFirstPerson);
    }
    return;
  }
  if (ended_session) return;
  ViewModesPlayEffect(0);
  if (html_view) SetMode(kViewFirstPerson);
  else if (options_window) options_window->Enter(true);
  else RequestExit();
}
