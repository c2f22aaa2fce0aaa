/*
 * Input and drawing meet in PartState, which turns the pressed and hovered parts into an offset of
 * 0, 9 or 18. Draw uses that offset twice, as the state's position on the art sheet and, divided
 * by 9, as the step into a colour group. Geometry is worked out for a vertical bar and turned by
 * Oriented at the last moment. Hit testing uses the frame reduced by the margins, while drawing
 * uses the whole frame.
 */
#include "korvan_client/ui/ui_scroll_list.h"

#include <cstdio>

#include "gui/gui_state.h"
#include "gui/gui_style.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "korvan_client/sound/sound_manager.h"

// Four groups of three, read as base plus state / 9: a pressed thumb edge is 3 + 18 / 9 = 5, so
// 0x0AA46F.
const uint32_t kScrollListScheme[12] = {0x1A5D3B, 0x2B8156, 0x2B8156, 0x00794F, 0x0AA46F, 0x0AA46F,
                                        0x003422, 0x185B45, 0x04ED9F, 0x04ED9F, 0x04ED9F, 0x000000};

UI_ScrollList::UI_ScrollList(CHILD_OWNER* owner, const RECT& frame, const SCROLL_MARGINS& margins,
                             CRendererPixelMap* art, const uint32_t* scheme, uint8_t orientation,
                             EVENT_HANDLER* listener, intptr_t value)
    : SCROLL_BAR(owner, GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(), frame, 9, 6, orientation,
                 listener, value),
      art_(art),
      scheme_(scheme),
      margins_(margins),
      orientation_(orientation) {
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
  const RECT saved = frame_;
  // The base class takes no rectangle, so frame_ is exchanged for the call and must be put back
  // before returning, or drawing would use the reduced frame.
  frame_ = ActiveRect();
  const int32_t part = SCROLL_BAR::HitPart(point, grab);
  frame_ = saved;
  return part;
}

void UI_ScrollList::OnLBTU(WIDGET_EVENT* event) {
  SCROLL_BAR::OnLBTU(event);
  if (click_sound_ && GlobalSoundManager) GlobalSoundManager->PlayEffect(0);
}

int32_t UI_ScrollList::PartState(int32_t part) const {
  // Draw paints the track as one piece, so either track part lights the whole of it.
  auto is = [part](int32_t shared) {
    if (part == kPartTrackAfter || part == kPartTrackBefore)
      return shared == kPartTrackAfter || shared == kPartTrackBefore;
    return shared == part;
  };
  // Pressed is tested before hovered, so a part that is both shows as pressed.
  if (GuiGetCaptureWidget() == this && is(PressedPart())) return 18;
  if (GuiGetHoverWidget() == this && is(HoverPart())) return 9;
  return 0;
}

// With the frame at (100, 50), along 9, across 8, length 80 and thickness 1 give {108, 59, 1, 80}
// vertically and {109, 58, 80, 1} horizontally.
RECT UI_ScrollList::Oriented(int32_t along, int32_t across, int32_t length, int32_t thickness) const {
  if (orientation_ == 1) return RECT{frame_.x + across, frame_.y + along, thickness, length};
  return RECT{frame_.x + along, frame_.y + across, length, thickness};
}

void UI_ScrollList::CopyCell(DRAW_PORT* port, int32_t state, int32_t sheet_y, int32_t length, int32_t along) {
  // Without art the bar still draws its edges and fill.
  if (!art_) return;
  const RECT to = Oriented(along, 0, length, 9);
  if (orientation_ == 1)
    port->CopyBits(art_, state, sheet_y, to.x, to.y, to.width, to.height);
  else
    port->CopyBits(art_, sheet_y, state, to.x, to.y, to.width, to.height);
}

void UI_ScrollList::Draw(DRAW_PORT* port, RECT rect) {
  const int32_t length = orientation_ == 1 ? frame_.height : frame_.width;
  auto meets = [&](int32_t along, int32_t extent) {
    return !IntersectRect(Oriented(along, 0, extent, 9), rect).IsEmpty();
  };
  auto colour = [this](int32_t base, int32_t state) { return scheme_ ? scheme_[base + state / 9] : 0u; };
  port->SetTransferMode(kTransferCopy);

  const int32_t first = PartState(kPartFirstArrow);
  // Arrow cells are 8 long in slots of 9. At length 100 they cover 0 to 7 and 92 to 99, and the
  // track covers 9 to 90.
  if (meets(0, 9)) CopyCell(port, first, 0, 8, 0);
  const int32_t second = PartState(kPartSecondArrow);
  if (meets(length - 9, 9)) CopyCell(port, second, 8, 8, length - 8);

  const int32_t track_start = 9;
  const int32_t track = std::max(0, length - 18);
  const int32_t track_state = PartState(kPartTrackAfter);
  if (track > 0 && meets(track_start, track)) {
    CopyCell(port, track_state, 16, 3, track_start);
    CopyCell(port, track_state, 19, 3, track_start + track - 3);
    // The two caps take 6 pixels, so edge lines are needed only beyond that.
    if (track > 6) {
      port->SetForeColor(colour(0, track_state));
      for (int32_t side : {0, 8}) {
        const RECT edge = Oriented(track_start + 3, side, track - 6, 1);
        port->FillRect(edge.x, edge.y, edge.width, edge.height);
      }
    }
  }

  // A disabled bar keeps its arrows and track but shows no thumb.
  if (!IsEnabled()) return;
  const int32_t thumb = ThumbLength();
  const int32_t thumb_start = track_start + ThumbOffset();
  const int32_t thumb_state = PartState(kPartThumb);
  if (thumb <= 0 || !meets(thumb_start, thumb)) return;
  CopyCell(port, thumb_state, 22, 3, thumb_start);
  CopyCell(port, thumb_state, 25, 3, thumb_start + thumb - 3);
  if (thumb < 7) return;
  port->SetForeColor(colour(3, thumb_state));
  for (int32_t side : {0, 8}) {
    const RECT edge = Oriented(thumb_start + 3, side, thumb - 6, 1);
    port->FillRect(edge.x, edge.y, edge.width, edge.height);
  }
  // The fill covers 1 to 7 across, between the edge lines at 0 and 8.
  const RECT inner = Oriented(thumb_start + 3, 1, thumb - 6, 7);
  port->SetForeColor(colour(6, thumb_state));
  port->FillRect(inner.x, inner.y, inner.width, inner.height);
  if (show_number_) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(GetPosition()));
    port->SetFont(InterfaceFonts().arial9);
    port->SetForeColor(colour(9, thumb_state));
    port->SetTransferMode(kTransferKeyed);
    port->DrawStringInRect(inner, 0, 0, 0, number, -1);
  }
}
