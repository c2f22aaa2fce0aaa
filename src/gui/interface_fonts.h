#pragma once
// The interface's shared fonts: the display makes its Arial fonts when it opens and sets these
// pointers, and the widgets draw their labels and rows with them. Each is none until the display
// sets it; text drawn without a font draws nothing.
class FONT;

struct INTERFACE_FONTS {
  FONT* arial9 = nullptr;  // the default interface font: member lists, small texts
  FONT* arial10 = nullptr;
  FONT* arial11 = nullptr;
  FONT* arial12 = nullptr;  // labels of framed styles, the screen draw port
  FONT* arial14 = nullptr;
};

INTERFACE_FONTS& InterfaceFonts();
