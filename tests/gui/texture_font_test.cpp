// Fonts of the texture kind: the engine's texture fonts behind the interface's FONT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_material.h"
#include "engine/ge_texture_font.h"
#include "engine/software_view.h"
#include "gui/font.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "pixel_fixture.h"
#include "support/log_capture.h"

namespace {

using gui_test::FixedFont;
using gui_test::PixelTest;
using gui_test::UseFixedFont;

// What the display's hooks were told.
std::vector<geFont*> g_added;
std::vector<geFont*> g_removed;
std::vector<int32_t> g_flags;

class TextureFontKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geInitialize(nullptr), kGeNoError);
    GuiSetScreenScale(1.0, 1.0);
    g_added.clear();
    g_removed.clear();
    g_flags.clear();
    GuiSetTextureFontHooks(
        [](geFont* font, int32_t flag) {
          g_added.push_back(font);
          g_flags.push_back(flag);
        },
        [](geFont* font) { g_removed.push_back(font); });
  }
  void TearDown() override {
    GuiSetTextureFontHooks(nullptr, nullptr);
    GuiSetScreenScale(1.0, 1.0);
    EXPECT_EQ(FONT::Count(), 0);
    EXPECT_EQ(geTerminate(), kGeNoError);
  }
  UseFixedFont fixed_;
};

TEST_F(TextureFontKindTest, MadeAtThePointSizeAndHandedToTheRenderers) {
  GuiSetScreenScale(1.0, 1.25);
  {
    FONT font("Arial", 12, kFontKindTexture);
    EXPECT_EQ(font.GetPixelSize(), 15);
    // The metrics made style 0 before the scale was known; the new pixel size dropped it.
    ASSERT_EQ(g_added.size(), 2u);
    EXPECT_EQ(g_removed, (std::vector<geFont*>{g_added[0]}));
    g_added.erase(g_added.begin());
    g_flags.erase(g_flags.begin());
    geFont* plain = font.GetTextureFont(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->height, 12) << "texture text does not grow with the window";
    EXPECT_EQ(FixedFont::LastRequest().pixel_height, 12);
    EXPECT_EQ(font.GetGdiFont(0), nullptr);
    // Metrics from the engine font, in GUI units: ascent 9 / 1.25 = 7.2, up.
    EXPECT_EQ(font.GetAscent(), 8);
    EXPECT_EQ(font.GetDescent(), 3);
    EXPECT_EQ(font.GetLeading(), 1);
    geFont* bold = font.GetTextureFont(9);
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(FixedFont::LastRequest().bold) << "style 9 is style 1";
    EXPECT_EQ(font.GetTextureFont(1), bold);
    EXPECT_EQ(g_added, (std::vector<geFont*>{plain, bold}));
    EXPECT_EQ(g_flags, (std::vector<int32_t>{1, 1}));
    // A new window size drops the fonts; they are made again on use.
    FONT::RescaleAll(1.0, 1.0);
    EXPECT_EQ(g_removed.size(), 3u);
    EXPECT_FALSE(font.HasHandle(1));
    EXPECT_TRUE(font.HasHandle(0)) << "the metrics make style 0 again";
  }
  EXPECT_EQ(g_removed.size(), 4u) << "the font's end removes what is left";
}

TEST_F(TextureFontKindTest, MeasuresLikeThePlatformFontsWhereThePartsAgree) {
  // The fixed font's characters are 10 pixels wide in both kinds. Texture fonts measure every
  // character and keep the fractional limit, so the two differ where that shows.
  GuiSetScreenScale(1.5, 1.0);
  FONT gdi("Arial", 12, kFontKindGdi);
  FONT texture("Arial", 12, kFontKindTexture);
  EXPECT_EQ(texture.GetTextWidth("abc", 3, 0), 20) << "30 pixels / 1.5";
  EXPECT_EQ(texture.GetTextWidth("abcd", -1, 0), 27);
  EXPECT_EQ(texture.GetTextWidth("", -1, 0), 0);
  enum Op { kFit, kIndex, kBreak, kForcedBreak };
  struct Case {
    Op op;
    const char* text;
    int32_t width;
    int32_t gdi;
    int32_t texture;
  } cases[] = {
      {kFit, "abcdef", 20, 3, 3},
      {kFit, "abcdef", 19, 2, 2},
      {kFit, "abcdef", 100, 6, 6},
      {kFit, "abcdef", -5, 0, 0},
      {kIndex, "abcd", -5, 0, 0},
      {kIndex, "abcd", 4, 1, 1},    // 6.5 pixels: nearer caret 1 (10) than 0
      {kIndex, "abcd", 10, 1, 1},   // 15 pixels, halfway: the lower index
      {kIndex, "abcd", 11, 2, 2},   // 17 pixels
      {kIndex, "abcd", 100, 4, 4},
      {kBreak, "abcde fghij", 47, 6, 6},
      {kForcedBreak, "abcdefghij", 50, 7, 7},
      {kBreak, "abcdefghij", 50, 0, 0},
      {kBreak, "ab\ncd", 1000, 3, 3},
      {kBreak, "ab-cdefgh", 30, 3, 3},
      {kBreak, "abc", 100, 3, 3},
      // 10.5 pixels: the platform font's limit is 10, which "a" meets; the texture font's is not met.
      {kForcedBreak, "ab", 7, 0, 1},
      // The space does not fit: the platform font stops before it, the texture font walks on.
      {kForcedBreak, "ab cd", 17, 2, 3},
  };
  for (const Case& c : cases) {
    for (FONT* font : {&gdi, &texture}) {
      const int32_t length = static_cast<int32_t>(std::string(c.text).size());
      int32_t result = -1;
      switch (c.op) {
        case kFit: result = font->FitCount(c.text, c.width, length, 0); break;
        case kIndex: result = font->CharIndexAtX(c.text, c.width, length, 0); break;
        case kBreak: result = font->LineBreak(c.text, c.width, length, 0, false); break;
        case kForcedBreak: result = font->LineBreak(c.text, c.width, length, 0, true); break;
      }
      const bool is_texture = font == &texture;
      EXPECT_EQ(result, is_texture ? c.texture : c.gdi)
          << (is_texture ? "texture " : "platform ") << c.op << " " << c.text << " in " << c.width;
    }
  }
}

TEST_F(TextureFontKindTest, AFontTheEngineCannotMakeLeavesAnEmptyHandle) {
  test_support::LogCapture log;
  FONT font("Arial", 0, kFontKindTexture);
  EXPECT_EQ(font.GetTextureFont(0), nullptr);
  EXPECT_EQ(font.GetTextWidth("abc", 3, 0), 0);
  EXPECT_EQ(font.GetAscent(), 0);
  EXPECT_EQ(font.FitCount("abc", 1, 3, 0), 3);
  EXPECT_EQ(font.LineBreak("abc def", 10, 7, 0, true), 7);
  EXPECT_TRUE(g_added.empty());
  EXPECT_TRUE(log.Contains("Cannot make the texture font \"Arial\" at 0"));
}

// Text in a texture font drawn by a draw port: the engine draws it through the text camera, here
// a real camera with the software renderer over a 64 by 48 frame of its own.
geCamera* g_text_camera = nullptr;

class TextureTextTest : public PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    ASSERT_EQ(geInitialize(nullptr), kGeNoError);
    std::string error;
    view_ = std::make_unique<software_view::View>();
    ASSERT_EQ(view_->Build(64, 48, geVector{0, 0, 0}, geVector{1, 0, 0}, 1.0f, 1.0f, 100.0f, &error, kGeDirect3dRenderer),
              kGeNoError)
        << error;
    g_text_camera = view_->camera;
    GuiSetTextCamera([] { return g_text_camera; });
    GuiSetTextureFontHooks(
        [](geFont* font, int32_t flag) {
          geFontInfo info{};
          if (geGetFontInfo(font, &info) == kGeNoError && g_text_camera)
            geAddMaterialToRenderer(info.material, flag, g_text_camera->current);
        },
        nullptr);
    font_ = std::make_unique<FONT>("Arial", 12, kFontKindTexture);
    port_.reset(static_cast<CRendererDrawPort*>(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, 64, 48})));
    port_->SetFont(font_.get());
    port_->SetForeColor(0xFF0000);
  }
  void TearDown() override {
    port_.reset();
    font_.reset();
    GuiSetTextCamera(nullptr);
    GuiSetTextureFontHooks(nullptr, nullptr);
    view_.reset();
    g_text_camera = nullptr;
    EXPECT_EQ(geTerminate(), kGeNoError);
    PixelTest::TearDown();
  }
  // One frame of the camera with `draw`, as rows of text: '#' for red, '.' for the background.
  template <typename Draw>
  std::vector<std::string> Frame(int x0, int y0, int w, int h, Draw draw) {
    std::vector<uint16_t> pixels(64 * 48);
    EXPECT_EQ(view_->Frame(pixels.data(), 64, [&] {
      draw();
      return kGeNoError;
    }),
              kGeNoError);
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
      std::string row;
      for (int x = x0; x < x0 + w; ++x) {
        const uint16_t p = pixels[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)];
        row += (p >> 11) >= 24 && ((p >> 5) & 63) < 8 && (p & 31) < 4 ? '#' : '.';
      }
      rows.push_back(row);
    }
    return rows;
  }

  UseFixedFont fixed_;
  std::unique_ptr<software_view::View> view_;
  std::unique_ptr<FONT> font_;
  std::unique_ptr<CRendererDrawPort> port_;
};

TEST_F(TextureTextTest, DrawnByTheEngineAtThePenAndContinuedWhereItEnded) {
  // The fixed font at 12 pixels: ascent 9, each character a box 8 wide and 9 high on the baseline,
  // 10 apart. Baseline 20: the boxes fill rows 11 to 19.
  const std::string text_row = ".########..########..########..########.....";
  for (bool deferred : {false, true}) {
    std::vector<std::string> rows = Frame(9, 10, 44, 11, [&] {
      if (deferred) port_->BeginDeferred();
      port_->MoveTo(10, 20);
      port_->DrawString("ab", -1);
      port_->DrawString("cd", -1);  // goes on where "ab" ended
      if (deferred) port_->EndDeferred();
    });
    EXPECT_EQ(rows[0], std::string(44, '.')) << (deferred ? "deferred" : "at once");
    for (size_t row = 1; row <= 9; ++row) EXPECT_EQ(rows[row], text_row) << row;
    EXPECT_EQ(rows[10], std::string(44, '.'));
    if (!deferred) {
      EXPECT_EQ(port_->GetPenPos().x, 50) << "the pen advances by what the engine drew";
    }
  }
}

TEST_F(TextureTextTest, DrawnOverTheWholeWindowAndTheCamerasViewportKept) {
  // The 3D view is the window's left half; the text lies right of it and is drawn all the same.
  ASSERT_EQ(geSetCameraViewport(view_->camera, 0, 0, 32, 24), kGeNoError);
  const std::vector<std::string> rows = Frame(40, 15, 10, 1, [&] {
    port_->MoveTo(40, 20);
    port_->DrawString("x", -1);
  });
  EXPECT_EQ(rows[0], "########..");
  int32_t x = -1, y = -1, width = -1, height = -1;
  ASSERT_EQ(geGetCameraViewport(view_->camera, &x, &y, &width, &height), kGeNoError);
  EXPECT_EQ((std::vector<int32_t>{x, y, width, height}), (std::vector<int32_t>{0, 0, 32, 24}));
  // Without a camera the text is not drawn and the pen stays.
  GuiSetTextCamera(nullptr);
  port_->MoveTo(40, 20);
  port_->DrawString("x", -1);
  EXPECT_EQ(port_->GetPenPos().x, 40);
}

}  // namespace
