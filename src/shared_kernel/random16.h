#pragma once
// The shared pseudo-random generators, one for the game and the engine alike. RANDOM16 is the 16-bit
// linear congruential generator of the terrain: every client draws the same sequence from the same
// seed, so its constants and its arithmetic are fixed. RandomInRange draws from the C runtime's
// 15-bit generator (platform::crt_rand).
#include <cstdint>

class RANDOM16 {
 public:
  RANDOM16() = default;

  // state := (multiplier × state + 1) AND mask, in 32-bit integers; answers the new state.
  int32_t Next() {
    state = static_cast<int32_t>((static_cast<uint32_t>(multiplier) * static_cast<uint32_t>(state) + 1u) &
                                 static_cast<uint32_t>(mask));
    return state;
  }
  void Seed(uint32_t seed) { state = static_cast<int32_t>(seed & 0xffffu); }

  int32_t state = 31672;
  int32_t multiplier = 10621;
  int32_t mask = 0xffff;
};

// a + rand() mod (b − a); callers pass b > a (an empty range answers a).
int RandomInRange(int a, int b);
