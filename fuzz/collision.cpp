// Collision files come with the game's data: any box section is read or refused, and the boxes
// read are filed, turned, measured and queried without leaving the context's grid.
#include <cstddef>
#include <cstdint>

#include "korvan_shared/collision_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  COLLISION_CONTEXT context;
  context.Init(-1000.0f, 1000.0f, -1000.0f, 1000.0f, 16, 16);
  COLLISION_BODY body;
  if (!body.ReadSmsh(data, size)) return 0;
  body.RotateQuarterTurns(1);
  VECTOR4D low, high;
  (void)body.GetBounds(&low, &high);
  context.Place(body, VECTOR4D(10, 20, 0, 1));
  COLLISION_BODY other;
  other.ReadSmsh(data, size);
  context.Place(other, VECTOR4D(-5, 3, 1, 1));
  CONTACT contact;
  body.Collide(VECTOR4D(30, -40, 2, 1), &contact, nullptr);
  (void)body.IsFreeAt(VECTOR4D(0, 0, 0, 1), nullptr);
  (void)body.GetSupportHeight(nullptr, &contact);
  CONTACT_ENTRY entries[8];
  (void)body.QueryContacts(entries, 8, nullptr);
  KV_JITTER* hit = nullptr;
  float fraction = 0;
  (void)context.BeamCollision(VECTOR4D(-900, -900, 5, 1), VECTOR4D(900, 900, 5, 1), 1.0, &hit, &fraction, nullptr,
                              nullptr);
  body.Unlink();
  other.Unlink();
  return 0;
}
