// The world map's teleport information box: over a resolved camp whose nerve center is linked, it
// lists the units parked in the transport matrix's paddock, counts them and adds their bulk to the
// transport bulk; without a resolved camp or a linked nerve center there is no box.
#include <gtest/gtest.h>

#include "korvan_client/objects/object_list.h"
#include "korvan_client/simulation/links/world_data.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

class TeleportInfoTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    WORLD_DATA::Init();
    REGION_SUMMARY open;
    open.sector = 1;
    open.shares[0] = 100;
    open.flag = 1;
    WORLD_DATA::OnSectorData({open});
    WORLD_DATA::OnRegionList({});
  }
  void TearDown() override {
    delete view_;
    WORLD_DATA::Release();
    ObjectScreenTest::TearDown();
  }
  // The window at level 2 with a camp held, switched to its teleport data.
  void ShowTeleportData() {
    view_ = new WorldView(window_, RECT{447, 0, 193, 360}, nullptr, 0);
    view_->Refresh();
    view_->SetLevel(2, true);
    REGION_RECORD record;
    record.region_number = 2601;
    record.camp_number = 2601;
    record.corporation = 2;
    record.owner = "Ann";
    WIDGET_EVENT event;
    event.code = WORLD_DATA::kEventRecord;
    event.value = reinterpret_cast<intptr_t>(&record);
    view_->OnListenerEvent(&event);
    view_->SetDataMode(true);
  }
  // A camp with its nerve center and a finished transport matrix holding two rovers of bulk 3 and 4.
  KV_REGION* CampWithParkedRovers() {
    KV_REGION* region = Region(7);
    KV_BUILDING* nerve = Building(10, 500);
    KV_BUILDING* matrix = Building(11, 501);
    region->nerve_center = KV_REFERENCE(nerve);
    region->transport_matrix = KV_REFERENCE(matrix);
    for (uint32_t n : {20u, 21u}) {
      KV_JITTER* rover = Item(OBJECT_TYPE_ROVER, n, 502);
      rover->bulk = static_cast<uint8_t>(n - 17);
      matrix->_paddock_objects.Insert(KV_REFERENCE(rover));
    }
    return region;
  }
  WorldView* view_ = nullptr;
};

TEST_F(TeleportInfoTest, TheBoxListsTheParkedRoversAndCountsTheirBulk) {
  CampWithParkedRovers();
  ShowTeleportData();
  auto* box = dynamic_cast<UI_ObjectList*>(view_->GetTeleportInfo());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(box->Panels().size(), 2u);
  EXPECT_EQ(view_->GetRoversInPaddock(), 2);
  EXPECT_EQ(paddock_bulk, 7);
  EXPECT_EQ(box->GetFrame(), (RECT{13, 216, 156, 314 - 220})) << "the camp area moves down for the box";
  // Back to camp data only hides it; a second switch keeps the same box and counts.
  view_->SetDataMode(false);
  EXPECT_FALSE(box->IsVisible());
  view_->SetDataMode(true);
  EXPECT_EQ(view_->GetTeleportInfo(), box);
  EXPECT_EQ(view_->GetRoversInPaddock(), 2);
  view_->CloseTeleportInfo();
  EXPECT_EQ(view_->GetTeleportInfo(), nullptr);
  EXPECT_EQ(view_->GetRoversInPaddock(), 0);
}

TEST_F(TeleportInfoTest, NoBoxWithoutAResolvedCampOrItsNerveCenter) {
  KV_REGION* region = CampWithParkedRovers();
  region->nerve_center = KV_REFERENCE();
  ShowTeleportData();
  EXPECT_EQ(view_->GetTeleportInfo(), nullptr) << "no linked nerve center";
  EXPECT_EQ(view_->GetRoversInPaddock(), 0);
  delete view_;
  view_ = nullptr;

  region = CampWithParkedRovers();
  region->SetState(KV_OBJECT_BASE::kUnresolved);
  ShowTeleportData();
  EXPECT_EQ(view_->GetTeleportInfo(), nullptr) << "an unresolved camp";
  EXPECT_EQ(paddock_bulk, 0);
}

}  // namespace
