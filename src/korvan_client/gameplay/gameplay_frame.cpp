// The game-play state's frame: the per-frame update and the drawing of the view and the HUD.
#include <cmath>
#include <cstdio>
#include <vector>

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "gui/list_widget.h"
#include "gui/gui_input.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/options/options_window.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/gameplay/hud/teleport_window.h"
#include "korvan_client/tutorial/tutorial.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/ui/userinput.h"
#include "korvan_scene/display.h"
#include "korvan_shared/avatar.h"

namespace {

constexpr int64_t kMaxFrameUs = 1000000;

// The compass tape: 320 units a turn, 80 shown around the heading, centred at x 296.
constexpr double kCompassUnits = 320.0;
constexpr int kCompassCentre = 296;
constexpr int kCompassLeft = 211;
constexpr int kCompassRight = 381;
constexpr const char* kCompassLabels[16] = {"N", "NNW", "NW", "WNW", "W", "WSW", "SW", "SSW",
                                            "S", "SSE", "SE", "ESE", "E", "ENE", "NE", "NNE"};

GAME_STATE* CurrentView(STATE_MANAGER* manager) {
  if (!manager) return nullptr;
  REF_HANDLE<STATE> view = manager->GetCurrent();
  return dynamic_cast<GAME_STATE*>(view.Get());
}

}  // namespace

void GamePlayState::Update() {
  USER_INTERFACE::BeginFrame();

  const int64_t now = frame_clock();
  int64_t elapsed = now - last_frame_time_;
  last_frame_time_ = now;
  if (elapsed > kMaxFrameUs) elapsed = kMaxFrameUs;
  frame_seconds_ = static_cast<double>(elapsed) * 1e-6;

  const bool in_world = SIMULATION::IsInWorld();
  if (in_world) SIMULATION::Update(frame_seconds_);
  if (GlobalSoundManager) GlobalSoundManager->Update(0, 0);
  if (tutorial) tutorial->Update();

  if (in_world && input_3d) RunPlayfieldPick();

  const bool display_changed = DISPLAY::DisplayChanged();
  if (display_changed) {
    // The display's surfaces were made again: everything is painted afresh. Taking the new
    // buffer count empties the HUD window's dirty rectangles (those of the old buffers), and the
    // new surfaces hold nothing of the panels yet: the whole window is painted into each buffer.
    TakeBufferCount();
    if (hud_window) hud_window->InvalidateSelf();
    if (LIST_WIDGET* window = GetMessageWindow()) window->AppendMarkup("", -1, true);
  }

  // Mouse look: not while a command pop-up or the options window is open, nor on the help
  // pages. In full screen the pointer goes back to the view's centre after each step (in a
  // window it is never moved by the program); the frame after a pop-up closes does not turn, and
  // neither does the frame after the display changed its size (the pointer's pixels are the new
  // frame's, the reference point's the old one's).
  const bool popup = control_panel && control_panel->AnyCommandPopupOpen();
  const int view_mode = current_view_mode;
  if (!free_pointer && !(options_window && options_window->IsOpen()) && !popup && view_mode != kViewHelp &&
      view_mode != kViewFirstPersonHelp) {
    const POINT centre = MouseLookCentre();
    if (!previous_popup_) UpdateMouseLook(display_changed);
    if (DISPLAY::IsFullScreen()) PutPointerAt(centre);
  }
  previous_popup_ = popup;

  if (comm_panel) comm_panel->UpdateTeleportButtons();
  if (comm_panel) comm_panel->UpdatePlayerPanelButtons();
  if (GAME_STATE* view = CurrentView(view_manager_.Get())) view->Update();

  Draw();

  // The second draw of the sprites balances the restore at the top of the frame.
  if (FRAME_TICKER* layer = USER_INTERFACE::GetSpriteLayer()) layer->DrawAll();
  if (CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort()) port->Flush();
  USER_INTERFACE::Advance();
  if (hud_window) hud_window->RotateDirtyRects();
  DISPLAY::UpdateFrameRate();
}

void GamePlayState::Draw() {
  using namespace gameplay_layout;
  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  FRAME_TICKER* layer = USER_INTERFACE::GetSpriteLayer();
  if (layer) layer->RestoreAll();
  if (hud_window) hud_window->Repaint();
  const bool in_world = SIMULATION::IsInWorld();
  if (in_world)
    if (GAME_STATE* view = CurrentView(view_manager_.Get())) view->Draw();
  if (port && background_widget && background_widget->IsVisible())
    background_widget->Draw(port, background_widget->GetFrame());
  // The border around a reduced view is painted every frame as the side picture beside it is:
  // what is drawn straight onto the screen over it (the pointer, an options page) is gone in the
  // next frame instead of staying until something invalidates the border.
  if (port && playfield && playfield->IsVisible() && playfield->HasBorder())
    playfield->Draw(port, playfield->GetFrame());
  if (port && status_window) {
    status_window->Repaint();
    status_window->Draw(port, status_window->GetFrame());
  }
  // The open dialogs stand over the teleport status window: a dialog left open through a teleport
  // (the world is gone until the arrival) still takes its clicks, and is seen to.
  if (port) {
    dialog_slots.RepaintAll();
    dialog_slots.PaintAll(port);
  }
  if (control_panel) control_panel->DrawOverlay(port);
  if (mode_panel) mode_panel->DrawOverlay(port);
  if (port && button_panel && button_panel->IsVisible()) {
    button_panel->Repaint();
    button_panel->PaintTo(port);
  }
  if (newbie_help) {
    const bool wanted = newbie_help->IsWanted();
    if (wanted && !newbie_help->IsEnabled()) {
      newbie_help->SetEnabled(true, false);
      newbie_help->SetVisible(true, true);
    } else if (!wanted && newbie_help->IsEnabled()) {
      newbie_help->SetVisible(false, true);
      newbie_help->SetEnabled(false, false);
    }
    if (port && newbie_help->IsVisible()) {
      newbie_help->Repaint();
      newbie_help->PaintTo(port);
    }
  }
  if (port && pda_top_art) port->CopyBits(pda_top_art.get(), 0, 0, kPdaTop.x, kPdaTop.y, kPdaTop.width, kPdaTop.height);
  if (port && in_world && input_3d) {
    {
      CANVAS_STATE saved(port);
      port->SetClip(kCompassClip);
      DrawCompass(port);
    }
  }
  if (layer) {
    if (IMAGE_CANVAS* cursor = USER_INTERFACE::GetCursorSprite()) cursor->SetPosition(GetMousePosition());
    layer->DrawAll();
  }
  if (options_window && port) {
    options_window->Repaint();
    options_window->PaintTo(port);
  }
  // The open pop-up list stands above everything, in the world or not: the comm panel's group
  // menu opens over the teleport's status window too, and a menu that took the clicks unseen
  // chose a chat group behind the player's back.
  if (port) KorvanGuiList::DrawOpenPopup(port);
}

std::vector<COMPASS_TICK> CompassTape(double heading, double view_width) {
  std::vector<COMPASS_TICK> tape;
  const double scale = view_width * 0.0125;
  // The heading comes from the server: it is read as an angle within one turn (one that is not a
  // number as east), so that the tape's sums stay small and its steps of a turn end.
  heading = std::isfinite(heading) ? std::fmod(heading, 2.0 * M_PI) : 0.0;
  const double h = heading * kCompassUnits / (2.0 * M_PI) - 80.0;
  const int first = 5 * static_cast<int>(std::floor(h / 5.0));
  for (int t = first - 40; t < first + 40; t += 5) {
    int c = t % 320;
    if (c < 0) c += 320;
    double d = t - h;
    while (d < -160.0) d += kCompassUnits;
    while (d > 160.0) d -= kCompassUnits;
    const int x = static_cast<int>(d * scale + kCompassCentre);
    if (x < kCompassLeft || x > kCompassRight) continue;
    const double a = std::abs(x - kCompassCentre) / 85.0;
    const uint32_t green = static_cast<uint32_t>((1.0 - a) * 255.0 + a * 69.0) & 0xFF;
    tape.push_back(COMPASS_TICK{x, green << 8, c % 20 == 0 ? kCompassLabels[c / 20] : nullptr});
  }
  return tape;
}

void GamePlayState::DrawCompass(DRAW_PORT* canvas) {
  auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get());
  if (!canvas || !player) return;
  const double width = playfield ? playfield->GetFrame().width : gameplay_layout::kFullView.width;
  for (const COMPASS_TICK& tick : CompassTape(player->orientation.y, width)) {
    canvas->SetForeColor(tick.colour);
    if (tick.label) {
      canvas->FillRect(tick.x, 352, 1, 8);
      canvas->MoveTo(tick.x + 2, 360);
      canvas->DrawString(tick.label, -1);
    } else {
      canvas->FillRect(tick.x, 355, 1, 5);
    }
  }
}
