// The object panels' base and the list's factory: which objects share a panel, which panel an
// object gets, stacks, the reaction to object changes and the right button.
#include "korvan_client/objects/object_panel.h"

#include <gtest/gtest.h>

#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/offer_list.h"
#include "korvan_client/objects/stat_widgets.h"
#include "korvan_client/object_screen_fixture.h"
#include "korvan_client/ui/game_screen.h"

namespace {

class ObjectPanelTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    Region(250);
    ann_ = Player(1, "ann", 0, 0, true);
    list_ = new UI_ObjectList(true, window_, RECT{0, 0, 200, 300}, nullptr, 0);
    Prototype(910, "Sentry Kit");
  }
  KV_PLAYER* ann_ = nullptr;
  UI_ObjectList* list_ = nullptr;
};

TEST_F(ObjectPanelTest, UnbuiltObjectsOfOneModelStackAndABuiltOneGetsItsOwnPanel) {
  KV_JITTER* a = Item(OBJECT_TYPE_ROVER, 20, 910, ann_->GetId(), false);
  KV_JITTER* b = Item(OBJECT_TYPE_ROVER, 21, 910, ann_->GetId(), false);
  KV_JITTER* built = Item(OBJECT_TYPE_ROVER, 22, 910, ann_->GetId(), true);
  EXPECT_FALSE(list_->AddObject(a->GetId(), false, false, false)) << "a new panel";
  EXPECT_FALSE(list_->AddObject(b->GetId(), false, false, false)) << "added to the stack";
  EXPECT_TRUE(list_->AddObject(b->GetId(), false, false, false)) << "already a member";
  EXPECT_TRUE(list_->AddObject(a->GetId(), false, true, false)) << "already shown";
  EXPECT_FALSE(list_->AddObject(built->GetId(), false, false, false));
  const auto panels = list_->Panels();
  ASSERT_EQ(panels.size(), 2u);
  UI_ObjectPanel* stack = panels[0]->GetObject() == a ? panels[0] : panels[1];
  EXPECT_TRUE(stack->IsStacked());
  EXPECT_EQ(stack->GetMembers().Size(), 2u);
  EXPECT_EQ(stack->GetText(), "Sentry Kit x 2");
  EXPECT_TRUE(stack->IsHighlighted()) << "the second add of the main object selected it";
  EXPECT_EQ(list_->GetCurrentRow(), stack);
  EXPECT_EQ(list_->GetSequence(), 13) << "from 11, one per new panel";
}

TEST_F(ObjectPanelTest, TransiumIsNeverListedAndUnknownObjectsAreRefused) {
  KV_JITTER* transium = Item(OBJECT_TYPE_TRANSIUM, 30, 911);
  EXPECT_FALSE(list_->AddObject(transium->GetId(), false, false, false));
  EXPECT_FALSE(list_->AddObject(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 4444), false, false, false));
  EXPECT_TRUE(list_->Panels().empty());
}

TEST_F(ObjectPanelTest, RemovingTheMainMemberOfAStackOfThreeMovesItToTheLowestId) {
  KV_JITTER* m30 = Item(OBJECT_TYPE_MODIFIER, 30, 912, ann_->GetId());
  KV_JITTER* m12 = Item(OBJECT_TYPE_MODIFIER, 12, 912, ann_->GetId());
  KV_JITTER* m20 = Item(OBJECT_TYPE_MODIFIER, 20, 912, ann_->GetId());
  for (KV_JITTER* m : {m30, m12, m20}) list_->AddObject(m->GetId(), false, false, false);
  ASSERT_EQ(list_->Panels().size(), 1u) << "modifiers stack when built";
  UI_ObjectPanel* panel = list_->Panels()[0];
  ASSERT_EQ(panel->GetObject(), m30);
  panel->RemoveMember(m30->GetId());
  EXPECT_EQ(panel->GetObject(), m12);
  EXPECT_EQ(panel->GetIconSlot()->GetObjectId(), m12->GetId());
  EXPECT_EQ(panel->GetMembers().Size(), 2u);
  EXPECT_TRUE(panel->IsStacked());
  EXPECT_EQ(panel->GetText(), " x 2") << "the modifiers' prototype has no name";
  // A change of the removed object no longer reaches the panel; one of the new main does.
  panel->RemoveMember(m20->GetId());
  EXPECT_FALSE(panel->IsStacked());
  KV_SET none;
  panel->RemoveMissingMembers(none);
  EXPECT_EQ(panel->GetObject(), nullptr);
}

// A stack with one member offered in a trade: the member is offered, and the other becomes the
// main object. The trade window gives the offer back a pass after the session ended: the member
// is no longer offered then either.
TEST_F(ObjectPanelTest, AMemberOfferedDuringATradeAndGivenBackAfterItsEndIsNoLongerOffered) {
  KV_JITTER* first = Item(OBJECT_TYPE_MODIFIER, 60, 912, ann_->GetId());
  KV_JITTER* second = Item(OBJECT_TYPE_MODIFIER, 61, 912, ann_->GetId());
  for (KV_JITTER* m : {first, second}) list_->AddObject(m->GetId(), false, false, false);
  ASSERT_EQ(list_->Panels().size(), 1u);
  UI_ObjectPanel* panel = list_->Panels()[0];
  trade_session_open = true;
  SetOfferMark(first, true);
  EXPECT_TRUE(panel->GetOfferedMembers().Contains(first->GetId()));
  EXPECT_EQ(panel->GetObject(), second);
  trade_session_open = false;
  SetOfferMark(first, false);
  EXPECT_TRUE(panel->GetOfferedMembers().IsEmpty());
  EXPECT_EQ(panel->GetMembers().Size(), 2u);
}

TEST_F(ObjectPanelTest, ThePlayersOwnPanelStandsInBy11AndOtherTypesGetPlainIndentedPanels) {
  list_->AddObject(ann_->GetId(), false, false, false);
  KV_JITTER* ghost = Item(OBJECT_TYPE_GHOST, 40, 913);
  KV_JITTER* rock = Item(OBJECT_TYPE_ROCK, 41, 914);
  KV_JITTER* weapon = Item(OBJECT_TYPE_WEAPON, 42, 915, ann_->GetId());
  for (KV_JITTER* o : {ghost, rock, weapon}) list_->AddObject(o->GetId(), false, false, false);
  for (UI_ObjectPanel* panel : list_->Panels()) {
    const KV_JITTER* object = panel->GetObject();
    const int indent = object == ann_ ? 11 : object == weapon ? 0 : 5;
    EXPECT_EQ(panel->GetIndent(), indent) << ToString(object->GetId());
    // The slot stands 47 in from the right, less the indent.
    EXPECT_EQ(panel->GetIconSlot()->GetFrame().x, panel->GetFrame().width - 47 - indent);
    EXPECT_EQ(panel->GetIconSlot()->IsDraggable(), object != ann_);
    // The player's own panel keeps the list's height; a built weapon's rows end at 38 + 11.
    EXPECT_EQ(panel->GetFrame().height, object == ann_ ? 300 : object == weapon ? 49 : 36);
    EXPECT_EQ(panel->GetIconSlot()->GetValue(), 11);
  }
  // The list's width less 4 and its scroll bar.
  EXPECT_EQ(list_->Panels()[0]->GetFrame().width, 200 - 4 - 9);
}

// A panel with two statistic rows, as the per-type panels build them.
class TwoRowPanel : public UI_ObjectPanel {
 public:
  TwoRowPanel(const KV_OBJECT_ID& id, UI_ObjectList* list)
      : UI_ObjectPanel(id, false, false, 0, list, RECT{2, 0, 180, 36}, nullptr, 0, false) {
    stat_rows_[0] = new UI_RangeStat(this, RECT{2, 14, 40, 10}, InputFace(), 0);
    stat_rows_[1] = new UI_TransiumUseStat(this, RECT{44, 14, 40, 10}, InputFace(), 0);
    row_count_ = 2;
  }
  UI_StatWidget* Row(int i) const { return stat_rows_[i]; }
};

TEST_F(ObjectPanelTest, EveryChangedRowRefreshesAndABuiltChangeDisablesThePanel) {
  KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, 50, 916, KV_OBJECT_ID(), true);
  auto* panel = new TwoRowPanel(rover->GetId(), list_);
  // One change of the object changes both values (one notification for the second store only
  // after the first was taken): each row takes its new value on the notification.
  rover->range = 7;
  rover->Store(rover->transiumBurnRate, 3);
  EXPECT_FALSE(panel->Row(0)->Refresh()) << "the first row was refreshed";
  EXPECT_FALSE(panel->Row(1)->Refresh()) << "so was the second, though the first had changed";
  EXPECT_EQ(panel->Row(1)->ShownText(), "3");
  EXPECT_FALSE(panel->IsRemovalPending());
  rover->Store(rover->built_in, uint8_t{0});
  EXPECT_TRUE(panel->IsRemovalPending());
  EXPECT_FALSE(panel->IsEnabled());
}

// The right button on the icon: deactivate, then the command pop-up's request with the panel,
// which becomes selected; only in the first-person and camp views.
class ListenerRecorder : public EVENT_HANDLER {
 public:
  int32_t HandleEvent(WIDGET_EVENT* event) override {
    codes.push_back(event->code);
    return 0;
  }
  std::vector<uint32_t> codes;
};

TEST_F(ObjectPanelTest, TheRightButtonOnTheIconAsksForTheCommandPopupInThePlayViewsOnly) {
  ListenerRecorder window_listener;
  KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, 60, 917, KV_OBJECT_ID(), true);
  auto* panel =
      new UI_ObjectPanel(rover->GetId(), false, false, 0, list_, RECT{2, 0, 180, 36}, &window_listener, 0, false);
  for (int mode : {200, 201, 202, 204}) {
    current_view_mode = mode;
    window_listener.codes.clear();
    WIDGET_EVENT press;
    press.code = kEventRBTD;
    press.source = panel->GetIconSlot();
    GuiDeliver(panel, &press);
    if (mode == 200 || mode == 201)
      EXPECT_EQ(window_listener.codes, (std::vector<uint32_t>{kEventDACT, kEventRRRR})) << mode;
    else
      EXPECT_TRUE(window_listener.codes.empty()) << mode << ": the market only while its session is open";
  }
  EXPECT_TRUE(panel->IsSelected());
  // On the panel itself (not its icon): deactivate and deselect the others, no pop-up.
  current_view_mode = 200;
  window_listener.codes.clear();
  WIDGET_EVENT press;
  press.code = kEventRBTD;
  panel->OnRBTD(&press);
  EXPECT_EQ(window_listener.codes, (std::vector<uint32_t>{kEventDACT, kEventDSEL}));
}

}  // namespace
