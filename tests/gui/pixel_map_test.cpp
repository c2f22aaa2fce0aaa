#include "gui/pixel_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "pixel_fixture.h"
#include "platform/video_device.h"

namespace {

using gui_test::PixelTest;
using gui_test::Rgb565;

constexpr uint32_t kMagenta = 0xFF00FF;

// An owned pixel map over a fresh off-screen surface of the format (rescaled as made).
std::unique_ptr<CRendererPixelMap> MapOf(int w, int h, const platform::PixelFormat& format) {
  PIXEL_MAP_DESC d;
  d.width = w;
  d.height = h;
  d.format = format;
  return std::make_unique<CRendererPixelMap>(CRendererPixelMap::CreateOffscreenSurface(d), true);
}

std::unique_ptr<CRendererPixelMap> NewMap(int w, int h, bool has_key = false, uint32_t key = 0) {
  return std::unique_ptr<CRendererPixelMap>(
      static_cast<CRendererPixelMap*>(GuiScreenPixelMap().NewPixelMap(w, h, has_key, key)));
}

// Writes 5-6-5 rows (row-major, width values a row) into the map.
void Write565(PIXEL_MAP& map, const std::vector<uint16_t>& pixels, int width) {
  map.WriteRows(reinterpret_cast<const uint8_t*>(pixels.data()), 0, static_cast<int>(pixels.size()) / width,
                width * 2, 3, nullptr, false);
}

TEST(PixelKindTest, FormatsAreClassifiedByBitCountAndGreenMask) {
  struct Case {
    int bits;
    uint32_t green;
    int previous;
    int kind;
  } cases[] = {{16, 0x3E0, 0, 2}, {16, 0x7E0, 0, 3}, {16, 0xF0, 0, 4}, {16, 0x1234, 0, 3}, {24, 0xFF00, 0, 5},
               {32, 0xFF00, 0, 6},  {8, 0, 0, 1},       {0, 0, 3, 1},      {15, 0x3E0, 3, 3}, {15, 0x3E0, 0, 0}};
  for (const Case& c : cases) {
    platform::PixelFormat f;
    f.bits_per_pixel = c.bits;
    f.green_mask = c.green;
    EXPECT_EQ(PixelKindOf(f, c.previous), c.kind) << c.bits << " bits, green " << std::hex << c.green;
  }
}

TEST_F(PixelTest, SetDDSurfaceClassifiesAndARefusedSurfaceKeepsThePrevious) {
  CRendererPixelMap map;
  EXPECT_EQ(map.GetKind(), 0);
  auto s555 = std::make_shared<platform::Surface>(4, 4, platform::kRgb555);
  map.SetDDSurface(s555.get());
  EXPECT_EQ(map.GetKind(), 2);
  EXPECT_EQ(map.NominalWidth(), 0) << "the nominal size is not the surface's business";
  map.SetDDSurface(nullptr);
  EXPECT_EQ(map.GetSurface(), s555.get());
  EXPECT_TRUE(DebugSaid("SetDDSurface: DDERR_INVALIDPARAMS: One or more of the parameters"));
  // A surface that its owner releases is forgotten rather than used after it is gone.
  s555.reset();
  EXPECT_EQ(map.GetSurface(), nullptr);
  map.Lock();
  EXPECT_FALSE(map.IsLocked());
}

TEST_F(PixelTest, WriteRowsConvertsBetweenKinds) {
  auto map = NewMap(2, 1);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->GetKind(), 3);
  const uint8_t bgr[] = {8, 128, 255, 0, 0, 0};  // kind 5: blue first
  map->WriteRows(bgr, 0, 1, 6, 5, nullptr, false);
  EXPECT_EQ(map->GetSurface()->pixel(0, 0), 0xFC01u);
  // Palettes of three bytes (red, green, blue) and of four (the fourth is the alpha).
  const uint8_t indices[] = {1, 0};
  uint8_t palette3[256 * 3] = {};
  palette3[3] = 255;  // entry 1: red
  map->WriteRows(indices, 0, 1, 2, 1, palette3, false);
  EXPECT_EQ(map->GetSurface()->pixel(0, 0), 0xF800u);
  // Into a 32-bit map the fourth palette byte becomes the fourth channel; 3-byte entries give 0.
  ScreenFormat(platform::kXrgb8888);
  auto map32 = NewMap(2, 1);
  ASSERT_EQ(map32->GetKind(), 6);
  uint8_t palette4[256 * 4] = {};
  const uint8_t entry[] = {0x10, 0x20, 0x30, 0x40};
  std::memcpy(palette4 + 4, entry, 4);
  map32->WriteRows(indices, 0, 1, 2, 1, palette4, true);
  EXPECT_EQ(map32->GetSurface()->pixel(0, 0), 0x40102030u);
  map32->WriteRows(indices, 0, 1, 2, 1, palette3, false);
  EXPECT_EQ(map32->GetSurface()->pixel(0, 0), 0x00FF0000u);
  // And back: kind 6 rows into a 5-6-5 map.
  const uint32_t wide[] = {0x40FF0000u, 0x000000FFu};
  map->WriteRows(reinterpret_cast<const uint8_t*>(wide), 0, 1, 8, 6, nullptr, false);
  EXPECT_EQ(map->GetSurface()->pixel(0, 0), 0xF800u);
  EXPECT_EQ(map->GetSurface()->pixel(1, 0), 0x001Fu);
}

TEST_F(PixelTest, WriteRowsConvertsEveryPairOfKindsAsThePixelConversionsDo) {
  // Rows of every source kind into maps of every direct-colour kind: each pixel is what the
  // single-pixel unpack and pack make of it (rows convert with the kinds fixed, so each pair has
  // its own loop and its own stride).
  const platform::PixelFormat formats[] = {platform::kRgb555, platform::kRgb565, platform::kArgb4444, platform::kRgb888,
                                           platform::kXrgb8888};
  constexpr int kWide = 37;
  std::vector<uint8_t> source((kWide * 4 + 3) * 2);
  uint32_t noise = 12345;
  for (uint8_t& b : source) b = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
  uint8_t palette[256 * 4];
  for (int i = 0; i < 256 * 4; ++i) palette[i] = static_cast<uint8_t>(i * 37 + 11);
  for (const platform::PixelFormat& format : formats) {
    ScreenFormat(format);
    auto map = NewMap(kWide, 2);
    ASSERT_TRUE(map);
    const int32_t kind = map->GetKind();
    for (int32_t from : {1, 2, 3, 4, 5, 6}) {
      if (from == kind) continue;
      for (bool four : {false, true}) {
        const int32_t stride = kWide * PixelKindBytes(from) + 3;
        map->WriteRows(source.data(), 0, 2, stride, from, palette, four);
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < kWide; ++x) {
            const uint8_t* s = source.data() + y * stride + x * PixelKindBytes(from);
            PIXEL_RGBA c = UnpackPixel(from, s);
            if (from == 1) {
              const uint8_t* e = palette + s[0] * (four ? 4 : 3);
              c = PIXEL_RGBA{e[0], e[1], e[2], four ? e[3] : 0u};
            }
            uint8_t expected[4] = {};
            StorePixel(kind, expected, PackPixel(kind, c));
            uint32_t value = 0;
            for (int i = PixelKindBytes(kind) - 1; i >= 0; --i) value = value << 8 | expected[i];
            ASSERT_EQ(map->GetSurface()->pixel(x, y), value)
                << "kind " << from << " into " << kind << " at " << x << "," << y << (four ? ", four-byte palette" : "");
          }
      }
    }
  }
}

TEST_F(PixelTest, WriteRowsCopiesMatchingKindsAndDropsRowsAboveTheTop) {
  auto map = NewMap(2, 4);
  std::vector<uint16_t> source = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};  // five rows
  map->WriteRows(reinterpret_cast<const uint8_t*>(source.data()), -3, 5, 4, 3, nullptr, false);
  platform::Surface* s = map->GetSurface();
  EXPECT_EQ(s->pixel(1, 0), 4u) << "source row 3 lands in row 0";
  EXPECT_EQ(s->pixel(1, 1), 5u);
  EXPECT_EQ(s->pixel(1, 2), 0u);
  // A stride of 0 repeats one row; rows past the nominal height are cut.
  map->WriteRows(reinterpret_cast<const uint8_t*>(source.data()), 2, 9, 0, 3, nullptr, false);
  EXPECT_EQ(s->pixel(0, 2), 1u);
  EXPECT_EQ(s->pixel(0, 3), 1u);
  // Nothing for no rows or a first row past the end.
  map->WriteRows(reinterpret_cast<const uint8_t*>(source.data() + 4), 0, 0, 4, 3, nullptr, false);
  map->WriteRows(reinterpret_cast<const uint8_t*>(source.data() + 4), 5, 1, 4, 3, nullptr, false);
  EXPECT_EQ(s->pixel(0, 0), 4u);
  EXPECT_EQ(map->LockCount(), 0);
  EXPECT_FALSE(map->IsLocked());
}

TEST_F(PixelTest, WriteRowsStopsAtARealSurfaceSmallerThanTheNominalSize) {
  GuiSetScreenScale(0.5, 0.5);
  auto map = NewMap(8, 8);
  ASSERT_EQ(map->GetSurface()->width(), 4);
  ASSERT_EQ(map->NominalWidth(), 8);
  std::vector<uint16_t> rows(64, 0x1234);
  Write565(*map, rows, 8);  // would run past every row of the 4 by 4 surface
  platform::Surface* s = map->GetSurface();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s->pixel(x, y), 0x1234u);
}

TEST_F(PixelTest, ColourKeysArePackedForSixteenBitFormats) {
  auto keyed = NewMap(4, 4, true, kMagenta);
  EXPECT_TRUE(keyed->GetDesc().has_key);
  EXPECT_EQ(keyed->GetDesc().key, 0xF81Fu);
  ScreenFormat(platform::kRgb555);
  auto keyed555 = NewMap(4, 4, true, kMagenta);
  EXPECT_EQ(keyed555->GetKind(), 2);
  EXPECT_EQ(keyed555->GetDesc().key, 0x7C1Fu);
  ScreenFormat(platform::kXrgb8888);
  auto keyed32 = NewMap(4, 4, true, kMagenta);
  EXPECT_EQ(keyed32->GetDesc().key, kMagenta) << "deeper formats keep the key as given";
}

// Off-screen pictures lie in system memory, even where the device has video memory to spare: a
// new screen (the display-mode key's full screen, and the window after it) takes the video memory
// back with what it held; in system memory a picture keeps its pixels.
TEST_F(PixelTest, OffscreenSurfacesLieInSystemMemoryAndKeepTheirPixelsThroughANewScreen) {
  std::unique_ptr<platform::VideoDevice> device;
  ASSERT_EQ(platform::VideoDevice::open(-1, device), platform::SurfaceResult::Ok);
  CRendererPixelMap::SetVideoDevice(device.get());
  PIXEL_MAP_DESC d;
  d.width = 16;
  d.height = 16;
  d.format = platform::kRgb565;
  auto picture = CRendererPixelMap::CreateOffscreenSurface(d);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->memory(), platform::SurfaceMemory::System);
  picture->set_pixel(3, 4, 0x1234);
  ASSERT_EQ(device->set_cooperation(nullptr, true), platform::SurfaceResult::Ok);
  ASSERT_EQ(device->set_mode({640, 480, 16}), platform::SurfaceResult::Ok);
  EXPECT_FALSE(picture->is_lost()) << "the new screen took the picture";
  EXPECT_EQ(picture->pixel(3, 4), 0x1234u);
  ASSERT_EQ(device->restore_mode(), platform::SurfaceResult::Ok);
  EXPECT_FALSE(picture->is_lost()) << "the screen given back took the picture";
  EXPECT_EQ(picture->pixel(3, 4), 0x1234u);
  EXPECT_EQ(CRendererPixelMap::SurfaceCount(), surfaces_ + 1);
  EXPECT_EQ(CRendererPixelMap::SurfaceBytes(), bytes_ + 16 * 16 * 2);
  // Owned by a pixel map, it comes off the counters again.
  { CRendererPixelMap owner(picture, true); }
  picture.reset();
  EXPECT_EQ(CRendererPixelMap::SurfaceCount(), surfaces_);
  // Sizes no surface can have are refused, not overflowed.
  d.width = 1 << 20;
  d.height = 1 << 20;
  EXPECT_FALSE(CRendererPixelMap::CreateOffscreenSurface(d));
  d.width = 0;
  EXPECT_FALSE(CRendererPixelMap::CreateOffscreenSurface(d));
  EXPECT_EQ(GuiScreenPixelMap().NewPixelMap(-1, 5, false, 0), nullptr);
}

// The 4 by 4 fixture: its top-left 2 by 2 block has one red pixel among three keyed ones, the
// top-right block is keyed, the bottom blocks blue and green.
std::vector<uint16_t> Fixture() {
  const uint16_t K = 0xF81F, R = Rgb565(248, 0, 0), B = Rgb565(0, 0, 248), G = Rgb565(0, 252, 0);
  return {R, K, K, K,  //
          K, K, K, K,  //
          B, B, G, G,  //
          B, B, G, G};
}

TEST_F(PixelTest, ShrinkingByHalfKeepsABoxThatIsOneQuarterOpaque) {
  auto map = NewMap(4, 4, true, kMagenta);
  Write565(*map, Fixture(), 4);
  map->Rescale(0.5, 0.5, true);
  platform::Surface* s = map->GetSurface();
  ASSERT_EQ(s->width(), 2);
  ASSERT_EQ(s->height(), 2);
  EXPECT_EQ(s->pixel(0, 0), Rgb565(248, 0, 0)) << "threshold 31: a quarter opaque stays opaque, in its own colour";
  EXPECT_EQ(s->pixel(1, 0), 0xF81Fu) << "a keyed box stays keyed";
  EXPECT_EQ(s->pixel(0, 1), Rgb565(0, 0, 248));
  EXPECT_EQ(s->pixel(1, 1), Rgb565(0, 252, 0));
  EXPECT_EQ(map->NominalWidth(), 4) << "the nominal size stays";
  EXPECT_FLOAT_EQ(map->ScaledWidth(), 2.0f);
}

TEST_F(PixelTest, DoublingKeepsTheKeyedPixelAsAKeyedBlock) {
  auto map = NewMap(4, 4, true, kMagenta);
  Write565(*map, Fixture(), 4);
  map->Rescale(2.0, 2.0, true);
  platform::Surface* s = map->GetSurface();
  ASSERT_EQ(s->width(), 8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(s->pixel(x, y), Rgb565(248, 0, 0)) << x << "," << y;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      if (x < 2 && y < 2) continue;  // the red pixel's block
      EXPECT_EQ(s->pixel(x, y), 0xF81Fu) << x << "," << y;
    }
  EXPECT_EQ(s->pixel(7, 7), Rgb565(0, 252, 0));
  EXPECT_EQ(s->pixel(0, 7), Rgb565(0, 0, 248));
}

TEST_F(PixelTest, TheOpacityThresholdGrowsWithTheScale) {
  struct Case {
    double fx, fy;
    int threshold;
  } cases[] = {{2.0, 2.0, 128}, {0.5, 0.5, 31}, {1.0, 1.0, 127}, {1.5, 1.0, 128}, {0.1, 0.1, 1}};
  for (const Case& c : cases) EXPECT_EQ(CRendererPixelMap::RescaleThreshold(c.fx, c.fy), c.threshold) << c.fx;
  // Growing by 1.5, the middle pixel's box is half opaque: below 128, it takes the key.
  auto half = NewMap(2, 1, true, kMagenta);
  const std::vector<uint16_t> row = {static_cast<uint16_t>(Rgb565(0, 0, 248)), 0xF81F};
  Write565(*half, row, 2);
  half->Rescale(1.5, 1.0, true);
  platform::Surface* s = half->GetSurface();
  ASSERT_EQ(s->width(), 3);
  EXPECT_EQ(s->pixel(0, 0), Rgb565(0, 0, 248));
  EXPECT_EQ(s->pixel(1, 0), 0xF81Fu);
  EXPECT_EQ(s->pixel(2, 0), 0xF81Fu);
  // Shrinking by half (threshold 31), a box only a quarter opaque stays opaque.
  auto wide = NewMap(4, 2, true, kMagenta);
  const uint16_t B = Rgb565(0, 0, 248), K = 0xF81F;
  Write565(*wide, {B, K, K, K, K, K, K, K}, 4);
  wide->Rescale(0.5, 0.5, true);
  EXPECT_EQ(wide->GetSurface()->pixel(0, 0), B);
  EXPECT_EQ(wide->GetSurface()->pixel(1, 0), K);
}

TEST_F(PixelTest, MapsInAnotherFormatAreResampledIntoTheScreenFormat) {
  auto map = MapOf(3, 2, platform::kXrgb8888);
  EXPECT_EQ(map->GetKind(), 3);
  EXPECT_EQ(map->GetSurface()->format(), platform::kRgb565);
  EXPECT_EQ(map->GetSurface()->width(), 3);
}

TEST_F(PixelTest, RescaleWithoutKeepClearsAndRescaleAllOfOneCopiesOneToOne) {
  auto map = NewMap(4, 4, true, kMagenta);
  Write565(*map, Fixture(), 4);
  platform::Surface* before = map->GetSurface();
  map->Rescale(1.0, 1.0, false);
  platform::Surface* cleared = map->GetSurface();
  EXPECT_NE(cleared, before) << "the surface is replaced";
  EXPECT_EQ(cleared->width(), 4);
  EXPECT_EQ(cleared->height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(cleared->pixel(x, y), 0u);
  EXPECT_EQ(map->GetDesc().key, 0xF81Fu) << "the key stays with the copy";

  Write565(*map, Fixture(), 4);
  CRendererPixelMap::RescaleAll(1.0, 1.0);
  const std::vector<uint16_t> f = Fixture();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(map->GetSurface()->pixel(x, y), f[static_cast<size_t>(y * 4 + x)]);
  // Only registered maps follow: an image map waits for InitFromImage.
  std::unique_ptr<CRendererPixelMap> image(GuiScreenPixelMap().NewImagePixelMap(3, 3, false, 0));
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->IsRegistered());
  CRendererPixelMap::RescaleAll(2.0, 2.0);
  EXPECT_EQ(map->GetSurface()->width(), 8);
  EXPECT_EQ(image->GetSurface()->width(), 3);
  GuiSetScreenScale(2.0, 2.0);
  image->InitFromImage();
  EXPECT_TRUE(image->IsRegistered());
  EXPECT_EQ(image->GetSurface()->width(), 6);
}

TEST_F(PixelTest, CountersBalanceOverMakingRescalingAndReleasing) {
  {
    auto a = NewMap(10, 10);
    auto b = NewMap(3, 7, true, kMagenta);
    EXPECT_EQ(CRendererPixelMap::SurfaceCount(), surfaces_ + 2);
    EXPECT_EQ(CRendererPixelMap::SurfaceBytes(), bytes_ + (10 * 10 + 3 * 7) * 2);
    CRendererPixelMap::RescaleAll(2.0, 2.0);
    EXPECT_EQ(CRendererPixelMap::SurfaceCount(), surfaces_ + 2);
    EXPECT_EQ(CRendererPixelMap::SurfaceBytes(), bytes_ + (20 * 20 + 6 * 14) * 2);
    EXPECT_EQ(CRendererPixelMap::RegisteredCount(), 2);
  }
  EXPECT_EQ(CRendererPixelMap::RegisteredCount(), 0);
}

TEST_F(PixelTest, ALostSurfaceIsRestoredForResampling) {
  std::unique_ptr<platform::VideoDevice> device;
  ASSERT_EQ(platform::VideoDevice::open(-1, device), platform::SurfaceResult::Ok);
  CRendererPixelMap::SetVideoDevice(device.get());
  auto map = NewMap(4, 4);
  map->GetSurface()->mark_lost();
  map->Rescale(2.0, 2.0, true);
  EXPECT_EQ(map->GetSurface()->width(), 8);
  // A failed rescale keeps the old surface; only the scaled size moved on.
  platform::Surface* kept = map->GetSurface();
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::CreateSurface, 1, platform::SurfaceResult::OutOfMemory);
  map->Rescale(2.0, 2.0, true);
  platform::SurfaceFaults::clear();
  EXPECT_EQ(map->GetSurface(), kept);
  EXPECT_FLOAT_EQ(map->ScaledWidth(), 16.0f);
  EXPECT_TRUE(DebugSaid("CRendererPixelMap::Rescale: DDERR_OUTOFMEMORY"));
  map.reset();
}

TEST(DDErrorTextTest, NamesAndDescriptions) {
  EXPECT_EQ(CRendererPixelMap::DDErrorText(0u), "DD_OK: The request completed successfully.");
  EXPECT_EQ(CRendererPixelMap::DDErrorText(platform::SurfaceResult::Lost).rfind("DDERR_SURFACELOST: Access", 0), 0u);
  EXPECT_EQ(CRendererPixelMap::DDErrorText(0x12345678u), "Unknown error received.");
}

}  // namespace
