// The object screens' widgets in the comm panel: the production gauge, the message window's art
// scroll bar and the object list that shows the local player.
#include <gtest/gtest.h>

#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "gui/list_widget.h"
#include "korvan_client/chat_panel.h"
#include "korvan_client/item_slot.h"
#include "korvan_client/object_list.h"
#include "korvan_client/object_panel.h"
#include "korvan_client/transium_widgets.h"
#include "korvan_client/ui_scroll_list.h"
#include "object_screen_fixture.h"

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

}  // namespace
