#pragma once
// Points and rectangles of the interface's 640 by 480 GUI space. A rectangle is its left, top,
// width and height; a point lies inside when x <= p.x < x + width and y <= p.y < y + height, so
// the right and bottom edges are outside. A rectangle whose width or height is not positive is
// empty.
#include <algorithm>
#include <cstdint>

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const POINT&) const = default;
};

struct RECT {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const RECT&) const = default;

  int32_t Right() const { return x + width; }
  int32_t Bottom() const { return y + height; }
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  bool Contains(POINT p) const { return x <= p.x && p.x < x + width && y <= p.y && p.y < y + height; }
  RECT Moved(int32_t dx, int32_t dy) const { return RECT{x + dx, y + dy, width, height}; }
};

// Left and top the larger, right and bottom the smaller of the two; may come out empty.
inline RECT IntersectRect(const RECT& a, const RECT& b) {
  const int32_t left = std::max(a.x, b.x);
  const int32_t top = std::max(a.y, b.y);
  return RECT{left, top, std::min(a.Right(), b.Right()) - left, std::min(a.Bottom(), b.Bottom()) - top};
}

// The smallest rectangle that contains both.
inline RECT UnionRect(const RECT& a, const RECT& b) {
  const int32_t left = std::min(a.x, b.x);
  const int32_t top = std::min(a.y, b.y);
  return RECT{left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}
