/*
 * Draws a box and arrow strip as one widget and keeps a single index, selected_, in step with
 * mouse, keyboard and pop-up list. Each change of that index runs the same chain: ShowSelected
 * picks the text, RenderText paints it into an off-screen image, and InvalidateSelf asks for a
 * redraw in which Draw copies the image. The order matters, because RenderText paints whatever
 * ShowSelected last stored. The pop-up reports back through DispatchEvent, and it and the choice
 * list hold pointers to each other that either side clears when it goes.
 */
#include "korvan_client/ui/choice_list.h"

#include <algorithm>
#include <cstring>

#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/gui_style.h"
#include "gui/pixel_map.h"
#include "gui/widget_image.h"
#include "gui/window.h"
#include "korvan_client/ui/korvangui.h"

// The pop-up list of one choice list, made on the first arrow click and opened again on every
// later one. It stays a child of the window, and each side forgets the other when deleted.
class CHOICE_LIST::POPUP : public KorvanGuiList {
 public:
  POPUP(CHOICE_LIST* choice, WINDOW* window, const RECT& frame)
      : KorvanGuiList(window, frame, choice->InputFace(), 0), choice_(choice) {}
  // Clearing the owner's pointer makes the next arrow click build a new list instead of reopening
  // a deleted one.
  ~POPUP() override {
    if (choice_) choice_->opened_list_ = nullptr;
  }
  // Cuts both ways back to the choice list, the pointer and the listener, since DeleteLater may
  // leave this list alive after its owner is gone.
  void Forget() {
    choice_ = nullptr;
    SetListener(nullptr);
  }

 private:
  CHOICE_LIST* choice_;
};

CHOICE_LIST::CHOICE_LIST(CHILD_OWNER* owner, GUI_STYLE* box_style, GUI_STYLE* arrow_style, const RECT& frame,
                         FONT* font, const char* const* items, int32_t count, EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value), box_style_(box_style), arrow_style_(arrow_style), font_(font) {
  if (items && count > 0) items_.assign(items, items + count);
  for (const char* item : items_)
    longest_ = std::max(longest_, item ? static_cast<int32_t>(std::strlen(item)) : 0);
  ShowSelected();
}

CHOICE_LIST::~CHOICE_LIST() {
  if (opened_list_) {
    opened_list_->Forget();
    opened_list_->DeleteLater();
    opened_list_ = nullptr;
  }
}

KorvanGuiList* CHOICE_LIST::GetOpenedList() const { return opened_list_; }

RECT CHOICE_LIST::ContentRect() const { return StyleContentRect(box_style_, frame_); }

// An index outside the items, as with an empty list, or a null item shows as an empty string, so
// shown_text_ is never null for strlen and DrawString.
void CHOICE_LIST::ShowSelected() {
  const char* text = selected_ >= 0 && selected_ < GetCount() ? items_[static_cast<size_t>(selected_)] : nullptr;
  shown_text_ = text ? text : "";
  shown_length_ = static_cast<int32_t>(std::strlen(shown_text_));
}

void CHOICE_LIST::RenderText() {
  if (!text_image_) return;
  const int32_t width = text_image_->NominalWidth();
  const int32_t height = text_image_->NominalHeight();
  std::unique_ptr<DRAW_PORT> port(text_image_->NewDrawPort(RECT{0, 0, width, height}));
  if (!port) return;
  port->SetFont(font_);
  port->SetTransferMode(kTransferKeyed);
  port->SetForeColor(box_style_ ? box_style_->background_colour : 0);
  port->FillRect(0, 0, width, height);
  port->SetForeColor(box_style_ ? box_style_->text_colour : 0);
  const int32_t ascent = font_ ? font_->GetAscent() : 0;
  const int32_t descent = font_ ? font_->GetDescent() : 0;
  // Centres the line vertically by its baseline: height 20, ascent 10 and descent 4 give 10 + (20
  // - 10 - 4) / 2 = 13.
  port->MoveTo(1, ascent + (height - ascent - descent) / 2);
  port->DrawString(shown_text_, shown_length_);
}

void CHOICE_LIST::SetSelectedIndex(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  selected_ = index;
  ShowSelected();
  RenderText();
  InvalidateSelf();
}

// The disabled bit goes to both parts, the selected and hover bits only to the part last under the
// pointer.
int32_t CHOICE_LIST::StateBits(int32_t part) {
  int32_t bits = 0;
  if (!IsEnabled()) bits |= kStyleDisabled;
  if (hover_part_ == part) {
    if (IsSelected()) bits |= kStyleSelected;
    if (GuiGetCaptureWidget() == this || GuiGetHoverWidget() == this) bits |= kStyleHover;
  }
  return bits;
}

void CHOICE_LIST::Draw(DRAW_PORT* port, RECT) {
  if (!port) return;
  const RECT content = ContentRect();
  // The image covers the content less the arrow strip and is rebuilt only when that size changes:
  // content 100 by 20 needs an image of 84 by 20. With no room left there is no image, and both
  // RenderText and the copy below are skipped.
  if (!text_image_ || text_image_->NominalWidth() + kArrowWidth != content.width ||
      text_image_->NominalHeight() != content.height) {
    text_image_.reset();
    if (content.width - kArrowWidth > 0 && content.height > 0)
      text_image_.reset(port->NewPixelMap(content.width - kArrowWidth, content.height, false, 0));
    RenderText();
  }
  if (box_style_)
    box_style_->DrawFrame(port, RECT{frame_.x, frame_.y, frame_.width - kArrowWidth, frame_.height}, StateBits(1));
  if (text_image_) {
    port->SetTransferMode(keyed_text_ ? kTransferKeyed : kTransferCopy);
    port->CopyBits(text_image_.get(), 0, 0, content.x, content.y, text_image_->NominalWidth(),
                   text_image_->NominalHeight());
  }
  if (arrow_style_)
    arrow_style_->DrawFrame(port, RECT{frame_.x + frame_.width - kArrowWidth, frame_.y, kArrowWidth, frame_.height},
                            StateBits(2));
}

// Gives 0 outside, 1 for the box and 2 for the arrow. With x 10 and width 100 the arrow starts at
// 94.
int32_t CHOICE_LIST::PartAt(POINT point) const {
  if (!frame_.Contains(point)) return 0;
  return point.x >= frame_.x + frame_.width - kArrowWidth ? 2 : 1;
}

void CHOICE_LIST::OnLBTD(WIDGET_EVENT* event) {
  const int32_t part = PartAt(POINT{event->x, event->y});
  if (part == 1) {
    // Capture keeps pointer events coming while the button is dragged outside the box, which
    // OnTICK relies on.
    if (GuiGetCaptureWidget() != this) SetCapture(static_cast<intptr_t>(event->code));
    pressed_ = true;
    return;
  }
  if (part != 2) return;
  WINDOW* window = GetWindow();
  if (!window) return;
  // Kept so that a -1 from the list can undo its earlier reports: opened at 2, moved to 4, then -1
  // returns to 2.
  saved_ = selected_;
  // The pop-up is the window's child, so the frame is shifted by the owner's origin.
  const POINT origin = OwnerOrigin();
  const RECT rect{frame_.x + origin.x, frame_.y + origin.y, frame_.width, frame_.height};
  // One pop-up list serves every opening.
  if (!opened_list_) opened_list_ = new POPUP(this, window, rect);
  else opened_list_->SetFrame(rect);
  opened_list_->SetItems(items_.data(), GetCount(), font_);
  opened_list_->SetOpener(window);
  opened_list_->Open();
}

void CHOICE_LIST::OnLBTU(WIDGET_EVENT*) { pressed_ = false; }

void CHOICE_LIST::DispatchEvent(WIDGET_EVENT* event) {
  if (event->code == kEventVAL0 && opened_list_ && event->source == opened_list_ && event->value != selected_) {
    if (event->value == -1) {
      selected_ = saved_;
    } else if (event->value < 0 || event->value >= GetCount()) {
      return;
    } else {
      selected_ = static_cast<int32_t>(event->value);
    }
    ShowSelected();
    RenderText();
    InvalidateSelf();
    return;
  }
  WIDGET::DispatchEvent(event);
}

void CHOICE_LIST::Step(int32_t delta) {
  if (delta < 0) {
    if (selected_ <= 0) return;
    --selected_;
  } else if (selected_ < GetCount() - 1) {
    ++selected_;
  }
  ShowSelected();
  RenderText();
  InvalidateSelf();
  SendEvent(kEventVAL0, selected_, kEventNotification);
}

void CHOICE_LIST::OnKEYD(WIDGET_EVENT* event) {
  switch (event->value & 0xFFFF) {
    case 13:
    case 10: ReleaseCapture(); return;
    case kGuiKeyUp: Step(-1); return;
    case kGuiKeyDown: Step(1); return;
    default: WIDGET::OnKEYD(event);
  }
}

// While the box is held, each tick moves at most one item. With content y 50 and height 20, a
// pointer at 49 steps up, 70 steps down, and 50 to 69 does nothing.
void CHOICE_LIST::OnTICK(WIDGET_EVENT* event) {
  if (!pressed_) return;
  const RECT content = ContentRect();
  if (event->y < content.y) Step(-1);
  else if (event->y >= content.y + content.height) Step(1);
}

void CHOICE_LIST::OnMOVE(WIDGET_EVENT* event) {
  hover_part_ = static_cast<int16_t>(PartAt(POINT{event->x, event->y}));
  InvalidateSelf();
}

void CHOICE_LIST::OnLEAV(WIDGET_EVENT*) {
  hover_part_ = 0;
  InvalidateSelf();
}
