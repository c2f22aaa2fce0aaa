/*
 * Converts colours with integer arithmetic alone, splitting the hue circle into six sectors and
 * interpolating one channel within each. The two functions share no state and write only to their
 * output arguments.
 */
#include "shared_kernel/color.h"

#include <algorithm>

namespace {
constexpr uint32_t kSector = 10923;
}

void ColorHSVToRGB(uint16_t hue, uint16_t saturation, uint16_t value, uint8_t out[3]) {
  const uint32_t v = value >> 8;
  if (saturation == 0) {
    out[0] = out[1] = out[2] = static_cast<uint8_t>(v);
    return;
  }
  const uint32_t s = saturation;
  const uint32_t sector = hue / kSector;
  uint32_t f = (hue % kSector) * 6;
  // The offset is at most 10922 * 6 = 65532; adding its top bits, 3 there, stretches it to the
  // full 65535.
  f += f >> 14;
  const uint8_t p = static_cast<uint8_t>(((65535 - s) * v) >> 16);
  const uint8_t q = static_cast<uint8_t>(((65535 - ((s * f) >> 16)) * v) >> 16);
  const uint8_t t = static_cast<uint8_t>(((65535 - (((65535 - f) * s) >> 16)) * v) >> 16);
  const uint8_t V = static_cast<uint8_t>(v);
  uint8_t r, g, b;
  switch (sector) {
    case 0: r = V; g = t; b = p; break;
    case 1: r = q; g = V; b = p; break;
    case 2: r = p; g = V; b = t; break;
    case 3: r = p; g = q; b = V; break;
    case 4: r = t; g = p; b = V; break;
    default: r = V; g = p; b = q; break;
  }
  out[0] = r;
  out[1] = g;
  out[2] = b;
}

void ColorRGBToHSV(const uint8_t in[3], uint16_t* hue, uint16_t* saturation, uint16_t* value) {
  const int64_t r = in[0], g = in[1], b = in[2];
  const int64_t max = std::max({r, g, b});
  const int64_t min = std::min({r, g, b});
  *value = static_cast<uint16_t>(max * 256);
  const int64_t s = max == 0 ? 0 : (max - min) * 65535 / max;
  *saturation = static_cast<uint16_t>(s);
  // Zero only when all three channels are equal, so the divisor d below is never zero.
  if (s == 0) {
    *hue = 0;
    return;
  }
  const int64_t d = max - min;
  auto term = [&](int64_t x) { return (max * 65535 - x * 65535) / d; };
  int64_t h;
  if (max == r) {
    h = term(b) - term(g);
    if (h < 0) h += 393210;
  } else if (max == g) {
    // A sector spans 65535 here, so green starts two sectors on: pure green gives 65535 - 65535 +
    // 131070, and the division by 6 makes 21845.
    h = term(r) - term(b) + 131070;
  } else {
    h = term(g) - term(r) + 262140;
  }
  *hue = static_cast<uint16_t>(h / 6);
}
