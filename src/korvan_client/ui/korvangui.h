#pragma once
// The client's own widgets on the toolkit: the pop-up list that opens over everything and reports
// the chosen entry, the entry boxes (a one-line edit box that keeps the movement keys from the
// avatar while typing, optionally drawn over art, and its variant with a fixed prompt), and the
// drag handle of the world map's camp marks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/geometry.h"
#include "gui/key_map.h"
#include "gui/value_widget.h"
#include "gui/widget.h"

class CRendererPixelMap;
class FONT;
class PIXEL_MAP;

constexpr uint32_t kEventEACQ = GuiFourCC("eacq");

// A pop-up list of texts, null texts being separators. Open shows it and takes the capture; the
// pointer or the keys pick an entry, the entry blinks for four interface ticks and the list
// reports VAL0 with the entry's user data (its index without user data) and closes; a press off
// the entries reports -1. At most one list is open at a time; the game-play state draws it above
// everything with DrawOpenPopup.
class KorvanGuiList : public WIDGET {
 public:
  static constexpr int32_t kMaxEntries = 127;

  // Hidden until opened.
  KorvanGuiList(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~KorvanGuiList() override;

  // The texts are copied (at most kMaxEntries); the frame's height follows the entries: 4 plus a
  // row for each text and 4 for each separator.
  void SetItems(const char* const* texts, const int32_t* user_data, int32_t count, FONT* font);
  void SetItems(const char* const* texts, int32_t count, FONT* font) { SetItems(texts, nullptr, count, font); }

  virtual void Choose();
  virtual void Open();
  virtual void Close();
  void SelectNext();
  void SelectPrevious();

  // The widget that opened the list; it is deselected when the list closes.
  void SetOpener(WIDGET* opener) { opener_ = opener; }
  WIDGET* GetOpener() const { return opener_; }

  // Copies the open list's image to its place on the screen, above whatever is drawn there.
  static void DrawOpenPopup(DRAW_PORT* port);
  static KorvanGuiList* GetOpenPopup();

  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnMOVE(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnKEYD(WIDGET_EVENT* event) override;
  void OnCaptureLost() override;

  int32_t GetSelection() const { return selection_; }
  int32_t GetRowHeight() const { return row_height_; }
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  int32_t GetConfirmCounter() const { return confirm_; }
  bool IsOpen() const { return open_; }
  PIXEL_MAP* GetImage() const { return image_.get(); }

 private:
  bool IsSeparator(int32_t i) const { return !entries_[static_cast<size_t>(i)].has_value(); }
  // Draws the entries into the image, making it first when there is none.
  void Render();
  void Track(POINT point);

  WIDGET* opener_ = nullptr;
  std::unique_ptr<PIXEL_MAP> image_;
  std::unique_ptr<DRAW_PORT> image_port_;
  int32_t selection_ = -1;
  int32_t row_height_ = 10;
  std::vector<std::optional<std::string>> entries_;  // none: a separator
  FONT* font_ = nullptr;
  int32_t confirm_ = -1;
  std::vector<int32_t> user_data_;
  bool open_ = false;
};

// The entry boxes' art (the world map's fields, the comm dialogs' fields) frames each of its looks
// with a line this many pixels wide: a box over it takes a style whose content keeps this far
// inside, so that its letters, its caret and its selection leave the frame whole.
constexpr int32_t kEntryArtFrame = 1;

// The client's entry box: a VALUE_WIDGET that, while it holds the capture, installs the text-entry
// key hook so that typing does not move the avatar, reports "eacq" when it takes the keyboard and
// gives the keyboard up on Escape. With art, its background is one of two areas of the art: the
// active one while selected, editing or hovered.
class KorvanGuiButton : public VALUE_WIDGET {
 public:
  KorvanGuiButton(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, FONT* font, char* buffer, int32_t capacity,
                  EVENT_HANDLER* listener, intptr_t value);
  // The art is not owned; the box is in whole-frame mode.
  KorvanGuiButton(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, POINT normal, POINT active, FONT* font,
                  char* buffer, int32_t capacity, PIXEL_MAP* art, EVENT_HANDLER* listener, intptr_t value);
  // Puts the key hook back when it still holds the capture.
  ~KorvanGuiButton() override;

  void FillBackground(DRAW_PORT* port, const RECT& rect) override;
  void OnENTR(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  void OnCaptureGained(intptr_t argument) override;
  void OnCaptureLost() override;
  void OnKEYD(WIDGET_EVENT* event) override;

  bool IsHovered() const { return hover_; }
  // Escape ends the editing and then goes on to the box's listener (a dialog's fields: the
  // same Escape closes the dialog as it would without the focus in a field).
  void SetEscapePassesOn(bool passes_on) { escape_passes_on_ = passes_on; }

 private:
  PIXEL_MAP* art_ = nullptr;
  POINT normal_;
  POINT active_;
  bool hover_ = false;
  KEY_HOOK saved_hook_ = nullptr;
  bool hook_installed_ = false;
  bool escape_passes_on_ = false;
};

// An entry box whose text starts with a prompt that cannot be edited: no key, click or drag puts
// the caret or the selection's ends inside it, so Backspace stops at its end, Home goes there and
// typing, Delete and a selection reach only what follows it.
class KorvanGuiTextBox : public KorvanGuiButton {
 public:
  KorvanGuiTextBox(CHILD_OWNER* owner, GUI_STYLE* style, const RECT& frame, POINT normal, POINT active, FONT* font,
                   char* buffer, int32_t capacity, PIXEL_MAP* art, EVENT_HANDLER* listener, intptr_t value);

  // The prompt becomes the text (cut to half of what the box holds), and the box's text too.
  int32_t SetText(const char* text);
  using VALUE_WIDGET::SetText;
  // Takes the capture with the caret after the text.
  void SetCapture(intptr_t argument) override;

  const std::string& GetPrompt() const { return prompt_; }

 private:
  FONT* font_;
  std::string prompt_;
};

// The drag handle of the camp marks list: art "art\campmarks.bmp" tiled over the frame (its
// lower half while hovered), an optional label, and drags reported as VAL0 with the handle's
// new y for the owner to move it.
class KorvanGuiCampMark : public WIDGET {
 public:
  KorvanGuiCampMark(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~KorvanGuiCampMark() override;

  // The label is not copied; none removes it.
  void SetLabel(const char* label) { label_ = label; }
  void Draw(DRAW_PORT* port, RECT rect) override;
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnDRAG(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT*) override { InvalidateSelf(); }
  void OnLEAV(WIDGET_EVENT*) override { InvalidateSelf(); }

  CRendererPixelMap* GetArt() const { return art_; }

 private:
  CRendererPixelMap* art_ = nullptr;
  const char* label_ = nullptr;
  int32_t grab_ = 0;
};
