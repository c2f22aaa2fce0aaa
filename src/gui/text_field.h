#pragma once
// TEXT_FIELD: the editable multi-line text box. It owns a growable buffer, wraps the text into
// lines that fit its width (no line longer than 256 characters), keeps a caret and a selection,
// scrolls vertically (optionally through a linked scroll bar) and redraws only the lines that
// changed into an image of its content's size. Like the one-line box it takes the keyboard by
// holding the mouse capture, and keeps it after the button is released until a press elsewhere.
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/widget.h"

class FONT;
class GUI_STYLE;
class PIXEL_MAP;
class SCROLL_BAR;

class TEXT_FIELD : public WIDGET {
 public:
  static constexpr int32_t kMaxLine = 256;

  // A given scroll bar reports to this field's input face.
  TEXT_FIELD(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, SCROLL_BAR* scroll_bar, FONT* font,
             EVENT_HANDLER* listener, intptr_t value);
  // Unhooks the linked scroll bar.
  ~TEXT_FIELD() override;

  // Replaces the whole text (length -1: up to the terminating zero; none: empty). Answers 1.
  int32_t SetText(const char* text, int32_t length);
  // The editing primitive: the selection becomes the text (none with length 0 deletes it).
  int32_t ReplaceSelection(const char* text, int32_t length);
  // Redraws the dirty lines into the image.
  virtual void Render();

  void Draw(DRAW_PORT* port, RECT rect) override;
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnKEYD(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT*) override { InvalidateSelf(); }
  void OnLEAV(WIDGET_EVENT*) override { InvalidateSelf(); }
  void OnCaptureGained(intptr_t argument) override;
  void OnCaptureLost() override;
  // The linked scroll bar's VAL0 scrolls the view.
  void DispatchEvent(WIDGET_EVENT* event) override;

  int32_t GetLength() const { return length_; }
  int32_t GetCapacity() const { return capacity_; }
  const char* GetText() const { return buffer_.get(); }
  const std::vector<int32_t>& Lines() const { return lines_; }
  int32_t GetCaret() const { return caret_; }
  int32_t GetAnchor() const { return anchor_; }
  int32_t GetCaretX() const { return caret_x_; }
  int32_t GetScrollY() const { return scroll_y_; }
  int32_t LineHeight() const;
  int32_t LineOf(int32_t offset) const;
  int32_t LineStart(int32_t line) const;
  RECT ContentRect() const;
  PIXEL_MAP* GetImage() const { return image_.get(); }

 private:
  int32_t WrapWidth() const { return ContentRect().width - 2; }
  int32_t LineCount() const { return static_cast<int32_t>(lines_.size()); }
  // Characters of a line that are drawn and hit: without its ending character, except on the last
  // line of the text.
  int32_t VisibleCount(int32_t line) const;
  void MarkDirty(int32_t a, int32_t b);
  void MarkAllDirty() { MarkDirty(0, LineCount() - 1); }
  // Re-wraps from line k (one line back when asked); answers the last line re-wrapped.
  // edit_end: where the edited text ends now, delta: how far the text after it moved.
  int32_t Wrap(int32_t k, bool back, int64_t edit_end, int64_t delta);
  void Grow(int64_t bytes);
  void Shrink(int64_t bytes);
  void Reallocate(int64_t capacity);
  int32_t CharAtPoint(POINT point) const;
  int32_t ComputeCaretX() const;
  bool ScrollCaretIntoView();
  // The edit ends shared by Backspace and Delete: the character at offset goes.
  void RemoveAt(int32_t offset);
  void MoveCaret(int32_t caret, bool shift, bool recompute_x, bool scroll);
  void RenderLine(DRAW_PORT* port, int32_t line, int32_t width);

  GUI_STYLE* style_;
  std::unique_ptr<PIXEL_MAP> image_;
  std::unique_ptr<char[]> buffer_;
  FONT* font_;
  SCROLL_BAR* scroll_bar_;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
  int32_t dirty_first_ = 0;
  int32_t dirty_end_ = 0;
  std::vector<int32_t> lines_;
  int32_t caret_ = 0;
  int32_t anchor_ = 0;
  int32_t caret_x_ = 0;
  int32_t scroll_y_ = 0;
  bool selecting_ = false;
};
