/*
 * Edits a multi-line text held in one growable buffer and draws it into an image that Draw copies
 * to the port. lines_ holds the length of each wrapped line, ending character included, so the
 * lengths add up to length_ and positions are found by summing them. Edits and caret moves follow
 * one path: mark the old lines dirty, change the state, mark the new lines, scroll if needed, let
 * Render redraw what is marked and invalidate the widget. The old lines must be marked first,
 * because LineOf answers from the current lines_. Changes made by keys are reported as VCHG.
 */
#include "gui/text_field.h"

#include <algorithm>
#include <cstring>

#include "gui/canvas_state.h"
#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/gui_style.h"
#include "gui/pixel_map.h"
#include "gui/scroll_bar.h"
#include "gui/widget_image.h"

namespace {

// Leaves out the control codes 0x00 to 0x1F and 0x7F to 0x9F; OnKEYD lets line feed and carriage
// return in by a test of its own.
bool Printable(int code) { return (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF); }

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

TEXT_FIELD::TEXT_FIELD(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, SCROLL_BAR* scroll_bar, FONT* font,
                       EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value), style_(style), font_(font), scroll_bar_(scroll_bar) {
  // An empty text is one empty line, so that a click into an empty field starts the editing.
  lines_.push_back(0);
  // The bar gets the address of scroll_bar_ so that it can unhook itself when it is deleted first,
  // which is why each use of scroll_bar_ tests it. With the input face as listener, the bar's VAL0
  // arrives in DispatchEvent.
  if (scroll_bar_) {
    scroll_bar_->SetListener(InputFace());
    scroll_bar_->LinkScrolled(this, &scroll_bar_, LineHeight());
  }
}

TEXT_FIELD::~TEXT_FIELD() {
  if (scroll_bar_) scroll_bar_->UnlinkScrolled(this);
}

// At least 1, even without a font, because CharAtPoint divides by it.
int32_t TEXT_FIELD::LineHeight() const {
  const int32_t height = font_ ? font_->GetAscent() + font_->GetDescent() : 0;
  return height > 0 ? height : 1;
}

RECT TEXT_FIELD::ContentRect() const { return StyleContentRect(style_, frame_); }

int32_t TEXT_FIELD::LineOf(int32_t offset) const {
  const int32_t n = LineCount();
  if (n == 0) return 0;
  if (offset >= length_) return n - 1;
  int64_t end = 0;
  for (int32_t i = 0; i < n; ++i) {
    end += lines_[static_cast<size_t>(i)];
    if (end > offset) return i;
  }
  return n - 1;
}

// A line number out of range is clamped to the first or last line, so the result is a valid offset
// for any argument.
int32_t TEXT_FIELD::LineStart(int32_t line) const {
  const int32_t n = LineCount();
  line = std::clamp(line, 0, std::max(0, n - 1));
  int32_t start = 0;
  for (int32_t i = 0; i < line; ++i) start += lines_[static_cast<size_t>(i)];
  return start;
}

// The line must exist. The last character is left out because the offset after it is already the
// start of the next line, so a caret put there would jump down a line.
int32_t TEXT_FIELD::VisibleCount(int32_t line) const {
  const int32_t length = lines_[static_cast<size_t>(line)];
  return line == LineCount() - 1 ? length : std::max(0, length - 1);
}

void TEXT_FIELD::MarkDirty(int32_t a, int32_t b) {
  const int32_t low = std::max(0, std::min(a, b));
  const int32_t high = std::max(a, b) + 1;
  if (dirty_first_ >= dirty_end_) {
    dirty_first_ = low;
    dirty_end_ = high;
  } else {
    dirty_first_ = std::min(dirty_first_, low);
    dirty_end_ = std::max(dirty_end_, high);
  }
}

// Copies only the first length_ bytes, so length_ must describe the present buffer when this is
// called: Grow runs before an edit changes it, Shrink after.
void TEXT_FIELD::Reallocate(int64_t capacity) {
  auto fresh = std::make_unique<char[]>(static_cast<size_t>(capacity));
  const int64_t keep = std::min<int64_t>(length_, capacity);
  if (keep > 0) std::memcpy(fresh.get(), buffer_.get(), static_cast<size_t>(keep));
  buffer_ = std::move(fresh);
  capacity_ = static_cast<int32_t>(capacity);
}

// Adds 256 bytes at a time, so that typing does not reallocate for each character. From a capacity
// of 100, a need of 101 gives 356 and a need of 1000 gives exactly 1000.
void TEXT_FIELD::Grow(int64_t bytes) {
  if (bytes <= capacity_) return;
  Reallocate(capacity_ + 256 >= bytes ? capacity_ + 256 : bytes);
}

// Gives memory back only when more than 512 bytes lie idle and then keeps 128 spare, so that
// alternating typing and deleting does not reallocate each time. With a capacity of 600, 50 bytes
// shrink it to 178.
void TEXT_FIELD::Shrink(int64_t bytes) {
  if (bytes + 512 < capacity_) Reallocate(bytes + 128);
}

// Rebuilds lines_ from line k on, while the lines before k stay and give the starting offset. It
// stops early once the new line ends meet the old ones again, so an edit in a long text usually
// costs a few lines only.
int32_t TEXT_FIELD::Wrap(int32_t k, bool back, int64_t edit_end, int64_t delta) {
  // An edit can shorten the first word of its line so that it now fits on the line before, which
  // therefore has to be wrapped again too.
  if (back && k > 0) --k;
  k = std::clamp(k, 0, std::max(0, LineCount() - 1));
  // The old lengths are needed after lines_ is cut below, both to find where the breaks meet again
  // and to restore the unchanged rest.
  const std::vector<int32_t> old = lines_;
  int64_t offset = LineStart(k);
  int64_t old_end = offset;
  const int32_t width = WrapWidth();
  lines_.resize(static_cast<size_t>(k));
  int32_t last = k;
  for (int32_t line = k;; ++line) {
    const int64_t remaining = length_ - offset;
    if (remaining <= 0) break;
    const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(remaining, kMaxLine));
    int32_t n = font_ ? font_->LineBreak(buffer_.get() + offset, width, chunk, 0, true) : chunk;
    // Every line takes at least one character, so that wrapping always ends.
    n = std::clamp(n, 1, chunk);
    lines_.push_back(n);
    MarkDirty(line, line);
    last = line;
    offset += n;
    if (static_cast<size_t>(line) < old.size()) {
      old_end += old[static_cast<size_t>(line)];
      // Past the edit, a line that ends where it ended before leaves every later line as it was.
      if (line > k + 1 && offset >= edit_end && offset == old_end + delta) {
        lines_.insert(lines_.end(), old.begin() + line + 1, old.end());
        return last;
      }
    }
  }
  // lines_ must never stay empty: CharAtPoint and VisibleCount count on a last line at LineCount()
  // - 1.
  if (lines_.empty()) {
    lines_.push_back(0);
    MarkDirty(0, 0);
    last = 0;
  }
  return last;
}

int32_t TEXT_FIELD::SetText(const char* text, int32_t length) {
  if (!text) length = 0;
  else if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  MarkDirty(LineOf(caret_), LineOf(anchor_));
  // The new text is copied before the old buffer is released, so text may point into the field's
  // own buffer.
  auto fresh = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  if (length > 0) std::memcpy(fresh.get(), text, static_cast<size_t>(length));
  fresh[static_cast<size_t>(length)] = 0;
  buffer_ = std::move(fresh);
  capacity_ = length + 1;
  length_ = length;
  // With no old lines to compare with, Wrap cannot stop early and wraps the whole text.
  lines_.clear();
  Wrap(0, false, length_, 0);
  MarkAllDirty();
  caret_ = anchor_ = 0;
  caret_x_ = 0;
  ScrollCaretIntoView();
  Render();
  InvalidateSelf();
  return 1;
}

// The text must not point into this field's buffer, since Grow may free it before the copy.
// ReplaceSelection leaves caret_x_ as it was; OnKEYD sets it after typing.
int32_t TEXT_FIELD::ReplaceSelection(const char* text, int32_t length) {
  MarkDirty(LineOf(caret_), LineOf(anchor_));
  // A caret or anchor beyond the text drops the edit: both go back to 0 and nothing is inserted.
  if (caret_ > length_ || anchor_ > length_) {
    caret_ = anchor_ = 0;
    Render();
    InvalidateSelf();
    return 1;
  }
  if (!text) length = 0;
  else if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  const int32_t low = std::min(caret_, anchor_);
  const int32_t high = std::max(caret_, anchor_);
  const int32_t line = LineOf(low);
  // For a length of 10, a selection from 2 to 5 and 4 new characters, the new length is 11, the
  // tail moves from 5 to 6 and Wrap gets a delta of 1. The buffer has to grow before the tail
  // moves.
  const int64_t new_length = static_cast<int64_t>(length_) - (high - low) + length;
  Grow(new_length);
  if (length_ - high > 0)
    std::memmove(buffer_.get() + low + length, buffer_.get() + high, static_cast<size_t>(length_ - high));
  if (length > 0) std::memcpy(buffer_.get() + low, text, static_cast<size_t>(length));
  length_ = static_cast<int32_t>(new_length);
  Shrink(new_length);
  caret_ = anchor_ = low + length;
  const int32_t last = Wrap(line, true, low + length, static_cast<int64_t>(length) - (high - low));
  MarkDirty(std::max(0, line - 1), last);
  ScrollCaretIntoView();
  Render();
  InvalidateSelf();
  return 1;
}

// The offset must name an existing character, 0 to length_ - 1; OnKEYD checks this for Backspace
// and Delete. The text after it moves one place back, hence the delta of -1.
void TEXT_FIELD::RemoveAt(int32_t offset) {
  MarkDirty(LineOf(caret_), LineOf(anchor_));
  const int32_t line = LineOf(offset);
  if (length_ - offset - 1 > 0)
    std::memmove(buffer_.get() + offset, buffer_.get() + offset + 1, static_cast<size_t>(length_ - offset - 1));
  --length_;
  Shrink(length_);
  caret_ = anchor_ = offset;
  const int32_t last = Wrap(line, true, offset, -1);
  MarkDirty(std::max(0, line - 1), last);
  caret_x_ = ComputeCaretX();
  ScrollCaretIntoView();
  Render();
  InvalidateSelf();
}

int32_t TEXT_FIELD::ComputeCaretX() const {
  const int32_t start = LineStart(LineOf(caret_));
  if (!font_ || caret_ <= start) return 0;
  return font_->GetTextWidth(buffer_.get() + start, caret_ - start, 0);
}

// Points above or below the text are clamped to the first or last line, so a drag that leaves the
// field still selects.
int32_t TEXT_FIELD::CharAtPoint(POINT point) const {
  const int32_t line = std::clamp((scroll_y_ + point.y - frame_.y) / LineHeight(), 0, LineCount() - 1);
  const int32_t start = LineStart(line);
  const int32_t count = VisibleCount(line);
  if (!font_ || count == 0) return start;
  const int32_t index = font_->CharIndexAtX(buffer_.get() + start, point.x - ContentRect().x - 2, count, 0);
  return start + std::clamp(index, 0, count);
}

bool TEXT_FIELD::ScrollCaretIntoView() {
  const int32_t line_height = LineHeight();
  const int32_t top = LineOf(caret_) * line_height;
  const int32_t view = ContentRect().height;
  const int32_t before = scroll_y_;
  if (scroll_y_ < top + line_height - view) scroll_y_ = top + line_height - view;
  else scroll_y_ = std::min(top, scroll_y_);
  // The range goes before the position, because the bar keeps its position within the range and
  // would clamp the new one to the old text's height. Neither call notifies, as the field already
  // knows its scroll position.
  if (scroll_bar_) scroll_bar_->SetScrollRange(0, line_height * LineCount(), view, true, false);
  if (scroll_y_ == before) return false;
  MarkAllDirty();
  if (scroll_bar_) scroll_bar_->SetScrollPos(scroll_y_, true, false);
  return true;
}

void TEXT_FIELD::RenderLine(DRAW_PORT* port, int32_t line, int32_t width) {
  const int32_t line_height = LineHeight();
  const int32_t height = image_->NominalHeight();
  const int32_t top = line * line_height - scroll_y_;
  if (top >= height || top + line_height <= 0) return;
  const int32_t start = LineStart(line);
  const int32_t length = lines_[static_cast<size_t>(line)];
  const char* text = buffer_.get() + start;
  int32_t drawn = length;
  if (drawn > 0 && IsLineEnd(text[drawn - 1])) --drawn;
  const int32_t baseline = top + font_->GetAscent();
  port->SetForeColor(style_ ? style_->text_colour : 0);
  port->MoveTo(1, baseline);
  if (drawn > 0) port->DrawString(text, drawn);

  const int32_t low = std::min(caret_, anchor_);
  const int32_t high = std::max(caret_, anchor_);
  const int32_t end = start + length;
  const bool last_line = line == LineCount() - 1;
  // Skips lines that the selection does not touch. A caret at the very end of the text is not
  // below the end of any line, so the last line accepts it by a separate test.
  if (high < start || !(low < end || (low == length_ && last_line))) return;
  // The caret marks where typing goes: only in the field that takes the keys (a page's other
  // text areas show none). A selection shows in every field.
  if (low == high && !selected_) return;
  auto x_of = [&](int32_t offset) {
    return 1 + (offset > start ? font_->GetTextWidth(text, std::min(offset, end) - start, 0) : 0);
  };
  int32_t left = 0;
  int32_t right = 0;
  // The caret is a box two pixels wide around its position: 30 pixels into the line, x_of gives 31
  // and the box covers 30 to 32. A selection that goes on to the next line is filled to the right
  // edge.
  if (low == high) {
    left = x_of(caret_) - 1;
    right = left + 2;
  } else {
    left = x_of(std::max(low, start));
    right = high >= end && !last_line ? width : x_of(high);
  }
  // The whole line is drawn a second time through the clip, so a letter cut by the selection's
  // edge changes colour exactly there. The saved state keeps the clip from reaching the next line.
  CANVAS_STATE saved(port);
  port->IntersectClip(RECT{left, top, right - left, line_height});
  port->SetForeColor(!style_ ? 0 : low == high ? style_->CaretColour() : style_->SelectionGround(false));
  port->FillRect(left, top, right - left, line_height);
  port->SetForeColor(style_ ? style_->SelectedTextColour(false) : 0);
  port->MoveTo(1, baseline);
  if (drawn > 0) port->DrawString(text, drawn);
}

void TEXT_FIELD::Render() {
  // Without an image or font the marks are kept, so the lines are drawn by a later call.
  if (!image_ || !font_ || dirty_first_ >= dirty_end_) return;
  const int32_t width = image_->NominalWidth();
  const int32_t height = image_->NominalHeight();
  std::unique_ptr<DRAW_PORT> port(image_->NewDrawPort(RECT{0, 0, width, height}));
  if (!port) return;
  const int32_t line_height = LineHeight();
  const int32_t n = LineCount();
  const int32_t first = std::clamp(dirty_first_, 0, n);
  const int32_t end = std::clamp(dirty_end_, first, n);
  const int32_t top = first * line_height - scroll_y_;
  int32_t band = (end - first) * line_height;
  // When the last line is dirty, the ground is cleared down to the bottom of the image, which
  // wipes the rows of lines that no longer exist.
  if (dirty_end_ >= n) band = std::max(band, height - top);
  port->SetForeColor(style_ ? style_->background_colour : 0);
  port->FillRect(0, top, width, band);
  port->SetFont(font_);
  port->SetTextStyle(0);
  port->SetTransferMode(kTransferKeyed);
  for (int32_t line = first; line < end; ++line) RenderLine(port.get(), line, width);
  dirty_first_ = dirty_end_ = 0;
}

void TEXT_FIELD::Draw(DRAW_PORT* port, RECT) {
  if (!port) return;
  const RECT content = ContentRect();
  if (FitImage(image_, port, content)) {
    // A new image holds nothing yet: every line is drawn into it.
    MarkAllDirty();
    Render();
  }
  if (style_) style_->DrawFrame(port, frame_, WidgetStyleState(this, true));
  CopyImage(port, image_.get(), content, false);
}

void TEXT_FIELD::OnLBTD(WIDGET_EVENT* event) {
  if (lines_.empty()) return;
  MarkDirty(LineOf(caret_), LineOf(anchor_));
  caret_ = anchor_ = CharAtPoint(POINT{event->x, event->y});
  caret_x_ = ComputeCaretX();
  MarkDirty(LineOf(caret_), LineOf(caret_));
  // A field that already holds the capture only redraws; otherwise selected_ and the drawing are
  // left to OnCaptureGained.
  if (GuiGetCaptureWidget() == this) {
    selected_ = true;
    Render();
  } else {
    SetCapture(static_cast<intptr_t>(event->code));
  }
  selecting_ = true;
}

void TEXT_FIELD::OnDRAG(WIDGET_EVENT* event) {
  if (lines_.empty()) return;
  const int32_t before = caret_;
  caret_ = CharAtPoint(POINT{event->x, event->y});
  MarkDirty(std::min(LineOf(before), LineOf(anchor_)), std::max(LineOf(caret_), LineOf(anchor_)));
  MarkDirty(LineOf(before), LineOf(caret_));
  caret_x_ = ComputeCaretX();
  Render();
  InvalidateSelf();
}

// Works while the button is held, so that a pointer resting outside the view keeps scrolling the
// text. When the view stays put, the marked lines wait for the next Render.
void TEXT_FIELD::OnTICK(WIDGET_EVENT* event) {
  if (!selecting_) return;
  const int32_t before = caret_;
  caret_ = CharAtPoint(POINT{event->x, event->y});
  MarkDirty(LineOf(before), LineOf(caret_));
  if (ScrollCaretIntoView()) {
    Render();
    InvalidateSelf();
  }
}

void TEXT_FIELD::OnLBTU(WIDGET_EVENT*) { selecting_ = false; }

// The caret's line is drawn again: the caret shows only while the field takes the keys.
void TEXT_FIELD::OnCaptureGained(intptr_t) {
  selected_ = true;
  MarkDirty(LineOf(caret_), LineOf(caret_));
  Render();
  InvalidateSelf();
}

void TEXT_FIELD::OnCaptureLost() {
  selected_ = false;
  MarkDirty(LineOf(caret_), LineOf(caret_));
  Render();
  InvalidateSelf();
}

// With shift the anchor stays and the selection stretches to the new caret. Lines are marked
// before and after the move, so the old highlight goes as the new one appears.
void TEXT_FIELD::MoveCaret(int32_t caret, bool shift, bool recompute_x, bool scroll) {
  MarkDirty(LineOf(caret_), LineOf(anchor_));
  caret_ = caret;
  if (!shift) anchor_ = caret_;
  MarkDirty(LineOf(caret_), LineOf(anchor_));
  if (recompute_x) caret_x_ = ComputeCaretX();
  if (scroll) ScrollCaretIntoView();
  Render();
  InvalidateSelf();
}

void TEXT_FIELD::OnKEYD(WIDGET_EVENT* event) {
  const int code = static_cast<int>(event->value & 0xFFFF);
  const bool shift = ((event->value >> 16) & kGuiShift) != 0;
  const int32_t line = LineOf(caret_);
  switch (code) {
    case 0: return;
    case 8:
      if (caret_ != anchor_) ReplaceSelection(nullptr, 0);
      else if (caret_ == 0 || caret_ > length_) return;
      else RemoveAt(caret_ - 1);
      SendEvent(kEventVCHG, 0, kEventNotification);
      return;
    case kGuiKeyDelete:
      if (caret_ != anchor_) ReplaceSelection(nullptr, 0);
      else if (caret_ >= length_) return;
      else RemoveAt(caret_);
      SendEvent(kEventVCHG, 0, kEventNotification);
      return;
    case kGuiKeyLeft:
      if (caret_ > 0) MoveCaret(caret_ - 1, shift, true, true);
      return;
    case kGuiKeyRight:
      if (caret_ < length_) MoveCaret(caret_ + 1, shift, true, true);
      return;
    case kGuiKeyUp:
    case kGuiKeyDown: {
      const int32_t target = line + (code == kGuiKeyUp ? -1 : 1);
      if (target < 0 || target >= LineCount()) return;
      const int32_t start = LineStart(target);
      const int32_t count = VisibleCount(target);
      int32_t index = 0;
      if (font_ && count > 0) index = std::clamp(font_->CharIndexAtX(buffer_.get() + start, caret_x_, count, 0), 0, count);
      // The column is kept, so that moving through a short line comes back to it.
      MoveCaret(start + index, shift, false, true);
      return;
    }
    case kGuiKeyHome: MoveCaret(LineStart(line), shift, true, false); return;
    case kGuiKeyEnd:
      // On a line that is not the last, End stops before the final character: a line starting at
      // 20 with length 12 gives 31, since 32 is the next line's start. Home and End stay on their
      // line, so no scrolling is asked for.
      MoveCaret(line == LineCount() - 1 ? length_ : LineStart(line) + lines_[static_cast<size_t>(line)] - 1, shift,
                true, false);
      return;
    default: break;
  }
  if (code >= 0xE000) {
    HandleEvent(event);
    return;
  }
  if (code == 10 || code == 13 || (code < 0x100 && Printable(code))) {
    const char character = static_cast<char>(code);
    ReplaceSelection(&character, 1);
    SendEvent(kEventVCHG, 0, kEventNotification);
    caret_x_ = ComputeCaretX();
    return;
  }
  HandleEvent(event);
}

void TEXT_FIELD::DispatchEvent(WIDGET_EVENT* event) {
  // The linked bar's position is the view's offset in pixels. The event ends here, and the caret
  // stays where it is even if it leaves the view.
  if (event->code == kEventVAL0 && scroll_bar_ && event->source == scroll_bar_) {
    const int32_t position = static_cast<int32_t>(event->value);
    if (position != scroll_y_) {
      scroll_y_ = position;
      MarkAllDirty();
      Render();
      InvalidateSelf();
    }
    return;
  }
  WIDGET::DispatchEvent(event);
}
