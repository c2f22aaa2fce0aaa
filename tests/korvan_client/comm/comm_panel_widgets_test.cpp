// The object screens' widgets in the comm panel: the production gauge, the message window's art
// scroll bar and the object list that shows the local player; the panel's 0.8-second refresh.
#include <gtest/gtest.h>

#include <string>

#include "gui/event_routing.h"
#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "gui/list_widget.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

class CommPanelWidgetsTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    InterfaceFonts().arial9 = &font_;
    panel_ = new ChatPanel(window_, RECT{0, 360, 640, 120}, nullptr, 0);
  }
  void TearDown() override {
    InterfaceFonts().arial9 = nullptr;
    ObjectScreenTest::TearDown();
  }
  FONT font_{"Arial", 9, kFontKindGdi};
  ChatPanel* panel_ = nullptr;
};

TEST_F(CommPanelWidgetsTest, TheGaugeAndTheMessageScrollBarStandWhereThePanelPlacesThem) {
  ASSERT_NE(panel_->GetTransiumGauge(), nullptr);
  EXPECT_EQ(panel_->GetTransiumGauge()->GetFrame(), (RECT{215, 10, 162, 5}));
  EXPECT_EQ(panel_->GetTransiumGauge()->GetValue(), 0);
  EXPECT_EQ(panel_->GetTransiumGauge()->GetValue(), 0);
  ASSERT_NE(panel_->GetMessageScrollBar(), nullptr);
  EXPECT_EQ(panel_->GetMessageScrollBar()->GetFrame(), (RECT{446, 21, 9, 70}));
  EXPECT_EQ(panel_->GetMessageScrollBar()->GetScrolled(), panel_->GetMessageWindow());
}

TEST_F(CommPanelWidgetsTest, TheObjectListShowsTheLocalPlayerUntilThePanelIsClearedAndAgainAfterAnArrival) {
  EXPECT_TRUE(panel_->GetPlayerList()->Panels().empty()) << "no local player yet";
  Region(250);
  KV_PLAYER* ann = Player(1, "ann", 0, 0, true);
  delete panel_;
  panel_ = new ChatPanel(window_, RECT{0, 360, 640, 120}, nullptr, 0);
  const auto panels = panel_->GetPlayerList()->Panels();
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0]->GetObject(), ann);
  EXPECT_EQ(panels[0]->GetIndent(), 11);
  // Drawn: the player's name in the panels' grey inside the list at (480, 0).
  window_->InvalidateRect(window_->GetFrame());
  window_->Repaint();
  int grey = 0;
  for (int y = 360; y < 470; ++y)
    for (int x = 480; x < 630; ++x) grey += (screen_->pixel(x, y) & 0xFFFFFF) == UI_ObjectPanel::kTextColour;
  EXPECT_GT(grey, 0);
  // Cleared, the one panel stays and shows nobody; each arrival points it at the player again.
  panel_->ClearPlayerPanel();
  ASSERT_EQ(panel_->GetPlayerList()->Panels().size(), 1u);
  EXPECT_EQ(panel_->GetPlayerList()->Panels()[0]->GetObject(), nullptr);
  EXPECT_TRUE(panel_->GetPlayerList()->Panels()[0]->GetIconSlot()->GetObjectId().IsEmpty());
  panel_->OnRegionEntered();
  panel_->OnRegionEntered();
  ASSERT_EQ(panel_->GetPlayerList()->Panels().size(), 1u);
  EXPECT_EQ(panel_->GetPlayerList()->Panels()[0]->GetObject(), ann);
  EXPECT_EQ(panel_->GetPlayerList()->Panels()[0]->GetIconSlot()->GetObjectId(), ann->GetId());
}

// Every 0.8 seconds of the dispatcher's clock the panel's refresh area (296, 6, 100, 15) and the
// group header (10, 31, 96, 10) are repainted, and not before; the timer goes with the panel.
TEST_F(CommPanelWidgetsTest, TheRefreshAreaAndTheGroupHeaderArePaintedAgainEveryEightTenthsOfASecond) {
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  TIMER_HANDLER* timer = panel_->GetRefreshTimer();
  ASSERT_NE(timer, nullptr) << "the panel runs its refresh from construction on";
  EXPECT_TRUE(dispatcher->IsTimerQueued(timer));
  const RECT refresh{296, 366, 100, 15};
  const RECT header{10, 391, 96, 10};
  auto dirty_after = [&](int64_t us) {
    window_->Repaint();
    ASSERT_TRUE(window_->GetDirtyRect().IsEmpty());
    now_ += us;
    dispatcher->Wake();
    dispatcher->RunPass();
  };
  auto covers = [](const RECT& dirty, const RECT& area) { return IntersectRect(dirty, area) == area; };
  for (int tick = 0; tick < 3; ++tick) {
    SCOPED_TRACE(tick);
    // The dispatcher runs a timer that is due within the next millisecond.
    dirty_after(798'000);
    EXPECT_TRUE(window_->GetDirtyRect().IsEmpty()) << "not yet due";
    dirty_after(2'000);
    EXPECT_TRUE(covers(window_->GetDirtyRect(), refresh));
    EXPECT_TRUE(covers(window_->GetDirtyRect(), header));
    EXPECT_TRUE(dispatcher->IsTimerQueued(timer)) << "armed again";
  }
  // Gone with the panel: the next due time passes without a call into it.
  delete panel_;
  panel_ = nullptr;
  EXPECT_FALSE(dispatcher->IsTimerQueued(timer));
  dirty_after(800'000);
  EXPECT_TRUE(window_->GetDirtyRect().IsEmpty());
}

}  // namespace

namespace {

// Twelve lines in the message window push the first out of its four rows; the scroll bar's up
// arrow and a drag of its thumb each bring it back. A new line brings the view back to the bottom.
TEST_F(CommPanelWidgetsTest, TheMessageWindowScrollsBackByArrowAndThumb) {
  LIST_WIDGET* list = panel_->GetMessageWindow();
  UI_ScrollList* bar = panel_->GetMessageScrollBar();
  for (int n = 1; n <= 12; ++n) list->AppendMarkup(("line " + std::to_string(n) + "\n").c_str(), -1, true);
  const int32_t bottom = list->GetScrollPosition();
  ASSERT_GT(bottom, 0);
  // The up arrow at (450, 385) of the screen steps a line at a time.
  EXPECT_EQ(bar->GetLineStep(), list->LineHeight());
  GuiRoutePointerEvent(POINT{450, 385}, 1, 0);
  GuiRoutePointerEvent(POINT{450, 385}, 0, 0);
  EXPECT_EQ(list->GetScrollPosition(), bottom - list->LineHeight());
  for (int i = 0; i < 11; ++i) {
    GuiRoutePointerEvent(POINT{450, 385}, 1, 0);
    GuiRoutePointerEvent(POINT{450, 385}, 0, 0);
  }
  EXPECT_EQ(list->GetScrollPosition(), 0) << "the first line is at the top";
  bar->SetScrollPos(bottom, true, true);
  ASSERT_EQ(list->GetScrollPosition(), bottom);
  const int32_t thumb = 381 + 9 + bar->ThumbOffset() + bar->ThumbLength() / 2;
  GuiRoutePointerEvent(POINT{450, thumb}, 0, 0);
  GuiRoutePointerEvent(POINT{450, thumb}, 1, 0);
  GuiRoutePointerEvent(POINT{450, thumb - 30}, 1, 0);
  GuiRoutePointerEvent(POINT{450, 300}, 1, 0);
  GuiRoutePointerEvent(POINT{450, 300}, 0, 0);
  EXPECT_EQ(list->GetScrollPosition(), 0);
  // A new line takes the view scrolled back to the bottom again, with the new line in it.
  list->AppendMarkup("line 13\n", -1, true);
  EXPECT_EQ(list->GetScrollPosition(), bottom + list->LineHeight());
  EXPECT_EQ(bar->GetPosition(), list->GetScrollPosition());
}

}  // namespace
