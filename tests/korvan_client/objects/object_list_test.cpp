// The object lists' own rules: pruning to sets, removal while the icon holds the pointer, the
// rover order, and the stow and jettison commands as bytes on the region link.
#include "korvan_client/objects/object_list.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/rover.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

// A rover that takes whatever it is given, and one that refuses with result code 5.
template <uint8_t kCode>
class LIST_TEST_ROVER : public KV_ROVER {
 public:
  // Code 0 lets a stow go through to the region link. Another value stops the stow and is itself
  // the code played, which is how the two stow tests tell acceptance from refusal.
  uint8_t CanContain(const KV_REFERENCE&, intptr_t) override { return kCode; }
  // Matches what the object factory registers for a type. Each value of kCode has its own Create,
  // so a test picks its rover's answer by registering LIST_TEST_ROVER<0> or LIST_TEST_ROVER<5>
  // before it makes the rover.
  static KV_OBJECT_BASE* Create() { return new LIST_TEST_ROVER; }
};

// Gives each test a region, the player ann with number 1 and an empty object list. Tests fill the
// list through Owned, act on it, then compare the object numbers from Shown, the panel states or
// the messages sent on the region link.
class ObjectListTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    Region(250);
    ann_ = Player(1, "ann", 0, 0, true);
    ann_->built_in = 1;
    list_ = new UI_ObjectList(true, window_, RECT{0, 0, 200, 400}, nullptr, 0);
    Prototype(920, "Crate");
  }
  // The owner is set before the object enters the list, so the panel never sees it without one.
  // Owner and holder are different things: this sets only the owner, and a test that needs an
  // object carried by someone passes the holder to Item instead.
  KV_JITTER* Owned(uint16_t type, uint32_t number, const KV_OBJECT_ID& owner, uint16_t model = 920) {
    KV_JITTER* item = Item(type, number, model);
    item->SetOwnerId(owner);
    list_->AddObject(item->GetId(), false, false, false);
    return item;
  }
  // This overload hides the fixture base's Shown, so the call has to be qualified to reach the
  // version that takes a list.
  std::vector<uint32_t> Shown() const { return ObjectScreenTest::Shown(list_); }
  KV_PLAYER* ann_ = nullptr;
  UI_ObjectList* list_ = nullptr;
};

// One object per rule, against ann as player 1. Object 12 stays although its owner is a building,
// because the number 1 and the tag agree. Object 13 goes for its tag 2, 14 for its number 2, and
// 15, which is ann's own, because it is not in the set.
TEST_F(ObjectListTest, PruningComparesTheOwnersNumberAndTagButNotItsType) {
  KV_JITTER* mine = Owned(OBJECT_TYPE_WEAPON, 11, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1));
  KV_JITTER* other_type = Owned(OBJECT_TYPE_ARMOR, 12, KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 1));
  KV_JITTER* other_tag = Owned(OBJECT_TYPE_ARMOR, 13, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1, 2));
  KV_JITTER* other_number = Owned(OBJECT_TYPE_ARMOR, 14, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 2));
  KV_JITTER* left_set = Owned(OBJECT_TYPE_GEAR, 15, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1), 921);
  ASSERT_EQ(Shown(), (std::vector<uint32_t>{11, 12, 13, 14, 15}));
  KV_SET set;
  for (KV_JITTER* object : {mine, other_type, other_tag, other_number}) set.Insert(object);
  (void)left_set;
  list_->PruneToSet(set);
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{11, 12}));
}

// A camp without an operator (the empty id) names no corporation, even for a player of none.
TEST_F(ObjectListTest, PruningInACampWithoutAnOperatorKeepsThePlayersOwn) {
  // The zero is the point of the case. If it counted as a match with the camp's empty operator id,
  // pruning would keep corporation objects instead and ann's own 16 would disappear.
  ASSERT_EQ(ann_->_Corporation, 0);
  KV_JITTER* own = Owned(OBJECT_TYPE_WEAPON, 16, ann_->GetId());
  KV_SET set;
  set.Insert(own);
  list_->PruneToSet(set);
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{16}));
}

// The camp's operator has number 3, the same as ann's corporation, and this match changes whose
// objects are kept. Both objects are in the set, so it is ownership alone that keeps 21 and drops
// ann's personal 22.
TEST_F(ObjectListTest, PruningInAnotherPlayersCampKeepsTheCorporationsObjects) {
  ann_->_Corporation = 3;
  Region(251, KV_OBJECT_ID(OBJECT_TYPE_VISITOR, 3));
  KV_JITTER* corporate = Owned(OBJECT_TYPE_WEAPON, 21, KV_OBJECT_ID(OBJECT_TYPE_VISITOR, 3));
  KV_JITTER* own = Owned(OBJECT_TYPE_WEAPON, 22, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1), 921);
  KV_SET set;
  set.Insert(corporate);
  set.Insert(own);
  list_->PruneToSet(set);
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{21}));
}

TEST_F(ObjectListTest, APanelRemovedWhileItsIconHoldsThePointerLeavesAtOnceAndGoesOnRelease) {
  KV_JITTER* first = Owned(OBJECT_TYPE_WEAPON, 31, ann_->GetId());
  KV_JITTER* second = Owned(OBJECT_TYPE_WEAPON, 32, ann_->GetId(), 921);
  (void)first;
  // The panels need their places before the second one's y is read, since that value is the
  // baseline for showing that it moves up later.
  list_->Relayout();
  UI_ObjectPanel* held = list_->Panels()[0];
  const int32_t second_y = list_->Panels()[1]->GetFrame().y;
  held->GetIconSlot()->SetCapture(0);
  ASSERT_EQ(GuiGetCaptureWidget(), held->GetIconSlot());
  // Deleting the panel here would destroy the slot that the GUI still names as its capture widget.
  // The removal therefore hides the panel and closes the gap, but puts off the deletion, which is
  // also why held may still be used below.
  list_->RemoveObject(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 31));
  EXPECT_FALSE(held->IsVisible()) << "gone from the screen at once";
  EXPECT_FALSE(held->IsDeletePending()) << "the slot still takes the release";
  EXPECT_LT(list_->Panels().back()->GetFrame().y, second_y) << "the next panel moved up";
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{second->GetId().number}));
  WIDGET_EVENT release;
  release.code = kEventLBTU;
  // The release goes straight to the slot, without pointer routing. It gives up the capture and
  // marks the panel for deletion; the panel is still only pending, so the next line can read it.
  held->GetIconSlot()->OnLBTU(&release);
  EXPECT_TRUE(held->IsDeletePending()) << "deleted on the release";
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
  // Without the capture a removed panel goes at once.
  list_->RemoveObject(second->GetId());
  EXPECT_TRUE(list_->IsEmpty());
}

// The resulting order is neither ascending nor descending by group: groups 3, 0, 1 on rovers 41,
// 42, 43 become 43, 41, 42, where an ascending sort would give 42, 43, 41. Sequence numbers are
// handed out first, 1 to 3 in the old order, and travel with their panels, so they read 3, 1, 2
// afterwards and the list's next number is 4.
TEST_F(ObjectListTest, UpdateLayoutOrdersRoverGroupsThreeZeroOneAsOneThreeZero) {
  const uint8_t groups[] = {3, 0, 1};
  for (uint32_t i = 0; i < 3; ++i) {
    KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, 41 + i, static_cast<uint16_t>(930 + i));
    rover->built_in = 1;
    rover->group = groups[i];
    list_->AddObject(rover->GetId(), false, false, false);
  }
  ASSERT_EQ(Shown(), (std::vector<uint32_t>{41, 42, 43}));
  list_->UpdateLayout();
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{43, 41, 42}));
  std::vector<int32_t> sequences;
  for (UI_ObjectPanel* panel : list_->Panels()) sequences.push_back(panel->GetSequence());
  EXPECT_EQ(sequences, (std::vector<int32_t>{3, 1, 2})) << "numbered top to bottom before the rovers move";
  EXPECT_EQ(list_->GetSequence(), 4);
}

TEST_F(ObjectListTest, StowStopsAtTheFirstMemberOutOfRangeWithError20) {
  // Registration has to come before Make, which builds the rover through the factory.
  object_factory->Register(OBJECT_TYPE_ROVER, &LIST_TEST_ROVER<0>::Create);
  KV_JITTER* rover = Make<KV_JITTER>(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 50));
  Bind(rover, 940);
  rover->built_in = 1;
  Place(rover, RegionId(), 0, 0);
  KV_JITTER* near = Owned(OBJECT_TYPE_WEAPON, 51, ann_->GetId(), 941);
  KV_JITTER* far = Owned(OBJECT_TYPE_ARMOR, 52, ann_->GetId(), 942);
  KV_JITTER* after = Owned(OBJECT_TYPE_GEAR, 53, ann_->GetId(), 943);
  far->position.x = 2001;  // range 20 reaches 2000 units
  for (UI_ObjectPanel* panel : list_->Panels()) panel->SetSelected(true, false);
  // Empties the record of sounds, so that the check after the stow sees just what the stow played.
  Heard();
  list_->StowSelected(rover);
  // Members are tried in list order and each is sent as it passes. Object 51 is therefore already
  // on its way when 52 fails at 2001, and 53 is never tried although it is in range. Reading the
  // messages also empties them, so the later check starts from nothing.
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{Move(28, rover->GetId(), near->GetId())}));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 20 127"}));
  (void)after;
  // In command mode 1 the range is not asked.
  SIMULATION::command_mode = 1;
  // The selection survived the stopped attempt, so the second stow starts again from the first
  // member and sends 51 a second time before 52 and 53.
  list_->StowSelected(rover);
  SIMULATION::command_mode = 0;
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{Move(28, rover->GetId(), near->GetId()),
                                                    Move(28, rover->GetId(), far->GetId()),
                                                    Move(28, rover->GetId(), after->GetId())}));
}

TEST_F(ObjectListTest, StowStopsAtTheTargetsRefusalAndPlaysItsCode) {
  object_factory->Register(OBJECT_TYPE_ROVER, &LIST_TEST_ROVER<5>::Create);
  KV_JITTER* full = Make<KV_JITTER>(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 60));
  Bind(full, 940);
  full->built_in = 1;
  Place(full, RegionId(), 0, 0);
  Owned(OBJECT_TYPE_WEAPON, 61, ann_->GetId(), 941);
  Owned(OBJECT_TYPE_ARMOR, 62, ann_->GetId(), 942);
  for (UI_ObjectPanel* panel : list_->Panels()) panel->SetSelected(true, false);
  Heard();
  list_->StowSelected(full);
  // The first member is refused before anything is sent. Two members are selected but one error is
  // heard, which shows that the second was not tried.
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayErrorCode 5 127"}));
}

TEST_F(ObjectListTest, JettisonDropsEachSelectedMemberFromItsHolderInAnOrdinaryCamp) {
  // Ann is passed as the holder here, because the jettison message names the holder first and then
  // the object that leaves it.
  KV_JITTER* carried = Item(OBJECT_TYPE_WEAPON, 71, 950, ann_->GetId());
  list_->AddObject(carried->GetId(), false, false, false);
  KV_JITTER* unselected = Owned(OBJECT_TYPE_ARMOR, 72, ann_->GetId(), 951);
  (void)unselected;
  list_->Panels()[0]->SetSelected(true, false);
  list_->JettisonSelected();
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{Move(27, ann_->GetId(), carried->GetId())}));
  Region(2000000);
  // The panel is still selected from before, so the region's number is what makes the difference:
  // 250 sends the message and 2000000 sends none.
  list_->JettisonSelected();
  EXPECT_TRUE(RegionSent().empty()) << "not from a special region";
}

// The queries on the selected panels: the first, the first built item, the icons and the
// panel under the pointer.
TEST_F(ObjectListTest, TheSelectionQueriesFindTheFirstSelectedAndTheFirstBuiltItem) {
  KV_JITTER* rover = Owned(OBJECT_TYPE_ROVER, 10, ann_->GetId());
  KV_JITTER* kit = Item(OBJECT_TYPE_WEAPON, 11, 921, KV_OBJECT_ID(), false);
  list_->AddObject(kit->GetId(), false, false, false);
  KV_JITTER* gun = Owned(OBJECT_TYPE_WEAPON, 12, ann_->GetId(), 922);
  EXPECT_FALSE(list_->GetFirstSelected());
  EXPECT_FALSE(list_->GetSelectedUnit());
  // The qualified call runs the base class's version without virtual dispatch. The last argument,
  // false, makes the choice non-exclusive, so the three panels end up selected together.
  for (UI_ObjectPanel* panel : list_->Panels()) list_->ScrollPanel::SelectChild(panel, true, false);
  EXPECT_EQ(list_->GetFirstSelected().Get(), rover);
  EXPECT_EQ(list_->GetSelectedUnit().Get(), gun) << "a rover is no item and the kit is not built";
  // The marked row is kept apart from the selection: three panels are selected and still none is
  // marked until SetCurrentRow names one.
  EXPECT_EQ(list_->FindMarkedRow(), nullptr);
  list_->SetCurrentRow(list_->Panels()[1]);
  EXPECT_EQ(list_->FindMarkedRow(), list_->Panels()[1]);
  EXPECT_EQ(list_->GetObjectIcon(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 99)), nullptr);
}

TEST_F(ObjectListTest, SelectAllSelectsTheVisiblePanelsButNotAHoverboardAndEveryStackMember) {
  // Two unbuilt rovers of the same model share one panel, so four objects give three panels, with
  // the hoverboard at index 1 and the gear at index 2.
  KV_JITTER* a = Item(OBJECT_TYPE_ROVER, 20, 923, KV_OBJECT_ID(), false);
  KV_JITTER* b = Item(OBJECT_TYPE_ROVER, 21, 923, KV_OBJECT_ID(), false);
  for (KV_JITTER* o : {a, b}) list_->AddObject(o->GetId(), false, false, false);
  KV_JITTER* board = Owned(OBJECT_TYPE_HOVERBOARD, 22, ann_->GetId(), 924);
  KV_JITTER* hidden = Owned(OBJECT_TYPE_GEAR, 23, ann_->GetId(), 925);
  ASSERT_EQ(list_->Panels().size(), 3u);
  list_->Panels()[2]->SetVisible(false, false);
  list_->SelectAll();
  EXPECT_TRUE(list_->Panels()[0]->IsSelected());
  EXPECT_FALSE(list_->Panels()[1]->IsSelected()) << "the hoverboard";
  EXPECT_FALSE(list_->Panels()[2]->IsSelected()) << "hidden";
  EXPECT_TRUE(SIMULATION::selection.Contains(a->GetId()));
  EXPECT_TRUE(SIMULATION::selection.Contains(b->GetId())) << "the stack's second member";
  EXPECT_FALSE(SIMULATION::selection.Contains(board->GetId()));
  EXPECT_FALSE(SIMULATION::selection.Contains(hidden->GetId()));
}

TEST_F(ObjectListTest, SelectObjectSelectsOnePanelAndSyncRowStatesFollowsTheMarks) {
  KV_JITTER* a = Owned(OBJECT_TYPE_ROVER, 30, ann_->GetId());
  KV_JITTER* b = Owned(OBJECT_TYPE_ROVER, 31, ann_->GetId(), 926);
  list_->ScrollPanel::SelectChild(list_->Panels()[0], true, false);
  // Selecting by id is exclusive: the panel chosen just before loses its selection.
  list_->SelectObject(b->GetId());
  EXPECT_FALSE(list_->Panels()[0]->IsSelected());
  EXPECT_TRUE(list_->Panels()[1]->IsSelected());
  EXPECT_EQ(list_->GetSelectedRow(), list_->Panels()[1]);
  // The marks are set by hand to contradict the panels. SyncRowStates copies from the objects to
  // the panels, so the marks win and the selected row moves back to the first panel.
  a->_selected = 1;
  b->_selected = 0;
  list_->SyncRowStates();
  EXPECT_TRUE(list_->Panels()[0]->IsSelected());
  EXPECT_FALSE(list_->Panels()[1]->IsSelected());
  EXPECT_EQ(list_->GetSelectedRow(), list_->Panels()[0]);
}

TEST_F(ObjectListTest, CenterViewOnSelectedActsInTheCampViewOnlyAndTheLastOneStays) {
  KV_JITTER* a = Owned(OBJECT_TYPE_BUILDING, 40, ann_->GetId());
  KV_JITTER* b = Owned(OBJECT_TYPE_BUILDING, 41, ann_->GetId(), 927);
  a->position.x = 100;
  b->position.x = 900;
  for (UI_ObjectPanel* panel : list_->Panels()) list_->ScrollPanel::SelectChild(panel, true, false);
  const int mode = SIMULATION::command_mode;
  SIMULATION::command_mode = 1;
  list_->CenterViewOnSelected();
  EXPECT_FALSE(SIMULATION::centred_object) << "the first-person view";
  current_view_mode = 201;
  list_->CenterViewOnSelected();
  // Both buildings are selected and centred in turn, so the later one remains. With a heading of 0
  // the camera's x would be 900 - 16000 = -15100, against -15900 had the first building stayed.
  EXPECT_EQ(SIMULATION::centred_object.Get(), b);
  // The camp camera (carried by the player) stands 16000 behind the object along the heading.
  EXPECT_NEAR(ann_->position.x, 900 - 16000 * std::cos(ann_->orientation.y), 1e-6);
  // These are static members that outlive the test's objects, so they are put back by hand.
  SIMULATION::camera_pitch = 0.0;
  SIMULATION::centred_object = KV_REFERENCE();
  SIMULATION::followed_rover = KV_REFERENCE();
  SIMULATION::command_mode = mode;
}

TEST_F(ObjectListTest, DismantleSelectedRemovesTheSelectedPanels) {
  Owned(OBJECT_TYPE_GEAR, 50, ann_->GetId());
  KV_JITTER* kept = Owned(OBJECT_TYPE_ARMOR, 51, ann_->GetId(), 928);
  list_->ScrollPanel::SelectChild(list_->Panels()[0], true, false);
  // No answer from the region server is delivered here; the row leaves the list with the command
  // itself.
  list_->DismantleSelected();
  ASSERT_EQ(list_->Panels().size(), 1u);
  EXPECT_EQ(list_->Panels()[0]->GetObject(), kept);
}

TEST_F(ObjectListTest, ExpandSelectedAndCollapseAllChangeOnlyExpandablePanels) {
  Prototype(929, "Turret");
  KV_JITTER* turret = Owned(OBJECT_TYPE_BUILDING, 60, ann_->GetId(), 929);
  KV_JITTER* gun = Item(OBJECT_TYPE_WEAPON, 61, 930, turret->GetId());
  gun->SetOwnerId(ann_->GetId());
  KV_JITTER* crate = Owned(OBJECT_TYPE_GEAR, 62, ann_->GetId(), 931);
  turret->GetContentSet()->Insert(KV_REFERENCE(gun));
  // Inserting into the set does not by itself tell its observers. The notification lets the
  // turret's panel, created while the turret was empty, learn that it now has something to expand.
  turret->GetContentSet()->changes->Notify();
  UI_ObjectPanel* panel = list_->Panels()[0];
  ASSERT_TRUE(panel->IsExpandable());
  for (UI_ObjectPanel* p : list_->Panels()) list_->ScrollPanel::SelectChild(p, true, false);
  list_->ExpandSelected(true);
  EXPECT_TRUE(panel->IsExpanded());
  EXPECT_EQ(panel->GetFrame().height, panel->GetExpandedHeight());
  EXPECT_FALSE(list_->Panels()[1]->IsExpanded()) << ToString(crate->GetId()) << " cannot expand";
  list_->CollapseAll();
  EXPECT_FALSE(panel->IsExpanded());
  EXPECT_EQ(panel->GetFrame().height, panel->GetCollapsedHeight());
}

TEST_F(ObjectListTest, TheBuildingListKeepsTheSimulationsSelectionInStep) {
  auto* buildings = new UI_BuildingList(window_, RECT{200, 0, 200, 400}, nullptr, 0);
  EXPECT_EQ(buildings->GetSequence(), 1);
  KV_JITTER* hall = Item(OBJECT_TYPE_BUILDING, 70, 932);
  KV_JITTER* other = Item(OBJECT_TYPE_BUILDING, 71, 933);
  for (KV_JITTER* o : {hall, other}) buildings->AddObject(o->GetId(), false, false, false);
  SIMULATION::SelectObject(KV_REFERENCE(other), false);
  ASSERT_EQ(other->_selected, 1);
  // An exclusive choice clears the simulation's selection first.
  UI_ObjectPanel* first = buildings->Panels()[0];
  first->SetSelected(false, false);
  // The panel is passed as not selected but exclusive, which isolates the clearing: the other
  // building loses its mark and nothing takes its place in the selection.
  buildings->SelectChild(first, false, true);
  EXPECT_EQ(other->_selected, 0);
  EXPECT_TRUE(SIMULATION::selection.IsEmpty());
  // A marked object whose panel is deselected loses its mark.
  SIMULATION::SelectObject(KV_REFERENCE(hall), false);
  buildings->SelectChild(first, false, false);
  EXPECT_EQ(hall->_selected, 0);
  EXPECT_FALSE(SIMULATION::selection.Contains(hall->GetId()));
}

TEST_F(ObjectListTest, ADraggedPanelDroppedOnItsOwnListMovesToTheInsertionPlace) {
  Owned(OBJECT_TYPE_GEAR, 80, ann_->GetId());
  Owned(OBJECT_TYPE_GEAR, 81, ann_->GetId(), 934);
  KV_JITTER* last = Owned(OBJECT_TYPE_GEAR, 82, ann_->GetId(), 935);
  KV_JITTER* stranger = Item(OBJECT_TYPE_GEAR, 83, 936);
  UI_ObjectPanel* moved = list_->Panels()[2];
  const POINT inside{50, 20};
  EXPECT_TRUE(list_->CanAcceptDrop(static_cast<WIDGET*>(moved), kDragPanel, inside));
  // A row can be dragged by its icon as well as by its panel, with a different drag kind for each;
  // the list traces the icon back to its own row.
  EXPECT_TRUE(list_->CanAcceptDrop(static_cast<WIDGET*>(moved->GetIconSlot()), kDragObject, inside));
  EXPECT_FALSE(list_->CanAcceptDrop(static_cast<WIDGET*>(moved), kTransiumDragKind, inside)) << "transium";
  EXPECT_FALSE(list_->CanAcceptDrop(static_cast<WIDGET*>(moved), kDragPanel, POINT{500, 20})) << "outside the list";
  UI_ObjectList elsewhere(false, window_, RECT{300, 0, 200, 200}, nullptr, 0);
  elsewhere.AddObject(stranger->GetId(), false, false, false);
  EXPECT_FALSE(list_->CanAcceptDrop(static_cast<WIDGET*>(elsewhere.Panels()[0]), kDragPanel, inside)) << "another list's panel";
  // The pointer over the upper half of the first panel: the dragged one goes before it.
  GuiRoutePointerEvent(POINT{50, 6}, 0, 0);
  // The pointer must already be in place, because starting the drag works out the drop row at once
  // from where the pointer is.
  GuiBeginDrag(static_cast<WIDGET*>(moved), kDragPanel);
  ASSERT_EQ(list_->GetDropRow(), list_->Panels()[0]);
  // Ending the drag performs the move, turning 80, 81, 82 into 82, 80, 81, and then clears the
  // drop row and the insertion marker.
  GuiEndDrag();
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{last->GetId().number, 80, 81}));
  EXPECT_EQ(list_->GetDropRow(), nullptr);
  EXPECT_FALSE(list_->IsMarkerShown());
}

}  // namespace
