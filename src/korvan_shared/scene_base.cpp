/*
 * Defines the display mode flag, which starts at 0.
 */
#include "korvan_shared/scene_base.h"

uint8_t display_mode_flag = 0;
