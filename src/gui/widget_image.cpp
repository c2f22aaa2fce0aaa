/*
 * Keeps a widget's picture of its content in step with its frame: the content rectangle sizes the
 * picture, a true answer from FitImage means the pixels have to be drawn again, and CopyImage puts
 * them on the port.
 */
#include "gui/widget_image.h"

#include "gui/canvas_state.h"
#include "gui/frame_ticker.h"
#include "gui/gui_state.h"
#include "gui/gui_style.h"
#include "gui/pixel_map.h"
#include "gui/widget.h"

RECT StyleContentRect(GUI_STYLE* style, const RECT& frame) {
  RECT content = frame;
  if (style) style->GetContentRect(content, frame);
  return content;
}

int32_t WidgetStyleState(WIDGET* widget, bool capture_counts) {
  int32_t state = 0;
  if (widget->IsSelected()) state |= kStyleSelected;
  if (GuiGetHoverWidget() == widget || (capture_counts && GuiGetCaptureWidget() == widget)) state |= kStyleHover;
  if (!widget->IsEnabled()) state |= kStyleDisabled;
  return state;
}

bool FitImage(std::unique_ptr<PIXEL_MAP>& image, DRAW_PORT* port, const RECT& place) {
  if (image && image->NominalWidth() == place.width && image->NominalHeight() == place.height) return false;
  // An empty place leaves no image to compare, so the next call answers true again, whatever its
  // place.
  image.reset(place.IsEmpty() ? nullptr : port->NewPixelMap(place.width, place.height, false, 0));
  return true;
}

void CopyImage(DRAW_PORT* port, PIXEL_MAP* image, const RECT& place, bool keyed) {
  if (!image) return;
  CANVAS_STATE saved(port);
  port->SetTransferMode(keyed ? kTransferKeyed : kTransferCopy);
  CANVAS::DrawImageAt(port, image, POINT{place.x, place.y});
}
