#pragma once
// UI_ScrollList: the scroll bar and slider of the client's own windows, a SCROLL_BAR whose active
// area is the frame inset by four margins (negative margins widen it), which may click when
// released and which draws itself from an art sheet and a colour scheme: arrows, track caps and
// thumb caps from the sheet (a column per state: normal 0, hover 9, pressed 18), edges and the
// thumb's fill in the scheme's colours, the position on the thumb when asked. A horizontal bar
// reads the sheet with x and y exchanged.
#include <cstdint>

#include "gui/scroll_bar.h"

class CRendererPixelMap;

struct SCROLL_MARGINS {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class UI_ScrollList : public SCROLL_BAR {
 public:
  // Arrow length 9, minimum thumb 6, the plain style in all four parts; invalidates its frame.
  UI_ScrollList(CHILD_OWNER* owner, const RECT& frame, const SCROLL_MARGINS& margins, CRendererPixelMap* art,
                const uint32_t* scheme, uint8_t orientation, EVENT_HANDLER* listener, intptr_t value);

  WIDGET* WidgetAtPoint(POINT point) override;
  // Classifies the point on the frame reduced by the margins.
  int32_t HitPart(POINT point, int32_t* grab) override;
  // The bar's release, then the click sound when it is on.
  void OnLBTU(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  // The state of a part for drawing: 18 pressed, 9 hovered, 0 normal (the track is parts 2 and 3).
  int32_t PartState(int32_t part) const;

  void SetMargins(const SCROLL_MARGINS& margins) { margins_ = margins; }
  const SCROLL_MARGINS& GetMargins() const { return margins_; }
  void SetArt(CRendererPixelMap* art) { art_ = art; }
  CRendererPixelMap* GetArt() const { return art_; }
  void SetClickSound(bool on) { click_sound_ = on; }
  void SetShowNumber(bool on) { show_number_ = on; }
  bool GetShowNumber() const { return show_number_; }
  const uint32_t* GetScheme() const { return scheme_; }

 private:
  RECT ActiveRect() const;
  // A rectangle given along and across a vertical bar, turned for a horizontal one.
  RECT Oriented(int32_t along, int32_t across, int32_t length, int32_t thickness) const;
  // Copies a sheet cell given as for a vertical bar.
  void CopyCell(DRAW_PORT* port, int32_t state, int32_t sheet_y, int32_t length, int32_t along);

  CRendererPixelMap* art_;
  const uint32_t* scheme_;
  SCROLL_MARGINS margins_;
  bool show_number_ = false;
  bool click_sound_ = false;
  uint8_t orientation_;
};

// The colour scheme every bar of the client's windows shares: track edges, thumb edges, thumb
// fill and number text, each for normal, hover and pressed.
extern const uint32_t kScrollListScheme[12];
