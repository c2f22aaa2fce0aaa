// The sprite layer on real pixel maps: sprites drawn over a back buffer, their backgrounds put
// back per buffer, hiding and showing within a stack, and the outlined text sprite.
#include "gui/frame_ticker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/canvas_state.h"
#include "gui/font.h"
#include "gui/renderer_draw_port.h"
#include "pixel_fixture.h"

namespace {

using gui_test::PixelTest;
using gui_test::Rgb565;

// Painted as 0xRRGGBB but read back as 16-bit pixels, so Area compares against Rgb565 values.
// Channels are either 0 or full here, which keeps the three colours distinct after the conversion.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Each test gets its own 64x48 blue back buffer with a draw port on it. Layers and sprites are
// locals of the test body, so they are gone before TearDown frees the images, port and buffer they
// were given.
class SpriteLayerTest : public PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    buffer_.reset(static_cast<CRendererPixelMap*>(GuiScreenPixelMap().NewPixelMap(64, 48, false, 0)));
    // A fatal failure in SetUp skips the test body but still runs TearDown, which copes because
    // resetting an empty unique_ptr does nothing.
    ASSERT_TRUE(buffer_);
    port_.reset(static_cast<CRendererDrawPort*>(buffer_->NewDrawPort(RECT{0, 0, 64, 48})));
    Paint(port_.get(), RECT{0, 0, 64, 48}, kBlue);
  }
  void TearDown() override {
    // Released in the reverse order of creation: the images were made through the port, and the
    // port draws into the buffer.
    images_.clear();
    port_.reset();
    buffer_.reset();
    PixelTest::TearDown();
  }
  static void Paint(DRAW_PORT* port, RECT r, uint32_t colour) {
    CANVAS_STATE keep(port);
    port->SetForeColor(colour);
    port->FillRect(r.x, r.y, r.width, r.height);
  }
  // A solid image whose top-left pixel is the key colour 0 (transparent when drawn).
  PIXEL_MAP* Image(int w, int h, uint32_t colour) {
    // The fixture keeps ownership and hands out a raw pointer, so an image stays valid for the
    // rest of the test however many sprites use it.
    images_.emplace_back(port_->NewPixelMap(w, h, false, 0));
    std::unique_ptr<DRAW_PORT> p(images_.back()->NewDrawPort(RECT{0, 0, w, h}));
    Paint(p.get(), RECT{0, 0, w, h}, colour);
    // Must follow the full fill, which would otherwise cover the key pixel again.
    Paint(p.get(), RECT{0, 0, 1, 1}, 0);
    return images_.back().get();
  }
  platform::Surface& S() { return *buffer_->GetSurface(); }
  // The area as text: 'B' background blue, 'R' red, 'G' green, '?' anything else.
  std::vector<std::string> Area(int x0, int y0, int w, int h) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
      std::string row;
      for (int x = x0; x < x0 + w; ++x) {
        const uint32_t p = S().pixel(x, y);
        // Exact matches only, so a copied key pixel (colour 0) shows up as '?' instead of passing
        // for background.
        row += p == Rgb565(0, 0, 255) ? 'B' : p == Rgb565(255, 0, 0) ? 'R' : p == Rgb565(0, 255, 0) ? 'G' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  static std::vector<std::string> AllBlue(int w, int h) {
    return std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), 'B'));
  }

  std::unique_ptr<CRendererPixelMap> buffer_;
  std::unique_ptr<CRendererDrawPort> port_;
  std::vector<std::unique_ptr<PIXEL_MAP>> images_;
};

TEST_F(SpriteLayerTest, ASpriteIsDrawnKeyedAtItsHotSpotAndItsBackgroundPutBack) {
  FRAME_TICKER layer(port_.get(), 0, 1);
  layer.SetClip(RECT{0, 0, 64, 48});
  IMAGE_CANVAS cursor(&layer);
  // With the hot spot at (1, 1) and the position at (10, 10), the image's corner lands at 10 - 1 =
  // 9 on both axes.
  cursor.SetImage(Image(3, 2, kRed), POINT{1, 1});
  cursor.SetPosition(POINT{10, 10});
  layer.RestoreAll();
  layer.DrawAll();
  // Drawn from (9, 9); its key-coloured corner lets the background through.
  EXPECT_EQ(Area(8, 8, 5, 4), (std::vector<std::string>{"BBBBB", "BBRRB", "BRRRB", "BBBBB"}));
  EXPECT_TRUE(cursor.IsSaved(0));

  layer.RestoreAll();
  EXPECT_EQ(Area(8, 8, 5, 4), AllBlue(5, 4));
  EXPECT_FALSE(cursor.IsSaved(0));
  EXPECT_EQ(cursor.GetHideCount(), 1) << "between RestoreAll and DrawAll a sprite counts as hidden";
}

TEST_F(SpriteLayerTest, HidingTwiceNeedsTwoShowsAndKeepsTheSpritesAboveOnTop) {
  FRAME_TICKER layer(port_.get(), 0, 2);
  layer.SetClip(RECT{0, 0, 64, 48});
  IMAGE_CANVAS below(&layer);
  below.SetImage(Image(4, 2, kRed), POINT{0, 0});
  below.SetPosition(POINT{10, 10});
  IMAGE_CANVAS above(&layer);  // made later: on top
  above.SetImage(Image(4, 2, kGreen), POINT{0, 0});
  above.SetPosition(POINT{12, 11});
  layer.RestoreAll();
  layer.DrawAll();
  // Each image's top-left pixel is the key: the red shows through the green's corner.
  const std::vector<std::string> both = {"BBBBBBBB", "BBRRRBBB", "BRRRGGGB", "BBBGGGGB", "BBBBBBBB"};
  EXPECT_EQ(Area(9, 9, 8, 5), both);

  // With the red gone, the green's key corner at (12, 11) must show blue. A red pixel there would
  // mean the green had been put back over a stale background.
  const std::vector<std::string> without_below = {"BBBBBBBB", "BBBBBBBB", "BBBBGGGB", "BBBGGGGB", "BBBBBBBB"};
  below.Hide();
  EXPECT_EQ(Area(9, 9, 8, 5), without_below);
  below.Hide();
  below.Show();
  EXPECT_EQ(Area(9, 9, 8, 5), without_below) << "still hidden after one Show for two Hides";
  EXPECT_EQ(below.GetHideCount(), 1);
  below.Show();
  EXPECT_EQ(Area(9, 9, 8, 5), both) << "back in its place, under the sprite above";
  EXPECT_EQ(below.GetHideCount(), 0);
  EXPECT_EQ(above.GetHideCount(), 0);

  // The saved backgrounds stayed right through the restacking.
  layer.RestoreAll();
  EXPECT_EQ(Area(9, 9, 8, 5), AllBlue(8, 5));
  layer.DrawAll();
  EXPECT_EQ(Area(9, 9, 8, 5), both);
  // The explicit Hide has to survive the hide and show that RestoreAll and DrawAll do themselves:
  // the count is back at 1 after the pair, not 0, and the red row that the green had covered is
  // whole again.
  above.Hide();
  layer.RestoreAll();
  layer.DrawAll();
  EXPECT_EQ(Area(9, 9, 8, 5), (std::vector<std::string>{"BBBBBBBB", "BBRRRBBB", "BRRRRBBB", "BBBBBBBB", "BBBBBBBB"}))
      << "a hidden sprite stays away across frames";
  EXPECT_EQ(above.GetHideCount(), 1);
}

TEST_F(SpriteLayerTest, EachOfThreeBackBuffersIsRestoredFromItsOwnPixels) {
  // The three buffers of a flip chain, each with its own background; the draw port always draws
  // into the current back buffer, which the test swaps in and out as flips do.
  const uint32_t backgrounds[3] = {Rgb565(0, 0, 255), Rgb565(0, 0, 128), Rgb565(0, 0, 64)};
  // Whole-surface byte copies stand in for flipping: the port keeps drawing into one surface while
  // its contents are exchanged.
  const size_t bytes = S().size_bytes();
  std::vector<std::vector<uint8_t>> buffers(3, std::vector<uint8_t>(bytes));
  for (int i = 0; i < 3; ++i) {
    S().fill(nullptr, backgrounds[i]);
    std::copy_n(S().bits(), bytes, buffers[static_cast<size_t>(i)].begin());
  }
  FRAME_TICKER layer(port_.get(), 0, 3);
  layer.SetClip(RECT{0, 0, 64, 48});
  IMAGE_CANVAS cursor(&layer);
  cursor.SetImage(Image(4, 4, kRed), POINT{0, 0});
  POINT last[3];
  // Eight frames go round the three buffers more than twice, so each buffer has an earlier sprite
  // to remove. The last position is (2 + 35, 3 + 28) = (37, 31), so the 4x4 sprite always lies
  // wholly inside the 64x48 clip.
  for (int frame = 0; frame < 8; ++frame) {
    const int b = layer.GetFrameIndex();
    // The order matters: this buffer's pixels must be in the surface before RestoreAll puts its
    // background back, and the sprite moves only while it is off the buffer, between RestoreAll
    // and DrawAll. The result is copied out before Advance changes the index.
    std::copy_n(buffers[static_cast<size_t>(b)].begin(), bytes, S().bits());
    layer.RestoreAll();
    cursor.SetPosition(POINT{2 + 5 * frame, 3 + 4 * frame});
    last[b] = cursor.GetPosition();
    layer.DrawAll();
    std::copy_n(S().bits(), bytes, buffers[static_cast<size_t>(b)].begin());
    layer.Advance();
    EXPECT_EQ(layer.GetPreviousFrameIndex(), b);
  }
  for (int b = 0; b < 3; ++b) {
    std::copy_n(buffers[static_cast<size_t>(b)].begin(), bytes, S().bits());
    int foreign = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // The sprite's 4x4 square is left out of the count; a trail from an earlier frame, or
        // another buffer's shade of blue, would be counted anywhere else.
        const bool under = x >= last[b].x && x < last[b].x + 4 && y >= last[b].y && y < last[b].y + 4;
        const uint32_t p = S().pixel(x, y);
        if (under) continue;
        foreign += p != backgrounds[b];
      }
    EXPECT_EQ(foreign, 0) << "buffer " << b << " shows only its own background beside the sprite";
    // Sampled one pixel in from the corner, because the corner itself is the key colour and shows
    // the background.
    EXPECT_EQ(S().pixel(last[b].x + 1, last[b].y + 1), Rgb565(255, 0, 0)) << "buffer " << b;
  }
}

TEST_F(SpriteLayerTest, TheClipLimitsOnlyWhatIsSavedAndPutBack) {
  FRAME_TICKER layer(port_.get(), 0, 1);
  // Set before the sprite is made, since the sprite picks up the layer's clip when it is
  // constructed.
  layer.SetClip(RECT{0, 0, 12, 48});
  IMAGE_CANVAS cursor(&layer);
  EXPECT_EQ(cursor.GetClip(), (RECT{0, 0, 12, 48})) << "a new sprite takes the layer's clip";
  cursor.SetImage(Image(4, 1, kRed), POINT{0, 0});
  cursor.SetPosition(POINT{10, 5});
  layer.RestoreAll();
  layer.DrawAll();
  // The key pixel is at x 10 and the red at 11..13, so drawing runs past the clip's edge at x 12.
  EXPECT_EQ(Area(9, 5, 6, 1), (std::vector<std::string>{"BBRRRB"}));
  layer.RestoreAll();
  // Only x 10 and 11 were inside the clip and saved, so the red at 12 and 13 stays behind.
  EXPECT_EQ(Area(9, 5, 6, 1), (std::vector<std::string>{"BBBRRB"}));
}

TEST_F(SpriteLayerTest, ReleaseAllForgetsTheSavedBackgrounds) {
  FRAME_TICKER layer(port_.get(), 0, 2);
  layer.SetClip(RECT{0, 0, 64, 48});
  IMAGE_CANVAS cursor(&layer);
  cursor.SetImage(Image(4, 4, kRed), POINT{0, 0});
  layer.RestoreAll();
  layer.DrawAll();
  const int64_t surfaces = CRendererPixelMap::SurfaceCount();
  layer.ReleaseAll();
  // The layer has two buffers but only one frame was drawn, so a single saved background exists to
  // be freed. The sprite's own image is not touched.
  EXPECT_EQ(CRendererPixelMap::SurfaceCount(), surfaces - 1);
  EXPECT_EQ(cursor.SavedImage(0), nullptr);
  layer.RestoreAll();
  EXPECT_EQ(Area(1, 1, 1, 1), (std::vector<std::string>{"R"})) << "nothing left to put back";
}

// A saved image is reused if it is at least as large as needed on both sides and any side over 32
// matches exactly. From 40x10 to 40x6 the wide side is equal and the short one shrinks, so it is
// kept; from 10x40 to 10x33 the tall side differs, so it is replaced.
TEST_F(SpriteLayerTest, BackgroundImagesAreReusedUnlessOutgrownOrLargeAndMismatched) {
  struct Case {
    int w0, h0, w1, h1;
    bool reused;
  };
  const Case cases[] = {
      {20, 10, 16, 8, true},    // smaller, both small
      {20, 10, 24, 10, false},  // outgrown
      {40, 10, 36, 10, false},  // over 32 wide and no longer exact
      {40, 10, 40, 6, true},    // exact where large, smaller where small
      {10, 40, 10, 33, false},
  };
  PIXEL_MAP* big = Image(48, 48, kRed);
  for (const Case& c : cases) {
    FRAME_TICKER layer(port_.get(), 0, 1);
    layer.SetClip(RECT{0, 0, 64, 48});
    IMAGE_CANVAS sprite(&layer);
    sprite.SetImageArea(big, POINT{0, 0}, RECT{0, 0, c.w0, c.h0});
    layer.RestoreAll();
    layer.DrawAll();
    sprite.SetImageArea(big, POINT{0, 0}, RECT{0, 0, c.w1, c.h1});
    layer.RestoreAll();
    layer.DrawAll();
    ASSERT_NE(sprite.SavedImage(0), nullptr);
    const PIXEL_MAP* saved = sprite.SavedImage(0);
    // Every case changes at least one side, so finding the first size still there proves that the
    // old image was kept rather than a new one made.
    EXPECT_EQ(saved->NominalWidth() == c.w0 && saved->NominalHeight() == c.h0, c.reused)
        << c.w0 << "x" << c.h0 << " then " << c.w1 << "x" << c.h1;
    layer.RestoreAll();
    EXPECT_EQ(Area(0, 0, 48, 48), AllBlue(48, 48)) << "the pixels came back either way";
  }
}

TEST_F(SpriteLayerTest, DrawImageAtCopiesTheWholeImageInTheTransferMode) {
  PIXEL_MAP* image = Image(3, 2, kGreen);
  port_->SetTransferMode(kTransferCopy);
  CANVAS::DrawImageAt(port_.get(), image, POINT{20, 20});
  port_->SetTransferMode(kTransferKeyed);
  CANVAS::DrawImageAt(port_.get(), image, POINT{30, 20});
  // The '?' is the key pixel, copied as colour 0; in keyed mode below, the same pixel leaves the
  // blue alone.
  EXPECT_EQ(Area(20, 20, 3, 2), (std::vector<std::string>{"?GG", "GGG"})) << "copied: the key pixel too";
  EXPECT_EQ(Area(30, 20, 3, 2), (std::vector<std::string>{"BGG", "GGG"}));
}

class TextBlockTest : public SpriteLayerTest {
 protected:
  // A member, so it is in place before the test body creates its FONT and lasts until after that
  // font is destroyed.
  gui_test::UseFixedFont fixed_;
};

TEST_F(TextBlockTest, KeepsTwelveLinesOutlinedAndPlacedByAlignment) {
  FONT font("Arial", 12, kFontKindGdi);  // fixed-width: 10 units a character, ascent 9, descent 3
  ASSERT_EQ(font.GetAscent(), 9);
  ASSERT_EQ(font.GetDescent(), 3);
  FRAME_TICKER layer(port_.get(), 0, 2);
  TEXT_BLOCK label(&layer);
  // Fourteen lines; the thirteenth is the widest, and is dropped.
  std::string text;
  for (int i = 0; i < 14; ++i) text += std::string(i == 12 ? 9 : i == 3 ? 4 : 2, 'x') + (i < 13 ? "\n" : "");
  label.SetText(text.c_str(), 0xFFFFFF, 0xFF0000, &font, 0);
  // Lines sit two units closer than ascent plus descent, so a step is 10 and twelve lines are 12 x
  // 10 + 5 = 125 high.
  const int step = 9 + 3 - 2;
  EXPECT_EQ(label.GetWidth(), 40 + 7);
  EXPECT_EQ(label.GetHeight(), 12 * step + 5);
  ASSERT_NE(label.GetImage(), nullptr);
  EXPECT_EQ(label.GetImage()->NominalWidth(), 47);
  // The minus applies before the division, which truncates toward zero: -125 / 2 is -62.
  EXPECT_EQ(label.GetOffset(), (POINT{0, -(12 * step + 5) / 2}));

  // First line: baseline 10; the text's boxes span rows 1..9 from x 3, the outline one unit
  // around them, and the rest is colour 0.
  const platform::Surface& s = *static_cast<CRendererPixelMap*>(label.GetImage())->GetSurface();
  const uint32_t white = 0xFFFF, red = Rgb565(255, 0, 0);
  EXPECT_EQ(s.pixel(5, 5), white);
  EXPECT_EQ(s.pixel(2, 5), red) << "outline to the left";
  // The first character's cell runs from x 3 to 12, so x 11 is the outline just past its box and
  // before the second character.
  EXPECT_EQ(s.pixel(11, 5), red) << "outline to the right";
  EXPECT_EQ(s.pixel(5, 0), red) << "outline above";
  EXPECT_EQ(s.pixel(5, 10), red) << "outline below";
  EXPECT_EQ(s.pixel(1, 5), 0u);
  EXPECT_EQ(s.pixel(30, 5), 0u) << "beyond a short line";

  struct Align {
    int32_t alignment;
    int32_t x;
  };
  // "xx" is 20 + 7 = 27 wide: alignment 1 shifts by the full width, 2 by half (-27 / 2 = -13) and
  // 0 not at all. The 7 comes after 0 and so finds 0 kept.
  for (const Align& a : {Align{1, -27}, Align{2, -13}, Align{0, 0}, Align{7, 0}}) {
    label.SetText("xx", 0xFFFFFF, 0xFF0000, &font, a.alignment);
    EXPECT_EQ(label.GetOffset(), (POINT{a.x, -(step + 5) / 2})) << a.alignment;
  }
  label.SetText("xx", 0xFFFFFF, 0xFF0000, &font, 1);
  // The text is now 47 wide, so -27 can only be the offset left by the previous call; the wider
  // text does not recompute it.
  label.SetText("xxxx", 0xFFFFFF, 0xFF0000, &font, 9);
  EXPECT_EQ(label.GetOffset().x, -27) << "an unknown alignment keeps the horizontal offset";
}

// A text block whose background is painted by an override, as the tooltip's is.
class FramedLabel : public TEXT_BLOCK {
 public:
  using TEXT_BLOCK::TEXT_BLOCK;
  // Replaces the colour 0 fill around the text, so the label's surroundings become opaque green
  // instead of key-coloured.
  void FillBackground(DRAW_PORT* port, const RECT& rect) override {
    port->SetForeColor(0x00FF00);
    port->FillRect(rect.x, rect.y, rect.width, rect.height);
  }
};

TEST_F(TextBlockTest, TheBackgroundIsFilledThroughTheOverride) {
  FONT font("Arial", 12, kFontKindGdi);
  FRAME_TICKER layer(port_.get(), 0, 1);
  FramedLabel label(&layer);
  label.SetText("x", 0xFFFFFF, 0xFF0000, &font, 0);
  const platform::Surface& s = *static_cast<CRendererPixelMap*>(label.GetImage())->GetSurface();
  // No frame has been drawn yet: SetText alone has built the image through the override. The
  // corner lies outside text and outline, while the white at (5, 5) shows that the text goes on
  // after the fill.
  EXPECT_EQ(s.pixel(0, 0), Rgb565(0, 255, 0));
  EXPECT_EQ(s.pixel(5, 5), 0xFFFFu);
}

}  // namespace
