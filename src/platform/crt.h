#pragma once
// The C runtime behaviour the game relies on: rand() with a 15-bit range and the classic
// linear congruential generator, so that shuffles, spreads and scales match every other client;
// and a conversion of a number to an integer that is defined for every value.

#include <cmath>
#include <limits>

namespace platform {

constexpr int kRandMax = 32767;

// Next value in 0..32767.
int crt_rand();
void crt_srand(unsigned int seed);

// `value` truncated toward zero and held to [low, high]: a value beyond either end gives that
// end, and one that is not a number gives 0 (or the end nearest 0 when 0 is outside the range).
// Numbers read from scripts, files and packets go through this before they become integers, as
// a plain conversion of a value that does not fit is undefined.
template <typename Int>
inline Int truncate_held(double value, Int low = std::numeric_limits<Int>::min(),
                         Int high = std::numeric_limits<Int>::max()) {
  if (value != value) value = 0.0;
  const double whole = std::trunc(value);
  // The ends as doubles may round outward (2^63 for the largest int64): a value at or beyond
  // them is held, one inside them converts exactly.
  if (whole <= static_cast<double>(low)) return low;
  if (whole >= static_cast<double>(high)) return high;
  return static_cast<Int>(whole);
}

}  // namespace platform
