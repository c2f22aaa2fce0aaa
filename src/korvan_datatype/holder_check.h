#pragma once
// HOLDER_CHECK: whether an object may join the sets of a holder. The client walks down the sets
// an object holds (contents, installed items, a region's objects: KV_OBJECT_BASE::HeldSets) in
// its per-frame steps, its resolve requests and its clean-up. A list from the server may name the
// object that reads it, or an object that holds that object: the walks would then never end. So
// a member that is the holder itself, or holds it at any depth, is refused where the list is read
// or the holder is entered, and so is one whose holdings nest deeper or hold more than any real
// holder does (so that the look below a member costs a bounded amount). The holder keeps the
// rest of its list; the refused link is logged.
#include <cstddef>
#include <cstdint>
#include <vector>

class KV_OBJECT_BASE;

class HOLDER_CHECK {
 public:
  // The deepest nesting below a member, and the most objects held below one, that any holder of
  // the game reaches (a region, a building, a rover, an item, an installed modifier).
  static constexpr size_t kDeepest = 16;
  static constexpr size_t kMost = 1024;

  // One check serves every member of one list of the holder: what it has seen below one member
  // is not looked at again for the next.
  explicit HOLDER_CHECK(const KV_OBJECT_BASE& holder);
  HOLDER_CHECK(const HOLDER_CHECK&) = delete;
  HOLDER_CHECK& operator=(const HOLDER_CHECK&) = delete;

  // True when the holder may hold the member; a refusal is logged.
  bool MayHold(const KV_OBJECT_BASE& member);

 private:
  const KV_OBJECT_BASE& holder_;
  uint32_t mark_;
  // The objects below the member being looked at, with their depth under it.
  struct BELOW {
    const KV_OBJECT_BASE* object;
    size_t depth;
  };
  std::vector<BELOW> below_;
};
