// The ready item: which objects may be readied, and what using it on an object or on the ground
// sends to the region server (as bytes), says and leaves ready.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/objects/ready_item.h"
#include "korvan_shared/building.h"
#include "korvan_shared/gear.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// An id as the wire writes it: the word (the type above the 4-bit tag, here 0), then the number,
// big-endian.
std::string Id(uint16_t type, uint32_t number) {
  const unsigned word = type << 4;
  const unsigned char b[6] = {static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word),
                              static_cast<unsigned char>(number >> 24), static_cast<unsigned char>(number >> 16),
                              static_cast<unsigned char>(number >> 8), static_cast<unsigned char>(number)};
  return std::string(reinterpret_cast<const char*>(b), 6);
}
// Three big-endian floats; 100.0 is 0x42C80000.
const std::string kPoint100{"\x42\xC8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12};
const std::string kPointZero(12, '\0');

class ReadyItemTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    Region(5);
    me_ = Player(1, "Ann", 0, 0, true);
    Bind(me_, 9101);
    Prototype(9101)->inventory_capacity = 10;
    me_->_transium = 40;
    me_->_Corporation = 2;
    panel_ = new ControlPanel(window_, RECT{460, 332, 180, 28}, nullptr, 0);
    slot_ = GetReadyItemSlot();
  }
  void TearDown() override {
    delete panel_;
    ObjectScreenTest::TearDown();
  }
  // A gear of that kind carried by the local player, with a range of 10 (hundreds) and a cost.
  KV_GEAR* Gear(uint32_t number, uint8_t kind, uint8_t cost = 5) {
    KV_GEAR* gear = Make<KV_GEAR>(KV_OBJECT_ID(OBJECT_TYPE_GEAR, number));
    Bind(gear, 9102);
    gear->built_in = 1;
    gear->gearType = kind;
    gear->range = 10;
    gear->transiumBurnRate = cost;
    gear->_Owner = me_->GetId();
    gear->_Corporation = 2;
    Place(gear, me_->GetId(), 0, 0);
    return gear;
  }
  KV_BUILDING* Silo(uint32_t number, const KV_OBJECT_ID& owner, uint8_t corporation, double x) {
    KV_BUILDING* silo = Building(number, 9103, x, 0);
    silo->_building_type = 9;
    silo->_Owner = owner;
    silo->_Corporation = corporation;
    return silo;
  }

  KV_PLAYER* me_ = nullptr;
  ControlPanel* panel_ = nullptr;
  ReadyItemSlot* slot_ = nullptr;
};

TEST_F(ReadyItemTest, OnlyGearThePlayerCarriesAndItemsFreeToLeaveTheirPlaceAreReadied) {
  ASSERT_NE(slot_, nullptr);
  EXPECT_FALSE(slot_->IsVisible());
  KV_GEAR* gear = Gear(300, KV_GEAR::kMedkit);
  panel_->SetCurrentObject(gear, true);
  EXPECT_EQ(GetReadyItem().Get(), gear);
  EXPECT_TRUE(slot_->IsVisible());
  EXPECT_EQ(Heard(), (Lines{"PlayVoiceOver Comp_10 127", "PrintGameMessage 1 Ready to deploy.\n"}));
  // The same item again: nothing changes and nothing is said.
  panel_->SetCurrentObject(gear, true);
  EXPECT_EQ(GetReadyItem().Get(), gear);
  EXPECT_TRUE(Heard().empty());

  // A gear held in a rover, or readied in nerve-center work, is refused silently.
  KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, 70, 9104);
  KV_GEAR* in_rover = Gear(301, KV_GEAR::kMedkit);
  Place(in_rover, rover->GetId(), 0, 0);
  panel_->SetCurrentObject(in_rover, true);
  EXPECT_FALSE(GetReadyItem());
  KV_GEAR* other = Gear(302, KV_GEAR::kMedkit);
  SIMULATION::command_mode = 1;
  panel_->SetCurrentObject(other, false);
  EXPECT_FALSE(GetReadyItem());
  SIMULATION::command_mode = 0;
  EXPECT_TRUE(Heard().empty());

  // An embedded item its place holds (a turret's weapon): refused with the text.
  KV_BUILDING* turret = Building(399, 9106);
  turret->_building_type = 10;
  KV_JITTER* mounted = Item(OBJECT_TYPE_WEAPON, 400, 9105, turret->GetId());
  mounted->embedded_in = 1;
  panel_->SetCurrentObject(mounted, true);
  EXPECT_FALSE(GetReadyItem());
  EXPECT_EQ(Heard(), (Lines{"PrintGameMessage 0 You cannot remove this item.\n"}));

  // Without announcement a free item is readied quietly; a change that makes it another's clears it.
  KV_JITTER* weapon = Item(OBJECT_TYPE_WEAPON, 401, 9105, me_->GetId());
  weapon->_Owner = me_->GetId();
  panel_->SetCurrentObject(weapon, false);
  EXPECT_EQ(GetReadyItem().Get(), weapon);
  EXPECT_TRUE(Heard().empty());
  weapon->_Owner = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9);
  weapon->Notify();
  EXPECT_FALSE(GetReadyItem());
  EXPECT_FALSE(slot_->IsVisible());
}

TEST_F(ReadyItemTest, MountingOutOfRangeIsRefusedOutsideNerveCenterWork) {
  KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, 70, 9104);
  rover->position.x = 2500;  // 25 hundred units away
  KV_JITTER* weapon = Item(OBJECT_TYPE_WEAPON, 401, 9105, me_->GetId());
  weapon->_Owner = me_->GetId();
  panel_->SetCurrentObject(weapon, false);
  EXPECT_FALSE(UseReadyItemOn(rover));
  EXPECT_EQ(Heard(), (Lines{"PlayErrorCode 20 127"}));
  EXPECT_FALSE(GetReadyItem()) << "an out-of-range mount clears the ready item";

  // In nerve-center work the range is not checked: the rover's own embed check answers.
  SIMULATION::command_mode = 1;
  panel_->SetCurrentObject(weapon, false);
  UseReadyItemOn(rover);
  const Lines heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0], "PlayErrorCode 20 127");
}

TEST_F(ReadyItemTest, ASiphonIsFiredAtOnesOwnSiloAndStaysReadyButNotAtASameCorporationSilo) {
  KV_GEAR* siphon = Gear(300, KV_GEAR::kSiphon);
  KV_BUILDING* own = Silo(40, me_->GetId(), 2, 100);
  KV_BUILDING* ally = Silo(41, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9), 2, 100);
  KV_BUILDING* rival = Silo(42, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9), 3, 100);
  panel_->SetCurrentObject(siphon, false);
  RegionSent();

  EXPECT_TRUE(UseReadyItemOn(own));
  EXPECT_EQ(RegionSent(), (Lines{"\x6C" + Id(7, 300) + Id(2, 40) + kPoint100}));
  EXPECT_EQ(GetReadyItem().Get(), siphon) << "a siphon stays ready";

  EXPECT_FALSE(UseReadyItemOn(ally));
  EXPECT_EQ(Heard(), (Lines{"PlayErrorCode 9 127"}));
  EXPECT_TRUE(RegionSent().empty());

  EXPECT_TRUE(UseReadyItemOn(rival));
  EXPECT_EQ(RegionSent().size(), 1u);

  // Something that is no well or silo, and a player with no room for transium.
  KV_BUILDING* plant = Building(43, 9106, 100, 0);
  plant->_building_type = 7;
  EXPECT_FALSE(UseReadyItemOn(plant));
  EXPECT_EQ(Heard(), (Lines{"PlayErrorCode 9 127"}));
  Prototype(9101)->inventory_capacity = 0;
  EXPECT_FALSE(UseReadyItemOn(own));
  EXPECT_EQ(Heard(), (Lines{"PlayErrorCode 5 127"}));
  Prototype(9101)->inventory_capacity = 10;
}

TEST_F(ReadyItemTest, HealingGearOnAFullHealthRoverIsSentAndThenCleared) {
  KV_GEAR* medkit = Gear(300, KV_GEAR::kMedkit);
  KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, 70, 9104);
  rover->_HitPoints = rover->hitPointsMax = 50;
  panel_->SetCurrentObject(medkit, false);
  EXPECT_TRUE(UseReadyItemOn(rover));
  EXPECT_EQ(RegionSent(), (Lines{"\x6C" + Id(7, 300) + Id(3, 70) + kPointZero}));
  EXPECT_FALSE(GetReadyItem());
  // Healing gear takes no rock or item.
  panel_->SetCurrentObject(medkit, false);
  EXPECT_FALSE(UseReadyItemOn(Item(OBJECT_TYPE_WEAPON, 402, 9105)));
  EXPECT_EQ(Heard(), (Lines{"PlayErrorCode 9 127"}));
}

TEST_F(ReadyItemTest, GroundAimedGearFollowsItsKindsRangeAndTransiumRules) {
  const VECTOR4D far(5000, 0, 0, 1), near(100, 0, 0, 1);
  // A thrown gear (kind 5) out of range is still fired, with the empty id as target.
  panel_->SetCurrentObject(Gear(300, KV_GEAR::kMasher), false);
  EXPECT_TRUE(UseReadyItemAt(far));
  const std::string empty_id{"\xFF\xF0\x00\x00\x00\x00", 6};
  EXPECT_EQ(RegionSent(), (Lines{"\x6C" + Id(7, 300) + empty_id + std::string("\x45\x9C\x40\x00", 4) +
                                 std::string(8, '\0')}));
  EXPECT_FALSE(GetReadyItem());
  // Another kind out of range: error 20, cleared, nothing sent.
  panel_->SetCurrentObject(Gear(301, KV_GEAR::kHomingToy), false);
  EXPECT_TRUE(UseReadyItemAt(far));
  EXPECT_EQ(Heard(), (Lines{"PlayErrorCode 20 127"}));
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_FALSE(GetReadyItem());
  // Not enough transium: error 8.
  panel_->SetCurrentObject(Gear(302, KV_GEAR::kHomingToy, 41), false);
  EXPECT_TRUE(UseReadyItemAt(near));
  EXPECT_EQ(Heard(), (Lines{"PlayErrorCode 8 127"}));
  EXPECT_TRUE(RegionSent().empty());
  // Siphons and healing gear cannot aim at the ground and stay ready.
  for (uint8_t kind : {KV_GEAR::kSiphon, KV_GEAR::kMedkit, KV_GEAR::kRegenerator}) {
    KV_GEAR* gear = Gear(310 + kind, kind);
    panel_->SetCurrentObject(gear, false);
    EXPECT_FALSE(UseReadyItemAt(near)) << int{kind};
    EXPECT_EQ(Heard(), (Lines{"PlayErrorCode 9 127"})) << int{kind};
    EXPECT_EQ(GetReadyItem().Get(), gear);
  }
}

// A press on the playfield with a gear ready: out of the pick's sight a thrown gear goes to the
// player's feet, on the ground it is aimed at the point; other gear waits for a visible pick.
TEST_F(ReadyItemTest, APlayfieldPressUsesTheReadyGearOnThePlayerOrTheGround) {
  panel_->SetCurrentObject(Gear(300, KV_GEAR::kSmokeBomb), false);
  UseReadyItemByClick(false, KV_REFERENCE(), VECTOR4D(0, 0, 0, 1));
  EXPECT_EQ(RegionSent(), (Lines{"\x6C" + Id(7, 300) + Id(1, 1) + kPointZero}));
  panel_->SetCurrentObject(Gear(301, KV_GEAR::kHomingToy), false);
  UseReadyItemByClick(false, KV_REFERENCE(), VECTOR4D(0, 0, 0, 1));
  EXPECT_TRUE(RegionSent().empty());
  UseReadyItemByClick(true, KV_REFERENCE(), VECTOR4D(100, 0, 0, 1));
  EXPECT_EQ(RegionSent(), (Lines{"\x6C" + Id(7, 301) + std::string("\xFF\xF0\x00\x00\x00\x00", 6) + kPoint100}));
}

TEST_F(ReadyItemTest, ARightClickOnTheSlotAndTheDeactivateEventClearIt) {
  KV_GEAR* gear = Gear(300, KV_GEAR::kMedkit);
  panel_->SetCurrentObject(gear, false);
  slot_->OnRBTD(nullptr);
  EXPECT_FALSE(GetReadyItem());
  EXPECT_FALSE(slot_->IsVisible());
  panel_->SetCurrentObject(gear, false);
  WIDGET_EVENT event;
  event.code = GuiFourCC("dact");
  panel_->HandleEvent(&event);
  EXPECT_FALSE(GetReadyItem());
}

}  // namespace
