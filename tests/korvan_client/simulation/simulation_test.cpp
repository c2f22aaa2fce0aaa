/*
 * Tests the state of the client's world held in SIMULATION: counting its users, tearing it down,
 * judging the current region, keeping game time and storing the newbie flag. That state is static,
 * so the first fixture drops all uses and clears it before and after each test. The teardown test
 * has observers and hooks write into one shared list, which lets it compare the order of the steps
 * as well as the final state. A second fixture registers the object factories and tests how
 * objects named by messages are looked up, created or refused.
 */
#include "korvan_client/simulation/simulation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvan_client/app/object_factories.h"
#include "korvan_shared/building.h"
#include "korvan_shared/content_item.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/rover.h"
#include "platform/registry.h"
#include "support/log_capture.h"
#include "korvan_client/recording_hooks.h"
#include "korvan_client/sim_world.h"

namespace {

using sim_test::Make;

// An observer that writes what happens to it into a shared list of events.
class NOTE_OBSERVER : public OBSERVER {
 public:
  NOTE_OBSERVER(std::vector<std::string>* events, std::string name) : events_(events), name_(std::move(name)) {}
  void OnNotify() override { events_->push_back(name_ + " notified"); }
  void OnDetach() override { events_->push_back(name_ + " detached"); }

 private:
  // The list belongs to the test and is only pointed to, so it must be declared before the
  // observer and outlive it.
  std::vector<std::string>* events_;
  std::string name_;
};

class SimulationTest : public ::testing::Test {
 protected:
  // The loop asks UseCount and not Release, because Release also returns true when there is no use
  // left to drop.
  void SetUp() override {
    while (SIMULATION::UseCount() > 0) SIMULATION::Release();
    // The explicit call is needed because a Release without an open use clears nothing, so objects
    // placed without an Acquire would stay.
    SIMULATION::Clear();
  }
  void TearDown() override {
    while (SIMULATION::UseCount() > 0) SIMULATION::Release();
    SIMULATION::Clear();
    // The clock test installs a lambda bound to its own local variable, which is gone once the
    // test body ends. The real clock has to be back before a later test asks for the time.
    SIMULATION::calendar_clock = [] { return std::time(nullptr); };
    SIMULATION::clock_offset = 0;
  }
};

TEST_F(SimulationTest, OnlyTheFirstAcquireDropsALeftLocalPlayer) {
  // The player is set while the use count is 0, as if left over from an earlier world. It is also
  // held in the shared dictionary, and the Find below comes back empty only if dropping
  // local_player gave up the last outside reference.
  SIMULATION::local_player = Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 5));
  EXPECT_TRUE(SIMULATION::Acquire());
  EXPECT_FALSE(SIMULATION::local_player);
  EXPECT_FALSE(sim_test::TheWorld().dictionary.Find(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 5)))
      << "the dictionary's last count went with the reference";

  SIMULATION::local_player = Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 6));
  EXPECT_TRUE(SIMULATION::Acquire());
  EXPECT_TRUE(SIMULATION::local_player) << "a second use leaves the local player alone";
  EXPECT_EQ(SIMULATION::UseCount(), 2);
}

// The count goes from 0 to 1, 2, 1 and 0, and the selected rover must survive each step but the
// last. The first Release finds no use, succeeds, and must neither take the count below 0 nor
// clear the selection.
TEST_F(SimulationTest, ReleaseClearsOnlyWhenTheLastUseGoes) {
  SIMULATION::selection.Insert(Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 1)));
  EXPECT_TRUE(SIMULATION::Release()) << "no use to drop";
  EXPECT_EQ(SIMULATION::UseCount(), 0);
  EXPECT_EQ(SIMULATION::selection.Size(), 1u);

  SIMULATION::Acquire();
  SIMULATION::Acquire();
  EXPECT_TRUE(SIMULATION::Release());
  EXPECT_EQ(SIMULATION::selection.Size(), 1u);
  EXPECT_TRUE(SIMULATION::Release());
  EXPECT_EQ(SIMULATION::UseCount(), 0);
  EXPECT_TRUE(SIMULATION::selection.IsEmpty());
}

TEST_F(SimulationTest, ClearTearsTheWorldDownInOrderAndKeepsTheLogInData) {
  std::vector<std::string> events;
  // The hooks write into the same list as the observers, which places ClearScene in order among
  // the notifications.
  sim_test::RECORDING_HOOKS hooks(&events);

  NOTE_OBSERVER removal(&events, "removal queue");
  NOTE_OBSERVER selection(&events, "selection");
  NOTE_OBSERVER player(&events, "local player");
  NOTE_OBSERVER region(&events, "region");
  removal.SetSubject(SIMULATION::removal_queue.changes);
  selection.SetSubject(SIMULATION::selection.changes);

  // Only the removal queue and the selection have an observer. The other three sets are checked
  // for being empty, not for when they are emptied.
  for (KV_SET* set : {&SIMULATION::tracked, &SIMULATION::removal_queue, &SIMULATION::nerve_center_set,
                      &SIMULATION::selection, &SIMULATION::repair_set})
    set->Insert(Make(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 9)));
  SIMULATION::pointer_object = Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 2));
  SIMULATION::build_proxy = Make(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 3));
  SIMULATION::relocation_proxy = Make(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 4));
  // A reserved square and a queued path request give Clear something to undo. Afterwards the
  // square must read 0 and the pathfinder must be idle.
  SIMULATION::grid.SetReserved(10, 20);
  SIMULATION::pathfinder.queued = 3;

  SIMULATION::local_player = Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 7));
  auto* avatar = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get());
  ASSERT_NE(avatar, nullptr);
  player.SetSubject(REF_HANDLE<OBSERVABLE>(avatar));
  NOTE_OBSERVER ready(&events, "ready items");
  NOTE_OBSERVER backpack(&events, "backpack");
  NOTE_OBSERVER offered(&events, "offered items");
  ready.SetSubject(avatar->_ready_items.changes);
  backpack.SetSubject(avatar->_backpack.changes);
  offered.SetSubject(avatar->_offered_items.changes);
  for (KV_SET* set : {&avatar->_ready_items, &avatar->_backpack, &avatar->_offered_items})
    set->Insert(Make(KV_OBJECT_ID(OBJECT_TYPE_GEAR, 11)));
  // Clear drops local_player, but avatar is a plain pointer that the checks below still read, and
  // this extra reference keeps the object alive for them. It also means that the player's detach
  // event comes from Clear itself and not from the object's destruction.
  KV_REFERENCE keep_player = SIMULATION::local_player;
  KV_REGION* camp = sim_test::EnterRegion(KV_OBJECT_ID(OBJECT_TYPE_REGION, 1234));
  region.SetSubject(REF_HANDLE<OBSERVABLE>(camp));
  camp->objects.Insert(Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 8)));
  // Keeps the region alive after Clear for the same reason, since camp->objects is read at the
  // end.
  KV_REFERENCE keep_region = SIMULATION::current_region;

  // From here to manager_up the test fills in log-in data, which Clear must leave alone so that
  // the next world can be entered with it.
  SIMULATION::user_name = "ann";
  SIMULATION::password = "secret";
  SIMULATION::manager_key.length = 2;
  SIMULATION::manager_addresses.push_back(platform::ipv4_address(0x7F000001, 7000));
  SIMULATION::manager_up = true;
  // Only the pointer's being non-null matters, as there is no terrain behind it. The test works as
  // long as Clear forgets the pointer without reading or deleting through it.
  SIMULATION::terrain = reinterpret_cast<TERRAIN*>(&events);
  // A patrol order under way, from the attack mode.
  SIMULATION::command_mode = 3;
  SIMULATION::saved_command_mode = 1;
  SIMULATION::command_input_state = 4;
  SIMULATION::selection_flags = 2;

  // Empties the list of anything noted while the world was being set up, so that the comparison
  // sees only what Clear does.
  events.clear();
  SIMULATION::Clear();
  EXPECT_EQ(SIMULATION::command_mode, 0) << "the next world starts with no order under way";
  EXPECT_EQ(SIMULATION::saved_command_mode, 0);
  EXPECT_EQ(SIMULATION::command_input_state, 0);
  EXPECT_EQ(SIMULATION::selection_flags, 0u);

  // The lists must match exactly, so a missing, repeated or swapped step fails. The player's
  // observers are detached before its item sets are emptied, the region follows, and the scene
  // goes last.
  EXPECT_EQ(events, (std::vector<std::string>{"removal queue notified", "selection notified", "local player detached",
                                              "ready items notified", "backpack notified", "offered items notified",
                                              "region detached", "ClearScene"}));
  for (KV_SET* set : {&SIMULATION::tracked, &SIMULATION::removal_queue, &SIMULATION::nerve_center_set,
                      &SIMULATION::selection, &SIMULATION::repair_set})
    EXPECT_TRUE(set->IsEmpty());
  EXPECT_FALSE(SIMULATION::pointer_object);
  EXPECT_FALSE(SIMULATION::build_proxy);
  EXPECT_FALSE(SIMULATION::relocation_proxy);
  EXPECT_EQ(SIMULATION::grid.GetSquare(10, 20), 0);
  EXPECT_TRUE(SIMULATION::pathfinder.IsIdle());
  EXPECT_FALSE(SIMULATION::local_player);
  EXPECT_FALSE(SIMULATION::current_region);
  EXPECT_TRUE(camp->objects.IsEmpty()) << "every object left the region";
  for (KV_SET* set : {&avatar->_ready_items, &avatar->_backpack, &avatar->_offered_items})
    EXPECT_TRUE(set->IsEmpty());
  EXPECT_EQ(SIMULATION::terrain, nullptr);

  EXPECT_EQ(SIMULATION::user_name, "ann");
  EXPECT_EQ(SIMULATION::password, "secret");
  EXPECT_EQ(SIMULATION::manager_key.length, 2);
  EXPECT_EQ(SIMULATION::manager_addresses.size(), 1u);
  EXPECT_TRUE(SIMULATION::manager_up);

  // Clear keeps these on purpose, so the fixture's own Clear would not remove them either and they
  // would reach the next test.
  SIMULATION::user_name.clear();
  SIMULATION::password.clear();
  SIMULATION::manager_key = SIMULATION_KEY{};
  SIMULATION::manager_addresses.clear();
  SIMULATION::manager_up = false;
}

// Objects outside the region's set that hold each other: a building among its own contents, a
// ring of two rovers carrying each other, an item holding itself. Only their cycles keep them in
// the dictionary; the teardown lets every one go.
TEST_F(SimulationTest, ClearReleasesObjectsKeptOnlyByReferenceCycles) {
  OBJECT_FACTORY factory;
  factory.Register(OBJECT_TYPE_REGION, []() -> KV_OBJECT_BASE* { return new KV_REGION; });
  factory.Register(OBJECT_TYPE_BUILDING, []() -> KV_OBJECT_BASE* { return new KV_BUILDING; });
  factory.Register(OBJECT_TYPE_ROVER, []() -> KV_OBJECT_BASE* { return new KV_ROVER; });
  factory.Register(OBJECT_TYPE_GEAR, []() -> KV_OBJECT_BASE* { return new KV_CONTENT_ITEM; });
  // A dictionary of its own makes the counts exact, since it holds nothing but the five objects
  // created here.
  OBJECT_DICTIONARY dictionary(&factory);
  {
    // The inner block ends the life of the local references. After it the region is held by
    // current_region, and the other four objects only by one another or by themselves.
    SIMULATION::current_region = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_REGION, 77));
    KV_REFERENCE building = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 1));
    dynamic_cast<KV_BUILDING&>(*building.Get())._contents.Insert(building);
    KV_REFERENCE a = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 2));
    KV_REFERENCE b = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 3));
    dynamic_cast<KV_ROVER&>(*a.Get()).containedItems.Insert(b);
    dynamic_cast<KV_ROVER&>(*b.Get()).containedItems.Insert(a);
    KV_REFERENCE item = dictionary.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_GEAR, 4));
    dynamic_cast<KV_CONTENT_ITEM&>(*item.Get()).contents.Insert(item);
  }
  // The five are the region, the building, the two rovers and the item. The check proves that the
  // cycles really hold before Clear is asked to break them.
  ASSERT_EQ(dictionary.Count(), 5u) << "the cycles keep the four objects without outside references";
  SIMULATION::Clear();
  // Zero includes the region, so Clear has to let go of current_region as well as break the
  // cycles.
  EXPECT_EQ(dictionary.Count(), 0u);
}

TEST_F(SimulationTest, IsInWorldNeedsAResolvedPlayerAndRegion) {
  struct Case {
    bool player, player_resolved, region, region_resolved, in_world;
  };
  // The rows run from neither object, through one missing or not yet resolved, to both resolved,
  // and only the last counts as being in the world.
  const Case cases[] = {
      {false, false, false, false, false}, {true, true, false, false, false}, {false, false, true, true, false},
      {true, false, true, true, false},    {true, true, true, false, false},  {true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SIMULATION::local_player = c.player ? Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1), c.player_resolved) : nullptr;
    SIMULATION::current_region = c.region ? Make(KV_OBJECT_ID(OBJECT_TYPE_REGION, 5), c.region_resolved) : nullptr;
    EXPECT_EQ(SIMULATION::IsInWorld(), c.in_world)
        << c.player << c.player_resolved << c.region << c.region_resolved;
    // Both are dropped before the next row makes the same ids again with other resolved flags.
    SIMULATION::local_player = nullptr;
    SIMULATION::current_region = nullptr;
  }
}

TEST_F(SimulationTest, SpecialRegionBounds) {
  EXPECT_FALSE(IsSpecialRegion()) << "no region counts as an ordinary camp";
  struct Case {
    uint16_t type;
    uint32_t number;
    uint8_t tag;
    bool special;
  };
  // For a region with tag 0 the limit lies between 1000000, still ordinary, and 1000001. Any of
  // the tags tried above 0 makes a region special even with a low number. A modifier or a gear is
  // special with number 1 and tag 0, while a rover is not.
  const Case cases[] = {
      {OBJECT_TYPE_REGION, 1000000, 0, false}, {OBJECT_TYPE_REGION, 1000001, 0, true},
      {OBJECT_TYPE_REGION, 1, 0, false},       {OBJECT_TYPE_REGION, 1, 1, true},
      {OBJECT_TYPE_REGION, 999999, 15, true},  {OBJECT_TYPE_MODIFIER, 1, 0, true},
      {OBJECT_TYPE_GEAR, 1, 0, true},          {OBJECT_TYPE_ROVER, 1, 0, false},
  };
  for (const Case& c : cases) {
    SIMULATION::current_region = Make(KV_OBJECT_ID(c.type, c.number, c.tag));
    // A uint8_t would be printed as a character, so the tag is turned into an int for the message.
    EXPECT_EQ(IsSpecialRegion(), c.special) << c.type << " " << c.number << " tag " << int{c.tag};
    SIMULATION::current_region = nullptr;
  }
}

TEST_F(SimulationTest, ClockOffsetAndGameHourFollowTheInjectedClock) {
  std::time_t now = 1800000000;
  SIMULATION::calendar_clock = [&now] { return now; };
  // The offset must turn the current clock reading into 4000, the difference between 5000 and
  // 1000. The last two arguments leave no trace in the result. The value of -1799996000 still fits
  // in 32 signed bits.
  SetClockOffset(1000, 5000, 77, 88);
  EXPECT_EQ(SIMULATION::clock_offset, static_cast<int32_t>(4000 - 1800000000));

  // Game time is local time + offset = 4000 s: day second 4000, hour 33.
  EXPECT_EQ(GetGameHour(), 33);
  now += 12000;
  EXPECT_EQ(GetGameHour(), 33) << "a game day lasts 12,000 seconds";
  now += 79;  // game second 4079
  EXPECT_EQ(GetGameHour(), 33);
  now += 1;  // 4080 = 34 x 120
  EXPECT_EQ(GetGameHour(), 34);
  // This moves the day second from 4080 to 11999, and 11999 / 120 rounds down to 99. One second
  // more completes the 12,000 and the hour wraps to 0.
  now += 11999 - 4080;  // the last second of the game day
  EXPECT_EQ(GetGameHour(), 99);
  now += 1;
  EXPECT_EQ(GetGameHour(), 0);
}

TEST_F(SimulationTest, IsANewbieOnIsWrittenAsTheStringOneAndReadBackAsSet) {
  char pattern[] = "/tmp/korvan_newbie_XXXXXX";
  const std::string root = mkdtemp(pattern);
  // Points the registry at a new temporary directory, so the test neither reads nor changes the
  // values of the user who runs it.
  setenv("KORVAN_HOME", root.c_str(), 1);
  newbie_flag = false;
  ReadNewbieFlag();
  EXPECT_FALSE(newbie_flag) << "no value yet";
  KV_WriteIsANewbieOn();
  ReadNewbieFlag();
  EXPECT_TRUE(newbie_flag) << "the start-up's own string value reads as set";
  // With "0" stored the value exists but must read as not set, so the flag follows the text and
  // not the mere presence of a value.
  platform::registry_set_string(platform::RegistryRoot::LocalMachine, "Software\\Halvorn\\Korvan", "IsANewbieOn",
                                "0");
  ReadNewbieFlag();
  EXPECT_FALSE(newbie_flag);
  KV_WriteIsANewbieOn();
  std::string value;
  EXPECT_TRUE(platform::registry_get_string(platform::RegistryRoot::LocalMachine, "Software\\Halvorn\\Korvan",
                                            "IsANewbieOn", value));
  EXPECT_EQ(value, "1");
  // Looks into the file itself to show that the value was written below the temporary directory.
  std::ifstream in(root + "/registry");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("IsANewbieOn"), std::string::npos);
  newbie_flag = false;
  // The variable belongs to the whole process, so it is removed before the directory it names is
  // deleted.
  unsetenv("KORVAN_HOME");
  std::filesystem::remove_all(root);
}

}  // namespace

namespace {

// Lookups that may create an object need a creator for its type, so the factories are registered
// before each test and freed after it.
class MessageObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { KV_RegisterObjectFactories(); }
  void TearDown() override { KV_FreeObjectFactories(); }
};

TEST_F(MessageObjectTest, IdsWithoutACreatorOrOfAnotherClassAreRefused) {
  test_support::LogCapture log;
  struct Case {
    KV_OBJECT_ID id;
    bool made;
  };
  const Case cases[] = {
      {KV_OBJECT_ID(OBJECT_TYPE_VIEW, 3), false},     {KV_OBJECT_ID(OBJECT_TYPE_VISITOR, 3), false},
      {KV_OBJECT_ID(), false},                        {KV_OBJECT_ID(OBJECT_TYPE_LOCAL, 3), false},
      {KV_OBJECT_ID(OBJECT_TYPE_BEHAVIOR, 3), false}, {KV_OBJECT_ID(OBJECT_TYPE_ROVER, 3), true},
  };
  for (const Case& c : cases) {
    KV_REFERENCE found = FindMessageObject(c.id, true);
    EXPECT_EQ(static_cast<bool>(found), c.made) << ToString(c.id);
    // The log keeps the lines of earlier rows, so the search includes the row's full id. A refusal
    // must be logged exactly when no object was made.
    EXPECT_EQ(log.Contains("ERROR: refused object " + ToString(c.id)), !c.made) << ToString(c.id);
  }
  EXPECT_FALSE(FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 4), false)) << "Find never creates";

  // This reference keeps the rover alive, so the lookups below, which may not create, can find it.
  KV_REFERENCE rover = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 5), true);
  EXPECT_FALSE(FindMessageObjectOf<KV_REGION>(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 5), false));
  EXPECT_TRUE(log.Contains("ERROR: refused object ID(rover:5) named by a message: of another class"));
  // The rover is accepted as a KV_JITTER, so the lookup tests the object's class, base classes
  // included, and does not demand an exact type.
  EXPECT_TRUE(FindMessageObjectOf<KV_JITTER>(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 5), false));
}

}  // namespace
