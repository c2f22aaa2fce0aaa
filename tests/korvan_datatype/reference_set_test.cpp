/*
 * Tests counting references and the ordered set built on them. A reference adds a count to its
 * target when it takes it and gives it back on release, reassignment or destruction; the last one
 * deletes the object and its dictionary entry. A set holds one reference for each distinct id,
 * sorted by id, and can create members through a dictionary. It also owns an observable for its
 * changes, separate from the observers of its members.
 */
#include <gtest/gtest.h>

#include <vector>

#include "korvan_datatype/object_base.h"
#include "test_objects.h"

namespace {

using test_objects::WATCHED;
using test_objects::World;

TEST(Reference, EmptyReference) {
  KV_REFERENCE reference;
  EXPECT_FALSE(reference);
  EXPECT_TRUE(reference.GetId().IsEmpty());
  // 0 is neither of the states used here: a new object reports 1 and a resolved one 2.
  EXPECT_EQ(reference.GetState(), 0);
  std::string text;
  reference.Print(text);
  // Without a target the text falls back to the empty id; with one, the target's own Print
  // supplies the rest.
  EXPECT_EQ(text, "KV_REFERENCE: ID: ID(invalid:0)");
  reference.Release();  // nothing to do
  KV_REFERENCE null_target(static_cast<KV_OBJECT_BASE*>(nullptr));
  EXPECT_FALSE(null_target);
}

TEST(Reference, CopiesAndAssignmentsCountTheTarget) {
  World world;
  KV_REFERENCE a;
  WATCHED* rover = world.Make(3, 12, &a);
  ASSERT_NE(rover, nullptr);
  EXPECT_EQ(rover->GetCount(), 1);
  EXPECT_EQ(a.GetId(), KV_OBJECT_ID(3, 12));
  EXPECT_EQ(a.GetState(), 1);
  rover->SetState(KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(a.GetState(), 2);
  {
    KV_REFERENCE b(a);
    EXPECT_EQ(rover->GetCount(), 2);
    b = a;  // the same target: nothing changes
    EXPECT_EQ(rover->GetCount(), 2);
    // The move takes over b's count instead of adding one, and leaves b empty.
    KV_REFERENCE c(std::move(b));
    EXPECT_EQ(rover->GetCount(), 2);
    EXPECT_FALSE(b);  // NOLINT: moved-from on purpose
    std::string text;
    c.Print(text);
    EXPECT_EQ(text, "KV_REFERENCE: WATCHED: { }");
  }
  EXPECT_EQ(rover->GetCount(), 1);

  KV_REFERENCE other;
  WATCHED* armor = world.Make(6, 1, &other);
  // Gives rover a second count, which the assignment below has to return.
  KV_REFERENCE d(a);
  d = other;  // the old target is given back, the new one counted
  EXPECT_EQ(rover->GetCount(), 1);
  EXPECT_EQ(armor->GetCount(), 2);
  // The cast makes this an assignment from an object pointer, and a null one empties the
  // reference.
  d = static_cast<KV_OBJECT_BASE*>(nullptr);
  EXPECT_EQ(armor->GetCount(), 1);
}

TEST(Reference, ReleaseCallsTheCloseHookAndTheLastCountDeletes) {
  World world;
  const int before = WATCHED::live;
  KV_REFERENCE a;
  WATCHED* rover = world.Make(3, 1, &a);
  KV_REFERENCE b(a);
  b.Release();
  EXPECT_FALSE(b);
  // An explicit Release calls the hook even when it does not give back the last count.
  EXPECT_EQ(rover->closes, 1);
  EXPECT_EQ(rover->GetCount(), 1);
  {
    KV_REFERENCE c(a);
  }  // the destructor gives back without the hook
  EXPECT_EQ(rover->closes, 1);
  // The object is deleted here, so rover->closes can no longer be read. The live counter and the
  // dictionary show the result.
  a.Release();
  EXPECT_EQ(WATCHED::live, before);
  EXPECT_FALSE(world.dictionary.Find(KV_OBJECT_ID(3, 1)));
  EXPECT_EQ(world.dictionary.Count(), 0u);
}

TEST(Reference, TypedReferenceCountsLikeAnyOther) {
  World world;
  KV_REFERENCE plain;
  WATCHED* rover = world.Make(3, 4, &plain);
  {
    KV_TYPED_REFERENCE<WATCHED> typed(rover);
    EXPECT_EQ(rover->GetCount(), 2);
    // The arrow yields a WATCHED, so its members are reached without a cast.
    EXPECT_EQ(typed->clears, 0);
    EXPECT_EQ(typed.GetId(), KV_OBJECT_ID(3, 4));
    // The count goes back at once, and the emptied reference has nothing more to give at the end
    // of the block.
    typed = nullptr;
    EXPECT_EQ(rover->GetCount(), 1);
  }
  EXPECT_EQ(rover->GetCount(), 1);
}

TEST(Set, OrderedByWordThenNumber) {
  World world;
  KV_SET set;
  KV_REFERENCE armor, rover, rover2, player;
  world.Make(6, 1, &armor);
  world.Make(3, 500, &rover);
  world.Make(3, 20, &rover2);
  world.Make(1, 1000, &player);
  EXPECT_TRUE(set.Insert(armor).second);
  EXPECT_TRUE(set.Insert(rover).second);
  EXPECT_TRUE(set.Insert(rover2.Get()).second);
  EXPECT_TRUE(set.Insert(player).second);
  EXPECT_FALSE(set.Insert(rover).second);  // already present: unchanged
  // An empty reference is refused, so members always have a target.
  EXPECT_FALSE(set.Insert(KV_REFERENCE()).second);
  EXPECT_EQ(set.Size(), 4u);
  std::vector<KV_OBJECT_ID> order;
  for (const KV_REFERENCE& member : set) order.push_back(member.GetId());
  // The words are 0x0010, 0x0030 twice and 0x0060. The number decides just between the two rovers,
  // which is why the player comes first despite its 1000.
  EXPECT_EQ(order, (std::vector<KV_OBJECT_ID>{{1, 1000}, {3, 20}, {3, 500}, {6, 1}}));
  std::string text;
  set.Print(text);
  EXPECT_EQ(text, "KV_SET: SIZE = 4 { ID(player:1000) ID(rover:20) ID(rover:500) ID(armor:1) }");
  EXPECT_TRUE(set.Contains(KV_OBJECT_ID(3, 20)));
  // The local reference and the one in the set. Erasing the member returns the latter.
  EXPECT_EQ(rover->GetCount(), 2);
  EXPECT_EQ(set.Erase(KV_OBJECT_ID(3, 500)), 1u);
  EXPECT_EQ(set.Erase(KV_OBJECT_ID(3, 500)), 0u);
  EXPECT_EQ(rover->GetCount(), 1);
  KV_SET empty;
  text.clear();
  empty.Print(text);
  EXPECT_EQ(text, "KV_SET: SIZE = 0 { }");
}

TEST(Set, InsertByIdCreatesUnresolvedObjects) {
  World world;
  const int before = WATCHED::live;
  {
    KV_SET set;
    EXPECT_TRUE(set.Insert(KV_OBJECT_ID(3, 7), &world.dictionary).second);
    EXPECT_TRUE(set.Insert(KV_OBJECT_ID(2, 7), &world.dictionary).second);
    EXPECT_FALSE(set.Insert(KV_OBJECT_ID(3, 7), &world.dictionary).second);
    // The dictionary yields an empty reference for this type, so neither the set nor the
    // dictionary gains an entry.
    EXPECT_FALSE(set.Insert(KV_OBJECT_ID(9, 7), &world.dictionary).second);  // no creator for views
    EXPECT_EQ(set.Size(), 2u);
    EXPECT_EQ(world.dictionary.Count(), 2u);
    for (const KV_REFERENCE& member : set) EXPECT_EQ(member.GetState(), KV_OBJECT_BASE::kUnresolved);
    EXPECT_EQ(WATCHED::live, before + 2);
  }
  // Destroying the set released its members: the objects and their entries are gone.
  EXPECT_EQ(WATCHED::live, before);
  EXPECT_EQ(world.dictionary.Count(), 0u);
}

class CountingObserver : public OBSERVER {
 public:
  void OnAttach() override { ++attaches; }
  void OnNotify() override { ++notifies; }
  void OnDetach() override { ++detaches; }
  int attaches = 0, notifies = 0, detaches = 0;
};

TEST(Set, ClearMembersAndDestructionLetObserversGo) {
  World world;
  // Declared outside the block so that the observers outlive the set and can be examined after it
  // is gone.
  CountingObserver onSet, onMember;
  {
    KV_SET set;
    set.Insert(KV_OBJECT_ID(3, 1), &world.dictionary);
    set.Insert(KV_OBJECT_ID(6, 2), &world.dictionary);
    // The cast holds because World registers CreateWatched for armor, type 6.
    auto* member = static_cast<WATCHED*>(set.Find(KV_OBJECT_ID(6, 2))->Get());
    member->Attach(&onMember);
    set.Changes()->Attach(&onSet);
    set.Changes()->Notify();
    EXPECT_EQ(onSet.notifies, 1);
    // Calls Clear on each member but keeps the members in the set, as the loop below relies on.
    // WATCHED::Clear detaches the member's observers.
    set.ClearMembers();
    for (const KV_REFERENCE& m : set) EXPECT_EQ(static_cast<WATCHED*>(m.Get())->clears, 1);
    EXPECT_FALSE(onMember.IsAttached());
    EXPECT_EQ(onMember.detaches, 1);
    EXPECT_TRUE(onSet.IsAttached());
  }
  EXPECT_FALSE(onSet.IsAttached());
  // Unlike a lone observer's destruction, the end of the set does call OnDetach.
  EXPECT_EQ(onSet.detaches, 1);
  EXPECT_EQ(world.dictionary.Count(), 0u);
}

TEST(Set, CopyHoldsItsOwnReferences) {
  World world;
  KV_SET a;
  a.Insert(KV_OBJECT_ID(3, 1), &world.dictionary);
  KV_OBJECT_BASE* rover = a.begin()->Get();
  {
    KV_SET b(a);
    EXPECT_EQ(rover->GetCount(), 2);
    // A copy shares the members but not the observable, so an observer attached to one set is not
    // attached to the other.
    EXPECT_NE(a.Changes(), b.Changes());
  }
  EXPECT_EQ(rover->GetCount(), 1);
}

}  // namespace
