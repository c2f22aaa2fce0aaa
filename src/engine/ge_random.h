#pragma once
// Random values: spreads for effects and particles from the C runtime's 15-bit rand(), and
// handles over the shared 16-bit generator, with which every client builds the same terrain from
// the same seed.
#include <cstdint>

#include "engine/ge_math.h"
#include "shared_kernel/random16.h"

// centre + range × u, with u uniform in -1..1 from rand().
int32_t geRandomFloat(float centre, float range, float* value);
// The same per component, x first.
int32_t geRandomVector(const geVector* centre, const geVector* range, geVector* value);

// A generator at the fixed start state, from the engine allocator; null when allocation fails.
RANDOM16* geCreateRandom();
void geSeedRandom(RANDOM16* generator, uint32_t seed);
// The next value, 0..65535 (0 for a null generator).
int32_t geNextRandom(RANDOM16* generator);
void geDestroyRandom(RANDOM16* generator);
