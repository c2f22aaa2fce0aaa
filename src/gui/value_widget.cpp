/*
 * Edits one line of text in place in a buffer supplied by the caller and draws it into an image
 * that Draw copies to the port. Key edits and caret moves change the text or the caret, let
 * KeepCaretVisible adjust scroll_x_, redraw the image and invalidate the widget. Measuring, hit
 * testing and drawing share ShownText, so a masked text behaves like its stars. The caret and
 * anchor are kept between the edit start and the text's end. VCHG reports each key edit that
 * succeeds, VAL0 the Return key.
 */
#include "gui/value_widget.h"

#include <algorithm>
#include <cstring>

#include "gui/canvas_state.h"
#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/gui_style.h"
#include "gui/key_map.h"
#include "gui/pixel_map.h"
#include "gui/widget_image.h"

bool VALUE_WIDGET::TakesCharacter(int code) { return (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF); }

// The buffer must hold capacity bytes and outlive the widget, which keeps only the pointer.
// strnlen stops at capacity, so a text without a terminator is not read past its end: 8 characters
// in a buffer of 8 are cut to 7.
VALUE_WIDGET::VALUE_WIDGET(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, FONT* font, char* buffer,
                           int32_t capacity, EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value), style_(style), text_(buffer), font_(font), limit_(capacity - 1) {
  length_ = text_ ? static_cast<int32_t>(strnlen(text_, capacity > 0 ? static_cast<size_t>(capacity) : 0)) : 0;
  // A text that fills the buffer without its terminator is cut so that the buffer ends in one.
  if (text_ && capacity > 0 && length_ >= capacity) text_[length_ = capacity - 1] = 0;
}

RECT VALUE_WIDGET::ContentRect() const { return StyleContentRect(style_, frame_); }

RECT VALUE_WIDGET::ImageRect() const { return whole_frame_ ? frame_ : ContentRect(); }

// The mask has one star for each character, so indexes into it are indexes into the text. The
// pointer for a masked text is good only until the next call, which rebuilds mask_.
const char* VALUE_WIDGET::ShownText() const {
  if (!masked_) return text_ ? text_ : "";
  mask_.assign(static_cast<size_t>(length_), '*');
  return mask_.c_str();
}

// Stars have other widths than the letters they hide, so the caret's place changes and the
// scrolling must be worked out again.
void VALUE_WIDGET::SetMasked(bool masked) {
  masked_ = masked;
  KeepCaretVisible();
  Render();
  InvalidateSelf();
}

int32_t VALUE_WIDGET::TextWidth(int32_t count) const {
  return font_ && text_ && count > 0 ? font_->GetTextWidth(ShownText(), count, 0) : 0;
}

// Keeps an offset out of the fixed characters before the edit start and within the text. The edit
// start must not lie beyond length_, because std::clamp needs its bounds in order.
int32_t VALUE_WIDGET::Editable(int32_t offset) const { return std::clamp(offset, GetEditStart(), length_); }

void VALUE_WIDGET::SetEditStart(int32_t offset) {
  edit_start_ = std::max(offset, 0);
  caret_ = Editable(caret_);
  anchor_ = Editable(anchor_);
}

void VALUE_WIDGET::SetCaret(int32_t caret, int32_t anchor) {
  caret_ = Editable(caret);
  anchor_ = Editable(anchor);
  KeepCaretVisible();
  Render();
  InvalidateSelf();
}

// Scrolls just far enough to show the caret. With a width of 100, a margin of 2 and the caret at
// 130, scroll_x_ becomes 32 and the caret appears at 98; a caret left of the view becomes its left
// edge.
void VALUE_WIDGET::KeepCaretVisible() {
  const int32_t c = TextWidth(caret_);
  const int32_t w = ContentRect().width;
  if (scroll_x_ < c - w + caret_end_margin_) scroll_x_ = c - w + caret_end_margin_;
  else if (c < scroll_x_) scroll_x_ = c;
}

// The 1 taken off matches the pixel that Render leaves before the text.
int32_t VALUE_WIDGET::CharAtPoint(POINT point) const {
  if (!font_ || !text_) return 0;
  return font_->CharIndexAtX(ShownText(), scroll_x_ + point.x - ContentRect().x - 1, length_, 0);
}

int32_t VALUE_WIDGET::SetText(const char* text, int32_t length) {
  if (!text_) return 0;
  if (!text) text = "";
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  // The length must stay below limit_, which is capacity - 1: a buffer of 16 takes at most 14
  // characters here. A longer text is refused whole, and the old one stays.
  if (length >= limit_) return 0;
  std::memmove(text_, text, static_cast<size_t>(length));
  text_[length] = 0;
  length_ = length;
  caret_ = anchor_ = Editable(0);
  KeepCaretVisible();
  Render();
  InvalidateSelf();
  return 1;
}

// Answers 0 and changes nothing when there is no buffer or the result would be too long; OnKEYD
// then sends no VCHG for a typed character.
int32_t VALUE_WIDGET::ReplaceSelection(const char* text, int32_t length) {
  if (!text_) return 0;
  if (!text) length = 0;
  else if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  const int32_t low = Editable(std::min(caret_, anchor_));
  const int32_t high = Editable(std::max(caret_, anchor_));
  const int64_t new_length = static_cast<int64_t>(length_) - (high - low) + length;
  if (new_length >= limit_) return 0;
  std::memmove(text_ + low + length, text_ + high, static_cast<size_t>(length_ - high));
  if (length > 0) std::memcpy(text_ + low, text, static_cast<size_t>(length));
  length_ = static_cast<int32_t>(new_length);
  text_[length_] = 0;
  // The view is first brought to the start of the new text, then to its end, so that both show if
  // they fit. With scroll_x_ at 50, a start at 20 and an end at 60, the end alone would leave the
  // start hidden; this way the view begins at 20.
  caret_ = anchor_ = low;
  KeepCaretVisible();
  caret_ = anchor_ = low + length;
  KeepCaretVisible();
  Render();
  InvalidateSelf();
  return 1;
}

// The offset must be below length_. The move takes the terminator along: for length 5 and offset 1
// it shifts the 4 bytes from 2 to 5.
void VALUE_WIDGET::RemoveAt(int32_t offset) {
  std::memmove(text_ + offset, text_ + offset + 1, static_cast<size_t>(length_ - offset));
  --length_;
  caret_ = anchor_ = offset;
  KeepCaretVisible();
  Render();
  InvalidateSelf();
}

void VALUE_WIDGET::FillBackground(DRAW_PORT* port, const RECT& rect) {
  CANVAS_STATE saved(port);
  port->SetForeColor(style_ ? style_->background_colour : 0);
  port->FillRect(rect.x, rect.y, rect.width, rect.height);
}

void VALUE_WIDGET::Render() {
  if (!image_) return;
  const int32_t width = image_->NominalWidth();
  const int32_t height = image_->NominalHeight();
  std::unique_ptr<DRAW_PORT> port(image_->NewDrawPort(RECT{0, 0, width, height}));
  if (!port) return;
  const int32_t ascent = font_ ? font_->GetAscent() : 0;
  const int32_t descent = font_ ? font_->GetDescent() : 0;
  // A line taller than the box keeps its descent inside it (an underscore sits in the descent's
  // lowest row): the line's bottom meets the box's, and what the box cuts is the top of the
  // ascent, the room the font keeps above its letters.
  int32_t offset = (height - ascent - descent) / 2;
  // With a height of 10, an ascent of 11 and a descent of 3, the centred offset of -2 becomes -4,
  // so the baseline is at 7 and the descent ends at 10.
  if (offset < 0) offset = height - ascent - descent;
  FillBackground(port.get(), RECT{0, 0, width, height});
  // The image covers the frame here, so the clip is moved into the image's own coordinates and the
  // baseline goes down by the border above the content.
  if (whole_frame_) {
    const RECT content = ContentRect();
    port->SetClip(content.Moved(-frame_.x, -frame_.y));
    offset += content.y - frame_.y;
  }
  port->SetFont(font_);
  port->SetTextStyle(0);
  port->SetTransferMode(kTransferKeyed);
  port->SetForeColor(style_ ? style_->text_colour : 0);
  const int32_t x = 1 - scroll_x_;
  const int32_t baseline = offset + ascent;
  port->MoveTo(x, baseline);
  port->DrawString(ShownText(), length_);
  if (!selected_) return;
  const int32_t low = std::min(caret_, anchor_);
  const int32_t high = std::max(caret_, anchor_);
  int32_t left = x + TextWidth(low);
  int32_t right = x + TextWidth(high);
  // The caret is widened to two pixels around its position, since its box would otherwise be
  // empty. A selection that reaches the end of the text is filled to the right edge.
  if (low == high) {
    left -= 1;
    right += 1;
  } else if (high == length_) {
    right = width;
  }
  CANVAS_STATE saved(port.get());
  port->IntersectClip(RECT{left, 0, right - left, height});
  // The caret and the selection in colours that the ground around them does not hide, in an
  // opaque box and in a see-through one alike (whose key colour is a gap to what lies under it).
  const bool caret = low == high;
  port->SetForeColor(!style_ ? 0 : caret ? style_->CaretColour(transparent_) : style_->SelectionGround(transparent_));
  port->FillRect(left, 0, right - left, height);
  port->SetForeColor(style_ ? style_->SelectedTextColour(transparent_) : 0);
  port->MoveTo(x, baseline);
  port->DrawString(ShownText(), length_);
}

void VALUE_WIDGET::Draw(DRAW_PORT* port, RECT) {
  if (!port) return;
  const RECT place = ImageRect();
  if (FitImage(image_, port, place)) Render();
  if (style_) style_->DrawFrame(port, frame_, WidgetStyleState(this, true));
  CopyImage(port, image_.get(), place, transparent_);
}

void VALUE_WIDGET::OnLBTD(WIDGET_EVENT* event) {
  if (read_only_) return;
  caret_ = anchor_ = Editable(CharAtPoint(POINT{event->x, event->y}));
  // Without the capture, selected_ and the drawing are left to OnCaptureGained.
  if (GuiGetCaptureWidget() == this) {
    selected_ = true;
    Render();
  } else {
    SetCapture(static_cast<intptr_t>(event->code));
  }
  selecting_ = true;
}

void VALUE_WIDGET::OnDRAG(WIDGET_EVENT* event) {
  if (read_only_) return;
  caret_ = Editable(CharAtPoint(POINT{event->x, event->y}));
  Render();
  InvalidateSelf();
}

// Lets a held pointer beyond the edge go on scrolling; the image is redrawn only when the view has
// moved.
void VALUE_WIDGET::OnTICK(WIDGET_EVENT* event) {
  if (!selecting_) return;
  caret_ = Editable(CharAtPoint(POINT{event->x, event->y}));
  const int32_t before = scroll_x_;
  KeepCaretVisible();
  if (scroll_x_ != before) {
    Render();
    InvalidateSelf();
  }
}

void VALUE_WIDGET::OnLBTU(WIDGET_EVENT*) { selecting_ = false; }

void VALUE_WIDGET::OnCaptureGained(intptr_t) {
  selected_ = true;
  Render();
  InvalidateSelf();
}

void VALUE_WIDGET::OnCaptureLost() {
  selected_ = false;
  Render();
  InvalidateSelf();
}

void VALUE_WIDGET::OnKEYD(WIDGET_EVENT* event) {
  const int code = static_cast<int>(event->value & 0xFFFF);
  const bool shift = ((event->value >> 16) & kGuiShift) != 0;
  // Releases are ignored, but not those of the mouse buttons, which climb to the listener.
  if ((EventToKeyCode(*event) & 0x8000) && !GuiIsPointerButtonKey(code)) return;
  if (code == 0 || !text_) return;
  switch (code) {
    case 13:
    case 10:
      if (read_only_) return;
      // The scroll is reset before the capture goes, so that the redraw in OnCaptureLost shows the
      // text from its start. The listener hears of the value after the release.
      scroll_x_ = 0;
      ReleaseCapture();
      SendEvent(kEventVAL0, 0, kEventNotification);
      return;
    case 8:
      if (read_only_) return;
      if (caret_ != anchor_) ReplaceSelection(nullptr, 0);
      else if (caret_ <= GetEditStart()) return;
      else RemoveAt(caret_ - 1);
      SendEvent(kEventVCHG, 0, kEventNotification);
      return;
    case kGuiKeyDelete:
      if (read_only_) return;
      if (caret_ != anchor_) ReplaceSelection(nullptr, 0);
      else if (caret_ >= length_) return;
      else RemoveAt(caret_);
      SendEvent(kEventVCHG, 0, kEventNotification);
      return;
    // These keys work in a read-only box too. Home goes to the edit start, and without shift the
    // anchor follows the caret, which ends the selection.
    case kGuiKeyHome:
    case kGuiKeyEnd:
    case kGuiKeyLeft:
    case kGuiKeyRight:
      if (code == kGuiKeyHome) caret_ = Editable(0);
      else if (code == kGuiKeyEnd) caret_ = length_;
      else caret_ = Editable(caret_ + (code == kGuiKeyLeft ? -1 : 1));
      if (!shift) anchor_ = caret_;
      KeepCaretVisible();
      Render();
      InvalidateSelf();
      return;
    default: break;
  }
  if (read_only_) return;
  if (TakesCharacter(code)) {
    const char character = static_cast<char>(code);
    if (ReplaceSelection(&character, 1)) SendEvent(kEventVCHG, 0, kEventNotification);
    return;
  }
  HandleEvent(event);
}
