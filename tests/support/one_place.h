#pragma once
// Where a game object is: every object below the region (walking down what each holds,
// KV_OBJECT_BASE::HeldSets, the region's ground first) whose held sets list it. An object the
// servers move is in exactly one place: on the region's ground or in one holder, its container
// naming that place, its collision body filed in the collision context while it lies on the ground
// and only then.
#include <string>
#include <vector>

#include "korvan_datatype/object_base.h"
#include "korvan_shared/jitter.h"

namespace test_support {

inline std::vector<const KV_OBJECT_BASE*> PlacesOf(const KV_OBJECT_BASE& region, const KV_OBJECT_ID& id) {
  std::vector<const KV_OBJECT_BASE*> places, below{&region}, seen{&region};
  for (size_t next = 0; next < below.size(); ++next) {
    const KV_OBJECT_BASE* holder = below[next];
    const KV_SET* sets[KV_OBJECT_BASE::kMostHeldSets] = {};
    const int count = holder->HeldSets(sets);
    bool listed = false;
    for (int s = 0; s < count; ++s) {
      listed = listed || sets[s]->Contains(id);
      for (const KV_REFERENCE& held : *sets[s]) {
        if (!held) continue;
        bool known = false;
        for (const KV_OBJECT_BASE* object : seen) known = known || object == held.Get();
        if (known) continue;
        seen.push_back(held.Get());
        below.push_back(held.Get());
      }
    }
    if (listed) places.push_back(holder);
  }
  return places;
}

// What is wrong with the object's place, or an empty text.
inline std::string PlaceFault(const KV_OBJECT_BASE& region, const KV_JITTER& object) {
  const std::string name = ToString(object.GetId());
  const std::vector<const KV_OBJECT_BASE*> places = PlacesOf(region, object.GetId());
  if (places.size() != 1) {
    std::string text = name + " is in " + std::to_string(places.size()) + " places";
    for (const KV_OBJECT_BASE* place : places) text += " " + ToString(place->GetId());
    return text;
  }
  const KV_OBJECT_BASE& place = *places.front();
  if (object.GetContainerId() != place.GetId())
    return name + " lies in " + ToString(place.GetId()) + " but names " + ToString(object.GetContainerId());
  const bool ground = &place == &region;
  if ((object.body.context != nullptr) != ground)
    return name + (ground ? " lies on the ground with no collision body filed" : " is held with its collision body filed");
  return "";
}

}  // namespace test_support
