/*
 * Draws and runs the text, check and radio buttons of the options pages and sets up their sliders.
 * A press comes in by mouse or by Activate; both mark the button selected and take the capture,
 * but a mouse press reports on release while an activated one waits for OnTICK to count down.
 * Either way the listener gets a VAL0 notification, and then the click sounds. Drawing turns the
 * widget's state into flags or colours of a shared OPTION_LOOK.
 */
#include "korvan_client/options/option_controls.h"

#include <algorithm>

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/ui/ui_scroll_list.h"

namespace {

// The countdown of an activated button, shared by every option button.
int fire_countdown = 2;

// The room kept between a check button's side label and its box.
constexpr int32_t kSideLabelGap = 3;

void Click() {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(0);
}

}  // namespace

// The pages are laid out for the interface's standard 9-point face: at a larger size the check
// buttons' labels run under their boxes, the section titles out of their 11-unit bars and the
// mouse-sensitivity label into the key list below it.
FONT* OptionsFont() { return InterfaceFonts().arial9; }
FONT* OptionsNumberFont() { return InterfaceFonts().arial9; }
FONT* OptionsSliderLabelFont() { return InterfaceFonts().arial11; }

OPTION_LOOK::OPTION_LOOK(uint32_t text, uint32_t hot, uint32_t fill, uint32_t hot_fill, uint32_t pressed_text,
                         uint32_t pressed_fill, FONT** font, int32_t border_width)
    : text_colour(text),
      hot_colour(hot),
      fill_colour(fill),
      hot_fill_colour(hot_fill),
      pressed_text_colour(pressed_text),
      pressed_fill_colour(pressed_fill),
      font_(font),
      border_width_(border_width) {}

void OPTION_LOOK::DrawFrame(DRAW_PORT* port, RECT rect, int flags) {
  // The border is taken off the rectangle before the fill. With a border of 1, a highlighted 62 by
  // 17 button at 10, 10 is filled as 60 by 15 from 11, 11; without the highlight the fill covers
  // the full 62 by 17.
  if (border_width_ != 0 && flags != 0 && (flags & kHighlighted)) {
    port->SetForeColor((flags & kPressed) ? hot_fill_colour : hot_colour);
    port->FrameRect(rect.x, rect.y, rect.width, rect.height, border_width_, border_width_);
    rect = RECT{rect.x + border_width_, rect.y + border_width_, rect.width - 2 * border_width_,
                rect.height - 2 * border_width_};
  }
  port->SetForeColor((flags & kPressed) ? pressed_fill_colour : (flags & kHighlighted) ? hot_fill_colour : fill_colour);
  port->FillRect(rect.x, rect.y, rect.width, rect.height);
}

void OPTION_LOOK::DrawButton(DRAW_PORT* port, const RECT& rect, const char* text, int32_t length, int flags) {
  CANVAS_STATE saved(port);
  DrawFrame(port, rect, flags);
  port->SetForeColor((flags & kPressed) ? pressed_text_colour : (flags & kHighlighted) ? hot_colour : text_colour);
  if (FONT* font = Font()) port->SetFont(font);
  port->SetTransferMode(kTransferKeyed);
  if (text && port->GetFont()) port->DrawStringInRect(rect, 0, 0, 0, text, length);
}

OPTION_LOOK& MessageBoxLook() {
  // Built on the first call and then shared. The address of the font slot is stored, not the font,
  // so Font() reads what the slot holds at each draw and gives null while it is empty.
  static OPTION_LOOK look(0xff0000, 0xff0000, 0x4c50, 0x4c50, kSolidBlack, 0xff0000, &InterfaceFonts().arial9, 1);
  return look;
}

OPTION_LOOK& CheckButtonLook() {
  static OPTION_LOOK look(kSolidBlack, 0xff00, 0x2bb88, 0x4c50, kSolidBlack, 0x4c50, &InterfaceFonts().arial9, 0);
  return look;
}

OPTION_BUTTON::OPTION_BUTTON(CHILD_OWNER* owner, const RECT& frame, OPTION_LOOK* look, const char* label,
                             EVENT_HANDLER* listener, intptr_t command)
    : WIDGET(owner, frame, listener, command), look_(look), label_(label) {
  InvalidateSelf();
}

void OPTION_BUTTON::OnLBTD(WIDGET_EVENT*) {
  SetCapture(0);
  SetSelected(true, true);
}

// The press counts only if the button is still selected at the release. The selection is cleared
// before the notification, so the listener sees the button up. The click comes last and touches no
// member, since the listener may have closed the box that holds this button.
void OPTION_BUTTON::OnLBTU(WIDGET_EVENT*) {
  ReleaseCapture();
  if (!IsSelected()) return;
  SetSelected(false, true);
  SendEvent(kEventVAL0, 1, kEventNotification);
  Click();
}

void OPTION_BUTTON::Fire() {
  // Cleared before the notification goes out, so that a tick arriving while the listener works
  // finds nothing left to fire.
  fire_pending_ = false;
  SetSelected(false, true);
  ReleaseCapture();
  SendEvent(kEventVAL0, 1, kEventNotification);
  Click();
}

void OPTION_BUTTON::OnTICK(WIDGET_EVENT*) {
  if (!fire_pending_ || !IsSelected()) return;
  // Starting from 2, the first tick leaves 1 and returns; the second reaches 0, puts the count
  // back to 2 for the next activation and fires.
  if (--fire_countdown > 0) return;
  fire_countdown = 2;
  Fire();
}

// ENTR and LEAV move the focus itself, TENT and TLEA only the highlight. After a LEAV no widget
// has the focus, and the page's StepFocus then begins at an end of its child list.
void OPTION_BUTTON::OnENTR(WIDGET_EVENT*) { GuiSetFocusWidget(this); }
void OPTION_BUTTON::OnLEAV(WIDGET_EVENT*) { GuiSetFocusWidget(nullptr); }
void OPTION_BUTTON::OnTENT(WIDGET_EVENT*) { ShowFocus(true); }
void OPTION_BUTTON::OnTLEA(WIDGET_EVENT*) { ShowFocus(false); }

bool OPTION_BUTTON::ShowFocus(bool on) {
  if (highlighted_ != on) {
    highlighted_ = on;
    InvalidateSelf();
  }
  return true;
}

void OPTION_BUTTON::Activate() {
  fire_pending_ = true;
  SetCapture(0);
  SetSelected(true, true);
}

void OPTION_BUTTON::Draw(DRAW_PORT* port, RECT) {
  if (!port || !look_) return;
  int flags = 0;
  if (!IsEnabled()) flags |= OPTION_LOOK::kDisabled;
  if (IsSelected()) flags |= OPTION_LOOK::kPressed;
  if (highlighted_ || GuiGetHoverWidget() == this) flags |= OPTION_LOOK::kHighlighted;
  look_->DrawButton(port, frame_, label_, -1, flags);
}

OPTION_CHECK_BUTTON::OPTION_CHECK_BUTTON(CHILD_OWNER* owner, const RECT& frame, const RECT& box, POINT normal,
                                         POINT highlighted, POINT selected, const char* side_label, const char* label,
                                         const char* selected_label, EVENT_HANDLER* listener, intptr_t command)
    : OPTION_BUTTON(owner, frame, &CheckButtonLook(), label, listener, command),
      normal_(normal),
      highlighted_picture_(highlighted),
      selected_picture_(selected),
      side_label_(side_label),
      selected_label_(selected_label),
      box_(box),
      box_look_(&CheckButtonLook()) {}

void OPTION_CHECK_BUTTON::Draw(DRAW_PORT* port, RECT) {
  if (!port) return;
  CANVAS_STATE saved(port);
  if (FONT* font = box_look_->Font()) port->SetFont(font);
  port->SetTransferMode(kTransferKeyed);
  port->SetForeColor(box_look_->fill_colour);
  if (side_label_ && port->GetFont()) {
    RECT area{box_.Right(), frame_.y, frame_.Right() - box_.Right(), frame_.height};
    if (box_.x > frame_.x) {
      // The label left of the box ends a little before it: one wider than the room there (the
      // video page's "1024x768" in the small frame's letters) starts further left instead of
      // running into the box.
      const int32_t right = box_.x - kSideLabelGap;
      const int32_t width = port->GetFont()->GetTextWidth(side_label_, -1, port->GetTextStyle());
      // With the frame at 10 and the box at 60, right is 57. A label 30 wide starts at 10, the
      // frame's edge; one 50 wide starts at 7, so that it still ends at 57.
      const int32_t left = std::min(frame_.x, right - width);
      area = RECT{left, frame_.y, right - left, frame_.height};
    }
    port->DrawStringInRect(area, kAlignLeft, 0, 0, side_label_, -1);
  }
  POINT picture = normal_;
  uint32_t colour = box_look_->text_colour;
  const char* text = label_;
  // Selection is tested first: a selected button keeps its selected picture when highlighted and
  // changes only the colour of its text.
  if (IsSelected()) {
    picture = selected_picture_;
    colour = highlighted_ ? box_look_->hot_fill_colour : box_look_->pressed_text_colour;
    text = selected_label_;
  } else if (highlighted_) {
    picture = highlighted_picture_;
    colour = box_look_->hot_colour;
  }
  if (PIXEL_MAP* art = GetPdaArt().optionButtons)
    port->CopyBits(art, picture.x, picture.y, box_.x, box_.y, box_.width, box_.height);
  port->SetForeColor(colour);
  if (text && port->GetFont()) port->DrawStringInRect(box_.Moved(0, 1), 0, 0, 0, text, -1);
}

UI_ScrollList* NewOptionSlider(CHILD_OWNER* owner, const RECT& frame, int32_t minimum, int32_t maximum, int32_t page,
                               bool show_number, EVENT_HANDLER* listener, intptr_t command) {
  auto* slider = new UI_ScrollList(owner, frame, SCROLL_MARGINS{}, GetPdaArt().horizontalSlider, kScrollListScheme, 0,
                                   listener, command);
  slider->SetClickSound(true);
  slider->SetShowNumber(show_number);
  slider->SetFocusable(false);
  // The page is added to the end of the range so that a whole page still fits behind the highest
  // position: 0 to 100 with a page of 10 is passed as 0, 110 and 10.
  slider->SetScrollRange(minimum, maximum + page, page, false, false);
  return slider;
}
