/*
 * Draws lines and opacity-weighted copies one pixel at a time. Both drawing functions turn lost
 * surfaces away first and limit their writes to where the caller's rectangle overlaps the surface;
 * an empty overlap still answers Ok. draw_line tests points as it walks, while blend_blit settles
 * its bounds beforehand and mixes through mix_channel.
 */
#include "platform/surface_paint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace platform {

SurfaceResult draw_line(Surface& surface, int x0, int y0, int x1, int y1, uint32_t colour, const Rect& clip) {
  if (surface.is_lost()) return SurfaceResult::Lost;
  const Rect area{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, surface.width()),
                  std::min(clip.bottom, surface.height())};
  if (area.empty()) return SurfaceResult::Ok;
  // End points far outside the surface are first moved onto the border of a slightly larger
  // area, so the walk below stays short; the end point is then drawn when the line was cut there.
  bool draw_end = false;
  constexpr int kFar = 1 << 15;
  auto far = [](int v) { return v < -kFar || v > kFar; };
  if (far(x0) || far(y0) || far(x1) || far(y1)) {
    const double left = area.left - 2, right = area.right + 2, top = area.top - 2, bottom = area.bottom + 2;
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    double t0 = 0, t1 = 1;
    // Liang-Barsky clipping: q / p is the fraction of the line at which it crosses a border.
    // Negative p enters and raises t0, positive p leaves and lowers t1, and p of 0 runs parallel.
    // With area.left 0, a level line inside the area's height from x -100000 to 100 gets t0 =
    // 99998 / 100100 and starts at x -2.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return SurfaceResult::Ok;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    }
    if (t0 > t1) return SurfaceResult::Ok;
    const int nx0 = static_cast<int>(std::lround(x0 + t0 * dx)), ny0 = static_cast<int>(std::lround(y0 + t0 * dy));
    const int nx1 = static_cast<int>(std::lround(x0 + t1 * dx)), ny1 = static_cast<int>(std::lround(y0 + t1 * dy));
    draw_end = t1 < 1;
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
  }
  // Bresenham in 64 bits.
  int64_t x = x0, y = y0;
  const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0), dy = -std::llabs(static_cast<int64_t>(y1) - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // dy is held negative, so the error is a sum. From (0, 0) to (3, 1) it starts at 3 - 1 = 2, and
  // the walk draws (0, 0), (1, 0) and (2, 1), then stops on (3, 1).
  int64_t error = dx + dy;
  while (x != x1 || y != y1) {
    if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
      surface.set_pixel(static_cast<int>(x), static_cast<int>(y), colour);
    const int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
  if (draw_end && x >= area.left && x < area.right && y >= area.top && y < area.bottom)
    surface.set_pixel(static_cast<int>(x), static_cast<int>(y), colour);
  return SurfaceResult::Ok;
}

namespace {

// A zero mask must leave early: countr_zero would give 32, and shifting by that is undefined. The
// division truncates: for mask 0xF800, full s, zero d and alpha 128, 31 * 128 / 255 gives 15.
uint32_t mix_channel(uint32_t s, uint32_t d, uint32_t mask, int alpha) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t a = (s & mask) >> shift, b = (d & mask) >> shift;
  const uint32_t v = (a * static_cast<uint32_t>(alpha) + b * static_cast<uint32_t>(255 - alpha)) / 255;
  return (v << shift) & mask;
}

}  // namespace

SurfaceResult blend_blit(Surface& surface, const Rect& area, Surface& source, const Rect& source_area, int alpha,
                         bool use_key, uint32_t key) {
  if (surface.is_lost() || source.is_lost()) return SurfaceResult::Lost;
  const PixelFormat& f = surface.format();
  if (!(f == source.format()) || f.palette_indexed) return SurfaceResult::Unsupported;
  if (area.width() != source_area.width() || area.height() != source_area.height()) return SurfaceResult::InvalidRect;
  alpha = std::clamp(alpha, 0, 255);
  // Clip both rectangles together against both surfaces.
  int left = std::max({area.left, 0, area.left - source_area.left});
  int top = std::max({area.top, 0, area.top - source_area.top});
  int right = std::min({area.right, surface.width(), area.left + (source.width() - source_area.left)});
  int bottom = std::min({area.bottom, surface.height(), area.top + (source.height() - source_area.top)});
  const int ox = source_area.left - area.left, oy = source_area.top - area.top;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const uint32_t s = source.pixel(x + ox, y + oy);
      if (use_key && s == key) continue;
      const uint32_t d = surface.pixel(x, y);
      surface.set_pixel(x, y, mix_channel(s, d, f.red_mask, alpha) | mix_channel(s, d, f.green_mask, alpha) |
                                  mix_channel(s, d, f.blue_mask, alpha) | mix_channel(s, d, f.alpha_mask, alpha));
    }
  return SurfaceResult::Ok;
}

}  // namespace platform
