// HOLDER_CHECK: which members a holder's list may take. A holder never takes itself or what holds
// it; nothing comes to lie deeper below a top holder than any real holder nests, whichever end of
// a chain of holders its lists bring first; and one check costs what lies below its list once,
// however often the list names a member it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "korvan_datatype/holder_check.h"
#include "korvan_datatype/object_base.h"
#include "korvan_datatype/object_dictionary.h"

namespace {

// A holder with one set, counting how often a check looks into what it holds.
class HOLDING : public KV_OBJECT_BASE {
 public:
  static inline size_t looks = 0;
  int HeldSets(const KV_SET* (&sets)[kMostHeldSets]) const override {
    ++looks;
    sets[0] = &held;
    return 1;
  }
  void DropReferences() override { held.Empty(); }
  KV_SET held;
};

KV_OBJECT_BASE* CreateHolding() { return new HOLDING; }

struct HOLDINGS {
  OBJECT_FACTORY factory;
  OBJECT_DICTIONARY dictionary{&factory};
  std::vector<KV_REFERENCE> made;
  HOLDINGS() { factory.Register(OBJECT_TYPE_BUILDING, CreateHolding); }
  ~HOLDINGS() { dictionary.DropAllReferences(); }
  HOLDING& Make(uint32_t number) {
    made.push_back(dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, number)));
    return *static_cast<HOLDING*>(made.back().Get());
  }
  // The holder's list taken through one check, as a list from the wire is: answers how many of
  // its members were taken.
  static size_t Take(HOLDING& holder, const std::vector<HOLDING*>& list) {
    HOLDER_CHECK check(holder);
    size_t taken = 0;
    for (HOLDING* member : list) {
      if (!check.MayHold(*member)) continue;
      holder.held.Insert(member);
      ++taken;
    }
    return taken;
  }
};

TEST(HolderCheck, AHolderTakesNeitherItselfNorWhatHoldsIt) {
  HOLDINGS world;
  HOLDING& a = world.Make(1);
  HOLDING& b = world.Make(2);
  HOLDING& c = world.Make(3);
  EXPECT_EQ(HOLDINGS::Take(a, {&a}), 0u);
  EXPECT_EQ(HOLDINGS::Take(a, {&b}), 1u);
  EXPECT_EQ(HOLDINGS::Take(b, {&c}), 1u);
  EXPECT_EQ(HOLDINGS::Take(c, {&a, &b}), 0u) << "a and b hold c";
  EXPECT_EQ(HOLDINGS::Take(c, {&world.Make(4)}), 1u) << "the list keeps its other members";
}

// Each holder's list comes in its own message, the top holder's first: the chain stops at the
// deepest nesting, and the rest of it stands apart.
TEST(HolderCheck, AChainOfHoldersStopsAtTheDeepestNestingWhicheverEndComesFirst) {
  for (const bool top_first : {true, false}) {
    SCOPED_TRACE(top_first ? "the top holder's list first" : "the bottom holder's list first");
    HOLDINGS world;
    constexpr uint32_t kChain = 40;
    std::vector<HOLDING*> chain;
    for (uint32_t i = 0; i <= kChain; ++i) chain.push_back(&world.Make(100 + i));
    size_t linked = 0;
    for (uint32_t n = 0; n < kChain; ++n) {
      const uint32_t i = top_first ? n : kChain - 1 - n;
      linked += HOLDINGS::Take(*chain[i], {chain[i + 1]});
    }
    // No holder holds more than one: the depth below each is the length of its chain.
    size_t deepest = 0;
    for (const HOLDING* top : chain) {
      size_t depth = 0;
      for (const HOLDING* at = top; !at->held.IsEmpty(); at = static_cast<const HOLDING*>(at->held.begin()->Get()))
        ++depth;
      deepest = std::max(deepest, depth);
    }
    EXPECT_EQ(deepest, HOLDER_CHECK::kDeepest);
    EXPECT_LT(linked, size_t{kChain});
  }
}

// A list that names, again and again, a member holding more than any holder does, or members that
// all hold what holds the holder: each refusal after the first costs nothing below the member.
TEST(HolderCheck, AListNamingARefusedMemberAgainAndAgainLooksBelowItOnce) {
  constexpr size_t kRepeats = 2000;
  {
    SCOPED_TRACE("one over-full member, named again and again");
    HOLDINGS world;
    HOLDING& holder = world.Make(1);
    HOLDING& full = world.Make(2);
    // 40 holders of 30 objects each: more than any holder holds.
    for (uint32_t i = 0; i < 40; ++i) {
      HOLDING& inner = world.Make(100 + i);
      full.held.Insert(&inner);
      for (uint32_t j = 0; j < 30; ++j) inner.held.Insert(&world.Make(1000 + 30 * i + j));
    }
    const std::vector<HOLDING*> list(kRepeats, &full);
    HOLDING::looks = 0;
    EXPECT_EQ(HOLDINGS::Take(holder, list), 0u);
    EXPECT_LE(HOLDING::looks, 2 * HOLDER_CHECK::kMost) << "the first look alone goes below it";
  }
  {
    SCOPED_TRACE("many members, each holding what holds the holder");
    HOLDINGS world;
    HOLDING& holder = world.Make(1);
    // What holds the holder, beside many objects that are looked through before it.
    HOLDING& above = world.Make(5000);
    HOLDING& shared = world.Make(3);
    for (uint32_t i = 0; i < 500; ++i) shared.held.Insert(&world.Make(1000 + i));
    shared.held.Insert(&above);
    above.held.Insert(&holder);
    std::vector<HOLDING*> list;
    for (uint32_t i = 0; i < kRepeats; ++i) {
      HOLDING& member = world.Make(10000 + i);
      member.held.Insert(&shared);
      list.push_back(&member);
    }
    HOLDING::looks = 0;
    EXPECT_EQ(HOLDINGS::Take(holder, list), 0u);
    EXPECT_LE(HOLDING::looks, 2 * (kRepeats + 500));
  }
}

}  // namespace
