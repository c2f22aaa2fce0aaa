// The world map window: its levels, its requests to the manager as they go out on the link, the
// cache's answers, the panel's texts, the camp marks and their file, the sector and camp map and
// the globe's turning and pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/buttons.h"
#include "gui/event_routing.h"
#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/interface_fonts.h"
#include "gui/scroll_bar.h"
#include "gui/window.h"
#include "korvan_client/bitmap_fixture.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/gameplay/interface_commands.h"
#include "korvan_client/worldmap/camp_marks.h"
#include "korvan_client/worldmap/globe_view.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/worldmap/terrain_map_view.h"
#include "korvan_client/simulation/links/world_data.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_client/recording_link.h"
#include "korvan_client/screen_fixture.h"
#include "korvan_client/sim_world.h"
#include "korvan_scene/display.h"
#include "korvan_shared/prototype.h"
#include "engine/ge_camera.h"
#include "engine/ge_renderer.h"
#include "platform/surface.h"
#include "shared_kernel/tcl_interp.h"

namespace {

// The window's listener: keeps the level changes.
class MAP_LISTENER : public EVENT_HANDLER {
 public:
  int32_t HandleEvent(WIDGET_EVENT* event) override {
    if (event->code == kEventWorldZoom) zooms.push_back(static_cast<int>(event->value));
    return 0;
  }
  std::vector<int> zooms;
};

// One message as it went out: its type and its fields after the type byte.
struct SENT {
  uint8_t type;
  std::vector<uint8_t> body;
  uint32_t U32(size_t at) const {
    return uint32_t{body[at]} << 24 | uint32_t{body[at + 1]} << 16 | uint32_t{body[at + 2]} << 8 | body[at + 3];
  }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(body[at] << 8 | body[at + 1]); }
};

void OpenQuadrant(uint16_t quadrant, bool open = true) {
  REGION_SUMMARY summary;
  summary.sector = quadrant;
  summary.shares[0] = 100;
  summary.flag = open;
  WORLD_DATA::OnSectorData({summary});
}

REGION_RECORD Record(uint32_t region, uint32_t camp, const std::string& owner, uint8_t corporation = 2) {
  REGION_RECORD record;
  record.region_number = region;
  record.camp_number = camp;
  record.age = 3;
  record.corporation = corporation;
  record.owner = owner;
  return record;
}

class WorldMapTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    link_ = new sim_test::RECORDING_LINK;
    SIMULATION::manager = REF_HANDLE<SECURE_CONNECTION>(link_);
    // Every quadrant closed, no records, nothing waiting.
    for (uint16_t q = 1; q <= 400; ++q) OpenQuadrant(q, false);
    WORLD_DATA::Init();
    WORLD_DATA::OnRegionList({});
    GuiSetDoubleClickInterval(5);
    screen_window_ = new SCREEN_WINDOW(Port(), RECT{0, 0, 640, 480}, nullptr, 0);
    view_ = new WorldView(screen_window_, RECT{447, 0, 193, 360}, &listener_, 0);
    view_->SetVisible(false, false);
  }
  void TearDown() override {
    delete screen_window_;
    SIMULATION::manager.Reset();
    GlobeView::state = GLOBE_STATE();
    TerrainMapView::last_quadrant = TerrainMapView::last_sector = TerrainMapView::last_camp = REGION_PAIR{0, 0};
    ScreenTest::TearDown();
  }
  std::vector<SENT> Sent() {
    std::vector<SENT> out;
    for (const auto& bytes : link_->sent) out.push_back(SENT{bytes[4], std::vector<uint8_t>(bytes.begin() + 5, bytes.end())});
    link_->sent.clear();
    return out;
  }
  std::vector<uint8_t> SentTypes() {
    std::vector<uint8_t> types;
    for (const SENT& s : Sent()) types.push_back(s.type);
    return types;
  }
  void Event(uint32_t code, intptr_t value) {
    WIDGET_EVENT event;
    event.code = code;
    event.value = value;
    view_->OnListenerEvent(&event);
  }
  void Press(intptr_t command, intptr_t value = 1) {
    WIDGET_EVENT event;
    event.code = kEventVAL0;
    event.source = view_->GetButton(command) ? view_->GetButton(command) : view_->GetCampMarkHandle();
    event.value = value;
    view_->OnListenerEvent(&event);
  }
  void Pair(uint32_t code, REGION_PAIR pair) { Event(code, reinterpret_cast<intptr_t>(&pair)); }

  sim_test::RECORDING_LINK* link_ = nullptr;
  MAP_LISTENER listener_;
  SCREEN_WINDOW* screen_window_ = nullptr;
  WorldView* view_ = nullptr;
};

TEST_F(WorldMapTest, ConstructionAsksForTheFirstQuadrantTheSummariesAndItsDetails) {
  const std::vector<SENT> sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].type, 85);
  EXPECT_EQ(sent[0].U32(0), 2601u);
  EXPECT_EQ(sent[1].type, 88);
  EXPECT_EQ(sent[2].type, 89);
  EXPECT_EQ(sent[2].U16(0), 2601);
  EXPECT_EQ(sent[2].U16(2), 2601);
  EXPECT_EQ(view_->GetLevel(), 0);
  EXPECT_EQ(view_->GetStatisticsInterval(), 180000000);
}

TEST_F(WorldMapTest, AClosedQuadrantRefusesZoomInWhileZoomOutAlwaysWorks) {
  view_->Refresh();
  Press(WorldView::kZoomIn);
  EXPECT_EQ(view_->GetLevel(), 0) << "quadrant (1,1) is closed";
  EXPECT_TRUE(listener_.zooms.empty());
  ASSERT_NE(view_->GetGlobeView(), nullptr);

  OpenQuadrant(1);
  Press(WorldView::kZoomIn);
  Press(WorldView::kZoomIn);
  EXPECT_EQ(view_->GetLevel(), 2);
  EXPECT_EQ(listener_.zooms, (std::vector<int>{1, 2}));
  EXPECT_EQ(view_->GetGlobeView(), nullptr);
  ASSERT_NE(view_->GetTerrainView(), nullptr);
  EXPECT_FALSE(view_->GetButton(WorldView::kZoomIn)->IsVisible());

  OpenQuadrant(1, false);
  Press(WorldView::kZoomOut);
  EXPECT_EQ(view_->GetLevel(), 1);
  view_->CycleLevel();
  EXPECT_EQ(view_->GetLevel(), 1) << "deeper stays refused";
  Press(WorldView::kZoomOut);
  EXPECT_EQ(view_->GetLevel(), 0);
  EXPECT_FALSE(view_->GetButton(WorldView::kZoomOut)->IsEnabled());
  EXPECT_EQ(view_->GetTerrainView(), nullptr);
  EXPECT_NE(view_->GetGlobeView(), nullptr);
}

TEST_F(WorldMapTest, RefreshAndHideSetTheDoubleClickIntervalAndKeepTheLevel) {
  OpenQuadrant(1);
  view_->Refresh();
  EXPECT_EQ(GuiGetDoubleClickInterval(), 100u);
  EXPECT_TRUE(view_->IsVisible());
  view_->SetLevel(1, true);
  Sent();
  view_->Hide();
  EXPECT_EQ(GuiGetDoubleClickInterval(), 20u);
  EXPECT_FALSE(view_->IsVisible());
  EXPECT_EQ(view_->GetTerrainView(), nullptr);
  EXPECT_TRUE(Sent().empty());
  view_->Refresh();
  EXPECT_EQ(view_->GetLevel(), 1);
  EXPECT_NE(view_->GetTerrainView(), nullptr);
  // At level 1 the quadrant's data is asked for again.
  EXPECT_EQ(SentTypes(), (std::vector<uint8_t>{85, 89}));
  EXPECT_EQ(listener_.zooms, (std::vector<int>{1})) << "the refresh restores the level without notification";
}

TEST_F(WorldMapTest, StatisticsRefreshOnlyWhileShownAndAtOnceAfterAMissedTick) {
  view_->Refresh();
  view_->SetStatisticsInterval(60);
  EXPECT_EQ(view_->GetStatisticsInterval(), 60000000);
  ASSERT_NE(view_->GetStatisticsTimer(), nullptr);
  Sent();
  Event(kEventETEX, WorldView::kStatisticsTimer);
  EXPECT_EQ(SentTypes(), (std::vector<uint8_t>{88}));
  EXPECT_NE(view_->GetStatisticsTimer(), nullptr);

  view_->Hide();
  EXPECT_EQ(view_->GetStatisticsTimer(), nullptr);
  view_->SetStatisticsInterval(60);  // armed while hidden: its tick finds the window hidden
  Event(kEventETEX, WorldView::kStatisticsTimer);
  EXPECT_TRUE(view_->IsStatisticsPending());
  EXPECT_EQ(view_->GetStatisticsTimer(), nullptr);
  EXPECT_TRUE(Sent().empty());
  view_->Refresh();
  EXPECT_EQ(SentTypes(), (std::vector<uint8_t>{88}));
  EXPECT_NE(view_->GetStatisticsTimer(), nullptr);
}

TEST_F(WorldMapTest, TheCachesRecordIsCopiedAndItsAbsenceClearsTheCampData) {
  OpenQuadrant(1);
  view_->Refresh();
  view_->SetLevel(2, true);
  const REGION_RECORD record = Record(2601, 2601, "Bob");
  Event(WORLD_DATA::kEventRecord, reinterpret_cast<intptr_t>(&record));
  ASSERT_TRUE(view_->GetRecord().has_value());
  EXPECT_EQ(view_->GetRecord()->owner, "Bob");
  EXPECT_STREQ(view_->PlayerInfoText(), "Bob");
  EXPECT_TRUE(view_->GetButton(WorldView::kDisplayTeleportData)->IsVisible());
  Press(WorldView::kDisplayTeleportData);
  EXPECT_TRUE(view_->GetDataMode());
  EXPECT_TRUE(view_->GetButton(WorldView::kDisplayCampData)->IsVisible());

  Event(WORLD_DATA::kEventRecord, 0);
  EXPECT_FALSE(view_->GetRecord().has_value());
  EXPECT_FALSE(view_->GetDataMode()) << "no record: back to camp data";
  EXPECT_FALSE(view_->GetButton(WorldView::kDisplayTeleportData)->IsVisible());
}

// The Player Info box holds 20 bytes: a camp's owner shows there whole, or the box is emptied, and
// Player Info then asks about no one; it never keeps the owner of the camp shown before.
TEST_F(WorldMapTest, ThePlayerInfoBoxTakesTheOwnersWholeNameOrNothing) {
  OpenQuadrant(1);
  view_->Refresh();
  view_->SetLevel(2, true);
  const struct {
    std::string owner;
    const char* shown;
  } cases[] = {
      {"twenty-bytes-long-ab", "twenty-bytes-long-ab"},
      {"twenty-one-bytes-long", ""},
      {std::string(300, 'z'), ""},
      {std::string("cy\0bob", 6), ""},
  };
  for (const auto& c : cases) {
    const REGION_RECORD bob = Record(2601, 2601, "Bob");
    Event(WORLD_DATA::kEventRecord, reinterpret_cast<intptr_t>(&bob));
    ASSERT_STREQ(view_->PlayerInfoText(), "Bob");
    const REGION_RECORD record = Record(2602, 2602, c.owner);
    Event(WORLD_DATA::kEventRecord, reinterpret_cast<intptr_t>(&record));
    EXPECT_STREQ(view_->PlayerInfoText(), c.shown) << c.owner.size() << " bytes";
    Sent();
    Press(WorldView::kPlayerInfo);
    const std::vector<SENT> sent = Sent();
    if (*c.shown) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(std::string(sent[0].body.begin() + 2, sent[0].body.end()), c.shown);
    } else {
      EXPECT_TRUE(sent.empty()) << c.owner.size() << " bytes: Player Info asked about someone";
    }
  }
}

TEST_F(WorldMapTest, RegionListRepliesCountOnlyForTheCurrentQuadrantWhileShown) {
  OpenQuadrant(1);
  WORLD_DATA::OnRegionList({Record(2602, 2602, "Ann")});
  view_->Refresh();
  view_->SetLevel(2, false);
  Pair(kEventCamp, REGION_PAIR{2, 1});
  ASSERT_TRUE(view_->GetRecord().has_value());
  WORLD_DATA::OnRegionList({});  // the camp's record is gone from the cache
  view_->SetVisible(false, false);
  Event(WORLD_DATA::kEventRegionList, 2601);
  EXPECT_TRUE(view_->GetRecord().has_value()) << "hidden";
  view_->SetVisible(true, false);
  Event(WORLD_DATA::kEventRegionList, 5101);
  EXPECT_TRUE(view_->GetRecord().has_value()) << "another quadrant";
  Event(WORLD_DATA::kEventRegionList, 2601);
  EXPECT_FALSE(view_->GetRecord().has_value()) << "the current quadrant's reply is looked at again";
}

TEST_F(WorldMapTest, SelectionEventsFromTheMapViews) {
  OpenQuadrant(42);
  view_->Refresh();
  Sent();
  Pair(kEventQuad, REGION_PAIR{2, 2});  // quadrant 42
  EXPECT_EQ(view_->GetQuadrant(), (REGION_PAIR{2, 2}));
  EXPECT_TRUE(view_->IsReloadPending()) << "at level 0 the data waits for the zoom";
  EXPECT_TRUE(Sent().empty());
  Event(kEventZoom, 0);
  EXPECT_EQ(view_->GetLevel(), 1);
  EXPECT_FALSE(view_->IsReloadPending());
  const uint32_t first = QuadrantFirstRegion(REGION_PAIR{2, 2});
  EXPECT_EQ(first, 2500u * 42 + 101);
  std::vector<SENT> sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, 85);
  EXPECT_EQ(sent[0].U32(0), first);
  EXPECT_EQ(sent[1].type, 89);

  Pair(kEventSect, REGION_PAIR{3, 4});
  EXPECT_EQ(view_->GetSector(), (REGION_PAIR{3, 4}));
  Pair(kEventCamp, REGION_PAIR{7, 9});
  EXPECT_EQ(view_->SelectedRegion(), 2500u * 42 + 100u * (2 + 15 + 1) + 7 + 80);
  // At level 1 a quadrant of the open map asks for its data at once, not forced.
  OpenQuadrant(43);
  Pair(kEventQuad, REGION_PAIR{3, 2});
  EXPECT_EQ(SentTypes(), (std::vector<uint8_t>{85, 89}));
}

// A claim names the player and his corporation: without him (a teleport under way) none goes.
TEST_F(WorldMapTest, AStakeClaimIsSentOnceUntilAnsweredAndNeverForAHeldCamp) {
  OpenQuadrant(1);
  view_->Refresh();
  view_->SetLevel(2, true);
  Pair(kEventCamp, REGION_PAIR{4, 1});
  Sent();
  Press(WorldView::kStakeClaim);
  EXPECT_TRUE(Sent().empty()) << "a claim for nobody";
  EXPECT_FALSE(view_->IsClaimPending());

  SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 42));
  auto* player = dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get());
  ASSERT_NE(player, nullptr);
  player->_name = "ann";
  player->_Corporation = 3;
  Press(WorldView::kStakeClaim);
  std::vector<SENT> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, 21);
  EXPECT_EQ(sent[0].U32(0), 2604u);
  // The camp, then two words of 0, the corporation, the name and a last 0.
  EXPECT_EQ(std::vector<uint8_t>(sent[0].body.begin() + 12, sent[0].body.end()),
            (std::vector<uint8_t>{3, 0, 3, 'a', 'n', 'n', 0}));
  EXPECT_EQ(sent[1].type, 85);
  EXPECT_TRUE(view_->IsClaimPending());
  EXPECT_FALSE(view_->GetButton(WorldView::kStakeClaim)->IsEnabled());
  Press(WorldView::kStakeClaim);
  EXPECT_TRUE(Sent().empty()) << "the first claim is not answered yet";

  WORLD_DATA::OnRegionList({});  // answers the request, so the cache has a region to ask again
  view_->OnStakeClaimResult();
  EXPECT_FALSE(view_->IsClaimPending());
  EXPECT_TRUE(view_->GetButton(WorldView::kStakeClaim)->IsEnabled());
  EXPECT_EQ(SentTypes(), (std::vector<uint8_t>{85}));

  const REGION_RECORD record = Record(2604, 2604, "Ann");
  Event(WORLD_DATA::kEventRecord, reinterpret_cast<intptr_t>(&record));
  Press(WorldView::kStakeClaim);
  EXPECT_TRUE(Sent().empty()) << "a held camp is not free";
  SIMULATION::local_player = nullptr;
}

TEST_F(WorldMapTest, FindCampAndPlayerInfoSendOnlyWhatTheTextsHold) {
  struct {
    const char* text;
    int32_t number;
  } cases[] = {{"0", 0}, {"abc", 0}, {"12x", 12}, {"  -7", -7}, {"", 0}, {"99999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(FindCampNumber(c.text), c.number) << c.text;
  Sent();
  for (const char* text : {"0", "abc", "12x"}) {
    std::snprintf(view_->FindCampText(), 22, "%s", text);
    Press(WorldView::kFindCamp);
  }
  std::vector<SENT> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 141);
  EXPECT_EQ(sent[0].U32(0), 12u);

  std::snprintf(view_->PlayerInfoText(), 22, "%s", "a");
  Press(WorldView::kPlayerInfo);
  EXPECT_TRUE(Sent().empty());
  std::snprintf(view_->PlayerInfoText(), 22, "%s", "bo");
  Press(WorldView::kPlayerInfo);
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 140);
  EXPECT_EQ(sent[0].U16(0), 2);
  EXPECT_EQ(std::string(sent[0].body.begin() + 2, sent[0].body.end()), "bo");
}

TEST_F(WorldMapTest, ShowCampSelectsItAndAsksForAnotherQuadrantsData) {
  OpenQuadrant(1);
  OpenQuadrant(123);
  view_->Refresh();
  Sent();
  // Quadrant 123 = column 3, row 4; sector 5 = column 5, row 1; camp 12 = column 2, row 2.
  const uint32_t region = 2500 * 123 + 100 * 5 + 12;
  view_->ShowCamp(region);
  EXPECT_EQ(view_->GetQuadrant(), (REGION_PAIR{3, 4}));
  EXPECT_EQ(view_->GetSector(), (REGION_PAIR{5, 1}));
  EXPECT_EQ(view_->GetCamp(), (REGION_PAIR{2, 2}));
  EXPECT_EQ(view_->GetLevel(), 2);
  EXPECT_EQ(listener_.zooms.back(), 2);
  std::vector<SENT> sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, 85);
  EXPECT_EQ(sent[0].U32(0), 2500u * 123 + 101);
}

// A number off the map (below 2601 or above 1,002,600) shows nothing and asks for nothing; the
// map's first and last locations are shown.
TEST_F(WorldMapTest, ShowCampOfANumberOffTheMapDoesNothing) {
  view_->Refresh();
  Sent();
  const int level = view_->GetLevel();
  for (const uint32_t region : {0u, 250u, 2600u, 1002601u, 0xFFFFFFFFu}) {
    view_->ShowCamp(region);
    EXPECT_EQ(view_->GetLevel(), level) << region;
    EXPECT_TRUE(Sent().empty()) << region;
  }
  view_->ShowCamp(1002600);
  EXPECT_EQ(view_->GetCamp(), (REGION_PAIR{10, 10}));
  view_->ShowCamp(2601);
  EXPECT_EQ(view_->GetCamp(), (REGION_PAIR{1, 1}));
}

TEST_F(WorldMapTest, TheCampMarkHandleStaysBetween206And314) {
  for (auto [asked, top] : {std::pair{100, 206}, {400, 314}, {250, 250}}) {
    Press(WorldView::kCampMarkHandle, asked);
    EXPECT_EQ(view_->GetCampMarkHandle()->GetFrame().y, top) << asked;
    EXPECT_EQ(view_->GetCampMarks()->GetFrame(), (RECT{11, top + 10, 161, 324 - (top + 10)}));
  }
}

TEST_F(WorldMapTest, PanelTexts) {
  OpenQuadrant(123);
  view_->ShowCamp(2500 * 123 + 100 * 5 + 1);
  view_->SetLevel(1, false);
  EXPECT_EQ(view_->LevelText(), "Sector123-05");
  view_->SetLevel(0, false);
  EXPECT_EQ(view_->LevelText(), "") << "no \"quadrant\" property set";
  EXPECT_EQ(WorldView::AgeText(1), "1 Day");
  EXPECT_EQ(WorldView::AgeText(0), "0 Days");
  EXPECT_EQ(WorldView::AgeText(2), "2 Days");
  EXPECT_EQ(WorldView::ShownTeleportCost(70000), 4464);
  // The panel draws with its art missing: nothing to copy, the texts still go.
  view_->Refresh();
  view_->Draw(Port(), RECT{0, 0, 640, 480});
}

// --- camp marks ---

class CampMarksTest : public WorldMapTest {
 protected:
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (CampMarkRow* row : view_->GetCampMarks()->Rows()) names.push_back(row->name);
    return names;
  }
};

TEST_F(CampMarksTest, ADuplicateIsIgnoredAndTheNewestIsOnTop) {
  CampMarksList* marks = view_->GetCampMarks();
  marks->Add(2613, 2613, "Bob", 3);
  marks->Add(2700, 2700, "Ann", 1);
  marks->Add(9999, 2613, "Other", 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
  marks->Add(1, 5000, "ABCDEFGHIJKLMNOPQRSTU", 0);
  EXPECT_EQ(Names().front(), "ABCDEFGHIJKLMNOPQ") << "17 characters kept";
  EXPECT_EQ(marks->Rows()[0]->GetFrame().y, 0);
  EXPECT_EQ(marks->Rows()[1]->GetFrame().y, 12);
  // Remove with no selection does nothing.
  WIDGET_EVENT remove;
  remove.code = kEventVAL0;
  remove.source = marks->GetRemoveButton();
  marks->OnListenerEvent(&remove);
  EXPECT_EQ(Names().size(), 3u);
}

// A dozen marks overflow the list's rows area (seven rows and a part): the rows out of view are
// neither drawn below the list nor above it over its buttons, and take no clicks there; the
// scroll bar brings them into view.
TEST_F(CampMarksTest, RowsScrolledOutOfTheListAreNeitherDrawnNorHit) {
  CampMarksList* marks = view_->GetCampMarks();
  for (int32_t i = 0; i < 12; ++i) marks->Add(2600 + i, 2600 + i, "Bob", 1);
  const RECT list = marks->GetFrame().Moved(view_->GetFrame().x, view_->GetFrame().y);
  constexpr int32_t kRowsTop = 14;
  // The rows' red letters in a band of the screen, drawn over black.
  auto red_in = [&](int32_t top, int32_t bottom) {
    Port()->SetForeColor(0);
    Port()->FillRect(0, 0, 640, 480);
    view_->Draw(Port(), RECT{0, 0, 640, 480});
    int n = 0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = list.x; x < list.Right(); ++x) n += screen_->pixel(x, y) == 0xCD0000;
    return n;
  };
  view_->SetVisible(true, false);
  auto row_at = [&](int32_t x, int32_t y) { return dynamic_cast<CampMarkRow*>(view_->WidgetAtPoint(POINT{x, y})); };
  EXPECT_GT(red_in(list.y + kRowsTop, list.Bottom()), 100) << "the rows in view are drawn";
  int bar = 0;
  for (int32_t y = list.y + kRowsTop; y < list.Bottom(); ++y)
    for (int32_t x = list.Right() - 9; x < list.Right(); ++x) bar += screen_->pixel(x, y) != 0;
  EXPECT_GT(bar, (list.height - kRowsTop) * 3) << "the scroll bar beside the rows is not drawn";
  EXPECT_EQ(red_in(list.Bottom(), list.Bottom() + 60), 0) << "rows drawn below the list";
  EXPECT_EQ(row_at(list.x + 40, list.Bottom() + 6), nullptr) << "a click under the list finds a hidden row";
  ASSERT_NE(row_at(list.x + 40, list.y + kRowsTop + 6), nullptr);
  EXPECT_EQ(row_at(list.x + 40, list.y + kRowsTop + 6)->camp, 2611) << "the newest mark on top";

  // Scrolled to the end: the first rows are out of view above, under the buttons.
  WIDGET_EVENT scroll;
  scroll.code = kEventVAL0;
  scroll.source = marks->GetScrollBar();
  scroll.value = 12 * CampMarkRow::kHeight - (list.height - kRowsTop);
  marks->OnListenerEvent(&scroll);
  EXPECT_EQ(red_in(list.y, list.y + kRowsTop), 0) << "rows drawn over the buttons";
  EXPECT_EQ(view_->WidgetAtPoint(POINT{list.x + 40, list.y + 7}), marks->GetAddButton());
  ASSERT_NE(row_at(list.x + 40, list.Bottom() - 6), nullptr);
  EXPECT_EQ(row_at(list.x + 40, list.Bottom() - 6)->camp, 2600) << "the oldest mark at the bottom";
  EXPECT_EQ(row_at(list.x + 40, list.Bottom() + 6), nullptr);
}

TEST_F(CampMarksTest, TheFileIsWrittenNewestFirstAndReadsBackReversed) {
  SIMULATION::user_name = "Alice";
  EXPECT_EQ(CampMarksFileName("Alice"), "../Alicemarks.tcl");
  EXPECT_EQ(CampMarksFileName("a/../b c$"), "../a____b_c_marks.tcl");
  CampMarksList* marks = view_->GetCampMarks();
  marks->Add(2613, 2613, "Bob", 3);
  marks->Add(2700, 2701, "Ann", 1);
  const std::string file = folder_.Root() + "/marks.tcl";
  marks->SaveTo(file);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "add_campmark 2700 2701 Ann 1\nadd_campmark 2613 2613 Bob 3\n");

  // Reading the file adds each line at the top: the list comes back reversed.
  static CampMarksList* target = nullptr;
  target = marks;
  while (!marks->Rows().empty()) delete marks->Rows().front();
  Tcl_Interp* interp = tcl::CreateInterp();
  tcl::CreateCommand(interp, "add_campmark", [](Tcl_Interp*, int argc, const char* argv[]) {
    if (argc == 5) target->Add(std::atoi(argv[1]), std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
    return TCL_OK;
  });
  ASSERT_EQ(tcl::EvalFile(interp, file.c_str()), TCL_OK);
  tcl::DeleteInterp(interp);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Bob", "Ann"}));
}

// Owner names come from the server as bytes: Tcl's end-of-file character 0x1A, bytes above 0x7F
// and spaces among them. The script keeps every byte, and read back through add_campmark's
// reading of its arguments each mark comes back with its name, the marks after it too.
TEST_F(CampMarksTest, EveryByteOfTheNamesReadsBackThroughTheScript) {
  CampMarksList* marks = view_->GetCampMarks();
  const std::vector<std::string> names = {"Zo\xEB", "cut\x1ahere", "two words", "\x7f\x80\xff\x01", "Bob"};
  for (size_t i = 0; i < names.size(); ++i)
    marks->Add(static_cast<int32_t>(i + 1), static_cast<int32_t>(i + 1), names[i].c_str(), 1, true);
  ASSERT_EQ(Names(), names);
  const std::string file = folder_.Root() + "/byte_marks.tcl";
  marks->SaveTo(file);
  static CampMarksList* target = nullptr;
  target = marks;
  while (!marks->Rows().empty()) delete marks->Rows().front();
  Tcl_Interp* interp = tcl::CreateInterp();
  tcl::CreateCommand(interp, "add_campmark", [](Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc != 5) {
      tcl::SetResult(interp, "wrong # args in add_campmark");
      return TCL_ERROR;
    }
    const CAMP_MARK_ARGS mark = ReadCampMarkArgs(argv[1], argv[2], argv[3], argv[4]);
    target->Add(static_cast<int32_t>(mark.camp), static_cast<int32_t>(mark.region), mark.name.c_str(),
                static_cast<int32_t>(mark.corporation), true);
    return TCL_OK;
  });
  EXPECT_EQ(tcl::EvalFile(interp, file.c_str()), TCL_OK) << tcl::GetResult(interp);
  tcl::DeleteInterp(interp);
  EXPECT_EQ(Names(), names);
}

TEST_F(CampMarksTest, NamesWithTclCharactersReadBackUnchangedThroughARealTclsh) {
  CampMarksList* marks = view_->GetCampMarks();
  const std::vector<std::string> names = {"[exit 3]", "{open", "$env", "a\nb", "back\\", "two words", "\"q"};
  for (size_t i = 0; i < names.size(); ++i) marks->Add(static_cast<int32_t>(i + 1), static_cast<int32_t>(i + 1), names[i].c_str(), 1);
  const std::string file = folder_.Root() + "/odd_marks.tcl";
  marks->SaveTo(file);
  const std::string script = folder_.Root() + "/read.tcl";
  std::ofstream(script) << "proc add_campmark {c r n k} { puts -nonewline [list $n] ; puts \"\" }\n"
                        << "source [lindex $argv 0]\n";
  const std::string command = "tclsh " + script + " " + file + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << output;
  // Each name as a Tcl list element, newest first.
  std::string expected;
  for (auto it = names.rbegin(); it != names.rend(); ++it) expected += tcl::QuoteWord(it->c_str()) + "\n";
  EXPECT_EQ(output, expected);
}

// --- the sector and camp map ---

class TerrainMapTest : public WorldMapTest {
 protected:
  void SetUp() override {
    WorldMapTest::SetUp();
    map_ = new TerrainMapView(screen_window_, RECT{0, 0, 640, 360}, &seen_, 0);
  }
  class SEEN : public EVENT_HANDLER {
   public:
    int32_t HandleEvent(WIDGET_EVENT* event) override {
      const auto* pair = reinterpret_cast<const REGION_PAIR*>(event->value);
      codes.push_back(event->code);
      if (event->code != kEventZoom) pairs.push_back(*pair);
      return 0;
    }
    std::vector<uint32_t> codes;
    std::vector<REGION_PAIR> pairs;
  } seen_;
  TerrainMapView* map_ = nullptr;
};

TEST_F(TerrainMapTest, SetViewPlacesTheSelectionAtItsScreenCell) {
  map_->SetView(1, REGION_PAIR{3, 2}, REGION_PAIR{4, 5}, REGION_PAIR{1, 1});
  EXPECT_EQ(map_->GetCellSize(), 51);
  EXPECT_EQ(map_->GetOrigin(), (POINT{10 - 2, 5 - 1}));
  EXPECT_EQ(map_->GetSelectedCell(), (POINT{5, 5}));
  map_->SetView(2, REGION_PAIR{3, 2}, REGION_PAIR{4, 5}, REGION_PAIR{7, 3});
  EXPECT_EQ(map_->GetCellSize(), 25);
  EXPECT_EQ(map_->GetOrigin(), (POINT{100 + 30 - 5, 50 + 40 - 2}));
  EXPECT_EQ(map_->GetSelectedCell(), (POINT{11, 4}));
  // Quadrant (1,1) sector (1,1) wraps to the world's far side.
  map_->SetView(1, REGION_PAIR{1, 1}, REGION_PAIR{1, 1}, REGION_PAIR{1, 1});
  EXPECT_EQ(map_->GetOrigin(), (POINT{198, 49}));
  REGION_PAIR q, s, c;
  map_->CellToWorld(map_->GetOrigin().x, map_->GetOrigin().y, &q, &s, &c);
  EXPECT_EQ(q, (REGION_PAIR{40, 10}));
  EXPECT_EQ(s, (REGION_PAIR{4, 5}));
}

TEST_F(TerrainMapTest, ScrollingWrapsAtColumn40AndRow10) {
  map_->SetView(2, REGION_PAIR{1, 1}, REGION_PAIR{1, 1}, REGION_PAIR{1, 1});
  const POINT selected = map_->GetSelectedCell();
  REGION_PAIR q, s, c;
  map_->CellToWorld(map_->GetOrigin().x, map_->GetOrigin().y, &q, &s, &c);
  EXPECT_EQ(q, (REGION_PAIR{40, 10})) << "the left of quadrant column 1 is column 40";
  map_->Scroll(3, 1);
  EXPECT_EQ(map_->GetSelectedCell(), (POINT{selected.x + 3, selected.y + 1}));
  EXPECT_EQ(map_->GetScroll(), (POINT{3, 1}));
  EXPECT_EQ(map_->GetOrigin(), (POINT{1992, 497}));
  map_->Scroll(-2000, -500);
  EXPECT_EQ(map_->GetOrigin(), (POINT{1992, 497})) << "a whole world round";
}

TEST_F(TerrainMapTest, TheKeyTimerScrollsAgainstTheScreensEdges) {
  map_->SetView(1, REGION_PAIR{5, 5}, REGION_PAIR{1, 1}, REGION_PAIR{1, 1});
  ASSERT_NE(map_->GetKeyTimer(), nullptr);
  const POINT origin = map_->GetOrigin();
  struct {
    POINT pointer;
    POINT moved;
  } cases[] = {{{0, 200}, {1, 0}}, {{639, 200}, {-1, 0}}, {{300, 1}, {0, 1}}, {{300, 479}, {0, -1}}, {{300, 200}, {0, 0}}};
  for (const auto& c : cases) {
    GuiRoutePointerEvent(c.pointer, 0, 0);
    const POINT before = map_->GetScroll();
    WIDGET_EVENT tick;
    tick.code = kEventETEX;
    tick.value = TerrainMapView::kKeyTimerValue;
    map_->HandleEvent(&tick);
    EXPECT_EQ(map_->GetScroll().x - before.x, c.moved.x) << c.pointer.x << "," << c.pointer.y;
    EXPECT_EQ(map_->GetScroll().y - before.y, c.moved.y) << c.pointer.x << "," << c.pointer.y;
  }
  EXPECT_EQ(map_->GetOrigin(), origin) << "one step each way";
  EXPECT_NE(map_->GetKeyTimer(), nullptr) << "registered again";
}

TEST_F(TerrainMapTest, ReleasesReportOnlyWhatChangedAndADoubleClickOnlyZooms) {
  map_->SetView(2, REGION_PAIR{1, 1}, REGION_PAIR{1, 1}, REGION_PAIR{1, 1});
  auto click = [&](int32_t x, int32_t y, uint32_t flags = 0) {
    WIDGET_EVENT e;
    e.x = x;
    e.y = y;
    e.flags = flags;
    map_->OnLBTD(&e);
    map_->OnLBTU(&e);
  };
  // Screen cell (5, 2) holds camp (1,1) of sector (1,1) of quadrant (1,1).
  click(2 + 5 * 25 + 3, 2 + 2 * 25 + 3);
  EXPECT_EQ(seen_.codes, (std::vector<uint32_t>{kEventQuad, kEventSect, kEventCamp}));
  EXPECT_EQ(seen_.pairs[2], (REGION_PAIR{1, 1}));
  seen_.codes.clear();
  click(2 + 5 * 25 + 3, 2 + 2 * 25 + 3);
  EXPECT_TRUE(seen_.codes.empty()) << "the same cell again";
  click(2 + 6 * 25 + 3, 2 + 2 * 25 + 3);
  EXPECT_EQ(seen_.codes, (std::vector<uint32_t>{kEventCamp}));
  EXPECT_EQ(seen_.pairs.back(), (REGION_PAIR{2, 1}));
  seen_.codes.clear();
  const POINT selected = map_->GetSelectedCell();
  click(10, 10, kEventDoubleClick);
  EXPECT_EQ(seen_.codes, (std::vector<uint32_t>{kEventZoom}));
  EXPECT_EQ(map_->GetSelectedCell(), selected);
  // The last reports outlive the view.
  delete map_;
  map_ = new TerrainMapView(screen_window_, RECT{0, 0, 640, 360}, &seen_, 0);
  map_->SetView(1, REGION_PAIR{1, 1}, REGION_PAIR{1, 1}, REGION_PAIR{1, 1});
  seen_.codes.clear();
  click(2 + 2 * 51 + 3, 2 + 1 * 51 + 3);  // sector (1,1) of quadrant (1,1) again
  EXPECT_TRUE(seen_.codes.empty()) << "no 'sect' for the sector reported before, no 'camp' at level 1";
}

// The corporation icons of code 2 in colours of their own, loaded again for the test (the
// window's construction loaded the cache before the files existed).
class CorpIconsTest : public TerrainMapTest {
 protected:
  static constexpr uint32_t kSmall = 0x102030, kSmallSpecial = 0x405060, kSmallLocked = 0x708090;
  static constexpr uint32_t kLarge = 0x112233, kLargeSpecial = 0x445566;
  static constexpr uint32_t kColour = 0xE6B711, kDark = 0x817624;  // code 2's two colours
  void SetUp() override {
    TerrainMapTest::SetUp();
    folder_.Write("art/icons/small_tc_icon.bmp", bitmap_test::Plain(8, 8, kSmall));
    folder_.Write("art/icons/small_tc_icon_c.bmp", bitmap_test::Plain(8, 8, kSmallSpecial));
    folder_.Write("art/icons/small_tc_icon_g.bmp", bitmap_test::Plain(8, 8, kSmallLocked));
    folder_.Write("art/icons/large_tc_icon.bmp", bitmap_test::Plain(45, 37, kLarge));
    folder_.Write("art/icons/large_tc_icon_c.bmp", bitmap_test::Plain(45, 37, kLargeSpecial));
    ReleaseCorpIcons();
    LoadCorpIcons();
    OpenQuadrant(1);
    // Camps (1,1), (2,1) and (3,1) of sector (1,1) of quadrant (1,1): open, special, locked.
    REGION_RECORD locked = Record(2603, 2603, "Lock");
    locked.locked = 1;
    WORLD_DATA::OnRegionList({Record(2601, 2601, "Ann"), Record(2602, 1000002, "Sam"), locked});
  }
  uint32_t At(int x, int y) const { return screen_->pixel(x, y) & 0xFFFFFF; }
};

TEST_F(CorpIconsTest, SectorDotsAndCampIconsShowTheOwnersCorporation) {
  map_->SetView(1, REGION_PAIR{1, 1}, REGION_PAIR{1, 1}, REGION_PAIR{1, 1});
  map_->Draw(Port(), RECT{0, 0, 640, 360});
  // The sector's cell; camp (c, 1)'s dot is 5 by 5 from (cell + 1 + 5 (c - 1), cell + 1).
  const POINT cell = map_->GetSelectedCell();
  const int x = 2 + cell.x * map_->GetCellSize() + 1, y = 2 + cell.y * map_->GetCellSize() + 1;
  EXPECT_EQ(At(x + 4, y + 4), kDark) << "the dot's frame";
  EXPECT_EQ(At(x + 2, y + 2), kColour) << "the dot's fill";
  EXPECT_EQ(At(x + 5 + 1, y + 1), 0x0A0A0Au) << "a special camp is marked inside its dot";
  EXPECT_EQ(At(x + 5, y), kColour) << "its fill still shows on the outer edge";
  const uint32_t empty = At(x + 15 + 2, y + 5 + 2);
  EXPECT_NE(empty, kColour) << "camp (4, 2) has no record: no dot";

  map_->SetView(2, REGION_PAIR{1, 1}, REGION_PAIR{1, 1}, REGION_PAIR{1, 1});
  map_->Draw(Port(), RECT{0, 0, 640, 360});
  const POINT camp = map_->GetSelectedCell();
  const int size = map_->GetCellSize();
  auto icon_at = [&](int c) { return At(2 + (camp.x + c) * size + 4, 2 + camp.y * size + 4); };
  EXPECT_EQ(icon_at(0), kSmall) << "an open camp";
  EXPECT_EQ(icon_at(1), kSmallSpecial) << "a special camp";
  EXPECT_EQ(icon_at(2), kSmallLocked) << "a locked camp";
  EXPECT_NE(icon_at(3), kSmall) << "no record, no icon";
}

TEST_F(CorpIconsTest, TheRulersMarkQuadrantsAndSectorsUnderTheSelectionsOutline) {
  // Level 1 at quadrant (1,1) sector (1,1): screen column 2 and row 1 begin quadrant 1.
  map_->SetView(1, REGION_PAIR{1, 1}, REGION_PAIR{1, 1}, REGION_PAIR{1, 1});
  ASSERT_EQ(map_->GetSelectedCell(), (POINT{2, 1}));
  map_->Draw(Port(), RECT{0, 0, 640, 360});
  const int x = 2 + 2 * 51, y = 2 + 1 * 51;
  EXPECT_EQ(At(x, 200), 0xA00000u) << "the quadrant's column line";
  EXPECT_EQ(At(300, y + 51), 0x050505u) << "the next sector's row line";
  EXPECT_EQ(At(300, y + 5 * 51), 0xA00000u) << "the next quadrant's row line, five sectors down";
  EXPECT_NE(At(x + 51, 200), 0x050505u) << "no sector column lines at level 1";
  EXPECT_NE(At(x + 51, 200), 0xA00000u);
  EXPECT_EQ(At(x + 20, y), 0xFF0000u) << "the selection's outline over the quadrant's row line";
  EXPECT_EQ(At(x + 51, y + 20), 0xFF0000u) << "its right edge";
  EXPECT_EQ(At(300, y), 0xA00000u) << "the quadrant's row line beside it";
}

TEST_F(CorpIconsTest, ThePanelShowsTheHeldCampsLargeIcon) {
  view_->Refresh();
  view_->SetLevel(2, true);
  const RECT frame = view_->GetFrame();
  for (const auto& [record, colour] : {std::pair{Record(2601, 2601, "Ann"), kLarge},
                                       std::pair{Record(2602, 1000002, "Sam"), kLargeSpecial}}) {
    Event(WORLD_DATA::kEventRecord, reinterpret_cast<intptr_t>(&record));
    view_->Draw(Port(), RECT{0, 0, 640, 480});
    // 43 by 35 at (width - 63, 156) of the panel (its left part lies under the camp data's values).
    EXPECT_EQ(At(frame.x + frame.width - 63 + 42, frame.y + 156), colour) << record.owner;
    EXPECT_EQ(At(frame.x + frame.width - 63 + 42, frame.y + 156 + 34), colour) << record.owner;
    EXPECT_NE(At(frame.x + frame.width - 63 + 43, frame.y + 156 + 35), colour) << record.owner;
  }
}

// The panel's texts stand on their baselines: each entry box's label beside its box, and the camp
// data's four rows above the camp-marks bar (its handle at 206 in camp data mode), none under it.
TEST_F(CorpIconsTest, ThePanelsTextsSitBesideTheirBoxesAndAboveTheCampMarksBar) {
  FONT font{"Arial", 9, kFontKindGdi};
  InterfaceFonts().arial9 = &font;
  view_->Refresh();
  view_->SetLevel(2, true);
  const REGION_RECORD record = Record(2601, 2601, "Ann");
  Event(WORLD_DATA::kEventRecord, reinterpret_cast<intptr_t>(&record));
  ASSERT_EQ(view_->GetCampMarkHandle()->GetFrame().y, 206);
  view_->Draw(Port(), RECT{0, 0, 640, 480});
  InterfaceFonts().arial9 = nullptr;
  const RECT frame = view_->GetFrame();
  auto text = [](uint32_t c) {
    const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    const bool value = g > 0xC0 && r < 0x40 && b < 0x40;
    const bool label = std::abs(r - 0x7B) < 12 && std::abs(g - 0xC8) < 12 && std::abs(b - 0x7B) < 12;
    return value || label;
  };
  // The rows of the panel (left of the entry boxes, x 11 to 73) that hold text between two rows.
  auto rows_with_text = [&](int from, int to, int left, int right) {
    std::vector<int> rows;
    for (int y = from; y < to; ++y)
      for (int x = left; x < right; ++x)
        if (text(At(frame.x + x, frame.y + y))) {
          rows.push_back(y);
          break;
        }
    return rows;
  };
  // "Player Info:" and "Find Camp #:" within the rows of their boxes (66 to 79 and 86 to 99).
  struct BOX {
    int top, bottom, from, to;  // the box's rows and the rows looked at around it
  };
  for (const BOX& box : {BOX{66, 80, 56, 83}, BOX{86, 100, 83, 110}}) {
    const int top = box.top, bottom = box.bottom;
    const std::vector<int> rows = rows_with_text(box.from, box.to, 11, 74);
    ASSERT_FALSE(rows.empty()) << "no label beside the box at " << top;
    EXPECT_GE(rows.front(), top) << "the label rises above its box";
    EXPECT_LT(rows.back(), bottom) << "the label falls below its box";
  }
  // The camp data's rows end above the handle; nothing of them is drawn from the handle down.
  const std::vector<int> data = rows_with_text(150, 230, 11, 172);
  ASSERT_FALSE(data.empty()) << "no camp data drawn";
  EXPECT_LT(data.back(), 206) << "the last row runs under the camp-marks bar";
}

// --- the globe ---

TEST(GlobeTurn, RotationWrapsBothWays) {
  EXPECT_EQ(GlobeView::Turn(3999, -2), 1);
  EXPECT_EQ(GlobeView::Turn(1, 2), 3999);
  EXPECT_EQ(GlobeView::Turn(0, 0), 0);
  EXPECT_EQ(GlobeView::Turn(3990, -40), 30);
}

TEST_F(WorldMapTest, GlobePointerSpinsSelectsOpenQuadrantsAndNamesTheCell) {
  GlobeView globe(screen_window_, RECT{0, 0, 640, 360}, &listener_, 0);  // no display: no meshes
  EXPECT_FALSE(globe.HasGlobe());
  class QUADS : public EVENT_HANDLER {
   public:
    int32_t HandleEvent(WIDGET_EVENT* event) override {
      if (event->code == kEventQuad) pairs.push_back(*reinterpret_cast<const REGION_PAIR*>(event->value));
      if (event->code == kEventZoom) ++zooms;
      return 0;
    }
    std::vector<REGION_PAIR> pairs;
    int zooms = 0;
  } quads;
  globe.SetListener(&quads);
  // Beside the globe: a spin drag; its speed is clamped to 2 x 20.
  GlobeView::HoverPicked(false, 0, 0);
  WIDGET_EVENT e;
  e.x = 100;
  globe.OnLBTD(&e);
  EXPECT_TRUE(GlobeView::state.drag_active);
  e.x = 180;
  globe.OnDRAG(&e);
  EXPECT_EQ(GlobeView::state.speed, 40);
  e.x = 100;
  globe.OnDRAG(&e);
  EXPECT_EQ(GlobeView::state.speed, -40);
  e.x = 95;
  globe.OnDRAG(&e);
  EXPECT_EQ(GlobeView::state.speed, -10);
  globe.OnLBTU(&e);
  EXPECT_EQ(GlobeView::state.speed, -10) << "the spin keeps its last speed";
  EXPECT_TRUE(quads.pairs.empty()) << "no selection yet";

  // Globe rows 5..14 carry the quadrants; others clear the hover.
  GlobeView::HoverPicked(true, 0, 14);
  EXPECT_EQ(GlobeView::HintText(), "(1,1)");
  GlobeView::HoverPicked(true, 3, 4);
  EXPECT_EQ(GlobeView::HintText(), "");
  GlobeView::HoverPicked(true, 3, 15);
  EXPECT_EQ(GlobeView::state.hovered_row, -1);

  // Clicking an open quadrant selects it; a closed one keeps the selection but still reports it.
  OpenQuadrant(1);
  GlobeView::HoverPicked(true, 0, 14);
  globe.OnLBTD(&e);
  globe.OnLBTU(&e);
  ASSERT_EQ(quads.pairs.size(), 1u);
  EXPECT_EQ(quads.pairs[0], (REGION_PAIR{1, 1}));
  GlobeView::HoverPicked(true, 5, 13);  // quadrant (6, 2), closed
  globe.OnLBTD(&e);
  globe.OnLBTU(&e);
  ASSERT_EQ(quads.pairs.size(), 2u);
  EXPECT_EQ(quads.pairs[1], (REGION_PAIR{1, 1}));
  // A double click zooms only on an open quadrant.
  e.flags = kEventDoubleClick;
  globe.OnLBTD(&e);
  EXPECT_EQ(quads.zooms, 0);
  GlobeView::HoverPicked(true, 0, 14);
  globe.OnLBTD(&e);
  EXPECT_EQ(quads.zooms, 1);
  // The right button stops the spin.
  globe.OnRBTD(&e);
  EXPECT_EQ(GlobeView::state.speed, 0);
  globe.OnRBTU(&e);
  EXPECT_FALSE(GlobeView::state.drag_active);
}

}  // namespace

namespace {

// A pixel of the globe's map (made by the world's data): blue seas and green and brown lands, lit
// or in shadow, where the star backdrop is grey, white and a faint olive (red and green alike,
// blue near them).
bool OnGlobe(const platform::Surface& surface, int x, int y) {
  const platform::PixelFormat& f = surface.format();
  const uint32_t p = surface.pixel(x, y);
  auto channel = [p](uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    return static_cast<int>(((p & mask) >> shift) * 255 / (mask >> shift));
  };
  const int r = channel(f.red_mask), g = channel(f.green_mask), b = channel(f.blue_mask);
  return std::max({r, g, b}) - std::min({r, g, b}) > 24 || std::abs(r - g) > 8;
}

// A real (headless) display with the renderer of the display device (1002 the software renderer,
// 1000 Direct3D), and the world's built data for the globe's map and the stars, seen from the
// working folder through `built`; the caller deletes `interp` and releases the display.
void AcquireGlobeDisplay(const char* device, Varnel& built, Tcl_Interp*& interp) {
  setenv("KORVAN_HEADLESS", "1", 1);
  for (const auto& entry : std::filesystem::directory_iterator(KORVAN_GAME_DIR)) {
    const std::filesystem::path seen = std::filesystem::current_path() / entry.path().filename();
    if (entry.path().extension() == ".vrn" && !std::filesystem::exists(seen))
      std::filesystem::create_symlink(entry.path(), seen);
  }
  varnel = &built;
  interp = tcl::CreateInterp();
  ASSERT_EQ(RegisterPrototypeCommands(interp), 0);
  const std::string settings = std::string("kv_add_property_set video_user_settings {{level med} "
                                           "{full_screen_width 640} {full_screen_height 480} {display_device ") +
                               device + "}}";
  ASSERT_EQ(tcl::Eval(interp, settings.c_str()), TCL_OK);
  DISPLAY::Acquire("Korvan: globe test", "Korvan: globe test", nullptr, {0, 0, 640, 360}, false);
  ASSERT_NE(DISPLAY::GetCamera(), nullptr);
}

// The globe on a real (headless) display, with the world's built data: as it turns, the camera
// circles it looking at its centre, so the globe fills the middle of the picture and the middle of
// the 3D view picks a cell of the quadrant band at every rotation; the camera's place and
// rendering context are the display's again once the view goes.
TEST_F(WorldMapTest, TheGlobeCameraLooksAtTheGlobeAtEveryRotation) {
  Varnel built(true);
  Tcl_Interp* interp = nullptr;
  ASSERT_NO_FATAL_FAILURE(AcquireGlobeDisplay("1002", built, interp));
  const double before[4] = {1234, -567, 89, 1};
  DISPLAY::SetCameraPosition(before);
  geRenderingContext display_context{};
  ASSERT_EQ(geGetRenderingContext(DISPLAY::GetCamera(), &display_context), 0);
  // The globe is lit from the game's hour: at hour 50 the sun stands on the side the camera
  // circles through these rotations (at night hours that side lies dark, as a player sees it).
  SIMULATION::clock_offset = 0;
  SIMULATION::calendar_clock = [] { return std::time_t{50 * 120}; };
  {
    GlobeView globe(screen_window_, RECT{0, 0, 640, 360}, &listener_, 0);
    ASSERT_TRUE(globe.HasGlobe());
    geRenderingContext globe_context{};
    ASSERT_EQ(geGetRenderingContext(DISPLAY::GetCamera(), &globe_context), 0);
    EXPECT_EQ(globe_context.word[0].i, 1);
    EXPECT_EQ(globe_context.word[4].i, 0);
    GlobeView::state.speed = 0;
    for (int32_t rotation : {0, 1000, 2000, 3000, 3500}) {
      GlobeView::state.rotation = rotation;
      globe.DrawGlobe();
      // The middle of the 3D view picks a cell of the quadrant band (the band faces the camera).
      WIDGET_EVENT move;
      move.x = 320;
      move.y = 180;
      globe.OnMOVE(&move);
      EXPECT_GE(GlobeView::state.hovered_column, 0) << "rotation " << rotation;
      EXPECT_GE(GlobeView::state.hovered_row, 1) << "rotation " << rotation;
      // The picture: the globe, its seas blue and its lands green, fills a disc round the middle
      // of the view (with the camera looking away from it, the disc shows the backdrop).
      platform::Surface* surface = DISPLAY::GetCameraSurface();
      ASSERT_NE(surface, nullptr);
      int disc = 0, globe_in_disc = 0;
      for (int y = 60; y < 300; ++y)
        for (int x = 200; x < 440; ++x)
          if ((x - 320) * (x - 320) + (y - 180) * (y - 180) < 120 * 120) {
            ++disc;
            globe_in_disc += OnGlobe(*surface, x, y);
          }
      EXPECT_GT(globe_in_disc, disc * 95 / 100) << "rotation " << rotation;
    }
  }
  double after[4] = {};
  DISPLAY::GetCameraPosition(after);
  EXPECT_EQ(std::vector<double>(after, after + 3), std::vector<double>(before, before + 3));
  geRenderingContext restored{};
  ASSERT_EQ(geGetRenderingContext(DISPLAY::GetCamera(), &restored), 0);
  EXPECT_EQ(restored.word[0].i, display_context.word[0].i);
  EXPECT_EQ(restored.word[4].i, display_context.word[4].i);
  DISPLAY::Release();
  tcl::DeleteInterp(interp);
  SIMULATION::calendar_clock = [] { return std::time(nullptr); };
}

// The globe through the display-mode key's switch, which chooses the renderer again and puts back
// the display's rendering context, its ambient colour and, with the Direct3D renderer, a sun: the
// globe keeps its rendering context's first and fifth fields, its ambient colour and its light as
// the only one; once the view goes, the display's own sun is back, alone, and so is its ambient
// colour.
void ExpectTheGlobesLookThroughTheModeKey(SCREEN_WINDOW* window, EVENT_HANDLER* listener, bool direct3d) {
  geLight* sun = DISPLAY::GetSunLight();
  float display_ambient[3] = {};
  geGetCameraAmbientColor(DISPLAY::GetCamera(), display_ambient);
  {
    GlobeView globe(window, RECT{0, 0, 640, 360}, listener, 0);
    ASSERT_TRUE(globe.HasGlobe());
    EXPECT_EQ(DISPLAY::GetSunLight(), nullptr) << "the globe's light stands in for the sun";
    for (int times = 0; times < 2; ++times) {
      // What the key's switch does once the new mode is up: the screen's size, then the renderer.
      ASSERT_TRUE(DISPLAY::SetScreenSize(640, 480));
      DISPLAY::SetHardwareRasterizer(direct3d);
      ASSERT_TRUE(DISPLAY::DisplayChanged());
      globe.DrawGlobe();
      EXPECT_EQ(DISPLAY::GetSunLight(), nullptr) << "a second light on the globe";
      geRenderingContext context{};
      ASSERT_EQ(geGetRenderingContext(DISPLAY::GetCamera(), &context), 0);
      EXPECT_EQ(context.word[0].i, 1);
      EXPECT_EQ(context.word[4].i, 0);
      float ambient[3] = {};
      geGetCameraAmbientColor(DISPLAY::GetCamera(), ambient);
      EXPECT_EQ(std::vector<float>(ambient, ambient + 3), (std::vector<float>{0.3f, 0.3f, 0.35f}));
    }
  }
  EXPECT_EQ(DISPLAY::GetSunLight(), sun);
  float ambient[3] = {};
  geGetCameraAmbientColor(DISPLAY::GetCamera(), ambient);
  EXPECT_EQ(std::vector<float>(ambient, ambient + 3), std::vector<float>(display_ambient, display_ambient + 3));
}

TEST_F(WorldMapTest, TheGlobeKeepsItsLookThroughTheDisplayModeKey) {
  for (const char* device : {"1002", "1000"}) {
    SCOPED_TRACE(device);
    Varnel built(true);
    Tcl_Interp* interp = nullptr;
    ASSERT_NO_FATAL_FAILURE(AcquireGlobeDisplay(device, built, interp));
    const bool direct3d = std::string(device) == "1000";
    ASSERT_EQ(DISPLAY::IsHardware(), direct3d);
    if (direct3d) ASSERT_NE(DISPLAY::GetSunLight(), nullptr);
    ExpectTheGlobesLookThroughTheModeKey(screen_window_, &listener_, direct3d);
    DISPLAY::Release();
    tcl::DeleteInterp(interp);
  }
}

}  // namespace
