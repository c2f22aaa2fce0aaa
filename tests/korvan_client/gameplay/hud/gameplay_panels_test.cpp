// The game-play HUD's panels: the unit-order buttons for a selection and their rows, the view-mode
// buttons, and the stored help setting with the new player's help button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "gui/buttons.h"
#include "korvan_client/gameplay/hud/button_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/message_bindings.h"
#include "korvan_client/gameplay/hud/mode_panel.h"
#include "korvan_shared/rover.h"
#include "korvan_client/object_screen_fixture.h"
#include "platform/registry.h"

namespace {

constexpr const char* kKey = "Software\\Halvorn\\Korvan";

// A settings folder of the test's own, so the registry file is a fresh one.
class SettingsHome {
 public:
  SettingsHome() {
    char pattern[] = "/tmp/korvan_panels_XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("KORVAN_HOME", root_.c_str(), 1);
  }
  ~SettingsHome() {
    unsetenv("KORVAN_HOME");
    std::system(("rm -rf '" + root_ + "'").c_str());
  }

 private:
  std::string root_;
};

std::string StoredHelpValue() {
  std::string text;
  return platform::registry_get_string(platform::RegistryRoot::LocalMachine, kKey, "NewbieHelpOn", text) ? text
                                                                                                          : "(none)";
}

class PanelsTest : public object_screen_test::ObjectScreenTest {
 protected:
  SettingsHome home_;
};

// ---- the stored help setting ----

TEST_F(PanelsTest, TheHelpSettingIsOnWhenMissingOrOneAndOffForAnyOtherText) {
  EXPECT_TRUE(KV_ReadNewbieHelpOn()) << "no value at all";
  const struct {
    const char* text;
    bool on;
  } cases[] = {{"1", true},         {"0", false},         {"2", false},        {"abc", false},
               {"01", true},        {"-1", false},        {"0000000", false},  {"0000001", true},
               // Too long for the eight bytes the value is read into: unreadable, so on.
               {"00000000", true},  {"00000001", true},   {"2222222222", true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::LocalMachine, kKey, "NewbieHelpOn", c.text));
    EXPECT_EQ(KV_ReadNewbieHelpOn(), c.on) << c.text;
  }
  KV_WriteNewbieHelpOn();
  EXPECT_EQ(StoredHelpValue(), "0");
}

TEST_F(PanelsTest, TheHelpButtonIsWantedByANewbieInThePlayfieldOnly) {
  Region(5);
  KV_PLAYER* me = Player(1, "Ann", 0, 0, true);
  me->_newbie = 1;
  auto* help = new NEWBIE_HELP(window_, RECT{10, 10, 74, 74}, nullptr, 0);
  EXPECT_EQ(help->GetFrame().height, 84);
  EXPECT_EQ(help->GetFrame().x, 0);
  EXPECT_TRUE(help->Button()->IsFlashing());
  // Wanted only in the playfield view (and while the game-play state exists).
  current_view_mode = 201;
  EXPECT_FALSE(help->IsWanted());
  current_view_mode = 200;
  EXPECT_EQ(help->IsWanted(), GetGamePlayState() != nullptr);
  EXPECT_EQ(StoredHelpValue(), "(none)") << "a newbie's frames write nothing";

  // No longer a newbie: the first frame switches the help system off for good.
  me->_newbie = 0;
  EXPECT_FALSE(help->IsWanted());
  EXPECT_EQ(StoredHelpValue(), "0");
  EXPECT_TRUE(help->IsActivated());
  delete help;
}

// ---- the mode panel ----

TEST_F(PanelsTest, TheModePanelSelectsTheModesButtonAndPicksItsStrip) {
  Region(5);
  Player(1, "Ann", 0, 0, true)->_newbie = 1;
  auto* panel = new ModePanel(window_, RECT{0, 0, 463, 33}, nullptr, 0);
  EXPECT_TRUE(panel->Button(205)->IsFlashing()) << "a newbie with help on";
  const struct {
    int mode;
    bool camp_strip;
  } cases[] = {{200, false}, {201, false}, {202, false}, {203, true}, {204, false}, {205, true}};
  for (const auto& c : cases) {
    panel->SetMode(c.mode);
    EXPECT_EQ(current_view_mode, c.mode);
    for (int m = 200; m <= 205; ++m) EXPECT_EQ(panel->Button(m)->IsSelected(), m == c.mode) << c.mode << " " << m;
    EXPECT_EQ(panel->UsesCampStrip(), c.camp_strip) << c.mode;
  }
  // Opening help switched the help system off and stopped the flashing.
  EXPECT_EQ(StoredHelpValue(), "0");
  EXPECT_FALSE(panel->Button(205)->IsFlashing());
  EXPECT_EQ(panel->Button(199), nullptr);
  EXPECT_EQ(panel->Button(206), nullptr);
  delete panel;
}

TEST_F(PanelsTest, ANewbieWithALandDeedHasPlayfieldCampAndInventoryDisabledEveryFrame) {
  Region(5);
  KV_PLAYER* me = Player(1, "Ann", 0, 0, true);
  me->_newbie = 1;
  me->_land_deed = 1;
  auto* panel = new ModePanel(window_, RECT{0, 0, 463, 33}, nullptr, 0);
  for (int m : {200, 201, 203}) EXPECT_FALSE(panel->Button(m)->IsEnabled()) << m;
  for (int m : {202, 204, 205}) EXPECT_TRUE(panel->Button(m)->IsEnabled()) << m;
  panel->Button(201)->SetEnabled(true, false);
  panel->DrawOverlay(nullptr);
  EXPECT_FALSE(panel->Button(201)->IsEnabled()) << "enabled elsewhere, disabled again by the frame";
  me->_land_deed = 0;
  panel->DrawOverlay(nullptr);
  for (int m : {200, 201, 203}) EXPECT_TRUE(panel->Button(m)->IsEnabled()) << m;
  delete panel;
}

// ---- the button panel ----

class ButtonPanelTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    region_ = Region(5);
    me_ = Player(1, "Ann", 0, 0, true);
    panel_ = new ButtonPanel(window_, RECT{460, 16, 180, 96}, nullptr, 0);
  }
  void TearDown() override {
    delete panel_;
    PanelsTest::TearDown();
  }
  // The commands whose buttons are shown, and of those the enabled ones.
  std::string Shown() const {
    std::string out;
    for (int c = 0; c < ButtonPanel::kCommandCount; ++c)
      if (BitmapButton* b = panel_->Button(c); b && b->IsVisible()) out += std::to_string(c) + " ";
    return out;
  }
  std::string Enabled() const {
    std::string out;
    for (int c = 0; c < ButtonPanel::kCommandCount; ++c)
      if (BitmapButton* b = panel_->Button(c); b && b->IsVisible() && b->IsEnabled()) out += std::to_string(c) + " ";
    return out;
  }
  void Click(int command) {
    WIDGET_EVENT event;
    event.code = kEventVAL0;
    event.source = panel_->Button(command);
    event.value = 1;
    panel_->HandleEvent(&event);
  }
  KV_ROVER* OwnRover(uint32_t number) {
    KV_ROVER* rover = Make<KV_ROVER>(KV_OBJECT_ID(OBJECT_TYPE_ROVER, number));
    Bind(rover, 300);
    rover->built_in = 1;
    Place(rover, RegionId(), 0, 0);
    rover->SetOwnerId(me_->GetId());
    return rover;
  }

  KV_REGION* region_ = nullptr;
  KV_PLAYER* me_ = nullptr;
  ButtonPanel* panel_ = nullptr;
};

TEST_F(ButtonPanelTest, ItStartsHiddenAndTheFrameFollowsTheVisibleRows) {
  EXPECT_FALSE(panel_->IsVisible());
  EXPECT_FALSE(panel_->IsEnabled());
  EXPECT_EQ(panel_->GetFrame().x, 450);
  EXPECT_EQ(panel_->GetFrame().y, 6);
  EXPECT_EQ(panel_->GetFrame().width, 188);
  // Every button is made shown: the third row's makes it 72 high.
  EXPECT_EQ(panel_->GetFrame().height, 72);
  EXPECT_EQ(Enabled(), "");
}

TEST_F(ButtonPanelTest, AnotherPlayersAvatarShowsTradeAloneAndThePanelIs48High) {
  KV_JITTER* ghost = Item(OBJECT_TYPE_GHOST, 7, 20);
  ghost->SetOwnerId(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 2));
  panel_->SetSelection(ghost, false);
  EXPECT_TRUE(panel_->IsVisible());
  EXPECT_EQ(Shown(), "0 1 3 16 ") << "top row and Trade";
  EXPECT_EQ(Enabled(), "16 ");
  EXPECT_EQ(panel_->GetFrame().height, 48);

  // Two selected with another player first: Trade shown but disabled.
  panel_->Reset();
  panel_->SetSelection(ghost, true);
  EXPECT_EQ(Enabled(), "");
  EXPECT_TRUE(panel_->Button(ButtonPanel::kTrade)->IsVisible());

  // The local player (his own owner): Trade disabled.
  me_->SetOwnerId(me_->GetId());
  panel_->SetSelection(me_, false);
  EXPECT_TRUE(panel_->Button(ButtonPanel::kTrade)->IsVisible());
  EXPECT_FALSE(panel_->Button(ButtonPanel::kTrade)->IsEnabled());
}

TEST_F(ButtonPanelTest, ABuiltOwnRoverShowsItsOrdersAndCeaseFireSwapsAtOnce) {
  KV_ROVER* rover = OwnRover(9);
  panel_->SetSelection(rover, false);
  EXPECT_EQ(Shown(), "0 1 3 4 5 8 13 14 ");
  EXPECT_EQ(Enabled(), "3 4 5 8 13 ") << "Center only from the nerve center";
  EXPECT_EQ(panel_->GetFrame().height, 72);

  Click(ButtonPanel::kCeaseFire);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayEffect 69"}));
  EXPECT_FALSE(panel_->Button(ButtonPanel::kCeaseFire)->IsVisible());
  EXPECT_TRUE(panel_->Button(ButtonPanel::kAllowFiring)->IsVisible());
  EXPECT_TRUE(panel_->Button(ButtonPanel::kAllowFiring)->IsEnabled());
  Click(ButtonPanel::kAllowFiring);
  EXPECT_TRUE(panel_->Button(ButtonPanel::kCeaseFire)->IsVisible());
  EXPECT_FALSE(panel_->Button(ButtonPanel::kAllowFiring)->IsVisible());

  // A rover holding its fire shows Allow firing instead.
  panel_->Reset();
  rover->order = KV_ROVER::kOrderCeaseFire;
  panel_->SetSelection(rover, false);
  EXPECT_TRUE(panel_->Button(ButtonPanel::kAllowFiring)->IsEnabled());
  EXPECT_FALSE(panel_->Button(ButtonPanel::kCeaseFire)->IsVisible());
}

TEST_F(ButtonPanelTest, DismantleIsConfirmedWithoutAClickSoundAndReselectingKeepsTheConfirmation) {
  KV_ROVER* rover = OwnRover(9);
  panel_->SetSelection(rover, false);
  Click(ButtonPanel::kStartDismantle);
  EXPECT_TRUE(panel_->Button(ButtonPanel::kConfirmDismantle)->IsVisible());
  EXPECT_FALSE(panel_->Button(ButtonPanel::kStartDismantle)->IsVisible());
  panel_->SetSelection(rover, false);
  EXPECT_TRUE(panel_->Button(ButtonPanel::kConfirmDismantle)->IsVisible()) << "the same object changes nothing";
  Heard();
  Click(ButtonPanel::kConfirmDismantle);
  EXPECT_EQ(Heard(), std::vector<std::string>{});
  EXPECT_TRUE(panel_->Button(ButtonPanel::kStartDismantle)->IsVisible());
}

TEST_F(ButtonPanelTest, SeveralObjectsLedByAnItemShowBuildDisabledAndNoDeploy) {
  KV_JITTER* item = Item(OBJECT_TYPE_WEAPON, 11, 40, me_->GetId());
  item->SetOwnerId(me_->GetId());
  panel_->SetSelection(item, true);
  EXPECT_TRUE(panel_->Button(ButtonPanel::kBuild)->IsVisible());
  EXPECT_FALSE(panel_->Button(ButtonPanel::kBuild)->IsEnabled());
  EXPECT_FALSE(panel_->Button(ButtonPanel::kDeploy)->IsVisible());
  EXPECT_EQ(Enabled(), "0 1 3 11 ");
  EXPECT_EQ(panel_->GetFrame().height, 48);
}

TEST_F(ButtonPanelTest, AForeignObjectLeavesOnlyTheTopRowAndTheHoverboardIsIgnored) {
  // After a rover (Build hidden), another player's building leaves the top row alone: 24 high.
  panel_->SetSelection(OwnRover(9), false);
  KV_JITTER* building = Building(20, 50);
  building->SetOwnerId(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 2));
  panel_->SetSelection(building, false);
  EXPECT_EQ(Shown(), "0 1 3 ");
  EXPECT_EQ(panel_->GetFrame().height, 24);
  EXPECT_EQ(Enabled(), "");

  KV_JITTER* board = Item(13, 21, 60);
  board->SetOwnerId(me_->GetId());
  panel_->SetSelection(board, false);
  EXPECT_EQ(panel_->GetSelectedObject().GetId(), building->GetId()) << "a hoverboard is not taken";

  panel_->SetActive(false);
  EXPECT_FALSE(panel_->IsVisible());
  panel_->SetSelection(building, false);
  EXPECT_FALSE(panel_->IsVisible()) << "ignored while inactive";
}

TEST_F(ButtonPanelTest, ABuildingWithARunningTimerHasRelocateRepairAndCeaseFireDisabled) {
  KV_BUILDING* building = Building(20, 50);
  building->SetOwnerId(me_->GetId());
  building->buildTimer = 5.0f;
  building->_HitPoints = 10;
  building->hitPointsMax = 20;
  panel_->SetSelection(building, false);
  for (int c : {ButtonPanel::kRelocate, ButtonPanel::kRepair, ButtonPanel::kCeaseFire}) {
    EXPECT_TRUE(panel_->Button(c)->IsVisible()) << c;
    EXPECT_FALSE(panel_->Button(c)->IsEnabled()) << c;
  }
  EXPECT_FALSE(panel_->Button(ButtonPanel::kAllowFiring)->IsVisible());
  EXPECT_EQ(panel_->GetFrame().height, 72);
}

TEST_F(ButtonPanelTest, ASingleOwnObjectShowsTheButtonsOfItsTypeHolderAndState) {
  auto own = [this](KV_JITTER* object) {
    object->SetOwnerId(me_->GetId());
    return object;
  };
  auto kind = [](KV_BUILDING* building, uint8_t type) {
    building->_building_type = type;
    return building;
  };
  KV_BUILDING* yard = kind(Building(30, 50), BUILDING_ROVER_YARD);
  KV_BUILDING* turret = kind(Building(31, 50), BUILDING_TURRET);
  KV_BUILDING* armed = kind(Building(32, 50), BUILDING_CHAOS_TURRET);
  own(armed);
  armed->_HitPoints = 10;
  armed->hitPointsMax = 20;
  KV_BUILDING* holding = kind(Building(33, 50), BUILDING_CHAOS_TURRET);
  own(holding);
  holding->_cease_fire = 1.0f;
  KV_BUILDING* nerve = kind(Building(34, 50, 0, 0, false), BUILDING_NERVE_CENTER);
  own(nerve);
  const struct {
    const char* what;
    KV_JITTER* object;
    const char* shown;
    const char* enabled;
    int height;
  } cases[] = {
      {"a carried weapon", own(Item(OBJECT_TYPE_WEAPON, 40, 60, me_->GetId())), "0 1 2 3 10 11 ", "1 2 3 ", 48},
      {"a weapon on the ground", own(Item(OBJECT_TYPE_WEAPON, 41, 60)), "0 1 2 3 10 11 ", "2 3 ", 48},
      {"gear in a rover yard", own(Item(OBJECT_TYPE_GEAR, 42, 60, yard->GetId())), "0 1 2 3 10 11 ", "1 3 10 ", 48},
      {"an unbuilt weapon in a rover yard", own(Item(OBJECT_TYPE_WEAPON, 43, 60, yard->GetId(), false)),
       "0 1 3 10 11 ", "1 10 ", 48},
      {"an unbuilt weapon on a turret", own(Item(OBJECT_TYPE_WEAPON, 44, 60, turret->GetId(), false)),
       "0 1 3 10 11 ", "", 48},
      {"a damaged idle chaos turret", armed, "0 1 3 9 12 13 14 ", "3 9 12 13 ", 72},
      {"a chaos turret holding its fire", holding, "0 1 3 9 12 14 17 ", "3 9 17 ", 72},
      {"an unbuilt nerve center in a camp without one", nerve, "0 1 3 10 11 ", "10 ", 48},
  };
  for (const auto& c : cases) {
    delete panel_;
    panel_ = new ButtonPanel(window_, RECT{460, 16, 180, 96}, nullptr, 0);
    panel_->SetSelection(c.object, false);
    EXPECT_EQ(Shown(), c.shown) << c.what;
    EXPECT_EQ(Enabled(), c.enabled) << c.what;
    EXPECT_EQ(panel_->GetFrame().height, c.height) << c.what;
  }
}

// The selected kit the server moves from ann's backpack into her rover yard shows what the yard
// allows (Build and Jettison, as a kit selected there does), and back in the backpack what the
// backpack allows (Jettison alone: she stands in no building to build it in).
TEST_F(ButtonPanelTest, ASelectedObjectMovedToAnotherHolderShowsWhatItsNewHolderAllows) {
  KV_BUILDING* yard = Building(30, 50);
  yard->_building_type = BUILDING_ROVER_YARD;
  KV_JITTER* kit = Item(OBJECT_TYPE_WEAPON, 43, 60, me_->GetId(), false);
  kit->SetOwnerId(me_->GetId());
  panel_->SetSelection(kit, false);
  EXPECT_EQ(Enabled(), "1 ") << "in the backpack";
  kit->SetContainer(yard->GetId());
  EXPECT_EQ(Enabled(), "1 10 ") << "in the rover yard";
  kit->SetContainer(me_->GetId());
  EXPECT_EQ(Enabled(), "1 ") << "back in the backpack";
}

TEST_F(ButtonPanelTest, JettisonDropsEverySelectedObjectButPlayers) {
  KV_JITTER* a = Item(OBJECT_TYPE_WEAPON, 11, 40, me_->GetId());
  a->SetOwnerId(me_->GetId());
  KV_ROVER* rover = OwnRover(9);
  SIMULATION::SelectObject(a, false);
  SIMULATION::SelectObject(me_, false);
  SIMULATION::SelectObject(rover, false);
  panel_->SetSelection(a, true);
  Click(ButtonPanel::kJettison);
  EXPECT_EQ(RegionSent().size(), 2u) << "two drops, the player skipped";
  EXPECT_EQ(SIMULATION::selection.Size(), 0u);
}

// A row of an object list shows its object's commands here without selecting it in the
// simulation, whose selection may still hold an item picked before by its icon: the panel's
// commands act on the object it shows. JETTISON drops the row's medkit alone, not the blaster
// picked before; a confirmed dismantle takes the row's object alone too. With the selection
// holding the object shown, the commands act on the whole selection.
TEST_F(ButtonPanelTest, TheSelectionCommandsActOnTheObjectThePanelShows) {
  KV_JITTER* blaster = Item(OBJECT_TYPE_WEAPON, 11, 40, me_->GetId());
  KV_JITTER* medkit = Item(OBJECT_TYPE_GEAR, 12, 41, me_->GetId());
  KV_JITTER* rifle = Item(OBJECT_TYPE_WEAPON, 13, 40, me_->GetId());
  for (KV_JITTER* item : {blaster, medkit, rifle}) item->SetOwnerId(me_->GetId());
  SIMULATION::SelectObject(blaster, false);
  panel_->SetSelection(blaster, false);
  // The medkit's row.
  panel_->SetSelection(medkit, false);
  Click(ButtonPanel::kJettison);
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{Move(27, me_->GetId(), medkit->GetId())}));

  // Only a row picked, nothing in the selection: its object is dropped.
  panel_->SetSelection(rifle, false);
  ASSERT_EQ(SIMULATION::selection.Size(), 0u);
  Click(ButtonPanel::kJettison);
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{Move(27, me_->GetId(), rifle->GetId())}));

  // The selection holds the object shown and one more: both go.
  SIMULATION::SelectObject(blaster, false);
  SIMULATION::SelectObject(rifle, true);
  panel_->SetSelection(rifle, true);
  Click(ButtonPanel::kJettison);
  EXPECT_EQ(RegionSent().size(), 2u);
}

// The finders of the two store commands: their refusals as result codes (only when asked to
// report), and the one store that succeeds, as bytes.
TEST_F(ButtonPanelTest, TheStoreFindersReportPaddockAndRefusalCodesAndStoreInCarrierSendsTheMove) {
  Prototype(9201)->inventory_capacity = 10;
  Bind(me_, 9201);
  // A rover standing in the region has no building to stand in.
  KV_ROVER* rover = OwnRover(9);
  EXPECT_FALSE(ButtonPanel::FindStoreBuilding(rover, true));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 1 127"})) << "Paddock empty.";
  SIMULATION::command_mode = 1;
  EXPECT_FALSE(ButtonPanel::FindStoreBuilding(rover, true));
  EXPECT_TRUE(Heard().empty()) << "no rover yard and no warehouse: nothing said";
  SIMULATION::command_mode = 0;

  // A weapon the player carries while standing in a building: that building's contain check.
  KV_BUILDING* depot = Building(20, 50);
  depot->SetOwnerId(me_->GetId());
  me_->paddock = depot;
  KV_JITTER* carried = Item(OBJECT_TYPE_WEAPON, 11, 40, me_->GetId());
  EXPECT_FALSE(ButtonPanel::FindStoreBuilding(carried, false));
  EXPECT_TRUE(Heard().empty()) << "silent without report";
  EXPECT_FALSE(ButtonPanel::FindStoreBuilding(carried, true));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 27 127"}));
  me_->paddock = KV_REFERENCE();

  // A weapon stored in the building: the one unit in its paddock takes it.
  KV_JITTER* stored = Item(OBJECT_TYPE_WEAPON, 12, 40, depot->GetId());
  stored->SetOwnerId(me_->GetId());
  EXPECT_FALSE(ButtonPanel::FindStoreCarrier(stored, true));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 1 127"})) << "an empty paddock";
  KV_ROVER* second = OwnRover(10);
  depot->_paddock_objects.Insert(rover);
  depot->_paddock_objects.Insert(second);
  EXPECT_FALSE(ButtonPanel::FindStoreCarrier(stored, true));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 2 127"})) << "Paddock obstructed.";
  depot->_paddock_objects.Erase(second);
  EXPECT_FALSE(ButtonPanel::FindStoreCarrier(stored, true));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 27 127"})) << "the rover's own refusal";
  depot->_paddock_objects.Empty();

  // In nerve-center work an empty paddock leaves the local player, who has room: the click sends
  // CONTAINER_MOVE [28][the player][the weapon] (ids: type word above the tag, then the number).
  SIMULATION::command_mode = 1;
  SIMULATION::SelectObject(stored, false);
  panel_->SetSelection(stored, false);
  RegionSent();
  Click(ButtonPanel::kStoreInCarrier);
  const std::string player_id("\x00\x10\x00\x00\x00\x01", 6), weapon_id("\x00\x40\x00\x00\x00\x0C", 6);
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{"\x1C" + player_id + weapon_id}));
  EXPECT_EQ(SIMULATION::selection.Size(), 0u);
}

TEST_F(ButtonPanelTest, ASelectionDuringAMarketSessionLeavesThePanelAsItWas) {
  market_session_open = true;
  panel_->SetSelection(OwnRover(9), false);
  market_session_open = false;
  EXPECT_FALSE(panel_->IsVisible());
  EXPECT_FALSE(panel_->GetSelectedObject());
}

// Repair asks the region server to start repairing each built, finished building of the
// selection: [95][the building's id], nothing for one still going up or for a rover.
TEST_F(ButtonPanelTest, RepairSendsOneRepairRequestPerFinishedBuildingOfTheSelection) {
  KV_BUILDING* damaged = Building(20, 50);
  damaged->SetOwnerId(me_->GetId());
  damaged->_HitPoints = 10;
  damaged->hitPointsMax = 20;
  KV_BUILDING* rising = Building(21, 50);
  rising->SetOwnerId(me_->GetId());
  rising->buildTimer = 3.0f;
  KV_ROVER* rover = OwnRover(9);
  for (KV_JITTER* o : std::initializer_list<KV_JITTER*>{damaged, rising, rover}) SIMULATION::SelectObject(o, false);
  panel_->SetSelection(damaged, true);
  RegionSent();
  Click(ButtonPanel::kRepair);
  // Id 2:20 on the wire: the type word 0x0020 (type above the 4-bit tag), then the number.
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{std::string("\x5F\x00\x20\x00\x00\x00\x14", 7)}));
}

}  // namespace
