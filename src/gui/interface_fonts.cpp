/*
 * Gives every caller the same font record, built on first use.
 */
#include "gui/interface_fonts.h"

INTERFACE_FONTS& InterfaceFonts() {
  static INTERFACE_FONTS fonts;
  return fonts;
}
