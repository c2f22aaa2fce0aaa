#pragma once
// The small controls of the options pages: OPTION_LOOK (the colours, font and border a text button
// is drawn with), OPTION_BUTTON (a text button drawn wholly by its look: the message box's OK and
// CANCEL) and OPTION_CHECK_BUTTON (a button with a picture box, a check box with a label beside it
// or a radio button with its label inside), and the set-up of the pages' sliders.
#include <cstdint>

#include "gui/widget.h"

class FONT;
class UI_ScrollList;

class OPTION_LOOK {
 public:
  // State flags of DrawButton and DrawFrame.
  static constexpr int kPressed = 1;
  static constexpr int kHighlighted = 2;
  static constexpr int kDisabled = 4;

  // font: where the font is kept (the interface fonts are made when the display opens), or none
  // for the canvas's own font.
  OPTION_LOOK(uint32_t text, uint32_t hot, uint32_t fill, uint32_t hot_fill, uint32_t pressed_text,
              uint32_t pressed_fill, FONT** font, int32_t border_width);
  virtual ~OPTION_LOOK() = default;
  OPTION_LOOK(const OPTION_LOOK&) = delete;
  OPTION_LOOK& operator=(const OPTION_LOOK&) = delete;

  virtual void Prepare() {}
  // The frame, then the text (length -1: up to its end) centred in the rectangle.
  virtual void DrawButton(DRAW_PORT* port, const RECT& rect, const char* text, int32_t length, int flags);
  // The highlight border (pressed: in the hot fill colour, else the hot colour) when the border is
  // not 0 and the highlighted flag is set, then the fill of what is left.
  virtual void DrawFrame(DRAW_PORT* port, RECT rect, int flags);
  virtual void GetContentRect(RECT* destination, const RECT& source) { *destination = source; }

  FONT* Font() const { return font_ ? *font_ : nullptr; }

  uint32_t text_colour;
  uint32_t hot_colour;
  uint32_t fill_colour;
  uint32_t hot_fill_colour;
  uint32_t pressed_text_colour;
  uint32_t pressed_fill_colour;

 private:
  FONT** font_;
  int32_t border_width_;
};

// The two looks: red on dark green with a red border for the message box, black on blue-green
// without a border for the check and radio buttons.
OPTION_LOOK& MessageBoxLook();
OPTION_LOOK& CheckButtonLook();

class OPTION_BUTTON : public WIDGET {
 public:
  // The label is not copied. The command is the widget value that the listener reads from the
  // notification's source.
  OPTION_BUTTON(CHILD_OWNER* owner, const RECT& frame, OPTION_LOOK* look, const char* label, EVENT_HANDLER* listener,
                intptr_t command);

  void OnLBTD(WIDGET_EVENT* event) override;
  void OnLBTU(WIDGET_EVENT* event) override;
  // An activated button shows pressed for two ticks, then fires.
  void OnTICK(WIDGET_EVENT* event) override;
  void OnENTR(WIDGET_EVENT* event) override;
  void OnLEAV(WIDGET_EVENT* event) override;
  void OnTENT(WIDGET_EVENT* event) override;
  void OnTLEA(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  // Return on the focused button: pressed now, fired on the second tick.
  void Activate() override;
  bool ShowFocus(bool on) override;

  bool IsHighlighted() const { return highlighted_; }
  bool IsFirePending() const { return fire_pending_; }
  const char* GetLabel() const { return label_; }

 protected:
  // Clears the pressed look, gives up the capture and reports the press with a click.
  void Fire();

  OPTION_LOOK* look_;
  bool highlighted_ = false;
  const char* label_;
  bool fire_pending_ = false;
};

class OPTION_CHECK_BUTTON : public OPTION_BUTTON {
 public:
  // box: where the picture and the label inside it go (relative to the same owner as the frame).
  // The pictures are the top-left corners, in the PDA art's option buttons, of the box's size.
  OPTION_CHECK_BUTTON(CHILD_OWNER* owner, const RECT& frame, const RECT& box, POINT normal, POINT highlighted,
                      POINT selected, const char* side_label, const char* label, const char* selected_label,
                      EVENT_HANDLER* listener, intptr_t command);

  void Draw(DRAW_PORT* port, RECT rect) override;

  const RECT& GetBox() const { return box_; }

 private:
  POINT normal_;
  POINT highlighted_picture_;
  POINT selected_picture_;
  const char* side_label_;
  const char* selected_label_;
  RECT box_;
  OPTION_LOOK* box_look_;
};

// A slider of the options pages: horizontal, on the PDA art's horizontal slider, clicking when
// released, not focusable, reporting its position with VAL0. The range runs from minimum to
// maximum with the given page.
UI_ScrollList* NewOptionSlider(CHILD_OWNER* owner, const RECT& frame, int32_t minimum, int32_t maximum, int32_t page,
                               bool show_number, EVENT_HANDLER* listener, intptr_t command);

// Black to the eye that survives the pages' copy to the screen, which takes pure black (the
// pictures' see-through key) as see-through, in a 16-bit screen too: the pages' black text and
// fills are drawn in it, so that they show black and not the game behind the window.
constexpr uint32_t kSolidBlack = 0x080808;

// The standard fonts of the pages: the labels' and the small numbers'; the audio sliders' names
// stand in the larger face the pages keep for them.
FONT* OptionsFont();
FONT* OptionsNumberFont();
FONT* OptionsSliderLabelFont();
