#pragma once
// The engine's pixel format codes and the surface formats they stand for: 1 any 8-bit format
// (a palette), 2 RGB 5-5-5, 3 RGB 5-6-5, 4 ARGB 4-4-4-4, 5 ARGB 1-5-5-5, 6 24-bit RGB, 7 32-bit
// without alpha, 8 32-bit with alpha; 0 is none.
#include <cstdint>

#include "platform/surface.h"

// The code of a surface format; 0 for a format the engine cannot draw into.
int32_t geGetSurfacePixelFormatCode(const platform::PixelFormat& format);
// The surface format of a code 1..8; false (out untouched) for any other code.
bool geGetPixelFormatOfCode(int32_t code, platform::PixelFormat* out);
