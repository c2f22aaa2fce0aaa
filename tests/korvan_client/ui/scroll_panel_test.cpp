// The scroll stack panel with rows of fixed heights: the stacking, scrolling by steps and into
// view, keyboard stepping with wrap, selection by click and Control-click, the drop marker and
// the moves of a dropped row, and rows that go while the panel points at them.
#include "korvan_client/ui/scroll_panel.h"

#include <gtest/gtest.h>

#include "gui/event_routing.h"
#include "gui/gui_fixture.h"
#include "gui/scroll_bar.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/messages.h"

namespace {

using namespace gui_test;

// Common ground for the tests: a visible 640 by 480 window at the screen's origin, on which panels
// of fixed-height rows are built. With the window at 0,0, a panel's frame can serve directly as
// pointer coordinates.
class ScrollPanelTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = Window("W", RECT{0, 0, 640, 480}, nullptr, &port_);
    window_->SetVisible(true, true);
  }
  // The Control key's state is kept by the platform layer, not by the fixture, so it is released
  // here even when a test stops early; otherwise the next test's plain clicks would count as
  // Control-clicks.
  void TearDown() override {
    Control(false);
    GuiTest::TearDown();
  }
  // A panel at 100,50, 200 wide and `height` high; rows report to it.
  ScrollPanel* Panel(int height, bool bar = true) {
    return new ScrollPanel(bar, window_, RECT{100, 50, 200, height}, nullptr, 0);
  }
  // The row is made at y 0 and gets its real place from Relayout, so positions are valid as soon
  // as this returns. Its events go to the panel through InputFace, which is how a click on a row
  // comes to change the selection.
  ListRow* Row(ScrollPanel* panel, int height) {
    auto* row = new ListRow(panel, RECT{0, 0, 150, height}, panel->InputFace(), 0);
    panel->Relayout();
    return row;
  }
  // Sets the key state through the same note of a taken message that the keyboard code reads,
  // without sending the key to any widget.
  static void Control(bool down) {
    platform::Message m;
    m.message = down ? platform::WM_KEYDOWN : platform::WM_KEYUP;
    m.wparam = platform::VK_CONTROL;
    platform::note_taken_message(m);
  }
  // A click in the middle of a row, through the pointer router.
  void ClickRow(ScrollPanel* panel, ListRow* row) {
    // A row's y counts from the content and the content's y from the panel, so the sum follows
    // scrolling. For a 20-high first row, unscrolled, it is 50 + 0 + 5 + 10 = 65.
    MoveTo(panel->GetFrame().x + 20,
           panel->GetFrame().y + panel->GetContent()->GetFrame().y + row->GetFrame().y + row->GetFrame().height / 2);
    Click();
  }
  // Row tops in stacking order, measured within the content, so scrolling does not change them.
  static std::vector<int> Ys(ScrollPanel* panel) {
    std::vector<int> ys;
    for (ListRow* row : panel->Rows()) ys.push_back(row->GetFrame().y);
    return ys;
  }

  TestDrawPort port_;
  WINDOW* window_ = nullptr;
};

TEST_F(ScrollPanelTest, RowsStackWithGapsAndOnlyLaidOutRowsTakeSpace) {
  ScrollPanel* panel = Panel(200);
  EXPECT_EQ(panel->GetScrollBarWidth(), 9);
  EXPECT_EQ(panel->GetContent()->GetFrame().width, 191);
  ListRow* a = Row(panel, 20);
  Row(panel, 30);
  ListRow* c = Row(panel, 10);
  // Each row starts 5 below the one before: 5, then 5 + 20 + 5 = 30, then 30 + 30 + 5 = 65. A last
  // gap under the 10-high row makes the content 80 high.
  EXPECT_EQ(Ys(panel), (std::vector<int>{5, 30, 65}));
  EXPECT_EQ(panel->GetContent()->GetFrame().height, 80);
  EXPECT_EQ(panel->GetContentBottom(), 80);
  // One row is hidden and the other disabled, since either state alone must take a row out of the
  // layout.
  c->SetVisible(false, true);
  a->SetEnabled(false, true);
  panel->Relayout();
  EXPECT_EQ(panel->GetContent()->GetFrame().height, 40) << "only the 30-high row: 5 + 30 + 5";
  panel->FitHeightToContent(0);
  EXPECT_EQ(panel->GetFrame().height, 40);
  EXPECT_EQ(Panel(20, false)->GetScrollBarWidth(), 0);
}

TEST_F(ScrollPanelTest, ScrollingStepsToTheEndAndShorterContentIsPulledDown) {
  ScrollPanel* panel = Panel(50);
  Row(panel, 20);
  ListRow* middle = Row(panel, 30);
  Row(panel, 10);
  std::vector<bool> answers;
  // The content is 80 high in a panel of 50, so the offset can reach 30: three steps of 10 move
  // it, and the fourth finds the end and answers false.
  for (int i = 0; i < 4; ++i) answers.push_back(panel->ScrollBy(false, 10));
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(panel->GetScrollOffset(), 30);
  EXPECT_EQ(panel->GetContent()->GetFrame().y, -30);
  EXPECT_EQ(panel->GetScrollBar()->GetPosition(), 30);
  // The two rows left need 5 + 20 + 5 + 10 + 5 = 45, less than the panel's 50, so the old offset
  // of 30 has to fall back to 0 at the next Relayout.
  delete middle;
  panel->Relayout();
  EXPECT_EQ(panel->GetContent()->GetFrame().height, 45);
  EXPECT_EQ(panel->GetContent()->GetFrame().y, 0) << "never below 0";
  EXPECT_FALSE(panel->ScrollBy(true, 10)) << "content lower than the panel does not scroll";
}

TEST_F(ScrollPanelTest, KeyboardSteppingSkipsHiddenRowsWrapsAndScrollsIntoView) {
  ScrollPanel* panel = Panel(50);
  ListRow* a = Row(panel, 20);
  ListRow* b = Row(panel, 30);
  ListRow* c = Row(panel, 10);
  panel->SelectNext();
  EXPECT_EQ(panel->GetSelectedRow(), a) << "from nothing: the top row";
  b->SetVisible(false, true);
  panel->SelectNext();
  EXPECT_EQ(panel->GetSelectedRow(), c) << "the hidden row is skipped";
  EXPECT_TRUE(c->IsHot());
  EXPECT_EQ(panel->GetCurrentRow(), c);
  EXPECT_FALSE(a->IsSelected());
  panel->SelectNext();
  EXPECT_EQ(panel->GetSelectedRow(), a) << "from the bottom row to the top";
  panel->SelectPrevious();
  EXPECT_EQ(panel->GetSelectedRow(), c);
  // With the middle row back and laid out, the content is 80 high again and the panel has
  // something to scroll.
  b->SetVisible(true, true);
  panel->Relayout();
  panel->SelectChild(b, true, true);
  panel->ScrollIntoView(c);
  // The bottom row ends at 75, yet the content moves by 80 - 50 = 30 and not 25: the gap under the
  // last row is brought into view too. Likewise the top row brings back the gap above it, giving 0
  // and not -5.
  EXPECT_EQ(panel->GetContent()->GetFrame().y, -30) << "the bottom row in view";
  panel->ScrollIntoView(a);
  EXPECT_EQ(panel->GetContent()->GetFrame().y, 0);
}

TEST_F(ScrollPanelTest, ControlClickAddsToTheSelectionAndAPlainClickLeavesOne) {
  ScrollPanel* panel = Panel(200);
  ListRow* a = Row(panel, 20);
  ListRow* b = Row(panel, 30);
  ListRow* c = Row(panel, 10);
  ClickRow(panel, a);
  EXPECT_TRUE(a->IsSelected());
  Control(true);
  ClickRow(panel, c);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_TRUE(c->IsSelected());
  EXPECT_TRUE(panel->HasMultipleSelected());
  ClickRow(panel, c);
  EXPECT_FALSE(c->IsSelected()) << "a second Control-click takes it out again";
  // Still with Control down, this leaves both a and b selected. The plain click that follows lands
  // on a row already selected and must still drop the other one.
  ClickRow(panel, b);
  Control(false);
  ClickRow(panel, b);
  EXPECT_FALSE(panel->HasMultipleSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(panel->GetSelectedRow(), b);
}

TEST_F(ScrollPanelTest, ADroppedRowMovesBeforeTheRowUnderTheMarkerOrToTheEnd) {
  ScrollPanel* panel = Panel(200);
  ListRow* a = Row(panel, 20);
  ListRow* b = Row(panel, 30);
  ListRow* c = Row(panel, 10);
  // Plays a whole drag of one row: the shared drag state is set as during a real drag, entering
  // the panel shows the marker, and the drop moves the row and clears the marker. The state is
  // reset afterwards so that later drops start clean. The content is unscrolled here, so adding
  // the panel's y is enough to place the pointer.
  auto drop = [&](ListRow* moved, int y_in_content) {
    GuiState().drag_payload = moved;
    GuiState().drag_value = 1;
    EXPECT_TRUE(panel->CanAcceptDrop(moved, 1, POINT{}));
    WIDGET_EVENT e;
    e.code = kEventDENT;
    e.y = panel->GetFrame().y + y_in_content;
    panel->DispatchEvent(&e);
    EXPECT_TRUE(panel->IsMarkerShown());
    e.code = kEventDROP;
    panel->DispatchEvent(&e);
    GuiState().drag_payload = nullptr;
    GuiState().drag_value = 0;
    EXPECT_FALSE(panel->IsMarkerShown());
    EXPECT_EQ(panel->GetDropRow(), nullptr);
  };
  // The rows stand at 5 (20 high), 30 (30) and 65 (10): their middles are 15, 45 and 70.
  drop(a, 71);
  EXPECT_EQ(panel->Rows(), (std::vector<ListRow*>{b, c, a})) << "the lower half of the last row: the end";
  // The order is now b, c, a, so the first row is b, from 5 to 35 with its middle at 20; 6 lies
  // above that and a goes before it.
  drop(a, 6);
  EXPECT_EQ(panel->Rows(), (std::vector<ListRow*>{a, b, c})) << "the upper half of the first row: the top";
  // Back in the first order, b has its middle at 45, so 40 puts c before it. The new tops are 5,
  // 30 and 30 + 10 + 5 = 45.
  drop(c, 40);
  EXPECT_EQ(panel->Rows(), (std::vector<ListRow*>{a, c, b}));
  EXPECT_EQ(Ys(panel), (std::vector<int>{5, 30, 45}));
  EXPECT_FALSE(panel->CanAcceptDrop(c, 0, POINT{})) << "drag value 0 selects, it does not move";
}

TEST_F(ScrollPanelTest, ARowThatGoesIsNoLongerSelectedCurrentOrTheDropRow) {
  ScrollPanel* panel = Panel(200);
  ListRow* a = Row(panel, 20);
  ListRow* b = Row(panel, 30);
  panel->SelectChild(a, true, true);
  panel->SetCurrentRow(a);
  WIDGET_EVENT e;
  // A move event alone sets the drop row, with no enter event before it. The point 6 lies within
  // a, which spans 5 to 25, so all three of the panel's row pointers refer to a when it is
  // deleted.
  e.code = kEventDMOV;
  e.y = panel->GetFrame().y + 6;
  panel->DispatchEvent(&e);
  ASSERT_EQ(panel->GetDropRow(), a);
  delete a;
  EXPECT_EQ(panel->GetSelectedRow(), nullptr);
  EXPECT_EQ(panel->GetCurrentRow(), nullptr);
  EXPECT_EQ(panel->GetDropRow(), nullptr);
  panel->SetCurrentRow(b);  // would touch the deleted row's hot flag
  EXPECT_TRUE(b->IsHot());
}

}  // namespace
