/*
 * Turns clicks, keys and wheel steps on a small list dialog into a selection, a scroll position
 * and one final answer, and draws that state with plain fills and text. Selection changes go
 * through Select, which also scrolls the entry into view, while Scroll moves the view and leaves
 * the selection alone. Finish records the answer, after which Click, Press and Close change
 * nothing. Painting and hit testing work from the same rectangles, laid out once in the
 * constructor.
 */
#include "platform/choice_dialog.h"

#include <algorithm>

namespace platform {

namespace {

// Dialog units to pixels, rounded to the nearest as the dialog manager does.
int DialogUnitsAcross(int units) { return (units * 6 + 2) / 4; }
int DialogUnitsDown(int units) { return (units * 13 + 4) / 8; }

// Position and size are rounded separately, so equal sizes stay equal wherever they stand: 30, 73,
// 50, 14 gives left 45, top 119, width 75 and height 23.
Rect DialogUnitRect(int x, int y, int width, int height) {
  const int left = DialogUnitsAcross(x), top = DialogUnitsDown(y);
  return Rect{left, top, left + DialogUnitsAcross(width), top + DialogUnitsDown(height)};
}

constexpr int kScrollBarWidth = 16;

const uint16_t kFace = rgb565(192, 192, 192);
const uint16_t kShadow = rgb565(128, 128, 128);
const uint16_t kLight = rgb565(255, 255, 255);
const uint16_t kBlack = rgb565(0, 0, 0);
const uint16_t kSelection = rgb565(0, 0, 128);

void DialogFill(Surface& surface, Rect r, uint16_t colour) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, surface.width());
  r.bottom = std::min(r.bottom, surface.height());
  if (!r.empty()) surface.fill(&r, colour);
}

// A one-pixel frame: `top_left` along the top and left edges, `bottom_right` along the others.
void DialogFrame(Surface& surface, const Rect& r, uint16_t top_left, uint16_t bottom_right) {
  DialogFill(surface, Rect{r.left, r.top, r.right, r.top + 1}, top_left);
  DialogFill(surface, Rect{r.left, r.top, r.left + 1, r.bottom}, top_left);
  // Drawn after the other two strips, so the top-right and bottom-left corner pixels take
  // `bottom_right`.
  DialogFill(surface, Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
  DialogFill(surface, Rect{r.right - 1, r.top, r.right, r.bottom}, bottom_right);
}

Rect DialogShrunk(const Rect& r, int by) { return Rect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

bool DialogInside(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void DialogText(Surface& surface, const Font* font, const std::string& text, int x, const Rect& cell, uint16_t colour) {
  if (!font) return;
  const int top = cell.top + (cell.height() - font->metrics().ascent - font->metrics().descent) / 2;
  font->draw_text(surface, x, top, text.c_str(), static_cast<int>(text.size()), colour, nullptr, 0, cell);
}

void DialogButton(Surface& surface, const Font* font, const Rect& r, const char* label) {
  DialogFill(surface, r, kFace);
  DialogFrame(surface, r, kLight, kBlack);
  DialogFrame(surface, DialogShrunk(r, 1), kFace, kShadow);
  if (!font) return;
  const std::string text = label;
  const int width = static_cast<int>(font->text_width(text.c_str(), static_cast<int>(text.size())));
  DialogText(surface, font, text, r.left + (r.width() - width) / 2, DialogShrunk(r, 2), kBlack);
}

}  // namespace

// Rows are held to at least one pixel because row_height_ is a divisor later on. A requested
// selection outside the list leaves selected_ at -1.
ChoiceDialog::ChoiceDialog(const ChoiceRequest& request, int row_height)
    : entries_(request.entries),
      row_height_(std::max(row_height, 1)),
      width_(DialogUnitsAcross(186)),
      height_(DialogUnitsDown(94)),
      list_(DialogUnitRect(17, 14, 151, 49)),
      ok_(DialogUnitRect(30, 73, 50, 14)),
      cancel_(DialogUnitRect(105, 73, 50, 14)) {
  if (request.selected >= 0 && request.selected < static_cast<int>(entries_.size())) Select(request.selected);
}

Rect ChoiceDialog::Inner() const {
  Rect inner = DialogShrunk(list_, 1);
  if (HasScrollBar()) inner.right -= kScrollBarWidth;
  return inner;
}

// Counted from list_ and not from Inner(), which itself depends on this count through
// HasScrollBar(). The list is 80 pixels high, so 13-pixel rows give 78 / 13 = 6.
int ChoiceDialog::visible_rows() const { return std::max((list_.height() - 2) / row_height_, 1); }

bool ChoiceDialog::HasScrollBar() const { return static_cast<int>(entries_.size()) > visible_rows(); }

Rect ChoiceDialog::row(int index) const {
  if (index < top_ || index >= top_ + visible_rows() || index >= static_cast<int>(entries_.size())) return Rect{};
  const Rect inner = Inner();
  const int y = inner.top + (index - top_) * row_height_;
  return Rect{inner.left, y, inner.right, std::min(y + row_height_, inner.bottom)};
}

void ChoiceDialog::Select(int index) {
  const int count = static_cast<int>(entries_.size());
  if (count == 0) return;
  // The view moves only as far as needed: with 6 rows visible and top_ at 0, selecting entry 8
  // sets top_ to 3, which makes it the last row shown.
  selected_ = std::clamp(index, 0, count - 1);
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + visible_rows()) top_ = selected_ - visible_rows() + 1;
}

void ChoiceDialog::Finish(int result) {
  done_ = true;
  result_ = result;
}

void ChoiceDialog::Click(int x, int y) {
  if (done_) return;
  // With nothing selected this answers -1, the same as Cancel.
  if (DialogInside(ok_, x, y)) return Finish(selected_);
  if (DialogInside(cancel_, x, y)) return Finish(-1);
  const Rect inner = Inner();
  if (DialogInside(inner, x, y)) {
    // The area may end in a strip lower than a row: 16-pixel rows fill 64 of 78 pixels, and a
    // click below them gives top_ + 4, an entry Select then scrolls into view.
    const int index = top_ + (y - inner.top) / row_height_;
    if (index < static_cast<int>(entries_.size())) Select(index);
  } else if (HasScrollBar() && DialogInside(DialogShrunk(list_, 1), x, y)) {
    Scroll(y < inner.top + inner.height() / 2 ? -1 : 1);
  }
}

void ChoiceDialog::Press(Key key) {
  if (done_) return;
  // Select clamps, so the targets below may lie outside the list. The page keys move one row less
  // than a page: with 6 rows, PageDown takes entry 0 to 5.
  const int page = visible_rows();
  switch (key) {
    case Key::Up: return Select(selected_ - 1);
    case Key::Down: return Select(selected_ + 1);
    case Key::Home: return Select(0);
    case Key::End: return Select(static_cast<int>(entries_.size()) - 1);
    case Key::PageUp: return Select(selected_ - page + 1);
    case Key::PageDown: return Select(selected_ + page - 1);
    case Key::Ok: return Finish(selected_);
    case Key::Cancel: return Finish(-1);
  }
}

void ChoiceDialog::Scroll(int rows) {
  // The furthest top_ still fills the list with rows; it is 0 when all entries fit.
  const int last_top = std::max(static_cast<int>(entries_.size()) - visible_rows(), 0);
  top_ = std::clamp(top_ + rows, 0, last_top);
}

void ChoiceDialog::Close() {
  if (!done_) Finish(-1);
}

void ChoiceDialog::Paint(Surface& surface, const Font* font) const {
  DialogFill(surface, Rect{0, 0, width_, height_}, kFace);
  // The list: a black border round white rows, the selected one in the selection colour.
  DialogFrame(surface, list_, kBlack, kBlack);
  const Rect inner = Inner();
  DialogFill(surface, inner, kLight);
  for (int i = top_; i < static_cast<int>(entries_.size()); ++i) {
    const Rect r = row(i);
    // row() is empty for the first entry past the visible ones, which ends the loop.
    if (r.empty()) break;
    const bool chosen = i == selected_;
    if (chosen) DialogFill(surface, r, kSelection);
    DialogText(surface, font, entries_[static_cast<size_t>(i)], r.left + 2, r, chosen ? kLight : kBlack);
  }
  if (HasScrollBar()) {
    // The track beside the rows, and the thumb where the rows shown lie in the whole list.
    const Rect track{inner.right, inner.top, inner.right + kScrollBarWidth, inner.bottom};
    DialogFill(surface, track, rgb565(224, 224, 224));
    const int count = static_cast<int>(entries_.size());
    // A scroll bar means more entries than rows, so count is never zero here. With 12 entries, 6
    // visible, top_ at 3 and a 78-pixel track, the thumb runs from 19 to 58.
    const int thumb_top = track.top + track.height() * top_ / count;
    const int thumb_bottom = track.top + track.height() * (top_ + visible_rows()) / count;
    const Rect thumb{track.left, thumb_top, track.right, std::max(thumb_bottom, thumb_top + 4)};
    DialogFill(surface, thumb, kFace);
    DialogFrame(surface, thumb, kLight, kShadow);
  }
  DialogButton(surface, font, ok_, "OK");
  DialogButton(surface, font, cancel_, "Cancel");
}

}  // namespace platform
