// Stowing the backpack: the offer of the backpack to one container with its refusals, the Stow
// key's choice of the container by command mode, paddock, inventory target and selection, and the
// key's own conditions (land deed, ordinary camp).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gui/key_map.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/simulation/stow_objects.h"
#include "korvan_client/object_screen_fixture.h"
#include "peer/game_data.h"
#include "shared_kernel/named_object_registry.h"

namespace {

using test_support::WIRE;

// A container that answers each object's contain test with the code given for its number.
class CODED_CONTAINER : public KV_JITTER {
 public:
  static KV_OBJECT_BASE* Create() { return new CODED_CONTAINER; }
  uint8_t CanContain(const KV_REFERENCE& object, intptr_t built) override {
    asked_built.push_back(built);
    return codes[object.GetId().number];
  }
  static inline std::map<uint32_t, uint8_t> codes;
  static inline std::vector<intptr_t> asked_built;
};

constexpr uint16_t kStoreModel = 9960, kCenterModel = 9961, kKitModel = 9962, kRoverModel = 9963;

class StowTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    Prototype(kStoreModel)->inventory_capacity = 10;
    Prototype(kCenterModel)->inventory_capacity = 10;
    region_ = Region(250);
    me_ = Player(1, "ann", 0, 0, true);
  }
  void TearDown() override {
    CODED_CONTAINER::codes.clear();
    CODED_CONTAINER::asked_built.clear();
    ObjectScreenTest::TearDown();
  }

  // An object in the local player's backpack.
  KV_JITTER* Carried(uint16_t type, uint32_t number, uint16_t model, bool built) {
    KV_JITTER* item = Item(type, number, model, me_->GetId(), built);
    me_->_backpack.Insert(KV_REFERENCE(item));
    return item;
  }
  KV_BUILDING* Store(uint32_t number, uint8_t kind = BUILDING_WAREHOUSE, uint16_t model = kStoreModel) {
    KV_BUILDING* building = Building(number, model);
    building->_building_type = kind;
    return building;
  }
  // The containers that the sent container moves name, in order; every message must be one.
  std::vector<uint32_t> StowedInto(const KV_JITTER& carried) {
    std::vector<uint32_t> out;
    for (const std::string& sent : RegionSent()) {
      EXPECT_EQ(sent.size(), 13u);
      EXPECT_EQ(sent.substr(7), WIRE().Id(carried.GetId()).Bytes()) << "the carried object second";
      out.push_back(static_cast<uint32_t>(static_cast<uint8_t>(sent[3])) << 24 |
                    static_cast<uint32_t>(static_cast<uint8_t>(sent[4])) << 16 |
                    static_cast<uint32_t>(static_cast<uint8_t>(sent[5])) << 8 | static_cast<uint8_t>(sent[6]));
    }
    return out;
  }

  KV_REGION* region_ = nullptr;
  KV_PLAYER* me_ = nullptr;
};

TEST_F(StowTest, EachObjectTheContainerTakesIsSentToItAsAContainerMove) {
  KV_BUILDING* store = Store(20);
  KV_JITTER* jitter = Carried(OBJECT_TYPE_BUILDING, 30, kStoreModel, false);
  KV_JITTER* kit = Carried(OBJECT_TYPE_GEAR, 31, kKitModel, true);
  kit->bulk = 4;
  KV_JITTER* rover = Carried(OBJECT_TYPE_ROVER, 32, kRoverModel, true);  // a warehouse takes no unit
  (void)rover;
  EXPECT_EQ(StowAll(store, false), 0);
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{WIRE(28).Id(store->GetId()).Id(jitter->GetId()),
                                                    WIRE(28).Id(store->GetId()).Id(kit->GetId())}));
  EXPECT_TRUE(Heard().empty()) << "an unreported refusal is silent";

  StowAll(nullptr, true);
  SIMULATION::local_player = KV_REFERENCE();
  StowAll(store, true);
  EXPECT_TRUE(RegionSent().empty()) << "no container, or no local player";
  EXPECT_TRUE(Heard().empty());
}

// The walk's refusals: a full container (5) switches reporting on for the rest of the walk, and a
// refusal is played only when it differs from the one played last.
TEST_F(StowTest, AFullContainerSwitchesReportingOnAndEachNewRefusalIsPlayedOnce) {
  object_factory->Register(OBJECT_TYPE_ROVER, &CODED_CONTAINER::Create);
  auto* container = Make<CODED_CONTAINER>(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 40));
  ASSERT_NE(container, nullptr);
  const struct {
    const char* what;
    bool report;
    std::vector<uint8_t> codes;  // the contain test's answer for each carried object, in set order
    std::vector<std::string> heard;
  } cases[] = {
      {"quiet refusals", false, {0, 27, 12, 0}, {}},
      {"reported from the start", true, {27, 27, 12, 27}, {"PlayErrorCode 27 127", "PlayErrorCode 12 127",
                                                           "PlayErrorCode 27 127"}},
      {"full turns reporting on", false, {27, 5, 5, 27, 0, 12, 5},
       {"PlayErrorCode 5 127", "PlayErrorCode 27 127", "PlayErrorCode 12 127", "PlayErrorCode 5 127"}},
      {"full once", true, {5, 5, 5}, {"PlayErrorCode 5 127"}},
  };
  uint32_t next = 100;
  for (const auto& c : cases) {
    me_->_backpack.Empty();
    CODED_CONTAINER::codes.clear();
    std::vector<std::string> expected_sent;
    for (uint8_t code : c.codes) {
      KV_JITTER* item = Carried(OBJECT_TYPE_WEAPON, next, kKitModel, true);
      CODED_CONTAINER::codes[next++] = code;
      if (code == 0) expected_sent.push_back(WIRE(28).Id(container->GetId()).Id(item->GetId()));
    }
    CODED_CONTAINER::asked_built.clear();
    StowAll(container, c.report);
    EXPECT_EQ(Heard(), c.heard) << c.what;
    EXPECT_EQ(RegionSent(), expected_sent) << c.what;
    EXPECT_EQ(CODED_CONTAINER::asked_built, std::vector<intptr_t>(c.codes.size(), 0)) << c.what;
  }
}

// Which container the Stow key fills: the building the player stands in; in the nerve center the
// inventory page's building, else each selected building in turn, else the nerve center. Each
// container is offered the backpack once a press: a second offer would send the same moves again.
TEST_F(StowTest, TheKeysContainerByCommandModePaddockInventoryTargetAndSelection) {
  KV_BUILDING* center = Store(50, BUILDING_NERVE_CENTER, kCenterModel);
  KV_BUILDING* first = Store(51);
  KV_BUILDING* second = Store(52);
  KV_JITTER* unit = Item(OBJECT_TYPE_ROVER, 53, kRoverModel);
  KV_JITTER* carried = Carried(OBJECT_TYPE_BUILDING, 60, kStoreModel, false);
  const uint32_t C = 50, A = 51, B = 52;
  const struct {
    const char* what;
    int32_t mode;
    KV_JITTER* paddock;
    KV_JITTER* inventory_target;
    std::vector<KV_JITTER*> selected;
    std::vector<uint32_t> into;
  } cases[] = {
      {"on foot in a paddock", 0, first, nullptr, {}, {A}},
      {"on foot outside every paddock", 0, nullptr, second, {first}, {}},
      {"nerve center, nothing chosen", 1, nullptr, nullptr, {}, {C}},
      {"nerve center, standing in a paddock", 1, first, nullptr, {}, {A}},
      {"inventory page's building", 1, first, second, {first}, {B}},
      {"inventory page's object not a building", 1, nullptr, unit, {first}, {C}},
      {"two selected buildings", 1, nullptr, nullptr, {first, second}, {A, B}},
      {"a selected unit alone", 1, nullptr, nullptr, {unit}, {C}},
      {"a building and a unit", 1, nullptr, nullptr, {first, unit}, {A}},
      {"a unit with the paddock's building", 1, second, nullptr, {unit}, {B}},
  };
  for (const auto& c : cases) {
    SIMULATION::command_mode = c.mode;
    me_->paddock = c.paddock ? KV_REFERENCE(c.paddock) : KV_REFERENCE();
    InventoryTargetRef = c.inventory_target ? KV_REFERENCE(c.inventory_target) : KV_REFERENCE();
    SIMULATION::selection.Empty();
    for (KV_JITTER* object : c.selected) SIMULATION::selection.Insert(KV_REFERENCE(object));
    region_->nerve_center = KV_REFERENCE(center);
    StowSelectedObjects();
    EXPECT_EQ(StowedInto(*carried), c.into) << c.what;
  }
  // An unresolved region has no nerve center to offer; an unresolved player stows nothing.
  SIMULATION::selection.Empty();
  InventoryTargetRef = KV_REFERENCE();
  me_->paddock = KV_REFERENCE();
  region_->SetState(KV_OBJECT_BASE::kUnresolved);
  StowSelectedObjects();
  EXPECT_TRUE(RegionSent().empty());
  region_->SetState(KV_OBJECT_BASE::kResolved);
  me_->paddock = KV_REFERENCE(first);
  me_->SetState(KV_OBJECT_BASE::kUnresolved);
  StowSelectedObjects();
  EXPECT_TRUE(RegionSent().empty());
  me_->SetState(KV_OBJECT_BASE::kResolved);
  me_->paddock = KV_REFERENCE();
  region_->nerve_center = KV_REFERENCE();
}

// The Stow key acts for a player without a land deed in an ordinary camp only: a region number
// above 1,000,000 or a region tag makes it a common area.
TEST_F(StowTest, TheStowKeyActsOnlyWithoutALandDeedInAnOrdinaryCamp) {
  RegisterKeyActions();
  KEY_MAP* keys = CreateKeyMap("stow test keys");
  keys->Bind('S', "Stow", nullptr);
  keys->Bind('T', "TestTrade", nullptr);
  auto* state = dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
  ASSERT_NE(state, nullptr);
  KV_BUILDING* store = Store(70);
  KV_JITTER* carried = Carried(OBJECT_TYPE_BUILDING, 71, kStoreModel, false);
  me_->paddock = KV_REFERENCE(store);
  const struct {
    const char* what;
    KV_OBJECT_ID region;
    uint8_t land_deed;
    size_t sent;
  } cases[] = {
      {"an ordinary camp", KV_OBJECT_ID(OBJECT_TYPE_REGION, 250), 0, 1},
      {"the last camp number", KV_OBJECT_ID(OBJECT_TYPE_REGION, 1000000), 0, 1},
      {"holding a land deed", KV_OBJECT_ID(OBJECT_TYPE_REGION, 250), 1, 0},
      {"a number above the camps", KV_OBJECT_ID(OBJECT_TYPE_REGION, 1000001), 0, 0},
      {"a tagged region", KV_OBJECT_ID(OBJECT_TYPE_REGION, 250, 1), 0, 0},
  };
  for (const auto& c : cases) {
    SIMULATION::current_region = Make<KV_REGION>(c.region);
    me_->_land_deed = c.land_deed;
    keys->Dispatch('S', state);
    keys->Dispatch(static_cast<uint16_t>('S' | kKeyRelease), state);
    const std::vector<uint32_t> into = StowedInto(*carried);
    EXPECT_EQ(into.size(), c.sent) << c.what;
  }
  // The trade test key sends and plays nothing, pressed or released.
  SIMULATION::current_region = Make<KV_REGION>(KV_OBJECT_ID(OBJECT_TYPE_REGION, 250));
  me_->_land_deed = 0;
  keys->Dispatch('T', state);
  keys->Dispatch(static_cast<uint16_t>('T' | kKeyRelease), state);
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_TRUE(Heard().empty());
  SIMULATION::local_player = KV_REFERENCE();
  keys->Dispatch('S', state);
  EXPECT_TRUE(RegionSent().empty()) << "no local player";
  me_->paddock = KV_REFERENCE();
  DeleteKeyMap("stow test keys");
}

}  // namespace
