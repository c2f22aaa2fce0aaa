#pragma once
// Whether a game object can be reached again by walking down what it holds (the sets the client's
// walks go down into, KV_OBJECT_BASE::HeldSets): a holder that lies within itself; and how deep
// the objects below a holder lie.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "korvan_datatype/object_base.h"

namespace test_support {

inline bool LeadsBackToItself(const KV_OBJECT_BASE& start) {
  std::vector<const KV_OBJECT_BASE*> below{&start};
  std::vector<const KV_OBJECT_BASE*> seen;
  while (!below.empty()) {
    const KV_OBJECT_BASE* object = below.back();
    below.pop_back();
    const KV_SET* sets[KV_OBJECT_BASE::kMostHeldSets] = {};
    const int count = object->HeldSets(sets);
    for (int s = 0; s < count; ++s) {
      for (const KV_REFERENCE& held : *sets[s]) {
        if (held.Get() == &start) return true;
        if (held && std::find(seen.begin(), seen.end(), held.Get()) == seen.end()) {
          seen.push_back(held.Get());
          below.push_back(held.Get());
        }
      }
    }
  }
  return false;
}

// How deep the deepest object lies below the holder (1 for what it holds itself, 0 for a holder
// of nothing), following every way down; a way that comes back to an object already on it counts
// no further.
inline size_t DeepestBelow(const KV_OBJECT_BASE& holder) {
  size_t deepest = 0;
  std::vector<const KV_OBJECT_BASE*> way;
  // Depth first, with the way down kept, so that a long chain is measured whole.
  struct WALK {
    static void Down(const KV_OBJECT_BASE& object, size_t depth, std::vector<const KV_OBJECT_BASE*>& way,
                     size_t& deepest) {
      deepest = std::max(deepest, depth);
      if (std::find(way.begin(), way.end(), &object) != way.end()) return;
      way.push_back(&object);
      const KV_SET* sets[KV_OBJECT_BASE::kMostHeldSets] = {};
      const int count = object.HeldSets(sets);
      for (int s = 0; s < count; ++s)
        for (const KV_REFERENCE& held : *sets[s])
          if (held) Down(*held.Get(), depth + 1, way, deepest);
      way.pop_back();
    }
  };
  WALK::Down(holder, 0, way, deepest);
  return deepest;
}

}  // namespace test_support
