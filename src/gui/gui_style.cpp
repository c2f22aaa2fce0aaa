#include "gui/gui_style.h"

#include "gui/draw_port.h"

void FRAMED_STYLE::DrawState(DRAW_PORT* port, const RECT& rect, intptr_t, int32_t state) { DrawFrame(port, rect, state); }

void FRAMED_STYLE::DrawFrame(DRAW_PORT* port, const RECT& rect, int32_t state) {
  if (!port) return;
  port->SetForeColor((state & kStyleSelected) ? fill_selected : fill);
  port->FillRect(rect.x, rect.y, rect.width, rect.height);
  port->SetForeColor((state & kStyleHover) ? border_hover : border);
  port->FrameRect(rect.x, rect.y, rect.width, rect.height, border_width, border_width);
}

void FRAMED_STYLE::GetContentRect(RECT& out, const RECT& rect) {
  out = RECT{rect.x + border_width, rect.y + border_width, rect.width - 2 * border_width,
             rect.height - 2 * border_width};
}

FRAMED_STYLE* GuiFramedButtonStyle() {
  static FRAMED_STYLE style(0xFFFFFF, 0xFF0000, 0x7F7F7F, 0xC0C0C0, 40, 70, 20, 20, 4);
  return &style;
}

GUI_STYLE* GuiPlainStyle() {
  static GUI_STYLE style(0xFFFFFF, 0xFF0000, 0, 0);
  return &style;
}

GUI_STYLE* GuiPlainGreenStyle() {
  static GUI_STYLE style(0x00FE00, 0x00FF00, 0, 0xAAAAAA);
  return &style;
}
