#pragma once
// HOLDER_CHECK: whether an object may join the sets of a holder. The client walks down the sets
// an object holds (contents, installed items, a region's objects: KV_OBJECT_BASE::HeldSets) in
// its per-frame steps, its resolve requests, its screens and its clean-up, and an object that
// goes lets go of what it holds in turn. A list from the server may name the object that reads
// it, or an object that holds that object: the walks would then never end. So a member that is
// the holder itself, or holds it at any depth, is refused where the list is read or the holder is
// entered; and so is one that would put something deeper below a top holder (the region, or an
// object in no holder) than any real holder nests, whichever end of a chain of holders comes
// first, or whose holdings hold more than any real holder does. The holder keeps the rest of its
// list; the refused link is logged.
//
// One check serves every member of one list of the holder, and costs what lies below the list
// once: what it has looked through below one member is not looked at again for the next, and a
// member it has refused is refused again at once (a list may name the same bad member many times).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_base.h"

class HOLDER_CHECK {
 public:
  // The deepest an object lies below a top holder, and the most objects held below one member,
  // that any holder of the game reaches (a region, a building, a rover, an item, an installed
  // modifier).
  static constexpr size_t kDeepest = 16;
  static constexpr size_t kMost = 1024;

  explicit HOLDER_CHECK(const KV_OBJECT_BASE& holder);
  HOLDER_CHECK(const HOLDER_CHECK&) = delete;
  HOLDER_CHECK& operator=(const HOLDER_CHECK&) = delete;

  // True when the holder may hold the member; a refusal is logged.
  bool MayHold(const KV_OBJECT_BASE& member);

 private:
  // One object on the way down from the member: its depth below the top holder, and where the
  // look through its sets has got to.
  struct STEP {
    const KV_OBJECT_BASE* object;
    size_t depth;
    const KV_SET* sets[KV_OBJECT_BASE::kMostHeldSets];
    int count;
    int set;
    KV_SET::iterator next;
  };
  void Know(const KV_OBJECT_BASE& object) const;
  void Enter(const KV_OBJECT_BASE& object, size_t depth);
  // The next object the last step holds, or null when its sets are looked through.
  const KV_OBJECT_BASE* NextHeld(STEP& step);
  // Everything on the way down is refused: from any depth when it leads to the holder, else from
  // the depth it stands at (deeper, it would nest deeper still).
  void RefuseWay(bool holds_holder);
  bool Refuse(const KV_OBJECT_BASE& member, bool holds_holder);

  const KV_OBJECT_BASE& holder_;
  uint32_t mark_;
  std::vector<STEP> way_;
};
