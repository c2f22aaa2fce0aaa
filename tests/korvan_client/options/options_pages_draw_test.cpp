// The settings pages as the options window draws them, in the display's fonts, read back from
// each page's own picture (which is copied to the screen with black as its see-through colour):
// the controls page's sensitivity words read whole between the slider and the key list, none on
// another; the Inverse Mouse label stands whole before its box; the section bars' black titles
// stay black instead of letting the game behind show through.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "korvan_client/options/controls_options.h"
#include "korvan_client/options/options_window.h"
#include "korvan_client/screen_fixture.h"
#include "korvan_client/ui/key_bindings.h"
#include "platform/surface.h"

namespace {

// The page's text colour.
constexpr uint32_t kText = 0x02BB88;

struct Box {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // inclusive
  bool Empty() const { return right < left; }
  void Add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  bool Meets(const Box& o) const {
    return !Empty() && !o.Empty() && left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
  }
};

class OptionsPagesDraw : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    fonts_ = InterfaceFonts();
    for (int size : {9, 10, 11, 12, 14}) owned_.push_back(std::make_unique<FONT>("Arial", size, kFontKindGdi));
    InterfaceFonts().arial9 = owned_[0].get();
    InterfaceFonts().arial10 = owned_[1].get();
    InterfaceFonts().arial11 = owned_[2].get();
    InterfaceFonts().arial12 = owned_[3].get();
    InterfaceFonts().arial14 = owned_[4].get();
    // No actions listed: the key list below the slider stays empty, so any text there is the
    // slider's.
    KEY_BINDINGS::ClearCommandTables();
    window_ = new OPTIONS_WINDOW(nullptr);
    options_window = window_;
    window_->Enter(true);
    window_->SwitchPage(kOptionControls);
    page_ = dynamic_cast<CONTROLS_OPTIONS*>(window_->GetCurrentPage());
  }
  // The page of the id, shown and drawn into its own picture.
  platform::Surface* DrawnPage(int id) {
    window_->SwitchPage(id);
    FramedDialog* page = window_->GetCurrentPage();
    if (!page) return nullptr;
    page->InvalidateSelf();
    page->Repaint();
    auto* picture = dynamic_cast<CRendererPixelMap*>(page->GetPixelMap());
    return picture ? picture->GetSurface() : nullptr;
  }
  void TearDown() override {
    window_->Exit();
    GuiDeletePending();
    delete window_;
    options_window = nullptr;
    InterfaceFonts() = fonts_;
    owned_.clear();
    ScreenTest::TearDown();
  }
  // The page drawn into its own picture, in page units.
  platform::Surface* Drawn() { return DrawnPage(kOptionControls); }
  // The text-coloured pixels of the area, as a box, with their count.
  static Box Ink(platform::Surface* s, int x0, int y0, int x1, int y1, int* count = nullptr) {
    Box b;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((s->pixel(x, y) & 0xFFFFFF) == kText) b.Add(x, y), ++n;
    if (count) *count = n;
    return b;
  }

  INTERFACE_FONTS fonts_;
  std::vector<std::unique_ptr<FONT>> owned_;
  OPTIONS_WINDOW* window_ = nullptr;
  CONTROLS_OPTIONS* page_ = nullptr;
};

// The slider lies at {53, 53, 163, 9} and the key list starts at y 84. Below the slider, "Low"
// starts 11 units in from its left end and "High" ends 11 units in from its right end; "Mouse
// Sensitivity" is centred across it. All three lie whole in the 22 rows between the slider and
// the list, and the label keeps clear of both words.
TEST_F(OptionsPagesDraw, TheSensitivityWordsReadWholeBetweenTheSliderAndTheList) {
  ASSERT_NE(page_, nullptr);
  platform::Surface* s = Drawn();
  ASSERT_NE(s, nullptr);
  const int slider_left = 53, slider_right = 53 + 163, slider_bottom = 53 + 9, list_top = 84;
  const Box all = Ink(s, slider_left, slider_bottom, slider_right, list_top + 30);
  ASSERT_FALSE(all.Empty()) << "no words under the slider";
  EXPECT_GE(all.top, slider_bottom);
  EXPECT_LT(all.bottom, list_top) << "the words run into the key list";
  // The words, told apart by where they lie: "Low" and "High" in the slider's outer fifths,
  // the label in its middle.
  const int fifth = 163 / 5;
  const Box low = Ink(s, slider_left, slider_bottom, slider_left + fifth, list_top);
  const Box high = Ink(s, slider_right - fifth, slider_bottom, slider_right, list_top);
  const Box label = Ink(s, slider_left + fifth, slider_bottom, slider_right - fifth, list_top);
  ASSERT_FALSE(low.Empty());
  ASSERT_FALSE(high.Empty());
  ASSERT_FALSE(label.Empty());
  EXPECT_GE(low.left, slider_left + 11);
  EXPECT_LE(high.right, slider_right - 11);
  // Each word's ink is whole where it was looked for: a word running over a fifth's edge would
  // have been cut in two by these areas.
  EXPECT_LT(low.right, slider_left + fifth - 1);
  EXPECT_GT(high.left, slider_right - fifth);
  EXPECT_GT(label.left, slider_left + fifth) << "the label reaches Low's part of the slider";
  EXPECT_LT(label.right, slider_right - fifth - 1) << "the label reaches High's part of the slider";
  EXPECT_NEAR((label.left + label.right) / 2.0, slider_left + 163 / 2.0, 2.0) << "centred across the slider";
  EXPECT_GT(label.top, low.top) << "the label lies below the words at the slider's ends";
  EXPECT_FALSE(label.Meets(low));
  EXPECT_FALSE(label.Meets(high));
}

// The check button {250, 60, 130, 21} has its box at {320, 60, 20, 17}: the label beside the box
// fits the 70 units before it, drawn whole from the button's left edge.
TEST_F(OptionsPagesDraw, TheInverseMouseLabelStandsWholeBeforeItsBox) {
  ASSERT_NE(page_, nullptr);
  platform::Surface* s = Drawn();
  ASSERT_NE(s, nullptr);
  int before = 0, beyond = 0;
  const Box label = Ink(s, 240, 60, 320, 81, &before);
  Ink(s, 320, 60, 380, 81, &beyond);
  ASSERT_FALSE(label.Empty()) << "no label";
  EXPECT_GE(label.left, 250);
  EXPECT_LT(label.right, 320 - 1) << "the label runs into its box";
  EXPECT_EQ(beyond, 0) << "label pixels under or past the box";
}

// The section bars, 11 units high from x 30 across the page less 30 on each side: the audio
// page's four blue ones and the video page's green "Graphics Quality" bar carry black titles. A
// title is drawn (pixels of neither the bar's colour nor any other) and none of its pixels is
// the pure black the copy to the screen leaves see-through.
TEST_F(OptionsPagesDraw, SectionTitlesStayBlackOnTheirBars) {
  const struct {
    int page, y;
    uint32_t bar;
  } bars[] = {{kOptionAudio, 76, 0x375D92}, {kOptionAudio, 127, 0x375D92}, {kOptionAudio, 179, 0x375D92},
              {kOptionAudio, 230, 0x375D92}, {kOptionVideo, 53, 0x00FF00}};
  for (const auto& b : bars) {
    platform::Surface* s = DrawnPage(b.page);
    ASSERT_NE(s, nullptr);
    int bar = 0, dark = 0, clear = 0;
    for (int y = b.y; y < b.y + 11; ++y)
      for (int x = 30; x < 411 - 30; ++x) {
        const uint32_t c = s->pixel(x, y) & 0xFFFFFF;
        bar += c == b.bar;
        clear += c == 0;
        const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), bl = static_cast<int>(c & 0xFF);
        dark += c != 0 && r < 0x20 && g < 0x20 && bl < 0x20;
      }
    EXPECT_GT(bar, 351 * 11 / 2) << "the bar at " << b.y;
    EXPECT_GT(dark, 20) << "no black title on the bar at " << b.y;
    EXPECT_EQ(clear, 0) << "title pixels the copy to the screen lets the game show through, bar at " << b.y;
  }
}

}  // namespace
