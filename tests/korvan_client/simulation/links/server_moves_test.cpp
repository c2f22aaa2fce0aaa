// Objects the region server moves between holders and the ground, in a camp of the shipped world
// (the prototypes of data/ecl/world.tcl): whatever the client's own checks say of the move, every
// object ends in exactly one place, its container naming that place, its collision body filed only
// on the ground, and each holder's values its own plus what is mounted on it. A move the client's
// checks refuse leaves the object where it was.
#include <functional>
#include <string>
#include <vector>

#include "korvan_client/shipped_camp.h"

namespace {

using namespace shipped_camp;

class ServerMovesTest : public ShippedCampTest {};

// A pick-up (8) the server grants ends with the object in the picker; when the picker's own checks
// refuse it (ann's backpack is full and her blaster ready, so that a blaster goes into the
// backpack), the object stays where it was: with bob, ready or carried, or on the ground.
TEST_F(ServerMovesTest, APickUpThePickersChecksRefuseLeavesTheObjectWhereItWas) {
  const struct {
    const char* name;
    std::vector<std::string> before;  // messages that set the case up
    std::string pickup;
    WIRE_ID moved;
    KV_OBJECT_ID holder;
    bool installed, refused;
  } cases[] = {
      {"bob readies the camp's blaster he picks up", {}, MESSAGE(8).Id(kOtherWire).Id(kLooseWire).U8(0), kLooseWire,
       kOtherGhost, true, false},
      {"ann picks up the blaster bob holds ready", {MESSAGE(8).Id(kOtherWire).Id(kLooseWire).U8(0)},
       MESSAGE(8).Id(kPlayerWire).Id(kLooseWire).U8(0), kLooseWire, kOtherGhost, true, true},
      {"ann picks up the blaster bob carries",
       {MESSAGE(8).Id(kOtherWire).Id(kLooseWire).U8(0), MESSAGE(8).Id(kOtherWire).Id(kOwnLooseWire).U8(0)},
       MESSAGE(8).Id(kPlayerWire).Id(kOwnLooseWire).U8(0), kOwnLooseWire, kOtherGhost, false, true},
      {"ann picks up a blaster lying in the camp", {}, MESSAGE(8).Id(kPlayerWire).Id(kLooseWire).U8(0), kLooseWire,
       kCampId, false, true},
      {"bob picks up ann's spare blaster, which he readies", {}, MESSAGE(8).Id(kOtherWire).Id(kSpareWire).U8(0),
       kSpareWire, kOtherGhost, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    for (const std::string& message : c.before) Region(message);
    const size_t refusals = LogLines("it stays where it was").size();
    Region(c.pickup);
    ExpectIn(c.moved, c.holder, c.installed);
    ExpectEachInOnePlace();
    EXPECT_EQ(LogLines("it stays where it was").size(), refusals + (c.refused ? 1 : 0)) << "a refusal is logged";
  }
}

// A record (124), a transfer (28, 29) or a put-back (26) that names a holder whose own checks
// refuse the object leaves it where it was; a holder that takes it has it alone.
TEST_F(ServerMovesTest, ARecordOrTransferTheNamedHolderRefusesLeavesTheObjectWhereItWas) {
  const struct {
    const char* name;
    std::function<void()> before;
    std::string message;
    WIRE_ID moved;
    KV_OBJECT_ID holder;
    bool installed;
  } cases[] = {
      // Ann has no firm point left by the client's count: her spare blaster cannot be readied.
      {"a record readies ann's spare blaster", [this] {
         Player()->firmpoints = 0;
         counted_by_hand = kPlayer;
       },
       NewContents(kPlayerWire, {{kSpareWire, Blaster(kPlayerWire, kPlayerWire, 1)}}), kSpareWire, kPlayer, false},
      // An avatar installs no modifier itself (its test answers 23).
      {"a record installs the blaster's modifier on ann", nullptr,
       NewContents(kPlayerWire, {{kInstalledWire, Modifier(kPlayerWire, kPlayerWire, 1)}}), kInstalledWire,
       Id(kOwnLooseWire), true},
      {"a record installs a loose modifier on ann", nullptr,
       NewContents(kPlayerWire, {{kLooseModifierWire, Modifier(kPlayerWire, kPlayerWire, 1)}}), kLooseModifierWire,
       kCampId, false},
      {"a record puts bob's blaster in ann's full backpack",
       [] { Region(MESSAGE(8).Id(kOtherWire).Id(kLooseWire).U8(0)); },
       NewContents(kPlayerWire, {{kLooseWire, Blaster(kPlayerWire, kPlayerWire)}}), kLooseWire, kOtherGhost, true},
      {"a record puts ann's spare blaster in bob's backpack", nullptr,
       NewContents(kOtherWire, {{kSpareWire, Blaster(kOtherWire, kOtherWire)}}), kSpareWire, kOtherGhost, false},
      {"bob is handed ann's blaster while his backpack is full",
       [this] {
         Bob()->_transium = 1000;
         Bob()->BackpackLoad();
       },
       MESSAGE(28).U8(0).Id(kOtherWire).Id(kSpareWire), kSpareWire, kPlayer, false},
      {"bob readies ann's blaster without a firm point", [this] {
         Bob()->firmpoints = 0;
         counted_by_hand = kOtherGhost;
       },
       MESSAGE(29).U8(0).Id(kOtherWire).Id(kWeaponWire), kWeaponWire, kPlayer, true},
      {"ann is handed the blaster bob holds ready",
       [] { Region(MESSAGE(8).Id(kOtherWire).Id(kLooseWire).U8(0)); },
       MESSAGE(28).U8(0).Id(kPlayerWire).Id(kLooseWire), kLooseWire, kOtherGhost, true},
      {"bob is handed ann's ready blaster", nullptr, MESSAGE(28).U8(0).Id(kOtherWire).Id(kWeaponWire), kWeaponWire,
       kOtherGhost, false},
      // Her backpack is full: the blaster she puts back stays ready.
      {"ann puts her ready blaster back", nullptr, MESSAGE(26).U8(0).Id(kPlayerWire).Id(kWeaponWire), kWeaponWire,
       kPlayer, true},
      {"ann puts back a blaster bob holds ready",
       [] { Region(MESSAGE(8).Id(kOtherWire).Id(kLooseWire).U8(0)); },
       MESSAGE(26).U8(0).Id(kPlayerWire).Id(kLooseWire), kLooseWire, kOtherGhost, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    if (c.before) c.before();
    Region(c.message);
    ExpectIn(c.moved, c.holder, c.installed);
    ExpectEachInOnePlace();
  }
  // The modifier refused by ann lies on the ground again: nothing is wrong with its holder's load.
  EXPECT_TRUE(LogLines("Container not resolved on attempt to clean up bulk").empty());
}

// A record naming as the holder of a blaster lying in the camp an object the blaster holds (its
// own modifier), one that names the other in the same message, or one not known yet, leaves it on
// the ground with the camp as its holder: a dismantle of it is one of an object of the region (37),
// and a transfer of it to bob finds no holder to take it from.
TEST_F(ServerMovesTest, ARecordNamingARingOrUnknownHolderLeavesTheObjectOnTheGround) {
  const struct {
    const char* name;
    std::vector<RECORD> records;
  } cases[] = {
      {"its own modifier", {{kOwnLooseWire, Blaster(kInstalledWire, kPlayerWire, 0, {kInstalledWire})}}},
      {"its modifier naming it in turn",
       {{kOwnLooseWire, Blaster(kInstalledWire, kPlayerWire, 0, {kInstalledWire})},
        {kInstalledWire, Modifier(kOwnLooseWire, kPlayerWire, 1)}}},
      {"a holder not known yet", {{kOwnLooseWire, Blaster({OBJECT_TYPE_ROVER, 999}, kPlayerWire, 0, {kInstalledWire})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    Region(NewContents(kPlayerWire, c.records));
    ExpectIn(kOwnLooseWire, kCampId, false);
    ExpectEachInOnePlace();
    Region(MESSAGE(28).U8(0).Id(kOtherWire).Id(kOwnLooseWire));
    ExpectIn(kOwnLooseWire, kCampId, false);
    ExpectEachInOnePlace();
    region_->sent.clear();
    SIMULATION::Dismantle(Object(Id(kOwnLooseWire)));
    const std::vector<std::string> sent = Sent(*region_);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::string(MESSAGE(37).Id(kPlayerWire).Id(kOwnLooseWire))) << "a dismantle of an object of the region";
  }
}

// Rings that close one after another as their objects fall back to where they lay: ann's rover,
// stored in her yard, carries her blaster with its modifier installed; one message's records name
// the blaster's holder its modifier (a ring), the rover's the blaster (a ring once the blaster
// falls back into the rover), the yard's the rover (a ring once the rover falls back into the yard).
// Everything tied to those rings stays where it was, the same message again changes nothing, and
// a record of the same message that names no ring (ann's spare blaster onto the ground) moves its
// object as ever. The yard also stored the camp's loose blaster, which its record now lists among
// what it installs: left out of what the yard stores, it has no place where it lay, and takes the
// one the list gives it. (It went with the message, and the same message again brought it back,
// waiting for its data.)
TEST_F(ServerMovesTest, RingsClosingOneAfterAnotherLeaveWhatTheyTieWhereItWas) {
  ROVER_DATA rover;
  rover.base = ItemBase(kRoverModel, kYardWire, kPlayerWire);
  rover.contained = {kOwnLooseWire};
  Region(NewContents(kPlayerWire, {{kYardWire, Yard({kRoverWire, kLooseWire})}, {kRoverWire, rover.Bytes()}}));
  ExpectIn(kRoverWire, Id(kYardWire), false);
  ExpectIn(kLooseWire, Id(kYardWire), false);
  ExpectIn(kOwnLooseWire, Id(kRoverWire), false);
  ExpectIn(kInstalledWire, Id(kOwnLooseWire), true);

  rover.base.container = kOwnLooseWire;
  BUILDING_DATA yard;
  yard.base = ItemBase(kYardModel, kRoverWire, kPlayerWire);
  yard.base.position[0] = 10000;
  yard.contents = {kRoverWire};
  yard.embedded = {kLooseWire};
  const std::string message =
      NewContents(kPlayerWire, {{kOwnLooseWire, Blaster(kInstalledWire, kPlayerWire, 1, {kInstalledWire})},
                                {kInstalledWire, Modifier(kOwnLooseWire, kPlayerWire, 1)},
                                {kRoverWire, rover.Bytes()},
                                {kYardWire, yard.Bytes()},
                                {kSpareWire, Blaster(kRegionWire, kPlayerWire)}});
  for (int round = 0; round < 2; ++round) {
    Region(message);
    ExpectIn(kYardWire, kCampId, false);
    ExpectIn(kRoverWire, Id(kYardWire), false);
    ExpectIn(kOwnLooseWire, Id(kRoverWire), false);
    ExpectIn(kInstalledWire, Id(kOwnLooseWire), true);
    ExpectIn(kSpareWire, kCampId, false);
    ExpectIn(kLooseWire, Id(kYardWire), true);
    ExpectEachInOnePlace();
  }
  EXPECT_FALSE(LogLines("close ring after ring").empty());
}

// A ring that a record closes opens where the record names: ann's rover lies installed in her rover
// yard (bad data the yard's list gave), and the yard's record then names the rover as its holder
// while its list moves the rover to what it stores. The yard stays on the ground and the rover lies
// where the yard's list puts it; the same message again changes nothing. (The rover went with the
// message, and the same message again brought it back, waiting for its data.)
TEST_F(ServerMovesTest, ARingARecordClosesLeavesWhatAListPlacesWhereTheListPutsIt) {
  BUILDING_DATA yard;
  yard.base = ItemBase(kYardModel, kRegionWire, kPlayerWire);
  yard.base.position[0] = 10000;
  yard.embedded = {kRoverWire};
  Region(NewContents(kPlayerWire, {{kYardWire, yard.Bytes()}}));
  ExpectIn(kRoverWire, Id(kYardWire), true);

  yard.base.container = kRoverWire;
  yard.embedded.clear();
  yard.contents = {kRoverWire};
  const std::string message = NewContents(kPlayerWire, {{kYardWire, yard.Bytes()}});
  for (int round = 0; round < 2; ++round) {
    Region(message);
    ExpectIn(kYardWire, kCampId, false);
    ExpectIn(kRoverWire, Id(kYardWire), false);
    ExpectEachInOnePlace();
  }
}

// A holder that goes with the message takes along nothing the message put in it. A rover new to the
// client names ann, whose backpack is full, as its holder, and falls to the list of a blaster new
// to the client that has it installed; that blaster's own record names the rover, which it holds,
// so it finds no place and goes with the message, the rover with it. Ann's spare blaster, its
// record naming the rover as the host it is installed on, had gone into the rover and was lost
// with it: it stays in her backpack.
TEST_F(ServerMovesTest, AnObjectTheMessagePutsInAHolderThatGoesWithItStaysWhereItWas) {
  const WIRE_ID rover{OBJECT_TYPE_ROVER, 890}, blaster{OBJECT_TYPE_WEAPON, 891};
  Region(NewContents(kPlayerWire, {{rover, Rover(kPlayerWire, kPlayerWire, 1)},
                                   {blaster, Blaster(rover, kPlayerWire, 0, {rover})},
                                   {kSpareWire, Blaster(rover, kPlayerWire, 1)}}));
  EXPECT_FALSE(object_dictionary->Find(Id(rover)));
  EXPECT_FALSE(object_dictionary->Find(Id(blaster)));
  ExpectIn(kSpareWire, kPlayer, false);
  ExpectEachInOnePlace();
}

// A blaster new to the client whose record names itself as its holder (or the modifier it lists,
// which names it in turn) enters no holder: it stands on the camp's ground, where the player's
// spare blaster handed to it (28) still is in the world, rather than in a holder that lies nowhere.
TEST_F(ServerMovesTest, ANewObjectWhoseRecordNamesARingOfHoldersStandsOnTheGround) {
  const WIRE_ID fresh{OBJECT_TYPE_WEAPON, 880}, fresh_modifier{OBJECT_TYPE_MODIFIER, 881};
  const struct {
    const char* name;
    std::vector<RECORD> records;
  } cases[] = {
      {"naming itself", {{fresh, Blaster(fresh, kPlayerWire)}}},
      {"naming its modifier, which names it",
       {{fresh, Blaster(fresh_modifier, kPlayerWire, 0, {fresh_modifier})}, {fresh_modifier, Modifier(fresh, kPlayerWire, 1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    Region(NewContents(kPlayerWire, c.records));
    ASSERT_NE(Jitter(fresh), nullptr);
    ExpectIn(fresh, kCampId, false);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(fresh)));
    ExpectEachInOnePlace();
    Region(MESSAGE(28).U8(0).Id(fresh).Id(kSpareWire));
    EXPECT_EQ(test_support::PlacesFault(*CurrentRegion(), {Id(fresh), Id(kSpareWire), Id(fresh_modifier)}), "");
  }
}

// A rover or a building kit that a record names into a holder leaves the ground once the holder has
// it, as a blaster of the same message does; one the holder refuses (ann's backpack is full) lies
// on the ground still.
TEST_F(ServerMovesTest, ARoverOrBuildingARecordTakesOffTheGroundLeavesIt) {
  Region(NewContents(kOtherWire, {{kKitWire, Kit(kOtherWire, kOtherWire)},
                                  {kRoverKitWire, Rover(kOtherWire, kOtherWire, 0)},
                                  {kLooseWire, Blaster(kOtherWire, kOtherWire)}}));
  ExpectIn(kKitWire, kOtherGhost, false);
  ExpectIn(kRoverKitWire, kOtherGhost, false);
  ExpectIn(kLooseWire, kOtherGhost, false);
  EXPECT_TRUE(Bob()->_backpack.Contains(Id(kKitWire)));
  ExpectEachInOnePlace();

  Region(NewContents(kPlayerWire, {{kRoverWire, Rover(kPlayerWire, kPlayerWire, 0)}}));
  ExpectIn(kRoverWire, kCampId, false);
  ExpectEachInOnePlace();
  // Nothing installs a rover: named installed in bob, it stays where it was.
  Region(NewContents(kOtherWire, {{kRoverWire, Rover(kOtherWire, kOtherWire, 0)}}));
  ExpectIn(kRoverWire, kOtherGhost, false);
  ROVER_DATA installed;
  installed.base = ItemBase(kRoverModel, kPlayerWire, kPlayerWire, 1);
  installed.base.built = 0;
  Region(NewContents(kPlayerWire, {{kRoverWire, installed.Bytes()}}));
  ExpectIn(kRoverWire, kOtherGhost, false);
  ExpectEachInOnePlace();
}

// A built warehouse (330) that bob's backpack lists stands nowhere in the world: no collision body
// is filed for it. Put on the camp's ground, by its own record or by the region's data listing it,
// it stands there with its body filed; a record naming bob while it stands built (bob cannot carry
// a built building) leaves it standing; dismantled into a kit that bob picks up, its body is
// unfiled again.
TEST_F(ServerMovesTest, ABuiltBuildingStandsInTheWorldOnlyOnTheGround) {
  const WIRE_ID store{OBJECT_TYPE_BUILDING, 330};
  auto warehouse = [](const WIRE_ID& container, uint8_t built) {
    BUILDING_DATA data;
    data.base = ItemBase(kWarehouseModel, container, kOtherWire);
    data.base.position[0] = 20000;
    data.base.position[1] = -15000;
    data.base.built = built;
    return data.Bytes();
  };
  const struct {
    const char* name;
    std::function<void(const std::string&)> to_ground;
  } ways[] = {
      {"its record names the camp",
       [&](const std::string&) { Region(NewContents(kOtherWire, {{store, warehouse(kRegionWire, 1)}})); }},
      {"the region's data lists it", [&](const std::string& tree) { Region(tree); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Afresh(&way == ways);
    // The camp again, bob's backpack listing the built warehouse.
    TREE tree;
    tree.with_weapon = false;
    tree.player.base.model = tree.other.base.model = kAvatarModel;
    tree.other.backpack = {store};
    tree.first = {{store, warehouse(kOtherWire, 1)}};
    Region(tree.Bytes());
    auto* building = ObjectOf<KV_BUILDING>(Id(store));
    ASSERT_NE(building, nullptr);
    ASSERT_TRUE(building->IsBuilt());
    ExpectIn(store, kOtherGhost, false);
    EXPECT_FALSE(LogLines("ERROR: building is built and not contained in the region").empty());
    EXPECT_EQ(building->body.context, nullptr);
    ExpectEachInOnePlace();

    TREE listed = tree;
    listed.other.backpack.clear();
    listed.first.clear();
    listed.region.objects.push_back(store);
    way.to_ground(listed.Bytes());
    ASSERT_EQ(ObjectOf<KV_BUILDING>(Id(store)), building);
    ExpectIn(store, kCampId, false);
    EXPECT_FALSE(Bob()->_backpack.Contains(Id(store)));
    EXPECT_NE(building->body.context, nullptr);
    ExpectEachInOnePlace();

    // Bob cannot carry it built: it stands where it stood.
    Region(NewContents(kOtherWire, {{store, warehouse(kOtherWire, 1)}}));
    ExpectIn(store, kCampId, false);
    EXPECT_NE(building->body.context, nullptr);
    ExpectEachInOnePlace();

    // Dismantled into a kit that bob picks up: nothing of it is left to collide with.
    Region(NewContents(kOtherWire, {{store, warehouse(kOtherWire, 0)}}));
    ExpectIn(store, kOtherGhost, false);
    EXPECT_EQ(building->body.context, nullptr);
    ExpectEachInOnePlace();
  }
}

// A blaster's record whose list of installed objects names a warehouse, before the warehouse's own
// record puts it on the camp's ground, built or as a kit: it stands on the ground alone, the
// blaster's list letting it go, with its collision body filed there.
TEST_F(ServerMovesTest, ABuildingAListKeepsWhileItsRecordPutsItOnTheGroundStandsThereAlone) {
  const WIRE_ID store{OBJECT_TYPE_BUILDING, 331};
  for (const uint8_t built : {1, 0}) {
    SCOPED_TRACE(built ? "built" : "a kit");
    Afresh(built == 1);
    BUILDING_DATA data;
    data.base = ItemBase(kWarehouseModel, kRegionWire, kOtherWire);
    data.base.position[0] = 20000;
    data.base.built = built;
    Region(NewContents(kOtherWire, {{kLooseWire, Blaster(kRegionWire, kRegionWire, 0, {store})}, {store, data.Bytes()}}));
    auto* building = ObjectOf<KV_BUILDING>(Id(store));
    ASSERT_NE(building, nullptr);
    ExpectIn(store, kCampId, false);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(store)));
    EXPECT_FALSE(Jitter(kLooseWire)->GetContentSet()->Contains(Id(store)));
    EXPECT_NE(building->body.context, nullptr);
    ExpectEachInOnePlace();
    EXPECT_EQ(test_support::PlacesFault(*CurrentRegion(), {Id(store)}), "");
  }
}

// A dismantle-complete notice (24) for a rover or a building kit that bob carries, or for a
// building whose relocation was under way when bob took it, changes its state there but files no
// collision body: it is filed once the object's record puts it on the camp's ground.
TEST_F(ServerMovesTest, ANoticeTwentyFourForAHeldObjectFilesNoBodyUntilItStandsOnTheGround) {
  const struct {
    const char* name;
    WIRE_ID object;
    std::string on_ground;  // its record putting it on the camp's ground
    bool relocating;
    uint8_t built_after;  // the built flag the notice leaves
  } cases[] = {
      {"bob's rover kit", kRoverKitWire, Rover(kRegionWire, kOtherWire, 0), false, 0},
      {"bob's warehouse kit", kKitWire, Kit(kRegionWire, kOtherWire), false, 0},
      {"bob's warehouse on the move", kKitWire, Kit(kRegionWire, kOtherWire), true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    Region(NewContents(kOtherWire, {{kKitWire, Kit(kOtherWire, kOtherWire)}, {kRoverKitWire, Rover(kOtherWire, kOtherWire, 0)}}));
    ExpectIn(c.object, kOtherGhost, false);
    KV_JITTER* object = Jitter(c.object);
    ASSERT_EQ(object->body.context, nullptr);
    if (c.relocating) dynamic_cast<KV_BUILDING*>(object)->_relocating = 1;

    Region(MESSAGE(24).Id(c.object));
    EXPECT_EQ(object->built_in, c.built_after);
    ExpectIn(c.object, kOtherGhost, false);
    EXPECT_EQ(object->body.context, nullptr) << "held, it collides nowhere";
    EXPECT_EQ(object->GetActor(), nullptr);
    ExpectEachInOnePlace();

    Region(NewContents(kOtherWire, {{c.object, c.on_ground}}));
    ExpectIn(c.object, kCampId, false);
    EXPECT_NE(object->body.context, nullptr) << "on the ground, it is filed";
    ExpectEachInOnePlace();
  }
}

// Ann's rover's record (124) lists in its load an object new to the client whose own record names
// the camp's ground: a warehouse kit, a blaster or a rover kit. In whichever order the two records
// come, the object's own record is the server's last word about it: it stands on the ground, the
// rover's list leaving it out, and its container names the camp.
TEST_F(ServerMovesTest, AnObjectARoversListNamesWhileItsRecordNamesTheGroundStandsThere) {
  ROVER_DATA loaded;
  loaded.base = ItemBase(kRoverModel, kRegionWire, kPlayerWire);
  const struct {
    const char* name;
    RECORD object;
  } objects[] = {
      {"a warehouse kit", {{OBJECT_TYPE_BUILDING, 312}, Kit(kRegionWire, kPlayerWire)}},
      {"a blaster", {{OBJECT_TYPE_WEAPON, 606}, Blaster(kRegionWire, kPlayerWire)}},
      {"a rover kit", {{OBJECT_TYPE_ROVER, 322}, Rover(kRegionWire, kPlayerWire, 0)}},
  };
  for (const auto& o : objects) {
    for (const bool list_first : {true, false}) {
      SCOPED_TRACE(std::string(o.name) + (list_first ? ", the rover's list first" : ", its own record first"));
      Afresh(&o == objects && list_first);
      loaded.contained = {o.object.id};
      const RECORD rover{kRoverWire, loaded.Bytes()};
      Region(NewContents(kPlayerWire, list_first ? std::vector<RECORD>{rover, o.object}
                                                 : std::vector<RECORD>{o.object, rover}));
      KV_JITTER* object = Jitter(o.object.id);
      ASSERT_NE(object, nullptr);
      EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(o.object.id)));
      EXPECT_FALSE(ObjectOf<KV_ROVER>(Id(kRoverWire))->containedItems.Contains(Id(o.object.id)));
      EXPECT_EQ(object->GetContainerId(), kCampId);
      EXPECT_NE(object->body.context, nullptr) << "on the ground, it is filed";
      EXPECT_EQ(test_support::PlacesFault(*CurrentRegion(), {Id(o.object.id), Id(kRoverWire)}), "");
      ExpectEachInOnePlace();
    }
  }
}

// A message (124) whose records bring a warehouse new to the client whose own record names a holder
// the client does not have, and name it as the holder of ann's blaster lying in the camp (with
// modifier 650 in it) or of her spare blaster: the warehouse lies nowhere and goes when the message
// ends, so it takes nothing, and each blaster stays where it was, in whichever order the records
// come, the refusal logged.
TEST_F(ServerMovesTest, AHolderLyingNowhereTakesNothingAndTheObjectStaysWhereItWas) {
  const WIRE_ID store{OBJECT_TYPE_BUILDING, 313};
  BUILDING_DATA warehouse;
  warehouse.base = ItemBase(kWarehouseModel, {OBJECT_TYPE_ROVER, 998}, kPlayerWire);
  const RECORD store_record{store, warehouse.Bytes()};
  const struct {
    const char* name;
    RECORD moved;
    KV_OBJECT_ID holder;
  } cases[] = {
      {"the blaster lying in the camp", {kOwnLooseWire, Blaster(store, kPlayerWire, 0, {kInstalledWire})}, kCampId},
      {"ann's spare blaster", {kSpareWire, Blaster(store, kPlayerWire)}, kPlayer},
  };
  for (const auto& c : cases) {
    for (const bool store_first : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (store_first ? ", the warehouse's record first" : ", the blaster's first"));
      Afresh(&c == cases && store_first);
      const size_t refusals = LogLines("it stays where it was").size();
      Region(NewContents(kPlayerWire, store_first ? std::vector<RECORD>{store_record, c.moved}
                                                  : std::vector<RECORD>{c.moved, store_record}));
      EXPECT_EQ(ObjectOf<KV_BUILDING>(Id(store)), nullptr) << "the warehouse goes with the message";
      ExpectIn(c.moved.id, c.holder, false);
      ExpectEachInOnePlace();
      EXPECT_EQ(LogLines("it stays where it was").size(), refusals + 1) << "the refusal is logged";
    }
  }
  ExpectIn(kInstalledWire, Id(kOwnLooseWire), true);
}

// A warehouse new to the client whose record puts it on the camp's ground stands there, though the
// region's list does not name it, and takes what the message's records name into it, in whichever
// order they come: ann's blaster lying in the camp (with its modifier) and her spare blaster.
TEST_F(ServerMovesTest, ANewWarehouseItsRecordPutsOnTheGroundStandsThereAndTakesWhatIsNamedIntoIt) {
  const WIRE_ID store{OBJECT_TYPE_BUILDING, 313};
  BUILDING_DATA warehouse;
  warehouse.base = ItemBase(kWarehouseModel, kRegionWire, kPlayerWire);
  const RECORD store_record{store, warehouse.Bytes()};
  const std::vector<RECORD> moved{{kOwnLooseWire, Blaster(store, kPlayerWire, 0, {kInstalledWire})},
                                  {kSpareWire, Blaster(store, kPlayerWire)}};
  for (const bool store_first : {true, false}) {
    SCOPED_TRACE(store_first ? "the warehouse's record first" : "the blasters' first");
    Afresh(store_first);
    std::vector<RECORD> records = moved;
    records.insert(store_first ? records.begin() : records.end(), store_record);
    Region(NewContents(kPlayerWire, records));
    auto* standing = ObjectOf<KV_BUILDING>(Id(store));
    ASSERT_NE(standing, nullptr);
    EXPECT_TRUE(CurrentRegion()->objects.Contains(Id(store)));
    EXPECT_NE(standing->body.context, nullptr);
    ExpectIn(kOwnLooseWire, Id(store), false);
    ExpectIn(kSpareWire, Id(store), false);
    ExpectIn(kInstalledWire, Id(kOwnLooseWire), true);
    ExpectEachInOnePlace();
  }
}

// A pick-up (8) naming the local player as what her rover picks up leaves her standing in the camp.
TEST_F(ServerMovesTest, ARoverPickingUpThePlayerLeavesHerInTheCamp) {
  const bool filed = Player()->body.context != nullptr;
  Region(MESSAGE(8).Id(kRoverWire).Id(kPlayerWire).U8(0));
  EXPECT_EQ(Player()->GetContainerId(), kCampId);
  EXPECT_TRUE(CurrentRegion()->objects.Contains(kPlayer));
  EXPECT_EQ(Player()->body.context != nullptr, filed) << "her collision body stays where it was";
  EXPECT_TRUE(ObjectOf<KV_ROVER>(Id(kRoverWire))->embeddedItems.IsEmpty());
  ExpectEachInOnePlace();
}

// An object the avatar's data lists among its other objects, moved to another holder, is listed by
// the avatar no more.
TEST_F(ServerMovesTest, AnAvatarLetsGoOfTheOtherObjectsItsDataListed) {
  ASSERT_TRUE(Player()->_extra_objects.Contains(Id(kSpareWire)));
  Region(NewContents(kOtherWire, {{kSpareWire, Blaster(kOtherWire, kOtherWire)}}));
  EXPECT_FALSE(Player()->_extra_objects.Contains(Id(kSpareWire)));
  ExpectIn(kSpareWire, kOtherGhost, false);
  ExpectEachInOnePlace();
}

// A record of ann's warehouse lists all it stores again: whatever message carries it (new contents,
// an object removed with its contents released, the reply to a dismantle of the warehouse), the
// blaster it lists again is the same object, resolved in the warehouse with its modifier, not one
// freed with all it held and made anew with nothing known of it.
TEST_F(ServerMovesTest, AStoresRecordKeepsWhatItListsAgain) {
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> message;
  } cases[] = {
      {"new contents (124)", [](const std::string& store) { return NewContents(kPlayerWire, {{kStoreWire, store}}); }},
      {"an object removed, its contents released (6)",
       [](const std::string& store) {
         return std::string(MESSAGE(6).U8(1).U16(1).Id(kRoverWire).Raw(Rover(kRegionWire, kPlayerWire, 1)).Id(kStoreWire).Raw(store));
       }},
      {"the warehouse dismantled (37)",
       [](const std::string& store) { return std::string(MESSAGE(37).U16(0).Id(kStoreWire).Raw(store)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh(&c == cases);
    const KV_JITTER* stored = Jitter(kStoredWire);
    const KV_JITTER* installed = Jitter(kStoredModifierWire);
    Region(c.message(Store({kStoredWire})));
    EXPECT_EQ(Jitter(kStoredWire), stored) << "the same blaster";
    EXPECT_EQ(Jitter(kStoredModifierWire), installed) << "the same modifier";
    ExpectStored();
  }
}

// What a warehouse's record no longer lists is no longer in the world, with what it held; unless a
// later record of the same message puts it elsewhere, where it is the same object still.
TEST_F(ServerMovesTest, WhatAStoresRecordLeavesOutGoesUnlessTheMessagePutsItElsewhere) {
  const KV_JITTER* stored = Jitter(kStoredWire);
  Region(NewContents(kPlayerWire, {{kStoreWire, Store({})}, {kStoredWire, Blaster(kOtherWire, kOtherWire, 0, {kStoredModifierWire})}}));
  EXPECT_EQ(Jitter(kStoredWire), stored);
  EXPECT_TRUE(Bob()->_backpack.Contains(Id(kStoredWire)));
  ExpectIn(kStoredWire, kOtherGhost, false);
  ExpectIn(kStoredModifierWire, Id(kStoredWire), true);
  EXPECT_EQ(Object(Id(kStoredModifierWire)).GetState(), KV_OBJECT_BASE::kResolved);
  EXPECT_TRUE(ObjectOf<KV_BUILDING>(Id(kStoreWire))->_contents.IsEmpty());
  ExpectEachInOnePlace();

  Afresh(false);
  Region(NewContents(kPlayerWire, {{kStoreWire, Store({})}}));
  EXPECT_TRUE(ObjectOf<KV_BUILDING>(Id(kStoreWire))->_contents.IsEmpty());
  EXPECT_EQ(Jitter(kStoredWire), nullptr);
  EXPECT_EQ(Jitter(kStoredModifierWire), nullptr);
  ExpectEachInOnePlace();
}

// A modifier new to the client whose record names ann's warehouse as the host it is installed on
// (a warehouse installs no such modifier) comes with the warehouse's record, which lists it among
// what it installs: it lies installed there, as the warehouse's list has it. A later record naming
// the warehouse (new contents, or an object removed with its contents released) puts it in the set
// that record names, stored or installed, and it lies in that one alone.
TEST_F(ServerMovesTest, AnObjectAStoresListInstalledMovesToTheSetItsRecordNames) {
  const WIRE_ID modifier{OBJECT_TYPE_MODIFIER, 653};
  BUILDING_DATA listing;
  listing.base = ItemBase(kWarehouseModel, kRegionWire, kPlayerWire);
  listing.contents = {kStoredWire};
  listing.embedded = {modifier};
  const struct {
    const char* name;
    std::function<std::string(const RECORD&)> message;
  } messages[] = {
      {"new contents (124)", [](const RECORD& record) { return NewContents(kPlayerWire, {record}); }},
      {"an object removed, its contents released (6)",
       [](const RECORD& record) {
         return std::string(
             MESSAGE(6).U8(1).U16(1).Id(kRoverWire).Raw(Rover(kRegionWire, kPlayerWire, 1)).Id(record.id).Raw(record.data));
       }},
  };
  for (const auto& m : messages) {
    for (const uint8_t installed : {0, 1}) {
      SCOPED_TRACE(std::string(m.name) + (installed ? ", installed" : ", stored"));
      Afresh(&m == messages && installed == 0);
      Region(NewContents(kPlayerWire, {{modifier, Modifier(kStoreWire, kPlayerWire, 1)}, {kStoreWire, listing.Bytes()}}));
      auto* store = ObjectOf<KV_BUILDING>(Id(kStoreWire));
      ASSERT_NE(Jitter(modifier), nullptr);
      ASSERT_TRUE(store->_embedded.Contains(Id(modifier)));
      ASSERT_EQ(Jitter(modifier)->GetContainerId(), Id(kStoreWire));
      ExpectEachInOnePlace();

      Region(m.message({modifier, Modifier(kStoreWire, kPlayerWire, installed)}));
      EXPECT_EQ(store->_contents.Contains(Id(modifier)), installed == 0);
      EXPECT_EQ(store->_embedded.Contains(Id(modifier)), installed == 1);
      EXPECT_TRUE(store->_contents.Contains(Id(kStoredWire)));
      ExpectIn(modifier, Id(kStoreWire), installed == 1);
      EXPECT_EQ(test_support::PlacesFault(*CurrentRegion(), {Id(modifier), Id(kStoreWire)}), "");
      ExpectEachInOnePlace();
    }
  }
}

// A rover kit that ann's yard's record lists before the client knows it, whose own record then
// names it installed in a modifier (which takes no rover), stays stored in the yard, not installed
// there; a pick-up that ann cannot take then puts it back among what the yard stores; and the
// yard's record listing it again among what it stores keeps it, the same object.
TEST_F(ServerMovesTest, AStoredKitWhoseRecordNamesItInstalledInARefusingHolderStaysStored) {
  const WIRE_ID kNewKit{OBJECT_TYPE_ROVER, 323};
  const auto expectStored = [&](const char* when) {
    SCOPED_TRACE(when);
    ExpectIn(kNewKit, Id(kYardWire), false);
    EXPECT_TRUE(ObjectOf<KV_BUILDING>(Id(kYardWire))->_contents.Contains(Id(kNewKit)));
    ExpectEachInOnePlace();
  };
  Region(NewContents(kPlayerWire, {{kYardWire, Yard({kNewKit})}}));
  ROVER_DATA kit;
  kit.base = ItemBase(kRoverModel, kLooseModifierWire, kPlayerWire, 1);
  kit.base.built = 0;
  Region(std::string(MESSAGE(6).U8(1).U16(1).Id(kRoverWire).Raw(Rover(kRegionWire, kPlayerWire, 1)).Id(kNewKit).Raw(kit.Bytes())));
  const KV_JITTER* stored = Jitter(kNewKit);
  ASSERT_NE(stored, nullptr);
  expectStored("its record named the modifier");
  Region(MESSAGE(8).Id(kPlayerWire).Id(kNewKit).U8(0));
  expectStored("ann's pick-up refused");
  Region(NewContents(kPlayerWire, {{kYardWire, Yard({kNewKit})}}));
  EXPECT_EQ(Jitter(kNewKit), stored) << "the same kit";
  expectStored("the yard's record listed it again");
}

}  // namespace

// A place refused because, as the object moved, it lay within the object (a ring the moves of
// others closed for a while) is asked again once every object has moved. Ann's warehouse stores
// the camp's loose blaster and her rover. A message then has the warehouse store nothing and name
// the rover as its holder, the rover's cargo listing it; the rover names ann (who cannot carry a
// rover), and falls to the blaster's list, which installs it; the blaster, left out by the
// warehouse, names the rover. As the warehouse moves, the rover lies in the blaster, still in the
// warehouse: refused then, it goes into the rover's cargo once the blaster stands on the ground.
// The same message again changes nothing. (The warehouse stayed on the ground, and the same
// message again put it in the rover.)
TEST_F(ServerMovesTest, AHolderRefusedWhileTheMessageStillMovedItsContentsTakesItOnceTheyHaveMoved) {
  Region(NewContents(kPlayerWire, {{kStoreWire, Store({kLooseWire, kRoverWire})}}));
  ExpectIn(kLooseWire, Id(kStoreWire), false);
  ExpectIn(kRoverWire, Id(kStoreWire), false);
  BUILDING_DATA store;
  store.base = ItemBase(kWarehouseModel, kRoverWire, kPlayerWire);
  store.base.position[0] = -10000;
  ROVER_DATA rover;
  rover.base = ItemBase(kRoverModel, kPlayerWire, kPlayerWire);
  rover.contained = {kStoreWire};
  const std::string message = NewContents(kPlayerWire, {{kStoreWire, store.Bytes()},
                                                        {kRoverWire, rover.Bytes()},
                                                        {kLooseWire, Blaster(kRoverWire, kPlayerWire, 0, {kRoverWire})}});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Region(message);
    ExpectIn(kLooseWire, kCampId, false);
    ExpectIn(kRoverWire, Id(kLooseWire), true);
    ExpectIn(kStoreWire, Id(kRoverWire), false);
    ExpectEachInOnePlace();
  }
}

// An object tied to rings that close one after another gives up its place while they are opened,
// and is asked again once every object has moved. Ann's warehouse stores her rover and her yard; a
// message has the warehouse store nothing, and the rover and the yard name each other, by their
// records and by their lists, round after round. Left out of the warehouse, both stand on the
// ground. The camp's loose blaster, whose record installs it on the rover, is tied to those rings:
// once they are open it lies on the rover, and the same message again changes nothing. (It stayed
// on the ground, and the same message again installed it.)
TEST_F(ServerMovesTest, AnObjectTiedToRingsClosingOneAfterAnotherTakesItsPlaceOnceTheyAreOpen) {
  Region(NewContents(kPlayerWire, {{kStoreWire, Store({kRoverWire, kYardWire})}}));
  ExpectIn(kRoverWire, Id(kStoreWire), false);
  ExpectIn(kYardWire, Id(kStoreWire), false);
  ExpectIn(kLooseWire, kCampId, false);
  ROVER_DATA rover;
  rover.base = ItemBase(kRoverModel, kYardWire, kPlayerWire);
  rover.contained = {kYardWire};
  BUILDING_DATA yard;
  yard.base = ItemBase(kYardModel, kRoverWire, kPlayerWire);
  yard.base.position[0] = 10000;
  yard.contents = {kRoverWire};
  const std::string message = NewContents(kPlayerWire, {{kStoreWire, Store({})},
                                                        {kRoverWire, rover.Bytes()},
                                                        {kYardWire, yard.Bytes()},
                                                        {kLooseWire, Blaster(kRoverWire, kRegionWire, 1)}});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Region(message);
    ExpectIn(kRoverWire, kCampId, false);
    ExpectIn(kYardWire, kCampId, false);
    ExpectIn(kLooseWire, Id(kRoverWire), true);
    ExpectEachInOnePlace();
  }
  EXPECT_FALSE(LogLines("close ring after ring").empty());
}
