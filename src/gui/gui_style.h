#pragma once
// Style records: what the standard widgets draw their frames with and take their colours from.
// A record is its class's drawing operations, four colours as 0xRRGGBB (text, selected text,
// background, selection background) and the class's own integers. The screens hand the records
// to the widgets; nothing changes them after start-up.
//
// State bits a widget passes when it draws with a style, added together.
#include <cstdint>

#include "gui/geometry.h"

class DRAW_PORT;

constexpr int32_t kStyleSelected = 1;
constexpr int32_t kStyleHover = 2;  // hover, capture or focus highlight
constexpr int32_t kStyleDisabled = 4;

// The plain style: draws nothing and leaves the whole rectangle to the content. Other style
// classes derive from it.
class GUI_STYLE {
 public:
  GUI_STYLE(uint32_t text, uint32_t selected_text, uint32_t background, uint32_t selection_background)
      : text_colour(text),
        selected_text_colour(selected_text),
        background_colour(background),
        selection_background_colour(selection_background) {}
  virtual ~GUI_STYLE() = default;

  // Draws the style for a widget in that state (extra is not used).
  virtual void DrawState(DRAW_PORT* /*port*/, const RECT& /*rect*/, intptr_t /*extra*/, int32_t /*state*/) {}
  // Draws the style and a label.
  virtual void DrawLabel(DRAW_PORT* /*port*/, const RECT& /*rect*/, const char* /*text*/, int32_t /*length*/,
                         int32_t /*state*/) {}
  // Draws the frame and the background.
  virtual void DrawFrame(DRAW_PORT* /*port*/, const RECT& /*rect*/, int32_t /*state*/) {}
  // The part of rect left for the content.
  virtual void GetContentRect(RECT& out, const RECT& rect) { out = rect; }

  // The ground a box of the style shows around its letters: its background colour, or in a
  // see-through box the key colour 0, a gap to what lies under the box.
  uint32_t ShownGround(bool see_through) const { return see_through ? 0 : background_colour; }
  // The colour of the caret's bar: the selection's ground, or the text colour where that ground is
  // the one the box shows around its letters and the caret would not show (so the caret shows
  // wherever the letters do).
  uint32_t CaretColour(bool see_through = false) const {
    return selection_background_colour != ShownGround(see_through) ? selection_background_colour : text_colour;
  }
  // Whether a selection in the style's colours shows: its ground or its letters differ from the
  // box's own.
  bool SelectionShows(bool see_through) const {
    return selection_background_colour != ShownGround(see_through) || selected_text_colour != text_colour;
  }
  // The selection's ground and letters: the style's, or where they would not show, the selection
  // inverted: a ground of the text colour with the letters in the box's own ground.
  uint32_t SelectionGround(bool see_through) const {
    return SelectionShows(see_through) ? selection_background_colour : text_colour;
  }
  uint32_t SelectedTextColour(bool see_through) const {
    return SelectionShows(see_through) ? selected_text_colour : ShownGround(see_through);
  }

  uint32_t text_colour;
  uint32_t selected_text_colour;
  uint32_t background_colour;
  uint32_t selection_background_colour;
};

// A filled rectangle with a border: the fill and the border colour follow the state.
class FRAMED_STYLE : public GUI_STYLE {
 public:
  FRAMED_STYLE(uint32_t text, uint32_t selected_text, uint32_t background, uint32_t selection_background,
               uint32_t fill_selected, uint32_t fill, uint32_t border_hover, uint32_t border, int32_t border_width)
      : GUI_STYLE(text, selected_text, background, selection_background),
        fill_selected(fill_selected),
        fill(fill),
        border_hover(border_hover),
        border(border),
        border_width(border_width) {}

  void DrawState(DRAW_PORT* port, const RECT& rect, intptr_t extra, int32_t state) override;
  // The frame, then the text centred both ways in the interface's 12-point font, keyed, in dark
  // blue.
  void DrawLabel(DRAW_PORT* port, const RECT& rect, const char* text, int32_t length, int32_t state) override;
  void DrawFrame(DRAW_PORT* port, const RECT& rect, int32_t state) override;
  void GetContentRect(RECT& out, const RECT& rect) override;

  uint32_t fill_selected;
  uint32_t fill;
  uint32_t border_hover;
  uint32_t border;
  int32_t border_width;
};

// A border alone, nothing filled; its colour follows the state (hover before selected). A label
// draws the border only.
class OUTLINE_STYLE : public GUI_STYLE {
 public:
  OUTLINE_STYLE(uint32_t text, uint32_t selected_text, uint32_t background, uint32_t selection_background,
                uint32_t border_hover, uint32_t border_selected, uint32_t border, int32_t border_width)
      : GUI_STYLE(text, selected_text, background, selection_background),
        border_hover(border_hover),
        border_selected(border_selected),
        border(border),
        border_width(border_width) {}

  void DrawState(DRAW_PORT* port, const RECT& rect, intptr_t extra, int32_t state) override;
  void DrawLabel(DRAW_PORT* port, const RECT& rect, const char* text, int32_t length, int32_t state) override;
  void DrawFrame(DRAW_PORT* port, const RECT& rect, int32_t state) override;
  void GetContentRect(RECT& out, const RECT& rect) override;

  uint32_t border_hover;
  uint32_t border_selected;
  uint32_t border;
  int32_t border_width;
};

// Draws nothing; leaves margins around the content.
class MARGIN_STYLE : public GUI_STYLE {
 public:
  MARGIN_STYLE(uint32_t text, uint32_t selected_text, uint32_t background, uint32_t selection_background,
               int32_t horizontal_margin, int32_t vertical_margin)
      : GUI_STYLE(text, selected_text, background, selection_background),
        horizontal_margin(horizontal_margin),
        vertical_margin(vertical_margin) {}

  void GetContentRect(RECT& out, const RECT& rect) override;

  int32_t horizontal_margin;
  int32_t vertical_margin;
};

// The shared records the screens hand to the standard widgets.
FRAMED_STYLE* GuiFramedButtonStyle();
GUI_STYLE* GuiPlainStyle();
GUI_STYLE* GuiPlainGreenStyle();
