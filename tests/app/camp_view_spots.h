#pragma once
// Where something shows in the camp view's 3D area (the whole width, above the control panel) of
// a 640 by 480 frame: the pixels that pass a test, their count and their middle. The brackets
// drawn around a selected object, the followed rover's ring and a building's marker are found so.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/client_game.h"
#include "support/window_pictures.h"

namespace app_test {

// The 3D view in the camp view and its middle, and how far from it an object's picture may lie
// and still be in the middle (the brackets and the ring stand about the object's body and
// ground, a little off its point).
constexpr int kCampViewWidth = 640, kCampViewHeight = 360;
constexpr int kCampMiddleX = kCampViewWidth / 2, kCampMiddleY = kCampViewHeight / 2;
constexpr int kCampNear = 25;

struct SPOT {
  int pixels = 0;
  int x = -1, y = -1;
};
// The labels of the object under the pointer and of the selected ones stand in a band at the top
// of the camp view: a name over a distance, the distance in red while it lies within the range of
// the weapon the player holds. What stands about an object is looked for below it.
constexpr int kCampLabelsBottom = 80;
// The spot of the pixels that pass the test, from the row `top` down.
inline SPOT SpotOf(const test_support::Picture& p, const std::function<bool(uint32_t)>& test, int top = 0) {
  SPOT s;
  if (p.size() != static_cast<size_t>(kWidth * kHeight)) return s;
  long sx = 0, sy = 0;
  for (int y = top; y < kCampViewHeight; ++y)
    for (int x = 0; x < kCampViewWidth; ++x)
      if (test(p[static_cast<size_t>(y * kWidth + x)])) sx += x, sy += y, ++s.pixels;
  if (s.pixels > 0) s.x = static_cast<int>(sx / s.pixels), s.y = static_cast<int>(sy / s.pixels);
  return s;
}
inline std::string SpotText(const SPOT& s) {
  return std::to_string(s.pixels) + " pixels about " + std::to_string(s.x) + ", " + std::to_string(s.y);
}
// Whether the spot is large enough and lies within `near` of the camp view's middle.
inline bool AboutTheMiddle(const SPOT& s, int least, int near = kCampNear) {
  return s.pixels >= least && std::abs(s.x - kCampMiddleX) <= near && std::abs(s.y - kCampMiddleY) <= near;
}

// The brackets around a selected object: a strong red, far redder than the camp's red rock, or
// yellow.
inline bool SelectionBracket(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return (r > 140 && g < 45 && b < 30) || test_support::Near(c, 0xFFFF00, 40);
}
// The spot of the brackets, below the labels (whose red distance would pass for them).
inline SPOT BracketSpotOf(const test_support::Picture& p) { return SpotOf(p, SelectionBracket, kCampLabelsBottom); }

// The marker the view draws over a selected building of the player's (a light green box).
inline bool BuildingMarker(uint32_t c) { return test_support::Near(c, 0xCDFECD, 24); }

}  // namespace app_test
