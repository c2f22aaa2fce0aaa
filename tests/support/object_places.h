#pragma once
// Where each game object of a region lies, and whether it holds together there: every object
// stands in exactly one place, on the region's ground (its object set) or in one set of one holder
// where objects lie (a backpack, the ready items, a store's or rover's load, what a rover, building
// or item has installed; KV_JITTER::IsPlace), its container names that place, its collision body is
// filed only while it lies on the ground, and its values are its own plus what is mounted
// on it (MountedValuesFault). An object the server moved is never in two places, and a resolved one
// that had a place never in none. A building holds its squares on the grid and the region's
// nerve-center role only while it stands built on the ground (StandingFault), and every holder's
// load is what it holds (FiguresFault).
//
// The places are walked from the region down, and the objects of `ids` that the dictionary holds
// are looked at too (so that one in no place at all is seen). With `placed_before` (the objects
// that had a place at the last look), only those may not lie nowhere: an object new to the client
// that no holder took has had no place to lose. `placed` receives the objects that have one now.
// `values_unchecked` names an object whose values a case set by hand. Answers what is wrong, or an
// empty text.
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/context.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"
#include "support/mounted_values.h"

namespace test_support {

// A building stands in the world only while it stands built on the region's ground: then its
// collision body is filed and, where its model has a footprint and the region a grid, its squares
// are marked on the grid (unless another building holds the site); held or lying nowhere it has
// neither, and it has the region's nerve-center role only while it stands. Answers what is wrong,
// or an empty text.
inline std::string StandingFault(const KV_REGION& region, KV_JITTER& object) {
  auto* building = dynamic_cast<KV_BUILDING*>(&object);
  if (!building || building->GetState() != KV_OBJECT_BASE::kResolved) return "";
  const std::string name = ToString(building->GetId());
  const bool on_ground = region.objects.Contains(building->GetId());
  const bool standing = on_ground && building->IsBuilt();
  std::string fault;
  if (!on_ground && building->body.context) fault += name + " lies off the ground with its collision body filed\n";
  if (on_ground && !building->body.context) fault += name + " stands on the ground without its collision body\n";
  if (!standing && (building->_squares_held || building->_relocation_site_held))
    fault += name + " holds squares of the grid while it does not stand on the ground\n";
  KV_CONTEXT* context = building->GetContext();
  GRID* grid = context ? context->Grid() : nullptr;
  const bool masked = !building->_maskless && building->HasMaskData() && grid;
  if (standing && masked && !building->_squares_held &&
      grid->CanPlaceMask(building->_building_mask, building->_building_type == BUILDING_TRANSIUM_WELL))
    fault += name + " stands on the ground without its squares\n";
  if (!standing && region.nerve_center.Get() == building) fault += name + " has the nerve-center role off the ground\n";
  return fault;
}

// A holder's load is what it holds (its LoadHeld): a store's, a rover's and an avatar's. Answers
// what is wrong, or an empty text.
inline std::string FiguresFault(KV_JITTER& object) {
  int32_t load = 0, counted = 0;
  if (auto* building = dynamic_cast<KV_BUILDING*>(&object)) {
    load = building->_bulk;
    counted = building->LoadHeld();
  } else if (auto* rover = dynamic_cast<KV_ROVER*>(&object)) {
    load = rover->carriedBulk;
    counted = rover->LoadHeld();
  } else if (auto* avatar = dynamic_cast<KV_AVATAR*>(&object)) {
    load = avatar->_bulk;
    counted = avatar->LoadHeld();
  } else {
    return "";
  }
  if (load == counted) return "";
  return ToString(object.GetId()) + " counts a load of " + std::to_string(load) + " while it holds " +
         std::to_string(counted) + "\n";
}

// The sets of an object in which objects lie: what its HeldSets answers, less the lists the client
// only keeps for the server (the avatar's third list).
inline std::vector<const KV_SET*> PlacesOf(const KV_OBJECT_BASE& holder) {
  const KV_SET* sets[KV_OBJECT_BASE::kMostHeldSets] = {};
  const int count = holder.HeldSets(sets);
  const auto* jitter = dynamic_cast<const KV_JITTER*>(&holder);
  std::vector<const KV_SET*> places;
  for (int i = 0; i < count; ++i)
    if (!jitter || jitter->IsPlace(*sets[i])) places.push_back(sets[i]);
  return places;
}

// Whether a container id names the holder (an id read as another player's names his ghost).
inline bool NamesHolder(const KV_OBJECT_ID& container, const KV_OBJECT_ID& holder) {
  if (container == holder) return true;
  const auto avatar = [](uint16_t type) { return type == OBJECT_TYPE_PLAYER || type == OBJECT_TYPE_GHOST; };
  return avatar(container.GetType()) && avatar(holder.GetType()) && container.number == holder.number &&
         container.GetTag() == holder.GetTag();
}

inline std::string PlacesFault(const KV_REGION& region, const std::vector<KV_OBJECT_ID>& ids,
                               const std::vector<KV_OBJECT_ID>* placed_before = nullptr,
                               std::vector<KV_OBJECT_ID>* placed = nullptr,
                               const KV_OBJECT_ID& values_unchecked = KV_OBJECT_ID()) {
  // Every object reached, and the places that list it.
  struct PLACE {
    const KV_OBJECT_BASE* holder;
    int set;
  };
  std::map<KV_OBJECT_ID, std::vector<PLACE>> places;
  std::map<KV_OBJECT_ID, KV_REFERENCE> objects;
  std::vector<const KV_OBJECT_BASE*> below{&region};
  std::map<const KV_OBJECT_BASE*, bool> walked{{&region, true}};
  while (!below.empty()) {
    const KV_OBJECT_BASE* holder = below.back();
    below.pop_back();
    const std::vector<const KV_SET*> sets = PlacesOf(*holder);
    for (size_t s = 0; s < sets.size(); ++s) {
      for (const KV_REFERENCE& member : *sets[s]) {
        if (!member) continue;
        places[member.GetId()].push_back({holder, static_cast<int>(s)});
        objects.emplace(member.GetId(), member);
        if (walked.emplace(member.Get(), true).second) below.push_back(member.Get());
      }
    }
  }
  if (OBJECT_DICTIONARY* dictionary = region.GetDictionary()) {
    for (const KV_OBJECT_ID& id : ids) {
      if (id == region.GetId()) continue;
      if (KV_REFERENCE found = dictionary->Find(id)) objects.emplace(id, found);
    }
  }
  std::string fault;
  for (const auto& [id, reference] : objects) {
    KV_JITTER* object = AsJitter(reference);
    if (!object) continue;
    const std::vector<PLACE>& at = places[id];
    const bool resolved = object->GetState() == KV_OBJECT_BASE::kResolved;
    std::string where;
    for (const PLACE& place : at) {
      where += " " + ToString(place.holder->GetId());
      if (place.holder != &region) where += "/" + std::to_string(place.set);
    }
    if (placed && !at.empty()) placed->push_back(id);
    const bool had_place =
        !placed_before || std::find(placed_before->begin(), placed_before->end(), id) != placed_before->end();
    if (at.size() > 1) {
      fault += ToString(id) + " lies in " + std::to_string(at.size()) + " places:" + where + "\n";
    } else if (at.empty() && resolved && had_place) {
      fault += ToString(id) + " is resolved and lies nowhere (its container names " + ToString(object->_Container) +
               ")\n";
    } else if (at.size() == 1 && resolved && !NamesHolder(object->_Container, at.front().holder->GetId())) {
      fault += ToString(id) + " lies in" + where + " while its container names " + ToString(object->_Container) + "\n";
    }
    // Held, nothing of it collides where it once lay.
    if (!at.empty() && at.front().holder != &region && object->body.context)
      fault += ToString(id) + " is held with its collision body filed\n";
    if (id != values_unchecked) fault += MountedValuesFault(*object);
    fault += StandingFault(region, *object) + FiguresFault(*object);
  }
  return fault;
}

}  // namespace test_support
