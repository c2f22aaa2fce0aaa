#pragma once
// The bulk of stored or carried transium.
#include <cstdint>

// One unit for every started 50 of an amount of transium, for any 32-bit amount (the sum is taken
// in 64 bits, so an amount near 2^32 does not wrap to a handful of units).
inline int32_t TransiumUnits(uint32_t amount) { return static_cast<int32_t>((uint64_t{amount} + 49) / 50); }
