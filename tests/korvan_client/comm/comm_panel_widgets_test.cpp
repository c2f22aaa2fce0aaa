// The object screens' widgets in the comm panel: the production gauge, the message window's art
// scroll bar and the object list that shows the local player; the panel's 0.8-second refresh.
#include <gtest/gtest.h>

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
