// The views of the game-play state: the first-person and nerve-center playfields render the scene
// each frame; the map, page and market views lay the screen out around their own pictures.
#include <algorithm>
#include <cmath>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_renderer.h"
#include "gui/frame_ticker.h"
#include "gui/pixel_map.h"
#include "htmlengine/mesh_asset_request.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/objects/market_view.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/proximity.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_scene/display.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/region.h"
#include "platform/clock.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/named_object_registry.h"

namespace {

GamePlayState* State() { return dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get()); }

void SetSpriteClip(const RECT& clip) {
  if (FRAME_TICKER* layer = USER_INTERFACE::GetSpriteLayer()) layer->SetClip(clip);
}

// The playfield layout of the first-person and camp views is the game-play state's
// RestoreViewRect: the 3D view in the current view size (the trade window's box while a trade is
// open), with the right-hand picture and the border while the view size is narrower than the
// screen.
void LayOutPlayfield(GamePlayState& state) { state.RestoreViewRect(); }

// The layout of the map, page and market views: the 3D view rectangle given (the trade window's
// box while a trade is open), no side picture (unless asked), no border, the MDN window in front.
void LayOutPanelView(GamePlayState& state, const RECT& view, bool side_picture) {
  state.Set3DViewRect(state.ViewRectFor(view));
  if (state.background_widget) state.background_widget->SetVisible(side_picture, true);
  if (state.playfield) state.playfield->SetBorder(false);
  if (WIDGET* mdn = state.dialog_slots.Get(1)) mdn->BringToFront();
}

void HideModePanel(GamePlayState& state) {
  if (!state.mode_panel) return;
  state.mode_panel->SetVisible(false, true);
  if (state.playfield) state.playfield->InvalidateRect(state.mode_panel->GetFrame());
}

}  // namespace

// ---- FirstPersonView ----

void FirstPersonView::Load() {
  GamePlayState* state = State();
  if (SIMULATION::command_mode != 0 && SIMULATION::regionserver) {
    // Out of the nerve center: the bare message 44.
    REF_HANDLE<PACKET> message(new PACKET);  // the link keeps the message until it is sent
    message->PutByte(44);
    SIMULATION::SendToRegion(*message);
  }
  if (!state) return;
  LayOut();
  if (state->radar) {
    state->radar->SetEnabled(false);
    state->radar->Reset();
  }
  HideModePanel(*state);
}

void FirstPersonView::LayOut() {
  if (GamePlayState* state = State()) LayOutPlayfield(*state);
}

void FirstPersonView::Enter() {
  DISPLAY::ApplyFrustum();
  DISPLAY::UpdateFog(DISPLAY::GetSettings().FogMode(), 0.0f);
  SetSpriteClip(RECT{0, 360, 640, 120});
}

void FirstPersonView::Update() {
  SCENE::Global().Render();
  const bool outside = OutsidePerimeter();
  if (outside == alert_shown) return;
  alert_shown = outside;
  if (GamePlayState* state = State(); state && state->comm_panel) state->comm_panel->ShowTeleportAlert(outside);
}

void FirstPersonView::Draw() {
  UpdatePlayfieldCursor();
  if (GamePlayState* state = State()) state->DrawHudMarkers();
}

bool FirstPersonView::OutsidePerimeter() { return IsOutsidePerimeter(); }

// ---- the page views' turntable ----

namespace {
constexpr double kTurntableDistance = 500.0;
constexpr double kTurntableHeight = 100.0;
constexpr double kTurntablePitch = 0.2;
constexpr double kHelpTurntableStep = 0.025;
constexpr int64_t kLongestTurntableFrame = 1000000;
double help_turntable_angle = 0.0;
double page_turntable_angle = 0.0;
int64_t page_turntable_stamp = 0;

// Places the camera on the circle at `angle`, then renders `model` (none: the cleared view only).
// The angle has advanced by `step` once the camera is placed.
void RenderTurntable(double& angle, double step, geObject* model) {
  if (ActiveMeshViewCount <= 0) return;
  const double position[4] = {-kTurntableDistance * std::cos(angle), -kTurntableDistance * std::sin(angle),
                              kTurntableHeight, 0.0};
  const double angles[4] = {kTurntablePitch, angle, 0.0, 0.0};
  DISPLAY::SetCameraOrientation(position, angles);
  angle = TurntableAdvance(angle, step);
  geCamera* camera = DISPLAY::GetCamera();
  if (!camera) return;
  geSetZBufferState(camera, 3);
  if (DISPLAY::BeginFrame() != 0) return;
  DISPLAY::ClearFrame();
  geSetCameraPassFlag(camera);
  geClearCameraPassFlag(camera);
  if (model) geRenderObject(camera, model);
  DISPLAY::EndFrame();
}
}  // namespace

double TurntableAdvance(double angle, double step) {
  angle += step;
  if (angle > kTurntableTurn) angle -= kTurntableTurn;
  return angle;
}

double PageTurntableStep(int64_t elapsed_us) {
  const int64_t counted = std::clamp<int64_t>(elapsed_us, 0, kLongestTurntableFrame);
  return 0.5 * static_cast<double>(counted) / 1000000.0;
}

void FP_HelpView::Update() { RenderTurntable(help_turntable_angle, kHelpTurntableStep, nullptr); }

void NC_PageView::Update() {
  if (ActiveMeshViewCount <= 0) return;
  const int64_t now = platform::monotonic_us();
  const int64_t elapsed = now - page_turntable_stamp;
  page_turntable_stamp = now;
  RenderTurntable(page_turntable_angle, PageTurntableStep(elapsed), ActiveViewMesh);
}

// ---- the page views' camera ----

void SAVED_CAMERA::Take() {
  DISPLAY::GetCameraPosition(position);
  DISPLAY::GetCameraAngles(angles);
  geCamera* camera = DISPLAY::GetCamera();
  ambient_taken = camera && geGetCameraAmbientColor(camera, ambient) == kGeNoError;
}

void SAVED_CAMERA::PutBack() const {
  DISPLAY::SetCameraOrientation(position, angles);
  geCamera* camera = DISPLAY::GetCamera();
  if (!camera || !ambient_taken) return;
  float rgb[3] = {ambient[0], ambient[1], ambient[2]};
  geSetCameraAmbientColor(camera, rgb);
}

// ---- FP_HelpView ----

void FP_HelpView::LayOut() {
  if (GamePlayState* state = State()) LayOutPanelView(*state, GetPanelViewRect(), true);
}

void FP_HelpView::Enter() {
  FirstPersonView::Enter();
  saved_camera.Take();
  SetSpriteClip(RECT{0, 0, 640, 480});
}

// ---- the nerve-center views ----

void NC_View::Load() {
  if (GamePlayState* state = State()) state->ShowModePanel(true);
}

void NC_View::Enter() {
  saved_free_pointer = free_pointer;
  SetFreePointer(true);
  DISPLAY::SetFarClipping(160000.0f);
  DISPLAY::UpdateFog(0, 0.0f);
  SetSpriteClip(RECT{0, 360, 640, 120});
}

void NC_View::Unload() { SetFreePointer(saved_free_pointer); }

void NC_CampView::Load() {
  GamePlayState* state = State();
  if (!state) return;
  state->ShowModePanel(true);
  LayOut();
}

void NC_CampView::LayOut() {
  if (GamePlayState* state = State()) LayOutPlayfield(*state);
}

void NC_CampView::Update() { SCENE::Global().Render(); }

void NC_CampView::Draw() {
  UpdatePlayfieldCursor();
  if (GamePlayState* state = State()) state->DrawHudMarkers();
}

void NC_MapView::Load() {
  GamePlayState* state = State();
  if (!state) return;
  state->ShowModePanel(true);
  if (state->world_view) state->world_view->Refresh();
  // The map's globe view was just put in front: the panel goes back over it. A change of level
  // switches to this view: the panel takes the mode again, so that its strip follows the level.
  state->ShowModePanel(true);
  if (state->mode_panel && current_view_mode == kViewWorldMap) state->mode_panel->SetMode(kViewWorldMap);
  LayOut();
}

void NC_MapView::LayOut() {
  GamePlayState* state = State();
  if (state) LayOutPanelView(*state, panel_rect_ ? GetPanelViewRect() : GetFullViewRect(), false);
}

void NC_MapView::Enter() {
  NC_View::Enter();
  SetSpriteClip(RECT{0, 0, 640, 480});
}

void NC_MapView::Unload() {
  // A change of map level keeps the window.
  GamePlayState* state = State();
  if (state && state->world_view && current_view_mode != kViewWorldMap) state->world_view->Hide();
  NC_View::Unload();
}

void NC_QuadrantView::Update() {
  GamePlayState* state = State();
  if (state && state->world_view) state->world_view->DrawGlobe();
}

void NC_PageView::Load() {
  GamePlayState* state = State();
  if (!state) return;
  state->ShowModePanel(true);
  if (page_widgets.Load()) MakePage();
  LayOut();
}

void NC_PageView::LayOut() {
  if (GamePlayState* state = State()) LayOutPanelView(*state, GetPanelViewRect(), true);
}

void NC_PageView::Enter() {
  NC_View::Enter();
  saved_camera.Take();
  SetSpriteClip(RECT{0, 0, 640, 480});
}

void NC_PageView::Leave() {
  page_widgets.ClearDocument();
  saved_camera.PutBack();
}

void NC_PageView::Unload() {
  page_widgets.Unload();
  NC_View::Unload();
}

void NC_MarketView::Load() {
  GamePlayState* state = State();
  if (!state) return;
  state->ShowModePanel(true);
  if (!market_window && state->hud_window)
    market_window = new MarketView(state->hud_window, GetFullViewRect(), state, 0);
  if (state->playfield) state->playfield->SetEnabled(false, true);
  LayOut();
}

void NC_MarketView::LayOut() {
  if (GamePlayState* state = State()) LayOutPanelView(*state, GetFullViewRect(), false);
}

void NC_MarketView::Enter() {
  NC_View::Enter();
  SetSpriteClip(RECT{0, 0, 640, 480});
}

void NC_MarketView::SetEscrowPacks(const std::map<uint64_t, MARKET_RECORD>& packs) {
  escrow_packs = packs;
  if (market_window) market_window->SetEscrowPacks(packs);
}

void NC_MarketView::Unload() {
  // The view may be left from a click inside it: the window goes on the next pass.
  if (market_window) market_window->DeleteLater();
  market_window = nullptr;
  NC_View::Unload();
  if (GamePlayState* state = State(); state && state->playfield) state->playfield->SetEnabled(true, true);
}

// ---- the game-play state's share ----

void GamePlayState::Set3DViewRect(const RECT& rect) {
  const DISPLAY_RECT current = DISPLAY::GetViewport();
  if (rect.x == current.left && rect.y == current.top && rect.width == current.right - current.left &&
      rect.height == current.bottom - current.top)
    return;
  DISPLAY::SetViewport(DISPLAY_RECT{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
  // The new viewport may come with a new camera surface: the screen's pixel map follows it.
  if (platform::Surface* surface = DISPLAY::GetCameraSurface()) GuiScreenPixelMap().SetDDSurface(surface);
  if (playfield) playfield->SetFrame(rect);
}

int GamePlayState::WorldMapLevel() const { return world_view ? world_view->GetLevel() : -1; }

void GamePlayState::ShowModePanel(bool show) {
  if (!mode_panel) return;
  if (show) {
    mode_panel->SetVisible(true, true);
    mode_panel->BringToFront();
  } else {
    HideModePanel(*this);
  }
}

void GamePlayState::StackInPaintOrder() {
  for (int slot = 0; slot < DialogSlots::kSlotCount; ++slot)
    if (FramedDialog* dialog = dialog_slots.Get(slot)) dialog->BringToFront();
  if (control_panel) control_panel->StackInFront();
  for (WIDGET* overlay : {static_cast<WIDGET*>(mode_panel), static_cast<WIDGET*>(button_panel),
                          static_cast<WIDGET*>(newbie_help)})
    if (overlay) overlay->BringToFront();
}

void GamePlayState::PutInSlot(int slot, FramedDialog* dialog) {
  dialog_slots.Set(slot, dialog);
  StackInPaintOrder();
}

void GamePlayState::ToggleView() {
  if (mode_panel && mode_panel->IsVisible()) {
    SetMode(kViewHelp);
  } else if (SIMULATION::command_mode == 0) {
    SetMode(html_view ? kViewFirstPerson : kViewFirstPersonHelp);
  }
}
