#pragma once
// UI_ScrollList: the scroll bar of the client's own windows, a SCROLL_BAR whose active area is the
// frame inset by four margins (negative margins widen it) and which may click when released. It
// keeps the art sheet and colour scheme it is drawn with; until its own drawing is there it draws
// as the toolkit's bar with the styles it was given.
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

  CRendererPixelMap* art_;
  const uint32_t* scheme_;
  SCROLL_MARGINS margins_;
  bool show_number_ = false;
  bool click_sound_ = false;
};

// The colour scheme every bar of the client's windows shares: track edges, thumb edges, thumb
// fill and number text, each for normal, hover and pressed.
extern const uint32_t kScrollListScheme[12];
