#pragma once
// LIST_WIDGET: the scrolling area of running text (the message window, the chat console, the
// dialogs' lists). Text is appended as markup -- bold and italic switches, colour switches, the
// entities &amp; &lt; &gt; &quot; and line breaks -- broken into runs that fit the width, kept for
// a bounded number of lines, rendered into an image of the content's size and scrolled, with an
// optional linked scroll bar. While the view is within four lines of the bottom, new text keeps it
// at the bottom; a status line's view starts at its newest text instead.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widget.h"

class FONT;
class GUI_STYLE;
class PIXEL_MAP;
class SCROLL_BAR;

class LIST_WIDGET : public WIDGET {
 public:
  // One run of text of one colour and style, on one line.
  struct RUN {
    int32_t x = 0;
    int32_t y = 0;  // the baseline, in pixels of the text's space
    uint32_t colour = 0;
    uint8_t style = 0;
    std::string text;
  };
  static constexpr int32_t kDefaultCapacity = 32;
  static constexpr int32_t kGatherSize = 128;
  static constexpr size_t kTagNameMax = 127;
  static constexpr size_t kAttributeMax = 31;

  // A given scroll bar reports to this widget's input face.
  LIST_WIDGET(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, SCROLL_BAR* scroll_bar, FONT* font,
              EVENT_HANDLER* listener, intptr_t value);
  // Unhooks the linked scroll bar.
  ~LIST_WIDGET() override;

  // length -1: up to the terminating zero. With allow_colour false the text cannot change colours
  // (text typed by players).
  void AppendMarkup(const char* text, int32_t length, bool allow_colour);
  // Redraws the image: background, then the runs from the scroll position down.
  virtual void Render();

  void Draw(DRAW_PORT* port, RECT rect) override;
  void OnENTR(WIDGET_EVENT*) override { InvalidateSelf(); }
  void OnLEAV(WIDGET_EVENT*) override { InvalidateSelf(); }
  // The linked scroll bar's VAL0 sets the scroll position.
  void DispatchEvent(WIDGET_EVENT* event) override;

  // The number of line heights of text kept.
  void SetCapacity(int32_t lines) { capacity_ = lines; }
  // A status line's view: after each append the view starts at the line where the appended text
  // begins, so the newest message shows alone, from its start, on the lines the widget has; a
  // message longer than that is cut at the widget's end, never shown by its last wrapped lines.
  void SetStatusView(bool on) { status_view_ = on; }
  void SetTransparent(bool transparent) { transparent_ = transparent; }
  const std::vector<RUN>& Runs() const { return runs_; }
  int32_t GetScrollPosition() const { return scroll_; }
  int32_t LineHeight() const;
  POINT PenPosition() const { return POINT{pen_x_, pen_y_}; }
  uint32_t CurrentColour() const { return colour_; }
  uint8_t StyleBits() const { return style_bits_; }
  RECT ContentRect() const;
  PIXEL_MAP* GetImage() const { return image_.get(); }

 private:
  // Lays out the gathered characters; `full` when the gathering buffer filled up.
  void Layout(bool full);
  // Reads a tag from text[i] (just after the '<'); answers the index after its '>'.
  size_t ReadTag(const char* text, size_t i, size_t end, bool allow_colour);
  size_t ReadFontAttributes(const char* text, size_t i, size_t end, bool allow_colour);
  void Gather(char c);
  int32_t Ascent() const;
  int32_t Descent() const;

  GUI_STYLE* style_;
  std::unique_ptr<PIXEL_MAP> image_;
  FONT* font_;
  SCROLL_BAR* scroll_bar_;
  int32_t capacity_ = kDefaultCapacity;
  int32_t scroll_ = 0;
  uint32_t colour_ = 0;
  uint32_t previous_colour_ = 0;
  uint32_t earlier_colour_ = 0;
  uint8_t style_bits_ = 0;
  int32_t pen_x_ = 0;
  int32_t pen_y_ = 0;
  bool transparent_ = false;
  bool status_view_ = false;
  std::vector<RUN> runs_;
  char gathered_[kGatherSize] = {};
  int32_t gathered_count_ = 0;
};
