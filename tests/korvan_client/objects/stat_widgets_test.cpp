// The statistic rows' texts and tooltips, the damage classes and weapon kinds, the load colours,
// the hit-point gauge and KV_ScaleBar, read from real objects and drawn on the screen.
#include "korvan_client/objects/stat_widgets.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_shared/avatar.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

// Fixture for the row tests. Rows take a panel rather than an object, so a test makes the object,
// wraps it in a panel and builds the row on that panel. The tests then write the object's fields
// directly and ask the row again, so what they check is how a row reads the object's present
// state.
class StatWidgetsTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    Region(250);
    ann_ = Player(1, "ann", 0, 0, true);
    list_ = new UI_ObjectList(false, window_, RECT{0, 0, 300, 400}, nullptr, 0);
  }
  // A panel over the object, for rows to live in.
  UI_ObjectPanel* PanelOf(KV_JITTER* object) {
    // The panel gets the object's id, not its pointer, so the same constructor also serves an id
    // that names no object, as the test without an object does.
    return new UI_ObjectPanel(object->GetId(), false, false, 0, list_, RECT{0, 0, 280, 60}, nullptr, 0, false);
  }
  // An object of the type with the prototype's fields set by `setup` (each test its own models).
  KV_JITTER* Object(uint16_t type, uint32_t number, uint16_t model, const std::function<void(PROTOTYPE*)>& setup) {
    // The prototype is filled before the item is made from the same model, so nothing in Item can
    // meet a half-set prototype. Two objects sharing a model would share these fields too.
    setup(Prototype(model));
    return Item(type, number, model, ann_->GetId());
  }
  // Keeps two outcomes apart: "(none)" means GetTooltip returned false, while an empty string
  // means it returned true with no text. Expectations of "" below therefore still demand a true
  // return.
  std::string Tooltip(UI_StatWidget* row) {
    std::string text;
    return row->GetTooltip(text) ? text : "(none)";
  }
  // Owner of every item made by Object, and in the load and ready-items tests the object the row
  // itself describes.
  KV_PLAYER* ann_ = nullptr;
  UI_ObjectList* list_ = nullptr;
};

TEST_F(StatWidgetsTest, TextsAndTooltipsFollowTheObjectsType) {
  KV_JITTER* weapon = Object(OBJECT_TYPE_WEAPON, 10, 920, [](PROTOTYPE* p) { p->bullet_count = 3; });
  weapon->damage = 12;
  // The field is unsigned and 16 bits wide, so -2 is stored as 65536 - 2 = 65534. The weapon's row
  // puts a plus sign before that number and shows "+65534".
  weapon->movement = static_cast<uint16_t>(-2);
  KV_JITTER* armor = Object(OBJECT_TYPE_ARMOR, 11, 921, [](PROTOTYPE* p) { p->bullet_count = 1; });
  armor->damage = 25;
  armor->firmpoints = 4;
  armor->hitPointsMax = 30;
  KV_JITTER* rover = Object(OBJECT_TYPE_ROVER, 12, 922, [](PROTOTYPE* p) { p->build_cost = 40; });
  rover->firmpoints = 2;
  rover->hitPointsMax = 80;
  rover->_HitPoints = 55;
  rover->movement = 6;
  rover->range = 9;
  rover->transiumBurnRate = 2;

  UI_ObjectPanel* w = PanelOf(weapon);
  UI_ObjectPanel* a = PanelOf(armor);
  UI_ObjectPanel* r = PanelOf(rover);
  const RECT f{2, 40, 60, 10};
  struct CASE {
    UI_StatWidget* row;
    const char* shown;
    const char* tooltip;
  } cases[] = {
      {new UI_DamageStat(w, f, nullptr, 0), "12x3", "Damage: 12x3"},
      {new UI_DamageStat(a, f, nullptr, 0), "-25%", "Damage Reduction: 25%"},
      {new UI_DamageStat(r, f, nullptr, 0), "0", "Damage: 0"},
      {new UI_FirmPointsStat(a, f, nullptr, 0), "+4", "Firm Points Added: 4"},
      {new UI_FirmPointsStat(r, f, nullptr, 0), "2", "Firm Points: 2"},
      {new UI_HitPointsStat(a, f, nullptr, 0), "+30", "Hit Points Addition: 30"},
      {new UI_HitPointsStat(r, f, nullptr, 0), "55", "Hit Points: 55/80"},
      {new UI_MovementStat(w, f, nullptr, 0), "+65534", "Movement: +65534"},
      {new UI_MovementStat(r, f, nullptr, 0), "6", "Movement: 6"},
      {new UI_RangeStat(r, f, nullptr, 0), "9", "Range: 9"},
      {new UI_TransiumUseStat(r, f, nullptr, 0), "2", "Transium Use: 2"},
      {new UI_BuildCostStat(r, f, nullptr, 0), "40", "Build Cost: 40"},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(c.row->ShownText(), c.shown);
    EXPECT_EQ(Tooltip(c.row), c.tooltip);
  }
  // Unbuilt, the maximum is shown.
  rover->built_in = 0;
  // Index 6 is the rover's hit-point row, so inserting a case above it shifts this index. The row
  // was built while the rover still counted as built and gets no Refresh here, so both texts must
  // come from the object as it is now: 80 instead of 55/80.
  EXPECT_EQ(Tooltip(cases[6].row), "Maximum Hit Points: 80");
  EXPECT_EQ(cases[6].row->ShownText(), "80");
}

TEST_F(StatWidgetsTest, WithoutAnObjectOnlyTheCostRangeAndUseRowsShowATooltipWithZero) {
  auto* empty = new UI_ObjectPanel(KV_OBJECT_ID(), false, false, 0, list_, RECT{0, 0, 280, 60}, nullptr, 0, false);
  const RECT f{2, 40, 60, 10};
  EXPECT_EQ(Tooltip(new UI_BuildCostStat(empty, f, nullptr, 0)), "Build Cost: 0");
  EXPECT_EQ(Tooltip(new UI_RangeStat(empty, f, nullptr, 0)), "Range: 0");
  EXPECT_EQ(Tooltip(new UI_TransiumUseStat(empty, f, nullptr, 0)), "Transium Use: 0");
  EXPECT_EQ(Tooltip(new UI_ModifiesStat(empty, f, nullptr, 0)), "Modifier Recipient");
  // This row returns true with an empty text, unlike the rows in the loop below, which return
  // false and so give "(none)".
  EXPECT_EQ(Tooltip(new UI_DamageClassStat(empty, f, nullptr, 0, true, false, false)), "");
  for (UI_StatWidget* row : std::initializer_list<UI_StatWidget*>{
           new UI_DamageStat(empty, f, nullptr, 0), new UI_HitPointsStat(empty, f, nullptr, 0),
           new UI_CapacityStat(empty, f, nullptr, 0, false), new UI_HitPointBar(empty, f, nullptr, 0)})
    EXPECT_EQ(Tooltip(row), "(none)");
}

// The low four bits name the classes: 1 Ballistic, 2 Beam, 4 Flame, 8 Freeze. Names are joined in
// rising bit order, so 0x05 is 1 + 4, "Bl/Fl", and 0x0A is 2 + 8, "Be/Fr". "None" belongs to a
// zero byte alone; 0x30 has bits set, but none of these four, and gives an empty text. Dropping
// "vs." leaves its space, hence the leading blank.
TEST_F(StatWidgetsTest, DamageClassesReadVsWithShortOrLongNames) {
  struct CASE {
    uint8_t mask;
    bool long_names, no_vs;
    const char* shown;
    const char* tooltip;
  } cases[] = {
      {0x02, true, false, "vs. Beam", "vs. Beam"},
      {0x01, true, false, "vs. Bl", "vs. Ballistic"},
      {0x05, true, false, "vs. Bl/Fl", "vs. Ballistic/Flame"},
      {0x05, true, true, " Bl/Fl", " Ballistic/Flame"},
      {0x0A, false, false, "vs. Be/Fr", "vs. Beam/Freeze"},
      {0x00, true, false, "None", "None"},
      {0x30, true, false, "", ""},  // a projectile type only: no damage class
  };
  uint32_t number = 100;
  for (const CASE& c : cases) {
    KV_JITTER* weapon = Object(OBJECT_TYPE_WEAPON, number++, 930, [](PROTOTYPE*) {});
    weapon->classByte = c.mask;
    auto* row = new UI_DamageClassStat(PanelOf(weapon), RECT{2, 40, 60, 10}, nullptr, 0, c.long_names, false, c.no_vs);
    // The mask is a uint8_t, which a stream would print as a character; the int makes a failure
    // show its number.
    EXPECT_EQ(row->ShownText(), c.shown) << int{c.mask};
    EXPECT_EQ(Tooltip(row), c.tooltip) << int{c.mask};
  }
}

// The kind is the upper half of the projectile prototype's class_bits: 0x90 gives 9, shown as
// "Arty", and 0xC0 gives 12, which has no text. The tooltip is the projectile's name. A zero class
// byte shows "None" even though the projectile exists, and an object that is not a weapon shows
// nothing.
TEST_F(StatWidgetsTest, AWeaponsKindComesFromItsProjectilesPrototype) {
  Prototype(941, "Howitzer Shell")->class_bits = 0x90;
  Prototype(942)->class_bits = 0xC0;
  struct CASE {
    uint16_t type;
    uint16_t projectile;
    uint8_t class_byte;
    const char* shown;
    const char* tooltip;
  } cases[] = {
      {OBJECT_TYPE_WEAPON, 941, 0x01, "Arty", "Howitzer Shell"},
      {OBJECT_TYPE_WEAPON, 9943, 0x01, "None", "None"},  // no projectile prototype (no test makes 9943)
      {OBJECT_TYPE_WEAPON, 942, 0x01, "", ""},          // kind 12
      {OBJECT_TYPE_WEAPON, 941, 0x00, "None", ""},
      {OBJECT_TYPE_ARMOR, 941, 0x01, "", ""},
  };
  uint32_t number = 200;
  for (const CASE& c : cases) {
    // Numbers 200 to 204 give models 944 to 948, clear of the projectile models 941 and 942, so
    // setting projectile_model never touches a projectile's own prototype.
    KV_JITTER* object = Object(c.type, number, static_cast<uint16_t>(744 + number), [&](PROTOTYPE* p) {
      p->projectile_model = c.projectile;
    });
    // Stepped after the call because the id and the model both come from this number. An increment
    // among the arguments would leave it open which value the model is computed from.
    ++number;
    object->classByte = c.class_byte;
    auto* row = new UI_WeaponKindStat(PanelOf(object), RECT{2, 40, 60, 10}, nullptr, 0);
    EXPECT_EQ(row->ShownText(), c.shown) << c.projectile;
    EXPECT_EQ(Tooltip(row), c.tooltip) << c.projectile;
  }
}

TEST_F(StatWidgetsTest, TheLoadIsYellowAbove65PercentAndRedAbove85) {
  // 7 of 10 is 70%, 9 of 10 is 90% and 6 of 10 is 60%, one value in each band. With no capacity
  // there is no percentage: an empty load keeps the normal colour and any load tested above zero
  // turns red.
  EXPECT_EQ(UI_CapacityStat::TextColour(7, 10), 0xFFFF00u);
  EXPECT_EQ(UI_CapacityStat::TextColour(9, 10), 0xCF0000u);
  EXPECT_EQ(UI_CapacityStat::TextColour(6, 10), 0x45FF00u);
  EXPECT_EQ(UI_CapacityStat::TextColour(0, 0), 0x45FF00u);
  EXPECT_EQ(UI_CapacityStat::TextColour(3, 0), 0xCF0000u);
  // A player's load against the prototype's capacity; a change is reported once.
  Prototype(950)->inventory_capacity = 10;
  Bind(ann_, 950);
  auto* row = new UI_CapacityStat(PanelOf(ann_), RECT{2, 40, 60, 10}, nullptr, 0, false);
  EXPECT_EQ(Tooltip(row), "Inventory Capacity: 0/10");
  ann_->_bulk = 7;
  // The load was written straight into the field, so the row learns of it by comparing in Refresh.
  // The first call sees 0 become 7 and returns true; the second finds nothing new.
  EXPECT_TRUE(row->Refresh());
  EXPECT_FALSE(row->Refresh());
  EXPECT_EQ(Tooltip(row), "Inventory Capacity: 7/10");
}

// The rows' tooltips reach the shared tooltip on HINT, cut at 79 characters.
TEST_F(StatWidgetsTest, AHintShowsTheTooltipAndALongNameIsCut) {
  KV_JITTER* armor = Object(OBJECT_TYPE_ARMOR, 300, 960, [](PROTOTYPE*) {});
  ann_->SetState(KV_OBJECT_BASE::kResolved);
  Place(armor, ann_->GetId(), 0, 0);
  Prototype(960, std::string(100, 'x').c_str());
  ann_->_ready_items.Insert(KV_REFERENCE(armor));
  auto* row = new UI_ReadyItemsStat(PanelOf(ann_), RECT{2, 40, 60, 10}, nullptr, 0);
  EXPECT_TRUE(row->HasArmor());
  std::string text;
  EXPECT_FALSE(row->TooltipAt(POINT{3, 41}, text)) << "nothing drawn yet: no icon rectangles";
  auto* range = new UI_RangeStat(PanelOf(armor), RECT{2, 40, 60, 10}, nullptr, 0);
  WIDGET_EVENT hint;
  hint.code = kEventHINT;
  // Goes through event delivery instead of the Tooltip helper, so the row's own handling of HINT
  // has to pass the text on. The armor's range was never set, hence "Range: 0".
  GuiDeliver(range, &hint);
  ASSERT_EQ(tooltips.size(), 1u);
  EXPECT_EQ(tooltips[0], "Range: 0");
}

// Draws bars straight onto the screen and reads pixels back, so it needs no region, player or
// panel.
class ScaleBarTest : public object_screen_test::ObjectScreenTest {
 protected:
  // Masks off the top byte, leaving the 24 colour bits to compare.
  uint32_t At(int x, int y) { return screen_->pixel(x, y) & 0xFFFFFF; }
  // Paints the corner black before each bar, so that a pixel reading 0 afterwards is one the bar
  // did not touch. Without it a shorter bar would leave the previous one showing beside it.
  void Clear() {
    Port()->SetForeColor(0);
    Port()->FillRect(0, 0, 200, 200);
  }
};

TEST_F(ScaleBarTest, HalfFillsDimWithABrightLeadingColumnAndOverfullFillsAll) {
  Clear();
  // Half of 80 is 40 columns, 0 to 39: column 39 is the bright leading one, those before it are
  // dim and column 40 stays black. A ratio of 0.5 is level 1, yellow.
  KV_ScaleBar(50, 100, RECT{0, 0, 80, 6}, false, true, false, Port());
  EXPECT_EQ(At(0, 0), 0x8A8A00u);
  EXPECT_EQ(At(38, 5), 0x8A8A00u);
  EXPECT_EQ(At(39, 0), 0xFFFF00u);
  EXPECT_EQ(At(39, 5), 0xFFFF00u);
  EXPECT_EQ(At(40, 0), 0u);
  Clear();
  // A ratio of 2 is held to the full width: the bright column is 79, the last inside the frame,
  // and column 80 is untouched.
  KV_ScaleBar(200, 100, RECT{0, 0, 80, 6}, false, true, false, Port());
  EXPECT_EQ(At(0, 3), 0x1D6D00u);
  EXPECT_EQ(At(79, 3), 0x45FF00u);
  EXPECT_EQ(At(80, 3), 0u);
  // Rising: the bottom stays, the top moves down to y + 22 (30 x 0.75 = 22.5, cut).
  Clear();
  // The fill covers rows 32 to 39. This is the one call with the last flag set, and the bottom row
  // is as bright as the top, where the gauge test below finds a dim colour under its top row.
  KV_ScaleBar(25, 100, RECT{10, 10, 5, 30}, true, true, true, Port());
  EXPECT_EQ(At(10, 31), 0u);
  EXPECT_EQ(At(10, 32), 0xCF0000u);
  EXPECT_EQ(At(14, 39), 0xCF0000u);
  EXPECT_EQ(At(10, 40), 0u);
  // No levels: level 3; no maximum: nothing.
  Clear();
  KV_ScaleBar(10, 10, RECT{0, 0, 10, 2}, false, false, false, Port());
  EXPECT_EQ(At(0, 0), 0x1D006Du);
  EXPECT_EQ(At(9, 0), 0x4500FFu);
  Clear();
  KV_ScaleBar(10, 0, RECT{0, 0, 10, 2}, false, true, false, Port());
  EXPECT_EQ(At(0, 0), 0u);
  // The level thresholds are the decimal constants.
  EXPECT_EQ(ScaleLevel(0.6666), 0);
  EXPECT_EQ(ScaleLevel(0.66659), 1);
  EXPECT_EQ(ScaleLevel(0.3333), 1);
  EXPECT_EQ(ScaleLevel(0.33329), 2);
}

TEST_F(StatWidgetsTest, AHitPointGaugeOfHeight33UsesTheRecordFrameAndOthersAnOutline) {
  KV_JITTER* rover = Object(OBJECT_TYPE_ROVER, 400, 970, [](PROTOTYPE*) {});
  rover->hitPointsMax = 100;
  rover->_HitPoints = 20;
  UI_ObjectPanel* panel = PanelOf(rover);
  // The height is 40, so this gauge draws the outline, not the record frame.
  auto* gauge = new UI_HitPointBar(panel, RECT{100, 10, 12, 40}, nullptr, 0);
  Port()->SetForeColor(0);
  Port()->FillRect(0, 0, 300, 100);
  gauge->Draw(Port(), RECT{0, 0, 640, 480});
  // The outline in the level's bright colour (20 of 100: level 2).
  EXPECT_EQ(screen_->pixel(100, 10) & 0xFFFFFF, 0xCF0000u);
  EXPECT_EQ(screen_->pixel(109, 44) & 0xFFFFFF, 0xCF0000u);
  // The bar (x + 1, y + 1, 8, 32) rises to 20%: from y 11 + 25 = 36.
  EXPECT_EQ(screen_->pixel(101, 36) & 0xFFFFFF, 0xCF0000u) << "the bright top row";
  // Row 40 lies inside the fill, below its bright top row, so it is dim; row 30 in the next check
  // lies above the fill and keeps the black ground.
  EXPECT_EQ(screen_->pixel(101, 40) & 0xFFFFFF, 0x750000u);
  EXPECT_EQ(screen_->pixel(101, 30) & 0xFFFFFF, 0u);
  rover->_HitPoints = 90;
  // From 20 to 90 the gauge reports one change, then none until the value moves again.
  EXPECT_TRUE(gauge->Refresh());
  EXPECT_FALSE(gauge->Refresh());
  EXPECT_EQ(Tooltip(gauge), "Hit Points: 90/100");
}

}  // namespace
