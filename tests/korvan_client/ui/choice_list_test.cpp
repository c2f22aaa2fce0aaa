// The choice list through the pointer router and keys: stepping with Up and Down (with the notice
// at the last item), the pop-up list opened from the arrow (one list for every opening) and
// closed with or without a choice, the text image following the width, and SetSelectedIndex.
#include "korvan_client/ui/choice_list.h"

#include <gtest/gtest.h>

#include "gui/pixel_map.h"
#include "gui/standard_widget_fixture.h"
#include "korvan_client/ui/korvangui.h"

namespace {

using namespace gui_test;

const char* const kItems[] = {"one", "two", "three"};

class ChoiceListTest : public EditingTest {
 protected:
  // At 100,100, 120 by 20: the arrow strip from x 204.
  CHOICE_LIST* Choice() {
    return new CHOICE_LIST(window_, &StateStyle(), &StateStyle(), RECT{100, 100, 120, 20}, font_.get(), kItems, 3,
                           listener_.get(), 0);
  }
};

TEST_F(ChoiceListTest, UpAndDownStepWithinTheItemsAndDownAtTheLastStillReports) {
  CHOICE_LIST* choice = Choice();
  EXPECT_STREQ(choice->GetShownText(), "one");
  EXPECT_EQ(choice->GetLongestItem(), 5);
  ClickAt(110, 110);
  ASSERT_EQ(GuiGetCaptureWidget(), choice) << "a press on the box takes the keys";
  trace.Take();
  Key(kGuiKeyUp);
  EXPECT_EQ(Reports(), std::vector<intptr_t>{}) << "at index 0 Up sends nothing";
  Key(kGuiKeyDown);
  Key(kGuiKeyDown);
  EXPECT_EQ(Reports(), (std::vector<intptr_t>{1, 2}));
  Key(kGuiKeyDown);
  EXPECT_EQ(Reports(), std::vector<intptr_t>{2}) << "at the last item the notice still goes";
  EXPECT_EQ(choice->GetSelectedIndex(), 2);
  EXPECT_STREQ(choice->GetShownText(), "three");
  Key(13);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
}

TEST_F(ChoiceListTest, HoldingTheButtonAboveOrBelowTheBoxStepsOnEveryTick) {
  CHOICE_LIST* choice = Choice();
  MoveTo(110, 110);
  Buttons(1, 0);
  EXPECT_TRUE(choice->IsPressed());
  MoveTo(110, 130);
  trace.Take();
  Ticks(2);
  EXPECT_EQ(Reports(), (std::vector<intptr_t>{1, 2}));
  MoveTo(110, 110);
  Ticks(2);
  EXPECT_EQ(Reports(), std::vector<intptr_t>{}) << "inside the box nothing steps";
  MoveTo(110, 90);
  Tick();
  EXPECT_EQ(Reports(), std::vector<intptr_t>{1});
  Buttons(0, 0);
  EXPECT_FALSE(choice->IsPressed());
}

TEST_F(ChoiceListTest, TheArrowOpensOnePopupListAndClosingWithoutAChoiceRestoresTheIndex) {
  CHOICE_LIST* choice = Choice();
  choice->SetSelectedIndex(1);
  ClickAt(210, 110);
  KorvanGuiList* list = choice->GetOpenedList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsOpen());
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetFrame().x, 100);
  EXPECT_EQ(list->GetFrame().y, 100);
  // Choose "three" from the list: its report sets the index without a notice of its own.
  list->SelectNext();
  list->SelectNext();
  list->SelectNext();
  list->Choose();
  trace.Take();
  Ticks(5);
  EXPECT_EQ(choice->GetSelectedIndex(), 2);
  EXPECT_STREQ(choice->GetShownText(), "three");
  EXPECT_EQ(Reports(), std::vector<intptr_t>{});

  const int widgets = GuiWidgetCount();
  ClickAt(210, 110);
  EXPECT_EQ(choice->GetOpenedList(), list) << "the same list opens again";
  EXPECT_EQ(GuiWidgetCount(), widgets);
  list->SelectNext();
  list->Choose();
  Ticks(5);
  EXPECT_EQ(choice->GetSelectedIndex(), 0);
  ClickAt(210, 110);
  choice->SetSelectedIndex(2);  // a change while the list is open
  MoveTo(400, 400);
  list->Choose();
  EXPECT_EQ(choice->GetSelectedIndex(), 0) << "closed without a choice: the index from when it opened";
  delete choice;
  GuiDeletePending();
  EXPECT_EQ(GuiWidgetCount(), widgets - 2) << "the choice list and its pop-up list";
}

TEST_F(ChoiceListTest, SetSelectedIndexIgnoresIndexesOutsideAndTheImageFollowsTheWidth) {
  CHOICE_LIST* choice = Choice();
  choice->SetSelectedIndex(2);
  choice->SetSelectedIndex(-1);
  choice->SetSelectedIndex(3);
  EXPECT_EQ(choice->GetSelectedIndex(), 2);
  window_->InvalidateSelf();
  window_->Repaint();
  ASSERT_NE(choice->GetTextImage(), nullptr);
  EXPECT_EQ(choice->GetTextImage()->NominalWidth(), 120 - 2 - 16);
  EXPECT_EQ(Pixel(103, 100 + 1 + (18 - line_) / 2 + 1), Px(0xFFFFFF)) << "the text in the style's text colour";
  choice->SetFrame(RECT{100, 100, 160, 20});
  window_->Repaint();
  EXPECT_EQ(choice->GetTextImage()->NominalWidth(), 160 - 2 - 16);
}

}  // namespace
