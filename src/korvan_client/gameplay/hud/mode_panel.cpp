/*
 * Keeps the process-wide view mode and the two HUD widgets that depend on it: the row of view
 * buttons and the large flashing help button. SetMode stores the mode, and the selected button,
 * the background strip and the help flash follow from it. Both widgets read the stored help
 * setting, and opening help through either one writes it off, so the other notices at its next
 * frame. Newbie status and land deed come from the local avatar, which may be absent.
 */
#include "korvan_client/gameplay/hud/mode_panel.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "gui/buttons.h"
#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/avatar.h"
#include "platform/registry.h"

namespace {

constexpr const char* kKey = "Software\\Halvorn\\Korvan";
constexpr const char* kValue = "NewbieHelpOn";

// Button() finds a button by its mode minus 200, so the rows of the table below must stay in mode
// order without gaps: mode 203 is row 3, with its art at column 230.
struct ModeButton {
  int mode;
  RECT frame;
};
// One per view mode; a button's x is also its column in the strips.
constexpr ModeButton kModeButtons[ModePanel::kModeCount] = {
    {200, {12, 0, 52, 29}},  {201, {91, 0, 68, 16}},  {202, {160, 0, 68, 16}},
    {203, {230, 0, 68, 16}}, {204, {301, 0, 68, 16}}, {205, {374, 0, 68, 16}},
};
// The strip rows of the buttons' looks.
constexpr int kRowPressed = 0;
constexpr int kRowNormal = 33;
constexpr int kRowHover = 66;

PIXEL_MAP* LoadStrip(DRAW_PORT* port, const char* name) {
  return LoadAssetBitmap(dynamic_cast<CRendererDrawPort*>(port), name, varnel_art_flag != 0, false, 0);
}

}  // namespace

int GetWorldMapLevel() {
  if (current_view_mode != kViewWorldMap) return -1;
  const GAME_SCREEN* screen = GameScreen();
  return screen ? screen->WorldMapLevel() : -1;
}

long ParseNewbieHelpValue(const char* text) {
  if (!text) return 0;
  // strtol sets errno only on failure, so it is cleared first. A number too large for a long gives
  // 0, and text after the digits is ignored: "1x" reads as 1.
  errno = 0;
  const long number = std::strtol(text, nullptr, 10);
  return errno == 0 ? number : 0;
}

bool KV_ReadNewbieHelpOn() {
  std::string text;
  if (!platform::registry_get_string(platform::RegistryRoot::LocalMachine, kKey, kValue, text) || text.empty())
    return true;
  // The value is read into eight bytes with its terminating NUL: a longer text is not read at all,
  // which counts as on, as an unreadable value does.
  if (text.size() > 7) return true;
  return ParseNewbieHelpValue(text.c_str()) == 1;
}

void KV_WriteNewbieHelpOn() {
  platform::registry_set_string(platform::RegistryRoot::LocalMachine, kKey, kValue, "0");
}

// ---- ModePanel ----

ModePanel::ModePanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : FramedDialog(owner, nullptr, frame, listener, value, nullptr) {
  strip_.reset(LoadStrip(port_.get(), "art\\buttons.bmp"));
  camp_strip_.reset(LoadStrip(port_.get(), "art\\nc_buttons.bmp"));
  current_ = strip_.get();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const ModeButton& b = kModeButtons[i];
    const int x = b.frame.x;
    buttons_[i] = new BitmapButton(this, b.frame, strip_.get(), POINT{x, kRowNormal}, POINT{x, kRowHover},
                                   POINT{x, kRowPressed}, POINT{x, kRowHover}, POINT{x, kRowNormal}, nullptr, listener,
                                   b.mode);
  }
  const KV_AVATAR* player = SIMULATION::LocalAvatar();
  if (KV_ReadNewbieHelpOn() && player && player->_newbie)
    Button(205)->SetFlashing(true, 500);
  else
    Button(205)->SetFlashing(false, 500);
  ApplyPlayerLimits();
}

// Each delete has to take the child out of the container, or FrontChild would return it again and
// the loop would not end.
ModePanel::~ModePanel() {
  // The buttons draw from the strips: they go first.
  while (WIDGET* child = FrontChild()) delete child;
  buttons_.fill(nullptr);
}

BitmapButton* ModePanel::Button(int mode) const {
  const int i = mode - kFirstMode;
  return i >= 0 && i < kModeCount ? buttons_[static_cast<size_t>(i)] : nullptr;
}

void ModePanel::ApplyPlayerLimits() {
  // A newbie holding a land deed must stay in the world map, market and help until the deed is used.
  const KV_AVATAR* player = SIMULATION::LocalAvatar();
  const bool locked = player && player->_newbie && player->_land_deed;
  // Modes 202, 204 and 205 stay open. A button is touched only when it is out of step (enabled
  // while locked, or disabled while not), so the call made each frame usually changes nothing.
  for (int mode : {200, 201, 203}) {
    BitmapButton* button = Button(mode);
    if (button->IsEnabled() == locked) button->SetEnabled(!locked, true);
  }
}

void ModePanel::SetMode(int mode) {
  current_view_mode = mode;
  for (BitmapButton* button : buttons_) button->SetSelected(button->GetValue() == mode, true);
  // GetWorldMapLevel reads current_view_mode, so the mode must be stored before this test. Mode
  // 202 takes the camp strip only at level 0; at level 1 or 2, or at -1 without a game screen, the
  // ordinary strip is used.
  camp_ = mode == 203 || mode == 205 || (mode == 202 && GetWorldMapLevel() == 0);
  current_ = camp_ ? camp_strip_.get() : strip_.get();
  if (mode == 205 && KV_ReadNewbieHelpOn()) {
    Button(205)->SetFlashing(false, 500);
    KV_WriteNewbieHelpOn();
  }
  InvalidateSelf();
}

void ModePanel::Draw(DRAW_PORT* port, RECT rect) {
  if (!port || port != port_.get() || IntersectRect(rect, frame_).IsEmpty()) return;
  CANVAS_STATE saved(port);
  port->SetTransferMode(kTransferCopy);
  if (current_) port->CopyBits(current_, 0, kRowNormal, 0, 0, frame_.width, frame_.height);
  const POINT origin = port->GetOrigin();
  port->SetOrigin(origin.x - frame_.x, origin.y - frame_.y);
  DrawChildren(port, rect);
}

void ModePanel::DrawOverlay(DRAW_PORT* port) {
  if (IsVisible()) {
    Repaint();
    PaintTo(port);
  }
  if (!KV_ReadNewbieHelpOn() && Button(205)->IsFlashing()) Button(205)->SetFlashing(false, 500);
  ApplyPlayerLimits();
}

// ---- NEWBIE_HELP ----

NEWBIE_HELP::NEWBIE_HELP(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : FramedDialog(owner, nullptr, frame, listener, value, nullptr) {
  AcquirePdaArt();
  picture_.reset(LoadStrip(port_.get(), "art\\helpflash.bmp"));
  button_ = new BitmapButton(this, RECT{10, 10, 64, 64}, picture_.get(), POINT{0, 0}, POINT{0, 64}, POINT{0, 64},
                             POINT{0, 64}, POINT{0, 64}, "Activate Help System", this, 0);
  // The position passed in gives way to the top left corner. The width 74 is the button's offset
  // 10 plus its 64; SetFrame makes the height 84, which leaves 10 below the button.
  SetFrame(RECT{0, 0, 74, frame.height});
  button_->SetFlashing(true, 500);
  activated_ = false;
}

NEWBIE_HELP::~NEWBIE_HELP() {
  while (WIDGET* child = FrontChild()) delete child;
  button_ = nullptr;
  ReleasePdaArt();
}

void NEWBIE_HELP::SetFrame(const RECT& rect) {
  FramedDialog::SetFrame(RECT{rect.x, rect.y, rect.width, 84});
  InvalidateSelf();
}

bool NEWBIE_HELP::IsWanted() {
  const KV_AVATAR* player = SIMULATION::LocalAvatar();
  // A missing avatar is treated like a newbie, so the button can show before the player is known.
  if (!player || player->_newbie)
    return GameScreen() != nullptr && current_view_mode == 200 && !activated_ && KV_ReadNewbieHelpOn();
  if (!activated_) KV_WriteNewbieHelpOn();
  activated_ = true;
  return false;
}

int32_t NEWBIE_HELP::HandleEvent(WIDGET_EVENT* event) {
  if (event && event->code == kEventVAL0 && event->source == button_) {
    if (GAME_SCREEN* state = GameScreen()) state->ToggleView();
    // This alone hides the button for the rest of the object's life; the stored setting is what
    // ModePanel reads.
    activated_ = true;
    KV_WriteNewbieHelpOn();
    return 0;
  }
  return FramedDialog::HandleEvent(event);
}
