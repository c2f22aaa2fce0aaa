// The art scroll bar: drawn from its sheet and scheme by part and state, and its margins.
#include "korvan_client/ui/ui_scroll_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "gui/window.h"
#include "korvan_client/screen_fixture.h"

namespace {

// The sheet's bands (rows of the vertical layout) and a colour per band and state column.
struct BAND {
  int y, height;
};
// The bands stack without a gap, each y being the sum of the heights before it, and the last ends
// at 25 + 3 = 28, the sheet's height.
constexpr BAND kFirstArrow{0, 8}, kSecondArrow{8, 8}, kTrackTop{16, 3}, kTrackBottom{19, 3}, kThumbTop{22, 3},
    kThumbBottom{25, 3};
// Every band and state gets its own colour, and none is the 0 that DrawBar clears to: kThumbTop in
// state 9 gives 0x401609.
constexpr uint32_t Sheet(const BAND& band, int state) {
  return 0x400000u + static_cast<uint32_t>(band.y) * 0x100u + static_cast<uint32_t>(state);
}

class ScrollListTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    sheet_.reset(Port()->NewPixelMap(27, 28, false, 0));
    std::unique_ptr<DRAW_PORT> p(sheet_->NewDrawPort(RECT{0, 0, 27, 28}));
    // A state is also the x of its 9-wide column, so three states fill the 27-wide sheet.
    for (const BAND& band : {kFirstArrow, kSecondArrow, kTrackTop, kTrackBottom, kThumbTop, kThumbBottom})
      for (int state : {0, 9, 18}) {
        p->SetForeColor(Sheet(band, state));
        p->FillRect(state, band.y, 9, band.height);
      }
    window_ = new WINDOW(Port(), RECT{0, 0, 640, 480}, nullptr, 0);
    window_->SetVisible(true, false);
  }
  void TearDown() override {
    // The window goes before the base fixture whose port it was made with. The sheet is a member,
    // so it outlives the window and the bars that point to it.
    delete window_;
    ScreenTest::TearDown();
  }
  UI_ScrollList* Bar(const RECT& frame, const SCROLL_MARGINS& margins = {}) {
    // The bar gets a plain pointer to the sheet, which sheet_ still owns. The cast is unchecked,
    // so the port must really make renderer pixel maps.
    return new UI_ScrollList(window_, frame, margins, static_cast<CRendererPixelMap*>(sheet_.get()),
                             kScrollListScheme, 1, nullptr, 0);
  }
  uint32_t At(int x, int y) { return screen_->pixel(x, y) & 0xFFFFFF; }
  // Clearing first means a pixel that reads 0 was left alone by this draw, and nothing from an
  // earlier draw can satisfy a check.
  void DrawBar(UI_ScrollList* bar) {
    Port()->SetForeColor(0);
    Port()->FillRect(0, 0, 640, 480);
    bar->Draw(Port(), RECT{0, 0, 640, 480});
  }
  std::unique_ptr<PIXEL_MAP> sheet_;
  WINDOW* window_ = nullptr;
};

TEST_F(ScrollListTest, ArrowsTrackAndThumbComeFromTheSheetAndTheScheme) {
  UI_ScrollList* bar = Bar(RECT{100, 100, 9, 60});
  bar->SetScrollRange(0, 100, 50, false, false);
  // 50 is the last position, 100 - 50. The thumb can travel 42 - 21 = 21, so it starts at 109 + 21
  // = 130.
  bar->SetScrollPos(50, false, false);
  DrawBar(bar);
  // Arrows: 9 by 8 at the top and one below the top of the bottom 9-unit cell.
  EXPECT_EQ(At(104, 100), Sheet(kFirstArrow, 0));
  EXPECT_EQ(At(104, 107), Sheet(kFirstArrow, 0));
  // The bottom cell is 151 .. 159 and the arrow is 8 high, so it starts at 152.
  EXPECT_EQ(At(104, 152), Sheet(kSecondArrow, 0));
  EXPECT_EQ(At(104, 159), Sheet(kSecondArrow, 0));
  // The track (109 .. 150): caps, edges in the track colour, the middle left alone.
  EXPECT_EQ(At(104, 109), Sheet(kTrackTop, 0));
  // Row 115 lies below the track's top cap (109 .. 111) and above the thumb, so only the track
  // shows.
  EXPECT_EQ(At(100, 115), 0x1A5D3Bu);
  EXPECT_EQ(At(108, 115), 0x1A5D3Bu);
  EXPECT_EQ(At(104, 115), 0u);
  // The thumb: 21 long (42 x 50 / 100), at the end of the track: 130 .. 150.
  EXPECT_EQ(At(104, 130), Sheet(kThumbTop, 0));
  EXPECT_EQ(At(104, 150), Sheet(kThumbBottom, 0));
  EXPECT_EQ(At(100, 140), 0x00794Fu);
  EXPECT_EQ(At(104, 140), 0x003422u);
  EXPECT_EQ(At(101, 133), 0x003422u) << "the fill starts 3 in from the cap end, 1 in from the side";
  EXPECT_EQ(At(104, 132), Sheet(kThumbTop, 0));
}

TEST_F(ScrollListTest, AShortThumbIsItsTwoCapsAndADisabledBarHasNone) {
  UI_ScrollList* bar = Bar(RECT{100, 100, 9, 60});
  // In proportion the thumb would be 42 x 10 / 1000, under 1, so the two 3-high caps set its
  // length. With no position set it sits at the track's start, 109 .. 114.
  bar->SetScrollRange(0, 1000, 10, false, false);
  DrawBar(bar);
  // The thumb is 6 long: caps only, no edges or fill.
  EXPECT_EQ(At(104, 109), Sheet(kThumbTop, 0));
  EXPECT_EQ(At(104, 112), Sheet(kThumbBottom, 0));
  EXPECT_EQ(At(104, 148), Sheet(kTrackBottom, 0));
  for (int y = 100; y < 160; ++y)
    for (int x = 100; x < 109; ++x) ASSERT_NE(At(x, y), 0x003422u) << x << "," << y;
  bar->SetEnabled(false, false);
  DrawBar(bar);
  EXPECT_EQ(At(104, 109), Sheet(kTrackTop, 0)) << "no thumb over the track's cap";
}

TEST_F(ScrollListTest, APointInAMarginIsOutsideTheBarForThePointerAndTheClassifier) {
  // The margins leave rows 105 .. 154 live: 102 and 157 fall outside, 106 inside.
  UI_ScrollList* bar = Bar(RECT{100, 100, 9, 60}, SCROLL_MARGINS{0, 5, 0, 5});
  bar->SetScrollRange(0, 100, 50, false, false);
  EXPECT_EQ(bar->WidgetAtPoint(POINT{104, 102}), nullptr);
  EXPECT_EQ(bar->WidgetAtPoint(POINT{104, 157}), nullptr);
  EXPECT_EQ(bar->WidgetAtPoint(POINT{104, 106}), bar);
  int32_t grab = 0;
  EXPECT_EQ(bar->HitPart(POINT{104, 102}, &grab), SCROLL_BAR::kPartNone);
  EXPECT_EQ(bar->HitPart(POINT{104, 106}, &grab), SCROLL_BAR::kPartFirstArrow) << "the arrow starts at the margin";
  EXPECT_EQ(bar->GetFrame(), (RECT{100, 100, 9, 60})) << "the frame is put back";
  bar->SetVisible(false, false);
  EXPECT_EQ(bar->WidgetAtPoint(POINT{104, 106}), nullptr);
}

TEST_F(ScrollListTest, ThePositionIsPrintedOnTheThumbOnlyWhenAsked) {
  FONT font("Arial", 9, kFontKindGdi);
  InterfaceFonts().arial9 = &font;
  UI_ScrollList* bar = Bar(RECT{100, 100, 9, 120});
  bar->SetScrollRange(0, 100, 50, false, false);
  bar->SetScrollPos(37, false, false);
  // Counts exact matches of the number's colour, so the check doesn't depend on glyph shapes.
  auto number_pixels = [&] {
    int n = 0;
    for (int y = 100; y < 220; ++y)
      for (int x = 100; x < 109; ++x) n += At(x, y) == 0x04ED9Fu;
    return n;
  };
  DrawBar(bar);
  EXPECT_EQ(number_pixels(), 0);
  bar->SetShowNumber(true);
  DrawBar(bar);
  EXPECT_GT(number_pixels(), 0);
  // The shared font table points at a local font, so it is cleared before that font goes out of
  // scope.
  InterfaceFonts().arial9 = nullptr;
}

}  // namespace
