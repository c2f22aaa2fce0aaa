#pragma once
// KV_CONTENT_ITEM: an item that holds one installed modifier in its contents (armor, hoverboards,
// weapons). The contents travel after the playfield object's base fields: a 16-bit count, then
// that many ids.
#include "korvan_shared/jitter.h"

class KV_MODIFIER;

// The modifier rules every host of installed modifiers shares (items and buildings).
// The modifier a dismantle request names on a host whose installed objects are `installed`: the
// item itself when it is a resolved modifier held there, the host's installed modifier when the
// request names none. Empty when there is nothing to take out; a resolved modifier that is not
// held is logged.
KV_REFERENCE ModifierToDismantleFrom(KV_JITTER& host, const KV_SET& installed, const KV_REFERENCE& item);
// The first rules of installing a candidate on a host: the host is built (else 11), the candidate
// resolved (27), built (11), of the host's owner (12) and a modifier (27). Answers 0 with the
// modifier in `modifier`, or the refusal.
uint8_t CheckModifierCandidate(const KV_JITTER& host, const KV_REFERENCE& candidate, KV_MODIFIER** modifier);

class KV_CONTENT_ITEM : public KV_JITTER {
 public:
  // Passes the collector to every content, so that unresolved contents are asked for too.
  void CollectContents(KV_SET& collector) override;
  // The base fields, then the contents; ids not yet known create unresolved objects. Members
  // already held stay.
  bool DataIn(PACKET& packet) override;
  void DataOut(PACKET& packet) override;
  // Lets go of the item's observers, then clears every content.
  void Clear() override;
  void DropReferences() override {
    KV_JITTER::DropReferences();
    contents.Empty();
  }
  int HeldSets(const KV_SET* (&sets)[kMostHeldSets]) const override {
    sets[0] = &contents;
    return 1;
  }
  KV_SET* GetContentSet() override { return &contents; }
  // The item's bulk and its installed modifier's, once that is resolved: what a weapon or an armor
  // weighs in a player's load.
  int32_t GetCombinedBulk();

  KV_SET contents{this};

 protected:
  // The modifier that a dismantle request names: the item itself when it is a resolved modifier
  // held here, the installed modifier when the request names none. Empty when there is nothing to
  // take out; a resolved modifier that is not held is logged.
  KV_REFERENCE ModifierToDismantle(const KV_REFERENCE& item);
  // The first rules of CanEmbed: the item is built (else 11), the candidate resolved (27), built
  // (11), of the item's owner (12) and a modifier (27). Answers 0 with the modifier in `modifier`,
  // or the refusal.
  uint8_t CheckCandidate(const KV_REFERENCE& candidate, KV_MODIFIER** modifier);
  // The swap rule of CanEmbed: while another modifier than the candidate is installed, the item's
  // highest holder below the region must be able to take that modifier back. Answers 0 or the
  // refusal (27, logged, when there is no such holder); `top` gets the holder during a swap and
  // null otherwise.
  uint8_t CheckSwap(const KV_REFERENCE& candidate, KV_JITTER** top);
  // Whether a candidate that comes from outside the avatar's possession would overfill the
  // avatar's "inventory_capacity".
  static bool OverfillsAvatar(KV_JITTER* avatar, const KV_JITTER& item);
};
