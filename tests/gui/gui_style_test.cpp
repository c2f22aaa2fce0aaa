// The style classes on a real pixel map: the framed style's label, the outline style's border by
// state with nothing filled, and the content rectangles of the outline and margin styles.
#include "gui/gui_style.h"

#include <gtest/gtest.h>

#include "gui/interface_fonts.h"
#include "standard_widget_fixture.h"

namespace {

using namespace gui_test;

class StyleTest : public StandardWidgetTest {
 protected:
  void TearDown() override {
    InterfaceFonts().arial12 = nullptr;
    StandardWidgetTest::TearDown();
  }
};

TEST_F(StyleTest, TheOutlineBorderFollowsHoverBeforeSelectedAndFillsNothing) {
  OUTLINE_STYLE style(0, 0, 0, 0, 0xFFFFFF, 0xFF0000, 0x0000FF, 2);
  struct Case {
    int32_t state;
    uint32_t border;
  };
  for (const Case& c : {Case{0, 0x0000FF}, Case{kStyleSelected, 0xFF0000}, Case{kStyleHover, 0xFFFFFF},
                        Case{kStyleHover | kStyleSelected, 0xFFFFFF}, Case{kStyleDisabled, 0x0000FF}}) {
    Paint(RECT{0, 0, 100, 100}, 0x00FF00);
    style.DrawState(port_.get(), RECT{10, 10, 40, 30}, 0, c.state);
    EXPECT_EQ(Pixel(11, 20), Px(c.border)) << "state " << c.state;
    EXPECT_EQ(Pixel(48, 38), Px(c.border));
    EXPECT_EQ(Pixel(12, 20), Px(0x00FF00)) << "a border 2 wide, nothing filled";
    style.DrawLabel(port_.get(), RECT{10, 10, 40, 30}, "x", 1, c.state);
    EXPECT_EQ(Pixel(30, 25), Px(0x00FF00)) << "a label draws the border only";
  }
  RECT content;
  style.GetContentRect(content, RECT{10, 10, 40, 30});
  EXPECT_EQ(content, (RECT{12, 12, 36, 26}));
  MARGIN_STYLE margins(0, 0, 0, 0, 5, 3);
  margins.GetContentRect(content, RECT{10, 10, 40, 30});
  EXPECT_EQ(content, (RECT{15, 13, 30, 24}));
}

TEST_F(StyleTest, AFramedLabelIsDrawnCentredInDarkBlueWithTheInterfaceFont) {
  FRAMED_STYLE& style = StateStyle();
  style.DrawLabel(port_.get(), RECT{10, 10, 100, 30}, "ab", -1, 0);
  EXPECT_EQ(Pixel(59, 24), Px(0x0000FF)) << "without the interface font only the frame is drawn";
  InterfaceFonts().arial12 = font_.get();
  style.DrawLabel(port_.get(), RECT{10, 10, 100, 30}, "ab", -1, kStyleSelected);
  // Two characters of 10 pixels centred in 100: from x 50 to 70, each 8 pixels filled.
  const int top = 10 + (30 - line_) / 2;
  EXPECT_EQ(Pixel(51, top + 1), Px(0x0000DE));
  EXPECT_EQ(Pixel(61, top + 1), Px(0x0000DE));
  EXPECT_EQ(Pixel(45, top + 1), Px(0xFF0000)) << "the selected fill around the text";
}

}  // namespace
