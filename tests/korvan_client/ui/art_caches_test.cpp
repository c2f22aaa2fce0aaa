// The shared PDA art's count, and TileBitmap laying an image on a grid anchored anywhere.
#include "korvan_client/ui/art_caches.h"

#include <gtest/gtest.h>

#include "gui/standard_widget_fixture.h"

namespace {

using namespace gui_test;

TEST(PdaArt, OnlyTheFirstAcquireLoadsAndOnlyTheLastReleaseUnloads) {
  AcquirePdaArt();
  AcquirePdaArt();
  EXPECT_EQ(PdaArtCount(), 2);
  ReleasePdaArt();
  EXPECT_EQ(PdaArtCount(), 1);
  ReleasePdaArt();
  EXPECT_EQ(PdaArtCount(), 0);
  EXPECT_EQ(GetPdaArt().slider, nullptr);
}

class TileBitmapTest : public StandardWidgetTest {};

TEST_F(TileBitmapTest, TilesFromAFarAnchorCoverTheAreaAndTheClipIsKept) {
  // A 10 by 10 tile: red with a green top-left pixel, so the grid's phase shows.
  std::unique_ptr<PIXEL_MAP> tile = Picture(10, 10, {{{0, 0, 10, 10}, 0xFF0000}, {{0, 0, 1, 1}, 0x00FF00}});
  for (POINT anchor : {POINT{503, 507}, POINT{-497, -493}, POINT{23, 27}}) {
    Paint(RECT{0, 0, 100, 100}, 0);
    port_->SetClip(RECT{0, 0, 640, 480});
    const RECT clip = port_->GetClip();
    TileBitmap(tile.get(), anchor, port_.get(), RECT{20, 20, 35, 25});
    EXPECT_EQ(port_->GetClip(), clip);
    for (int y = 20; y < 45; ++y)
      for (int x = 20; x < 55; ++x) {
        const bool corner = (x - 3) % 10 == 0 && (y - 7) % 10 == 0;
        ASSERT_EQ(Pixel(x, y), Px(corner ? 0x00FF00 : 0xFF0000)) << x << "," << y << " anchor " << anchor.x;
      }
    EXPECT_EQ(Pixel(19, 30), Px(0)) << "nothing outside the area";
    EXPECT_EQ(Pixel(55, 30), Px(0));
  }
}

}  // namespace
