// The object panels by type: where each type's rows stand, the inner lists that follow the
// objects' sets, the unit group's number box, the modifier texts and the player's own panel.
#include "korvan_client/objects/object_type_panels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "korvan_client/objects/backpack_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/stat_widgets.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_shared/rover.h"
#include "korvan_client/object_screen_fixture.h"
#include "shared_kernel/named_object_registry.h"
#include "gui/event_routing.h"
#include "gui/gui_state.h"

namespace {

// Renders a rectangle as "x,y,width,height", so one EXPECT_EQ compares all four numbers and a
// failure prints both rectangles in full.
std::string Text(const RECT& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

// Base fixture for both test classes: a region, the local player and an object list in the shared
// window. The tests add an object through Show, change its sets through Put and Take, and read the
// panel back directly or through the pixels that Count finds.
class TypedPanelsTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    // The shared font table only borrows font_, a member of this fixture, so TearDown must clear
    // the pointer before the fixture goes away.
    InterfaceFonts().arial9 = &font_;
    Region(250);
    ann_ = Player(1, "ann", 0, 0, true);
    // No scroll bar: the panels are 200 - 4 = 196 wide.
    list_ = new UI_ObjectList(false, window_, RECT{0, 0, 200, 400}, nullptr, 0);
  }
  // A prototype with every field these panels read set.
  static PROTOTYPE* Model(uint16_t model, uint8_t capacity = 0, uint8_t subtype = 0, uint16_t scope = 0) {
    PROTOTYPE* prototype = Prototype(model, "Thing");
    prototype->inventory_capacity = capacity;
    prototype->subtype = subtype;
    prototype->scope_to_mod = scope;
    // Both texts are given a value for each prototype; the modifier text tests overwrite them
    // after Model returns and before the panel is made.
    prototype->PROPERTY_SET::Set("mod1", "");
    prototype->PROPERTY_SET::Set("mod2", "");
    return prototype;
  }
  // An object of the local player's (the inner lists keep only his), held by the container.
  KV_JITTER* Mine(uint16_t type, uint32_t number, uint16_t model, const KV_OBJECT_ID& container,
               bool built = true) {
    KV_JITTER* item = Item(type, number, model, container, built);
    item->SetOwnerId(ann_->GetId());
    return item;
  }
  // Adds the object to the list, then looks its panel up by object. The result is null when no
  // panel holds the object or when its panel is not a UI_TypedPanel. A repeated call for the same
  // object returns the first panel that holds it.
  UI_TypedPanel* Show(KV_JITTER* object, bool compact = false) {
    list_->AddObject(object->GetId(), compact, false, false);
    for (UI_ObjectPanel* panel : list_->Panels())
      if (panel->GetObject() == object) return dynamic_cast<UI_TypedPanel*>(panel);
    return nullptr;
  }
  // Changes a watched set and tells its listeners.
  static void Put(KV_SET* set, KV_JITTER* object) {
    // The insert comes before the notification, so a listener that reads the set when told finds
    // the object already in it.
    set->Insert(KV_REFERENCE(object));
    set->changes->Notify();
  }
  static void Take(KV_SET* set, KV_JITTER* object) {
    // Erased by id first and announced second, for the same reason as in Put: listeners must see
    // the set without the object.
    set->Erase(object->GetId());
    set->changes->Notify();
  }
  // The pixels of a colour inside a window rectangle.
  int Count(uint32_t colour, const RECT& area) {
    // The screen is blanked and the whole window invalidated, so the count covers only what this
    // repaint draws and nothing left by an earlier one.
    screen_->fill(nullptr, 0);
    window_->InvalidateRect(window_->GetFrame());
    window_->Repaint();
    int n = 0;
    // The mask drops the pixel's top byte, so the colour passed in must have a zero top byte or
    // nothing matches. Right and Bottom are exclusive, and the area is used directly as screen
    // coordinates.
    for (int y = area.y; y < area.Bottom(); ++y)
      for (int x = area.x; x < area.Right(); ++x) n += (screen_->pixel(x, y) & 0xFFFFFF) == colour;
    return n;
  }

  void TearDown() override {
    InterfaceFonts().arial9 = nullptr;
    ObjectScreenTest::TearDown();
  }

  FONT font_{"Arial", 9, kFontKindGdi};
  KV_PLAYER* ann_ = nullptr;
  UI_ObjectList* list_ = nullptr;
};

// Each type's rows in their array order, worked out from the row tables with W = 196, y0 = 14
// and rows 11 high (y0 = 18 and 15 high compact).
struct GeometryCase {
  const char* name;
  uint16_t type;
  uint16_t model;
  bool built;
  bool compact;
  uint8_t capacity;
  uint8_t subtype;
  // One bit for each object type a modifier fits, at the type's own number: 1 << 4 is weapons, 1
  // << 6 armor, 1 << 3 rovers and 1 << 2 buildings.
  uint16_t scope;
  // The expected frames relative to the panel, in the order GetStatRow indexes them, which is not
  // always top to bottom: the weapon's first row stands at y 2, beside the title.
  std::vector<RECT> rows;
  int ready;  // the ready-items row's index, -1 without one
};

// Lines of rows are 12 apart, 11 high plus a gap of 1, so they start at 14, 26, 38 and 50. Compact
// weapon rows keep the step of 12 though they are 15 high, giving 18, 30, 42 and 54. A built rover
// with a hold gets its capacity bar at 14, which pushes the line below from 14 to 26 and the ready
// row from 38 to 50.
TEST_F(TypedPanelsTest, EachTypePlacesItsRowsAsItsTableSays) {
  const std::vector<GeometryCase> cases = {
      {"built armor", OBJECT_TYPE_ARMOR, 5801, true, false, 0, 0, 0,
       {{3, 14, 33, 11}, {54, 14, 30, 11}, {3, 26, 33, 11}, {54, 26, 30, 11}, {3, 38, 196, 11}}, 4},
      {"unbuilt armor: build cost fifth, ready row at y3", OBJECT_TYPE_ARMOR, 5802, false, false, 0, 0, 0,
       {{3, 14, 33, 11}, {54, 14, 30, 11}, {3, 26, 33, 11}, {54, 26, 30, 11}, {3, 38, 33, 11}, {3, 50, 196, 11}}, 5},
      {"weapon", OBJECT_TYPE_WEAPON, 5803, true, false, 0, 0, 0,
       {{138, 2, 30, 11}, {3, 14, 24, 11}, {3, 26, 24, 11}, {53, 26, 24, 11}, {3, 38, 24, 11}, {53, 38, 24, 11},
        {3, 50, 196, 11}},
       6},
      {"compact weapon", OBJECT_TYPE_WEAPON, 5804, true, true, 0, 0, 0,
       {{138, 2, 30, 15}, {3, 18, 24, 15}, {3, 30, 24, 15}, {53, 30, 24, 15}, {3, 42, 24, 15}, {53, 42, 24, 15},
        {3, 54, 196, 15}},
       6},
      {"built rover with a hold: capacity bar first, the rest 12 lower", OBJECT_TYPE_ROVER, 5805, true, false, 4, 0,
       0, {{3, 14, 33, 11}, {133, 2, 30, 11}, {3, 26, 24, 11}, {47, 26, 24, 11}, {3, 38, 24, 11}, {3, 50, 196, 11}},
       5},
      {"unbuilt rover: no capacity bar", OBJECT_TYPE_ROVER, 5806, false, false, 4, 0, 0,
       {{133, 2, 30, 11}, {3, 14, 24, 11}, {47, 14, 24, 11}, {3, 26, 24, 11}, {3, 38, 196, 11}}, 4},
      {"built silo with a hold", OBJECT_TYPE_BUILDING, 5807, true, false, 6, 9, 0,
       {{2, 14, 82, 11}, {3, 26, 33, 11}, {62, 26, 30, 11}, {3, 38, 196, 11}}, 3},
      {"unbuilt building", OBJECT_TYPE_BUILDING, 5808, false, false, 0, 6, 0,
       {{3, 14, 33, 11}, {62, 14, 30, 11}, {3, 26, 33, 11}, {3, 38, 196, 11}}, 3},
      {"modifier of weapons and armor (n = 2)", OBJECT_TYPE_MODIFIER, 5809, true, false, 0, 0,
       (1 << 4) | (1 << 6), {{3, 14, 36, 11}, {3, 26, 30, 11}, {53, 26, 24, 11}}, -1},
      {"compact modifier of weapons", OBJECT_TYPE_MODIFIER, 5810, true, true, 0, 0, 1 << 4,
       {{3, 14, 18, 11}, {3, 26, 30, 11}, {59, 26, 30, 11}}, -1},
      {"unbuilt modifier of rovers and buildings", OBJECT_TYPE_MODIFIER, 5811, false, false, 0, 0, (1 << 2) | (1 << 3),
       {{3, 14, 36, 11}, {3, 26, 24, 11}}, -1},
      {"unbuilt gear", OBJECT_TYPE_GEAR, 5812, false, false, 0, 0, 0, {{3, 14, 30, 11}, {59, 14, 30, 11}}, -1},
      {"compact built gear", OBJECT_TYPE_GEAR, 5813, true, true, 0, 0, 0, {{3, 18, 30, 15}}, -1},
      {"hoverboard: the ready row beside the movement row", OBJECT_TYPE_HOVERBOARD, 5814, true, false, 0, 0, 0,
       {{36, 14, 107, 11}}, 0},
  };
  // Incremented before each use, so the cases get the ids 101, 102 and so on, and no two objects
  // of one type share an id.
  uint32_t number = 100;
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Model(c.model, c.capacity, c.subtype, c.scope);
    KV_JITTER* object = Item(c.type, ++number, c.model, ann_->GetId(), c.built);
    UI_TypedPanel* panel = Show(object, c.compact);
    ASSERT_NE(panel, nullptr);
    // Fatal on a mismatch, because the loop below indexes the panel's rows by the expected count.
    ASSERT_EQ(panel->GetRowCount(), static_cast<int>(c.rows.size()));
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(Text(panel->GetStatRow(static_cast<int>(i))->GetFrame()), Text(c.rows[i])) << "row " << i;
    EXPECT_EQ(panel->GetReadyRowIndex(), c.ready);
    if (c.ready >= 0) {
      // The ready row keeps its index and its place while hidden, so its frame can be checked
      // above even with nothing installed.
      EXPECT_FALSE(panel->GetStatRow(c.ready)->IsVisible()) << "nothing installed";
    }
    EXPECT_FALSE(panel->GetExpandButton()->IsVisible());
    // Takes the panel out again, so each case is laid out in a list without the earlier cases'
    // panels.
    list_->RemoveObject(object->GetId());
  }
}

TEST_F(TypedPanelsTest, ARoverAndABuildingShowTheirGaugeAndTheirStoresTheTransiumItem) {
  Model(5820, 4, 9);
  KV_BUILDING* silo = Building(200, 5820);
  // Set before Show, so the panel is built from a silo that already holds transium.
  silo->_transium = 600;
  auto* panel = Show(silo);
  ASSERT_NE(panel, nullptr);
  // The gauge is 6 wide and ends at the panel's right edge: 196 - 6 = 190.
  EXPECT_EQ(Text(panel->GetExtraWidget(2)->GetFrame()), Text(RECT{190, 2, 6, 33}));
  EXPECT_EQ(panel->GetExtraWidget(1), panel->GetStatRow(0)) << "the capacity bar";
  EXPECT_EQ(panel->GetExtraWidget(0), panel->GetStatRow(1)) << "the hit points";
  ASSERT_NE(panel->GetTransiumItem(), nullptr);
  // The item stands on the line after the rows at 14 and 26, the same y 38 as the silo's ready
  // row, which is hidden while nothing is mounted. It runs from 3 to the right edge: 3 + 193 =
  // 196.
  EXPECT_EQ(Text(panel->GetTransiumItem()->GetFrame()), Text(RECT{3, 38, 193, 11}));
  EXPECT_TRUE(panel->GetTransiumItem()->IsVisible());
  EXPECT_EQ(panel->GetFrame().height, 49) << "the transium item's bottom";

  // A mule carries transium; a plain rover and a warehouse have no item.
  Model(5821);
  KV_JITTER* mule = Mine(OBJECT_TYPE_ROVER, 201, 5821, ann_->GetId());
  // The carrier capability decides whether a rover gets a transium item. The cast relies on Item
  // making a KV_ROVER for this type.
  static_cast<KV_ROVER*>(mule)->capabilities = KV_ROVER::kCarrier;
  static_cast<KV_ROVER*>(mule)->transium = 300;
  KV_JITTER* jarhead = Mine(OBJECT_TYPE_ROVER, 202, 5821, ann_->GetId());
  static_cast<KV_ROVER*>(jarhead)->capabilities = 1;
  Model(5822, 0, 6);
  KV_BUILDING* warehouse = Building(203, 5822);
  ASSERT_NE(Show(mule)->GetTransiumItem(), nullptr);
  // This model has no hold and so no capacity bar: the rows take the lines at 14 and 26, and the
  // item follows two steps of 12 below the first, at 38.
  EXPECT_EQ(Show(mule)->GetTransiumItem()->GetFrame().y, 14 + 24);
  EXPECT_EQ(Show(jarhead)->GetTransiumItem(), nullptr);
  EXPECT_EQ(Show(warehouse)->GetTransiumItem(), nullptr);
}

// Follows one weapon panel through installing, expanding and removing. The panel is never rebuilt:
// each change reaches it through the weapon's content set or the button's event.
TEST_F(TypedPanelsTest, InstallingAModifierShowsTheReadyRowAndTheExpandButtonAndRemovingItCollapses) {
  Model(5830);
  Model(5831, 0, 0, 1 << 4);
  KV_JITTER* weapon = Mine(OBJECT_TYPE_WEAPON, 300, 5830, ann_->GetId());
  // Naming the weapon as container does not yet count as installed. The panel goes by the content
  // set, so its height stays 49 until Put below.
  KV_JITTER* modifier = Mine(OBJECT_TYPE_MODIFIER, 301, 5831, weapon->GetId());
  UI_TypedPanel* panel = Show(weapon);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetFrame().height, 49) << "collapsed: the rows end at 38 + 11";

  Put(weapon->GetContentSet(), modifier);
  EXPECT_TRUE(panel->GetStatRow(6)->IsVisible());
  EXPECT_TRUE(panel->GetExpandButton()->IsVisible());
  EXPECT_TRUE(panel->IsExpandable());
  EXPECT_EQ(panel->GetCollapsedHeight(), 61) << "now the ready row at 50 + 11";
  // Installing raises the collapsed height by one line, 49 + 12 = 61, but does not expand the
  // panel by itself.
  EXPECT_EQ(panel->GetFrame().height, 61) << "still collapsed";
  UI_ObjectList* inner = panel->GetSubList(0);
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->Panels().size(), 1u);
  EXPECT_EQ(inner->Panels()[0]->GetObject(), modifier);
  EXPECT_TRUE(inner->Panels()[0]->IsCompact());
  EXPECT_EQ(inner->GetFrame().y, 61 + 2) << "2 below the rows";
  // The inner list is inset by 6 in all, which leaves it 190 wide.
  EXPECT_EQ(inner->GetFrame().width, 196 - 6);

  // Expanding: the panel reaches the inner list's bottom.
  WIDGET_EVENT press{};
  // The event is handed to the panel, not the button; the source tells the panel which of its
  // widgets was pressed.
  press.code = kEventVAL0;
  press.source = panel->GetExpandButton();
  panel->DispatchEvent(&press);
  EXPECT_TRUE(panel->IsExpanded());
  EXPECT_EQ(panel->GetFrame().height, inner->GetFrame().Bottom());
  EXPECT_GT(panel->GetFrame().height, 61);

  // Removing the last modifier while expanded must also collapse the panel, otherwise it would
  // stay open over an empty list.
  Take(weapon->GetContentSet(), modifier);
  EXPECT_FALSE(panel->GetStatRow(6)->IsVisible());
  EXPECT_FALSE(panel->GetExpandButton()->IsVisible());
  EXPECT_FALSE(panel->IsExpanded());
  EXPECT_FALSE(panel->IsExpandable());
  // The inner list outlives its last item and is only emptied, so the pointer taken earlier is
  // still usable here.
  EXPECT_TRUE(inner->IsEmpty());
  EXPECT_EQ(panel->GetFrame().height, 49);
}

// Sublist 0 follows the content set (mounted) and sublist 1 the secondary set (stored). The test
// fills them in the reverse order, to show that the layout depends on the list and not on which
// was filled first.
TEST_F(TypedPanelsTest, ABuildingShowsItsMountedListAboveItsStoredOne) {
  Model(5840, 0, 10);
  Model(5841);
  KV_BUILDING* turret = Building(400, 5840);
  KV_JITTER* gun = Mine(OBJECT_TYPE_WEAPON, 401, 5841, turret->GetId());
  KV_JITTER* spare = Mine(OBJECT_TYPE_ARMOR, 402, 5841, turret->GetId());
  UI_TypedPanel* panel = Show(turret);
  ASSERT_NE(panel, nullptr);
  // Kept as the reference height. The rows end at 25 but the icon reaches down to 36, and the
  // larger of the two wins.
  const int32_t bare = panel->GetCollapsedHeight();
  EXPECT_EQ(bare, 36) << "the rows end at 14 + 11, above the icon's floor";

  // Only stored items: the stored list starts 2 below the collapsed height.
  Put(turret->GetSecondaryContentSet(), spare);
  ASSERT_NE(panel->GetSubList(1), nullptr);
  // A sublist is made when its set first holds something, so the mounted one does not exist yet.
  EXPECT_EQ(panel->GetSubList(0), nullptr);
  EXPECT_EQ(panel->GetSubList(1)->GetFrame().y, bare + 2);
  EXPECT_TRUE(panel->GetExpandButton()->IsVisible());
  EXPECT_FALSE(panel->GetSubList(1)->Panels()[0]->IsCompact());

  // A mounted weapon: the ready row shows, the mounted list comes first, the stored one below.
  Put(turret->GetContentSet(), gun);
  UI_ObjectList* mounted = panel->GetSubList(0);
  UI_ObjectList* stored = panel->GetSubList(1);
  ASSERT_NE(mounted, nullptr);
  // The ready row now ends at 37, just past the icon's 36, so the collapsed height grows by 1 and
  // both lists are placed from the new value.
  EXPECT_EQ(panel->GetCollapsedHeight(), 37) << "the ready row at 26 + 11";
  EXPECT_EQ(mounted->GetFrame().y, 37 + 2);
  EXPECT_TRUE(mounted->Panels()[0]->IsCompact());
  EXPECT_EQ(mounted->Panels()[0]->GetObject(), gun);
  // The stored list had stood at 38; it now moves below the mounted one, with the same gap of 2.
  EXPECT_EQ(stored->GetFrame().y, mounted->GetFrame().Bottom() + 2);
  EXPECT_EQ(panel->GetExpandedHeight(), stored->GetFrame().Bottom());
  EXPECT_EQ(panel->GetFrame().height, 37) << "collapsed until expanded";

  // The weapon taken down: its list empties; the stored list keeps the panel expandable.
  Take(turret->GetContentSet(), gun);
  EXPECT_TRUE(mounted->IsEmpty());
  EXPECT_TRUE(panel->IsExpandable());
  EXPECT_EQ(panel->GetCollapsedHeight(), bare);
  // An emptied mounted list takes up no room, not even its gap: the stored list returns to 36 + 2
  // = 38.
  EXPECT_EQ(stored->GetFrame().y, bare + 2);
  Take(turret->GetSecondaryContentSet(), spare);
  EXPECT_FALSE(panel->IsExpandable());
  EXPECT_FALSE(panel->GetExpandButton()->IsVisible());
}

// The group is drawn only for a built rover with a group other than 0. The test looks for lit
// pixels, since the number is painted and is no widget of its own.
TEST_F(TypedPanelsTest, ARoversNumberBoxShowsItsGroupOnlyWhenBuiltAndGrouped) {
  Model(5850);
  struct Case {
    bool built;
    uint8_t group;
    bool digit;
  };
  uint32_t number = 500;
  std::vector<int> lit;
  for (const Case& c : {Case{true, 3, true}, Case{true, 0, false}, Case{false, 3, false}, Case{true, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.group) + (c.built ? " built" : " unbuilt"));
    KV_JITTER* rover = Mine(OBJECT_TYPE_ROVER, ++number, 5850, ann_->GetId(), c.built);
    rover->group = c.group;
    auto* panel = dynamic_cast<UI_HolderPanel*>(Show(rover));
    ASSERT_NE(panel, nullptr);
    // The box fills the icon's lower right corner. The icon starts at 196 - 47 = 149 and is 45
    // wide, so it ends at 194; 16 less gives x 178, and 36 - 14 gives y 22.
    EXPECT_EQ(Text(panel->NumberBox()), Text(RECT{196 - 47 + 45 - 16, 36 - 14, 16, 14}));
    // The box is relative to its panel. Adding the panel's place and the 5 by which the list
    // lowers its panels gives the window coordinates Count needs.
    const RECT box = panel->NumberBox().Moved(panel->GetFrame().x, panel->GetFrame().y + 5);
    const int pixels = Count(0x3BE01C, box);
    EXPECT_EQ(pixels > 0, c.digit);
    if (c.digit) lit.push_back(pixels);
    list_->RemoveObject(rover->GetId());
  }
  // Only the two cases that show a digit add a count, first the 3 and then the 1. Comparing them
  // shows that the digit depends on the group and is not a fixed mark.
  ASSERT_EQ(lit.size(), 2u);
  EXPECT_NE(lit[0], lit[1]) << "a 3 and a 1 are different digits";
}

TEST_F(TypedPanelsTest, ARoversGroupChangeReachesItsNumberBox) {
  Model(5851);
  KV_JITTER* rover = Mine(OBJECT_TYPE_ROVER, 520, 5851, ann_->GetId());
  auto* panel = dynamic_cast<UI_HolderPanel*>(Show(rover));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->ShownGroup(), 0);
  rover->group = 3;
  // The group is a plain field, so the rover must announce the change after the write for the
  // panel to take it up.
  rover->Notify();
  EXPECT_EQ(panel->ShownGroup(), 3);
}

// The texts are counted in order, and the first one that is too short ends the count: "x" followed
// by "vs. rovers" shows none, while "+5" followed by "y" shows one.
TEST_F(TypedPanelsTest, AModifiersTextsNeedTwoCharactersAndAddTwelveEach) {
  struct Case {
    const char* mod1;
    const char* mod2;
    int texts;
  };
  uint16_t model = 5860;
  std::vector<int32_t> heights;
  for (const Case& c : {Case{"+5 damage", "vs. rovers", 2}, Case{"x", "vs. rovers", 0}, Case{"+5", "y", 1}}) {
    SCOPED_TRACE(c.mod1);
    // Each case gets a model number of its own, so no case sees the texts set on another's
    // prototype. The same number serves as the object's number below.
    PROTOTYPE* prototype = Model(++model, 0, 0, 1 << 6);
    prototype->PROPERTY_SET::Set("mod1", c.mod1);
    prototype->PROPERTY_SET::Set("mod2", c.mod2);
    KV_JITTER* modifier = Mine(OBJECT_TYPE_MODIFIER, model, model, ann_->GetId());
    auto* panel = dynamic_cast<ModifierPanel*>(Show(modifier));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ShownTexts(nullptr, nullptr), c.texts);
    heights.push_back(panel->GetFrame().height);
    list_->RemoveObject(modifier->GetId());
  }
  // The rows end at 26 + 11 = 37, and each shown text adds 12: two make 61, none 37 and one 49.
  EXPECT_EQ(heights[0], 37 + 24);
  EXPECT_EQ(heights[1], heights[0] - 24);
  EXPECT_EQ(heights[2], 37 + 12);
}

TEST_F(TypedPanelsTest, AModifiersTextsAreDrawnUnderItsRows) {
  PROTOTYPE* prototype = Model(5870, 0, 0, 1 << 6);
  prototype->PROPERTY_SET::Set("mod1", "+5 damage");
  KV_JITTER* modifier = Mine(OBJECT_TYPE_MODIFIER, 530, 5870, ann_->GetId());
  UI_ObjectPanel* panel = Show(modifier);
  ASSERT_NE(panel, nullptr);
  // The text's line: the rows end at 37; it stands on y 37 + 10 of the panel.
  const RECT f = panel->GetFrame();
  // The extra 5 is the list's offset of its panels, and 38 is the first line below the rows. Any
  // lit pixel will do, so the check does not depend on the glyphs' shapes.
  EXPECT_GT(Count(kStatTextColour, RECT{f.x, f.y + 5 + 38, 80, 11}), 0);
}

// The player's own panel in a list as tall as the comm panel's.
class BackpackPanelTest : public TypedPanelsTest {
 protected:
  void SetUp() override {
    TypedPanelsTest::SetUp();
    // Placed at x 300, clear of the base fixture's list, which covers 0 to 200 of the same window.
    // The width of 150 less 4 gives a panel 146 wide.
    player_list_ = new UI_PlayerObjectList(window_, RECT{300, 0, 150, 110}, nullptr, 0);
    player_list_->AddObject(ann_->GetId(), false, false, false);
    // The cast gives null if the list made another kind of panel, which is why each test first
    // asserts that panel_ is set.
    panel_ = dynamic_cast<BackpackPanel*>(player_list_->Panels().at(0));
  }
  UI_PlayerObjectList* player_list_ = nullptr;
  BackpackPanel* panel_ = nullptr;
};

TEST_F(BackpackPanelTest, ItsPartsStandWhereTheTableSays) {
  ASSERT_NE(panel_, nullptr);
  // W = 146, H = 110; the icon slot stands at 146 - 47 - 11 = 88.
  EXPECT_EQ(panel_->GetFrame().height, 110);
  EXPECT_EQ(Text(panel_->GetIconSlot()->GetFrame()), Text(RECT{88, 2, 45, 34}));
  EXPECT_EQ(Text(panel_->GetExtraWidget(2)->GetFrame()), Text(RECT{134, 2, 12, 108}));
  EXPECT_EQ(Text(panel_->GetTransiumItem()->GetFrame()), Text(RECT{3, 40, 85, 39}));
  EXPECT_TRUE(panel_->GetTransiumItem()->IsVisible()) << "shown at 0 TU";
  // The icon, weapon and armor slots form one column, each 34 high and starting where the one
  // above ends: 2, 36 and 70.
  EXPECT_EQ(Text(panel_->GetWeaponSlot()->GetFrame()), Text(RECT{88, 36, 45, 34}));
  EXPECT_EQ(Text(panel_->GetArmorSlot()->GetFrame()), Text(RECT{88, 70, 45, 34}));
  // The two buttons touch: the remove button ends at 3 + 26 = 29, where the add button starts.
  EXPECT_EQ(Text(panel_->GetRemoveButton()->GetFrame()), Text(RECT{3, 92, 26, 11}));
  EXPECT_EQ(Text(panel_->GetAddButton()->GetFrame()), Text(RECT{29, 92, 26, 11}));
  ASSERT_EQ(panel_->GetRowCount(), 3);
  EXPECT_EQ(Text(panel_->GetStatRow(0)->GetFrame()), Text(RECT{3, 14, 67, 11}));
  EXPECT_EQ(Text(panel_->GetStatRow(1)->GetFrame()), Text(RECT{3, 26, 30, 11}));
  EXPECT_EQ(Text(panel_->GetStatRow(2)->GetFrame()), Text(RECT{59, 26, 30, 11}));
  // An empty box hints at what belongs in it; once filled, it gives the item's name, as the next
  // test shows.
  EXPECT_EQ(panel_->GetArmorSlot()->HintText(), "Place Active Armor Here.");
  EXPECT_EQ(panel_->GetWeaponSlot()->HintText(), "Place Active Weapon Here.");
}

// Covers the panel's whole cycle: it follows the player's set, lets go of him on clearing, and
// follows him again after a reload.
TEST_F(BackpackPanelTest, TheBoxesFollowThePlayersReadyItemsAndClearingLetsHimGo) {
  ASSERT_NE(panel_, nullptr);
  Model(5880)->PROPERTY_SET::Set("name", "Blaster");
  KV_JITTER* weapon = Mine(OBJECT_TYPE_WEAPON, 600, 5880, ann_->GetId());
  // Both items share one model, so it is the object's type, not its prototype, that sends each to
  // its own box.
  KV_JITTER* armor = Mine(OBJECT_TYPE_ARMOR, 601, 5880, ann_->GetId());
  Put(ann_->GetContentSet(), weapon);
  EXPECT_EQ(panel_->GetWeaponSlot()->GetObjectId(), weapon->GetId());
  EXPECT_TRUE(panel_->GetArmorSlot()->GetObjectId().IsEmpty());
  EXPECT_EQ(panel_->GetWeaponSlot()->HintText(), "Blaster");
  Put(ann_->GetContentSet(), armor);
  EXPECT_EQ(panel_->GetArmorSlot()->GetObjectId(), armor->GetId());

  player_list_->ClearFirstPanel();
  EXPECT_EQ(panel_->GetObject(), nullptr);
  // Clearing must end the panel's memberships too, not just forget the object, or the player's
  // later changes would still reach it.
  EXPECT_TRUE(panel_->GetMembers().IsEmpty());
  EXPECT_TRUE(panel_->GetWeaponSlot()->GetObjectId().IsEmpty());
  EXPECT_TRUE(panel_->GetArmorSlot()->GetObjectId().IsEmpty());
  EXPECT_FALSE(panel_->GetTransiumItem()->GetHolder());
  // Cleared, the player's set no longer reaches the panel.
  Take(ann_->GetContentSet(), armor);
  EXPECT_TRUE(panel_->GetArmorSlot()->GetObjectId().IsEmpty());

  // The reload reads the player's set afresh: the weapon, still in it, returns to its box without
  // a new notification.
  player_list_->ReloadFirstPanel();
  EXPECT_EQ(panel_->GetObject(), ann_);
  EXPECT_EQ(panel_->GetIconSlot()->GetObjectId(), ann_->GetId());
  EXPECT_EQ(panel_->GetWeaponSlot()->GetObjectId(), weapon->GetId());
  EXPECT_EQ(panel_->GetTransiumItem()->GetHolder().Get(), ann_);
  // Shows that the reload also took up listening again: this removal empties the box.
  Take(ann_->GetContentSet(), weapon);
  EXPECT_TRUE(panel_->GetWeaponSlot()->GetObjectId().IsEmpty());
}

TEST_F(BackpackPanelTest, TheBoxesDrawTheirOutlines) {
  ASSERT_NE(panel_, nullptr);
  // The list stands at (300, 0), the panel 2 in and 5 down; the boxes' outlines in 0x47B37D.
  const RECT weapon = panel_->GetWeaponSlot()->GetFrame().Moved(302, 5);
  // The outline is 41 by 30, each 4 less than the slot's 45 by 34, and one pixel thick. The four
  // corners belong to two sides each, so 2 * 71 - 4 = 138 pixels.
  EXPECT_EQ(Count(0x47B37D, weapon), 2 * (41 + 30) - 4);
}

TEST_F(BackpackPanelTest, TheTransiumButtonsWorkOnlyInACampThePlayerOperates) {
  ASSERT_NE(panel_, nullptr);
  player_list_->UpdateFirstPanelButtons();
  EXPECT_FALSE(panel_->GetAddButton()->IsEnabled()) << "no nerve center";
  EXPECT_FALSE(panel_->GetRemoveButton()->IsEnabled());

  // The camp's nerve center viewed in command mode 1: the player operates the camp.
  KV_REGION* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  // The region's nerve center and the command mode are both put in place before the buttons are
  // updated; they are read when UpdateFirstPanelButtons runs.
  region->nerve_center = KV_REFERENCE(Building(700, 5890));
  // The command mode is static and shared with other tests, so the old value is kept and put back
  // at the end.
  const int previous_mode = SIMULATION::command_mode;
  SIMULATION::command_mode = 1;
  player_list_->UpdateFirstPanelButtons();
  EXPECT_TRUE(panel_->GetAddButton()->IsEnabled());
  EXPECT_TRUE(panel_->GetRemoveButton()->IsEnabled());

  // The buttons reach the game-play state's siphon commands.
  REF_HANDLE<REF_COUNTED> previous = NAMED_OBJECT_REGISTRY::Find("GamePlayState");
  // The buttons find the game-play state by this name, so the test registers one of its own and
  // restores the earlier entry afterwards.
  NAMED_OBJECT_REGISTRY::Register("GamePlayState", REF_HANDLE<REF_COUNTED>(new GamePlayState));
  auto press = [this](BitmapButton* button) {
    WIDGET_EVENT event{};
    event.code = kEventVAL0;
    event.source = button;
    panel_->DispatchEvent(&event);
  };
  // Discards what has been heard so far, so that the check below sees only the sound of the
  // refused press.
  Heard();
  press(panel_->GetAddButton());
  // The message is 0x17 and then the direction, 0 for the add button and 1 for the remove button.
  // The length is given because a plain literal would end at the zero byte.
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{std::string("\x17\x00", 2)}));
  // With no transium on the player, the remove press is refused before anything is sent, and error
  // 8 is played instead.
  ann_->_transium = 0;
  press(panel_->GetRemoveButton());
  EXPECT_TRUE(RegionSent().empty()) << "nothing to put back";
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 8 127"}));
  ann_->_transium = 250;
  press(panel_->GetRemoveButton());
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{std::string("\x17\x01", 2)}));
  NAMED_OBJECT_REGISTRY::Register("GamePlayState", previous);

  region->nerve_center = KV_REFERENCE();
  SIMULATION::command_mode = previous_mode;
  // The buttons do not follow the region by themselves; this call makes them read the cleared
  // nerve center.
  player_list_->UpdateFirstPanelButtons();
  EXPECT_FALSE(panel_->GetAddButton()->IsEnabled());
}

TEST_F(BackpackPanelTest, ThePointerOverABoxLightsItInTheObjectViewsOnly) {
  ASSERT_NE(panel_, nullptr);
  UI_ActiveItemSlot* weapon = panel_->GetWeaponSlot();
  const RECT box = weapon->GetFrame().Moved(302, 5);
  // With the box at (390, 41), the inside point is (410, 56) and the outside one (410, 21), which
  // falls on the icon slot above.
  const POINT inside{box.x + 20, box.y + 15}, outside{box.x + 20, box.y - 20};
  for (int mode : {200, 201, 202}) {
    SCOPED_TRACE(mode);
    current_view_mode = mode;
    // Starting outside makes the next move an entry into the box in each round, whatever the round
    // before left behind.
    GuiRoutePointerEvent(outside, 0, 0);
    GuiRoutePointerEvent(inside, 0, 0);
    EXPECT_EQ(weapon->IsHover(), mode != 202);
    // The resting colour is the one the outline test counts. In mode 202 the pointer is over the
    // box but the outline keeps that colour.
    EXPECT_EQ(weapon->OutlineColour(), mode != 202 ? 0x93ECC0u : 0x47B37Du);
    GuiRoutePointerEvent(outside, 0, 0);
    EXPECT_FALSE(weapon->IsHover());
  }
  // The view mode is a global, so it is set back to 200 for whatever runs next.
  current_view_mode = 200;
}

}  // namespace
