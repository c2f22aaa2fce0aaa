// Contents and embedding: the playfield object's default operations over the content sets that a
// holder exposes.
#include <gtest/gtest.h>

#include "jitter_world.h"
#include "support/log_capture.h"

namespace {

using jitter_test::CountingObserver;
using jitter_test::World;

// A holder with a primary and a secondary set that records its hooks.
class JitterContentsHolder : public KV_JITTER {
 public:
  // The default operations of KV_JITTER reach the contents through these two getters, so
  // overriding them is what turns the class into a holder.
  KV_SET* GetContentSet() override { return &contents; }
  KV_SET* GetSecondaryContentSet() override { return &backpack; }
  // Zero allows the embedding; another value refuses it and is handed back to the caller of
  // EmbedAndNotify.
  uint8_t CanEmbed(const KV_REFERENCE&, intptr_t) override { return refuse; }
  // Notes the item without putting it into a set, so a returned modifier shows up in contained and
  // not in contents.
  uint8_t ContainAndNotify(const KV_REFERENCE& item) override {
    contained.push_back(item.GetId());
    return 0;
  }
  void OnEmbedded(const KV_REFERENCE& host) override { embedded_into.push_back(host.GetId()); }
  void OnUnembedded(const KV_REFERENCE& host) override { unembedded_from.push_back(host.GetId()); }
  uint8_t UseTransium(int32_t amount) override {
    // While pays is false the request takes the default path, which passes it on to the object's
    // own holder. Setting pays makes this object the end of that chain.
    if (!pays) return KV_JITTER::UseTransium(amount);
    paid.push_back(amount);
    return 0;
  }

  KV_SET contents;
  KV_SET backpack;
  uint8_t refuse = 0;
  bool pays = false;
  std::vector<KV_OBJECT_ID> contained, embedded_into, unembedded_from;
  std::vector<int32_t> paid;
};

struct ContentsWorld : World {
  ContentsWorld() {
    for (uint16_t type : {OBJECT_TYPE_PLAYER, OBJECT_TYPE_WEAPON, OBJECT_TYPE_MODIFIER, OBJECT_TYPE_ARMOR})
      factory.Register(type, &jitter_test::Create<JitterContentsHolder>);
  }
  // Meant for the four types registered above; for an object of another class the cast gives null.
  JitterContentsHolder* Get(uint16_t type, uint32_t number, bool resolved, KV_REFERENCE* holder) {
    auto* object = dynamic_cast<JitterContentsHolder*>(Make(type, number, holder));
    if (resolved) object->SetState(KV_OBJECT_BASE::kResolved);
    return object;
  }
};

// An unresolved member is passed over, so weapon 1 stays hidden at first and weapon 2 is the
// answer. Once weapon 1 is resolved it wins, because it comes earlier in the set.
TEST(JitterContents, FindContentOfTypeAnswersTheFirstResolvedMemberOfTheType) {
  ContentsWorld world;
  KV_REFERENCE h, w1, w2, m;
  JitterContentsHolder* host = world.Get(OBJECT_TYPE_ARMOR, 1, true, &h);
  world.Get(OBJECT_TYPE_WEAPON, 1, false, &w1);
  world.Get(OBJECT_TYPE_WEAPON, 2, true, &w2);
  world.Get(OBJECT_TYPE_MODIFIER, 3, true, &m);
  EXPECT_FALSE(host->GetWeapon());
  host->InsertContent(w1);
  EXPECT_FALSE(host->GetWeapon());
  host->InsertContent(w2);
  host->InsertContent(m);
  EXPECT_EQ(host->GetWeapon().GetId(), w2.GetId());
  EXPECT_EQ(host->GetModifier().GetId(), m.GetId());
  EXPECT_FALSE(host->GetArmor());
  w1->SetState(KV_OBJECT_BASE::kResolved);
  EXPECT_EQ(host->GetWeapon().GetId(), w1.GetId());

  // A plain playfield object holds nothing.
  KV_REFERENCE r;
  KV_JITTER* rock = world.Make(OBJECT_TYPE_ROCK, 4, &r);
  rock->InsertContent(w2);
  rock->AddContent(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 8));
  EXPECT_FALSE(rock->GetWeapon());
  EXPECT_EQ(rock->RemoveContent(w2), ERROR_GENERAL);
  EXPECT_FALSE(rock->NextSecondaryContent(KV_REFERENCE()));
  // The five are the host, two weapons, the modifier and the rock. Weapon 8 is not among them:
  // adding by id to an object without a content set does not even create the item.
  EXPECT_EQ(world.dictionary.Count(), 5u);
}

TEST(JitterContents, ContentsAddedByIdAreCreatedUnresolved) {
  ContentsWorld world;
  KV_REFERENCE h;
  JitterContentsHolder* host = world.Get(OBJECT_TYPE_PLAYER, 1, true, &h);
  host->AddContent(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 20));
  host->AddSecondaryContent(KV_OBJECT_ID(OBJECT_TYPE_GEAR, 21));
  host->AddContent(KV_OBJECT_ID(OBJECT_TYPE_VIEW, 22));  // no class: nothing
  // The sizes are asserted, not just expected, because the checks below read the first element,
  // which an empty set does not have.
  ASSERT_EQ(host->contents.Size(), 1u);
  ASSERT_EQ(host->backpack.Size(), 1u);
  EXPECT_EQ(host->contents.begin()->GetState(), KV_OBJECT_BASE::kUnresolved);
  EXPECT_EQ(host->backpack.begin()->GetId(), KV_OBJECT_ID(OBJECT_TYPE_GEAR, 21));
}

// An empty reference asks for the first member, and a member asks for the one after it. The end of
// the set, an empty set and an item outside the set each answer an empty reference. Unresolved
// members are part of the walk, unlike in the search by type.
TEST(JitterContents, NextSecondaryContentWalksTheSecondarySetAndEnds) {
  ContentsWorld world;
  KV_REFERENCE h, a, b, c, outsider;
  JitterContentsHolder* host = world.Get(OBJECT_TYPE_PLAYER, 1, true, &h);
  EXPECT_FALSE(host->NextSecondaryContent(KV_REFERENCE()));  // empty set
  world.Get(OBJECT_TYPE_WEAPON, 5, true, &a);
  world.Get(OBJECT_TYPE_WEAPON, 6, false, &b);
  world.Get(OBJECT_TYPE_ARMOR, 7, true, &c);
  world.Get(OBJECT_TYPE_MODIFIER, 8, true, &outsider);
  // Inserted in the order c, a, b, so that the expected a, b, c cannot come from the order of
  // insertion.
  for (auto* r : {&c, &a, &b}) host->InsertSecondaryContent(*r);

  std::vector<KV_OBJECT_ID> walked;
  // Bounds the walk at 10 items, so a successor that led back to an earlier member would fail the
  // comparison below instead of looping forever.
  int steps = 0;
  for (KV_REFERENCE item = host->NextSecondaryContent(KV_REFERENCE()); item && steps < 10;
       item = host->NextSecondaryContent(item), ++steps)
    walked.push_back(item.GetId());
  EXPECT_EQ(walked, (std::vector<KV_OBJECT_ID>{a.GetId(), b.GetId(), c.GetId()}));  // set order
  EXPECT_FALSE(host->NextSecondaryContent(outsider));

  host->EraseSecondaryContent(b);
  EXPECT_EQ(host->NextSecondaryContent(a).GetId(), c.GetId());
}

// A removal needs a resolved item that is in the set. An outsider, an unresolved member and an
// empty reference each get ERROR_GENERAL, and the set keeps both of its members.
TEST(JitterContents, RemoveContentRefusesWhatItCannotTakeOut) {
  ContentsWorld world;
  KV_REFERENCE h, member, outsider, unresolved;
  JitterContentsHolder* host = world.Get(OBJECT_TYPE_ARMOR, 1, true, &h);
  JitterContentsHolder* item = world.Get(OBJECT_TYPE_MODIFIER, 2, true, &member);
  JitterContentsHolder* other = world.Get(OBJECT_TYPE_MODIFIER, 3, true, &outsider);
  world.Get(OBJECT_TYPE_MODIFIER, 4, false, &unresolved);
  host->InsertContent(member);
  host->InsertContent(unresolved);

  EXPECT_EQ(host->RemoveContent(outsider), ERROR_GENERAL);
  EXPECT_TRUE(other->unembedded_from.empty());
  EXPECT_EQ(host->RemoveContent(unresolved), ERROR_GENERAL);
  EXPECT_EQ(host->RemoveContent(KV_REFERENCE()), ERROR_GENERAL);
  EXPECT_EQ(host->contents.Size(), 2u);

  // Separate observers watch the item, the host and the change notices of the set, since a
  // successful removal has to reach each of them exactly once.
  CountingObserver on_item, on_host, on_set;
  on_item.SetSubject(REF_HANDLE<OBSERVABLE>(item));
  on_host.SetSubject(REF_HANDLE<OBSERVABLE>(host));
  on_set.SetSubject(host->contents.changes);
  EXPECT_EQ(host->RemoveContentAndNotify(member), RESULT_OK);
  EXPECT_EQ(item->unembedded_from, std::vector<KV_OBJECT_ID>{h.GetId()});
  EXPECT_FALSE(host->contents.Contains(member.GetId()));
  EXPECT_EQ(on_item.notified, 1);
  EXPECT_EQ(on_host.notified, 1);
  EXPECT_EQ(on_set.notified, 1);
  // The item has left the set, so the second call fails, and a failed call sends the host's
  // observers nothing.
  EXPECT_EQ(host->RemoveContentAndNotify(member), ERROR_GENERAL);
  EXPECT_EQ(on_host.notified, 1);
  for (OBSERVER* o : std::initializer_list<OBSERVER*>{&on_item, &on_host, &on_set})
    o->SetSubject(REF_HANDLE<OBSERVABLE>());
}

// Embedding what is already installed succeeds without running the hooks again, marking the host
// as changed or adding a second entry.
TEST(JitterContents, EmbeddingTheInstalledModifierAgainChangesNothing) {
  ContentsWorld world;
  KV_REFERENCE h, m;
  JitterContentsHolder* host = world.Get(OBJECT_TYPE_ARMOR, 1, true, &h);
  JitterContentsHolder* modifier = world.Get(OBJECT_TYPE_MODIFIER, 2, true, &m);
  ASSERT_EQ(host->Embed(m), RESULT_OK);
  EXPECT_EQ(modifier->embedded_into, std::vector<KV_OBJECT_ID>{h.GetId()});

  CountingObserver on_host;
  on_host.SetSubject(REF_HANDLE<OBSERVABLE>(host));
  // Cleared after the first embedding, so a mark found later must come from the repeated calls.
  host->changed = 0;
  EXPECT_EQ(host->EmbedAndNotify(m), RESULT_OK);
  EXPECT_EQ(host->Embed(m), RESULT_OK);
  EXPECT_EQ(host->contents.Size(), 1u);
  EXPECT_EQ(modifier->embedded_into.size(), 1u);
  EXPECT_TRUE(modifier->unembedded_from.empty());
  EXPECT_EQ(host->changed, 0);
  EXPECT_EQ(on_host.notified, 1);  // only EmbedAndNotify's own notice
  on_host.SetSubject(REF_HANDLE<OBSERVABLE>());

  // The refusal code 9 comes back unchanged, and the modifier already installed stays in place.
  host->refuse = 9;
  KV_REFERENCE other;
  world.Get(OBJECT_TYPE_MODIFIER, 3, true, &other);
  EXPECT_EQ(host->EmbedAndNotify(other), 9);
  EXPECT_EQ(host->GetModifier().GetId(), m.GetId());
}

// Embedding a second modifier swaps the two: the old one hears that it was taken out and goes to
// the player who holds the host, then the new one takes its place. The set still has a single
// entry at the end.
TEST(JitterContents, AReplacedModifierGoesBackToTheHostsHolder) {
  ContentsWorld world;
  KV_REFERENCE p, h, old_ref, new_ref;
  JitterContentsHolder* player = world.Get(OBJECT_TYPE_PLAYER, 9, true, &p);
  JitterContentsHolder* host = world.Get(OBJECT_TYPE_WEAPON, 1, true, &h);
  JitterContentsHolder* old_modifier = world.Get(OBJECT_TYPE_MODIFIER, 2, true, &old_ref);
  JitterContentsHolder* new_modifier = world.Get(OBJECT_TYPE_MODIFIER, 3, true, &new_ref);
  host->_Container = p.GetId();
  // Goes straight into the set without the embedding hooks, so the hook records below stem from
  // the swap alone.
  host->InsertContent(old_ref);

  EXPECT_EQ(host->Embed(new_ref), RESULT_OK);
  EXPECT_EQ(old_modifier->unembedded_from, std::vector<KV_OBJECT_ID>{h.GetId()});
  EXPECT_EQ(player->contained, std::vector<KV_OBJECT_ID>{old_ref.GetId()});
  EXPECT_EQ(new_modifier->embedded_into, std::vector<KV_OBJECT_ID>{h.GetId()});
  EXPECT_EQ(host->GetModifier().GetId(), new_ref.GetId());
  EXPECT_EQ(host->contents.Size(), 1u);
}

// With the host lying in a region, the old modifier would have to go to the host's owner, who is
// unresolved here and receives nothing. Embed still answers RESULT_OK, so that result alone does
// not prove that the new modifier was installed.
TEST(JitterContents, AHostInARegionWithAnUnresolvedOwnerKeepsNeitherModifier) {
  ContentsWorld world;
  KV_REFERENCE region = world.dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 7));
  KV_REFERENCE p, h, old_ref, new_ref;
  JitterContentsHolder* owner = world.Get(OBJECT_TYPE_PLAYER, 9, false, &p);
  JitterContentsHolder* host = world.Get(OBJECT_TYPE_ARMOR, 1, true, &h);
  world.Get(OBJECT_TYPE_MODIFIER, 2, true, &old_ref);
  JitterContentsHolder* new_modifier = world.Get(OBJECT_TYPE_MODIFIER, 3, true, &new_ref);
  host->_Container = region.GetId();
  host->_Owner = p.GetId();
  // Starts as installed, so the 0 expected below shows that Embed cleared the mark.
  host->embedded_in = 1;
  host->changed = 0;
  host->InsertContent(old_ref);

  test_support::LogCapture log;
  EXPECT_EQ(host->Embed(new_ref), RESULT_OK);
  EXPECT_TRUE(log.Contains(") : Trying to embed ID(modifier:3) in ID(armor:1) parent is ID(region:7)\n"));
  EXPECT_EQ(host->embedded_in, 0);
  EXPECT_EQ(host->changed, 1);
  EXPECT_TRUE(host->contents.IsEmpty());
  EXPECT_TRUE(owner->contained.empty());
  EXPECT_TRUE(new_modifier->embedded_into.empty());
}

// The amount passed to the weapon does not reach the player: a request for 100 is paid as 6, the
// weapon's burn rate. An unresolved holder, or an id that no object has, gives ERROR_GENERAL.
TEST(JitterContents, AnItemUsesItsHoldersTransiumAtItsOwnBurnRate) {
  ContentsWorld world;
  KV_REFERENCE p, w, a, b;
  JitterContentsHolder* player = world.Get(OBJECT_TYPE_PLAYER, 9, true, &p);
  JitterContentsHolder* weapon = world.Get(OBJECT_TYPE_WEAPON, 1, true, &w);
  player->pays = true;
  weapon->_Container = p.GetId();
  weapon->transiumBurnRate = 6;
  EXPECT_EQ(weapon->UseTransium(100), RESULT_OK);
  EXPECT_EQ(player->paid, std::vector<int32_t>{6});

  player->SetState(KV_OBJECT_BASE::kUnresolved);
  EXPECT_EQ(weapon->UseTransium(1), ERROR_GENERAL);
  weapon->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 404);
  EXPECT_EQ(weapon->UseTransium(1), ERROR_GENERAL);

  // Two items that name each other as holder (bad data) end in a refusal.
  JitterContentsHolder* first = world.Get(OBJECT_TYPE_ARMOR, 2, true, &a);
  JitterContentsHolder* second = world.Get(OBJECT_TYPE_ARMOR, 3, true, &b);
  // Neither armor pays, so each would hand the request to the other without end if the default
  // operation did not stop it.
  first->_Container = b.GetId();
  second->_Container = a.GetId();
  EXPECT_EQ(first->UseTransium(1), ERROR_GENERAL);
}

// Either condition is enough: being embedded, or having a container. Player 3 is not created here,
// so the id alone counts and the holder need not exist.
TEST(JitterContents, CanUnembedWhenInstalledOrHeld) {
  ContentsWorld world;
  KV_REFERENCE r;
  KV_JITTER* item = world.Make(OBJECT_TYPE_GEAR, 1, &r);
  EXPECT_EQ(item->CanUnembed(), ERROR_GENERAL);
  item->embedded_in = 1;
  EXPECT_EQ(item->CanUnembed(), RESULT_OK);
  item->embedded_in = 0;
  item->_Container = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 3);
  EXPECT_EQ(item->CanUnembed(), RESULT_OK);
}

}  // namespace
