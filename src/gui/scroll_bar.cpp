/*
 * Runs a scroll bar with two arrows, a track and a draggable thumb, turning mouse input into a
 * clamped position and reporting it to the listener as kEventVAL0. HitPart maps a point to a part;
 * a press on an arrow or the track goes through Step, which ticks then repeat, while a press on
 * the thumb leaves the movement to OnDRAG. Press and hover state is shared by all bars, so Draw
 * checks capture and hover ownership before using it. ThumbLength and ThumbOffset serve both
 * drawing and hit testing, which keeps the two in agreement.
 */
#include "gui/scroll_bar.h"

#include <algorithm>

#include "gui/gui_state.h"
#include "gui/gui_style.h"

namespace {

// The one bar operated at a time.
struct SCROLL_STATE {
  // The part the press began on; it stays until release, while `active` drops to none when a drag
  // leaves that part.
  int32_t pressed = SCROLL_BAR::kPartNone;
  int32_t active = SCROLL_BAR::kPartNone;
  int32_t hover = SCROLL_BAR::kPartNone;
  int32_t countdown = 0;
  // Distance from the thumb's start to the press point, so that a drag doesn't make the thumb jump
  // to the pointer.
  int32_t grab = 0;
};

SCROLL_STATE& State() {
  static SCROLL_STATE state;
  return state;
}

}  // namespace

SCROLL_BAR::SCROLL_BAR(CHILD_OWNER* owner, GUI_STYLE* thumb_style, GUI_STYLE* track_style,
                       GUI_STYLE* first_arrow_style, GUI_STYLE* second_arrow_style, const RECT& frame,
                       int16_t arrow_size, int16_t minimum_thumb, uint8_t orientation, EVENT_HANDLER* listener,
                       intptr_t value)
    : WIDGET(owner, frame, listener, value),
      thumb_style_(thumb_style),
      track_style_(track_style),
      first_arrow_style_(first_arrow_style),
      second_arrow_style_(second_arrow_style),
      arrow_size_(arrow_size),
      minimum_thumb_(minimum_thumb),
      orientation_(orientation) {}

int32_t SCROLL_BAR::PressedPart() { return State().pressed; }
int32_t SCROLL_BAR::ActivePart() { return State().active; }
int32_t SCROLL_BAR::HoverPart() { return State().hover; }

// A bar shorter than its two arrows has an empty track rather than a negative one.
int32_t SCROLL_BAR::TrackLength() const { return std::max(0, Length() - 2 * arrow_size_); }

// The thumb takes the page's share of the range: a track of 100 with range 0 to 400 and page 100
// gives 25. An empty range fills the track. The minimum is first cut to the track, so it can't
// push the thumb past the end.
int32_t SCROLL_BAR::ThumbLength() {
  const int32_t track = TrackLength();
  if (minimum_thumb_ > track) minimum_thumb_ = static_cast<int16_t>(std::max(0, track));
  const int64_t range = static_cast<int64_t>(maximum_) - minimum_;
  const int64_t length = range == 0 ? track : track * static_cast<int64_t>(page_) / range;
  return static_cast<int32_t>(std::max<int64_t>(length, minimum_thumb_));
}

SCROLL_BAR::~SCROLL_BAR() {
  // Clears the outside pointer to this bar, which would otherwise dangle.
  if (holder_) *holder_ = nullptr;
}

void SCROLL_BAR::LinkScrolled(WIDGET* scrolled, SCROLL_BAR** holder, int32_t line_step) {
  if (scrolled_ && scrolled_ != scrolled) UnlinkScrolled(scrolled_);
  scrolled_ = scrolled;
  holder_ = holder;
  // A zero or negative step keeps the previous one.
  if (line_step > 0) line_step_ = line_step;
}

// Does nothing unless `scrolled` is the linked widget. The listener and the holder are cleared
// only if they still refer to this link, so later replacements survive.
void SCROLL_BAR::UnlinkScrolled(WIDGET* scrolled) {
  if (!scrolled || scrolled != scrolled_) return;
  if (GetListener() == scrolled->InputFace()) SetListener(nullptr);
  if (holder_ && *holder_ == this) *holder_ = nullptr;
  scrolled_ = nullptr;
  holder_ = nullptr;
}

int32_t SCROLL_BAR::ThumbOffset() {
  const int64_t range = static_cast<int64_t>(maximum_) - minimum_;
  const int64_t free = range - page_;
  if (free <= 0) return 0;
  const int64_t room = TrackLength() - ThumbLength();
  // Adding half of `free` rounds to the nearest pixel: with free 300, room 75 and position 150,
  // 37.5 becomes 38. The 64-bit product avoids overflow on large ranges.
  return static_cast<int32_t>(((position_ - static_cast<int64_t>(minimum_)) * room + free / 2) / free);
}

// The highest position is the maximum less a page: 300 for a range of 0 to 400 and page 100.
int32_t SCROLL_BAR::Clamp(int64_t position) const {
  const int64_t top = static_cast<int64_t>(maximum_) - page_;
  return static_cast<int32_t>(std::max<int64_t>(minimum_, std::min(position, top)));
}

void SCROLL_BAR::SetScrollRange(int32_t minimum, int32_t maximum, int32_t page, bool redraw, bool notify) {
  maximum = std::max(maximum, minimum);
  // Keeping the page within the range means Clamp's upper limit is never below the minimum.
  page = static_cast<int32_t>(std::clamp<int64_t>(page, 0, static_cast<int64_t>(maximum) - minimum));
  if (minimum == minimum_ && maximum == maximum_ && page == page_) return;
  minimum_ = minimum;
  maximum_ = maximum;
  page_ = page;
  const int32_t clamped = Clamp(position_);
  if (clamped != position_) {
    position_ = clamped;
    if (notify) SendEvent(kEventVAL0, position_, kEventNotification);
  }
  if (redraw) InvalidateSelf();
}

void SCROLL_BAR::SetScrollPos(int32_t position, bool redraw, bool notify) {
  const int32_t clamped = Clamp(position);
  // A listener that answers the event by setting the same position stops here instead of causing
  // another event.
  if (clamped == position_) return;
  position_ = clamped;
  if (redraw) InvalidateSelf();
  if (notify) SendEvent(kEventVAL0, position_, kEventNotification);
}

int32_t SCROLL_BAR::HitPart(POINT point, int32_t* grab) {
  if (!frame_.Contains(point)) return kPartNone;
  const int32_t e = Along(point);
  // Arrows are tested before the track, the first one winning where they overlap: with length 20
  // and arrows of 16, 0 to 15 is the first and 16 to 19 the second.
  if (e < arrow_size_) return kPartFirstArrow;
  if (e >= Length() - arrow_size_) return kPartSecondArrow;
  const int32_t t = e - arrow_size_;
  const int32_t offset = ThumbOffset();
  if (t < offset) return kPartTrackBefore;
  if (t >= offset + ThumbLength()) return kPartTrackAfter;
  if (grab) *grab = t - offset;
  return kPartThumb;
}

void SCROLL_BAR::Step(int32_t part) {
  int64_t delta = 0;
  switch (part) {
    case kPartTrackAfter: delta = static_cast<int64_t>(page_) - line_step_; break;
    // Paging moves a page less one line, so a line of the old view remains: page 100 with step 10
    // moves 90.
    case kPartTrackBefore: delta = -(static_cast<int64_t>(page_) - line_step_); break;
    case kPartFirstArrow: delta = -static_cast<int64_t>(line_step_); break;
    case kPartSecondArrow: delta = line_step_; break;
    default: return;
  }
  const int32_t position = Clamp(position_ + delta);
  if (position == position_) return;
  position_ = position;
  InvalidateSelf();
  SendEvent(kEventVAL0, position_, kEventNotification);
}

void SCROLL_BAR::OnLBTD(WIDGET_EVENT* event) {
  SCROLL_STATE& s = State();
  const int32_t part = HitPart(POINT{event->x, event->y}, &s.grab);
  s.pressed = s.active = part;
  if (part != kPartNone) SetCapture(static_cast<intptr_t>(event->code));
  // Set before the immediate first step; OnTICK counts this down, then steps on each further tick
  // while the part remains active.
  s.countdown = kRepeatDelay;
  if (part != kPartThumb) Step(part);
}

void SCROLL_BAR::OnTICK(WIDGET_EVENT*) {
  SCROLL_STATE& s = State();
  if (s.countdown > 0) {
    --s.countdown;
    return;
  }
  if (s.active != kPartThumb) Step(s.active);
}

void SCROLL_BAR::OnDRAG(WIDGET_EVENT* event) {
  SCROLL_STATE& s = State();
  const POINT point{event->x, event->y};
  if (s.pressed == kPartThumb) {
    // Where the thumb's start would lie in the track, with the grab distance taken off. The
    // formula below inverts ThumbOffset: b 38, free 300 and room 75 give 152, as one pixel covers
    // 4 positions. Clamp handles pointers beyond either end.
    const int64_t b = static_cast<int64_t>(Along(point)) - arrow_size_ - s.grab;
    const int64_t room = TrackLength() - ThumbLength();
    int32_t position = minimum_;
    if (room > 0) {
      const int64_t free = static_cast<int64_t>(maximum_) - minimum_ - page_;
      position = Clamp(minimum_ + (b * free + room / 2) / room);
    }
    if (position != position_) {
      position_ = position;
      SendEvent(kEventVAL0, position_, kEventNotification);
      InvalidateSelf();
    }
    return;
  }
  // Leaving the pressed part pauses the repeat, since Step ignores kPartNone; coming back resumes
  // it because `pressed` is kept.
  s.active = HitPart(point, nullptr) == s.pressed ? s.pressed : kPartNone;
}

void SCROLL_BAR::OnLBTU(WIDGET_EVENT*) {
  // Sent even when the position hasn't changed, so the listener also hears of the end of the
  // operation.
  SendEvent(kEventVAL0, position_, kEventNotification);
  SCROLL_STATE& s = State();
  s.pressed = s.active = kPartNone;
  ReleaseCapture();
}

void SCROLL_BAR::OnMOVE(WIDGET_EVENT* event) {
  State().hover = HitPart(POINT{event->x, event->y}, nullptr);
  InvalidateSelf();
}

void SCROLL_BAR::OnLEAV(WIDGET_EVENT*) {
  State().hover = kPartNone;
  InvalidateSelf();
}

// Offset and length run along the bar, vertically for orientation 1; the other axis takes the
// frame's full extent.
RECT SCROLL_BAR::Stretch(int32_t offset, int32_t length) const {
  if (orientation_ == 1) return RECT{frame_.x, frame_.y + offset, frame_.width, length};
  return RECT{frame_.x + offset, frame_.y, length, frame_.height};
}

void SCROLL_BAR::Draw(DRAW_PORT* port, RECT) {
  const SCROLL_STATE& s = State();
  const bool captured = GuiGetCaptureWidget() == this;
  const bool hovered = GuiGetHoverWidget() == this;
  auto state_of = [&](bool active, bool hover) {
    int32_t state = enabled_ ? 0 : kStyleDisabled;
    if (captured && active) state |= kStyleSelected;
    if (hovered && hover) state |= kStyleHover;
    return state;
  };
  auto draw = [&](GUI_STYLE* style, const RECT& rect, int32_t part) {
    if (!style) return;
    // The track is drawn as one piece, with kPartTrackAfter standing for both sides, so a press or
    // hover on either side highlights it whole.
    const bool track = part == kPartTrackAfter;
    const bool active = track ? (s.active == kPartTrackAfter || s.active == kPartTrackBefore) : s.active == part;
    const bool hover = track ? (s.hover == kPartTrackAfter || s.hover == kPartTrackBefore) : s.hover == part;
    style->DrawFrame(port, rect, state_of(active, hover));
  };
  const int32_t track = TrackLength();
  // The track goes first because the thumb is drawn over it.
  draw(track_style_, Stretch(arrow_size_, track), kPartTrackAfter);
  draw(thumb_style_, Stretch(arrow_size_ + ThumbOffset(), ThumbLength()), kPartThumb);
  draw(second_arrow_style_, Stretch(Length() - arrow_size_, arrow_size_), kPartSecondArrow);
  draw(first_arrow_style_, Stretch(0, arrow_size_), kPartFirstArrow);
}
