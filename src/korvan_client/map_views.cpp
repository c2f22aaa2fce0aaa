// The world map's views: they lay the screen out for the world map window and show it; the window
// stays while the level changes within the world map mode.
#include "korvan_client/gameplay_state.h"
#include "korvan_client/hud_panels.h"
#include "korvan_client/message_bindings.h"
#include "korvan_client/screens.h"
#include "korvan_client/user_interface.h"
#include "korvan_client/world_view.h"

void NC_MapView::Load() {
  GamePlayState* state = GetGamePlayState();
  if (!state) return;
  if (state->world_view) state->world_view->Refresh();
  if (state->mode_panel) {
    state->mode_panel->SetVisible(true, true);
    state->mode_panel->BringToFront();
  }
  state->Set3DViewRect(FullWidth() ? GetFullViewRect() : GetPanelViewRect());
  if (state->background_widget) state->background_widget->SetVisible(false, true);
  if (state->playfield) state->playfield->SetBorder(false);
}

void NC_MapView::Unload() {
  GamePlayState* state = GetGamePlayState();
  if (state && state->world_view && ModePanel::view_mode != kViewWorldMap) state->world_view->Hide();
}

void NC_QuadrantView::Update() {
  GamePlayState* state = GetGamePlayState();
  if (state && state->world_view) state->world_view->DrawGlobe();
}
