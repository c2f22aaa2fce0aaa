/*
 * Draws widget frames from a style's colours and border width, and computes the rectangle left
 * inside for content. The state and label operations of the framed and outline styles both go
 * through DrawFrame, which picks colours from the state bits. The shared records are built on
 * first request and handed out by pointer.
 */
#include "gui/gui_style.h"

#include "gui/draw_port.h"
#include "gui/interface_fonts.h"

void FRAMED_STYLE::DrawState(DRAW_PORT* port, const RECT& rect, intptr_t, int32_t state) { DrawFrame(port, rect, state); }

void FRAMED_STYLE::DrawFrame(DRAW_PORT* port, const RECT& rect, int32_t state) {
  if (!port) return;
  // Fill and border follow separate bits: state 3 (selected and hover) takes both fill_selected
  // and border_hover.
  port->SetForeColor((state & kStyleSelected) ? fill_selected : fill);
  port->FillRect(rect.x, rect.y, rect.width, rect.height);
  // The border covers the same rectangle's edges, so it must come after the fill or be painted
  // over.
  port->SetForeColor((state & kStyleHover) ? border_hover : border);
  port->FrameRect(rect.x, rect.y, rect.width, rect.height, border_width, border_width);
}

void FRAMED_STYLE::DrawLabel(DRAW_PORT* port, const RECT& rect, const char* text, int32_t length, int32_t state) {
  if (!port) return;
  DrawFrame(port, rect, state);
  port->SetForeColor(0x0000DE);
  port->SetFont(InterfaceFonts().arial12);
  port->SetTransferMode(kTransferKeyed);
  port->DrawStringInRect(rect, 0, 0, 0, text ? text : "", length);
}

void FRAMED_STYLE::GetContentRect(RECT& out, const RECT& rect) {
  // With border 4, a 100 by 30 rectangle leaves 92 by 22, moved in by 4 each way.
  out = RECT{rect.x + border_width, rect.y + border_width, rect.width - 2 * border_width,
             rect.height - 2 * border_width};
}

namespace {

RECT Inset(const RECT& rect, int32_t dx, int32_t dy) {
  return RECT{rect.x + dx, rect.y + dy, rect.width - 2 * dx, rect.height - 2 * dy};
}

}  // namespace

void OUTLINE_STYLE::DrawState(DRAW_PORT* port, const RECT& rect, intptr_t, int32_t state) { DrawFrame(port, rect, state); }

void OUTLINE_STYLE::DrawLabel(DRAW_PORT* port, const RECT& rect, const char*, int32_t, int32_t state) {
  DrawFrame(port, rect, state);
}

void OUTLINE_STYLE::DrawFrame(DRAW_PORT* port, const RECT& rect, int32_t state) {
  if (!port) return;
  port->SetForeColor((state & kStyleHover) ? border_hover : (state & kStyleSelected) ? border_selected : border);
  port->FrameRect(rect.x, rect.y, rect.width, rect.height, border_width, border_width);
}

void OUTLINE_STYLE::GetContentRect(RECT& out, const RECT& rect) { out = Inset(rect, border_width, border_width); }

void MARGIN_STYLE::GetContentRect(RECT& out, const RECT& rect) {
  out = Inset(rect, horizontal_margin, vertical_margin);
}

FRAMED_STYLE* GuiFramedButtonStyle() {
  // Both border colours are 20, so hover changes nothing here; selection changes the fill from 70
  // to 40.
  static FRAMED_STYLE style(0xFFFFFF, 0xFF0000, 0x7F7F7F, 0xC0C0C0, 40, 70, 20, 20, 4);
  return &style;
}

GUI_STYLE* GuiPlainStyle() {
  // Background and selection ground are both 0, so CaretColour falls back to the text colour
  // 0xFFFFFF.
  static GUI_STYLE style(0xFFFFFF, 0xFF0000, 0, 0);
  return &style;
}

GUI_STYLE* GuiPlainGreenStyle() {
  static GUI_STYLE style(0x00FE00, 0x00FF00, 0, 0xAAAAAA);
  return &style;
}
