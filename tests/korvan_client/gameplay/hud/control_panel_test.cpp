// The control panel: stepping through the lists past disabled toggles, the click sounds of a
// switch, enabling by view mode, the list window's rectangles, showing an object in its list,
// the row keys driving an object manager command down to its bytes, and the rover label grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/buttons.h"
#include "gui/event_routing.h"
#include "gui/gui_input.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_manager.h"
#include "korvan_client/ui/panel_widgets.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/objects/ready_item.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_shared/gear.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ControlPanelTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    region_ = Region(250);
    me_ = Player(1, "ann", 0, 0, true);
    Bind(me_, 9301);
    Prototype(9301)->inventory_capacity = 20;
    panel_ = new ControlPanel(window_, RECT{460, 332, 180, 28}, nullptr, 0);
  }
  void TearDown() override {
    delete panel_;
    ObjectScreenTest::TearDown();
  }
  // A built item of the player's, in his backpack.
  KV_JITTER* Carried(uint16_t type, uint32_t number) {
    KV_JITTER* item = Item(type, number, 9302, me_->GetId());
    item->SetOwnerId(me_->GetId());
    me_->_backpack.Insert(KV_REFERENCE(item));
    return item;
  }
  // A built rover or building of the player's, standing in the camp.
  KV_JITTER* Standing(KV_JITTER* object) {
    object->SetOwnerId(me_->GetId());
    region_->objects.Insert(KV_REFERENCE(object));
    return object;
  }
  // The lists take the new objects and the toggles follow them.
  void Refresh() {
    panel_->RefreshManagers();
    panel_->OnViewModeChanged(kViewFirstPerson);
  }
  std::vector<int> Enabled() const {
    std::vector<int> out;
    for (int n = 0; n < ControlPanel::kLists; ++n)
      if (panel_->GetToggle(n)->IsEnabled()) out.push_back(n);
    return out;
  }
  int Clicks() {
    int clicks = 0;
    for (const std::string& line : Heard())
      if (line == "PlayEffect 1") ++clicks;
    return clicks;
  }
  void Press(int n) {
    BitmapButton* toggle = panel_->GetToggle(n);
    WIDGET_EVENT event{};
    toggle->OnLBTD(&event);
    event.flags = kEventInside;
    toggle->OnLBTU(&event);
  }

  KV_REGION* region_ = nullptr;
  KV_PLAYER* me_ = nullptr;
  ControlPanel* panel_ = nullptr;
};

TEST_F(ControlPanelTest, TheListKeysStepToTheNearestEnabledToggleRoundTheStrip) {
  // Only the weapon list holds rows: the next list from none is the weapons.
  Carried(OBJECT_TYPE_WEAPON, 20);
  Refresh();
  EXPECT_EQ(Enabled(), (std::vector<int>{2}));
  panel_->ToggleList(ControlPanel::kNextList, false);
  EXPECT_EQ(panel_->GetOpenList(), 2);
  EXPECT_EQ(panel_->GetOpenManager(), static_cast<UI_ObjectManager*>(panel_->GetJitterManager()));
  EXPECT_TRUE(panel_->GetToggle(2)->IsSelected());
  EXPECT_TRUE(panel_->GetJitterManager()->IsVisible());
  EXPECT_FALSE(panel_->GetBuildingManager()->IsVisible());
  panel_->ToggleList(ControlPanel::kPreviousList, false);
  EXPECT_EQ(panel_->GetOpenList(), 2) << "the one enabled list stays open";

  // Toggles 1, 4 and 6 on: the keys skip the others, both ways, round the strip.
  for (int n = 0; n < ControlPanel::kLists; ++n) panel_->ShowToggle(n, n != 1 && n != 4 && n != 6);
  EXPECT_EQ(panel_->GetOpenList(), -1) << "disabling the open list's toggle closes it";
  const struct {
    int key;
    int open;
  } steps[] = {{ControlPanel::kNextList, 1},     {ControlPanel::kNextList, 4},     {ControlPanel::kNextList, 6},
               {ControlPanel::kNextList, 1},     {ControlPanel::kPreviousList, 6}, {ControlPanel::kPreviousList, 4},
               {ControlPanel::kPreviousList, 1}, {ControlPanel::kPreviousList, 6}};
  for (const auto& step : steps) {
    panel_->ToggleList(step.key, false);
    EXPECT_EQ(panel_->GetOpenList(), step.open) << step.key;
  }
  // A disabled target and numbers outside the lists change nothing.
  for (int n : {3, -1, 7, 99, -97, -100}) {
    panel_->ToggleList(n, true);
    EXPECT_EQ(panel_->GetOpenList(), 6) << n;
  }
  panel_->CloseList(7);
  EXPECT_EQ(panel_->GetOpenList(), 6);

  // With every toggle disabled the keys do nothing.
  for (int n = 0; n < ControlPanel::kLists; ++n) panel_->ShowToggle(n, true);
  panel_->ToggleList(ControlPanel::kNextList, false);
  panel_->ToggleList(ControlPanel::kPreviousList, false);
  EXPECT_EQ(panel_->GetOpenList(), -1);
}

TEST_F(ControlPanelTest, ClicksOnTheTogglesOpenSwitchAndCloseWithOneSoundForEachChange) {
  Carried(OBJECT_TYPE_WEAPON, 20);
  Carried(OBJECT_TYPE_ARMOR, 21);
  Refresh();
  Heard();
  Press(2);
  EXPECT_EQ(panel_->GetOpenList(), 2);
  EXPECT_EQ(Clicks(), 1);
  // Another toggle: the first list closes (one click) and the second opens (another).
  Press(3);
  EXPECT_EQ(panel_->GetOpenList(), 3);
  EXPECT_FALSE(panel_->GetToggle(2)->IsSelected());
  EXPECT_TRUE(panel_->GetToggle(3)->IsSelected());
  EXPECT_EQ(Clicks(), 2);
  // The open list's own toggle closes it.
  Press(3);
  EXPECT_EQ(panel_->GetOpenList(), -1);
  EXPECT_FALSE(panel_->GetToggle(3)->IsSelected());
  EXPECT_FALSE(panel_->GetJitterManager()->IsVisible());
  EXPECT_EQ(Clicks(), 1);
  // The window's "Close List" button of the shown list closes it too.
  panel_->ToggleList(2, true);
  BitmapButton* close = panel_->GetJitterManager()->CloseButton(2);
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->IsVisible());
  EXPECT_FALSE(panel_->GetJitterManager()->CloseButton(3)->IsVisible());
  WIDGET_EVENT event{};
  close->OnLBTD(&event);
  close->OnLBTU(&event);
  EXPECT_EQ(panel_->GetOpenList(), -1);
  EXPECT_FALSE(close->IsVisible());
  Heard();
  // A key for the open list without closeIfOpen leaves it open and silent.
  panel_->ToggleList(2, true);
  Heard();
  panel_->ToggleList(2, false);
  EXPECT_EQ(panel_->GetOpenList(), 2);
  EXPECT_EQ(Clicks(), 0);
}

TEST_F(ControlPanelTest, TheWorldMapClosesAndDisablesTheListsAndTheOtherModesEnableThemByContents) {
  Carried(OBJECT_TYPE_WEAPON, 20);
  Carried(OBJECT_TYPE_GEAR, 21);
  Refresh();
  panel_->ToggleList(4, true);
  ASSERT_EQ(panel_->GetOpenList(), 4);
  const struct {
    int mode;
    std::vector<int> enabled;
    bool command_bars;
    bool panel_enabled;
  } cases[] = {
      {kViewWorldMap, {}, false, false},    {kViewFirstPerson, {2, 4}, true, true}, {kViewInventory, {2, 4}, false, true},
      {kViewWorldMap, {}, false, false},    {kViewCamp, {2, 4}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    panel_->OnViewModeChanged(c.mode);
    EXPECT_EQ(Enabled(), c.enabled);
    EXPECT_EQ(panel_->IsEnabled(), c.panel_enabled);
    EXPECT_EQ(panel_->GetJitterManager()->MenuHeader()->IsEnabled(), c.command_bars);
    EXPECT_EQ(panel_->GetBuildingManager()->MenuHeader()->IsEnabled(), c.command_bars);
    if (c.mode == kViewWorldMap) {
      EXPECT_EQ(panel_->GetOpenList(), -1);
    }
  }
}

TEST_F(ControlPanelTest, TheListWindowOpensAboveThePanelAndShutsToAThinStripBelowItsTop) {
  const struct {
    int32_t y0, h;
    RECT open;
  } cases[] = {
      {332, 36, {450, 248, 190, 98}},    // one row: 36 + 48 above the panel, 14 more below its top
      {332, 1000, {450, 96, 190, 250}},  // capped 96 below the screen's top
      {50, 0, {450, 63, 190, 1}},        // a cap below -13 is raised to -13
  };
  for (const auto& c : cases) EXPECT_EQ(ControlPanel::OpenRect(c.y0, c.h), c.open) << c.y0 << " " << c.h;
  EXPECT_EQ(ControlPanel::ClosedRect(332), (RECT{450, 344, 190, 2}));

  // The open window ends 14 below the panel's top and holds the list's rows.
  Carried(OBJECT_TYPE_WEAPON, 20);
  Refresh();
  panel_->ToggleList(2, true);
  const RECT frame = panel_->GetJitterManager()->GetFrame();
  EXPECT_EQ(frame.x, 450);
  EXPECT_EQ(frame.width, 190);
  EXPECT_EQ(frame.y + frame.height, 346);
  EXPECT_GE(frame.height, UI_ObjectPanel::kHeight + 62);
  // The close key slides it shut; arriving, the list closes.
  panel_->CloseList(ControlPanel::kPreviousList);
  EXPECT_EQ(panel_->GetOpenList(), 2) << "still open while it slides";
  for (int tick = 0; tick < 10 && panel_->GetOpenList() == 2; ++tick) panel_->GetJitterManager()->OnTICK(nullptr);
  EXPECT_EQ(panel_->GetOpenList(), -1);
  EXPECT_FALSE(panel_->GetJitterManager()->IsVisible());
}

// A list sliding shut is opened again by one press of its key, and by a screen that asks for it
// (the recycle dialog asks for the jitter list): it stays open once the slide would have arrived.
TEST_F(ControlPanelTest, AListSlidingShutOpensAgainAtOnePress) {
  Carried(OBJECT_TYPE_WEAPON, 20);
  Refresh();
  for (bool closeIfOpen : {true, false}) {
    panel_->ToggleList(2, true);
    panel_->CloseList(ControlPanel::kPreviousList);
    ASSERT_TRUE(panel_->GetJitterManager()->IsClosing());
    panel_->ToggleList(2, closeIfOpen);
    for (int tick = 0; tick < 10; ++tick) panel_->GetJitterManager()->OnTICK(nullptr);
    EXPECT_EQ(panel_->GetOpenList(), 2) << closeIfOpen;
    EXPECT_TRUE(panel_->GetJitterManager()->IsVisible()) << closeIfOpen;
    EXPECT_FALSE(panel_->GetJitterManager()->IsSliding()) << closeIfOpen;
    panel_->ToggleList(2, true);
    EXPECT_EQ(panel_->GetOpenList(), -1) << "the next press closes it";
  }
}

TEST_F(ControlPanelTest, ShowObjectOpensTheListOfARoverOrBuildingAndSelectsItsRow) {
  KV_JITTER* rover = Standing(Item(OBJECT_TYPE_ROVER, 30, 9303));
  KV_BUILDING* wall = Building(31, 9304);
  wall->_building_type = BUILDING_WALL;
  Standing(wall);
  Refresh();
  ASSERT_EQ(Enabled(), (std::vector<int>{0, 1}));

  panel_->ShowObject(KV_REFERENCE(rover));
  EXPECT_EQ(panel_->GetOpenList(), 1);
  ASSERT_NE(panel_->GetOpenListPanel(), nullptr);
  EXPECT_EQ(panel_->GetOpenListPanel()->GetFirstSelected().Get(), rover);

  panel_->ShowObject(KV_REFERENCE(wall));
  EXPECT_EQ(panel_->GetOpenList(), 0);
  EXPECT_EQ(panel_->GetOpenListPanel()->GetBuildingFilter(), 2) << "the walls' filter";
  EXPECT_EQ(panel_->GetOpenListPanel()->GetFirstSelected().Get(), wall);

  // While the window moves the object waits, and is selected when it has settled.
  panel_->ToggleList(1, true);
  panel_->GetBuildingManager()->SetListArea(ControlPanel::OpenRect(332, 400), false);
  panel_->ShowObject(KV_REFERENCE(rover));
  EXPECT_EQ(panel_->GetPendingObject(), rover->GetId());
  panel_->GetBuildingManager()->OnCaptureLost();
  EXPECT_TRUE(panel_->GetPendingObject().IsEmpty());
  EXPECT_EQ(panel_->GetOpenListPanel()->GetFirstSelected().Get(), rover);
}

// The row keys and the command key, as the key actions drive them: a row is selected, its
// pop-up opens, the highlight moves to "Jettison" and the command key runs it.
TEST_F(ControlPanelTest, TheRowAndCommandKeysRunAPopupCommandDownToItsBytes) {
  KV_JITTER* gun = Carried(OBJECT_TYPE_WEAPON, 20);
  Refresh();
  panel_->ExecuteCommand();
  EXPECT_FALSE(panel_->AnyCommandPopupOpen()) << "no list, no pop-up";
  panel_->ToggleList(2, true);
  panel_->SelectRowBelow(false);
  EXPECT_EQ(panel_->GetSelectedObject().Get(), gun);
  panel_->ExecuteCommand();
  ASSERT_TRUE(panel_->AnyCommandPopupOpen());
  KorvanGuiList* popup = panel_->GetJitterManager()->Popup();
  panel_->SelectRowBelow(false);
  EXPECT_EQ(popup->GetSelection(), 0) << "Jettison";
  panel_->SelectRowBelow(false);
  panel_->SelectRowAbove(false);
  EXPECT_EQ(popup->GetSelection(), 0);
  panel_->ExecuteCommand();
  for (int tick = 0; tick < 20 && popup->IsOpen(); ++tick) popup->OnTICK(nullptr);
  EXPECT_FALSE(popup->IsOpen());
  std::string drop(1, '\x1b');
  for (const KV_OBJECT_ID& id : {me_->GetId(), gun->GetId()}) {
    drop += static_cast<char>(id.word >> 8);
    drop += static_cast<char>(id.word & 0xff);
    for (int shift = 24; shift >= 0; shift -= 8) drop += static_cast<char>((id.number >> shift) & 0xff);
  }
  EXPECT_EQ(RegionSent(), (Lines{drop}));

  // The ready key readies the selected weapon.
  panel_->ReadySelectedItem();
  EXPECT_EQ(GetReadyItem().Get(), gun);
}

// Tab's row keys with no list open step through the rover list's rows without opening it.
TEST_F(ControlPanelTest, TheRowKeysWithNoListOpenStepThroughTheRoverList) {
  KV_JITTER* first = Standing(Item(OBJECT_TYPE_ROVER, 30, 9303));
  KV_JITTER* second = Standing(Item(OBJECT_TYPE_ROVER, 31, 9303));
  Refresh();
  panel_->SelectRowBelow(false);
  EXPECT_EQ(panel_->GetOpenList(), -1) << "without openIfNone nothing happens";
  UI_ObjectList* rovers = panel_->ListOf(1);
  ASSERT_NE(rovers, nullptr);
  panel_->SelectRowBelow(true);
  EXPECT_EQ(panel_->GetOpenList(), 1);
  EXPECT_EQ(panel_->GetOpenListPanel(), nullptr) << "the window stays shut";
  const KV_JITTER* after_one = AsJitter(rovers->GetFirstSelected());
  panel_->SelectRowBelow(true);
  const KV_JITTER* after_two = AsJitter(rovers->GetFirstSelected());
  EXPECT_NE(after_one, after_two);
  EXPECT_TRUE((after_one == first && after_two == second) || (after_one == second && after_two == first));
  panel_->SelectRowAbove(true);
  EXPECT_EQ(AsJitter(rovers->GetFirstSelected()), after_one);
}

TEST(ControlPanelLabels, SelectedRoversAreLabelledSixAColumnUpwardFromY232) {
  const POINT places[] = {{4, 232}, {4, 189}, {4, 146}, {4, 103}, {4, 60}, {4, 17}, {47, 232}, {47, 189}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ControlPanel::RoverLabelPlace(i).x, places[i].x) << i;
    EXPECT_EQ(ControlPanel::RoverLabelPlace(i).y, places[i].y) << i;
  }
  EXPECT_EQ(ControlPanel::RoverLabel(0, "Rex"), "Rex:");
  EXPECT_EQ(ControlPanel::RoverLabel(3, "Rex"), "(3)Rex :");
}

}  // namespace

namespace {

// A dialog that the game-play state opens over a view shown earlier in front of the panel (the
// market view over the whole 3D view) takes the pointer where it lies; the panel, stacked in front
// after it, takes the pointer on its strip and its open list's window over the dialog, as the
// frame draws them.
TEST_F(ControlPanelTest, ADialogBroughtToFrontTakesThePointerOverAViewShownEarlier) {
  Carried(OBJECT_TYPE_WEAPON, 21);
  Refresh();
  panel_->ToggleList(2, false);
  ASSERT_EQ(panel_->GetOpenList(), 2);
  auto* view = new WIDGET(window_, RECT{0, 0, 640, 360}, nullptr, 0);
  auto* dialog = new WIDGET(window_, RECT{0, 0, 640, 360}, nullptr, 0);
  view->BringToFront();
  ASSERT_EQ(window_->WidgetAtPoint(POINT{100, 100}), view);
  dialog->BringToFront();
  panel_->StackInFront();
  EXPECT_EQ(window_->WidgetAtPoint(POINT{100, 100}), dialog);
  const RECT strip = panel_->GetFrame();
  WIDGET* on_strip = window_->WidgetAtPoint(POINT{strip.x + 20, strip.y + strip.height - 4});
  while (on_strip && on_strip != static_cast<WIDGET*>(panel_)) on_strip = on_strip->GetOwnerWidget();
  EXPECT_NE(on_strip, nullptr) << "the panel's strip is in front of the dialog";
  const RECT list = panel_->GetJitterManager()->GetFrame();
  WIDGET* hit = window_->WidgetAtPoint(POINT{list.x + 2, list.y + list.height - 2});
  while (hit && hit != static_cast<WIDGET*>(panel_->GetJitterManager())) hit = hit->GetOwnerWidget();
  EXPECT_NE(hit, nullptr) << "the open list's window is in front of the dialog";
  delete dialog;
  delete view;
}

// A list opened after a dialog that fills the screen (the trade window) takes the pointer over
// the dialog: the player drags from it. So does the list opened again after its close.
TEST_F(ControlPanelTest, AListOpenedAfterADialogTakesThePointerOverIt) {
  Carried(OBJECT_TYPE_WEAPON, 21);
  Refresh();
  auto* dialog = new WIDGET(window_, RECT{0, 0, 640, 480}, nullptr, 0);
  dialog->BringToFront();
  panel_->StackInFront();
  auto list_takes_pointer = [this] {
    const RECT list = panel_->GetJitterManager()->GetFrame();
    WIDGET* hit = window_->WidgetAtPoint(POINT{list.x + 2, list.y + list.height - 2});
    while (hit && hit != static_cast<WIDGET*>(panel_->GetJitterManager())) hit = hit->GetOwnerWidget();
    return hit != nullptr;
  };
  panel_->ToggleList(2, false);
  ASSERT_EQ(panel_->GetOpenList(), 2);
  EXPECT_TRUE(list_takes_pointer());
  panel_->ToggleList(2, true);
  ASSERT_EQ(panel_->GetOpenList(), -1);
  dialog->BringToFront();
  panel_->StackInFront();
  panel_->ToggleList(2, false);
  EXPECT_TRUE(list_takes_pointer());
  EXPECT_EQ(window_->WidgetAtPoint(POINT{100, 100}), dialog) << "elsewhere the dialog takes the pointer";
  delete dialog;
}

}  // namespace

namespace {

// "Deploy" on a weapon and "Siphon" on a kind-2 gear ann carries, chosen in the item's pop-up with
// the row and command keys: the item becomes the ready item, announced by its voice line and its
// line in the message window, and the ready-item slot shows.
TEST_F(ControlPanelTest, DeployAndSiphonInThePopupReadyTheItemWithItsAnnouncement) {
  const struct {
    uint16_t type;
    int list;
    const char* label;
  } cases[] = {
      {OBJECT_TYPE_WEAPON, 2, "Deploy"},
      {OBJECT_TYPE_GEAR, 4, "Siphon"},
  };
  uint32_t number = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KV_JITTER* item = Carried(c.type, number++);
    if (auto* gear = dynamic_cast<KV_GEAR*>(item)) gear->gearType = KV_GEAR::kSiphon;
    Refresh();
    panel_->ToggleList(c.list, false);
    panel_->SelectRowBelow(false);
    ASSERT_EQ(panel_->GetSelectedObject().Get(), item);
    panel_->ExecuteCommand();
    ASSERT_TRUE(panel_->AnyCommandPopupOpen());
    UI_JitterManager* manager = panel_->GetJitterManager();
    KorvanGuiList* popup = manager->Popup();
    const auto& entries = manager->PopupEntries();
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.label == c.label; });
    ASSERT_NE(entry, entries.end());
    for (int steps = 0; steps < 20 && popup->GetSelection() != entry - entries.begin(); ++steps)
      panel_->SelectRowBelow(false);
    ASSERT_EQ(popup->GetSelection(), entry - entries.begin());
    Heard();
    panel_->ExecuteCommand();
    for (int tick = 0; tick < 20 && popup->IsOpen(); ++tick) popup->OnTICK(nullptr);
    EXPECT_EQ(GetReadyItem().Get(), item);
    EXPECT_TRUE(GetReadyItemSlot()->IsVisible());
    const Lines heard = Heard();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "PlayVoiceOver Comp_10 127"), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "PrintGameMessage 1 Ready to deploy.\n"), heard.end());
    EXPECT_TRUE(RegionSent().empty()) << "nothing is sent until a target is chosen";
    panel_->ClearReadyItem();
    panel_->CloseList(c.list);
  }
}

// Before the rows of the player's items are worked on as a selection, and after one is
// jettisoned, the control panel reads his lists again: a weapon that came into his backpack
// unannounced is listed then.
TEST_F(ControlPanelTest, TheCommandsOnThePlayersItemsReadHisListsAgain) {
  KV_JITTER* gun = Carried(OBJECT_TYPE_WEAPON, 70);
  Refresh();
  panel_->ToggleList(2, false);
  UI_ObjectList* weapons = panel_->GetOpenListPanel();
  ASSERT_NE(weapons, nullptr);
  ASSERT_EQ(Shown(weapons), std::vector<uint32_t>{70});
  KV_JITTER* second = Item(OBJECT_TYPE_WEAPON, 71, 9302, me_->GetId());
  second->SetOwnerId(me_->GetId());
  me_->_backpack.Insert(KV_REFERENCE(second));
  ASSERT_EQ(Shown(weapons), std::vector<uint32_t>{70}) << "not yet listed";
  UI_JitterManager* manager = panel_->GetJitterManager();
  manager->SetCommandsForObject(KV_REFERENCE(gun), false);
  manager->ExecuteCommand(UI_ObjectManager::kJettison);
  EXPECT_EQ(Shown(weapons), (std::vector<uint32_t>{70, 71}));
}

}  // namespace

namespace {

// The command key opens the open list's pop-up at the pointer, wherever on the screen it stands
// (here over the 3D view, far from the list's window): the pop-up is drawn there, takes the
// pointer there, and a click on its "Deploy" runs the command.
TEST_F(ControlPanelTest, TheCommandPopupOpensAtThePointerAndTakesTheClickOnItsEntryThere) {
  KV_JITTER* gun = Carried(OBJECT_TYPE_WEAPON, 90);
  Refresh();
  panel_->ToggleList(2, false);
  panel_->SelectRowBelow(false);
  const POINT pointer{100, 150};
  SetMousePosition(pointer.x, pointer.y);
  GuiRoutePointerEvent(pointer, 0, 0);
  panel_->ExecuteCommand();
  KorvanGuiList* popup = panel_->GetJitterManager()->Popup();
  ASSERT_TRUE(popup->IsOpen());
  const RECT frame = popup->GetFrame();
  const POINT origin = popup->OwnerOrigin();
  EXPECT_EQ(frame.x + origin.x, pointer.x);
  EXPECT_EQ(frame.y + origin.y, pointer.y);
  // It is drawn there too: its bevel's light top line.
  KorvanGuiList::DrawOpenPopup(Port());
  EXPECT_EQ(screen_->pixel(pointer.x + 40, pointer.y) & 0xFFFFFF, 0x30C596u);
  // Entry 1, "Deploy", under the pointer, then pressed and released.
  ASSERT_EQ(panel_->GetJitterManager()->PopupEntries()[1].label, "Deploy");
  const int32_t row = popup->GetRowHeight();
  const POINT deploy{pointer.x + 20, pointer.y + 2 + row + row / 2};
  EXPECT_EQ(window_->WidgetAtPoint(deploy), popup);
  GuiRoutePointerEvent(deploy, 0, 0);
  GuiRoutePointerEvent(deploy, 1, 0);
  GuiRoutePointerEvent(deploy, 0, 0);
  for (int tick = 0; tick < 20 && popup->IsOpen(); ++tick) popup->OnTICK(nullptr);
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(GetReadyItem().Get(), gun);
  panel_->ClearReadyItem();
}

// The game-play screen's selection hooks as they reach the control panel: the cleared selection
// re-reads the rows' marks from the objects, the unit groups re-order the rover list.
class LIST_HOOKS : public GAMEPLAY_HOOKS {
 public:
  explicit LIST_HOOKS(ControlPanel* panel) : panel_(panel), saved_(SimulationHooks().gameplay) {
    SimulationHooks().gameplay = this;
  }
  ~LIST_HOOKS() override { SimulationHooks().gameplay = saved_; }
  LIST_HOOKS(const LIST_HOOKS&) = delete;
  LIST_HOOKS& operator=(const LIST_HOOKS&) = delete;
  void RefreshLists() override { panel_->RefreshLists(); }

 private:
  ControlPanel* panel_;
  GAMEPLAY_HOOKS* saved_;
};

std::vector<uint32_t> MarkedRows(UI_ObjectList* list) {
  std::vector<uint32_t> numbers;
  for (UI_ObjectPanel* row : list->SelectedPanels()) numbers.push_back(row->GetObject()->GetId().number);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Rows marked in the weapon and rover lists: refreshed, the lists keep the marks of the objects
// still selected and drop the others'; the cleared selection leaves no row marked in any list.
TEST_F(ControlPanelTest, RefreshedListsKeepTheMarksOfTheObjectsStillSelectedOnly) {
  Carried(OBJECT_TYPE_WEAPON, 20);
  KV_JITTER* first = Standing(Item(OBJECT_TYPE_ROVER, 30, 9303));
  KV_JITTER* second = Standing(Item(OBJECT_TYPE_ROVER, 31, 9303));
  Refresh();
  UI_ObjectList* weapons = panel_->ListOf(2);
  UI_ObjectList* rovers = panel_->ListOf(1);
  weapons->SelectAll();
  rovers->SelectAll();
  ASSERT_EQ(MarkedRows(weapons), std::vector<uint32_t>{20});
  ASSERT_EQ(MarkedRows(rovers), (std::vector<uint32_t>{30, 31}));
  ASSERT_EQ(first->_selected, 1);

  SIMULATION::DeselectObject(KV_REFERENCE(second));
  panel_->RefreshLists();
  EXPECT_EQ(MarkedRows(rovers), std::vector<uint32_t>{30}) << "the deselected rover's row loses its mark";
  SIMULATION::ClearSelection();
  panel_->RefreshLists();
  EXPECT_EQ(MarkedRows(rovers), std::vector<uint32_t>{});
  EXPECT_EQ(MarkedRows(weapons), std::vector<uint32_t>{});
}

// With the cleared selection reaching the lists, choosing a rover row (which clears the selection
// before it selects the rover) leaves that row marked and its rover alone selected.
TEST_F(ControlPanelTest, AChosenRoverRowStaysMarkedThoughTheChoiceClearsTheSelectionFirst) {
  LIST_HOOKS hooks(panel_);
  KV_JITTER* first = Standing(Item(OBJECT_TYPE_ROVER, 30, 9303));
  KV_JITTER* second = Standing(Item(OBJECT_TYPE_ROVER, 31, 9303));
  Refresh();
  UI_ObjectList* rovers = panel_->ListOf(1);
  for (KV_JITTER* expected : {first, second}) {
    rovers->SelectNext();
    EXPECT_EQ(MarkedRows(rovers), std::vector<uint32_t>{expected->GetId().number});
    EXPECT_EQ(expected->_selected, 1);
    EXPECT_EQ(SIMULATION::selection.Size(), 1u);
  }
  SIMULATION::ClearSelection();
  EXPECT_EQ(MarkedRows(rovers), std::vector<uint32_t>{});
}

// The unit groups changed: the rover list puts the rover of group 2 above the one without a group.
TEST_F(ControlPanelTest, TheItemPanelsRefreshOrdersTheRoversByTheirGroups) {
  KV_JITTER* first = Standing(Item(OBJECT_TYPE_ROVER, 30, 9303));
  KV_JITTER* second = Standing(Item(OBJECT_TYPE_ROVER, 31, 9303));
  Refresh();
  UI_ObjectList* rovers = panel_->ListOf(1);
  const auto order = [&] {
    std::vector<uint32_t> numbers;
    for (UI_ObjectPanel* row : rovers->Panels()) numbers.push_back(row->GetObject()->GetId().number);
    return numbers;
  };
  ASSERT_EQ(order(), (std::vector<uint32_t>{30, 31}));
  first->SetGroup(0);
  second->SetGroup(2);
  panel_->RefreshItemPanel();
  EXPECT_EQ(order(), (std::vector<uint32_t>{31, 30}));
}


}  // namespace
