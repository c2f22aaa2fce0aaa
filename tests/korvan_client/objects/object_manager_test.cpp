// The object manager windows: the command pop-up's entries by object class, camp and command
// mode; the build command's refusal; the lists by index; the menus of the two windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/event_routing.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/ui/panel_widgets.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_manager.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_shared/gear.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

class BUILD_TEST_PLAYER : public KV_PLAYER {
 public:
  static inline uint8_t build_code = 0;
  uint8_t BuildStructure(const KV_REFERENCE&, uint8_t) override { return build_code; }
  static KV_OBJECT_BASE* Create() { return new BUILD_TEST_PLAYER; }
};

using Labels = std::vector<std::string>;

class ObjectManagerTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    object_factory->Register(OBJECT_TYPE_PLAYER, &BUILD_TEST_PLAYER::Create);
    BUILD_TEST_PLAYER::build_code = 0;
    SIMULATION::command_mode = 0;
  }
  void TearDown() override {
    SIMULATION::command_mode = 0;
    ObjectScreenTest::TearDown();
  }
  void Camp(uint32_t number) {
    Region(number);
    me_ = Player(1, "ann", 0, 0, true);
    manager_ = new UI_JitterManager(nullptr, window_, RECT{450, 28, 190, 300}, nullptr);
  }
  Labels PopupFor(KV_JITTER* object, bool several) {
    manager_->SetCommandsForObject(KV_REFERENCE(object), several);
    Labels out;
    for (const auto& entry : manager_->PopupEntries()) out.push_back(entry.code ? entry.label : "-");
    return out;
  }
  // An item of ann's in her backpack.
  KV_JITTER* Carried(uint16_t type, uint32_t number, uint32_t model) {
    KV_JITTER* item = Item(type, number, model, me_->GetId());
    item->SetOwnerId(me_->GetId());
    me_->_backpack.Insert(KV_REFERENCE(item));
    return item;
  }
  KV_BUILDING* Kind(KV_BUILDING* building, uint8_t kind) {
    building->_building_type = kind;
    return building;
  }

  KV_PLAYER* me_ = nullptr;
  UI_JitterManager* manager_ = nullptr;
};

TEST_F(ObjectManagerTest, ThePopupOffersTheCommandsOfTheObjectsClassInAnOrdinaryCamp) {
  Camp(250);
  KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, 10, 9901);
  KV_BUILDING* turret = Kind(Building(11, 9902), BUILDING_TURRET);
  KV_BUILDING* chaos = Kind(Building(12, 9903), BUILDING_CHAOS_TURRET);
  KV_BUILDING* yard = Kind(Building(13, 9904), BUILDING_ROVER_YARD);
  KV_BUILDING* store = Kind(Building(14, 9905), BUILDING_WAREHOUSE);
  KV_JITTER* weapon = Item(OBJECT_TYPE_WEAPON, 15, 9906, me_->GetId());
  auto* siphon = dynamic_cast<KV_GEAR*>(Item(OBJECT_TYPE_GEAR, 16, 9907, me_->GetId()));
  ASSERT_NE(siphon, nullptr);
  siphon->gearType = 2;
  auto* medkit = dynamic_cast<KV_GEAR*>(Item(OBJECT_TYPE_GEAR, 17, 9908, me_->GetId()));
  medkit->gearType = 1;
  KV_JITTER* in_yard = Item(OBJECT_TYPE_WEAPON, 18, 9909, yard->GetId(), false);
  KV_JITTER* in_store = Item(OBJECT_TYPE_WEAPON, 19, 9910, store->GetId(), false);
  KV_BUILDING* nerve = Kind(Building(23, 9916, 0, 0, false), BUILDING_NERVE_CENTER);
  KV_BUILDING* rising = Kind(Building(24, 9917), BUILDING_ROVER_YARD);
  rising->buildTimer = 3.0f;

  const struct {
    const char* what;
    KV_JITTER* object;
    bool several;
    int32_t mode;
    Labels labels;
  } cases[] = {
      {"a rover", rover, false, 0,
       {"-", "Attack", "Patrol...", "Defend/Flank...", "Cease Fire", "Retreat", "-", "Dismantle"}},
      {"several rovers", rover, true, 0,
       {"-", "Attack", "Patrol...", "Defend/Flank...", "Cease Fire", "Retreat", "-", "Dismantle",
        "Dismantle Selected"}},
      {"a rover in the nerve center", rover, false, 1,
       {"-", "Attack", "Patrol...", "Defend/Flank...", "Cease Fire", "Retreat", "-", "Center View", "-",
        "Dismantle"}},
      {"a turret without its weapon", turret, false, 0, {"Relocate...", "Repair", "-", "Dismantle"}},
      {"a chaos turret", chaos, false, 0,
       {"Relocate...", "Repair", "-", "Cease Fire", "Sentry", "-", "Dismantle"}},
      {"a building in the nerve center", yard, false, 1, {"Relocate...", "Repair", "-", "Center View", "-", "Dismantle"}},
      {"a carried weapon", weapon, false, 0, {"Jettison", "Deploy", "-", "Dismantle"}},
      {"a carried weapon in the nerve center", weapon, false, 1, {"Deploy", "-", "Dismantle"}},
      {"kind-2 gear", siphon, false, 0, {"Siphon", "Jettison", "-", "Dismantle"}},
      {"other gear", medkit, true, 0, {"Jettison", "Jettison Selected", "-", "Dismantle", "Dismantle Selected"}},
      {"an unbuilt object in a rover yard", in_yard, false, 0, {"Build...", "Jettison"}},
      {"an unbuilt object in a warehouse", in_store, false, 0, {"Jettison"}},
      {"an unbuilt nerve center in the camp", nerve, false, 0, {"Build...", "Jettison"}},
      {"a building under construction", rising, false, 0, {"-", "Dismantle"}},
  };
  for (const auto& c : cases) {
    SIMULATION::command_mode = c.mode;
    EXPECT_EQ(PopupFor(c.object, c.several), c.labels) << c.what;
    EXPECT_EQ(manager_->CurrentObject(), c.object->GetId()) << c.what;
    EXPECT_TRUE(manager_->Popup()->IsOpen()) << c.what;
    EXPECT_EQ(manager_->Popup()->GetCount(), static_cast<int32_t>(c.labels.size())) << c.what;
  }
  // "Siphon" does what "Deploy" does.
  PopupFor(siphon, false);
  EXPECT_EQ(manager_->PopupEntries()[0].code, UI_ObjectManager::kDeploy);
}

TEST_F(ObjectManagerTest, ABuildingInASpecialRegionOffersNothingAndKeepsThePopupClosed) {
  Camp(1000001);
  KV_BUILDING* yard = Kind(Building(20, 9911), BUILDING_ROVER_YARD);
  KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, 21, 9912);
  PopupFor(rover, false);
  ASSERT_EQ(manager_->CurrentObject(), rover->GetId());
  manager_->Popup()->Close();
  EXPECT_TRUE(PopupFor(yard, false).empty());
  EXPECT_FALSE(manager_->Popup()->IsOpen());
  EXPECT_EQ(manager_->CurrentObject(), rover->GetId()) << "the current object is left as it was";
  // A class without commands (a hoverboard) changes nothing either.
  KV_JITTER* hoverboard = Item(OBJECT_TYPE_HOVERBOARD, 22, 9913, me_->GetId());
  EXPECT_TRUE(PopupFor(hoverboard, false).empty());
  EXPECT_EQ(manager_->CurrentObject(), rover->GetId());
}

TEST_F(ObjectManagerTest, ARefusedBuildKeepsTheCurrentObject) {
  Camp(250);
  KV_BUILDING* yard = Kind(Building(30, 9914), BUILDING_ROVER_YARD);
  KV_JITTER* jitter = Item(OBJECT_TYPE_WEAPON, 31, 9915, yard->GetId(), false);
  PopupFor(jitter, false);
  Heard();
  BUILD_TEST_PLAYER::build_code = 9;
  manager_->ExecuteCommand(UI_ObjectManager::kBuild);
  EXPECT_EQ(Heard(), std::vector<std::string>{"PlayErrorCode 9 127"});
  EXPECT_EQ(manager_->CurrentObject(), jitter->GetId()) << "kept for the next command";
  // Any other command clears it.
  manager_->ExecuteCommand(UI_ObjectManager::kReorder);
  EXPECT_TRUE(manager_->CurrentObject().IsEmpty());
}

TEST_F(ObjectManagerTest, ListsByIndexAndTheMenus) {
  Camp(250);
  EXPECT_EQ(manager_->ListCount(), 5);
  EXPECT_EQ(manager_->GetItem(-1), nullptr);
  EXPECT_EQ(manager_->GetItem(5), nullptr);
  EXPECT_NE(manager_->GetItem(4), nullptr);
  manager_->ShowList(2);
  EXPECT_EQ(manager_->CurrentList(), 1) << "weapons";
  EXPECT_EQ(manager_->ControlListOf(1), 2);
  ASSERT_EQ(manager_->MenuEntries().size(), 1u);
  EXPECT_EQ(manager_->MenuEntries()[0].label, "Select All");

  auto* buildings = new UI_BuildingManager(nullptr, window_, RECT{450, 28, 190, 300}, nullptr);
  EXPECT_EQ(buildings->GetItem(2), nullptr);
  buildings->ShowList(1);
  Labels menu;
  for (const auto& entry : buildings->MenuEntries()) menu.push_back(entry.code ? entry.label : "-");
  EXPECT_EQ(menu, (Labels{"-", "Attack", "Patrol...", "Defend/Flank...", "Cease Fire", "Retreat", "-", "Select All",
                          "-", "Dismantle Selected"}));
  EXPECT_EQ(BuildingFilterGroup(BUILDING_TRANSIUM_SILO), 1);
  EXPECT_EQ(BuildingFilterGroup(BUILDING_WALL), 2);
  EXPECT_EQ(BuildingFilterGroup(BUILDING_TRIPMINE), 3);
  EXPECT_EQ(BuildingFilterGroup(BUILDING_WAREHOUSE), 4);
}

TEST_F(ObjectManagerTest, ASlideTowardAHeightOfZeroStopsAtTwo) {
  Camp(250);
  manager_->SetListArea(RECT{450, 326, 190, 0}, false);
  EXPECT_TRUE(manager_->IsSliding());
  for (int i = 0; i < 5 && manager_->IsSliding(); ++i) manager_->OnTICK(nullptr);
  EXPECT_EQ(manager_->GetFrame(), (RECT{450, 326, 190, 2}));
  EXPECT_FALSE(manager_->IsSliding());
}

}  // namespace

namespace {

// The building manager's filter buttons: a click shows the buildings of that group only; filter 0
// shows them all again. A group without a building cannot be chosen.
TEST_F(ObjectManagerTest, AFilterButtonShowsOnlyTheBuildingsOfItsGroup) {
  Camp(250);
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  KV_BUILDING* wall = Kind(Building(20, 960), BUILDING_WALL);
  KV_BUILDING* silo = Kind(Building(21, 960), BUILDING_TRANSIUM_SILO);
  for (KV_BUILDING* building : {wall, silo}) {
    building->SetOwnerId(me_->GetId());
    region->objects.Insert(KV_REFERENCE(building));
  }
  auto* buildings = new UI_BuildingManager(nullptr, window_, RECT{450, 28, 190, 300}, nullptr);
  buildings->ShowList(0);
  UI_ObjectList* list = buildings->GetItem(0);
  ASSERT_NE(list, nullptr);
  auto shown = [&] {
    std::vector<uint32_t> numbers;
    for (UI_ObjectPanel* panel : list->Panels())
      if (panel->IsVisible()) numbers.push_back(panel->GetObject()->GetId().number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  };
  ASSERT_EQ(shown(), (std::vector<uint32_t>{20, 21}));
  EXPECT_FALSE(buildings->FilterButton(3)->IsEnabled()) << "no defences";
  buildings->FilterButton(2)->SendEvent(kEventVAL0, 0, kEventNotification);
  EXPECT_EQ(shown(), (std::vector<uint32_t>{20}));
  EXPECT_TRUE(buildings->FilterButton(2)->IsSelected());
  buildings->FilterButton(1)->SendEvent(kEventVAL0, 0, kEventNotification);
  EXPECT_EQ(shown(), (std::vector<uint32_t>{21}));
  buildings->FilterButton(0)->SendEvent(kEventVAL0, 0, kEventNotification);
  EXPECT_EQ(shown(), (std::vector<uint32_t>{20, 21}));
}

}  // namespace

namespace {

// The building manager's rover list keeps the simulation's selection in step: the row key's
// choice of a rover row selects the unit, as a click on it in the view would; the next row's
// exclusive choice moves the selection to that unit alone.
TEST_F(ObjectManagerTest, ARoverRowChosenInTheBuildingManagerSelectsTheUnit) {
  Camp(250);
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  KV_JITTER* first = Item(OBJECT_TYPE_ROVER, 30, 961);
  KV_JITTER* second = Item(OBJECT_TYPE_ROVER, 31, 961);
  for (KV_JITTER* rover : {first, second}) {
    rover->SetOwnerId(me_->GetId());
    region->objects.Insert(KV_REFERENCE(rover));
  }
  auto* buildings = new UI_BuildingManager(nullptr, window_, RECT{450, 28, 190, 300}, nullptr);
  buildings->ShowList(1);
  UI_ObjectList* rovers = buildings->GetItem(1);
  ASSERT_NE(rovers, nullptr);
  ASSERT_EQ(rovers->Panels().size(), 2u);
  ASSERT_TRUE(SIMULATION::selection.IsEmpty());
  rovers->SelectNext();
  const KV_REFERENCE chosen = rovers->GetFirstSelected();
  ASSERT_TRUE(chosen);
  KV_JITTER* unit = AsJitter(chosen);
  KV_JITTER* other = unit == first ? second : first;
  EXPECT_EQ(unit->_selected, 1);
  EXPECT_TRUE(SIMULATION::selection.Contains(unit->GetId()));
  rovers->SelectNext();
  EXPECT_EQ(other->_selected, 1);
  EXPECT_EQ(unit->_selected, 0) << "an exclusive choice clears the earlier selection";
  EXPECT_FALSE(SIMULATION::selection.Contains(unit->GetId()));
  SIMULATION::ClearSelection();
}

}  // namespace

namespace {

// The control panel as the manager windows see it, recording what they ask of it among the
// messages sent on the region link (by their type byte), in order.
class RECORDING_OWNER : public MANAGER_OWNER {
 public:
  explicit RECORDING_OWNER(std::function<std::vector<std::string>()> take_sent) : take_sent_(std::move(take_sent)) {}
  void ForgetManager(UI_ObjectManager*) override {}
  void SelectPendingObject() override {}
  void CloseList(int, bool) override {}
  void OpenList(int, bool, bool) override {}
  void ShowToggle(int, bool) override {}
  void SetCurrentObject(const KV_REFERENCE& object, bool announce) override {
    Note("SetCurrentObject " + std::to_string(object.GetId().number) + (announce ? " announced" : ""));
  }
  void RefreshPlayer() override { Note("RefreshPlayer"); }
  // What happened since the last call, the messages sent last included.
  std::vector<std::string> Take() {
    Note("");
    std::vector<std::string> out;
    out.swap(events_);
    return out;
  }

 private:
  void Note(const std::string& call) {
    for (const std::string& body : take_sent_()) events_.push_back("sent " + std::to_string(uint8_t(body.at(0))));
    if (!call.empty()) events_.push_back(call);
  }
  std::function<std::vector<std::string>()> take_sent_;
  std::vector<std::string> events_;
};

// Each command of the pop-up on a weapon ann carries, shown in her weapon list with its row
// selected: what the control panel is asked and what the region server is sent, in order. The
// player's own lists are read again before objects are dismantled, jettisoned or stowed as a
// selection, and after one is jettisoned; "Deploy" readies the object with its announcement.
TEST_F(ObjectManagerTest, TheCommandsAskTheControlPanelForTheReadyItemAndTheRefreshOfThePlayersLists) {
  Region(250);
  me_ = Player(1, "ann", 0, 0, true);
  RECORDING_OWNER owner([this] { return RegionSent(); });
  // The window goes before the owner it reports to.
  const auto close = [](UI_ObjectManager* manager) { delete manager; };
  std::unique_ptr<UI_ObjectManager, decltype(close)> closing(nullptr, close);
  KV_JITTER* gun = Carried(OBJECT_TYPE_WEAPON, 40, 9920);
  auto* siphon = dynamic_cast<KV_GEAR*>(Carried(OBJECT_TYPE_GEAR, 41, 9921));
  ASSERT_NE(siphon, nullptr);
  siphon->gearType = 2;
  manager_ = new UI_JitterManager(&owner, window_, RECT{450, 28, 190, 300}, nullptr);
  closing.reset(manager_);
  manager_->ShowList(2);
  UI_ObjectList* weapons = manager_->GetItem(manager_->CurrentList());
  ASSERT_NE(weapons, nullptr);
  ASSERT_EQ(Shown(weapons), std::vector<uint32_t>{40});

  using Events = std::vector<std::string>;
  const struct {
    int32_t code;
    KV_JITTER* object;
    Events events;
  } cases[] = {
      {UI_ObjectManager::kDismantle, gun, {"RefreshPlayer", "sent 38"}},
      {UI_ObjectManager::kJettison, gun, {"sent 27", "RefreshPlayer"}},
      {UI_ObjectManager::kJettisonSelected, gun, {"RefreshPlayer", "sent 27"}},
      {UI_ObjectManager::kStowSelected, gun, {"RefreshPlayer"}},
      {UI_ObjectManager::kStow, gun, {}},
      {UI_ObjectManager::kDeploy, gun, {"SetCurrentObject 40 announced"}},
      {UI_ObjectManager::kDeploy, siphon, {"SetCurrentObject 41 announced"}},
      // Last: the selection's dismantling takes the rows out of the list.
      {UI_ObjectManager::kDismantleSelected, gun, {"RefreshPlayer", "sent 38"}},
  };
  for (const auto& c : cases) {
    weapons->SelectAll();
    PopupFor(c.object, false);
    owner.Take();
    manager_->ExecuteCommand(c.code);
    EXPECT_EQ(owner.Take(), c.events) << "command " << c.code << " on " << c.object->GetId().number;
    EXPECT_TRUE(manager_->CurrentObject().IsEmpty()) << c.code;
  }
}

// Where a widget's frame lies on the screen: its frame moved by the origins of all its owners.
RECT ManagerScreenFrame(const WIDGET* widget) {
  RECT frame = widget->GetFrame();
  for (const WIDGET* owner = widget->GetOwnerWidget(); owner; owner = owner->GetOwnerWidget()) {
    frame.x += owner->GetFrame().x;
    frame.y += owner->GetFrame().y;
  }
  return frame;
}

POINT ManagerPointIn(const RECT& frame, int32_t dx, int32_t dy) { return POINT{frame.x + dx, frame.y + dy}; }

void ManagerRightClick(POINT at) {
  GuiRoutePointerEvent(at, 0, 1);
  GuiRoutePointerEvent(at, 0, 0);
}

// The right button as the player uses it, through the pointer's routing: pressed on the icon of
// the row of a weapon ann carries, it opens the weapon's command pop-up with its top left corner
// at the pointer and keeps the row selected; pressed elsewhere on the row, it closes the pop-up
// and opens none. The left button on an entry then runs that entry's command once it has blinked.
TEST_F(ObjectManagerTest, TheRightButtonOnARowsIconOpensItsCommandPopupAtThePointer) {
  Region(250);
  me_ = Player(1, "ann", 0, 0, true);
  RECORDING_OWNER owner([this] { return RegionSent(); });
  KV_JITTER* gun = Carried(OBJECT_TYPE_WEAPON, 40, 9920);
  // The window goes before the owner it reports to.
  std::unique_ptr<UI_JitterManager> closing(new UI_JitterManager(&owner, window_, RECT{450, 28, 190, 300}, nullptr));
  manager_ = closing.get();
  manager_->ShowList(2);
  UI_ObjectList* weapons = manager_->GetItem(1);
  ASSERT_EQ(weapons->Panels().size(), 1u);
  UI_ObjectPanel* row = weapons->Panels()[0];
  const RECT icon = ManagerScreenFrame(row->GetIconSlot());
  const POINT on_icon = ManagerPointIn(icon, 20, 15);
  const POINT on_row = ManagerPointIn(ManagerScreenFrame(row), 30, 20);
  ASSERT_EQ(window_->WidgetAtPoint(on_icon), row->GetIconSlot());
  ASSERT_EQ(window_->WidgetAtPoint(on_row), row) << "the row itself, none of its widgets, lies there";
  KorvanGuiList* popup = manager_->Popup();
  const auto popup_at = [&] {
    const RECT frame = ManagerScreenFrame(popup);
    return POINT{frame.x, frame.y};
  };

  ManagerRightClick(on_icon);
  ASSERT_TRUE(popup->IsOpen());
  EXPECT_EQ(KorvanGuiList::GetOpenPopup(), popup);
  // Kept inside the screen: its right edge at most at the screen's.
  EXPECT_EQ(popup_at(), (POINT{std::min(on_icon.x, 640 - popup->GetFrame().width), on_icon.y}));
  EXPECT_EQ(manager_->CurrentObject(), gun->GetId());
  EXPECT_TRUE(row->IsSelected());
  Labels labels;
  for (const auto& entry : manager_->PopupEntries()) labels.push_back(entry.code ? entry.label : "-");
  EXPECT_EQ(labels, (Labels{"Jettison", "Deploy", "-", "Dismantle"}));

  ManagerRightClick(on_row);
  EXPECT_FALSE(popup->IsOpen()) << "a press elsewhere ends the pop-up's capture";
  EXPECT_EQ(KorvanGuiList::GetOpenPopup(), nullptr) << "and the row opens none of its own";

  ManagerRightClick(on_icon);
  ASSERT_TRUE(popup->IsOpen());
  owner.Take();
  // "Jettison", the first entry: its row starts 2 below the pop-up's top.
  const POINT jettison = ManagerPointIn(ManagerScreenFrame(popup), 10, 2 + popup->GetRowHeight() / 2);
  GuiRoutePointerEvent(jettison, 0, 0);
  ASSERT_EQ(popup->GetSelection(), 0);
  GuiRoutePointerEvent(jettison, 1, 0);
  GuiRoutePointerEvent(jettison, 0, 0);
  for (uint32_t tick = 1; tick <= 5; ++tick) GuiTimerTick(9000 + tick);
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"sent 27", "RefreshPlayer"})) << "the weapon is jettisoned";
  EXPECT_TRUE(manager_->CurrentObject().IsEmpty());
}

// With two of ann's weapons selected in her list, the right button on one's icon keeps both
// selected and offers the commands on the selection ("Jettison Selected", "Dismantle Selected");
// a right click elsewhere on a row keeps them selected too.
TEST_F(ObjectManagerTest, TheRightButtonOnARowKeepsTheListsSelection) {
  Camp(250);
  Carried(OBJECT_TYPE_WEAPON, 40, 9920);
  Carried(OBJECT_TYPE_WEAPON, 41, 9921);
  manager_->Rebuild();
  manager_->ShowList(2);
  UI_ObjectList* weapons = manager_->GetItem(1);
  ASSERT_EQ(weapons->Panels().size(), 2u);
  const auto both_selected = [&] { return weapons->SelectedPanels().size() == 2; };
  UI_ObjectPanel* row = weapons->Panels()[0];
  const POINT on_icon = ManagerPointIn(ManagerScreenFrame(row->GetIconSlot()), 20, 15);
  const POINT on_row = ManagerPointIn(ManagerScreenFrame(row), 30, 20);
  ASSERT_EQ(window_->WidgetAtPoint(on_row), row);

  weapons->SelectAll();
  ASSERT_TRUE(both_selected());
  ManagerRightClick(on_icon);
  ASSERT_TRUE(manager_->Popup()->IsOpen());
  EXPECT_TRUE(both_selected());
  Labels labels;
  for (const auto& entry : manager_->PopupEntries()) labels.push_back(entry.code ? entry.label : "-");
  EXPECT_EQ(labels, (Labels{"Jettison", "Jettison Selected", "Deploy", "-", "Dismantle", "Dismantle Selected"}));

  ManagerRightClick(on_row);
  EXPECT_FALSE(manager_->Popup()->IsOpen());
  EXPECT_TRUE(both_selected());
}

// "Repair" starts the repair of the selected finished buildings (95), "Cease Repair" ends it for
// those under repair (96).
TEST_F(ObjectManagerTest, RepairStartsAndCeaseRepairEndsTheRepairOfTheSelectedBuildings) {
  Camp(250);
  KV_BUILDING* yard = Kind(Building(50, 9922), BUILDING_ROVER_YARD);
  SIMULATION::selection.Insert(KV_REFERENCE(yard));
  const struct {
    int32_t code;
    bool under_repair;
    uint8_t sent;
  } cases[] = {
      {UI_ObjectManager::kRepair, false, 95},
      {UI_ObjectManager::kCeaseRepair, true, 96},
  };
  for (const auto& c : cases) {
    if (c.under_repair) SIMULATION::repair_set.Insert(KV_REFERENCE(yard));
    ASSERT_EQ(PopupFor(yard, false)[1], c.under_repair ? "Cease Repair" : "Repair");
    manager_->ExecuteCommand(c.code);
    const std::vector<std::string> sent = RegionSent();
    ASSERT_EQ(sent.size(), 1u) << c.code;
    EXPECT_EQ(sent[0], Move(c.sent, yard->GetId(), KV_OBJECT_ID()).substr(0, 7)) << c.code;
  }
  SIMULATION::repair_set.Empty();
}

}  // namespace

namespace {

// "Center View" from the nerve center centres the camera on the object, once its data has come:
// an object still waiting for it (unresolved) has no place to be centred on.
TEST_F(ObjectManagerTest, CenterViewCentresOnTheObjectOnlyOnceItIsResolved) {
  Camp(250);
  SIMULATION::command_mode = 1;
  KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, 80, 9923);
  for (const bool resolved : {false, true}) {
    SIMULATION::centred_object = KV_REFERENCE();
    SIMULATION::followed_rover = KV_REFERENCE();
    ASSERT_FALSE(PopupFor(rover, false).empty());
    rover->SetState(resolved ? KV_OBJECT_BASE::kResolved : KV_OBJECT_BASE::kUnresolved);
    manager_->ExecuteCommand(UI_ObjectManager::kCenterView);
    EXPECT_EQ(SIMULATION::centred_object.Get(), resolved ? rover : nullptr) << resolved;
  }
  SIMULATION::centred_object = KV_REFERENCE();
  SIMULATION::followed_rover = KV_REFERENCE();
}

}  // namespace

namespace {

// The pointer's left button pressed and released at the point.
void ManagerLeftClick(POINT at) {
  GuiRoutePointerEvent(at, 1, 0);
  GuiRoutePointerEvent(at, 0, 0);
}

// The command menu through the pointer, as the player reaches it: a press on the header over the
// command art (115, 30 of the window) opens the shown list's menu at (95, 44) of the window, in
// the top-level window, with the header pressed; a second press closes it. Chosen from the menu,
// "Select All" selects every row of the rover list and every rover with it; with the command bar
// disabled (another view), an open menu closes and the header opens nothing.
TEST_F(ObjectManagerTest, TheMenuHeaderOpensTheListsMenuWhoseSelectAllSelectsEveryRover) {
  Camp(250);
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  std::vector<KV_JITTER*> rovers;
  for (uint32_t number : {30u, 31u}) {
    KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, number, 961);
    rover->SetOwnerId(me_->GetId());
    region->objects.Insert(KV_REFERENCE(rover));
    rovers.push_back(rover);
  }
  auto* buildings = new UI_BuildingManager(nullptr, window_, RECT{450, 28, 190, 300}, nullptr);
  buildings->ShowList(1);
  KorvanGuiList* menu = buildings->Menu();
  WIDGET* header = buildings->MenuHeader();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(menu->GetOwnerWidget(), static_cast<WIDGET*>(window_)) << "the menu lies in the top-level window";
  const RECT header_frame = ManagerScreenFrame(header);
  EXPECT_EQ(header_frame, (RECT{450 + 115, 28 + 30, 53, 14}));
  const POINT on_header = ManagerPointIn(header_frame, 26, 7);
  ASSERT_EQ(window_->WidgetAtPoint(on_header), header);

  ManagerLeftClick(on_header);
  ASSERT_TRUE(menu->IsOpen());
  EXPECT_TRUE(header->IsSelected()) << "pressed while its menu is open";
  const RECT menu_frame = ManagerScreenFrame(menu);
  EXPECT_EQ((POINT{menu_frame.x, menu_frame.y}), (POINT{450 + 95, 28 + 44}));
  Labels labels;
  for (const auto& entry : buildings->MenuEntries()) labels.push_back(entry.code ? entry.label : "-");
  EXPECT_EQ(labels, (Labels{"-", "Attack", "Patrol...", "Defend/Flank...", "Cease Fire", "Retreat", "-", "Select All",
                            "-", "Dismantle Selected"}));
  ManagerLeftClick(on_header);
  EXPECT_FALSE(menu->IsOpen()) << "the second press closes it";
  EXPECT_FALSE(header->IsSelected());

  ManagerLeftClick(on_header);
  ASSERT_TRUE(menu->IsOpen());
  // "Select All": below a separator, five rows, a separator, inside the border of 2.
  const int32_t row = menu->GetRowHeight();
  const POINT select_all = ManagerPointIn(ManagerScreenFrame(menu), 10, 2 + 4 + 5 * row + 4 + row / 2);
  GuiRoutePointerEvent(select_all, 0, 0);
  GuiRoutePointerEvent(select_all, 1, 0);
  GuiRoutePointerEvent(select_all, 0, 0);
  for (uint32_t tick = 1; tick <= 5; ++tick) GuiTimerTick(9100 + tick);
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_FALSE(header->IsSelected());
  EXPECT_EQ(buildings->GetItem(1)->SelectedPanels().size(), 2u);
  for (KV_JITTER* rover : rovers) EXPECT_EQ(rover->_selected, 1) << rover->GetId().number;

  ManagerLeftClick(on_header);
  ASSERT_TRUE(menu->IsOpen());
  buildings->ShowCommandBar(false);
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_FALSE(header->IsEnabled());
  ManagerLeftClick(on_header);
  EXPECT_FALSE(menu->IsOpen()) << "a disabled header opens nothing";
  buildings->ShowCommandBar(true);
  ManagerLeftClick(on_header);
  EXPECT_TRUE(menu->IsOpen());
  // The list closing takes its menu with it.
  buildings->ShowList(-1);
  EXPECT_FALSE(menu->IsOpen());
  SIMULATION::ClearSelection();
}

// The menu of a window low on the screen stays inside the top-level window.
TEST_F(ObjectManagerTest, TheMenuOfALowWindowIsKeptInsideTheScreen) {
  Camp(250);
  auto* buildings = new UI_BuildingManager(nullptr, window_, RECT{450, 400, 190, 70}, nullptr);
  buildings->ShowList(0);
  const RECT menu = ManagerScreenFrame(buildings->Menu());
  EXPECT_EQ(menu.x, 450 + 95);
  EXPECT_EQ(menu.y + menu.height, 480);
}

}  // namespace

namespace {

// What the manager sends its listener (the control panel, and through it the game-play state):
// the event codes, and the object id an "eBld" names, read during the call.
class BUILD_LISTENER : public EVENT_HANDLER {
 public:
  int32_t HandleEvent(WIDGET_EVENT* event) override {
    if (event->code == GuiFourCC("eBld")) placed.push_back(reinterpret_cast<const KV_OBJECT_ID*>(event->value)->number);
    return 0;
  }
  std::vector<uint32_t> placed;
};

// A hall not yet built, held in the storage of ann's rover yard: its row in the yard's expanded
// panel takes the right button on its icon like any row; the pop-up offers "Build..." first, and
// choosing it with the left button starts the hall's placement (the listener's "eBld" with the
// hall's id). A build the player's test refuses starts nothing.
TEST_F(ObjectManagerTest, BuildOnTheInnerRowOfABuildingHeldInAnotherStartsItsPlacement) {
  Camp(250);
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  KV_BUILDING* yard = Kind(Building(60, 9930), BUILDING_ROVER_YARD);
  yard->SetOwnerId(me_->GetId());
  region->objects.Insert(KV_REFERENCE(yard));
  auto* hall = dynamic_cast<KV_BUILDING*>(Item(OBJECT_TYPE_BUILDING, 61, 9931, yard->GetId(), false));
  ASSERT_NE(hall, nullptr);
  hall->SetOwnerId(me_->GetId());
  yard->_contents.Insert(KV_REFERENCE(hall));
  BUILD_LISTENER listener;
  std::unique_ptr<UI_BuildingManager> buildings(
      new UI_BuildingManager(nullptr, window_, RECT{450, 28, 190, 300}, &listener));
  buildings->ShowList(0);
  UI_ObjectList* list = buildings->GetItem(0);
  ASSERT_EQ(list->Panels().size(), 1u) << "the hall is stored, not standing in the camp";
  UI_ObjectPanel* yard_row = list->Panels()[0];
  ASSERT_TRUE(yard_row->IsExpandable());
  yard_row->SetExpanded(true);
  UI_ObjectList* stored = yard_row->GetSubList(1);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->Panels().size(), 1u);
  UI_ObjectPanel* hall_row = stored->Panels()[0];
  ASSERT_NE(hall_row->GetIconSlot(), nullptr);
  const POINT on_icon = ManagerPointIn(ManagerScreenFrame(hall_row->GetIconSlot()), 10, 10);
  ASSERT_EQ(window_->WidgetAtPoint(on_icon), hall_row->GetIconSlot());

  for (const uint8_t refusal : {uint8_t{9}, uint8_t{0}}) {
    SCOPED_TRACE(refusal);
    BUILD_TEST_PLAYER::build_code = refusal;
    ManagerRightClick(on_icon);
    KorvanGuiList* popup = buildings->Popup();
    ASSERT_TRUE(popup->IsOpen());
    ASSERT_FALSE(buildings->PopupEntries().empty());
    EXPECT_EQ(buildings->PopupEntries()[0].label, "Build...");
    EXPECT_EQ(buildings->CurrentObject(), hall->GetId());
    const POINT build = ManagerPointIn(ManagerScreenFrame(popup), 10, 2 + popup->GetRowHeight() / 2);
    GuiRoutePointerEvent(build, 0, 0);
    GuiRoutePointerEvent(build, 1, 0);
    GuiRoutePointerEvent(build, 0, 0);
    for (uint32_t tick = 1; tick <= 5; ++tick) GuiTimerTick(9200 + tick + refusal);
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(listener.placed, refusal ? std::vector<uint32_t>{} : std::vector<uint32_t>{61});
  }
}

}  // namespace

namespace {

// The weapon list highlights the ready weapon as the ready set changes: readied, the spare takes
// the highlight from the first; put back into the backpack, it keeps its row unhighlighted; given
// away from the ready set without coming back, its row goes. The armor list likewise.
TEST_F(ObjectManagerTest, TheWeaponAndArmorListsHighlightTheReadyItemAsItChanges) {
  Camp(250);
  KV_JITTER* first = Carried(OBJECT_TYPE_WEAPON, 40, 9920);
  KV_JITTER* spare = Carried(OBJECT_TYPE_WEAPON, 41, 9920);
  KV_JITTER* suit = Carried(OBJECT_TYPE_ARMOR, 42, 9922);
  // Moves an item between the backpack and the ready set as the region server's answers do,
  // each set telling its observers.
  const auto move = [&](KV_JITTER* item, KV_SET& from, KV_SET& to) {
    from.Erase(item->GetId());
    to.Insert(KV_REFERENCE(item));
    if (from.Changes()) from.Changes()->Notify();
    if (to.Changes()) to.Changes()->Notify();
  };
  move(first, me_->_backpack, me_->_ready_items);
  manager_->AttachSources();
  UI_ObjectList* weapons = manager_->GetItem(1);
  UI_ObjectList* armor = manager_->GetItem(2);
  const auto highlighted = [](UI_ObjectList* list) {
    std::vector<uint32_t> out;
    for (UI_ObjectPanel* panel : list->Panels())
      if (panel->IsHighlighted()) out.push_back(panel->GetObject()->GetId().number);
    return out;
  };
  const auto rows = [](UI_ObjectList* list) { return list->Panels().size(); };
  ASSERT_EQ(rows(weapons), 2u);
  EXPECT_EQ(highlighted(weapons), std::vector<uint32_t>{40});

  // The spare readied, the first back in the backpack: the highlight moves, both rows stay.
  move(first, me_->_ready_items, me_->_backpack);
  move(spare, me_->_backpack, me_->_ready_items);
  EXPECT_EQ(highlighted(weapons), std::vector<uint32_t>{41});
  EXPECT_EQ(rows(weapons), 2u);

  // Put back with nothing readied in its place: no highlight, its row stays.
  move(spare, me_->_ready_items, me_->_backpack);
  EXPECT_TRUE(highlighted(weapons).empty());
  EXPECT_EQ(rows(weapons), 2u);

  // Readied and then taken from the ready set without coming back (dropped): its row goes.
  move(spare, me_->_backpack, me_->_ready_items);
  ASSERT_EQ(highlighted(weapons), std::vector<uint32_t>{41});
  me_->_ready_items.Erase(spare->GetId());
  me_->_ready_items.Changes()->Notify();
  EXPECT_EQ(rows(weapons), 1u);
  EXPECT_TRUE(highlighted(weapons).empty());

  // The armor list marks the worn armor.
  EXPECT_TRUE(highlighted(armor).empty());
  move(suit, me_->_backpack, me_->_ready_items);
  EXPECT_EQ(highlighted(armor), std::vector<uint32_t>{42});
}

}  // namespace
