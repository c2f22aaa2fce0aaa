#pragma once
// What the text widgets share: the style's content rectangle of a frame, the state bits they draw
// their frames with, and the image of their content that they keep, re-make when its size changes
// and copy to the port.
#include <cstdint>
#include <memory>

#include "gui/geometry.h"

class DRAW_PORT;
class GUI_STYLE;
class PIXEL_MAP;
class WIDGET;

// The style's content rectangle of the frame (the frame itself without a style).
RECT StyleContentRect(GUI_STYLE* style, const RECT& frame);
// 1 selected, 2 under the pointer (or holding the capture, when that counts), 4 disabled.
int32_t WidgetStyleState(WIDGET* widget, bool capture_counts);
// Makes the image anew, from the port, when its size is not the place's; answers whether it did
// (none for an empty place).
bool FitImage(std::unique_ptr<PIXEL_MAP>& image, DRAW_PORT* port, const RECT& place);
// Copies the whole image to the place's top-left, keyed or copied, leaving the port's settings.
void CopyImage(DRAW_PORT* port, PIXEL_MAP* image, const RECT& place, bool keyed);
