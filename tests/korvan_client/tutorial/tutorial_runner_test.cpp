// The tutorial's step runner: conditions against a real region with real buildings and objects,
// announcements and the player's facts through a recording double, time through a test clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvan_client/simulation/simulation.h"
#include "korvan_client/tutorial/tutorial.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/region.h"
#include "korvan_client/tutorial_fixture.h"

namespace tutorial_test {
namespace {

using Calls = std::vector<std::string>;

// The fixture starts every test in this region and names it as the player's home. kOtherCamp
// differs from it in number alone, so it stands for a camp that is not home.
const KV_OBJECT_ID kHome(OBJECT_TYPE_REGION, 42);
const KV_OBJECT_ID kOtherCamp(OBJECT_TYPE_REGION, 43);
// The third argument goes into the upper half of the 64-bit number: the log expected further down
// shows 4294967301, which is 4294967296 + 5. The runner tells a common area from a camp by such an
// id.
const KV_OBJECT_ID kCommonArea(OBJECT_TYPE_REGION, 5, 1);

// Two kinds of test share this fixture. The first calls CheckConditions on a hand-made Step and
// looks at its result, at `armed` and at the recorded calls. The second loads a script and drives
// it with Frame. Both set the world through SIMULATION's statics, hooks_ and the current region's
// object list.
class TutorialRunner : public TutorialFixture {
 protected:
  TutorialRunner() {
    factory_.Register(OBJECT_TYPE_REGION, []() -> KV_OBJECT_BASE* { return new KV_REGION; });
    factory_.Register(OBJECT_TYPE_PLAYER, []() -> KV_OBJECT_BASE* { return new KV_PLAYER; });
    factory_.Register(OBJECT_TYPE_BUILDING, []() -> KV_OBJECT_BASE* { return new KV_BUILDING; });
    // These four types need no class of their own here: the conditions under test tell them apart
    // by the type in their id.
    for (uint16_t type : {OBJECT_TYPE_ROVER, OBJECT_TYPE_WEAPON, OBJECT_TYPE_ARMOR, OBJECT_TYPE_GEAR})
      factory_.Register(type, []() -> KV_OBJECT_BASE* { return new KV_JITTER; });
  }
  void SetUp() override {
    TutorialFixture::SetUp();
    saved_mode_ = SIMULATION::command_mode;
    saved_previous_mode_ = SIMULATION::saved_command_mode;
    // Mode 2 with previous mode 0 neither meets "move nerve" nor arms "move camp", so a test has
    // to change the mode itself before either makes progress.
    SIMULATION::command_mode = 2;
    SIMULATION::saved_command_mode = 0;
    hooks_.home = kHome;
    SIMULATION::local_player = Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 7));
    Enter(kHome);
  }
  void TearDown() override {
    // The statics and the inherited hooks_ outlive dictionary_, a member of this class, so their
    // references are dropped here while the dictionary still exists. The region is emptied before
    // current_region is cleared, because Region() finds it through that reference.
    hooks_.selected = KV_REFERENCE();
    if (KV_REGION* region = Region()) region->objects.Empty();
    SIMULATION::current_region = KV_REFERENCE();
    SIMULATION::local_player = KV_REFERENCE();
    SIMULATION::command_mode = saved_mode_;
    SIMULATION::saved_command_mode = saved_previous_mode_;
    TutorialFixture::TearDown();
  }

  // Marks the object resolved, which the conditions require of their targets. A test that wants an
  // unresolved object calls FindOrCreate directly instead.
  KV_REFERENCE Make(const KV_OBJECT_ID& id) {
    KV_REFERENCE r = dictionary_.FindOrCreate(id);
    r->SetState(KV_OBJECT_BASE::kResolved);
    return r;
  }
  // Empties the region being left before switching, since afterwards Region() would answer the new
  // one. Entering the same region again therefore gives an empty one, which the build cases rely
  // on.
  void Enter(const KV_OBJECT_ID& region) {
    if (KV_REGION* current = Region()) current->objects.Empty();
    SIMULATION::current_region = Make(region);
  }
  // Null when the current region is not a KV_REGION. The Add helpers use the result unchecked, so
  // they need a region entered first.
  static KV_REGION* Region() { return dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get()); }
  // A countdown above 0 makes a structure that is still rising; the default 0 makes a finished
  // one. `kind` is the code that Tutorial::BuildingCode gives for a name, such as 8 for
  // TransiumWell.
  KV_BUILDING* AddBuilding(uint32_t number, uint8_t kind, float countdown = 0.0f) {
    KV_REFERENCE r = Make(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, number));
    auto* building = dynamic_cast<KV_BUILDING*>(r.Get());
    building->_building_type = kind;
    building->buildTimer = countdown;
    building->built_in = 1;
    building->_HitPoints = 100;
    Region()->objects.Insert(r);
    return building;
  }
  KV_REFERENCE AddObject(uint16_t type, uint32_t number, float countdown = 0.0f) {
    KV_REFERENCE r = Make(KV_OBJECT_ID(type, number));
    AsJitter(r)->buildTimer = countdown;
    Region()->objects.Insert(r);
    return r;
  }
  static TutorialStep Step(int32_t kind, const char* argument = nullptr, uint8_t signal = 0) {
    TutorialStep step;
    step.kind = kind;
    if (argument) step.argument = argument;
    // atoi gives 0 for a name and the value for digits: "Turret" leaves 0, "3" gives 3. The voice
    // and text below are set on every step, so a missing announcement means the condition was met
    // silently, not that there was nothing to say.
    step.number = argument ? std::atoi(argument) : 0;
    step.signal = signal;
    step.voice_over = "vo";
    step.text = "say\n";
    return step;
  }
  // Runs one frame `advance` microseconds after the last.
  Calls Frame(int64_t advance = 16000) {
    // The clock moves before Update, so the frame already sees the new time. Take then hands over
    // what was recorded, and each frame's calls can be compared on their own.
    fake_now += advance;
    tutorial_->Update();
    return hooks_.Take();
  }
  // Needs a running tutorial: CurrentTutorial() is null once the last one has ended.
  size_t CurrentStep() { return tutorial_->CurrentTutorial()->current_step; }

  OBJECT_FACTORY factory_;
  // Declared after factory_, whose address it holds, so it is built later and destroyed earlier.
  OBJECT_DICTIONARY dictionary_{&factory_};
  int32_t saved_mode_ = 0;
  int32_t saved_previous_mode_ = 0;
  const Calls kAnnounced{"voice vo", "text 1 say\n"};
};

// --- conditions one by one ---

TEST_F(TutorialRunner, NoneIsAlwaysMetSilently) {
  Tutorial t(&hooks_);
  // Even without a region the step is met, and its voice and text are not played.
  SIMULATION::current_region = KV_REFERENCE();
  TutorialStep step = Step(TutorialStep::kNone);
  EXPECT_TRUE(t.CheckConditions(&step));
  EXPECT_TRUE(hooks_.Take().empty());
}

TEST_F(TutorialRunner, MoveConditions) {
  Tutorial t(&hooks_);
  // The world map counts even outside the world.
  TutorialStep map = Step(TutorialStep::kMove, "worldview");
  EXPECT_FALSE(t.CheckConditions(&map));
  hooks_.view_mode = 202;
  SIMULATION::local_player = KV_REFERENCE();
  EXPECT_TRUE(t.CheckConditions(&map));
  EXPECT_EQ(hooks_.Take(), kAnnounced);

  TutorialStep nerve = Step(TutorialStep::kMove, "nerve");
  EXPECT_FALSE(t.CheckConditions(&nerve));  // not in the world
  SIMULATION::local_player = Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 7));
  struct MODE {
    int32_t mode, previous;
    bool met;
  } modes[] = {{1, 0, true}, {5, 0, true}, {2, 0, false}, {0, 0, false}, {3, 5, true}, {3, 0, false}, {3, 1, true}};
  // Modes 1 and 5 meet the step directly. Mode 3 is judged by the mode before it: 3 after 5 or 1
  // is met, 3 after 0 is not.
  for (const MODE& m : modes) {
    SCOPED_TRACE(std::to_string(m.mode) + "/" + std::to_string(m.previous));
    SIMULATION::command_mode = m.mode;
    SIMULATION::saved_command_mode = m.previous;
    EXPECT_EQ(t.CheckConditions(&nerve), m.met);
  }
  // Drops what the met cases announced.
  hooks_.Take();

  TutorialStep elsewhere = Step(TutorialStep::kMove, "moon");
  EXPECT_FALSE(t.CheckConditions(&elsewhere));
}

// Camp: first the command mode 0 arms it, then being home without a land deed meets it.
TEST_F(TutorialRunner, MoveCampHasTwoPhases) {
  Tutorial t(&hooks_);
  TutorialStep camp = Step(TutorialStep::kMove, "camp");
  SIMULATION::command_mode = 2;
  EXPECT_FALSE(t.CheckConditions(&camp));
  EXPECT_EQ(camp.armed, 0);
  // The player is already home without a deed, yet this check just arms the step: one call never
  // passes both phases.
  SIMULATION::command_mode = 0;
  EXPECT_FALSE(t.CheckConditions(&camp));
  EXPECT_EQ(camp.armed, 1);
  hooks_.land_deed = 1;
  EXPECT_FALSE(t.CheckConditions(&camp));
  hooks_.land_deed = 0;
  // A failed second phase leaves the step armed, so coming home later is enough to meet it.
  Enter(kOtherCamp);
  EXPECT_FALSE(t.CheckConditions(&camp));
  Enter(kHome);
  EXPECT_TRUE(t.CheckConditions(&camp));
  EXPECT_EQ(camp.armed, 0);
  EXPECT_EQ(hooks_.Take(), kAnnounced);
}

TEST_F(TutorialRunner, BuildAnnouncesRisingStructuresAndNamedBuildings) {
  Tutorial t(&hooks_);
  // A step is announced when the structure is still rising, or when a wait (signal 0) names a
  // particular building. A finished well is thus announced for a wait but silent for a signal, and
  // a finished "Building" is silent even for a wait.
  struct CASE {
    const char* argument;
    uint8_t signal;
    float countdown;
    bool announced;
  } cases[] = {
      {"TransiumWell", 0, 5.0f, true},  {"TransiumWell", 0, 0.0f, true}, {"transiumwell", 1, 0.0f, false},
      {"TransiumWell", 1, 5.0f, true},  {"Building", 0, 5.0f, true},     {"Building", 0, 0.0f, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + " " + std::to_string(c.signal) + " " + std::to_string(c.countdown));
    Enter(kHome);
    TutorialStep build = Step(TutorialStep::kBuild, c.argument, c.signal);
    // Armed by hand so that the check below can show that meeting the step clears it.
    build.armed = 1;
    EXPECT_FALSE(t.CheckConditions(&build));  // nothing built yet
    AddBuilding(100, 8, c.countdown);
    EXPECT_TRUE(t.CheckConditions(&build));
    EXPECT_EQ(build.armed, 0);
    EXPECT_EQ(hooks_.Take(), c.announced ? kAnnounced : Calls{});
  }
  // Another kind, an unresolved target, an unknown name and a number are not met.
  Enter(kHome);
  // Kind 9 is not the well's 8. The pending building has the right kind but is not resolved, so
  // its state alone must rule it out.
  AddBuilding(101, 9);
  KV_REFERENCE pending = dictionary_.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 102));
  dynamic_cast<KV_BUILDING*>(pending.Get())->_building_type = 8;
  Region()->objects.Insert(pending);
  // "101" is also the number of a building in the region, which shows that a numeric argument is
  // not matched against object numbers.
  for (const char* argument : {"TransiumWell", "Shed", "101"}) {
    TutorialStep build = Step(TutorialStep::kBuild, argument);
    EXPECT_FALSE(t.CheckConditions(&build)) << argument;
  }
}

// Live announces a structure that finishes after the step was first checked, and passes over a
// finished one silently.
TEST_F(TutorialRunner, LiveWaitsForTheStructureToFinish) {
  Tutorial t(&hooks_);
  TutorialStep live = Step(TutorialStep::kLive, "Turret");
  EXPECT_FALSE(t.CheckConditions(&live));
  KV_BUILDING* turret = AddBuilding(200, 10, 4.0f);
  EXPECT_FALSE(t.CheckConditions(&live));
  EXPECT_EQ(live.armed, 1);
  // The countdown may run past zero; a negative value counts as finished just as 0 does.
  turret->buildTimer = -0.5f;
  EXPECT_TRUE(t.CheckConditions(&live));
  EXPECT_EQ(live.armed, 0);
  EXPECT_EQ(hooks_.Take(), kAnnounced);

  // A fresh step has never seen the turret rising, so it is not armed and passes without a word.
  // "Building" accepts the turret although it names no kind.
  TutorialStep finished = Step(TutorialStep::kLive, "Building");
  EXPECT_TRUE(t.CheckConditions(&finished));
  EXPECT_TRUE(hooks_.Take().empty());
}

TEST_F(TutorialRunner, StowLooksIntoTheCampsStores) {
  Tutorial t(&hooks_);
  TutorialStep stow = Step(TutorialStep::kStow, "Weapon");
  // Kinds 1 and 6 are searched as stores, kind 11 is not. The same gun is put into each in turn,
  // so the building alone decides the result.
  KV_BUILDING* nerve = AddBuilding(300, 1);
  KV_BUILDING* warehouse = AddBuilding(301, 6);
  KV_BUILDING* wall = AddBuilding(302, 11);
  KV_REFERENCE gun = Make(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 900));
  wall->_contents.Insert(gun);
  EXPECT_FALSE(t.CheckConditions(&stow));  // a wall is no store
  warehouse->_contents.Insert(gun);
  EXPECT_TRUE(t.CheckConditions(&stow));
  EXPECT_EQ(hooks_.Take(), kAnnounced);
  // Without this the gun in the warehouse would still meet the step and hide what the nerve center
  // holds.
  warehouse->_contents.Empty();
  nerve->_contents.Insert(Make(KV_OBJECT_ID(OBJECT_TYPE_ARMOR, 901)));
  EXPECT_FALSE(t.CheckConditions(&stow));
  nerve->_contents.Insert(gun);
  EXPECT_TRUE(t.CheckConditions(&stow));

  // A building kind is compared too: a stored turret is no wall.
  KV_REFERENCE kit = Make(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 310));
  dynamic_cast<KV_BUILDING*>(kit.Get())->_building_type = 10;
  nerve->_contents.Insert(kit);
  TutorialStep wall_kit = Step(TutorialStep::kStow, "Wall");
  EXPECT_FALSE(t.CheckConditions(&wall_kit));
  TutorialStep turret_kit = Step(TutorialStep::kStow, "Turret");
  EXPECT_TRUE(t.CheckConditions(&turret_kit));
  // TearDown empties the region's list but not what the buildings themselves contain.
  nerve->_contents.Empty();
  wall->_contents.Empty();
}

TEST_F(TutorialRunner, DelayCountsFromItsFirstCheck) {
  Tutorial t(&hooks_);
  TutorialStep delay = Step(TutorialStep::kDelay, "3");
  const int64_t start = fake_now;
  EXPECT_FALSE(t.CheckConditions(&delay));
  EXPECT_EQ(delay.armed, 1);
  // The argument is in seconds and the clock in microseconds. The delay must be exceeded: 3000000
  // after the first check is not enough, 3000001 is.
  fake_now = start + 3000000;
  EXPECT_FALSE(t.CheckConditions(&delay));
  fake_now = start + 3000001;
  EXPECT_TRUE(t.CheckConditions(&delay));
  EXPECT_EQ(delay.armed, 0);
  EXPECT_EQ(hooks_.Take(), kAnnounced);
}

TEST_F(TutorialRunner, SelectComparesTypeAndKind) {
  Tutorial t(&hooks_);
  TutorialStep wanted = Step(TutorialStep::kSelect, "RoverYard");
  EXPECT_FALSE(t.CheckConditions(&wanted));
  hooks_.selected = Make(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 400));
  // Kind 6 is a building but not the wanted one; RoverYard is 5.
  dynamic_cast<KV_BUILDING*>(hooks_.selected.Get())->_building_type = 6;
  EXPECT_FALSE(t.CheckConditions(&wanted));
  dynamic_cast<KV_BUILDING*>(hooks_.selected.Get())->_building_type = 5;
  EXPECT_TRUE(t.CheckConditions(&wanted));
  EXPECT_EQ(hooks_.Take(), kAnnounced);
  // "Rover" is an object type, so the selected rover yard, a building, does not meet it.
  TutorialStep rover = Step(TutorialStep::kSelect, "Rover");
  EXPECT_FALSE(t.CheckConditions(&rover));
  hooks_.selected = Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 401));
  EXPECT_TRUE(t.CheckConditions(&rover));
  hooks_.selected = dictionary_.FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 402));  // not resolved
  EXPECT_FALSE(t.CheckConditions(&rover));
}

TEST_F(TutorialRunner, EnableLandDeedAndCorporateDefense) {
  Tutorial t(&hooks_);
  TutorialStep deed = Step(TutorialStep::kEnable, "LandDeed");
  EXPECT_FALSE(t.CheckConditions(&deed));  // no deed
  hooks_.land_deed = 1;
  EXPECT_FALSE(t.CheckConditions(&deed));  // home is a camp
  EXPECT_TRUE(log_.Contains("TUTORIAL: LandDeed true, checking region: 42"));
  // Standing in a common area is not enough: home is still camp 42, and both must be common areas.
  Enter(kCommonArea);
  EXPECT_FALSE(t.CheckConditions(&deed));
  EXPECT_TRUE(log_.Contains("TUTORIAL: LandDeed true, checking region: 4294967301"));
  EXPECT_TRUE(log_.Contains("TUTORIAL: Region is a common area, checking home: 42"));
  hooks_.home = kCommonArea;
  EXPECT_TRUE(t.CheckConditions(&deed));
  EXPECT_TRUE(hooks_.Take().empty());  // enable steps are never announced

  TutorialStep defense = Step(TutorialStep::kEnable, "CorporateDefense");
  EXPECT_FALSE(t.CheckConditions(&defense));  // a common area
  Enter(kHome);
  EXPECT_TRUE(t.CheckConditions(&defense));
  hooks_.newbie = 0;
  EXPECT_FALSE(t.CheckConditions(&defense));
  hooks_.newbie = 1;
  // Kind 12. Once it stands, the defense condition fails even for a newbie in a camp.
  AddBuilding(500, 12);  // a finished teleport matrix
  EXPECT_FALSE(t.CheckConditions(&defense));
  TutorialStep other = Step(TutorialStep::kEnable, "Flying");
  EXPECT_FALSE(t.CheckConditions(&other));
  EXPECT_TRUE(hooks_.Take().empty());
}

// --- the runner ---

TEST_F(TutorialRunner, FirstSilentStepIsHeardOnlyInTheReminder) {
  WriteText("hi.txt", "x");
  Load(R"(kv_add_tutorial T {{wait hello {{voiceover vo} {text hi.txt}}} {wait map {{move worldview}}}})");
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(CurrentStep(), 1u);
  EXPECT_EQ(Saved("CurrentTutorial"), "T");
  EXPECT_EQ(Saved("CurrentWait"), "map");
  // The quiet time runs from the frame that passed "hello": 29000000 + 1000000 is exactly the
  // limit, and one microsecond more brings the reminder.
  EXPECT_TRUE(Frame(29000000).empty());
  EXPECT_TRUE(Frame(1000000).empty());  // exactly 30 s: not yet
  const Calls reminder{"voice vo", "text 1 x\n"};
  EXPECT_EQ(Frame(1), reminder);
  // Each reminder starts the quiet time anew: 29999999 is short of it, and 2 more make 30000001.
  EXPECT_TRUE(Frame(29999999).empty());
  EXPECT_EQ(Frame(2), reminder);
}

TEST_F(TutorialRunner, VoiceOverHoldsTheReminderBack) {
  WriteText("go.txt", "Go.\n");
  Load("kv_add_tutorial T {{wait a {{voiceover one} {text go.txt}}} {wait b {{move nowhere}}}}");
  Frame();
  hooks_.voice_playing = true;
  // While a voice plays, each frame restarts the quiet time, so these 120 seconds do not count and
  // a full 30 must pass after it ends.
  EXPECT_TRUE(Frame(60000000).empty());
  EXPECT_TRUE(Frame(60000000).empty());
  hooks_.voice_playing = false;
  EXPECT_TRUE(Frame(30000000).empty());
  const Calls reminder{"voice one", "text 1 Go.\n"};
  EXPECT_EQ(Frame(1), reminder);
  EXPECT_EQ(Frame(30000001), reminder);
}

TEST_F(TutorialRunner, SignalsFireBesideTheWaitAndGoWhenItCompletes) {
  Load(R"(kv_add_tutorial T {
    {signal sel {{select Rover} {voiceover rover}}}
    {signal gun {{select Weapon} {voiceover gun}}}
    {wait pause {{delay 5} {voiceover done}}}
    {wait end {{move nowhere}}}
  })");
  EXPECT_TRUE(Frame().empty());
  TutorialScript* script = tutorial_->CurrentTutorial();
  // Signals do not hold the script up: the first frame arms both and goes on to the wait at index
  // 2.
  EXPECT_EQ(script->armed_signals.size(), 2u);
  EXPECT_EQ(CurrentStep(), 2u);
  hooks_.selected = Make(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 1));
  EXPECT_EQ(Frame(), (Calls{"voice rover"}));
  EXPECT_TRUE(Frame().empty());  // fired once only
  EXPECT_EQ(script->armed_signals.size(), 1u);
  // Six seconds outlast the delay of five, counted from its first check in an earlier frame.
  EXPECT_EQ(Frame(6000000), (Calls{"voice done"}));
  EXPECT_TRUE(script->armed_signals.empty());
  hooks_.selected = Make(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 2));
  EXPECT_TRUE(Frame().empty());  // the unfired signal went with the completed wait
}

TEST_F(TutorialRunner, NoProgressAwayFromHomeWithoutADeed) {
  Load("kv_add_tutorial T {{wait a {}} {wait b {}}}");
  // An empty wait is met at once, so nothing but the player's place can keep the script at step 0.
  Enter(kOtherCamp);
  Frame();
  EXPECT_EQ(CurrentStep(), 0u);
  SIMULATION::current_region = KV_REFERENCE();
  Frame();
  EXPECT_EQ(CurrentStep(), 0u);
  Enter(kOtherCamp);
  // With a deed the script moves on even in a camp that is not home.
  hooks_.land_deed = 1;
  Frame();
  EXPECT_EQ(CurrentStep(), 1u);
}

TEST_F(TutorialRunner, FailedEnableStepPassesOrSkipsTheTutorial) {
  const char* script = R"(
    kv_add_tutorial A {{enable LandDeed} {wait a1 {{move nowhere}}}}
    kv_add_tutorial B {{wait b1 {{move nowhere}}}}
  )";
  // A newbie in a fresh tutorial: passed anyway.
  Load(script);
  Frame();
  EXPECT_EQ(tutorial_->CurrentTutorial()->name, "A");
  EXPECT_EQ(CurrentStep(), 1u);

  // A newbie whose saved tutorial is another one (here one that no longer exists): skipped.
  tutorial_.reset();
  // Saved after the old tutorial is released, because its destructor writes the position too and
  // would replace this one. "Gone" matches no tutorial, so loading starts with A, whose enable
  // step then fails for want of a deed.
  SavePosition("Gone", "");
  Load(script);
  Frame();
  EXPECT_EQ(tutorial_->CurrentTutorial()->name, "B");

  // No newbie: skipped, and the saved position cleared.
  tutorial_.reset();
  SavePosition("A", "");
  Load(script);
  hooks_.newbie = 0;
  Frame();
  EXPECT_EQ(tutorial_->CurrentTutorial()->name, "B");
  EXPECT_EQ(Saved("CurrentTutorial"), "");
  // The tutorial is switched off although B has become the current one.
  EXPECT_EQ(tutorial_->enabled(), 0);
}

TEST_F(TutorialRunner, RunsTheTutorialsInTurnThenStops) {
  Load(R"(
    kv_add_tutorial A {{wait a1 {}} {signal s {{delay 2} {voiceover late}}}}
    kv_add_tutorial B {{wait b1 {{voiceover b}}}}
  )");
  EXPECT_TRUE(Frame().empty());  // a1 passes and the signal is armed
  EXPECT_TRUE(Frame().empty());  // the signal's delay starts
  EXPECT_EQ(tutorial_->CurrentTutorial()->name, "A");
  EXPECT_NE(tutorial_->reminder(), nullptr);
  // The tutorial waits for its last signal before moving on.
  EXPECT_EQ(Frame(2500000), (Calls{"voice late"}));
  EXPECT_EQ(tutorial_->CurrentTutorial()->name, "B");
  EXPECT_EQ(tutorial_->reminder(), nullptr);
  EXPECT_TRUE(Frame().empty());  // b1 met silently (kind 0)
  EXPECT_TRUE(Frame().empty());
  // With no tutorial left there is no position to keep, so the release below writes an empty name.
  EXPECT_EQ(tutorial_->CurrentTutorial(), nullptr);
  tutorial_.reset();
  EXPECT_EQ(Saved("CurrentTutorial"), "");
}

TEST_F(TutorialRunner, ResumedPositionRemindsAndIsSavedOnRelease) {
  // Must come before Load, which reads the position and resumes at "second" with "first" as the
  // reminder.
  SavePosition("T", "second");
  Load("kv_add_tutorial T {{wait first {{voiceover one}}} {wait second {{move nowhere}}}}");
  // The step before the saved one is repeated once the quiet time has passed.
  EXPECT_EQ(Frame(Tutorial::kReminderDelay + 1), (Calls{"voice one"}));
  tutorial_.reset();
  EXPECT_EQ(Saved("CurrentTutorial"), "T");
  // What is saved is the wait still to be met, not the step being repeated as the reminder.
  EXPECT_EQ(Saved("CurrentWait"), "second");
}

}  // namespace
}  // namespace tutorial_test
