#pragma once
// Drawing on surfaces beyond fills and copies: thin lines, and copies blended with a constant
// opacity. Like the rest of the surface layer they never write outside the surface or the clip
// rectangle given, and leave lost surfaces alone.
#include <cstdint>

#include "platform/surface.h"

namespace platform {

// A one-pixel line from (x0, y0) towards (x1, y1) in the pixel value `colour`; the end point
// itself is not drawn, so lines joined end to start draw every point once.
SurfaceResult draw_line(Surface& surface, int x0, int y0, int x1, int y1, uint32_t colour, const Rect& clip);

// Copies `source_area` of `source` onto `area` of `surface` (equal sizes, clipped to both
// surfaces), each channel mixed as (source x alpha + destination x (255 - alpha)) / 255; source
// pixels equal to the key are skipped when `use_key`. Both surfaces must have the same RGB
// format; palette surfaces answer Unsupported.
SurfaceResult blend_blit(Surface& surface, const Rect& area, Surface& source, const Rect& source_area, int alpha,
                         bool use_key, uint32_t key);

}  // namespace platform
