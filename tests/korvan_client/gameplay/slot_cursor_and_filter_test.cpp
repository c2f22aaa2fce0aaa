// What the object lists and item slots do besides dragging: the building filter, the cursor an
// item slot and the playfield choose for what a click would do, the press while an inventory target
// or an order target is being chosen, where an object is stowed, and an item dropped on a picked
// object, as bytes on the region link.
#include <gtest/gtest.h>

#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/ui/panel_widgets.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/objects/ready_item.h"
#include "korvan_client/simulation/stow_targets.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/rover.h"
#include "korvan_client/object_screen_fixture.h"
#include "shared_kernel/named_object_registry.h"

extern bool pick_valid;

namespace {

// A rover and a building whose acceptance and containment checks answer what the test sets.
struct CHECKS {
  static inline uint8_t embed = 0;
  static inline uint8_t contain = 0;
};
class TEST_ROVER : public KV_ROVER {
 public:
  uint8_t CanEmbed(const KV_REFERENCE&, intptr_t) override { return CHECKS::embed; }
  uint8_t CanContain(const KV_REFERENCE&, intptr_t) override { return CHECKS::contain; }
  static KV_OBJECT_BASE* Create() { return new TEST_ROVER; }
};
class TEST_BUILDING : public KV_BUILDING {
 public:
  uint8_t CanEmbed(const KV_REFERENCE&, intptr_t) override { return CHECKS::embed; }
  uint8_t CanContain(const KV_REFERENCE&, intptr_t) override { return CHECKS::contain; }
  static KV_OBJECT_BASE* Create() { return new TEST_BUILDING; }
};

class SlotCursorAndFilterTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    CHECKS::embed = CHECKS::contain = 0;
    object_factory->Register(OBJECT_TYPE_ROVER, &TEST_ROVER::Create);
    object_factory->Register(OBJECT_TYPE_BUILDING, &TEST_BUILDING::Create);
    region_ = Region(250);
    ann_ = Player(1, "ann", 0, 0, true);
    ann_->built_in = 1;
    ann_->_Corporation = 1;
    list_ = new UI_ObjectList(true, window_, RECT{0, 0, 200, 400}, nullptr, 0);
    Prototype(960, "Thing");
  }
  void TearDown() override {
    pick_valid = false;
    SIMULATION::pointer_object = KV_REFERENCE();
    SIMULATION::command_input_state = 0;
    if (ReadyItemSlot* slot = GetReadyItemSlot()) slot->Clear();
    ObjectScreenTest::TearDown();
  }
  KV_BUILDING* Kind(uint32_t number, uint8_t kind, double x = 0) {
    KV_BUILDING* building = Building(number, 960, x, 0);
    building->_building_type = kind;
    building->SetOwnerId(ann_->GetId());
    return building;
  }
  KV_JITTER* Rover(uint32_t number, double x, const KV_OBJECT_ID& owner) {
    KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, number, 960);
    rover->position.x = x;
    rover->SetOwnerId(owner);
    return rover;
  }
  KV_GEAR* Gear(uint32_t number, uint8_t kind, uint16_t range) {
    auto* gear = static_cast<KV_GEAR*>(Item(OBJECT_TYPE_GEAR, number, 960, ann_->GetId()));
    gear->gearType = kind;
    gear->range = range;
    return gear;
  }
  std::vector<uint32_t> Shown() const { return ObjectScreenTest::Shown(list_); }
  KV_REGION* region_ = nullptr;
  KV_PLAYER* ann_ = nullptr;
  UI_ObjectList* list_ = nullptr;
};

// Wells and silos are group 1, walls 2, defences 3, the rest 4; a rover keeps its visibility.
TEST_F(SlotCursorAndFilterTest, TheBuildingFilterShowsOneGroupAndFindFirstEnabledFollowsIt) {
  for (auto [number, kind] : {std::pair{11u, 8}, {12u, 11}, {13u, 10}, {14u, 20}})
    list_->AddObject(Kind(number, static_cast<uint8_t>(kind))->GetId(), false, false, false);
  list_->AddObject(Rover(15, 0, ann_->GetId())->GetId(), false, false, false);
  ASSERT_EQ(Shown(), (std::vector<uint32_t>{11, 12, 13, 14, 15}));

  const struct {
    int32_t group;
    std::vector<uint32_t> shown;
  } kCases[] = {{1, {11, 15}}, {2, {12, 15}}, {3, {13, 15}}, {4, {14, 15}}, {0, {11, 12, 13, 14, 15}}};
  for (const auto& c : kCases) {
    list_->SetFilter(c.group);
    EXPECT_EQ(list_->GetBuildingFilter(), c.group);
    EXPECT_EQ(Shown(), c.shown) << "group " << c.group;
  }
  for (int32_t group : {0, 1, 2, 3, 4}) EXPECT_TRUE(list_->FindFirstEnabled(group)) << group;

  // A new building outside the chosen group arrives hidden; the chosen group again changes nothing.
  list_->SetFilter(2);
  list_->AddObject(Kind(16, 9)->GetId(), false, false, false);
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{12, 15}));
  list_->SetFilter(2);
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{12, 15}));

  // Only enabled panels count.
  for (UI_ObjectPanel* panel : list_->Panels())
    if (panel->GetObject() && panel->GetObject()->GetId().number == 12) panel->SetEnabled(false, false);
  EXPECT_FALSE(list_->FindFirstEnabled(2));
  EXPECT_TRUE(list_->FindFirstEnabled(1));
}

TEST_F(SlotCursorAndFilterTest, AnItemSlotsCursorFollowsTheOrderOrTheReadyItem) {
  const KV_OBJECT_ID region = region_->GetId();
  const KV_OBJECT_ID bob(OBJECT_TYPE_PLAYER, 2);
  KV_JITTER* own_rover = Rover(20, 1000, ann_->GetId());
  KV_JITTER* bobs_rover = Rover(21, 1000, bob);
  KV_JITTER* carried = Item(OBJECT_TYPE_ARMOR, 22, 960, ann_->GetId());
  KV_JITTER* weapon = Item(OBJECT_TYPE_WEAPON, 23, 960, ann_->GetId());
  KV_JITTER* far_rover = Rover(24, 2100, ann_->GetId());
  // Orders: by command state, over an object lying in the region.
  const struct {
    int32_t state;
    bool control;
    KV_JITTER* object;
    int cursor;
  } kOrders[] = {{1, false, own_rover, 16},  {10, false, own_rover, 16}, {2, false, own_rover, 18},
                 {11, true, own_rover, 18},  {11, false, own_rover, -1}, {3, false, own_rover, 20},
                 {13, false, own_rover, 22}, {14, false, own_rover, 24}, {7, false, own_rover, 15},
                 {8, false, own_rover, 26},  {8, false, bobs_rover, 27}, {9, false, own_rover, 14},
                 {0, false, own_rover, -1},  {1, false, carried, 4}};
  for (const auto& c : kOrders)
    EXPECT_EQ(UI_ItemSlot::EnterCursor(c.object, nullptr, ann_, region, 3, c.state, c.control), c.cursor)
        << "state " << c.state << " over " << ToString(c.object->GetId());
  // Choosing an inventory target: anything but a player.
  EXPECT_EQ(UI_ItemSlot::EnterCursor(own_rover, nullptr, ann_, region, 6, 0, false), 31);
  EXPECT_EQ(UI_ItemSlot::EnterCursor(ann_, nullptr, ann_, region, 7, 0, false), 4);
  // A ready weapon: accepted and within 20 of the object.
  EXPECT_EQ(UI_ItemSlot::EnterCursor(own_rover, weapon, ann_, region, 0, 0, false), 9);
  EXPECT_EQ(UI_ItemSlot::EnterCursor(far_rover, weapon, ann_, region, 0, 0, false), 10);
  CHECKS::embed = 5;
  EXPECT_EQ(UI_ItemSlot::EnterCursor(own_rover, weapon, ann_, region, 0, 0, false), 10);
  // Ready gear: only over objects lying in the region, by kind, within the gear's range (x 100).
  KV_BUILDING* silo = Kind(30, 9, 900);
  KV_BUILDING* foreign_silo = Kind(31, 9, 900);
  foreign_silo->SetOwnerId(bob);
  foreign_silo->_Corporation = 2;
  KV_BUILDING* allied_silo = Kind(32, 9, 900);
  allied_silo->SetOwnerId(bob);
  allied_silo->_Corporation = 1;
  KV_BUILDING* wall = Kind(33, 11, 900);
  KV_JITTER* rock = Item(OBJECT_TYPE_ROCK, 34, 960);
  rock->position.x = 900;
  const struct {
    uint8_t kind;
    KV_JITTER* object;
    int cursor;
  } kGear[] = {{2, silo, 11},      {2, foreign_silo, 11}, {2, allied_silo, 12}, {2, wall, 12},
               {2, far_rover, 12}, {3, own_rover, 5},     {8, rock, 6},         {3, far_rover, 6},
               {7, own_rover, 12}, {14, own_rover, 12},   {1, own_rover, 11},   {1, far_rover, 12},
               {1, carried, 4}};
  uint32_t number = 40;
  for (const auto& c : kGear) {
    KV_GEAR* gear = Gear(number++, c.kind, 10);
    EXPECT_EQ(UI_ItemSlot::EnterCursor(c.object, gear, ann_, region, 0, 0, false), c.cursor)
        << "gear kind " << int(c.kind) << " over " << ToString(c.object->GetId());
  }
  KV_JITTER* board = Item(OBJECT_TYPE_HOVERBOARD, 60, 960, ann_->GetId());
  EXPECT_EQ(UI_ItemSlot::EnterCursor(own_rover, board, ann_, region, 0, 0, false), 4);
}

TEST_F(SlotCursorAndFilterTest, ThePlayfieldCursorWithAReadyItem) {
  KV_JITTER* near = Rover(20, 1000, ann_->GetId());
  KV_JITTER* far = Rover(21, 2100, ann_->GetId());
  near->_Corporation = far->_Corporation = ann_->_Corporation;
  KV_JITTER* weapon = Item(OBJECT_TYPE_WEAPON, 23, 960, ann_->GetId());
  const VECTOR4D close(500, 0, 0, 1), away(5000, 0, 0, 1);
  // Mounting: 0 and 23 are both taken; the marked row stands in for an empty pick.
  for (auto [embed, cursor] : {std::pair{0, 9}, {23, 9}, {5, 10}}) {
    CHECKS::embed = static_cast<uint8_t>(embed);
    EXPECT_EQ(ReadyItemCursor(weapon, true, near, ann_, close, nullptr), cursor) << embed;
    EXPECT_EQ(ReadyItemCursor(weapon, true, nullptr, ann_, close, near), cursor) << embed;
  }
  CHECKS::embed = 0;
  EXPECT_EQ(ReadyItemCursor(weapon, true, far, ann_, close, nullptr), 10);
  EXPECT_EQ(ReadyItemCursor(weapon, false, nullptr, ann_, close, nullptr), 10);
  // Gear by kind, range 10: 1000 units of the player.
  KV_JITTER* enemy = Rover(22, 900, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 2));
  enemy->_Corporation = 2;
  const struct {
    uint8_t kind;
    bool pick;
    KV_JITTER* picked;
    const VECTOR4D* ground;
    int cursor;
  } kCases[] = {{14, true, nullptr, &close, 11}, {14, true, nullptr, &away, 12}, {14, true, near, &close, 12},
                {7, true, enemy, &close, 11},    {7, true, near, &close, 12},    {3, true, near, &close, 5},
                {3, false, nullptr, &close, 6},  {3, true, far, &close, 6},      {1, true, nullptr, &close, 11},
                {1, true, near, &away, 11},      {1, true, far, &close, 12},     {1, false, nullptr, &close, 12}};
  uint32_t number = 40;
  for (const auto& c : kCases) {
    KV_GEAR* gear = Gear(number++, c.kind, 10);
    EXPECT_EQ(ReadyItemCursor(gear, c.pick, c.picked, ann_, *c.ground, nullptr), c.cursor)
        << "gear kind " << int(c.kind) << " case " << number - 41;
  }
  EXPECT_EQ(ReadyItemCursor(Item(OBJECT_TYPE_HOVERBOARD, 60, 960, ann_->GetId()), true, near, ann_, close, nullptr),
            -1);
}

TEST_F(SlotCursorAndFilterTest, APressWhileATargetIsChosenGoesToTheChoiceAndNothingElse) {
  KV_JITTER* rover = Rover(20, 1000, ann_->GetId());
  list_->AddObject(rover->GetId(), false, false, false);
  UI_ObjectPanel* panel = list_->Panels().front();
  WIDGET_EVENT press;
  press.code = kEventLBTD;
  // Choosing an inventory target in the inventory view: the object is the target; the list's
  // selection is not touched and no drag starts.
  current_view_mode = 203;
  SIMULATION::command_mode = 6;
  panel->GetIconSlot()->OnLBTD(&press);
  EXPECT_EQ(InventoryTargetRef.Get(), rover);
  EXPECT_FALSE(panel->IsSelected()) << "the list's selection is not touched";
  EXPECT_EQ(GuiGetDragPayload(), nullptr);
  current_view_mode = 200;
  // An order waiting for its target takes an object lying in the region: no selection, no drag.
  InventoryTargetRef = KV_REFERENCE();
  SIMULATION::command_mode = 3;
  panel->GetIconSlot()->OnLBTD(&press);
  EXPECT_FALSE(panel->IsSelected());
  EXPECT_EQ(GuiGetDragPayload(), nullptr);
  EXPECT_EQ(InventoryTargetRef.Get(), nullptr);
  // In play the press selects the panel.
  SIMULATION::command_mode = 0;
  panel->GetIconSlot()->OnLBTD(&press);
  EXPECT_TRUE(panel->IsSelected());
  GuiEndDrag();
}

TEST_F(SlotCursorAndFilterTest, StowTargetsFollowThePaddockTheNerveCenterAndTheBuildingStoodIn) {
  KV_BUILDING* shed = Kind(70, 20);
  KV_JITTER* crate = Item(OBJECT_TYPE_ARMOR, 71, 960, shed->GetId(), /*built=*/false);
  // Out of a building: the one rover in its paddock; none is code 1, two are code 2.
  Heard();
  EXPECT_EQ(FindStowContainer(crate, true), nullptr);
  KV_JITTER* first = Rover(72, 0, ann_->GetId());
  shed->_paddock_objects.Insert(KV_REFERENCE(first));
  EXPECT_EQ(FindStowContainer(crate, true), first);
  KV_JITTER* second = Rover(73, 0, ann_->GetId());
  shed->_paddock_objects.Insert(KV_REFERENCE(second));
  EXPECT_EQ(FindStowContainer(crate, true), nullptr);
  EXPECT_EQ(FindStowContainer(crate, false), nullptr);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 1 127", "PlayErrorCode 2 127"}));
  shed->_paddock_objects.Empty();
  // Carried by the player: into the building he stands in.
  KV_JITTER* carried = Item(OBJECT_TYPE_ARMOR, 74, 960, ann_->GetId(), /*built=*/false);
  EXPECT_EQ(FindStowContainer(carried, true), nullptr);
  ann_->paddock = KV_REFERENCE(shed);
  EXPECT_EQ(FindStowContainer(carried, true), shed);
  CHECKS::contain = 5;
  EXPECT_EQ(FindStowContainer(carried, true), nullptr);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 5 127"}));
  CHECKS::contain = 0;
  ann_->paddock = KV_REFERENCE();
  // At the nerve center: the player's things go into it, a building's to the player.
  KV_BUILDING* nerve = Kind(75, 1);
  region_->nerve_center = KV_REFERENCE(nerve);
  SIMULATION::command_mode = 1;
  EXPECT_EQ(FindStowContainer(carried, false), nerve);
  SIMULATION::command_mode = 0;
  region_->nerve_center = KV_REFERENCE();
}

TEST_F(SlotCursorAndFilterTest, AnItemDroppedOnThePickedObject) {
  auto* state = dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
  ASSERT_NE(state, nullptr);
  KV_JITTER* weapon = Item(OBJECT_TYPE_WEAPON, 80, 960, ann_->GetId());
  KV_BUILDING* shed = Kind(81, 20, 2000);
  KV_JITTER* far_shed = Kind(82, 20, 2001);
  auto drop_on = [&](KV_JITTER* target) {
    pick_valid = true;
    SIMULATION::pointer_object = KV_REFERENCE(target);
    state->DropItemOnObject(KV_REFERENCE(weapon));
  };
  // A building within 20 (2000 units) of the item's holder takes it: message 28.
  Heard();
  drop_on(shed);
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{Move(28, shed->GetId(), weapon->GetId())}));
  EXPECT_TRUE(Heard().empty());
  drop_on(far_shed);
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 20 127"}));
  // In nerve-center work a building is not range-checked; its refusal is played.
  SIMULATION::command_mode = 1;
  CHECKS::contain = 5;
  drop_on(far_shed);
  SIMULATION::command_mode = 0;
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 5 127"}));
  // A rover that cannot mount the weapon: its embed refusal stands when the only other answer is
  // the general refusal.
  KV_JITTER* rover = Rover(83, 100, ann_->GetId());
  CHECKS::embed = 9;
  CHECKS::contain = 27;
  drop_on(rover);
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 9 127"}));
  // Nothing picked: nothing happens.
  pick_valid = false;
  state->DropItemOnObject(KV_REFERENCE(weapon));
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_TRUE(Heard().empty());
}

TEST_F(SlotCursorAndFilterTest, TheHintButtonPressesAndReleasesAndTheRelayPassesEventsOn) {
  struct COUNTER : EVENT_HANDLER {
    int32_t HandleEvent(WIDGET_EVENT* event) override {
      events.push_back(event->code);
      values.push_back(event->value);
      return 0;
    }
    std::vector<uint32_t> events;
    std::vector<intptr_t> values;
  } listener;
  auto* button = new HintImageButton(window_, RECT{10, 10, 20, 10}, "Open", nullptr, POINT{4, 2}, &listener, 7);
  WIDGET_EVENT event;
  button->OnLBTD(&event);
  EXPECT_TRUE(button->IsSelected());
  EXPECT_EQ(GuiGetFocusWidget(), button);
  EXPECT_EQ(listener.events, (std::vector<uint32_t>{kEventVAL0}));
  EXPECT_EQ(listener.values, (std::vector<intptr_t>{1}));
  button->OnLBTU(&event);
  EXPECT_FALSE(button->IsSelected());
  button->OnHINT(&event);
  auto* console = new ChatConsoleList(window_, nullptr, RECT{0, 100, 100, 40}, nullptr, nullptr, nullptr, 0);
  console->OnHINT(&event);
  EXPECT_EQ(tooltips, (std::vector<std::string>{"Open", "Chat console"}));

  EventRelay relay(&listener, 3);
  WIDGET_EVENT tick;
  tick.code = GuiFourCC("etex");
  tick.value = 3;
  relay.HandleEvent(&tick);
  EXPECT_EQ(tick.receiver, &listener);
  EXPECT_EQ(listener.events.back(), GuiFourCC("etex"));
  EventRelay nowhere(nullptr, 0);
  EXPECT_EQ(nowhere.HandleEvent(&tick), 0);
}

}  // namespace
