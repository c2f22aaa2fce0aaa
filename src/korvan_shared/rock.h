#pragma once
// KV_ROCK: static scenery, crystals included. A rock sits on the terrain with a fixed model, never
// moves and does nothing per frame. The region places the perimeter markers of its border as rocks
// of its own; the others come from the region server.
#include <cstdint>

#include "korvan_shared/jitter.h"

class KV_ROCK : public KV_JITTER {
 public:
  // The crystal, whose model comes from its prototype.
  static constexpr uint16_t kCrystalModel = 556;
  // The region's perimeter marker, kept at its natural size.
  static constexpr uint16_t kPerimeterModel = 558;

  // A rock does nothing per frame.
  void Update(double) override {}
  // Binds the prototype, shows the model (a crystal's by the display's mode), becomes a built
  // visitor-owned object, takes a random size (but a perimeter marker) and settles on the terrain.
  void OnResolved() override;

  // Sets up a rock that the client makes itself: facing one of 16 headings (the index modulo 16,
  // in steps of π/8) at the position, settled on the terrain, resolved.
  void Place(uint32_t headingIndex, const VECTOR4D& at);
  // Sinks the rock 50 units below the lowest terrain under the corners of its 100-unit square.
  void SettleOnTerrain();
};
