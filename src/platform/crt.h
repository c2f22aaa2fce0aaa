#pragma once
// The C runtime behaviour the game relies on: rand() with a 15-bit range and the classic
// linear congruential generator, so that shuffles, spreads and scales match every other client.

namespace platform {

constexpr int kRandMax = 32767;

// Next value in 0..32767.
int crt_rand();
void crt_srand(unsigned int seed);

}  // namespace platform
