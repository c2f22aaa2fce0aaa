/*
 * Builds the controls page and turns its events into mouse settings and key maps. Slider and check
 * box changes go straight to the player's tuning, while key edits stay in a working map that the
 * rows look up by name. The constructor must prepare the maps before it makes the rows, since each
 * row starts with a key read from them. Accepting copies the working map back first and then
 * writes the files, which are made from the copied-to map.
 */
#include "korvan_client/options/controls_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/font.h"
#include "gui/key_map.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/options/key_binding_sets.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_client/options/option_controls.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_shared/player_tuning.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr RECT kSensitivityRect{53, 53, 163, 9};
constexpr int kRowHeight = 15;

}  // namespace

CONTROLS_OPTIONS::CONTROLS_OPTIONS(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                                   EVENT_HANDLER* listener, int id)
    : SETTINGS_PAGE(owner, parent, canvas, layout, listener, id),
      list_rect_{30, 84, layout.width - 73, layout.height - 133} {
  AcquirePdaArt();
  // The slider shows the sensitivity in the units it sets, so that opening and accepting the page
  // leaves the sensitivity where it was.
  sensitivity_ = NewOptionSlider(this, kSensitivityRect, 4, 50, 15, false, Sink(), 34);
  sensitivity_->SetScrollPos(static_cast<int32_t>(std::lround(player_tuning.mouse_sensitivity)), false, false);

  inverse_ = new OPTION_CHECK_BUTTON(this, RECT{250, 60, 130, 21}, RECT{320, 60, 20, 17}, POINT{92, 37},
                                     POINT{92, 19}, POINT{92, 1}, "Inverse Mouse", nullptr, nullptr, Sink(), 35);
  // The low byte is read as signed: -1 gives 0xff and comes back as -1. Zero counts as inverted
  // for the check box.
  mouse_sign_ = static_cast<signed char>(player_tuning.mouse_y_sign & 0xff);
  inverse_->SetSelected(mouse_sign_ <= 0, true);
  KERNEL_LOG("Inverse Mouse: " << static_cast<int>(mouse_sign_));

  list_bar_ = new UI_ScrollList(this, RECT{list_rect_.Right() + 4, list_rect_.y, 9, list_rect_.height},
                                SCROLL_MARGINS{}, GetPdaArt().slider, kScrollListScheme, 1, Sink(), 33);
  list_bar_->SetLineStep(kRowHeight);
  list_bar_->SetFocusable(false);
  editor_ = new KEY_BINDING_EDITOR(owner, this, list_rect_, list_bar_, Sink(), 0);

  // An existing "custom" is kept, so keys already read from the player's file survive; the
  // defaults fill it only when it is new.
  if (!FindKeyMap("custom")) {
    CreateKeyMap("custom");
    KEY_BINDINGS::CopySet("default", "custom");
  }
  CreateKeyMap("temporary");
  KEY_BINDINGS::CopySet("custom", "temporary");
  const KEY_MAP* custom = FindKeyMap("custom");
  int y = 0;
  // Rows must be made in display order, because the editor finds its first row as the oldest
  // child. They start at y 0, 15, 30 and so on, and headers count as rows too.
  for (const auto& [index, action] : KEY_BINDINGS::CommandOrder()) {
    const std::string description = KEY_BINDINGS::GetCommandDescription(action.c_str());
    const uint16_t key = custom ? custom->FindCodeForAction(action.c_str()) : 0;
    new KEY_BINDING_ROW(editor_, RECT{0, y, list_rect_.width, kRowHeight}, action.c_str(), description.c_str(), key,
                        Sink(), 0);
    y += kRowHeight;
    ++rows_;
  }
  // The range is one row longer than the content: 40 rows give 615, not 600.
  list_bar_->SetScrollRange(0, kRowHeight * rows_ + kRowHeight, list_rect_.height, false, false);
  list_bar_->SetScrollPos(0, false, false);
}

CONTROLS_OPTIONS::~CONTROLS_OPTIONS() {
  ReleasePdaArt();
  // The working map lives only as long as the page; rows look it up by name on each use and cope
  // with its absence.
  DeleteKeyMap("temporary");
}

void CONTROLS_OPTIONS::OnEvent(WIDGET_EVENT* event) {
  const int command = event->source ? static_cast<int>(event->source->GetValue()) : -1;
  if (event->code == kEventVAL0 && event->source == list_bar_) {
    // The bar's position is the distance scrolled down, so 30 puts the first row at y = -30, two
    // rows above the list's top edge.
    editor_->LayoutRows(-static_cast<int32_t>(event->value));
    InvalidateRect(list_rect_.Moved(frame_.x, frame_.y));
    return;
  }
  if (event->code == kEventVAL0 && event->source == sensitivity_) {
    KERNEL_LOG("Got Mouse Sensitivity Value: " << event->value);
    player_tuning.mouse_sensitivity = static_cast<float>(event->value);
    char text[32];
    std::snprintf(text, sizeof text, "%lg", static_cast<double>(player_tuning.mouse_sensitivity) * 1.0471976);
    KERNEL_LOG(text);
    return;
  }
  if (event->code == kEventVAL0 && command == 35 && event->source == inverse_) {
    // The stored sign decides, not the box's own state: 1 becomes -1 with the box ticked, and -1
    // or 0 becomes 1 with it cleared.
    if (mouse_sign_ > 0) {
      inverse_->SetSelected(true, true);
      mouse_sign_ = -1;
    } else {
      inverse_->SetSelected(false, true);
      mouse_sign_ = 1;
    }
    KERNEL_LOG("Mouse Sensitivity Inversed");
    SetInverseMouse(static_cast<float>(mouse_sign_));
    KERNEL_LOG("mouse sensitivity: " << player_tuning.mouse_y_sign);
    return;
  }
  SETTINGS_PAGE::OnEvent(event);
}

void CONTROLS_OPTIONS::SaveSettings() {
  // This copy has to come first: both writers take the keys from "custom", and the editor only
  // supplies the actions and their order.
  KEY_BINDINGS::CopySet("temporary", "custom");
  KV_SaveUserKeyBindings(editor_);
  WriteScriptBindings();
}

void CONTROLS_OPTIONS::LoadUserSettings() {
  KEY_BINDINGS::CopySet("custom", "temporary");
  // Rows hold their own copy of the key, so they would go on showing the dropped edits without
  // this.
  editor_->RefreshFromTemporary();
}

void CONTROLS_OPTIONS::LoadDefaults() {
  KEY_BINDINGS::CopySet("default", "custom");
  KEY_BINDINGS::CopySet("custom", "temporary");
  editor_->RefreshFromTemporary();
}

void CONTROLS_OPTIONS::Draw(DRAW_PORT* port, RECT rect) {
  SETTINGS_PAGE::Draw(port, rect);
  if (!port || port != GetCanvas()) return;
  CANVAS_STATE saved(port);
  port->SetFont(OptionsFont());
  port->SetForeColor(0x2bb88);
  port->SetTransferMode(kTransferKeyed);
  FONT* font = port->GetFont();
  if (!font) return;
  // The band starts right under the slider, at y = 62, with "Low" and "High" at its two ends; the
  // caption starts 6 units lower.
  const RECT band{kSensitivityRect.x, kSensitivityRect.Bottom(), kSensitivityRect.width, 12};
  port->DrawStringInRect(band, kAlignLeft, 11, 0, "Low", -1);
  port->DrawStringInRect(band, kAlignRight, 11, 0, "High", -1);
  const RECT label{band.x, band.y + 6, band.width, font->GetAscent() + font->GetDescent() + font->GetAscent()};
  port->DrawStringInRect(label, 0, 0, 0, "Mouse Sensitivity", -1);
}
