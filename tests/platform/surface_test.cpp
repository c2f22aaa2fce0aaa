/*
 * Draws on surfaces through lock, fill, blit and flip and reads the results back as pixels or raw
 * bytes, then follows finished frames from a video device to a presenter, with no real screen
 * involved. The device makes the surfaces, accounts for video memory, and hands a frame to its
 * presenter when a primary is written or flipped. Injected faults and the list of video devices
 * are shared by the whole process, so the fixture resets both around each of its tests. Frame
 * pacing is tested apart, on a clock the test moves by hand, and is switched off for the drawing
 * tests so that they don't sleep.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/device3d.h"
#include "platform/presenter.h"
#include "platform/surface.h"
#include "platform/video_device.h"

namespace {

using platform::LockedPixels;
using platform::PixelFormat;
using platform::Rect;
using platform::Surface;
using platform::SurfaceResult;
using platform::SurfaceRole;

// Caller memory with guard bytes around the surface's rows: a write outside the surface shows as
// a changed guard.
struct Guarded {
  // A stray write of this very value would go unnoticed, so the colours drawn over a Guarded
  // surface avoid it: the fills write 0xFF bytes and the blits copy from 0x01020304.
  static constexpr uint8_t kGuard = 0xA5;
  static constexpr int kSlack = 8;  // bytes after each row, and rows before and after
  // The pitch is a row's bytes plus the slack: 9 pixels of 2 bytes give 18 + 8 = 26.
  int width, height, bytes, pitch;
  std::vector<uint8_t> memory;
  // Draws straight into `memory`, so the vector must not be resized or reassigned once the
  // constructor is done.
  std::shared_ptr<Surface> surface;

  Guarded(int w, int h, PixelFormat format)
      : width(w), height(h), bytes(format.bytes_per_pixel()), pitch(w * format.bytes_per_pixel() + kSlack) {
    // Everything starts as guard, then the surface's own rows are cleared. For 9 by 6 at 2 bytes
    // the block is 26 x (6 + 16) = 572 bytes, and the first row starts 26 x 8 = 208 bytes in. The
    // slack after each row keeps its guards.
    memory.assign(static_cast<size_t>(pitch) * static_cast<size_t>(h + 2 * kSlack), kGuard);
    uint8_t* first = memory.data() + static_cast<size_t>(pitch) * kSlack;
    for (int y = 0; y < h; ++y) std::memset(first + static_cast<size_t>(y) * pitch, 0, static_cast<size_t>(w * bytes));
    surface = Surface::over_memory(w, h, format, pitch, first);
  }
  // Bytes outside the surface's rows that are no longer guards.
  int DamagedGuards() const {
    int damaged = 0;
    for (size_t i = 0; i < memory.size(); ++i) {
      // Turns a byte's index back into a place on the surface; rows before it come out negative.
      // With a pitch of 26 and rows of 18 bytes, index 208 is row 0, column 0 and inside, while
      // index 226 is row 0, column 18 and so the first guard after that row.
      const long row = static_cast<long>(i / static_cast<size_t>(pitch)) - kSlack;
      const long column = static_cast<long>(i % static_cast<size_t>(pitch));
      const bool inside = row >= 0 && row < height && column < width * bytes;
      if (!inside && memory[i] != kGuard) ++damaged;
    }
    return damaged;
  }
};

class SurfaceLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before as well as after, so that a test doesn't depend on what ran earlier in the
    // same process.
    platform::SurfaceFaults::clear();
    platform::reset_video_devices();
  }
  void TearDown() override {
    platform::SurfaceFaults::clear();
    platform::reset_video_devices();
  }
  // The default device, bound to no window, shown through `shown`, without pacing.
  std::unique_ptr<platform::VideoDevice> OpenDevice() {
    std::unique_ptr<platform::VideoDevice> device;
    EXPECT_EQ(platform::VideoDevice::open(-1, device), SurfaceResult::Ok);
    device->set_presenter(&shown);
    // A rate of 0 turns the pacing off; otherwise each shown frame could wait for the next blank.
    device->pacer().set_rate(0);
    return device;
  }
  // A member of the fixture, so it outlives the devices that the test bodies hold as locals and
  // that keep a pointer to it.
  platform::NullPresenter shown;
};

TEST_F(SurfaceLayer, EveryEngineFormatLocksWithItsPitchAndFillsItsPixelSize) {
  const struct {
    PixelFormat format;
    uint32_t colour;  // a value that uses every byte of the pixel
  } cases[] = {
      {platform::kPalette8, 0xC3},       {platform::kRgb555, 0x7ABC},     {platform::kRgb565, 0xF81F},
      {platform::kArgb4444, 0xF0F1},     {platform::kArgb1555, 0x8421},   {platform::kRgb888, 0x123456},
      {platform::kXrgb8888, 0x00ABCDEF}, {platform::kArgb8888, 0x80FF0102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.bits_per_pixel);
    Surface s(7, 5, c.format);
    LockedPixels locked;
    ASSERT_EQ(s.lock(nullptr, locked), SurfaceResult::Ok);
    // A row may be padded, so the pitch is checked as a minimum, and the code below steps by it
    // instead of by the width.
    EXPECT_GE(locked.pitch, 7 * c.format.bytes_per_pixel());
    EXPECT_EQ(locked.width, 7);
    EXPECT_EQ(locked.height, 5);
    // The last pixel of the last row, written through the lock, reads back as one pixel.
    uint8_t* last = locked.bits + 4 * locked.pitch + 6 * c.format.bytes_per_pixel();
    // Pixels are stored low byte first: 0x123456 in the 24-bit format is written as 56 34 12.
    for (int i = 0; i < c.format.bytes_per_pixel(); ++i) last[i] = static_cast<uint8_t>(c.colour >> (8 * i));
    EXPECT_EQ(s.unlock(), SurfaceResult::Ok);
    EXPECT_EQ(s.pixel(6, 4), c.colour);
    // The neighbour is still 0: a new surface starts cleared, and the write didn't spill over to
    // the left.
    EXPECT_EQ(s.pixel(5, 4), 0u);

    // Right and bottom are exclusive: this covers x 1 to 2 and y 1 to 3. The checks take two
    // pixels inside, then one just past the right edge, one before the left and one below the
    // bottom.
    const Rect area{1, 1, 3, 4};
    ASSERT_EQ(s.fill(&area, c.colour), SurfaceResult::Ok);
    EXPECT_EQ(s.pixel(1, 1), c.colour);
    EXPECT_EQ(s.pixel(2, 3), c.colour);
    EXPECT_EQ(s.pixel(3, 1), 0u);
    EXPECT_EQ(s.pixel(0, 1), 0u);
    EXPECT_EQ(s.pixel(1, 4), 0u);
  }
}

TEST_F(SurfaceLayer, ALockIsOneAtATimeInsideTheSurfaceAndBlocksWrites) {
  Surface s(10, 8);
  Surface other(10, 8);
  LockedPixels locked;
  const Rect inner{2, 3, 5, 7};
  ASSERT_EQ(s.lock(&inner, locked), SurfaceResult::Ok);
  // Locking part of a surface returns the address of that part's first pixel: three rows down and
  // two pixels of 2 bytes in. The size is that of the rectangle, 5 - 2 by 7 - 3, while the pitch
  // is still the whole surface's.
  EXPECT_EQ(locked.bits, s.bits() + 3 * s.pitch() + 2 * 2);
  EXPECT_EQ(locked.width, 3);
  EXPECT_EQ(locked.height, 4);
  // While a lock is held the surface takes no second lock and no drawing, and can't serve as a
  // source for another surface either.
  EXPECT_EQ(s.lock(nullptr, locked), SurfaceResult::Busy);
  EXPECT_EQ(s.fill(nullptr, 1), SurfaceResult::Busy);
  EXPECT_EQ(s.blit(nullptr, other, nullptr), SurfaceResult::Busy);
  EXPECT_EQ(other.blit(nullptr, s, nullptr), SurfaceResult::Busy);
  EXPECT_EQ(s.unlock(), SurfaceResult::Ok);
  EXPECT_EQ(s.unlock(), SurfaceResult::NotLocked);

  // One column left of the surface, one past its right edge, one row past the bottom, and left
  // greater than right. A lock is refused where a fill would be clipped, because the caller is
  // going to write through the pointer over the full size it asked for.
  for (const Rect& outside : {Rect{-1, 0, 4, 4}, Rect{0, 0, 11, 8}, Rect{0, 5, 4, 9}, Rect{4, 4, 2, 6}}) {
    EXPECT_EQ(s.lock(&outside, locked), SurfaceResult::InvalidRect) << outside.left << "," << outside.top;
    EXPECT_FALSE(s.is_locked());
  }
}

TEST_F(SurfaceLayer, FillsAndBlitsNeverWriteOutsideTheSurface) {
  for (PixelFormat format : {platform::kPalette8, platform::kRgb565, platform::kRgb888, platform::kArgb8888}) {
    SCOPED_TRACE(format.bits_per_pixel);
    Guarded g(9, 6, format);
    Surface source(20, 20, format);
    source.fill(nullptr, 0x01020304);
    // On the 9 by 6 surface these cover all of it with a margin, hang off the left and bottom,
    // hang off the right and top, and miss it altogether. The last still returns Ok: clipping to
    // nothing is no error.
    for (const Rect& r : {Rect{-5, -5, 100, 100}, Rect{-3, 2, 4, 9}, Rect{8, -1, 12, 3}, Rect{20, 20, 30, 30}}) {
      EXPECT_EQ(g.surface->fill(&r, 0xFFFFFFFF), SurfaceResult::Ok);
      EXPECT_EQ(g.surface->blit(&r, source, nullptr), SurfaceResult::Ok);  // stretched
      // The rectangle is 20 by 20 like the source, so the blit goes pixel for pixel; the one above
      // has another size in each case and stretches.
      const Rect same{r.left, r.top, r.left + 20, r.top + 20};
      EXPECT_EQ(g.surface->blit(&same, source, nullptr), SurfaceResult::Ok);  // one to one
    }
    const Rect big{0, 0, 9, 6};
    // 9 by 6, the same size as `big`, but lying wholly off the source: there is nothing to copy,
    // and nothing may be read from before the source's memory.
    const Rect far_source{-10, -10, -1, -4};
    EXPECT_EQ(g.surface->blit(&big, source, &far_source), SurfaceResult::Ok);
    EXPECT_EQ(g.DamagedGuards(), 0);
  }
}

TEST_F(SurfaceLayer, OneToOneBlitsAreClippedOnBothSides) {
  Surface source(4, 4);
  // Each value names its place: (2, 1) holds 10 + 2 + 1 = 13 and (3, 3) holds 34. A wrong offset
  // therefore shows as a wrong number.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source.set_pixel(x, y, static_cast<uint32_t>(10 * y + x + 1));
  // A pixel's source is its distance from the corner of `to`, added to the corner of `from`. In
  // the second case (0, 0) lies 2 right and 1 down of (-2, -1), so it gets source (2, 1), which is
  // 13. In the seventh (4, 4) maps to (3, 3), which is 34, while (5, 5) maps to (4, 4), off the 4
  // by 4 source, and stays 0.
  const struct {
    Rect to, from;
    int x, y;       // a destination pixel
    uint32_t want;  // its value afterwards (0: untouched)
  } cases[] = {
      {{0, 0, 4, 4}, {0, 0, 4, 4}, 3, 3, 34},
      {{-2, -1, 2, 3}, {0, 0, 4, 4}, 0, 0, 13},   // destination starts off the surface
      {{1, 1, 5, 5}, {-1, -1, 3, 3}, 1, 1, 0},    // the source pixel off its surface is not copied
      {{1, 1, 5, 5}, {-1, -1, 3, 3}, 2, 2, 1},
      {{4, 4, 8, 8}, {0, 0, 4, 4}, 4, 4, 1},
      {{4, 4, 8, 8}, {0, 0, 4, 4}, 5, 5, 12},
      {{3, 3, 7, 7}, {2, 2, 6, 6}, 4, 4, 34},     // clipped by the source's far edge
      {{3, 3, 7, 7}, {2, 2, 6, 6}, 5, 5, 0},
  };
  for (const auto& c : cases) {
    // A fresh surface for each case, so 0 really means untouched.
    Surface target(6, 6);
    ASSERT_EQ(target.blit(&c.to, source, &c.from), SurfaceResult::Ok);
    EXPECT_EQ(target.pixel(c.x, c.y), c.want) << c.to.left << "," << c.to.top << " at " << c.x << "," << c.y;
  }
}

TEST_F(SurfaceLayer, BlitsKeyStretchScrollAndRefuseWhatTheyCannotDo) {
  Surface source(2, 2);
  source.set_pixel(0, 0, 7);
  source.set_pixel(1, 0, 9);
  source.set_pixel(0, 1, 9);
  source.set_pixel(1, 1, 7);
  Surface target(4, 4);
  // A background that occurs nowhere in the source tells a skipped pixel from a copied one.
  target.fill(nullptr, 5);
  platform::BlitOptions keyed;
  keyed.use_source_key = true;
  keyed.source_key = 9;
  const Rect corner{0, 0, 2, 2};
  ASSERT_EQ(target.blit(&corner, source, nullptr, keyed), SurfaceResult::Ok);
  EXPECT_EQ(target.pixel(0, 0), 7u);
  EXPECT_EQ(target.pixel(1, 0), 5u) << "the key colour is not copied";

  // Null rectangles mean the whole surface on both sides, so 2 by 2 is stretched to 4 by 4 and
  // each source pixel fills a 2 by 2 block: (2, 0) comes from (1, 0), which is 9, and (3, 3) from
  // (1, 1), which is 7.
  Surface doubled(4, 4);
  ASSERT_EQ(doubled.blit(nullptr, source, nullptr), SurfaceResult::Ok);
  EXPECT_EQ(doubled.pixel(0, 0), 7u);
  EXPECT_EQ(doubled.pixel(1, 1), 7u);
  EXPECT_EQ(doubled.pixel(2, 0), 9u);
  EXPECT_EQ(doubled.pixel(3, 3), 7u);

  // Scrolling a surface onto itself copies what was there before the copy began.
  Surface strip(5, 1);
  for (int x = 0; x < 5; ++x) strip.set_pixel(x, 0, static_cast<uint32_t>(x + 1));
  // The strip 1 2 3 4 5 moves right by one and must become 1 1 2 3 4. A plain copy from left to
  // right would read pixels it had just overwritten and smear the 1 along the row.
  const Rect from{0, 0, 4, 1}, to{1, 0, 5, 1};
  ASSERT_EQ(strip.blit(&to, strip, &from), SurfaceResult::Ok);
  for (int x = 1; x < 5; ++x) EXPECT_EQ(strip.pixel(x, 0), static_cast<uint32_t>(x));

  // A blit doesn't convert between pixel formats: the target is 16-bit, this source 32-bit.
  Surface wide(2, 2, platform::kXrgb8888);
  EXPECT_EQ(target.blit(nullptr, wide, nullptr), SurfaceResult::Unsupported);
  // Left is greater than right. Such a rectangle is an error, unlike one that merely lies off the
  // surface.
  const Rect inverted{3, 0, 1, 2};
  EXPECT_EQ(target.blit(&inverted, source, nullptr), SurfaceResult::InvalidRect);
  EXPECT_EQ(target.fill(&inverted, 1), SurfaceResult::InvalidRect);
  // 3 by 3 out of a 2 by 2 source onto 4 by 4 is a stretch, and a stretch isn't clipped on the
  // source side as a one-to-one blit is.
  const Rect past_source{0, 0, 3, 3};
  EXPECT_EQ(target.blit(nullptr, source, &past_source), SurfaceResult::InvalidRect) << "a stretch needs its source";
}

TEST_F(SurfaceLayer, CallerMemoryIsUsedInPlace) {
  std::vector<uint16_t> pixels(4 * 3, 0);
  // A row of 4 pixels takes 8 bytes, so a pitch of 7 would make rows overlap; no surface is made.
  EXPECT_EQ(Surface::over_memory(4, 3, platform::kRgb565, 7, pixels.data()), nullptr) << "pitch below a row";
  auto s = Surface::over_memory(4, 3, platform::kRgb565, 8, pixels.data());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->memory(), platform::SurfaceMemory::Caller);
  s->fill(nullptr, 0x1234);
  // Element 11 is the last of the 12, so the fill went through all three rows of the caller's own
  // array.
  EXPECT_EQ(pixels[11], 0x1234);

  // A surface re-pointed at other memory draws there.
  Surface t(2, 2);
  std::vector<uint32_t> other(6, 0);
  // The size and format change along with the memory. Pixel (2, 1) is then element 1 x 3 + 2 = 5
  // of the new array. A pitch of 11 fails below because three pixels of 4 bytes need 12.
  ASSERT_EQ(t.set_memory(3, 2, platform::kXrgb8888, 12, other.data()), SurfaceResult::Ok);
  t.set_pixel(2, 1, 0xABCDEF);
  EXPECT_EQ(other[5], 0xABCDEFu);
  EXPECT_EQ(t.set_memory(3, 2, platform::kXrgb8888, 11, other.data()), SurfaceResult::InvalidParams);
}

TEST_F(SurfaceLayer, FlipChainsRotateTheirBuffersAndEndInNotFound) {
  for (int backs : {1, 2}) {
    SCOPED_TRACE(backs);
    auto device = OpenDevice();
    // Exclusive use comes first: both the mode change and a primary with back buffers are refused
    // without it.
    ASSERT_EQ(device->set_cooperation(nullptr, true), SurfaceResult::Ok);
    ASSERT_EQ(device->set_mode({640, 480, 16}), SurfaceResult::Ok);
    platform::SurfaceRequest request;
    request.role = SurfaceRole::Primary;
    request.back_buffers = backs;
    std::shared_ptr<Surface> front;
    ASSERT_EQ(device->create_surface(request, front), SurfaceResult::Ok);
    std::vector<std::shared_ptr<Surface>> chain{front};
    // Walks from the front through the back buffers. The chain doesn't close into a ring: the last
    // buffer has nothing attached, which is what ends the loop, and the output pointer stays null.
    for (;;) {
      std::shared_ptr<Surface> next;
      SurfaceResult r = chain.back()->attached(SurfaceRole::BackBuffer, next);
      if (r == SurfaceResult::NotFound) {
        EXPECT_FALSE(next);
        break;
      }
      ASSERT_EQ(r, SurfaceResult::Ok);
      EXPECT_EQ(next->role(), SurfaceRole::BackBuffer);
      EXPECT_EQ(next->width(), 640);
      chain.push_back(next);
    }
    ASSERT_EQ(chain.size(), static_cast<size_t>(backs + 1));
    // Tags each buffer with its place, 1 for the front. A flip moves the contents while the
    // surface objects keep their places: 1 2 becomes 2 1, and 1 2 3 becomes 2 3 1, the old front
    // going to the end.
    for (size_t i = 0; i < chain.size(); ++i) chain[i]->bits()[0] = static_cast<uint8_t>(i + 1);
    const long before = device->frames_shown();
    ASSERT_EQ(front->flip(), SurfaceResult::Ok);
    EXPECT_EQ(device->frames_shown(), before + 1);
    // The first back buffer's frame is in front; every buffer moved one place forward.
    for (size_t i = 0; i < chain.size(); ++i)
      EXPECT_EQ(chain[i]->bits()[0], static_cast<uint8_t>((i + 1) % chain.size() + 1)) << i;

    LockedPixels locked;
    // A lock on any buffer of the chain stops the flip, even on the last one, since its pixels
    // would move under the pointer that the lock gave out.
    ASSERT_EQ(chain.back()->lock(nullptr, locked), SurfaceResult::Ok);
    EXPECT_EQ(front->flip(), SurfaceResult::Busy);
    chain.back()->unlock();
    // A flip is asked of the front; a back buffer can't start one.
    EXPECT_EQ(chain[1]->flip(), SurfaceResult::NotFlippable);
  }
  Surface plain(4, 4);
  EXPECT_EQ(plain.flip(), SurfaceResult::NotFlippable);
  std::shared_ptr<Surface> none;
  EXPECT_EQ(plain.attached(SurfaceRole::BackBuffer, none), SurfaceResult::NotFound);
}

TEST_F(SurfaceLayer, PrimariesFollowTheScreenAndFlipChainsNeedExclusiveUse) {
  auto device = OpenDevice();
  // A desktop other than the default size shows that the primary takes its size and depth from the
  // screen: the request names neither.
  device->set_desktop({320, 200, 16});
  platform::SurfaceRequest request;
  request.role = SurfaceRole::Primary;
  request.back_buffers = 1;
  std::shared_ptr<Surface> primary;
  // Without back buffers the same request succeeds in shared use.
  EXPECT_EQ(device->create_surface(request, primary), SurfaceResult::NoExclusiveMode);
  request.back_buffers = 0;
  ASSERT_EQ(device->create_surface(request, primary), SurfaceResult::Ok);
  EXPECT_EQ(primary->width(), 320);
  EXPECT_EQ(primary->format(), platform::kRgb565);
  std::shared_ptr<Surface> second;
  // A device has one primary at a time, so a second request fails while the first is held.
  EXPECT_EQ(device->create_surface(request, second), SurfaceResult::PrimaryExists);

  // Writing into a primary shows it.
  const long before = shown.frames();
  // No flip and no separate call to show: the fill itself puts the frame on screen.
  primary->fill(nullptr, 0);
  EXPECT_EQ(shown.frames(), before + 1);
}

TEST_F(SurfaceLayer, ADeviceShowsThroughItsWindowsPresenterWhileTheWindowHasOne) {
  std::unique_ptr<platform::VideoDevice> device;
  ASSERT_EQ(platform::VideoDevice::open(-1, device), SurfaceResult::Ok);
  device->pacer().set_rate(0);
  // The handle serves as the key that ties a presenter to a window, so the address of a local is
  // distinct enough and no real window is needed.
  int key = 0;  // any distinct handle will do
  const auto window = reinterpret_cast<platform::WindowHandle>(&key);
  platform::NullPresenter window_presenter;
  platform::set_window_presenter(window, &window_presenter);
  ASSERT_EQ(device->set_cooperation(window, false), SurfaceResult::Ok);
  // The device looks its presenter up through the window it was bound to; set_presenter isn't
  // called here.
  EXPECT_EQ(device->presenter(), &window_presenter);
  platform::SurfaceRequest request;
  request.role = SurfaceRole::Primary;
  std::shared_ptr<Surface> primary;
  ASSERT_EQ(device->create_surface(request, primary), SurfaceResult::Ok);
  primary->fill(nullptr, 1);
  EXPECT_EQ(window_presenter.frames(), 1);
  platform::set_window_presenter(window, nullptr);  // the window closed
  // With the window's presenter gone the fill still works and the device still counts the frame,
  // so its count reaches 2 while the presenter's stays at 1.
  primary->fill(nullptr, 2);
  EXPECT_EQ(window_presenter.frames(), 1);
  EXPECT_EQ(device->frames_shown(), 2);
}

// Copies what the tests ask about during the call and keeps no reference to the frame or the ramp,
// so the surface may go away afterwards.
class RecordingPresenter : public platform::Presenter {
 public:
  void show(const Surface& frame, const platform::GammaRamp* gamma) override {
    width = frame.width();
    first_pixel = frame.pixel(0, 0);
    had_gamma = gamma != nullptr;
  }
  // Tests compare the last entry with a mode such as {800, 600, 1}, where the 1 stands for full
  // screen and not for a depth.
  void set_screen(int w, int h, bool full) override { screens.push_back({w, h, full ? 1 : 0}); }
  int width = 0;
  uint32_t first_pixel = 0;
  bool had_gamma = false;
  std::vector<platform::DisplayMode> screens;  // bits_per_pixel holds the full-screen flag
};

TEST_F(SurfaceLayer, AModeChangeResizesTheScreenAndLosesVideoMemory) {
  auto device = OpenDevice();
  RecordingPresenter presenter;
  device->set_presenter(&presenter);
  platform::SurfaceRequest request;
  request.role = SurfaceRole::Primary;
  std::shared_ptr<Surface> primary, in_video, in_system;
  ASSERT_EQ(device->create_surface(request, primary), SurfaceResult::Ok);
  EXPECT_EQ(primary->width(), 640);
  platform::SurfaceRequest offscreen;
  offscreen.width = 16;
  offscreen.height = 16;
  // Two equal surfaces that differ in where they live, to show which of them a mode change takes
  // away.
  offscreen.placement = platform::SurfaceRequest::Placement::Video;
  ASSERT_EQ(device->create_surface(offscreen, in_video), SurfaceResult::Ok);
  offscreen.placement = platform::SurfaceRequest::Placement::System;
  ASSERT_EQ(device->create_surface(offscreen, in_system), SurfaceResult::Ok);

  // The mode itself is a valid one, so the refusal can come from the missing exclusive use alone.
  // Once that is granted, 801 fails because no such mode is offered.
  EXPECT_EQ(device->set_mode({800, 600, 16}), SurfaceResult::NoExclusiveMode);
  ASSERT_EQ(device->set_cooperation(nullptr, true), SurfaceResult::Ok);
  EXPECT_EQ(device->set_mode({801, 600, 16}), SurfaceResult::InvalidMode);
  ASSERT_EQ(device->set_mode({800, 600, 32}), SurfaceResult::Ok);
  EXPECT_EQ(device->screen(), (platform::DisplayMode{800, 600, 32}));
  ASSERT_FALSE(presenter.screens.empty());
  EXPECT_EQ(presenter.screens.back(), (platform::DisplayMode{800, 600, 1}));
  EXPECT_TRUE(primary->is_lost());
  EXPECT_TRUE(in_video->is_lost());
  EXPECT_FALSE(in_system->is_lost());
  LockedPixels locked;
  // A lost surface refuses locks and fills, and it fails a blit as the source too, although the
  // system-memory target is in good order.
  EXPECT_EQ(in_video->lock(nullptr, locked), SurfaceResult::Lost);
  EXPECT_EQ(in_video->fill(nullptr, 1), SurfaceResult::Lost);
  EXPECT_EQ(in_system->blit(nullptr, *in_video, nullptr), SurfaceResult::Lost);

  // The new screen's primary has the mode's size and depth.
  primary.reset();
  // The lost primary was let go on the line before, because the device won't make a second one
  // while it holds the first. The same request now gives 800 wide and 32-bit, following the new
  // mode.
  ASSERT_EQ(device->create_surface(request, primary), SurfaceResult::Ok);
  EXPECT_EQ(primary->width(), 800);
  EXPECT_EQ(primary->format(), platform::kXrgb8888);
  primary->fill(nullptr, 0x00FF00);
  EXPECT_EQ(presenter.width, 800);
  EXPECT_EQ(presenter.first_pixel, 0x00FF00u);

  // Brings the memory back but not the picture: whoever drew on the surface has to draw it again.
  ASSERT_EQ(device->restore_all(), SurfaceResult::Ok);
  EXPECT_FALSE(in_video->is_lost());
  ASSERT_EQ(in_video->lock(nullptr, locked), SurfaceResult::Ok);
  EXPECT_EQ(locked.bits[0], 0) << "restored memory starts cleared";
  in_video->unlock();

  // Giving up exclusive use brings back the desktop mode, and the presenter is told of it with the
  // full-screen flag off.
  ASSERT_EQ(device->set_cooperation(nullptr, false), SurfaceResult::Ok);
  EXPECT_EQ(device->screen(), (platform::DisplayMode{640, 480, 16}));
  EXPECT_EQ(presenter.screens.back(), (platform::DisplayMode{640, 480, 0}));
}

TEST_F(SurfaceLayer, VideoMemoryRunsOutAndComesBack) {
  auto device = OpenDevice();
  // 8192 bytes, room for exactly one 64 by 64 surface of 16 bits.
  device->set_video_memory(64 * 64 * 2);
  platform::SurfaceRequest request;
  request.width = 64;
  request.height = 64;
  request.placement = platform::SurfaceRequest::Placement::Video;
  std::shared_ptr<Surface> first, second;
  ASSERT_EQ(device->create_surface(request, first), SurfaceResult::Ok);
  // Starts at 1 so that the 0 below shows the call really wrote its result.
  size_t free_bytes = 1;
  ASSERT_EQ(device->free_video_memory(free_bytes), SurfaceResult::Ok);
  EXPECT_EQ(free_bytes, 0u);
  EXPECT_EQ(device->create_surface(request, second), SurfaceResult::OutOfVideoMemory);
  // Video placement insists and fails when memory is short; Any falls back to system memory.
  request.placement = platform::SurfaceRequest::Placement::Any;
  ASSERT_EQ(device->create_surface(request, second), SurfaceResult::Ok);
  EXPECT_EQ(second->memory(), platform::SurfaceMemory::System);

  // A lost surface gives its memory back; it comes back only while there is room.
  first->mark_lost();
  std::shared_ptr<Surface> taker;
  request.placement = platform::SurfaceRequest::Placement::Video;
  ASSERT_EQ(device->create_surface(request, taker), SurfaceResult::Ok);
  EXPECT_EQ(first->restore(), SurfaceResult::OutOfVideoMemory);
  EXPECT_TRUE(first->is_lost());
  taker.reset();
  EXPECT_EQ(first->restore(), SurfaceResult::Ok);
}

// Managed textures: their pixels stay in system memory (a new screen loses none of them), and a
// copy takes video memory while there is room, when they are made and when the 3D device draws
// with them; evicting the managed textures gives that memory back until they are drawn with again.
TEST_F(SurfaceLayer, ManagedTexturesLeaveVideoMemoryWhenEvictedAndComeBackWhenDrawnWith) {
  auto device = OpenDevice();
  // A texture takes 8192 bytes and its one smaller level 2048, 10240 together. The device gets
  // 4096 more than that, so one texture fits and the rest is too small for a second.
  constexpr size_t kTexture = 64 * 64 * 2, kLevels = kTexture + 32 * 32 * 2;
  device->set_video_memory(kLevels + kTexture / 2);
  platform::SurfaceRequest request;
  request.role = SurfaceRole::Texture;
  request.width = 64;
  request.height = 64;
  request.mip_levels = 1;
  request.placement = platform::SurfaceRequest::Placement::Managed;
  // Reads the figure afresh on each call; the checks below follow it through every step.
  auto free_memory = [&] {
    size_t bytes = 0;
    device->free_video_memory(bytes);
    return bytes;
  };
  std::shared_ptr<Surface> first, second;
  ASSERT_EQ(device->create_surface(request, first), SurfaceResult::Ok);
  // memory() tells where the pixels live, which is system memory for a managed texture.
  // is_resident() tells whether a copy is in video memory at the moment.
  EXPECT_EQ(first->memory(), platform::SurfaceMemory::System);
  EXPECT_TRUE(first->is_managed());
  EXPECT_TRUE(first->is_resident());
  EXPECT_EQ(free_memory(), kTexture / 2) << "the texture and its level in video memory";
  first->set_pixel(3, 4, 0x1234);
  // No room for the second's copy: it is made all the same, in system memory alone.
  ASSERT_EQ(device->create_surface(request, second), SurfaceResult::Ok);
  EXPECT_FALSE(second->is_resident());
  EXPECT_EQ(free_memory(), kTexture / 2);

  device->evict_managed_textures();
  EXPECT_FALSE(first->is_resident());
  // All of the video memory is free again, since `second` never had a copy there.
  EXPECT_EQ(free_memory(), kLevels + kTexture / 2);
  EXPECT_EQ(first->pixel(3, 4), 0x1234u) << "the pixels stay";

  // Drawn with, the second comes back into video memory, and the first no longer finds room.
  platform::reset_device3d_system();
  // Made directly and not through the device, so it takes none of the video memory being counted.
  auto target = std::make_shared<Surface>(8, 8);
  std::unique_ptr<platform::Device3d> d3d;
  ASSERT_EQ(platform::Device3d::create(platform::device3d_system().devices[1], target, d3d), SurfaceResult::Ok);
  // These wrap plain pointers and own nothing. `second` is let go at the end of the test, after
  // the texture slot has moved on to `first`.
  platform::Texture3d second_texture{second.get()}, first_texture{first.get()};
  // Setting a texture for drawing is what brings its copy into video memory.
  ASSERT_EQ(d3d->set_texture(0, &second_texture), SurfaceResult::Ok);
  EXPECT_TRUE(second->is_resident());
  // Succeeds although there is no room for a copy: the texture is drawn with from system memory,
  // and the one already resident isn't pushed out for it.
  ASSERT_EQ(d3d->set_texture(0, &first_texture), SurfaceResult::Ok);
  EXPECT_FALSE(first->is_resident());
  EXPECT_EQ(free_memory(), kTexture / 2);

  // A new screen takes video memory back, but a managed texture keeps its pixels.
  ASSERT_EQ(device->set_cooperation(nullptr, true), SurfaceResult::Ok);
  ASSERT_EQ(device->set_mode({640, 480, 16}), SurfaceResult::Ok);
  EXPECT_FALSE(first->is_lost());
  EXPECT_EQ(first->pixel(3, 4), 0x1234u);
  second.reset();
  EXPECT_EQ(free_memory(), kLevels + kTexture / 2) << "a texture let go gives its copy's memory back";
}

TEST_F(SurfaceLayer, TexturesCarryTheirMipLevels) {
  auto device = OpenDevice();
  platform::SurfaceRequest request;
  request.role = SurfaceRole::Texture;
  request.width = 32;
  request.height = 8;
  request.format = platform::kArgb4444;
  // Each side halves until it reaches 1: 32 by 8 gives 16 by 4, 8 by 2, 4 by 1, 2 by 1 and 1 by 1.
  // That makes five smaller levels, so the count of 7 is cut short without an error.
  request.mip_levels = 7;  // the levels stop at 1 by 1
  std::shared_ptr<Surface> texture;
  ASSERT_EQ(device->create_surface(request, texture), SurfaceResult::Ok);
  std::vector<int> widths;
  std::shared_ptr<Surface> level = texture;
  while (level) {
    // Packs a level's size into one number: 32 by 8 becomes 3208 and 4 by 1 becomes 401.
    widths.push_back(level->width() * 100 + level->height());
    std::shared_ptr<Surface> next;
    if (level->attached(SurfaceRole::MipLevel, next) == SurfaceResult::NotFound) break;
    EXPECT_EQ(next->format(), platform::kArgb4444);
    level = next;
  }
  EXPECT_EQ(widths, (std::vector<int>{3208, 1604, 802, 401, 201, 101}));
  // The loop leaves `level` at the 1 by 1 end of the chain. Although it hangs from another level
  // and not directly from the texture, it counts as attached already.
  EXPECT_EQ(texture->attach(level), SurfaceResult::AlreadyAttached);
}

TEST_F(SurfaceLayer, InjectedFaultsHitTheNthCallAndStillDrawingWaits) {
  Surface s(4, 4);
  LockedPixels locked;
  // Counted from here and used up once: the first lock works, the second fails and the third works
  // again. The failed one must not leave the surface locked.
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::Lock, 2, SurfaceResult::Generic);
  ASSERT_EQ(s.lock(nullptr, locked), SurfaceResult::Ok);
  s.unlock();
  EXPECT_EQ(s.lock(nullptr, locked), SurfaceResult::Generic);
  EXPECT_FALSE(s.is_locked());
  EXPECT_EQ(s.lock(nullptr, locked), SurfaceResult::Ok);
  s.unlock();

  // Each call that doesn't wait uses up one of the two busy answers, so the third goes through.
  platform::SurfaceFaults::still_drawing(platform::SurfaceOp::Blit, 2);
  Surface source(4, 4);
  platform::BlitOptions no_wait;
  no_wait.wait = false;
  EXPECT_EQ(s.blit(nullptr, source, nullptr, no_wait), SurfaceResult::StillDrawing);
  EXPECT_EQ(s.blit(nullptr, source, nullptr, no_wait), SurfaceResult::StillDrawing);
  EXPECT_EQ(s.blit(nullptr, source, nullptr, no_wait), SurfaceResult::Ok);
  // A call that waits, the default for a fill, uses up all three busy answers by itself. The fill
  // after it, which doesn't wait, therefore finds the device free.
  platform::SurfaceFaults::still_drawing(platform::SurfaceOp::Fill, 3);
  EXPECT_EQ(s.fill(nullptr, 1), SurfaceResult::Ok) << "a waiting call rides out the busy device";
  EXPECT_EQ(s.fill(nullptr, 1, false), SurfaceResult::Ok);

  // Faults also reach calls that involve no surface, here the listing of devices; the next call
  // finds the one default device.
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::Enumerate, 1, SurfaceResult::Generic);
  std::vector<platform::VideoDeviceInfo> devices;
  EXPECT_EQ(platform::enumerate_video_devices(devices), SurfaceResult::Generic);
  EXPECT_EQ(platform::enumerate_video_devices(devices), SurfaceResult::Ok);
  EXPECT_EQ(devices.size(), 1u);
}

TEST_F(SurfaceLayer, GammaIsTheDevicesAndReachesThePresenter) {
  auto device = OpenDevice();
  RecordingPresenter presenter;
  device->set_presenter(&presenter);
  platform::GammaRamp ramp;
  ASSERT_EQ(device->get_gamma(ramp), SurfaceResult::Ok);
  EXPECT_TRUE(ramp.is_identity());
  platform::SurfaceRequest request;
  request.role = SurfaceRole::Primary;
  std::shared_ptr<Surface> primary;
  ASSERT_EQ(device->create_surface(request, primary), SurfaceResult::Ok);
  primary->fill(nullptr, 0);
  EXPECT_FALSE(presenter.had_gamma) << "the identity is not applied";
  // Sends the brightest red to 0, so the ramp isn't the identity and has to reach the presenter.
  ramp.red[255] = 0;
  ASSERT_EQ(device->set_gamma(ramp), SurfaceResult::Ok);
  primary->fill(nullptr, 0);
  EXPECT_TRUE(presenter.had_gamma);
  // Only the high byte of an entry shows: a ramp whose high bytes are their own levels (the engine
  // builds level x 256 for a gamma of 1) changes nothing, and the frame goes without it.
  const struct {
    const char* what;
    uint16_t (*entry)(size_t level);
    bool applied;
  } ramps[] = {
      {"level x 256", [](size_t i) { return static_cast<uint16_t>(i * 256); }, false},
      {"level x 256 + 255", [](size_t i) { return static_cast<uint16_t>(i * 256 + 255); }, false},
      {"level 7 shown as 6", [](size_t i) { return static_cast<uint16_t>((i == 7 ? 6 : i) * 256); }, true},
      {"the identity", [](size_t i) { return static_cast<uint16_t>(i * 257); }, false},
  };
  for (const auto& r : ramps) {
    platform::GammaRamp built;
    for (size_t i = 0; i < 256; ++i) built.red[i] = built.green[i] = built.blue[i] = r.entry(i);
    ASSERT_EQ(device->set_gamma(built), SurfaceResult::Ok);
    primary->fill(nullptr, 0);
    EXPECT_EQ(presenter.had_gamma, r.applied) << r.what;
  }
  platform::GammaRamp blue_off = platform::GammaRamp::identity();
  // The high byte of 199 x 257 is 199, where level 200 needs 200. This guards against a check that
  // looks at red alone or at a few levels.
  blue_off.blue[200] = 199 * 257;
  ASSERT_EQ(device->set_gamma(blue_off), SurfaceResult::Ok);
  primary->fill(nullptr, 0);
  EXPECT_TRUE(presenter.had_gamma) << "one level of one channel changed";

  std::vector<platform::VideoDeviceInfo> devices = platform::default_video_devices();
  // A device that reports no gamma refuses to set a ramp and to read one. The list has to be
  // replaced before the device is opened; TearDown puts the default back.
  devices[0].gamma = false;
  platform::set_video_devices(devices);
  auto plain = OpenDevice();
  EXPECT_FALSE(plain->has_gamma());
  EXPECT_EQ(plain->set_gamma(ramp), SurfaceResult::Unsupported);
  EXPECT_EQ(plain->get_gamma(ramp), SurfaceResult::Unsupported);
}

TEST_F(SurfaceLayer, FramesConvertToRgbThroughTheRampAndThePalette) {
  Surface frame(3, 1);
  frame.set_pixel(0, 0, platform::rgb565(255, 0, 0));
  frame.set_pixel(1, 0, platform::rgb565(0, 255, 0));
  frame.set_pixel(2, 0, 0x8410);  // red 16 of 31, green 32 of 63, blue 16 of 31
  std::vector<uint8_t> rgb;
  platform::frame_to_rgb888(frame, nullptr, rgb);
  // 16 of 31 widens to 132, which is 16 x 8 + 4, and 32 of 63 to 130, which is 32 x 4 + 2:
  // repeating the top bits in the low ones makes full scale come out as 255.
  EXPECT_EQ(rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 132, 130, 132}));

  platform::GammaRamp dark = platform::GammaRamp::identity();
  for (int i = 0; i < 256; ++i) dark.green[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 128);  // half
  platform::frame_to_rgb888(frame, &dark, rgb);
  // Byte 4 is the green of the second pixel: 255 x 128 = 32640, whose high byte is 127. The red of
  // the first pixel keeps its 255, as the ramp changes green alone.
  EXPECT_EQ(rgb[4], 127);
  EXPECT_EQ(rgb[0], 255);
  std::vector<uint16_t> words;
  platform::frame_to_rgb565(frame, &dark, words);
  EXPECT_EQ(words[1], platform::rgb565(0, 127, 0));
  EXPECT_EQ(words[0], platform::rgb565(255, 0, 0));

  Surface indexed(2, 1, platform::kPalette8);
  indexed.set_pixel(0, 0, 3);
  indexed.set_pixel(1, 0, 0xE0);  // without a palette: red bits only
  platform::frame_to_rgb888(indexed, nullptr, rgb);
  EXPECT_EQ(rgb[3], 0xE0);
  auto palette = std::make_shared<platform::Palette>(256);
  platform::PaletteEntry entry{10, 20, 30, 0};
  ASSERT_TRUE(palette->set(3, 1, &entry));
  // Entries 255 and 256 would run past the 256 in the palette, so the call is refused.
  EXPECT_FALSE(palette->set(255, 2, &entry));
  indexed.set_palette(palette);
  platform::frame_to_rgb888(indexed, nullptr, rgb);
  // The first pixel's index 3 now gives the entry's own three colours.
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<uint8_t>{10, 20, 30}));
}

// Every level of each channel of a 32-bit frame (with and without a ramp) gives the 565 word the
// channels' top bits make; the padding byte of a pixel and of a row changes nothing.
TEST_F(SurfaceLayer, ThirtyTwoBitFramesConvertTo565ChannelByChannel) {
  // A different curve per channel: red is inverted, green halved and blue left alone, so a channel
  // sent through the wrong table gives a wrong word.
  platform::GammaRamp inverse = platform::GammaRamp::identity();
  for (size_t i = 0; i < 256; ++i) {
    inverse.red[i] = static_cast<uint16_t>((255 - i) * 257);
    inverse.green[i] = static_cast<uint16_t>(i * 128);
  }
  for (const platform::PixelFormat& format : {platform::kXrgb8888, platform::kArgb8888}) {
    std::vector<uint32_t> memory(256 * 2 + 8, 0xA5A5A5A5u);  // rows of 256 pixels plus padding
    // The pitch is 260 pixels, 1040 bytes, with 4 pixels of padding after each row. A converter
    // that took the width for the pitch would read the padding into the second row.
    auto frame = Surface::over_memory(256, 2, format, (256 + 4) * 4, memory.data());
    ASSERT_TRUE(frame);
    for (int x = 0; x < 256; ++x) {
      const auto c = static_cast<uint32_t>(x);
      // Takes all three channels through all 256 values in one row, each in its own order: red
      // rises, green falls and blue is rising red with some bits flipped. The second row has green
      // alone and a padding byte of 0 instead of 0xFF.
      frame->set_pixel(x, 0, 0xFF000000u | (c << 16) | ((255 - c) << 8) | (c ^ 0x5A));
      frame->set_pixel(x, 1, (c << 8));
    }
    std::vector<uint16_t> words, ramped;
    platform::frame_to_rgb565(*frame, nullptr, words);
    platform::frame_to_rgb565(*frame, &inverse, ramped);
    ASSERT_EQ(words.size(), 512u);
    ASSERT_EQ(ramped.size(), 512u);
    for (int x = 0; x < 256; ++x) {
      const auto c = static_cast<uint8_t>(x);
      // For x = 200 the channels are 200, 55 and 146. Their top bits are 25, 13 and 18, which make
      // the word 25 x 2048 + 13 x 32 + 18 = 51634.
      ASSERT_EQ(words[static_cast<size_t>(x)], (((c >> 3) << 11) | (((255 - c) >> 2) << 5) | ((c ^ 0x5A) >> 3))) << x;
      ASSERT_EQ(words[static_cast<size_t>(256 + x)], ((c >> 2) << 5)) << x;
      ASSERT_EQ(ramped[static_cast<size_t>(x)], platform::rgb565(static_cast<uint8_t>(255 - c),
                                                                 static_cast<uint8_t>((255 - c) / 2),
                                                                 static_cast<uint8_t>(c ^ 0x5A)))
          << x;
    }
  }
}

TEST(FramePacer, WaitsForTheNextBlankAtSixtyPerSecond) {
  // A clock in microseconds that moves only when told to. The sleep function records its argument
  // and moves the clock on by as much, so the test takes no real time and the numbers are exact.
  int64_t now = 1000000;
  std::vector<int64_t> sleeps;
  platform::FramePacer pacer(
      60, [&now] { return now; },
      [&](int64_t us) {
        sleeps.push_back(us);
        now += us;
      });
  pacer.wait();  // the first frame goes at once
  EXPECT_TRUE(sleeps.empty());
  // At 60 per second a frame lasts 16666 us. With 4000 already gone the pacer sleeps for the
  // remaining 12666.
  now += 4000;
  pacer.wait();
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0], 16666 - 4000);
  // 20000 us is more than a frame, so there is nothing left to wait for. The next blank is counted
  // from this late frame, not from the old schedule, so the pacer doesn't hurry the following
  // frames to catch up.
  now += 20000;  // a late frame goes at once, and the next is counted from it
  pacer.wait();
  EXPECT_EQ(sleeps.size(), 1u);
  const int64_t late = now;
  pacer.wait();
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_EQ(now, late + 16666);

  pacer.set_rate(0);
  pacer.wait();
  pacer.wait();
  EXPECT_EQ(sleeps.size(), 2u) << "no pacing for benchmarks";
}

// A device paces its frames to the display's refresh: 60 per second, or what KORVAN_FRAME_RATE
// names when it is a whole number from 1 to 1000; anything else leaves 60.
TEST(FramePacer, ADevicePacesToTheRateTheEnvironmentNamesWhenItIsAWholeNumberInRange) {
  struct Case {
    const char* value;  // null: unset
    int rate;
  };
  // Besides both ends of the range and the first values outside it, the table has text that a
  // lenient parser would let through: a sign, a space on either side, trailing letters, a fraction
  // and a number too large for 64 bits.
  const Case cases[] = {{nullptr, 60}, {"", 60},     {"30", 30},   {"1", 1},      {"1000", 1000},
                        {"0", 60},     {"1001", 60}, {"-30", 60},  {"+30", 60},   {" 30", 60},
                        {"30 ", 60},   {"30fps", 60}, {"2.5", 60}, {"abc", 60},   {"99999999999999999999", 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // The last argument makes it replace the value left by the case before.
    if (c.value) setenv("KORVAN_FRAME_RATE", c.value, 1);
    else unsetenv("KORVAN_FRAME_RATE");
    EXPECT_EQ(platform::display_frame_rate(), c.rate);
    // Resets the devices after the variable has changed, so that the device opened below is set up
    // under the new value.
    platform::reset_video_devices();
    std::unique_ptr<platform::VideoDevice> device;
    ASSERT_EQ(platform::VideoDevice::open(-1, device), SurfaceResult::Ok);
    EXPECT_EQ(device->pacer().rate(), c.rate);
  }
  // This test runs without the fixture, so it cleans up itself: a rate left in the environment
  // would reach devices opened by later tests.
  unsetenv("KORVAN_FRAME_RATE");
  platform::reset_video_devices();
}

}  // namespace
