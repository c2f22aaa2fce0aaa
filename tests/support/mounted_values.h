#pragma once
// What a unit's values must be whatever moved its items: its maximum hit points and firm points are
// its prototype's plus each item mounted on it once. An armor mounted on an avatar or a rover adds
// its prototype's values; a modifier mounted on an object adds its own; a modifier mounted on an
// item that the object has installed and that names it as its holder passes its values on to the
// object too (on an armor: while the armor's values are on the object). An item counts as mounted on a host only while the host has
// it installed. Answers what is wrong, or an empty text.
#include <cstdint>
#include <string>

#include "korvan_datatype/object_base.h"
#include "korvan_shared/armor.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/prototype.h"

namespace test_support {

// The prototype of an item that adds values where it is mounted: its hit points and firm points,
// a bulk of 1, and the types it goes on (scope bits).
inline PROTOTYPE* MountablePrototype(uint16_t model, uint16_t hit_points, uint8_t firm_points, uint32_t scope) {
  PROTOTYPE* prototype = FindOrCreatePrototype(model);
  prototype->hit_points_max = hit_points;
  prototype->firmpoints = firm_points;
  prototype->bulk = 1;
  prototype->scope_to_mod = scope;
  return prototype;
}

// The modifier is mounted on the host.
inline bool MountedOnHost(const KV_JITTER& item, const KV_JITTER& host) {
  return item.mounted && item.mountedOn == host.GetId();
}

inline std::string MountedValuesFault(KV_JITTER& object) {
  std::string fault;
  const std::string name = ToString(object.GetId());
  // Mounted on a host that does not have it installed.
  if ((dynamic_cast<KV_ARMOR*>(&object) || dynamic_cast<KV_MODIFIER*>(&object)) && object.mounted) {
    KV_REFERENCE found = object.FindObject(object.mountedOn);
    auto* host = Resolved(found);
    if (host && !object.EquippedOn(*host))
      fault += name + " is mounted on " + ToString(object.mountedOn) + ", which has it not installed\n";
  }
  if (object.GetState() != KV_OBJECT_BASE::kResolved || !object.GetPrototype()) return fault;
  const PROTOTYPE& own = *object.GetPrototype();
  const uint16_t type = object.GetId().GetType();
  const bool wears = type == OBJECT_TYPE_PLAYER || type == OBJECT_TYPE_GHOST || type == OBJECT_TYPE_ROVER;
  long hit_points = own.hit_points_max, firm_points = own.firmpoints;
  if (KV_SET* installed = object.GetContentSet()) {
    for (const KV_REFERENCE& member : *installed) {
      KV_JITTER* item = AsJitter(member);
      if (!item || item == &object) continue;
      auto* armor = dynamic_cast<KV_ARMOR*>(item);
      if (armor && !armor->InHost(object)) continue;
      if (armor && wears && armor->GetPrototype()) {
        hit_points += armor->GetPrototype()->hit_points_max;
        firm_points += armor->GetPrototype()->firmpoints;
      }
      if (dynamic_cast<KV_MODIFIER*>(item) && MountedOnHost(*item, object)) {
        hit_points += item->hitPointsMax;
        firm_points += item->firmpoints;
      }
      // What the item's own modifiers pass on to the holder it stands in.
      if (KV_SET* inner = item->GetContentSet(); inner && item->GetContainerId() == object.GetId())
        for (const KV_REFERENCE& content : *inner)
          if (auto* modifier = dynamic_cast<KV_MODIFIER*>(content.Get()); modifier && MountedOnHost(*modifier, *item)) {
            hit_points += modifier->hitPointsMax;
            firm_points += modifier->firmpoints;
          }
    }
  }
  if (hit_points < 0) hit_points = 0;
  if (hit_points > 0xffff) hit_points = 0xffff;
  if (firm_points > 0xff) fault += name + " would need " + std::to_string(firm_points) + " firm points, past 255\n";
  if (hit_points != object.GetMaxHitPoints() || firm_points != object.firmpoints)
    fault += name + " has " + std::to_string(object.GetMaxHitPoints()) + " hit points and " +
             std::to_string(object.firmpoints) + " firm points; its own and what is mounted on it make " +
             std::to_string(hit_points) + " and " + std::to_string(firm_points) + "\n";
  return fault;
}

}  // namespace test_support
