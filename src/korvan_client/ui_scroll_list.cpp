/*
 * Puts the toolkit's scroll bar on a smaller or larger active area than its frame. Visibility of
 * the area to the pointer and the choice of bar part both go through one inset rectangle, so the
 * two agree on where the bar is.
 */
#include "korvan_client/ui_scroll_list.h"

#include "gui/gui_style.h"
#include "korvan_client/sound_manager.h"

const uint32_t kScrollListScheme[12] = {0x1A5D3B, 0x2B8156, 0x2B8156, 0x00794F, 0x0AA46F, 0x0AA46F,
                                        0x003422, 0x185B45, 0x04ED9F, 0x04ED9F, 0x04ED9F, 0x000000};

UI_ScrollList::UI_ScrollList(CHILD_OWNER* owner, const RECT& frame, const SCROLL_MARGINS& margins,
                             CRendererPixelMap* art, const uint32_t* scheme, uint8_t orientation,
                             EVENT_HANDLER* listener, intptr_t value)
    : SCROLL_BAR(owner, GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(), frame, 9, 6, orientation,
                 listener, value),
      art_(art),
      scheme_(scheme),
      margins_(margins) {
  InvalidateSelf();
}

RECT UI_ScrollList::ActiveRect() const {
  return RECT{frame_.x + margins_.left, frame_.y + margins_.top, frame_.width - margins_.left - margins_.right,
              frame_.height - margins_.top - margins_.bottom};
}

WIDGET* UI_ScrollList::WidgetAtPoint(POINT point) {
  if (!IsVisible() || !IsEnabled()) return nullptr;
  return ActiveRect().Contains(point) ? this : nullptr;
}

int32_t UI_ScrollList::HitPart(POINT point, int32_t* grab) {
  // The base class classifies against frame_, so the inset rectangle stands in for it during the
  // call. Every path must put the real frame back, or the bar would shrink with each hit test.
  const RECT saved = frame_;
  frame_ = ActiveRect();
  const int32_t part = SCROLL_BAR::HitPart(point, grab);
  frame_ = saved;
  return part;
}

void UI_ScrollList::OnLBTU(WIDGET_EVENT* event) {
  SCROLL_BAR::OnLBTU(event);
  // Without a sound manager the release still works, silently.
  if (click_sound_ && GlobalSoundManager) GlobalSoundManager->PlayEffect(0);
}
