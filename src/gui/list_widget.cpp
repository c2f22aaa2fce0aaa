/*
 * Turns markup into positioned runs of text and shows them through an off-screen image.
 * AppendMarkup scans the text, gathers plain characters in a small buffer, and has Layout break
 * them into runs whenever a tag, a newline, a full buffer or the end of the text comes. Pen,
 * colours and style bits persist between appends, so new text continues where the last stopped.
 * Afterwards the oldest lines are trimmed, the scroll position is settled and Render redraws the
 * image, which Draw copies to the screen. Run positions are baselines in text space; the scroll
 * position is subtracted when drawing.
 */
#include "gui/list_widget.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gui/canvas_state.h"
#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/gui_style.h"
#include "gui/pixel_map.h"
#include "gui/scroll_bar.h"
#include "gui/widget_image.h"
#include "shared_kernel/exception.h"

namespace {

// A name shorter than the keyword does not match, because compare then takes just the characters
// the name has.
bool StartsWith(const std::string& name, const char* keyword) {
  return name.compare(0, std::strlen(keyword), keyword) == 0;
}

}  // namespace

LIST_WIDGET::LIST_WIDGET(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, SCROLL_BAR* scroll_bar, FONT* font,
                         EVENT_HANDLER* listener, intptr_t value)
    : WIDGET(owner, frame, listener, value), style_(style), font_(font), scroll_bar_(scroll_bar) {
  // The pen stands on the baseline, so the first line starts one ascent down and its top lies at
  // 0.
  pen_y_ = Ascent();
  if (scroll_bar_) {
    scroll_bar_->SetListener(InputFace());
    scroll_bar_->LinkScrolled(this, &scroll_bar_, LineHeight());
  }
}

LIST_WIDGET::~LIST_WIDGET() {
  if (scroll_bar_) scroll_bar_->UnlinkScrolled(this);
}

int32_t LIST_WIDGET::Ascent() const { return font_ ? font_->GetAscent() : 0; }
int32_t LIST_WIDGET::Descent() const { return font_ ? font_->GetDescent() : 0; }
int32_t LIST_WIDGET::LineHeight() const { return Ascent() + Descent(); }

RECT LIST_WIDGET::ContentRect() const { return StyleContentRect(style_, frame_); }

void LIST_WIDGET::Gather(char c) {
  if (gathered_count_ == kGatherSize) Layout(true);
  gathered_[gathered_count_++] = c;
}

void LIST_WIDGET::Layout(bool full) {
  if (!font_) {
    // The text is dropped, yet the count must still return to 0, or Gather would write past the
    // buffer after its 128th character.
    gathered_count_ = 0;
    return;
  }
  const int32_t available = ContentRect().width;
  while (gathered_count_ > 0) {
    // The answer may be 0 when the pen is already part way along a line. An empty run is then
    // stored, the pen moves to the next line, and the loop tries the same characters again from x
    // 0.
    int32_t n = font_->LineBreak(gathered_, available - pen_x_, gathered_count_, style_bits_, pen_x_ == 0);
    // A line too narrow for one character still takes one, or the text would never end.
    if (n <= 0 && pen_x_ == 0) n = 1;
    n = std::min(n, gathered_count_);
    try {
      runs_.push_back(RUN{pen_x_, pen_y_, colour_, style_bits_, std::string(gathered_, static_cast<size_t>(n))});
    } catch (const std::bad_alloc&) {
      throw CMemoryAllocException(static_cast<int32_t>(sizeof(RUN) + static_cast<size_t>(n)));
    }
    if (n == gathered_count_) {
      pen_x_ += font_->GetTextWidth(gathered_, n, style_bits_);
      gathered_count_ = 0;
    } else {
      pen_x_ = 0;
      pen_y_ += LineHeight();
      gathered_count_ -= n;
      std::memmove(gathered_, gathered_ + n, static_cast<size_t>(gathered_count_));
    }
    if (scroll_bar_) scroll_bar_->SetScrollPos(pen_y_, true, true);
    // One line is enough to make room. The rest stays gathered so that a word cut by the buffer's
    // end can join the characters still to come: if 50 of 128 are laid out, 78 move to the front.
    if (full && n > 0) break;
  }
}

size_t LIST_WIDGET::ReadFontAttributes(const char* text, size_t i, size_t end, bool allow_colour) {
  while (i < end && text[i] != '>') {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::string name;
    while (i < end && std::isalnum(static_cast<unsigned char>(text[i]))) {
      if (name.size() < kAttributeMax) name += text[i];
      ++i;
    }
    if (name.empty()) {
      ++i;  // not an attribute: passed over
      continue;
    }
    while (i < end && text[i] == ' ') ++i;
    std::string attribute_value;
    if (i < end && text[i] == '=') {
      ++i;
      while (i < end && text[i] == ' ') ++i;
      if (i < end && text[i] == '"') {
        ++i;
        while (i < end && text[i] != '"') {
          if (attribute_value.size() < kAttributeMax) attribute_value += text[i];
          ++i;
        }
        if (i < end) ++i;
      } else {
        while (i < end && text[i] != ' ' && text[i] != '>') {
          if (attribute_value.size() < kAttributeMax) attribute_value += text[i];
          ++i;
        }
      }
    }
    if (allow_colour && StartsWith(name, "color")) {
      // Two earlier colours are remembered. With colour A, then font tags for B and C, the first
      // closing tag returns to B and the second to A.
      earlier_colour_ = previous_colour_;
      previous_colour_ = colour_;
      // Written as '#' and six hexadecimal digits: the first character is passed over.
      colour_ = attribute_value.empty()
                    ? 0
                    : static_cast<uint32_t>(std::strtol(attribute_value.c_str() + 1, nullptr, 16));
    }
  }
  return i;
}

size_t LIST_WIDGET::ReadTag(const char* text, size_t i, size_t end, bool allow_colour) {
  std::string name;
  while (i < end && text[i] != '>' && text[i] != ' ') {
    if (name.size() < kTagNameMax) name += text[i];
    ++i;
  }
  while (i < end && text[i] == ' ') ++i;
  // Compared over each keyword's own length, in this order: a name that begins with a keyword
  // is that keyword.
  if (StartsWith(name, "b")) style_bits_ |= 1;
  else if (StartsWith(name, "/b")) style_bits_ &= ~1;
  else if (StartsWith(name, "i")) style_bits_ |= 2;
  else if (StartsWith(name, "/i")) style_bits_ &= ~2;
  else if (StartsWith(name, "em")) style_bits_ |= 2;
  else if (StartsWith(name, "/em")) style_bits_ &= ~2;
  else if (StartsWith(name, "strong")) style_bits_ |= 1;
  else if (StartsWith(name, "/strong")) style_bits_ &= ~1;
  else if (StartsWith(name, "font")) i = ReadFontAttributes(text, i, end, allow_colour);
  else if (StartsWith(name, "/font")) {
    // Text that may not change colours may not restore them either: a player's closing tag
    // would otherwise recolour the messages that follow.
    if (allow_colour) {
      colour_ = previous_colour_;
      previous_colour_ = earlier_colour_;
    }
  }
  while (i < end && text[i] != '>') ++i;
  // A tag that is not closed runs to the end of the text, and the answer is then the end itself,
  // not one past it.
  return i < end ? i + 1 : i;
}

void LIST_WIDGET::AppendMarkup(const char* text, int32_t length, bool allow_colour) {
  if (!text) text = "";
  const size_t end = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  const size_t runs_before = runs_.size();
  size_t i = 0;
  while (i < end) {
    const char c = text[i];
    if (c == '<') {
      Layout(false);
      i = ReadTag(text, i + 1, end, allow_colour);
    } else if (c == '&') {
      static constexpr struct {
        const char* name;
        char character;
      } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
      ++i;
      for (const auto& entity : kEntities) {
        const size_t n = std::strlen(entity.name);
        // The length test comes first so that an entity cut off at the end is not compared beyond
        // the text.
        if (end - (i - 1) >= n && std::memcmp(text + i - 1, entity.name, n) == 0) {
          Gather(entity.character);
          // The ampersand was already passed, so for "&lt;" three more characters are skipped.
          i += n - 1;
          break;
        }
      }
    } else if (c == '\n') {
      Layout(false);
      pen_x_ = 0;
      pen_y_ += LineHeight();
      ++i;
    } else {
      Gather(c);
      ++i;
    }
  }
  Layout(false);
  // The baseline of the line where this text's first letters stand (the pen's line when it shows
  // none).
  int32_t newest = pen_y_;
  // This must run before the trimming below, which erases runs and would shift the indices. Empty
  // runs are passed over because Layout leaves them where nothing fitted.
  for (size_t r = runs_before; r < runs_.size(); ++r)
    if (!runs_[r].text.empty()) {
      newest = runs_[r].y;
      break;
    }

  if (scroll_bar_) scroll_bar_->SetScrollPos(pen_y_, true, true);
  const int32_t ascent = Ascent();
  const int32_t line_height = LineHeight();
  int32_t total = runs_.empty() ? 0 : runs_.back().y + Descent();
  // The top of the pen's line counts too, so lines ended by trailing newlines take up height
  // without any run in them.
  total = std::max(total, pen_y_ - ascent);
  const int64_t kept = static_cast<int64_t>(capacity_) * line_height;
  // Everything moves up together. With ascent 12, descent 4 and 32 lines kept, 33 lines give 528
  // against 512: the excess is 16, the first baseline goes from 12 to -4 and is erased, and the
  // second goes from 28 to 12 and stays.
  if (total > kept) {
    const int32_t excess = static_cast<int32_t>(total - kept);
    for (RUN& run : runs_) run.y -= excess;
    std::erase_if(runs_, [ascent](const RUN& run) { return run.y - ascent < 0; });
    scroll_ -= excess;
    pen_y_ -= excess;
    newest -= excess;
    total -= excess;
  }
  const int32_t view = ContentRect().height;
  // The new total is the measure: with 528 in all, a view of 160 and lines of 16, a position from
  // 304 up jumps to 368, and a smaller one stays where the reader left it.
  if (status_view_)
    scroll_ = newest - ascent;
  else if (scroll_ >= total - view - 4 * line_height)
    scroll_ = total - view;
  if (scroll_ < 0) scroll_ = 0;
  if (scroll_bar_) {
    scroll_bar_->SetScrollRange(0, total, view, true, false);
    scroll_bar_->SetScrollPos(scroll_, true, false);
  }
  Render();
  InvalidateSelf();
}

void LIST_WIDGET::Render() {
  // There is no image until Draw has fitted one; text appended before that is drawn by the Render
  // call in Draw.
  if (!image_) return;
  const int32_t width = image_->NominalWidth();
  const int32_t height = image_->NominalHeight();
  std::unique_ptr<DRAW_PORT> port(image_->NewDrawPort(RECT{0, 0, width, height}));
  if (!port) return;
  port->SetFont(font_);
  port->SetTransferMode(kTransferKeyed);
  port->SetForeColor(style_ ? style_->background_colour : 0);
  port->FillRect(0, 0, width, height);
  const int32_t ascent = Ascent();
  // The first run must set colour and style even when they equal the zeros here, which do not
  // reflect what the port holds.
  bool first = true;
  uint32_t colour = 0;
  uint8_t style = 0;
  for (const RUN& run : runs_) {
    // Baselines never decrease along the list, so the first run below the image ends the work.
    if (run.y - ascent - scroll_ >= height) break;
    if (first || run.colour != colour) port->SetForeColor(colour = run.colour);
    if (first || run.style != style) port->SetTextStyle(style = run.style);
    first = false;
    port->MoveTo(run.x, run.y - scroll_);
    port->DrawString(run.text.data(), static_cast<int32_t>(run.text.size()));
  }
}

void LIST_WIDGET::Draw(DRAW_PORT* port, RECT) {
  if (!port) return;
  const RECT content = ContentRect();
  if (FitImage(image_, port, content)) Render();
  if (style_) style_->DrawFrame(port, frame_, WidgetStyleState(this, false));
  CopyImage(port, image_.get(), content, transparent_);
}

void LIST_WIDGET::DispatchEvent(WIDGET_EVENT* event) {
  if (event->code == kEventVAL0 && scroll_bar_ && event->source == scroll_bar_) {
    const int32_t position = static_cast<int32_t>(event->value);
    // A report of the position already shown costs no redraw.
    if (position != scroll_) {
      scroll_ = position;
      Render();
      InvalidateSelf();
    }
    return;
  }
  WIDGET::DispatchEvent(event);
}
