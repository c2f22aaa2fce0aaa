/*
 * Draws through a CRendererDrawPort onto a 64 by 48 pixel map and reads the surface back to check
 * scaling, clipping, transfer modes, lines, text and the deferred command buffer. A drawing call
 * reaches the surface at once or, after BeginDeferred, is recorded as words and carried out in
 * order when EndDeferred or a full buffer flushes them. On the fixture's map, colours go in as
 * 0xRRGGBB and are compared in the 5-6-5 form the surface stores, so 0xFF0000 reads back as
 * 0xF800. A RECT here holds x, y, width and height, not right and bottom edges.
 */
#include "gui/renderer_draw_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/font.h"
#include "pixel_fixture.h"
#include "support/log_capture.h"

namespace {

using gui_test::PixelTest;
using gui_test::Rgb565;

constexpr uint32_t kWhite = 0xFFFFFF;

// Owns the map and a port whose bounds cover it. The port is made at the scale in force during
// SetUp, so a test that changes the screen scale has to make a port of its own to see the effect.
class DrawPortTest : public PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    map_.reset(static_cast<CRendererPixelMap*>(GuiScreenPixelMap().NewPixelMap(64, 48, false, 0)));
    // A failed ASSERT leaves SetUp here, before a port is asked of a null map. TearDown still runs
    // afterwards, and resetting an empty pointer does nothing.
    ASSERT_TRUE(map_);
    port_.reset(static_cast<CRendererDrawPort*>(map_->NewDrawPort(RECT{0, 0, 64, 48})));
  }
  void TearDown() override {
    // The port draws on the map, so it is released first, and both go before the base fixture is
    // torn down.
    port_.reset();
    map_.reset();
    PixelTest::TearDown();
  }
  platform::Surface& S() { return *map_->GetSurface(); }
  // The rows of the surface as text: '#' for a pixel of `value`, '.' for 0, '?' otherwise.
  std::vector<std::string> Rows(int x0, int y0, int w, int h, uint32_t value) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
      std::string row;
      for (int x = x0; x < x0 + w; ++x) {
        const uint32_t p = S().pixel(x, y);
        row += p == value ? '#' : p == 0 ? '.' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Counts over the whole surface, so a stray pixel outside the expected area changes the result
  // too.
  int CountOf(uint32_t value) {
    int n = 0;
    for (int y = 0; y < S().height(); ++y)
      for (int x = 0; x < S().width(); ++x) n += S().pixel(x, y) == value;
    return n;
  }

  std::unique_ptr<CRendererPixelMap> map_;
  std::unique_ptr<CRendererDrawPort> port_;
};

TEST_F(DrawPortTest, FrameRectClampsItsThicknessesToHalfTheFrame) {
  // Both passes must give the same pixels: deferring may change when a frame is drawn, not what is
  // drawn.
  for (bool deferred : {false, true}) {
    S().fill(nullptr, 0);
    port_->SetForeColor(kWhite);
    if (deferred) port_->BeginDeferred();
    // Thicknesses 4 and 9 become 3 and 3: the bottom fill starts at row 12, never above the frame.
    port_->FrameRect(10, 10, 5, 5, 4, 9);
    // The first thickness belongs to the left and right sides, the second to the top and bottom: 2
    // and 1 give two columns at either side and a single row above and below.
    port_->FrameRect(20, 20, 8, 6, 2, 1);
    if (deferred) {
      EXPECT_EQ(port_->BufferedWord(0), 8u);
      port_->EndDeferred();
    }
    EXPECT_EQ(Rows(9, 7, 7, 9, 0xFFFF), (std::vector<std::string>{".......", ".......", ".......", ".#####.",
                                                                   ".#####.", ".#####.", ".#####.", ".#####.", "......."}))
        << (deferred ? "deferred" : "at once");
    EXPECT_EQ(Rows(20, 20, 8, 6, 0xFFFF), (std::vector<std::string>{"########", "##....##", "##....##", "##....##",
                                                                     "##....##", "########"}));
  }
}

TEST_F(DrawPortTest, ConversionsRoundHalfAwayFromZeroAtTheScale) {
  // At 1.5, -3 becomes -4.5 and rounds to -5, 3 becomes 4.5 and rounds to 5, and 5 pixels are 3.33
  // units, which round to 3.
  GuiSetScreenScale(1.5, 1.5);
  std::unique_ptr<CRendererDrawPort> port(static_cast<CRendererDrawPort*>(map_->NewDrawPort(RECT{0, 0, 640, 480})));
  EXPECT_EQ(port->XToPixels(-3), -5);
  EXPECT_EQ(port->XToPixels(3), 5);
  EXPECT_EQ(port->XToGui(5), 3);
  EXPECT_EQ(port->YToPixels(1), 2);
  EXPECT_EQ(port->BoundsPixels(), (RECT{0, 0, 960, 720})) << "the bounds become the window's size";
  EXPECT_EQ(port->GetBounds(), (RECT{0, 0, 640, 480}));
  // Unscaled ports pass values through; a later RescaleAll multiplies.
  EXPECT_EQ(port_->XToPixels(-3), -3);
  // The factors multiply the scale a port already has: 1.5 becomes 3.0 across and stays 1.5 down,
  // so 3 units are 9 pixels across and 4.5, rounded to 5, down. The fixture's port goes from 1.0
  // to 2.0 across, which doubles its width to 128.
  CRendererDrawPort::RescaleAll(2.0, 1.0);
  EXPECT_EQ(port->XToPixels(3), 9);
  EXPECT_EQ(port->YToPixels(3), 5);
  // 2000000000 x 3 is 6000000000, beyond the range of int32_t.
  EXPECT_EQ(port->XToPixels(2000000000), INT32_MAX) << "saturates rather than overflowing";
  EXPECT_EQ(port->XToPixels(-2000000000), INT32_MIN);
  EXPECT_EQ(port_->BoundsPixels(), (RECT{0, 0, 128, 48}));
  // A port made now takes the screen scale, still 1.5, and not the factors given to RescaleAll.
  // Its edges at 10 and 30 units land on 15 and 45 pixels, hence a size of 30.
  std::unique_ptr<CRendererDrawPort> inner(static_cast<CRendererDrawPort*>(map_->NewDrawPort(RECT{10, 10, 20, 20})));
  EXPECT_EQ(inner->BoundsPixels(), (RECT{15, 15, 30, 30})) << "right and bottom edges scale like the left and top";
}

// At 1.6 pixels a unit, rectangles of 4 units meet at 6.4 and 12.8 pixels: each edge is rounded
// where it lies, so two that meet in units meet in pixels with no row between them, though 4 units
// alone round to 6 pixels.
TEST_F(DrawPortTest, ScaledRectanglesThatMeetInUnitsMeetInPixels) {
  GuiSetScreenScale(1.6, 1.6);
  std::unique_ptr<CRendererDrawPort> port(static_cast<CRendererDrawPort*>(map_->NewDrawPort(RECT{0, 0, 40, 30})));
  port->SetForeColor(kWhite);
  port->FillRect(0, 0, 2, 4);
  port->FillRect(0, 4, 2, 4);
  // The first fill covers rows 0 to 5 and the second rows 6 to 12, as 12.8 rounds to 13. The width
  // of 2 units is 3.2 pixels, rounded to 3; the extra column and row show that nothing spills
  // over.
  std::vector<std::string> expected(13, "###.");
  expected.push_back("....");
  EXPECT_EQ(Rows(0, 0, 4, 14, 0xFFFF), expected) << "the fills from 0 to 13 pixels down, 3 wide";
  // The size is the difference of the rounded edges, so it depends on the position: from 6 to 13
  // is 7 pixels here, while the same 4 units starting at 0 span 6.
  EXPECT_EQ(port->RectToPixels(RECT{4, 4, 4, 4}), (RECT{6, 6, 7, 7})) << "the edges at 6.4 and 12.8";
  EXPECT_EQ(port->RectToPixels(RECT{0, 0, 4, 4}), (RECT{0, 0, 6, 6}));
}

TEST_F(DrawPortTest, DeferredSettersAreSeenAfterTheFlush) {
  // Set before deferring begins, so it applies at once and gives the getters an old value to
  // report.
  port_->SetForeColor(0x0000FF);
  port_->BeginDeferred();
  port_->SetForeColor(0xFF0000);
  port_->SetTransferMode(kTransferKeyed);
  port_->SetTextStyle(1);
  EXPECT_EQ(port_->GetForeColor(), 0x001Fu) << "the old colour until the flush";
  EXPECT_EQ(port_->GetTransferMode(), 0);
  EXPECT_EQ(port_->GetTextStyle(), 0);
  port_->SetKeyColor(0x00FF00);
  EXPECT_EQ(port_->GetKeyColor(), 0x07E0u) << "the key colour is never deferred";
  // The depth goes to 2 here and back to 1 at the next call, which flushes the three recorded
  // setters although deferring is still on.
  port_->BeginDeferred();
  port_->EndDeferred();  // a nested end flushes too
  EXPECT_EQ(port_->GetForeColor(), 0xF800u);
  // A COLORREF keeps red in its low byte, so pure red is 0x0000FF where the setter took 0xFF0000.
  EXPECT_EQ(port_->ForeColorRef(), 0x0000FFu) << "COLORREF order";
  EXPECT_EQ(port_->GetTransferMode(), kTransferKeyed);
  EXPECT_EQ(port_->GetTextStyle(), 1);
  port_->EndDeferred();
  port_->EndDeferred();  // below zero acts as zero
  EXPECT_EQ(port_->Depth(), 0);
  // Read back with no flush in between: the surplus EndDeferred must not leave the depth negative,
  // or later calls could be deferred or applied wrongly.
  port_->SetForeColor(0x00FF00);
  EXPECT_EQ(port_->GetForeColor(), 0x07E0u);
}

TEST_F(DrawPortTest, ClipAndOriginCutEveryFill) {
  port_->SetForeColor(kWhite);
  port_->SetOrigin(5, 5);
  port_->SetClip(RECT{0, 0, 10, 10});
  EXPECT_EQ(port_->GetClip(), (RECT{0, 0, 10, 10}));
  // The two clips overlap from 5 to 10 on both axes. The origin then moves that square to pixels
  // 10 to 14, so the oversized fill below paints 5 x 5 = 25 pixels.
  port_->IntersectClip(RECT{5, 5, 20, 20});
  EXPECT_EQ(port_->GetClip(), (RECT{5, 5, 5, 5}));
  port_->FillRect(-5, -5, 100, 100);
  EXPECT_EQ(CountOf(0xFFFF), 25);
  EXPECT_EQ(S().pixel(10, 10), 0xFFFFu);
  EXPECT_EQ(S().pixel(15, 15), 0u);
  // A clip beyond the bounds is cut to them; the request itself is kept.
  std::unique_ptr<CRendererDrawPort> small(static_cast<CRendererDrawPort*>(map_->NewDrawPort(RECT{40, 0, 4, 4})));
  small->SetClip(RECT{0, 0, 64, 48});
  EXPECT_EQ(small->GetClip(), (RECT{0, 0, 64, 48}));
  // The request cut to the bounds leaves 4 x 4 pixels. They lie clear of the earlier square, so
  // the count grows by exactly 16.
  EXPECT_EQ(small->EffectiveClip(), (RECT{40, 0, 4, 4}));
  small->SetForeColor(kWhite);
  small->FillRect(0, 0, 64, 48);
  EXPECT_EQ(CountOf(0xFFFF), 25 + 16);
  // A deferred clip takes effect in order within the flush.
  port_->SetOrigin(0, 0);
  port_->SetClip(RECT{0, 0, 64, 48});
  S().fill(nullptr, 0);
  port_->BeginDeferred();
  port_->FillRect(0, 0, 2, 2);
  port_->SetClip(RECT{0, 0, 1, 1});
  port_->FillRect(30, 30, 2, 2);
  // The count tells the possible orders apart: 4 means the first fill ran under the wide clip and
  // the second was cut away. A clip applied early would leave 1 pixel, one applied late 8.
  port_->EndDeferred();
  EXPECT_EQ(CountOf(0xFFFF), 4);
}

TEST_F(DrawPortTest, AFullBufferFlushesBeforeTheNextCommand) {
  port_->SetForeColor(kWhite);
  port_->BeginDeferred();
  // A recorded fill takes 5 words. The two diagonals share no pixel, so each fill adds one to the
  // final count, and a command lost at the flush would show.
  for (int i = 0; i < 48; ++i) port_->FillRect(i, i, 1, 1);  // 240 words
  for (int i = 0; i < 48; ++i) port_->FillRect(63 - i, i, 1, 1);
  port_->FillRect(0, 47, 1, 1);  // 485 words, then 490, 495, ... past 512
  // Five more fills bring the 485 words to 510; the sixth would need 515, so the buffer is flushed
  // first and starts again with it. The ten fills hit five positions twice, which is why they add
  // only 5 pixels.
  for (int i = 0; i < 10; ++i) port_->FillRect(30, 40 + i % 5, 1, 1);
  EXPECT_LT(port_->BufferedWords(), 512);
  port_->EndDeferred();
  EXPECT_EQ(CountOf(0xFFFF), 48 + 48 + 1 + 5);
}

TEST_F(DrawPortTest, CopyBitsCutsTheSourceAtItsOwnEdge) {
  auto source = std::unique_ptr<CRendererPixelMap>(
      static_cast<CRendererPixelMap*>(GuiScreenPixelMap().NewPixelMap(20, 20, false, 0)));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) source->GetSurface()->set_pixel(x, y, static_cast<uint32_t>(100 + x));
  // Columns 15 to 24 are asked of a source 20 wide, so only columns 15 to 19 are copied. The
  // colour 100 + x names the column each pixel came from.
  port_->CopyBits(source.get(), 15, 0, 0, 0, 10, 5);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(S().pixel(x, 2), x < 5 ? static_cast<uint32_t>(115 + x) : 0u) << x;
  EXPECT_EQ(S().pixel(0, 5), 0u);
  // Recorded, the copy happens at the flush; a missing source is refused there.
  port_->BeginDeferred();
  port_->CopyBits(source.get(), 0, 0, 30, 30, 2, 2);
  port_->CopyBits(nullptr, 0, 0, 0, 0, 2, 2);
  // Still untouched, as the copy is only recorded so far. After the flush, pixel (31, 31) holds
  // source pixel (1, 1), whose value is 101.
  EXPECT_EQ(S().pixel(30, 30), 0u);
  port_->EndDeferred();
  EXPECT_EQ(S().pixel(31, 31), 101u);
  EXPECT_TRUE(DebugSaid("Invalid source pixel map\n"));
}

TEST_F(DrawPortTest, TransferModesKeyBlendAndFill) {
  auto source = std::unique_ptr<CRendererPixelMap>(
      static_cast<CRendererPixelMap*>(GuiScreenPixelMap().NewPixelMap(2, 1, false, 0)));
  source->GetSurface()->set_pixel(0, 0, Rgb565(248, 0, 248));
  source->GetSurface()->set_pixel(1, 0, Rgb565(0, 252, 0));
  port_->SetKeyColor(0xFF00FF);
  port_->SetForeColor(0x0000FF);
  // The first source pixel equals the key colour once both are in 5-6-5, so the keyed and blend
  // modes leave the background there. For the second, blending gives (63 x 127 + 62 x 128) / 255 =
  // 62 for green and 31 x 128 / 255 = 15 for red and blue, fractions dropped. The fill mode
  // ignores the source and paints the foreground colour.
  struct Case {
    int32_t mode;
    uint32_t first, second;
  } cases[] = {
      {kTransferCopy, Rgb565(248, 0, 248), Rgb565(0, 252, 0)},
      {kTransferKeyed, Rgb565(248, 248, 248), Rgb565(0, 252, 0)},
      {kTransferBlend, Rgb565(248, 248, 248), (15u << 11) | (62u << 5) | 15u},  // half of each: (63 x 127 + 62 x 128) / 255
      {kTransferFill, 0x001F, 0x001F},
  };
  for (const Case& c : cases) {
    // The background is laid anew for each mode, since the mode before has painted over it.
    S().fill(nullptr, Rgb565(248, 248, 248));
    port_->SetTransferMode(c.mode);
    port_->CopyBits(source.get(), 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(S().pixel(0, 0), c.first) << "mode " << c.mode;
    EXPECT_EQ(S().pixel(1, 0), c.second) << "mode " << c.mode;
  }
}

TEST_F(DrawPortTest, CopyToCutsTheSourceToTheBounds) {
  auto target = std::unique_ptr<CRendererPixelMap>(
      static_cast<CRendererPixelMap*>(GuiScreenPixelMap().NewPixelMap(8, 8, false, 0)));
  // The values start at 1, so that 0 in the target can only mean a pixel that was not written.
  for (int x = 0; x < 64; ++x) S().set_pixel(x, 3, static_cast<uint32_t>(x + 1));
  std::unique_ptr<CRendererDrawPort> port(static_cast<CRendererDrawPort*>(map_->NewDrawPort(RECT{4, 0, 60, 48})));
  port->BeginDeferred();  // copies out happen at once all the same
  port->CopyTo(target.get(), 0, 0, 0, 0, 8, 8);
  EXPECT_EQ(target->GetSurface()->pixel(3, 3), 0u) << "the four columns left of the bounds are cut";
  EXPECT_EQ(target->GetSurface()->pixel(4, 3), 5u) << "and the destination moves by as much";
  EXPECT_EQ(target->GetSurface()->pixel(7, 3), 8u);
  port->EndDeferred();
  // Without this, values left by the first copy would remain in the columns the second one must
  // not touch.
  target->GetSurface()->fill(nullptr, 0);
  // Port column 0 is now surface column -2. The bounds begin at column 4, so six columns are cut
  // and the first pixel copied, value 5, lands at target column 6.
  port->SetOrigin(-2, 0);
  port->CopyTo(target.get(), 0, 0, 0, 0, 8, 8);
  EXPECT_EQ(target->GetSurface()->pixel(5, 3), 0u);
  EXPECT_EQ(target->GetSurface()->pixel(6, 3), 5u);
}

TEST_F(DrawPortTest, KeyColoursOfAPaletteMap) {
  // Declared before the map and the port, so it is destroyed after both.
  auto palette = std::make_shared<platform::Surface>(8, 8, platform::kPalette8);
  CRendererPixelMap map;
  map.SetDDSurface(palette.get());
  std::unique_ptr<CRendererDrawPort> port(static_cast<CRendererDrawPort*>(map.NewDrawPort(RECT{0, 0, 8, 8})));
  port->SetKeyColor(0);
  EXPECT_EQ(port->GetKeyColor(), 0u);
  EXPECT_EQ(port->KeyColorRef(), 0u);
  port->SetKeyColor(5);
  EXPECT_EQ(port->GetKeyColor(), 5u);
  // The high byte 1 marks a COLORREF that holds a palette index instead of channels. Index 0 above
  // comes back as plain 0, without the mark.
  EXPECT_EQ(port->KeyColorRef(), 0x01000005u);
  port->SetForeColor(7);
  port->FillRect(0, 0, 2, 2);
  EXPECT_EQ(palette->pixel(1, 1), 7u) << "palette maps take the value as an index";
}

TEST_F(DrawPortTest, PixelsAndLinesDrawAndWarn) {
  test_support::LogCapture log;
  port_->SetForeColor(kWhite);
  port_->SetPixel(3, 4);
  EXPECT_EQ(S().pixel(3, 4), 0xFFFFu);
  port_->SetPixel(5, 4, 0xFF0000);
  EXPECT_EQ(S().pixel(5, 4), 0xF800u);
  // Each SetPixel logs its warning, with or without a colour argument. The counts below go on from
  // these two.
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_TRUE(log.Contains("CRendererDrawPort::SetPixel is unsupported!"));
  port_->MoveTo(0, 10);
  port_->LineTo(4, 10);
  EXPECT_EQ(port_->GetPenPos(), (POINT{4, 10}));
  // The end point is not drawn: a line from 0 to 4 paints columns 0 to 3, yet the pen moves to 4.
  // The vertical line below likewise stops at row 14.
  EXPECT_EQ(Rows(0, 10, 6, 1, 0xFFFF), (std::vector<std::string>{"####.."}));
  EXPECT_EQ(log.Count(), 3u) << "LineTo warns once";
  port_->Line(0, 12, 0, 15);
  EXPECT_EQ(log.Count(), 5u) << "Line warns twice";
  EXPECT_EQ(port_->GetPenPos(), (POINT{4, 10})) << "Line leaves the pen";
  EXPECT_EQ(Rows(0, 11, 1, 5, 0xFFFF), (std::vector<std::string>{".", "#", "#", "#", "."}));
  // Deferred lines are drawn at the flush, in the colour current there.
  port_->BeginDeferred();
  port_->SetForeColor(0x0000FF);
  port_->Line(10, 20, 14, 20);
  port_->EndDeferred();
  EXPECT_EQ(Rows(10, 20, 5, 1, 0x001F), (std::vector<std::string>{"####."}));
}

TEST_F(DrawPortTest, LostOrLockedSurfacesAreHandledAroundFills) {
  port_->SetForeColor(kWhite);
  map_->AcquireLock();
  ASSERT_TRUE(map_->IsLocked());
  // The fill has to work while the caller holds a lock, and must leave the surface locked as it
  // found it; the lock ends with ReleaseLock.
  port_->FillRect(0, 0, 2, 2);
  EXPECT_TRUE(map_->IsLocked()) << "locked again while the count asks for it";
  map_->ReleaseLock();
  EXPECT_FALSE(map_->IsLocked());
  EXPECT_EQ(S().pixel(1, 1), 0xFFFFu);
  S().mark_lost();
  port_->FillRect(4, 4, 2, 2);
  port_->MoveTo(0, 0);
  port_->LineTo(5, 5);
  EXPECT_TRUE(gui_test::DebugLines().empty()) << "lost surfaces are skipped silently";
}

// Adds a font to the port's fixture. It is made after the base SetUp and released before the base
// TearDown.
class DrawPortTextTest : public DrawPortTest {
 protected:
  void SetUp() override {
    DrawPortTest::SetUp();
    font_ = std::make_unique<FONT>("Arial", 14, kFontKindGdi);
  }
  void TearDown() override {
    font_.reset();
    DrawPortTest::TearDown();
  }
  std::unique_ptr<FONT> font_;
};

TEST_F(DrawPortTextTest, ContinuedTextGoesOnWhereTheLastEndedAcrossFlushes) {
  port_->SetFont(font_.get());
  port_->SetForeColor(kWhite);
  port_->MoveTo(2, 20);
  // A length of -1 takes the text up to its terminating zero.
  port_->DrawString("abcd", -1);
  std::vector<uint32_t> once;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) once.push_back(S().pixel(x, y));
  // Guards the comparison further down: two blank surfaces would be equal as well.
  ASSERT_GT(CountOf(0xFFFF), 10);

  S().fill(nullptr, 0);
  port_->MoveTo(2, 20);
  port_->BeginDeferred();
  port_->DrawString("ab", 2);
  // The first word tells the two kinds of text command apart: 10 starts at the pen's position, 11
  // goes on from the end of the previous text. The second kind is recorded below even though a
  // flush has emptied the buffer in between.
  EXPECT_EQ(port_->BufferedWord(0), 10u);
  EXPECT_EQ(port_->GetPenPos(), (POINT{2, 20})) << "the pen does not move while deferred";
  port_->EndDeferred();
  port_->BeginDeferred();
  port_->DrawString("cd", 2);
  EXPECT_EQ(port_->BufferedWord(0), 11u);
  port_->EndDeferred();
  std::vector<uint32_t> pieces;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) pieces.push_back(S().pixel(x, y));
  EXPECT_EQ(pieces, once);
  // A MoveTo starts a new run.
  port_->MoveTo(0, 0);
  port_->BeginDeferred();
  port_->DrawString("x", 1);
  EXPECT_EQ(port_->BufferedWord(0), 10u);
  port_->EndDeferred();
}

TEST_F(DrawPortTextTest, TextLongerThanTheBufferIsDropped) {
  port_->SetFont(font_.get());
  port_->SetForeColor(kWhite);
  port_->MoveTo(0, 20);
  port_->BeginDeferred();
  const std::string huge(3000, 'W');
  port_->DrawString(huge.c_str(), 3000);
  EXPECT_EQ(port_->BufferedWords(), 0);
  // Dropped text must not count as a run, or the next string would be recorded as going on from
  // text that was not drawn.
  EXPECT_FALSE(port_->PenContinued());
  port_->DrawString(std::string(2029, 'W').c_str(), 2029);
  EXPECT_EQ(port_->BufferedWords(), 0) << "5 words and 508 of text do not fit in 512";
  // Text is packed four characters to a word: 2028 characters take 507 words, which with the 5
  // before them fill the 512 exactly. One character more needs a 508th word.
  port_->DrawString(std::string(2028, 'W').c_str(), 2028);
  EXPECT_EQ(port_->BufferedWords(), 512);
  EXPECT_TRUE(port_->PenContinued());
  port_->EndDeferred();
  EXPECT_GT(CountOf(0xFFFF), 0);
}

TEST_F(DrawPortTextTest, KeyedTextLeavesExactKeyPixelsAndOpaqueTextFillsItsCell) {
  port_->SetFont(font_.get());
  port_->SetForeColor(0xFF00FF);
  port_->SetBackColor(0x0000FF);
  port_->SetTransferMode(kTransferKeyed);
  port_->MoveTo(1, 20);
  port_->DrawString("Key", 3);
  EXPECT_GT(CountOf(0xF81F), 10);
  // Any smoothed edge or background box would add pixels of a third value, and the two counts
  // would no longer make up the surface.
  EXPECT_EQ(CountOf(0xF81F) + CountOf(0), 64 * 48) << "transparent and unsmoothed";
  S().fill(nullptr, 0);
  port_->SetTransferMode(kTransferCopy);
  port_->MoveTo(1, 20);
  port_->DrawString("Key", 3);
  EXPECT_GT(CountOf(0x001F), 10) << "an opaque box behind the text";
}

TEST_F(DrawPortTextTest, DrawStringInRectPlacesTheLine) {
  // Declared before the font, so the fixed metrics are in place when it is made and outlast it.
  gui_test::UseFixedFont fixed;
  FONT font("Arial", 12, kFontKindGdi);  // 10 units a character; ascent 9, descent 3
  port_->SetFont(&font);
  const RECT r{10, 10, 40, 20};
  struct Case {
    // With neither side named, the text is centred and the margins 2 and 3 play no part: (40 - 20)
    // / 2 = 10 across and (20 - 12) / 2 = 4 down. Aligned right and bottom, it ends at 50 - 2 = 48
    // with its baseline at 30 - 3 - 3 = 24.
    int32_t alignment;
    POINT pen;  // after drawing "ab": the pen's x has moved by its width, its y is the baseline
  } cases[] = {
      {kAlignLeft | kAlignTop, {10 + 2 + 20, 10 + 3 + 9}},
      {kAlignRight | kAlignBottom, {10 + 40 - 2, 10 + 20 - 3 - 3}},
      {0, {10 + 10 + 20, 10 + 4 + 9}},
  };
  for (const Case& c : cases) {
    port_->DrawStringInRect(r, c.alignment, 2, 3, "ab", 2);
    EXPECT_EQ(port_->GetPenPos(), c.pen) << c.alignment;
  }
  port_->SetFont(nullptr);
  port_->MoveTo(0, 0);
  port_->DrawString("ab", 2);
  EXPECT_EQ(port_->GetPenPos(), (POINT{0, 0})) << "nothing without a font";
}

}  // namespace
