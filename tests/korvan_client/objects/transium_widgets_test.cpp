// The transium item's icons, visibility, drags and ground drop, and the production gauge.
#include "korvan_client/objects/transium_widgets.h"

#include <gtest/gtest.h>

#include "korvan_client/bitmap_fixture.h"
#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/object_screen_fixture.h"
#include "platform/clock.h"

namespace {

// The transium strip: five 11 by 11 cells, 12 apart, each in its own colour; between them black
// (transparent).
constexpr uint32_t kCell[5] = {0x100000, 0x200000, 0x300000, 0x400000, 0xFFFF00};

class TransiumTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    folder_.Write("art/icons/s_transium.bmp", bitmap_test::Bitmap(59, 11, [](int x, int) {
                    return x % 12 < 11 ? kCell[x / 12] : 0u;
                  }));
    folder_.Write("art/icons/s_trans_drag.bmp", bitmap_test::Plain(11, 11, 0x00FF00));
    region_ = Region(250);
    ann_ = Player(1, "ann", 0, 0, true);
    region_->owner_id = ann_->GetId();
    silo_ = Building(5, 980);
    list_ = new UI_ObjectList(false, window_, RECT{0, 0, 300, 400}, nullptr, 0);
    panel_ = new UI_ObjectPanel(ann_->GetId(), false, false, 0, list_, RECT{0, 0, 280, 60}, nullptr, 0, false);
  }
  TransiumItem* ItemOf(KV_JITTER* holder, int mode, RECT frame = RECT{10, 10, 200, 40}) {
    return new TransiumItem(holder->GetId(), mode, panel_, frame, nullptr, 0);
  }
  uint32_t At(int x, int y) { return screen_->pixel(x, y) & 0xFFFFFF; }
  // The cell colours drawn at the icon places of a line from (x, y), 13 apart, up to a gap.
  std::vector<uint32_t> Line(int x, int y) {
    std::vector<uint32_t> cells;
    for (; At(x + 5, y + 5) != 0; x += 13) cells.push_back(At(x + 5, y + 5));
    return cells;
  }
  void Draw(TransiumItem* item) {
    Port()->SetForeColor(0);
    Port()->FillRect(0, 0, 640, 480);
    // The item in the panel: the panel's origin is (0, 0) on the list at (0, 0).
    item->Draw(Port(), RECT{0, 0, 640, 480});
  }
  KV_REGION* region_ = nullptr;
  KV_PLAYER* ann_ = nullptr;
  KV_BUILDING* silo_ = nullptr;
  UI_ObjectList* list_ = nullptr;
  UI_ObjectPanel* panel_ = nullptr;
};

TEST_F(TransiumTest, OneIconPerUnitAndOneForTheRest) {
  const uint32_t full = kCell[4];
  struct CASE {
    int32_t amount;
    std::vector<uint32_t> line;
  } cases[] = {
      {1000, {full, full, full, full}},
      {1120, {full, full, full, full, kCell[2]}},
      {240, {full}},
      {49, {kCell[0]}},
      {199, {kCell[3]}},
  };
  for (const CASE& c : cases) {
    silo_->_transium = static_cast<uint32_t>(c.amount);
    TransiumItem* item = ItemOf(silo_, 1);
    Draw(item);
    EXPECT_EQ(Line(10, 10), c.line) << c.amount;
    delete item;
  }
}

TEST_F(TransiumTest, AWrappedItemDrawsLinesOfFiveThenFour) {
  silo_->_transium = 12 * 250 + 10;
  TransiumItem* item = ItemOf(silo_, 3);
  Draw(item);
  EXPECT_EQ(Line(10, 10).size(), 5u);
  EXPECT_EQ(Line(10, 23).size(), 4u);
  EXPECT_EQ(Line(10, 36), (std::vector<uint32_t>{kCell[4], kCell[4], kCell[4], kCell[0]}))
      << "three units, then the rest on the same line";
}

// The screen's draw port that counts the pictures copied through it.
class COUNTING_PORT : public CRendererDrawPort {
 public:
  COUNTING_PORT() : CRendererDrawPort(&GuiScreenPixelMap(), RECT{0, 0, 640, 480}) {}
  void CopyBits(PIXEL_MAP* source, int32_t source_x, int32_t source_y, int32_t x, int32_t y, int32_t width,
                int32_t height) override {
    ++copies;
    CRendererDrawPort::CopyBits(source, source_x, source_y, x, y, width, height);
  }
  int copies = 0;
};

// The icons go on past the item's frame as far as the port's clip shows them, and no further: the
// largest count a server can send (4294967295 TU: 17179869 units and 45 TU) copies, within a clip
// of 280 by 60, as many icons as fit there, and draws the picture that a count of those icons
// draws. One line fits 21 icons 13 apart from x 10 (the last one from x 270); wrapped lines of 5, 4,
// 4 and 4 start at y 10, 23, 36 and 49, the next one (at 62) being below the clip.
TEST_F(TransiumTest, AHugeCountCopiesOnlyTheIconsThatCanShowInTheClip) {
  struct CASE {
    int mode;
    int fitting_units;
  } cases[] = {{1, 21}, {3, 17}};
  // The copies of one draw through a counting port clipped to 280 by 60; the picture it leaves.
  auto draw = [&](uint32_t amount, int mode, std::vector<uint32_t>& picture) {
    silo_->_transium = amount;
    TransiumItem* item = ItemOf(silo_, mode);
    COUNTING_PORT port;
    port.SetForeColor(0);
    port.FillRect(0, 0, 640, 480);
    port.SetClip(RECT{0, 0, 280, 60});
    port.copies = 0;
    item->Draw(&port, RECT{0, 0, 640, 480});
    picture.clear();
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 300; ++x) picture.push_back(At(x, y));
    delete item;
    return port.copies;
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<uint32_t> fitting, huge;
    EXPECT_EQ(draw(static_cast<uint32_t>(c.fitting_units) * 250, c.mode, fitting), c.fitting_units);
    EXPECT_EQ(draw(0xFFFFFFFFu, c.mode, huge), c.fitting_units) << "copies of icons that cannot show";
    EXPECT_EQ(huge, fitting);
    if (c.mode == 1) {
      EXPECT_EQ(Line(10, 10).size(), 21u) << "the line runs on to the clip's right edge";
    } else {
      EXPECT_EQ(Line(10, 36).size(), 4u);
      EXPECT_EQ(At(15, 55), kCell[4]) << "the line cut by the clip's bottom edge shows its icons' tops";
    }
  }
}

TEST_F(TransiumTest, ABuildingsItemHidesAtZeroAndThePlayersStaysWhenRefreshed) {
  KV_BUILDING* silo = silo_;
  TransiumItem* stock = ItemOf(silo, 1);
  EXPECT_FALSE(stock->IsVisible());
  silo->_transium = 300;
  EXPECT_TRUE(stock->Refresh());
  EXPECT_TRUE(stock->IsVisible());
  EXPECT_EQ(stock->GetUnits(), 1);
  EXPECT_EQ(stock->GetRemainder(), 50);
  EXPECT_FALSE(stock->Refresh()) << "no change";
  silo->_transium = 0;
  EXPECT_TRUE(stock->Refresh());
  EXPECT_FALSE(stock->IsVisible());
  // The player's item starts hidden at 0; its panel shows it, and it stays shown.
  TransiumItem* own = ItemOf(ann_, 3);
  EXPECT_FALSE(own->IsVisible());
  own->SetVisible(true, true);
  EXPECT_TRUE(own->Refresh()) << "the first refresh always reports";
  EXPECT_TRUE(own->IsVisible());
}

TEST_F(TransiumTest, APressRightOfTheUnitsDragsTheRestAndAReleaseOverNothingDropsAUnit) {
  silo_->_transium = 3 * 250 + 100;
  TransiumItem* item = ItemOf(silo_, 1);
  struct CASE {
    int x;
    int mode;
    uint16_t dragged;
    std::vector<std::string> sent;
  } cases[] = {
      // 3 units of an 11-pixel icon: from x 39 (panel coordinates) the rest is dragged.
      {39, 200, 100, {std::string("\x1B\x00\x20\x00\x00\x00\x05\x00\xE0\x00\x00\x00\xFA", 13)}},
      {38, 200, 250, {std::string("\x1B\x00\x20\x00\x00\x00\x05\x00\xE0\x00\x00\x00\xFA", 13)}},
      {39, 202, 0, {}},  // a press on the world map starts nothing
  };
  for (const CASE& c : cases) {
    current_view_mode = c.mode;
    cursor_modes.clear();
    WIDGET_EVENT press;
    press.code = kEventLBTD;
    press.x = c.x;
    press.y = 15;
    GuiDeliver(item, &press);
    if (c.dragged) {
      ASSERT_NE(item->GetPayload(), nullptr);
      EXPECT_EQ(item->GetPayload()->amount, c.dragged);
      EXPECT_EQ(item->GetPayload()->holder, silo_->GetId());
      EXPECT_EQ(GuiGetDragValue(), kTransiumDragKind);
    } else {
      EXPECT_EQ(item->GetPayload(), nullptr);
    }
    WIDGET_EVENT release;
    release.code = kEventLBTU;
    GuiDeliver(item, &release);
    EXPECT_EQ(RegionSent(), c.sent) << c.x << " in " << c.mode;
    EXPECT_EQ(item->GetPayload(), nullptr);
    EXPECT_EQ(cursor_modes, c.dragged ? std::vector<int>{4} : std::vector<int>{});
  }
  // The camp view: a drag, but no ground drop.
  current_view_mode = 201;
  WIDGET_EVENT press;
  press.code = kEventLBTD;
  GuiDeliver(item, &press);
  EXPECT_NE(item->GetPayload(), nullptr);
  current_view_mode = 201;
  WIDGET_EVENT release;
  release.code = kEventLBTU;
  GuiDeliver(item, &release);
  EXPECT_TRUE(RegionSent().empty());
}

TEST_F(TransiumTest, ADragReleasedOverAnItemSlotDropsNothingOnTheGround) {
  silo_->_transium = 3 * 250;
  ann_->built_in = 1;
  TransiumItem* item = ItemOf(silo_, 1);
  auto* players = new UI_ObjectList(true, window_, RECT{300, 0, 200, 400}, nullptr, 0);
  players->AddObject(ann_->GetId(), false, false, false);
  ASSERT_FALSE(players->Panels().empty());
  UI_ItemSlot* slot = players->Panels().front()->GetIconSlot();
  current_view_mode = 200;  // the first-person view
  WIDGET_EVENT press;
  press.code = kEventLBTD;
  press.x = 5;
  press.y = 15;
  GuiDeliver(item, &press);
  ASSERT_NE(item->GetPayload(), nullptr);
  // The pointer over the slot: the slot takes the drag and is the toolkit's drop target.
  const RECT f = slot->GetFrame();
  ASSERT_TRUE(slot->CanAcceptDrop(GuiGetDragPayload(), kTransiumDragKind, POINT{f.x + f.width / 2, f.y + f.height / 2}));
  GuiState().drop_target = slot;
  ASSERT_EQ(GuiGetDropTarget(), static_cast<WIDGET*>(slot));
  WIDGET_EVENT release;
  release.code = kEventLBTU;
  GuiDeliver(item, &release);
  for (const std::string& sent : RegionSent()) EXPECT_NE(sent[0], '\x1B') << "no ground drop (message 27)";
  EXPECT_EQ(item->GetPayload(), nullptr);
}

TEST_F(TransiumTest, WithoutAResolvedHolderTheItemIgnoresEverything) {
  silo_->_transium = 500;
  TransiumItem* item = ItemOf(silo_, 1);
  item->ReleaseObject();
  EXPECT_FALSE(item->Refresh());
  WIDGET_EVENT press;
  press.code = kEventLBTD;
  GuiDeliver(item, &press);
  EXPECT_EQ(item->GetPayload(), nullptr);
  item->SetObject(silo_->GetId());
  WIDGET_EVENT hint;
  hint.code = kEventHINT;
  GuiDeliver(item, &hint);
  EXPECT_EQ(tooltips, std::vector<std::string>{"Transium: 500"});
}

TEST_F(TransiumTest, TheGaugeShowsTheLastMinutesProductionFromItsCentre) {
  TRANSIUM_HISTORY::clock = [] { return std::time_t{100000}; };
  auto* gauge = new TransiumGauge(window_, RECT{215, 10, 162, 5}, nullptr, 108);
  struct CASE {
    int32_t production;
    int left, width;
    uint32_t colour;
  } cases[] = {
      {14, 0, 0, 0},
      {15, 297, 1, 0xC0C000},
      {165, 297, 11, 0x45FF00},
      {1500, 297, 80, 0x00FF00},
      {-30, 294, 2, 0xFF0000},
      {-5000, 216, 80, 0xFF0000},
  };
  for (const CASE& c : cases) {
    region_->transium_history = TRANSIUM_HISTORY();
    region_->transium_history.Add(c.production, 4);
    Port()->SetForeColor(0);
    Port()->FillRect(0, 0, 640, 40);
    gauge->Draw(Port(), RECT{0, 0, 640, 480});
    EXPECT_EQ(gauge->GetValue(), c.production);
    int drawn_left = -1, drawn = 0;
    for (int x = 200; x < 400; ++x)
      if (At(x, 12) != 0) {
        if (drawn_left < 0) drawn_left = x;
        ++drawn;
        EXPECT_EQ(At(x, 12), c.colour) << c.production << " at " << x;
      }
    EXPECT_EQ(drawn, c.width) << c.production;
    if (c.width) {
      EXPECT_EQ(drawn_left, c.left) << c.production;
    }
  }
  // Outside the player's own camp nothing is drawn and the last value stays for the tooltip.
  region_->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  region_->transium_history.Add(3000, 4);
  gauge->Draw(Port(), RECT{0, 0, 640, 480});
  EXPECT_EQ(gauge->GetValue(), -5000);
  WIDGET_EVENT hint;
  hint.code = kEventHINT;
  GuiDeliver(gauge, &hint);
  EXPECT_EQ(tooltips, std::vector<std::string>{"Transium production -5000"});
  TRANSIUM_HISTORY::clock = [] { return platform::calendar_now(); };
}

}  // namespace
