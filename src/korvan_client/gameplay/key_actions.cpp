#include "korvan_client/gameplay/key_actions.h"

#include <cstring>

#include "gui/event_routing.h"
#include "gui/gui_input.h"
#include "gui/gui_state.h"
#include "gui/key_map.h"
#include "gui/widget.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_shared/scene_base.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/simulation/stow_objects.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/player_control.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_shared/region.h"
#include "shared_kernel/tcl_interp.h"

namespace {

using HANDLER = void (*)(uint16_t code, const char* text, GamePlayState* state);

// One named action: its handler, and whether it also acts on a release. A row whose handler is
// null is registered under its name and does nothing: what it drives is not part of the client yet.
struct ROW {
  const char* name;
  HANDLER handler;
  bool release_too;
  // The keyboard's auto-repeat of a held key acts again: the list steppers walk on through the
  // rows and pages while their key is held. Every other action acts once per press (a held Q
  // would otherwise ask the region server for some eighteen weapon changes a second).
  bool repeats = false;
};

class GAME_KEY_ACTION : public KEY_ACTION {
 public:
  explicit GAME_KEY_ACTION(const ROW& row) : row_(row) {}
  void Invoke(uint16_t code, const char*, const char* text, void* context) override {
    if (!row_.handler) return;
    auto* state = static_cast<GamePlayState*>(context);
    if (!row_.release_too && ((code & kKeyRelease) || !state)) return;
    row_.handler(code, text, state);
  }

 private:
  const ROW& row_;
};

// The mouse buttons emulated from a key or button: the pointer router gets the button change at
// the stored pointer position, the other button as the router holds it.
void PrimaryButton(uint16_t code, const char*, GamePlayState*) {
  GuiRoutePointerEvent(GetPointerPosition(), (code & kKeyRelease) ? 0 : 1, gui_pointer_state[1]);
}

void SecondaryButton(uint16_t code, const char*, GamePlayState*) {
  GuiRoutePointerEvent(GetPointerPosition(), gui_pointer_state[0], (code & kKeyRelease) ? 0 : 1);
}

void ToggleNames(uint16_t, const char*, GamePlayState* state) { state->ToggleNames(); }
void NextWeapon(uint16_t, const char*, GamePlayState* state) { state->NextWeapon(); }
void NextGear(uint16_t, const char*, GamePlayState* state) { state->NextGear(); }
void UseGear(uint16_t, const char*, GamePlayState* state) { state->UseGear(); }
void RotateProxyLeft(uint16_t, const char*, GamePlayState* state) { state->RotateProxyLeft(); }
void RotateProxyRight(uint16_t, const char*, GamePlayState* state) { state->RotateProxyRight(); }
void InverseMouse(uint16_t, const char*, GamePlayState*) { SetInverseMouse(0); }
void ToggleScrollSpeed(uint16_t, const char*, GamePlayState*) { SetEdgeScroll(0); }

// The comm panel's keys: the typed line goes out while the chat line is being typed in; the
// emergency teleport; the next chat group.
void SendChatMessage(uint16_t, const char*, GamePlayState* state) {
  ChatPanel* panel = state->comm_panel;
  if (!panel || !panel->GetInputLine() || GuiGetCaptureWidget() != panel->GetInputLine()) return;
  panel->SendChatLine();
  panel->GetInputLine()->ReleaseCapture();
}

void EmergencyTeleport(uint16_t, const char*, GamePlayState* state) {
  if (state->comm_panel) state->comm_panel->EmergencyTeleport();
}

void ToggleChatGroup(uint16_t, const char*, GamePlayState* state) {
  if (state->comm_panel) state->comm_panel->CycleChatGroup();
}

// The bound text goes to the script command "chat" as one word: braces, brackets and backslashes
// in it are the player's text, never script.
void SendBoundMessage(uint16_t, const char* text, GamePlayState*) {
  if (!text || !interp) return;
  tcl::RecordAndEvalWords(interp, {"chat", text});
}

// The two unit switches count like two bits with "ally" as the low one: both on, both off, ally
// only, enemy only, both on. The comm panel's two unit buttons follow each step.
void ToggleHud(uint16_t, const char*, GamePlayState* state) {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(69);
  if (state->show_ally_units) state->SetShowEnemyUnits(!state->show_enemy_units);
  state->SetShowAllyUnits(!state->show_ally_units);
}

// The external view of the player's own avatar, in the world and with no order being entered: the
// local player's camera goes behind the avatar (third person) or back to its eyes. The avatar's
// figure, hidden while the camera sits in it, shows while it is seen from outside; its animation
// stops while it is seen from outside and runs again back in first person.
void ToggleView(uint16_t, const char*, GamePlayState*) {
  if (!SIMULATION::local_player || !SIMULATION::IsInWorld() || SIMULATION::command_mode != 0) return;
  uint8_t& view = PlayerControl().view_toggle;
  view = view ? 0 : 1;
  KV_JITTER* player = Resolved(SIMULATION::local_player);
  if (!player) return;
  player->SetActorVisible(view);
  if (ACTOR_BASE* actor = player->GetActor()) actor->SetAnimationRunning(view == 0);
}

// The view keys switch views only in the world: during a teleport, from its lock to the arrival,
// the teleport's screen stays, with no mode panel over it, and the arrival shows the playfield.
bool ViewKeysWork() { return SIMULATION::IsInWorld(); }

// The help pick: a click on an object opens its inventory page. Pressed while an order waits for
// its target, it cancels the order input instead.
// The world map: switched to from other modes; in the world map its level cycles.
void QuadrantView(uint16_t, const char*, GamePlayState* state) {
  if (!ViewKeysWork() || !state->mode_panel || !state->mode_panel->IsEnabled()) return;
  if (current_view_mode != kViewWorldMap) state->SetMode(kViewWorldMap);
  else if (state->world_view) state->world_view->CycleLevel();
}

// The view modes the mode panel offers, reachable by key only while the panel is enabled.
template <int MODE>
void PanelMode(uint16_t, const char*, GamePlayState* state) {
  if (ViewKeysWork() && state->mode_panel && state->mode_panel->IsEnabled()) state->SetMode(MODE);
}

// The help pages; without the panel the first-person help page and the playfield alternate.
void HelpView(uint16_t, const char*, GamePlayState* state) {
  if (!ViewKeysWork()) return;
  if (state->mode_panel && state->mode_panel->IsEnabled()) state->SetMode(kViewHelp);
  else if (SIMULATION::command_mode == 0) state->SetMode(state->html_view ? kViewFirstPerson : kViewFirstPersonHelp);
}

void PlayfieldMode(uint16_t, const char*, GamePlayState* state) {
  if (ViewKeysWork()) state->SetMode(kViewFirstPerson);
}

// The camp view, only while the player stands in its home camp and trades with nobody.
void NerveCenterMode(uint16_t, const char*, GamePlayState* state) {
  const auto* player = dynamic_cast<const KV_AVATAR*>(SIMULATION::local_player.Get());
  if (!ViewKeysWork() || !player || IsTradeSessionOpen() || player->_in_region != player->_home_region) return;
  state->SetMode(kViewCamp);
}

void InventoryView(uint16_t, const char*, GamePlayState*) {
  const int32_t mode = SIMULATION::command_mode;
  if (mode == 6 || mode == 7) return;
  if (mode == 3) {
    SIMULATION::command_mode = SIMULATION::saved_command_mode;
    SIMULATION::command_input_state = 0;
    RefreshPointerCursor();
    return;
  }
  SIMULATION::saved_command_mode = mode;
  SIMULATION::command_mode = mode == 0 ? 6 : 7;
}

// The next of the seven view sizes, laid out as the playfield views lay it out: a view narrower
// than the screen shows the background art and the playfield's border.
void Toggle3DViewRect(uint16_t, const char*, GamePlayState* state) {
  if (!state->input_3d) return;
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(69);
  NextViewSize();
  state->RestoreViewRect();
}

// Between the free pointer and mouse look; outside the playfield views the pointer stays free.
void ToggleSelectionState(uint16_t, const char*, GamePlayState*) {
  if (!trade_session_open) SetFreePointer(!free_pointer);
}

// The radar's range and its three states.
void MapZoom(uint16_t, const char*, GamePlayState* state) {
  if (state->radar) state->radar->StepRange();
}
void MapToggle(uint16_t, const char*, GamePlayState* state) {
  if (state->radar) state->radar->CycleMode();
}

// The camp's transium siphon, for the player who operates the camp: into the player, or back to
// the camp when the player carries any (the game-play state's own commands).
void SuckTransium(uint16_t, const char*, GamePlayState* state) { state->SuckTransium(); }
void UnSuckTransium(uint16_t, const char*, GamePlayState* state) { state->UnSuckTransium(); }

// Stows the backpack, for a player without a land deed in an ordinary camp.
void Stow(uint16_t, const char*, GamePlayState*) {
  const auto* player = dynamic_cast<const KV_AVATAR*>(SIMULATION::local_player.Get());
  if (!player || player->_land_deed != 0 || !SIMULATION::current_region) return;
  if (IsOrdinaryCamp(SIMULATION::current_region.GetId())) StowSelectedObjects();
}

// The trade test key is kept in the binding sets but acts on nothing, pressed or released.
void TestTrade(uint16_t, const char*, GamePlayState*) {}

// Levels the view on foot; taken up by the player's next key poll.
void AutoLevel(uint16_t, const char*, GamePlayState*) {
  if (auto* player = dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get())) player->RequestAutoLevel();
}

// The control panel's list keys: a list by number (its own key closes it again), the previous or
// next list, and closing the open one.
template <int LIST>
void DisplayList(uint16_t, const char*, GamePlayState* state) {
  if (state->control_panel) state->control_panel->ToggleList(LIST, true);
}
template <int STEP>
void StepList(uint16_t, const char*, GamePlayState* state) {
  if (state->control_panel) state->control_panel->ToggleList(STEP, false);
}
void HideAllMenus(uint16_t, const char*, GamePlayState* state) {
  if (state->control_panel) state->control_panel->CloseList(-99);
}

// The open list's rows: the row above or below (or the command pop-up's entry), readying the
// selected item, the selected object's command pop-up (or running its entry), the records' long
// or short form, and a page up or down.
template <bool UP>
void StepRow(uint16_t, const char*, GamePlayState* state) {
  if (!state->control_panel) return;
  if (UP)
    state->control_panel->SelectRowAbove(false);
  else
    state->control_panel->SelectRowBelow(false);
}
void ActivateSelectedRecord(uint16_t, const char*, GamePlayState* state) {
  if (state->control_panel) state->control_panel->ReadySelectedItem();
}
void DisplayItemMenu(uint16_t, const char*, GamePlayState* state) {
  if (state->control_panel) state->control_panel->ExecuteCommand();
}
template <bool ON>
void RowsAlternate(uint16_t, const char*, GamePlayState* state) {
  if (state->control_panel) state->control_panel->SetRowsAlternate(ON);
}
template <int STEP>
void ScrollPage(uint16_t, const char*, GamePlayState* state) {
  if (state->control_panel) state->control_panel->ScrollPage(STEP);
}

// The unit orders and the selection: the simulation's operation of the same name.
template <void (*OPERATION)()>
void Simulation(uint16_t, const char*, GamePlayState*) {
  OPERATION();
}

const ROW kRows[kKeyActionCount] = {
    {"ToggleSelectionState", &ToggleSelectionState, false},
    {"TestTrade", &TestTrade, false},
    {"DisplayArmor", &DisplayList<3>, false},
    {"DisplayBuildings", &DisplayList<0>, false},
    {"CeaseFire", &Simulation<&SIMULATION::OrderCeaseFire>, false},
    {"Defend", &Simulation<&SIMULATION::OrderDefend>, false},
    {"Regroup", &Simulation<&SIMULATION::OrderRegroup>, false},
    {"FireAtWill", &Simulation<&SIMULATION::OrderFireAtWill>, false},
    {"DisplayGear", &DisplayList<4>, false},
    {"Sentry", &Simulation<&SIMULATION::OrderSentry>, false},
    {"Attack", &Simulation<&SIMULATION::BeginAttackOrder>, false},
    {"HoldPosition", &Simulation<&SIMULATION::OrderHoldPosition>, false},
    {"DisplayJitters", &DisplayList<6>, false},
    {"Flank", &Simulation<&SIMULATION::OrderFlank>, false},
    {"DisplayModifiers", &DisplayList<5>, false},
    {"ToggleNames", &ToggleNames, false},
    {"Patrol", &Simulation<&SIMULATION::OrderPatrol>, false},
    {"DisplayRovers", &DisplayList<1>, false},
    {"Sortie", &Simulation<&SIMULATION::OrderSortie>, false},
    {"Retreat", &Simulation<&SIMULATION::OrderRetreat>, false},
    {"NextWeapon", &NextWeapon, false},
    {"UseGear", &UseGear, false},
    {"NextGear", &NextGear, false},
    {"PreviousMenu", &StepList<-99>, false},
    {"NextMenu", &StepList<-98>, false},
    {"PreviousMenuItem", &StepRow<true>, false, true},
    {"NextMenuItem", &StepRow<false>, false, true},
    {"ActivateSelectedRecord", &ActivateSelectedRecord, false},
    {"DisplayItemMenu", &DisplayItemMenu, false},
    {"HideAllMenus", &HideAllMenus, false},
    {"MapZoom", &MapZoom, false},
    {"MapToggle", &MapToggle, false},
    {"InverseMouse", &InverseMouse, false},
    {"ToggleScrollSpeed", &ToggleScrollSpeed, false},
    {"AutoLevel", &AutoLevel, false},
    {"PrimaryButton", &PrimaryButton, true},
    {"SecondaryButton", &SecondaryButton, true},
    {"DisplayWeapons", &DisplayList<2>, false},
    {"ContractSelectedRecord", &RowsAlternate<false>, false},
    {"ExpandSelectedRecord", &RowsAlternate<true>, false},
    {"SendChatMessage", &SendChatMessage, false},
    {"SelectAllRovers", &Simulation<&SIMULATION::SelectAllRovers>, false},
    {"SelectAllBuildings", &Simulation<&SIMULATION::SelectAllBuildings>, false},
    {"Stow", &Stow, false},
    {"ToggleView", &ToggleView, false},
    {"SuckTransium", &SuckTransium, false},
    {"UnSuckTransium", &UnSuckTransium, false},
    {"CampView", &PanelMode<kViewCamp>, false},
    {"QuadrantView", &QuadrantView, false},
    {"InventoryView", &InventoryView, false},
    {"MarketView", &PanelMode<kViewMarket>, false},
    {"HelpView", &HelpView, false},
    {"PlayfieldMode", &PlayfieldMode, false},
    {"NerveCenterMode", &NerveCenterMode, false},
    {"SendBoundMessage", &SendBoundMessage, false},
    {"ToggleHud", &ToggleHud, false},
    {"Toggle3DViewRect", &Toggle3DViewRect, false},
    {"PageUp", &ScrollPage<1>, false, true},
    {"PageDown", &ScrollPage<0>, false, true},
    {"RotateProxyLeft", &RotateProxyLeft, false},
    {"RotateProxyRight", &RotateProxyRight, false},
    {"EmergencyTeleport", &EmergencyTeleport, false},
    {"ToggleChatGroup", &ToggleChatGroup, false},
};

}  // namespace

const char* KeyActionName(int index) {
  return index >= 0 && index < kKeyActionCount ? kRows[index].name : nullptr;
}

bool KeyActionRepeats(const char* name) {
  if (!name) return false;
  for (const ROW& row : kRows)
    if (std::strcmp(row.name, name) == 0) return row.repeats;
  return false;
}

void RegisterKeyActions() {
  for (const ROW& row : kRows) RegisterKeyAction(row.name, new GAME_KEY_ACTION(row), kEventKeyAction);
}
