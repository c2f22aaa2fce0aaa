#pragma once
// Whether a game object can be reached again by walking down what it holds (the sets the client's
// walks go down into, KV_OBJECT_BASE::HeldSets): a holder that lies within itself.
#include <algorithm>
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

}  // namespace test_support
