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
  KV_SET held{this};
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
  // `count` objects numbered from `first`.
  std::vector<HOLDING*> MakeMany(uint32_t first, uint32_t count) {
    std::vector<HOLDING*> many;
    for (uint32_t i = 0; i < count; ++i) many.push_back(&Make(first + i));
    return many;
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

// Two holders that hold each other by turns, round after round (a rover carrying a warehouse's
// kit, the warehouse later storing the rover's kit), each leaving the other before: the nesting
// never passes two below the region, so every move is taken, however many rounds go by.
TEST(HolderCheck, HoldersThatHoldEachOtherByTurnsAreTakenInEveryRound) {
  HOLDINGS world;
  HOLDING& region = world.Make(1);
  HOLDING& rover = world.Make(2);
  HOLDING& warehouse = world.Make(3);
  ASSERT_EQ(HOLDINGS::Take(region, {&rover, &warehouse}), 2u);
  // A move: the object leaves the region for the holder, then goes back to the region.
  const auto move = [&region](HOLDING& holder, HOLDING& object) {
    region.held.Erase(object.GetId());
    const size_t taken = HOLDINGS::Take(holder, {&object});
    holder.held.Erase(object.GetId());
    HOLDINGS::Take(region, {&object});
    return taken;
  };
  for (int round = 0; round < 3 * static_cast<int>(HOLDER_CHECK::kDeepest); ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(move(rover, warehouse), 1u) << "the rover picks up the warehouse's kit";
    ASSERT_EQ(move(warehouse, rover), 1u) << "the warehouse stores the rover's kit";
  }
  // A chain taken apart leaves no depth behind: its bottom goes as deep as a fresh object.
  std::vector<HOLDING*> chain{&world.Make(200)};
  for (uint32_t i = 1; i <= HOLDER_CHECK::kDeepest; ++i) {
    chain.push_back(&world.Make(200 + i));
    ASSERT_EQ(HOLDINGS::Take(*chain[i - 1], {chain[i]}), 1u) << i;
  }
  HOLDING& bottom = *chain.back();
  chain[chain.size() - 2]->held.Erase(bottom.GetId());
  std::vector<HOLDING*> second{&world.Make(300)};
  for (uint32_t i = 1; i < HOLDER_CHECK::kDeepest; ++i) {
    second.push_back(&world.Make(300 + i));
    ASSERT_EQ(HOLDINGS::Take(*second[i - 1], {second[i]}), 1u) << i;
  }
  EXPECT_EQ(HOLDINGS::Take(*second.back(), {&bottom}), 1u);
}

// A member is counted with everything below it, what an earlier member of the list brought
// included: one that holds more than the bound is refused though most of it was looked through.
TEST(HolderCheck, AMemberHoldingMoreThanTheBoundIsRefusedThoughPartOfItWasLookedThrough) {
  HOLDINGS world;
  HOLDING& holder = world.Make(1);
  HOLDING& half = world.Make(2);
  HOLDING& first = world.Make(3);
  HOLDING& second = world.Make(4);
  const uint32_t size = static_cast<uint32_t>(HOLDER_CHECK::kMost / 2 + 50);
  for (uint32_t i = 0; i < size; ++i) {
    half.held.Insert(&world.Make(1000 + i));
    second.held.Insert(&world.Make(5000 + i));
  }
  // The first member holds one half, the second both.
  first.held.Insert(&half);
  second.held.Insert(&half);
  EXPECT_EQ(HOLDINGS::Take(holder, {&first, &second}), 1u) << "the second holds both halves";
  EXPECT_TRUE(holder.held.Contains(first.GetId()));
  EXPECT_FALSE(holder.held.Contains(second.GetId()));
}

// What lies below a member is counted once, however many of the lists below it name it: M holds X
// and Y, Y holds X, and X holds `leaves` objects; or M holds X and Y, each holding the same
// `leaves` objects. Below M lie leaves + 2 objects, taken by a fresh holder while that is within
// the bound (each way down to X counted, 600 leaves made 1,203), refused past it.
TEST(HolderCheck, WhatTwoListsBelowAMemberShareIsCountedOnce) {
  struct Case {
    const char* name;
    bool leaves_shared;  // X and Y both hold the leaves; else Y holds X
    uint32_t leaves;
    bool taken;
  } cases[] = {{"Y holds X, 400 leaves", false, 400, true},
               {"Y holds X, 600 leaves", false, 600, true},
               {"Y holds X, 1,022 leaves", false, 1022, true},
               {"Y holds X, 1,023 leaves", false, 1023, false},
               {"X and Y share 600 leaves", true, 600, true},
               {"X and Y share 1,022 leaves", true, 1022, true},
               {"X and Y share 1,023 leaves", true, 1023, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HOLDINGS world;
    HOLDING& m = world.Make(1);
    HOLDING& x = world.Make(2);
    HOLDING& y = world.Make(3);
    const std::vector<HOLDING*> leaves = world.MakeMany(1000, c.leaves);
    ASSERT_EQ(HOLDINGS::Take(x, leaves), leaves.size());
    if (c.leaves_shared)
      ASSERT_EQ(HOLDINGS::Take(y, leaves), leaves.size());
    else
      ASSERT_EQ(HOLDINGS::Take(y, {&x}), 1u);
    ASSERT_EQ(HOLDINGS::Take(m, {&x, &y}), 2u);
    EXPECT_EQ(HOLDINGS::Take(world.Make(4), {&m}), c.taken ? 1u : 0u);
  }
}

// The count below a member stands only while what lies below it does: an object that comes to be
// listed twice below it, or listed once again, or more objects below it, count afresh.
TEST(HolderCheck, AMembersCountFollowsWhatComesToBeListedBelowIt) {
  HOLDINGS world;
  HOLDING& m = world.Make(1);
  HOLDING& x = world.Make(2);
  HOLDING& y = world.Make(3);
  HOLDING& z = world.Make(4);
  const std::vector<HOLDING*> leaves = world.MakeMany(1000, 600);
  ASSERT_EQ(HOLDINGS::Take(x, leaves), leaves.size());
  ASSERT_EQ(HOLDINGS::Take(m, {&x, &y}), 2u);
  ASSERT_EQ(HOLDINGS::Take(world.Make(5), {&m}), 1u) << "602 below";
  // Y comes to list X too, and Z lists a leaf of X's: still 602 below M.
  ASSERT_EQ(HOLDINGS::Take(y, {&x}), 1u);
  ASSERT_EQ(HOLDINGS::Take(z, {leaves[0]}), 1u);
  ASSERT_EQ(HOLDINGS::Take(world.Make(6), {&m}), 1u) << "602 below, X and a leaf listed twice";
  // Y holds 440 more of its own: 1,042 below M.
  ASSERT_EQ(HOLDINGS::Take(y, world.MakeMany(5000, 440)), 440u);
  EXPECT_EQ(HOLDINGS::Take(world.Make(7), {&m}), 0u) << "1,042 below";
  // X lets go of 30 leaves: 1,012 below M.
  for (uint32_t i = 0; i < 30; ++i) x.held.Erase(leaves[i]->GetId());
  EXPECT_EQ(HOLDINGS::Take(world.Make(8), {&m}), 1u) << "1,012 below";
  // Y lets go of X, which only M lists again: 1,012 below M still, and the leaves of X are X's alone.
  y.held.Erase(x.GetId());
  EXPECT_EQ(HOLDINGS::Take(world.Make(9), {&m}), 1u) << "1,012 below";
  // Y takes 13 more: 1,025.
  ASSERT_EQ(HOLDINGS::Take(y, world.MakeMany(7000, 13)), 13u);
  EXPECT_EQ(HOLDINGS::Take(world.Make(10), {&m}), 0u) << "1,025 below";
}

// A member whose holdings name the same objects again and again: n holders, each listing the same
// n objects, all below one member (2n objects, the ways down to them n(n + 1), past the bound
// from n = 32). Counting each object once looks at n(n + 1) listings: within the checks' bound of
// looks (4,096) the member is taken, past it refused, as no real holding lists so much again.
TEST(HolderCheck, AMemberWhoseHoldingsNameTheSameObjectsAgainAndAgainIsLookedThroughWithinABound) {
  struct Case {
    uint32_t n;
    bool taken;
  } cases[] = {{40, true}, {63, true}, {64, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    HOLDINGS world;
    HOLDING& top = world.Make(1);
    const std::vector<HOLDING*> bottom = world.MakeMany(1000, c.n), middle = world.MakeMany(2000, c.n);
    for (HOLDING* holder : middle) ASSERT_EQ(HOLDINGS::Take(*holder, bottom), size_t{c.n});
    ASSERT_EQ(HOLDINGS::Take(top, middle), size_t{c.n});
    EXPECT_EQ(HOLDINGS::Take(world.Make(3), {&top}), c.taken ? 1u : 0u);
  }
}

// Lists that share their members, as a message may send them: n holders each listing the same n
// objects, then n more each listing those n holders. What lies below each member is looked at
// once for all the lists, not again for each list that names it.
TEST(HolderCheck, ListsSharingTheirMembersLookBelowEachMemberOnce) {
  HOLDINGS world;
  constexpr uint32_t kShared = 120;
  std::vector<HOLDING*> bottom, middle, top;
  for (uint32_t i = 0; i < kShared; ++i) {
    bottom.push_back(&world.Make(1000 + i));
    middle.push_back(&world.Make(2000 + i));
    top.push_back(&world.Make(3000 + i));
  }
  HOLDING::looks = 0;
  for (HOLDING* holder : middle) ASSERT_EQ(HOLDINGS::Take(*holder, bottom), size_t{kShared});
  for (HOLDING* holder : top) ASSERT_EQ(HOLDINGS::Take(*holder, middle), size_t{kShared});
  EXPECT_LE(HOLDING::looks, 4 * kShared);
}

}  // namespace
