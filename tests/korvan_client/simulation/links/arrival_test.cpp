// Region arrival: the manager's region announcement, the region log-in, the data tree with its
// resolve requests, the set-up on arrival and the log-out. Trees are written by the scripted
// server's own encoders (peer/game_data.h); what the client sends is kept by recording links.
#include <cmath>
#include <numbers>

#include "korvan_client/simulation/world.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/region.h"
#include "korvan_shared/building_world.h"
#include "peer/game_data.h"
#include "korvan_client/recording_link.h"
#include "korvan_client/scripted_camp.h"
#include "korvan_client/server_links.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;
using link_test::ServerLinkTest;
using test_support::WIRE_ID;

using ArrivalTest = CampTest;

// Drives the manager's message 41 through the dispatcher and reads the result from the recording
// link. The three-byte key is put in place first, because the announcement itself triggers the
// log-in and the sealing that follows it.
TEST_F(ArrivalTest, TheManagersRegionMakesTheRegionAndLogsInThenSealsWhatFollows) {
  const std::string key("\x0a\x0b\x0c", 3);
  std::memcpy(SIMULATION::region_key.bytes, key.data(), key.size());
  SIMULATION::region_key.length = 3;
  Manager(MESSAGE(41).Id(Id(kRegionWire)));
  EXPECT_EQ(LogLines("REGION_READY: creating region " + ToString(Id(kRegionWire))).size(), 1u);
  EXPECT_EQ(SIMULATION::current_region.GetId(), Id(kRegionWire));
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{Login()});
  EXPECT_TRUE(region_->IsKeyed()) << "the log-in goes in clear, what follows is sealed";
  EXPECT_EQ(Count("ShowLoadingMessage connecting to game server..."), 1);
  // The region has to be current before the log-in is written, so the order of the two log lines
  // is checked as well as their presence.
  EXPECT_LT(LogIndex("REGION_READY"), LogIndex("LOGGING IN TO REGION..."));

  // Without a key the link stays clear; a cut or non-region id logs in to nothing.
  SIMULATION::region_key = SIMULATION_KEY();
  // A fresh link is needed here: the first one is already keyed and already holds a log-in, so
  // neither IsKeyed nor the count of sent messages would say anything about the keyless
  // announcement. Both the fixture's handle and SIMULATION's must point at the new link.
  region_ = new sim_test::RECORDING_LINK;
  SIMULATION::regionserver = REF_HANDLE<SECURE_CONNECTION>(region_.Get());
  Manager(MESSAGE(41).Id(Id(kRegionWire)));
  EXPECT_FALSE(region_->IsKeyed());
  // Two bytes are less than a whole id, so this message is cut short, while the next one carries a
  // complete id of the wrong type. Both must leave the current region alone, but just the cut one
  // logs that the message ended early.
  Manager(MESSAGE(41).U16(0x0080));
  Manager(MESSAGE(41).Id(kPlayer));
  // The one message is the log-in from the keyless announcement above.
  EXPECT_EQ(region_->sent.size(), 1u);
  EXPECT_EQ(LogLines("REGION_READY: the message ended early; ignored").size(), 1u);
  EXPECT_EQ(SIMULATION::current_region.GetId(), Id(kRegionWire));
}

// Follows one stay from its first tree to the start of the next. The set-up hangs on two pieces of
// state: the player's _active, which is set on arrival and holds back a repeat, and first_arrival,
// which is cleared by the first set-up and decides whether the region server is sent a [41].
TEST_F(ArrivalTest, ACompleteTreeResolvesEveryObjectAndRunsTheSetUpOnce) {
  Region(TREE().Bytes());
  ASSERT_TRUE(SIMULATION::IsInWorld());
  EXPECT_TRUE(Sent(*region_).empty()) << "nothing to resolve, and the first arrival sends no [41]";
  EXPECT_FALSE(SIMULATION::first_arrival);

  KV_PLAYER* player = Player();
  EXPECT_EQ(player->GetId(), kPlayer) << "the local player keeps type 1";
  EXPECT_EQ(player->_in_region, Id(kRegionWire));
  EXPECT_TRUE(player->_active);
  EXPECT_EQ(player->_name, "ann");
  EXPECT_TRUE(player->_backpack.Contains(Id(kWeaponWire)));
  for (const KV_OBJECT_ID& id : {kOtherGhost, kVisitorGhost}) {
    auto* ghost = dynamic_cast<KV_GHOST*>(Object(id).Get());
    ASSERT_NE(ghost, nullptr) << ToString(id);
    EXPECT_EQ(ghost->GetState(), KV_OBJECT_BASE::kResolved);
    EXPECT_TRUE(ghost->_active) << "the region's ghosts take part once the tree is complete";
  }
  EXPECT_FALSE(Object(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 78, 2))) << "no player object for another player";
  EXPECT_EQ(dynamic_cast<KV_GHOST*>(Object(kOtherGhost).Get())->_name, "bob");
  EXPECT_TRUE(CurrentRegion()->objects.Contains(kOtherGhost));
  EXPECT_EQ(SIMULATION::nerve_center_set.Size(), 1u);
  EXPECT_TRUE(SIMULATION::nerve_center_set.Contains(kVisitorGhost)) << "only the second list's ghosts";
  EXPECT_EQ(SIMULATION::comm_transium_units, 1234u);
  EXPECT_EQ(SIMULATION::command_mode, 0);
  EXPECT_EQ(SIMULATION::fade_level, 0.99);
  EXPECT_EQ(Count("SwitchToGamePlay"), 1);
  EXPECT_EQ(Count("ResumeMusic"), 1);
  EXPECT_EQ(Count("StartWind"), 1) << "the wind a teleport lock stopped blows again on arrival";
  EXPECT_EQ(Count("PrintGameMessage 0 welcome to your new camp.\n"), 1) << "a newbie at home in a camp";
  EXPECT_EQ(LogLines("GAME MESSAGE: to an enemy camp or when you conquer another camp.").size(), 1u);

  // Every object reaches the generated height map through the client's context.
  KV_CONTEXT* context = object_dictionary->GetContext();
  ASSERT_NE(context->HeightMap(), nullptr);
  HEIGHTMAP expected;
  // The seed is the camp number times 106. The expected map is generated here independently, so
  // equal heights show that the context's map came from the same seed.
  ASSERT_TRUE(expected.Generate(kCamp * 106, 0, 0));
  EXPECT_EQ(context->HeightMap()->GetHeight(1234.0, -5678.0), expected.GetHeight(1234.0, -5678.0));
  EXPECT_EQ(player->TerrainHeight(1000.0, 2000.0), expected.GetHeight(1000.0, 2000.0));

  // The camera stands 400 behind the player's eye, the eye a body height above its feet.
  const double h = 0.5;
  // With the feet at (1000, 2000, 300) and a heading of 0.5, the camera comes to about (648.97,
  // 1808.23, 550): 400 * cos(0.5) is 351.03 and 400 * sin(0.5) is 191.77.
  const PLAYER_CAMERA& camera = player->_camera;
  EXPECT_NEAR(camera.position.x, 1000 - 400 * std::cos(h), 1e-3);
  EXPECT_NEAR(camera.position.y, 2000 - 400 * std::sin(h), 1e-3);
  EXPECT_NEAR(camera.position.z, 300 + 250, 1e-3);
  // The camera's pitch is the body's, levelled to the terrain as the player resolved, and 0.0875.
  EXPECT_NEAR(camera.orientation.x, player->orientation.x + 0.0875, 1e-6);
  EXPECT_NEAR(camera.orientation.y, h, 1e-6);
  EXPECT_EQ(camera.near_distance, 300);
  EXPECT_EQ(camera.far_distance, 35000);
  EXPECT_EQ(camera.field_of_view, std::numbers::pi / 3);
  EXPECT_EQ(player->_reported_motion.position.x, 1000);

  // A later tree of the same stay repeats no set-up; a new stay sends one [41].
  hooks_.calls.clear();
  // The player is still active from the first tree, so this one is read as an update of the same
  // stay.
  Region(TREE().Bytes());
  EXPECT_EQ(Count("SwitchToGamePlay"), 0);
  EXPECT_EQ(Count("StartWind"), 0);
  EXPECT_TRUE(region_->sent.empty());
  // Clearing _active by hand puts the player back to the state before an arrival. The next tree
  // therefore runs the set-up again, and since first_arrival is already false it also sends the
  // single byte 41.
  player->_active = 0;
  Region(TREE().Bytes());
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{std::string(1, 41)});
  EXPECT_EQ(Count("StartWind"), 1);
  // The terrain of the first tree is kept, and the two later trees account for the two lines.
  EXPECT_EQ(LogLines("terrain already exists and will not be generated").size(), 2u);
}

// Camp 250 gives seed 250 * 106 = 26500 and basis 250. The number 1000000 is still accepted and
// gives 106000000, while 1000001 is one past the limit and turns both values into 0. The last case
// repeats 250 with another tag and must give the same terrain.
TEST_F(ArrivalTest, TheSeedAndTextureBasisComeFromTheCampNumber) {
  struct Case {
    uint32_t number;
    uint8_t tag;
    std::string terrain;
  };
  const Case cases[] = {
      {250, 0, "LoadTerrain 26500 250 "},
      {1000000, 0, "LoadTerrain 106000000 1000000 "},
      {1000001, 0, "LoadTerrain 0 0 "},
      {250, 3, "LoadTerrain 26500 250 "},  // the number alone decides
  };
  for (const Case& c : cases) {
    // Each case needs an arrival of its own, so the last stay is cleared and the local player set
    // again before the tree is read.
    SIMULATION::Clear();
    SIMULATION::local_player = FindMessageObject(kPlayer, true);
    hooks_.calls.clear();
    TREE tree;
    tree.root = WIRE_ID{OBJECT_TYPE_REGION, c.number, c.tag};
    Region(tree.Bytes());
    int found = 0;
    // The recorded call has further arguments after these two, so just its beginning is compared.
    // The space that closes each expected text keeps 250 from matching a longer number.
    for (const std::string& call : hooks_.calls) found += call.rfind(c.terrain, 0) == 0;
    EXPECT_EQ(found, 1) << c.number;
  }
}

// The resolve request has the same bytes as the region log-in, which is why Login() is expected
// again after a tree with a gap. One whole tree then completes the arrival without another
// request.
TEST_F(ArrivalTest, AnIncompleteTreeIsAskedForAgainUntilItIsWholeAndTheAskingIsBounded) {
  TREE tree;
  tree.with_weapon = false;  // the weapon in the backpack stays unresolved
  Region(tree.Bytes());
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{Login()});
  EXPECT_FALSE(Player()->_active) << "no set-up while a reference is unresolved";
  EXPECT_EQ(Count("SwitchToGamePlay"), 0);
  Region(TREE().Bytes());
  EXPECT_EQ(region_->sent.size(), 1u) << "the whole tree asks for nothing more";
  EXPECT_TRUE(Player()->_active);

  // A server that never sends the whole tree is asked a bounded number of times.
  SIMULATION::Clear();
  SIMULATION::local_player = FindMessageObject(kPlayer, true);
  region_->sent.clear();
  // This log-in is the 1 in the count below, and the counting of requests starts anew with it,
  // although the first half of the test has already asked once.
  SIMULATION::LoginToRegion();
  // With the limit at 20, 25 incomplete trees arrive: the first 20 are each answered with a
  // request and the last five with none, so 21 messages are sent in all. The abandonment is logged
  // once, not for each tree past the limit.
  for (int i = 0; i < SIMULATION::kMaxResolveRequests + 5; ++i) Region(tree.Bytes());
  EXPECT_EQ(region_->sent.size(), 1u + SIMULATION::kMaxResolveRequests);
  EXPECT_EQ(LogLines("the region's data is still incomplete after 20 requests; arrival abandoned").size(), 1u);
  EXPECT_FALSE(Player()->_active);
}

// Each operator has a presence flag of its own, so a case checks both: the operator that is named
// and the one left empty, whose flag must stay clear.
TEST_F(ArrivalTest, OnlyPlayerIdsMarkTheRegionsOperatorsPresent) {
  struct Case {
    const char* name;
    WIRE_ID owner, co_owner;
    bool owner_present, co_owner_present;
  };
  const Case cases[] = {
      {"the other player is the first operator", kOtherWire, {}, true, false},
      {"the local player is the second operator", {}, kPlayerWire, false, true},
      {"a transium id with the first operator's number", WIRE_ID{OBJECT_TYPE_PLAYER, 500}, {}, false, false},
  };
  for (const Case& c : cases) {
    SIMULATION::Clear();
    SIMULATION::local_player = FindMessageObject(kPlayer, true);
    TREE tree;
    tree.region.owner = c.owner;
    tree.region.co_owner = c.co_owner;
    Region(tree.Bytes());
    ASSERT_NE(CurrentRegion(), nullptr) << c.name;
    EXPECT_EQ(CurrentRegion()->owner_present != 0, c.owner_present) << c.name;
    EXPECT_EQ(CurrentRegion()->co_owner_present != 0, c.co_owner_present) << c.name;
  }
}

// The building is named in the region's object list and has a record of its own. The height of
// 1500 in the record is not where it ends up: the check measures from _model_position, and the
// proxy flag sent as 1 is cleared by the arrival.
TEST_F(ArrivalTest, APlacedBuildingOfTheTreeStartsItsRiseBelowItsPlace) {
  const WIRE_ID building_wire{OBJECT_TYPE_BUILDING, 300};
  test_support::BUILDING_DATA building;
  building.base.container = kRegionWire;
  building.base.position[2] = 1500;
  building.proxy = 1;
  TREE tree;
  tree.region.objects.push_back(building_wire);
  tree.first.push_back({building_wire, building.Bytes()});
  Region(tree.Bytes());
  auto* placed = dynamic_cast<KV_BUILDING*>(Object(Id(building_wire)).Get());
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->buildTimer, 5.0f);
  EXPECT_EQ(placed->position.z, placed->_model_position.z - 1000.0) << "settled on the terrain, then sunk 1000";
  EXPECT_FALSE(placed->_is_proxy);
}

// The first tree puts a player who is no newbie into a camp that is not her home, region 9, so she
// gets the signature instead of the welcome. A track number of 4 starts that track, where the home
// camp's tree lets the music resume.
TEST_F(ArrivalTest, WelcomeSignatureAndMusicFollowWhereThePlayerIs) {
  TREE tree;
  tree.player.newbie = 0;
  tree.player.home_region = WIRE_ID{OBJECT_TYPE_REGION, 9};
  tree.region.owner = kOtherWire;
  tree.region.signature = "<b>Keep out</b> & \"run\"";
  tree.region.music_track = 4;
  Region(tree.Bytes());
  // Each of the characters <, >, & and the quote becomes an entity exactly once. The ampersand has
  // to be replaced so that those of the new entities are not escaped again, or &lt; would come out
  // as &amp;lt;.
  EXPECT_EQ(Count("PrintGameMessage 0 Camp Signature: \"&lt;b&gt;Keep out&lt;/b&gt; &amp; &quot;run&quot;\".\n"), 1)
      << "the signature is shown as text";
  EXPECT_EQ(Count("PlayMusicTrack 4"), 1);
  EXPECT_FALSE(SIMULATION::first_music);
  EXPECT_EQ(Count("PrintGameMessage 0 welcome to your new camp.\n"), 0);

  // At home, no newbie, "No Signature": nothing printed, no track, the music resumes.
  SIMULATION::Clear();
  SIMULATION::local_player = FindMessageObject(kPlayer, true);
  hooks_.calls.clear();
  TREE home;
  home.player.newbie = 0;
  Region(home.Bytes());
  for (const std::string& call : hooks_.calls) EXPECT_EQ(call.rfind("PrintGameMessage", 0), std::string::npos) << call;
  EXPECT_EQ(Count("ResumeMusic"), 1);
  EXPECT_EQ(Count("PlayMusicTrack 0"), 0);
}

// A bad tree must never start the set-up, whatever part of it was read. The cuts run from two
// bytes up to a tree that lacks just its last byte, and even that one leaves the player inactive
// and is answered with a request.
TEST_F(ArrivalTest, ATreeThatIsNotARegionsOrIsCutShortAppliesNothingMoreAndAsksAgain) {
  // A root that is not a region: logged, nothing read, the resolve request without a region.
  Region(test_support::DataTree(kPlayerWire, "", {}, {}, 0));
  EXPECT_EQ(LogLines("received " + ToString(kPlayer) + " as root of data tree from regionserver").size(), 1u);
  EXPECT_EQ(LogLines("ERROR!  NULL region in Send Resolve Data Set!!!").size(), 1u);
  EXPECT_TRUE(region_->sent.empty());

  const std::string whole = TREE().Bytes();
  for (size_t cut : {size_t{2}, size_t{9}, size_t{60}, whole.size() / 2, whole.size() - 1}) {
    SIMULATION::Clear();
    SIMULATION::local_player = FindMessageObject(kPlayer, true);
    hooks_.calls.clear();
    region_->sent.clear();
    Region(whole.substr(0, cut));
    EXPECT_EQ(Sent(*region_), std::vector<std::string>{Login()}) << cut;
    EXPECT_FALSE(Player()->_active) << cut;
    EXPECT_EQ(Count("SwitchToGamePlay"), 0) << cut;
    EXPECT_FALSE(LogLines("DATA_TREE: the region's data tree ended early").empty()) << cut;
  }
  // A count larger than the message can hold is refused before any object is read.
  SIMULATION::Clear();
  SIMULATION::local_player = FindMessageObject(kPlayer, true);
  std::string oversized = whole;
  oversized[1] = '\x7f';
  Region(oversized);
  // No region became current and bob's ghost was not created, which shows that the refusal came
  // before the records were touched.
  EXPECT_FALSE(SIMULATION::current_region);
  EXPECT_FALSE(Object(kOtherGhost));
}

// A nerve center of the player's holding her unbuilt hall, and the weapon in her backpack: the
// server may send each record before or after the record of its holder, and the client arrives in
// the same world either way.
TEST_F(ArrivalTest, AHeldObjectArrivesInItsHolderWhetherItsRecordComesBeforeOrAfterTheHolders) {
  constexpr uint16_t kStoreModel = 24801, kHallModel = 24802;
  // The capacity of 4 leaves room for the hall, which takes one unit while unbuilt.
  building_test::BuildingPrototype(kStoreModel, "nervecenter", 2, 100)->Set("inventory_capacity", "4");
  building_test::BuildingPrototype(kHallModel, "wall", 2, 100);
  const WIRE_ID store_wire{OBJECT_TYPE_BUILDING, 902}, hall_wire{OBJECT_TYPE_BUILDING, 901};
  test_support::BUILDING_DATA store, hall;
  store.base.model = kStoreModel;
  store.base.container = kRegionWire;
  store.base.owner = kPlayerWire;
  store.contents = {hall_wire};
  hall.base.model = kHallModel;
  hall.base.built = 0;
  hall.base.owner = kPlayerWire;
  hall.base.container = store_wire;
  // The record deliberately disagrees with the store, so the 1 expected below can come from the
  // holder alone and not from the hall's own data.
  hall.base.corporation = 2;  // the store's corporation (1) is the one that holds
  TREE tree;
  // The hall is left out of the region's list because it lies in the store; the arrival must not
  // file it on the ground as well.
  tree.region.objects = {kPlayerWire, store_wire};
  const RECORD player{kPlayerWire, tree.player.Bytes()}, weapon{kWeaponWire, test_support::ItemData(tree.weapon)},
      held{hall_wire, hall.Bytes()}, holder{store_wire, store.Bytes()};
  struct Case {
    const char* name;
    std::vector<RECORD> records;
  };
  // Both cases send the same four records; the order within each pair of holder and held object is
  // what changes.
  const Case cases[] = {
      {"each holder before what it holds", {player, weapon, holder, held}},
      {"what is held before its holder", {weapon, player, held, holder}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SIMULATION::Clear();
    SIMULATION::local_player = FindMessageObject(kPlayer, true);
    // This has to be a first arrival again: a later one sends a [41], and the check that nothing
    // was sent would fail in the second case.
    SIMULATION::first_arrival = true;
    region_->sent.clear();
    Region(test_support::DataTree(kRegionWire, tree.region.Bytes(), c.records, {}, 0));
    EXPECT_TRUE(region_->sent.empty()) << "nothing is left to ask for";
    ASSERT_TRUE(Player()->_active) << "the arrival completes";

    auto* standing = ObjectOf<KV_BUILDING>(Id(store_wire));
    auto* lying = ObjectOf<KV_BUILDING>(Id(hall_wire));
    ASSERT_NE(standing, nullptr);
    ASSERT_NE(lying, nullptr);
    EXPECT_EQ(lying->GetState(), KV_OBJECT_BASE::kResolved);
    EXPECT_EQ(lying->_Model, kHallModel) << "the hall keeps the data of its own record";
    ASSERT_TRUE(standing->_contents.Contains(Id(hall_wire)));
    // Pointers are compared, not ids. Whichever record comes first, the reference in the store's
    // contents and the object filled from the hall's record must be one and the same, with no
    // second hall left behind.
    EXPECT_EQ(standing->_contents.begin()->Get(), lying) << "the store holds the hall that was read";
    EXPECT_EQ(lying->GetContainerId(), Id(store_wire));
    EXPECT_EQ(standing->_bulk, 1) << "an unbuilt building takes one unit of the store";
    EXPECT_EQ(lying->_Corporation, 1) << "the store's corporation";
    EXPECT_FALSE(CurrentRegion()->objects.Contains(Id(hall_wire)));
    EXPECT_EQ(ObjectOf<KV_JITTER>(Id(kWeaponWire))->GetState(), KV_OBJECT_BASE::kResolved);
    EXPECT_EQ(Player()->_backpack.begin()->Get(), Object(Id(kWeaponWire)).Get());
  }
}

// The byte after message type 10 is 1 if the player is a newbie or the region is already locked,
// and 0 if neither holds. The log line belongs to the newbie alone, so the case of a locked camp
// without a newbie sends 1 but adds no line.
TEST_F(ArrivalTest, LogOutSendsTheLockByteOnlyFromAResolvedRegionAndANewbieLeavesItLocked) {
  SIMULATION::Logout();
  EXPECT_TRUE(manager_->sent.empty()) << "never arrived";
  struct Case {
    uint8_t newbie, locked, sent;
  };
  for (const Case c : {Case{1, 0, 1}, Case{0, 1, 1}, Case{0, 0, 0}}) {
    SIMULATION::Clear();
    SIMULATION::local_player = FindMessageObject(kPlayer, true);
    manager_->sent.clear();
    TREE tree;
    tree.player.newbie = c.newbie;
    tree.region.locked = c.locked;
    Region(tree.Bytes());
    // Counts are taken before the log-out because the arrivals after the first send a [41] of
    // their own on this link, and the log keeps the lines of earlier cases. The checks then look
    // at what Logout added.
    const size_t region_messages = region_->sent.size();
    const size_t newbie_lines = LogLines("newbie logout.  camp will remain locked!").size();
    SIMULATION::Logout();
    EXPECT_EQ(Sent(*manager_), std::vector<std::string>{MESSAGE(10).U8(c.sent)});
    EXPECT_EQ(LogLines("newbie logout.  camp will remain locked!").size() - newbie_lines, c.newbie ? 1u : 0u);
    EXPECT_EQ(region_->sent.size(), region_messages) << "nothing goes to the region server";
  }
}

}  // namespace
