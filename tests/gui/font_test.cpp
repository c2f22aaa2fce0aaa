/*
 * Checks how FONT turns a base size and the screen scale into platform fonts, and how it measures,
 * fits and breaks text in GUI units. The FontTest cases use a fixed font 10 pixels wide per
 * character, so their expected numbers can be worked out by hand; the FontFallbackTest cases load
 * real font files. Handles are made per style when first asked for and stay until the pixel size
 * or the face changes. The screen scale and the font directory outlive a single test, so the tests
 * set them explicitly.
 */
#include "gui/font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/widget.h"
#include "pixel_fixture.h"
#include "platform/font.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using gui_test::FixedFont;
using gui_test::UseFixedFont;

// The member keeps the fixed font in use from before SetUp until after TearDown, and so for the
// whole life of the fonts a test makes.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override { GuiSetScreenScale(1.0, 1.0); }
  void TearDown() override {
    GuiSetScreenScale(1.0, 1.0);
    // The fonts are locals of the test bodies and are gone by now, so a count above zero means one
    // was not unregistered.
    EXPECT_EQ(FONT::Count(), 0);
  }
  UseFixedFont fixed_;
};

TEST_F(FontTest, PixelSizeFollowsTheVerticalScaleAndMetricsRoundUp) {
  // The scales differ on purpose: 12 x 1.25 = 15 shows that the size follows the vertical one.
  GuiSetScreenScale(1.0, 1.25);
  FONT font("Arial", 12, kFontKindGdi);
  EXPECT_EQ(font.GetPixelSize(), 15);
  EXPECT_EQ(font.GetBaseSize(), 12);
  ASSERT_NE(font.GetGdiFont(0), nullptr);
  EXPECT_EQ(FixedFont::LastRequest().pixel_height, 15) << "made at the pixel size";
  EXPECT_EQ(FixedFont::LastRequest().face, "Arial");
  EXPECT_EQ(font.AscentPixels(), 12);
  EXPECT_EQ(font.GetAscent(), 10) << "12 / 1.25 = 9.6, rounded up";
  EXPECT_EQ(font.GetDescent(), 3) << "3 / 1.25 = 2.4";
  EXPECT_EQ(font.GetLeading(), 1);
  EXPECT_EQ(FONT::Count(), 1);
}

TEST_F(FontTest, StylesAreMadeOnFirstUseFromTheLowThreeBits) {
  FONT font("Arial", 12, kFontKindGdi);
  EXPECT_FALSE(font.HasHandle(1));
  // 9 is 8 + 1, and only the low three bits count, so this is style 1, bold. Style 6 below sets
  // the other two bits, italic and underline.
  platform::Font* bold = font.GetGdiFont(9);
  ASSERT_NE(bold, nullptr);
  EXPECT_TRUE(FixedFont::LastRequest().bold);
  EXPECT_FALSE(FixedFont::LastRequest().italic);
  EXPECT_EQ(font.GetGdiFont(1), bold) << "style 9 is style 1";
  font.GetGdiFont(6);
  EXPECT_TRUE(FixedFont::LastRequest().italic && FixedFont::LastRequest().underline);
  // Fonts of other kinds have no handles and measure nothing.
  FONT other("Arial", 12, 1);
  EXPECT_EQ(other.GetGdiFont(0), nullptr);
  EXPECT_EQ(other.GetTextureFont(0), nullptr);
  EXPECT_EQ(other.GetTextWidth("abc", 3, 0), 0);
}

TEST_F(FontTest, PointSizeFaceAndRescaleReleaseHandlesOnlyWhenTheSizeChanges) {
  GuiSetScreenScale(0.5, 0.5);
  FONT font("Arial", 12, kFontKindGdi);
  ASSERT_EQ(font.GetPixelSize(), 6);
  platform::Font* before = font.GetGdiFont(0);
  font.SetPointSize(11);  // 5.5 + 0.5: still 6
  EXPECT_EQ(font.GetGdiFont(0), before) << "the handles stay";
  EXPECT_EQ(font.GetBaseSize(), 11);
  // Takes the new scale itself, not a factor on the old one: 11 x 1.0 = 11. Starting from the
  // rounded 6 pixels would lose the real size.
  FONT::RescaleAll(1.0, 1.0);
  EXPECT_EQ(font.GetPixelSize(), 11) << "the recorded base size is used";
  EXPECT_FALSE(font.HasHandle(1));
  const int made = FixedFont::Made();
  static const char same[] = "Arial";
  font.SetFace(same);  // the same bytes: nothing happens
  EXPECT_EQ(FixedFont::Made(), made);
  font.SetFace("Courier New");
  // No handle is asked for after SetFace, so the request seen here was made by SetFace itself.
  EXPECT_EQ(FixedFont::LastRequest().face, "Courier New");
  EXPECT_EQ(FixedFont::Made(), made + 1);
}

TEST_F(FontTest, MeasuringConvertsPixelsToGuiUnits) {
  GuiSetScreenScale(1.5, 1.0);
  FONT font("Arial", 12, kFontKindGdi);
  // Widths are rounded up, so a box of the reported width is not narrower than the text.
  EXPECT_EQ(font.GetTextWidth("abc", 3, 0), 20) << "30 pixels / 1.5";
  EXPECT_EQ(font.GetTextWidth("abcd", -1, 0), 27) << "40 / 1.5 = 26.7, up; to the terminating zero";
  EXPECT_EQ(font.FitCount("abcdef", 20, 6, 0), 3) << "20 units are 30 pixels";
  // 19 x 1.5 = 28.5 pixels, short of the 30 that three characters need.
  EXPECT_EQ(font.FitCount("abcdef", 19, 6, 0), 2) << "28 pixels";
  EXPECT_EQ(font.FitCount("abcdef", 100, 6, 0), 6);
  EXPECT_EQ(font.FitCount("abcdef", -5, 6, 0), 0);
}

TEST_F(FontTest, CharIndexAtXFindsTheNearestCaret) {
  FONT font("Arial", 12, kFontKindGdi);
  // The carets of "abcd" stand at 0, 10, 20, 30 and 40. Positions outside the text go to the
  // nearer end, so -5 gives 0 and 100 gives 4.
  struct Case {
    int x;
    int index;
  } cases[] = {
      {-5, 0}, {0, 0}, {4, 0}, {6, 1}, {14, 1}, {16, 2},
      {15, 1},   // halfway between carets 1 and 2: the lower index
      {35, 4},   // halfway between caret 3 and the end: the end is examined first
      {34, 3}, {100, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(font.CharIndexAtX("abcd", c.x, 4, 0), c.index) << c.x;
  EXPECT_EQ(font.CharIndexAtX("", 7, 0, 0), 0);
}

TEST_F(FontTest, LineBreakFindsTheLastBreakOpportunity) {
  FONT font("Arial", 12, kFontKindGdi);
  // The result is the number of characters on the line, 0 when there is no place to break and
  // force is off. At 10 pixels a character, "abcdefghij" meets the limit of 80 with its eighth
  // letter, so a forced break keeps 7. The literal with \xA0 is split in two because the escape
  // would otherwise take the hex digits that follow it as its own.
  struct Case {
    const char* text;
    int width;
    bool force;
    int result;
  } cases[] = {
      {"abcde fghij", 80, false, 6},   // the limit is reached at "g": the first word and its space
      {"abcdefghij", 80, true, 7},     // no break opportunity: the line breaks before the eighth letter
      {"abcdefghij", 80, false, 0},
      {"ab\ncd", 1000, false, 3},      // a line feed ends the line after it
      {"ab\rcd", 1000, false, 3},
      {"ab-cdefgh", 50, false, 3},     // after the hyphen
      {"ab\xA0" "cdefgh", 50, false, 0},  // a non-breaking space is none
      {"abc", 100, false, 3},          // everything fits
      {"abcde", 50, false, 5},         // the last character meets the limit exactly
      {"abcd    efg", 50, false, 5},   // spaces hang past the edge
      {"ab cd", 25, true, 2},          // the space does not fit: forced before it
      {"abc", -10, true, 0},
  };
  for (const Case& c : cases) {
    const int length = static_cast<int>(std::string(c.text).size());
    EXPECT_EQ(font.LineBreak(c.text, c.width, length, 0, c.force), c.result) << c.text << " in " << c.width;
  }
}

TEST(FontFallbackTest, AFaceThatCannotBeMadeIsReplacedAndLogged) {
  // These tests have no fixture, so they set the scale themselves.
  GuiSetScreenScale(1.0, 1.0);
  // A folder of the test's own: test programs run side by side never share its files.
  test_support::TempWorkingFolder temp;
  const std::string folder = temp.Root();
  // Puts a single face in the folder, so "Courier New" cannot be found but a substitute can.
  // Without an error code argument, copy_file throws if the source is missing, which fails the
  // test.
  std::filesystem::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                             folder + "/LiberationSans-Regular.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  platform::set_font_directory(folder);
  {
    // The block ends the font and the capture before the file is removed, so the next block starts
    // with a new font and an empty log.
    test_support::LogCapture log;
    FONT font("Courier New", 12, kFontKindGdi);
    EXPECT_NE(font.GetGdiFont(0), nullptr);
    EXPECT_GT(font.GetTextWidth("abc", 3, 0), 0);
    EXPECT_TRUE(log.Contains("Cannot find font resource \"Courier New\"; the standard face is used"));
  }
  std::filesystem::remove(folder + "/LiberationSans-Regular.ttf");
  {
    // No face at all: nothing throws, measuring answers nothing.
    test_support::LogCapture log;
    FONT font("Arial", 12, kFontKindGdi);
    EXPECT_EQ(font.GetGdiFont(0), nullptr);
    EXPECT_EQ(font.GetTextWidth("abc", 3, 0), 0);
    EXPECT_EQ(font.GetAscent(), 0);
    // With nothing to measure, the whole text counts as one line, even with a narrow width and
    // force on. A caller that advances by the result still reaches the end.
    EXPECT_EQ(font.LineBreak("abc def", 10, 7, 0, true), 7);
    EXPECT_TRUE(log.Contains("Cannot find font resource \"Arial\"; no face can be made"));
  }
  platform::set_font_directory("");
}

TEST(FontFallbackTest, LiberationMeasuresLikeItsOwnGlyphs) {
  GuiSetScreenScale(1.0, 1.0);
  FONT font("Arial", 12, kFontKindGdi);
  platform::Font* face = font.GetGdiFont(0);
  ASSERT_NE(face, nullptr);
  // At scale 1.0 units and pixels are the same, so the width must match the platform font's own
  // with no rounding.
  EXPECT_EQ(font.GetTextWidth("Hello", 5, 0), face->text_width("Hello", 5));
  FONT big("Arial", 24, kFontKindGdi);
  EXPECT_GT(big.GetTextWidth("Bold text", 9, 1), big.GetTextWidth("Bold text", 9, 0)) << "bold is wider";
  EXPECT_EQ(font.GetAscent(), 11);
}

}  // namespace
