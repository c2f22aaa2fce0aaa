#pragma once
// VALUE_WIDGET: the one-line edit box. It edits its caller's zero-terminated buffer in place,
// within the buffer's capacity, scrolls horizontally to keep the caret visible, reports every
// change of the text as VCHG and confirms the entry with Enter as VAL0, which also ends the
// editing. It takes the keyboard by holding the mouse capture: a click into it starts the editing
// and a click elsewhere ends it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/widget.h"

class FONT;
class GUI_STYLE;
class PIXEL_MAP;

class VALUE_WIDGET : public WIDGET {
 public:
  // buffer: the caller's, zero-terminated, `capacity` bytes; a text must stay shorter than
  // capacity - 1, so it holds at most capacity - 2 characters.
  VALUE_WIDGET(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, FONT* font, char* buffer, int32_t capacity,
               EVENT_HANDLER* listener, intptr_t value);

  // Whether a key typing the character (its ISO 8859-1 code) puts it in a box: the printable
  // characters of ISO 8859-1, no control character.
  static bool TakesCharacter(int code);
  // Answers 0 (and changes nothing) when the text does not fit, else 1; length -1: up to the
  // terminating zero.
  int32_t SetText(const char* text, int32_t length);
  // Replaces the selection; answers 0 (and changes nothing) when the result would not fit.
  int32_t ReplaceSelection(const char* text, int32_t length);
  // Draws the text (and, while editing, the selection) into the image.
  virtual void Render();
  virtual void FillBackground(DRAW_PORT* port, const RECT& rect);

  void Draw(DRAW_PORT* port, RECT rect) override;
  void OnENTR(WIDGET_EVENT*) override { InvalidateSelf(); }
  void OnLEAV(WIDGET_EVENT*) override { InvalidateSelf(); }
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnKEYD(WIDGET_EVENT* event) override;
  void OnCaptureGained(intptr_t argument) override;
  void OnCaptureLost() override;

  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  void SetTransparent(bool transparent) { transparent_ = transparent; }
  void SetWholeFrame(bool whole_frame) { whole_frame_ = whole_frame; }
  // A masked box (a password) draws, measures and hit-tests one '*' per character; GetText still
  // gives the real text.
  void SetMasked(bool masked);
  bool IsMasked() const { return masked_; }
  bool IsReadOnly() const { return read_only_; }
  const char* GetText() const { return text_; }
  int32_t GetLength() const { return length_; }
  int32_t GetCaret() const { return caret_; }
  int32_t GetAnchor() const { return anchor_; }
  void SetCaret(int32_t caret, int32_t anchor);
  int32_t GetScrollX() const { return scroll_x_; }
  // The most characters the box holds.
  int32_t MaxLength() const { return limit_ - 1; }
  RECT ContentRect() const;
  // The content rectangle, or the whole frame in whole-frame mode.
  RECT ImageRect() const;
  PIXEL_MAP* GetImage() const { return image_.get(); }

 protected:
  // The first offset that edits may reach: the caret and the anchor never lie before it, so no
  // key, click or drag selects, deletes or types into the text in front of it (a text box's
  // prompt). 0 at construction.
  void SetEditStart(int32_t offset);
  int32_t GetEditStart() const { return std::min(edit_start_, length_); }

  GUI_STYLE* style_;

 private:
  void KeepCaretVisible();
  int32_t CharAtPoint(POINT point) const;
  int32_t TextWidth(int32_t count) const;
  // The characters as shown: the text, or as many '*' in masked mode.
  const char* ShownText() const;
  // Removes the character at offset and leaves caret and anchor there.
  void RemoveAt(int32_t offset);
  // The offset moved into the editable part of the text.
  int32_t Editable(int32_t offset) const;

  std::unique_ptr<PIXEL_MAP> image_;
  char* text_;
  FONT* font_;
  bool read_only_ = false;
  int32_t limit_;
  int32_t length_ = 0;
  int32_t caret_ = 0;
  int32_t anchor_ = 0;
  int32_t scroll_x_ = 0;
  int32_t caret_end_margin_ = 2;
  int32_t edit_start_ = 0;
  bool selecting_ = false;
  bool transparent_ = false;
  bool whole_frame_ = false;
  bool masked_ = false;
  mutable std::string mask_;
};
