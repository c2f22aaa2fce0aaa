#pragma once
// KV_AVATAR: a player's figure on the playfield; KV_PLAYER is the avatar of a player that this
// client holds as a player, KV_GHOST the avatar of another player. For now the classes have the
// playfield object's data, wire form and defaults; their own rules come with their own change.
#include <string>

#include "korvan_shared/jitter.h"

class KV_AVATAR : public KV_JITTER {
 public:
  // Recounts the avatar's load from what it carries. The avatar keeps no load of its own yet, so
  // there is nothing to recount.
  void BackpackLoad() {}

  // The readied items, the backpack and the items offered in a trade; the simulation empties them
  // when it lets go of the local player.
  KV_SET _ready_items;
  KV_SET _backpack;
  KV_SET _offered_items;
  // The player's name, as other players see it.
  std::string name;
  // The region the avatar stands in (its home region is another id), and its in-world mark: set
  // while the avatar is in the region, cleared when the local player is killed. An avatar without
  // the mark does not fire.
  KV_OBJECT_ID in_region_id;
  uint8_t in_world = 0;
};
class KV_PLAYER : public KV_AVATAR {};
class KV_GHOST : public KV_AVATAR {};
