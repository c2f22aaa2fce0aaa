#pragma once
// HOLDER_CHECK: whether an object may join the sets of a holder. The client walks down the sets
// an object holds (contents, installed items, a region's objects: KV_OBJECT_BASE::HeldSets) in
// its per-frame steps, its resolve requests, its screens and its clean-up, and an object that
// goes lets go of what it holds in turn. A list from the server may name the object that reads
// it, or an object that holds it: the walks would then never end. So a member that is the holder
// itself, or holds it at any depth, is refused where the list is read or the holder is entered;
// and so is one that would put something deeper below a top holder (the region, or an object in
// no holder) than any real holder nests, or whose holdings hold more than any real holder does.
// The holder keeps the rest of its list; the refused link is logged.
//
// The bounds stand on the holders as they are when the member enters: each object knows the
// holders that list it now (KV_SET tells it), so the way up from a holder is looked at as it
// stands, and an object that moves, however often, is placed by where it goes. What lies below
// an object is counted once and kept until something below it changes (each change tells the
// holders above it), so that a list naming objects whose holdings were counted before costs what
// the list is, not what lies below it. Each object below a member counts once, however many of
// the lists below it name it (an object moving between two holders below it is named by both
// until the server's records have moved it): where the counts of what it lists, added up, pass
// the bound and something below it is listed more than once, the objects below it are looked
// through once each, within a bound of looks that an ordinary holding never reaches.
#include <cstddef>
#include <cstdint>
#include <unordered_set>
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
  // The most listings below one member that a check looks at: every object below it listed by four
  // holders, where an ordinary holding lists each once, or twice while it moves.
  static constexpr size_t kMostLooks = 4 * kMost;

  explicit HOLDER_CHECK(const KV_OBJECT_BASE& holder);
  HOLDER_CHECK(const HOLDER_CHECK&) = delete;
  HOLDER_CHECK& operator=(const HOLDER_CHECK&) = delete;

  // True when the holder may hold the member; a refusal is logged.
  bool MayHold(const KV_OBJECT_BASE& member);

  // A held set of the holder came to list the member, or is about to let it go (KV_SET).
  static void Listed(const KV_OBJECT_BASE& holder, const KV_OBJECT_BASE& member);
  static void Unlisted(const KV_OBJECT_BASE& holder, const KV_OBJECT_BASE& member);

 private:
  // Once a check: how deep the holder lies below its top holder, with every object above it
  // marked. Too deep, a ring of holders above it, or more objects above it than any holder has
  // leave it at kDeepest + 1: it takes nothing.
  void LookAbove();
  // Counts what lies below the member, as far as it is not known: how many levels and how many
  // objects, each once (both capped just past the bounds). False when it holds more than the bound
  // (the count stopped there).
  static bool CountBelow(const KV_OBJECT_BASE& member, size_t* height, size_t* held);
  // The counts of what each object below the member lists, added up, as far as they are not
  // known; false when the look passed its bound.
  static bool CountWays(const KV_OBJECT_BASE& member, size_t* height, size_t* held);
  // The objects below the member, each counted once (just past the bound when they, or the
  // listings looked at, pass theirs); the counts below it known.
  static size_t CountEach(const KV_OBJECT_BASE& member);
  // What lies below the object changed: its count and those of the holders above it go.
  static void Forget(const KV_OBJECT_BASE& object);
  bool Refuse(const KV_OBJECT_BASE& member, const char* why);

  const KV_OBJECT_BASE& holder_;
  uint32_t mark_;
  bool looked_above_ = false;
  size_t depth_ = 0;
  // Members found to hold more than the bound (by id): a list may name them again and again.
  std::unordered_set<uint64_t> over_full_;
};
