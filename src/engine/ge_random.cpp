/*
 * Offers random floats and vectors spread evenly around a centre, drawn from the shared C runtime
 * generator, and separate RANDOM16 generators that carry their own state.
 */
#include "engine/ge_random.h"

#include <new>

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"
#include "platform/crt.h"

namespace {

float Spread(float centre, float range) {
  float r = static_cast<float>(platform::crt_rand());
  // Maps 0..32767 onto -1..1: centre 10 with range 4 gives 6 to 14.
  return centre + range * (r * (1.0f / 32767.0f) * 2.0f - 1.0f);
}

}  // namespace

int32_t geRandomFloat(float centre, float range, float* value) {
  if (!value) return kGeNullPtrParam;
  *value = Spread(centre, range);
  return kGeNoError;
}

int32_t geRandomVector(const geVector* centre, const geVector* range, geVector* value) {
  if (!centre || !range || !value) return kGeNullPtrParam;
  // Separate statements fix the draw order as x, y, z.
  float x = Spread(centre->x, range->x);
  float y = Spread(centre->y, range->y);
  float z = Spread(centre->z, range->z);
  *value = {x, y, z};
  return kGeNoError;
}

RANDOM16* geCreateRandom() {
  void* block = nullptr;
  if (utAlloc(sizeof(RANDOM16), &block) != kGeNoError) return nullptr;
  return new (block) RANDOM16();
}

void geSeedRandom(RANDOM16* generator, uint32_t seed) {
  if (generator) generator->Seed(seed);
}

int32_t geNextRandom(RANDOM16* generator) { return generator ? generator->Next() : 0; }

void geDestroyRandom(RANDOM16* generator) {
  if (!generator) return;
  // Placement new on a utAlloc block needs an explicit destructor call and utFree, not delete.
  generator->~RANDOM16();
  utFree(generator);
}
