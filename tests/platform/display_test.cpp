/*
 * Checks headless display selection, the in-memory window, the PNG presenter and the loading of
 * libraries from the program folder. The window tests rely on the environment variable that their
 * fixture sets before each test, then show 16-bit surfaces and watch the present count or the
 * saved frame. Both picture tests write a PNG named with the process id, so that parallel runs do
 * not collide. An outside converter then decodes the file, which keeps the check independent of
 * the code that wrote it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/game_window.h"
#include "platform/presenter.h"
#include "platform/video_device.h"
#include "platform/surface.h"
#include "support/required_tool.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;


class HeadlessEnv : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so a test that changes the variable cannot affect the
  // next one's start.
  void SetUp() override { setenv("KORVAN_HEADLESS", "1", 1); }
};

TEST_F(HeadlessEnv, HeadlessIsChosenByTheVariableOrByNoDisplay) {
  EXPECT_TRUE(platform::display_is_headless());
  setenv("KORVAN_HEADLESS", "0", 1);
  const char* display = std::getenv("DISPLAY");
  // The text is copied because later setenv and unsetenv calls may invalidate what getenv
  // returned. Afterwards the old pointer is only compared with null, which tells an unset variable
  // from an empty one.
  std::string saved = display ? display : "";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string saved_wayland = wayland ? wayland : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_TRUE(platform::display_is_headless());
  setenv("DISPLAY", ":99", 1);
  EXPECT_FALSE(platform::display_is_headless());
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
  // No else branch is needed: a variable that was unset at the start is still unset here.
  if (wayland) setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
  setenv("KORVAN_HEADLESS", "1", 1);
}

TEST_F(HeadlessEnv, OneWindowInMemoryWhosePresentedFrameSavesAsPng) {
  auto window = platform::GameWindow::Open("Korvan: test", 64, 48, nullptr);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->IsHeadless());
  EXPECT_EQ(platform::GameWindow::OpenError(), "");
  // Only one window may exist at a time, so this fails while the first is open.
  EXPECT_FALSE(platform::GameWindow::Open("second", 8, 8, nullptr));
  EXPECT_EQ(window->FrameWidth(), 64);
  EXPECT_EQ(window->FrameHeight(), 48);

  const std::string png = (fs::temp_directory_path() / ("korvan_frame_" + std::to_string(getpid()) + ".png")).string();
  EXPECT_FALSE(window->SaveFrame(png.c_str()));  // nothing shown yet
  platform::Surface s(64, 48);
  s.fill16(platform::rgb565(0, 0, 255));
  // The two marked pixels show different mistakes: (3, 2) would move if x and y were swapped, and
  // (63, 47) is the last pixel of the last row. Full red, green and blue also reveal a wrong
  // channel order.
  s.set_pixel16(3, 2, platform::rgb565(255, 0, 0));
  s.set_pixel16(63, 47, platform::rgb565(0, 255, 0));
  window->show(s, nullptr);
  s.fill16(0);  // drawing the next frame does not change the saved one
  EXPECT_EQ(window->PresentCount(), 1);
  ASSERT_TRUE(window->SaveFrame(png.c_str()));

  const bool convert = test_support::HaveImageMagickConvert();
  // Removed before the tool check, so that leaving the test there does not leave the picture
  // behind.
  if (!convert) fs::remove(png);
  KORVAN_REQUIRE_TOOL(convert, "ImageMagick");
  auto convert_info = [&](std::vector<std::string> args) {
    test_support::ChildOptions child;
    child.argv = {"convert", png};
    child.argv.insert(child.argv.end(), args.begin(), args.end());
    // The output name "info:" makes the converter print the requested format as text instead of
    // writing an image.
    child.argv.push_back("info:");
    return test_support::CaptureChild(child);
  };
  EXPECT_EQ(convert_info({"-format", "%w %h"}), "64 48");
  auto pixel = [&](int x, int y) {
    return convert_info({"-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]", "-crop",
                         "1x1+" + std::to_string(x) + "+" + std::to_string(y)});
  };
  EXPECT_EQ(pixel(3, 2), "255,0,0");
  EXPECT_EQ(pixel(63, 47), "0,255,0");
  EXPECT_EQ(pixel(0, 0), "0,0,255");
  fs::remove(png);

  // A device's new screen (a display mode) is the window's new frame size.
  window->set_screen(32, 20, true);
  EXPECT_EQ(window->FrameWidth(), 32);
  EXPECT_EQ(window->FrameHeight(), 20);
  EXPECT_TRUE(window->IsFullScreen());
  EXPECT_FALSE(window->SaveFrame(png.c_str())) << "no frame of the new size yet";
  window->set_screen(64, 48, false);
  EXPECT_FALSE(window->IsFullScreen());

  window.reset();
  EXPECT_TRUE(platform::GameWindow::Open("again", 8, 8, nullptr));  // the slot is free again
}

// A device whose primary is written by the PNG presenter: the file reads back as the frame, with
// every 5- and 6-bit level widened to 8 bits by repeating its top bits.
TEST_F(HeadlessEnv, AFrameEqualToTheOneOnTheScreenIsNotPutThereAgain) {
  auto window = platform::GameWindow::Open("Korvan: test", 16, 8, nullptr);
  ASSERT_TRUE(window);
  platform::Surface s(16, 8);
  s.fill16(platform::rgb565(0, 0, 255));
  window->show(s, nullptr);
  window->show(s, nullptr);
  EXPECT_EQ(window->PresentCount(), 1) << "the same frame again";
  s.set_pixel16(15, 7, platform::rgb565(255, 0, 0));
  window->show(s, nullptr);
  EXPECT_EQ(window->PresentCount(), 2) << "one pixel changed";
  platform::GammaRamp dim;
  // The ramp reaches 255 * 128 = 32640, about half of the 16-bit range, so the surface's pixels
  // stay the same while their shown colours change.
  for (int i = 0; i < 256; ++i) dim.red[i] = dim.green[i] = dim.blue[i] = static_cast<uint16_t>(i * 128);
  window->show(s, &dim);
  EXPECT_EQ(window->PresentCount(), 3) << "the same frame through another gamma ramp";
  platform::Surface larger(32, 8);
  window->show(larger, nullptr);
  window->show(larger, nullptr);
  EXPECT_EQ(window->PresentCount(), 4) << "a new size is shown once";
}

TEST(PngPresenter, TheWrittenFrameReadsBackEqualToTheSurface) {
  KORVAN_REQUIRE_TOOL(test_support::HaveImageMagickConvert(), "ImageMagick");
  const std::string png = (fs::temp_directory_path() / ("korvan_png_" + std::to_string(getpid()) + ".png")).string();
  // Declared before the device, which is given its address, so that it is destroyed after the
  // device.
  platform::PngPresenter presenter(png);
  std::unique_ptr<platform::VideoDevice> device;
  ASSERT_EQ(platform::VideoDevice::open(-1, device), platform::SurfaceResult::Ok);
  device->set_presenter(&presenter);
  device->pacer().set_rate(0);
  device->set_desktop({7, 3, 16});
  platform::SurfaceRequest request;
  request.role = platform::SurfaceRole::Primary;
  std::shared_ptr<platform::Surface> primary;
  // The request names no size; the byte count checked below shows that the written frame has the
  // desktop's 7 by 3 pixels.
  ASSERT_EQ(device->create_surface(request, primary), platform::SurfaceResult::Ok);
  platform::Surface frame(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) frame.set_pixel16(x, y, static_cast<uint16_t>(0x1234 * (7 * y + x + 1) + 0x0841 * y));
  // This one blit to the primary is what makes the presenter write its frame; no separate show
  // call is made.
  ASSERT_EQ(primary->blit(nullptr, frame, nullptr), platform::SurfaceResult::Ok);
  ASSERT_TRUE(presenter.ok());
  EXPECT_EQ(presenter.frames(), 1);

  test_support::ChildOptions convert;
  convert.argv = {"convert", png, "-depth", "8", "rgb:-"};
  const std::string raw = test_support::CaptureChild(convert);
  // Three bytes for each of 21 pixels, 63 in all. It must hold before the loop indexes the bytes:
  // the last pixel, (6, 2), starts at 60.
  ASSERT_EQ(raw.size(), 7u * 3u * 3u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      const uint16_t p = frame.pixel16(x, y);
      const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      const size_t at = static_cast<size_t>(3 * (7 * y + x));
      // The first pixel, 0x1234, holds red 2, green 17 and blue 20, which widen to 16, 69 and 165.
      // Repeating the top bits makes full level 31 or 63 become exactly 255.
      EXPECT_EQ(static_cast<uint8_t>(raw[at]), (r << 3) | (r >> 2)) << x << "," << y;
      EXPECT_EQ(static_cast<uint8_t>(raw[at + 1]), (g << 2) | (g >> 4)) << x << "," << y;
      EXPECT_EQ(static_cast<uint8_t>(raw[at + 2]), (b << 3) | (b >> 2)) << x << "," << y;
    }
  fs::remove(png);
  platform::PngPresenter nowhere("/nonexistent-folder/frame.png");
  // A file that cannot be created is reported through ok() after the show.
  nowhere.show(frame, nullptr);
  EXPECT_FALSE(nowhere.ok());
}

TEST(DynamicLibrary, OnlyPlainNamesFromTheProgramFolder) {
  // The name is lowercased, its extension dropped, and the rest placed between "lib" and ".so".
  EXPECT_EQ(platform::program_library_path("QLOBBY.DLL"), platform::program_folder() + "/libqlobby.so");
  // A name with either kind of slash gives an empty path, so a caller cannot reach outside the
  // program folder.
  EXPECT_EQ(platform::program_library_path("../evil.dll"), "");
  EXPECT_EQ(platform::program_library_path("a\\b.dll"), "");
  EXPECT_EQ(platform::program_library_path(""), "");
  // A library that is not there is the ordinary answer null, with a reason.
  EXPECT_EQ(platform::load_program_library("QLOBBY.DLL"), nullptr);
  EXPECT_NE(platform::library_error(), "");
  EXPECT_EQ(platform::library_symbol(nullptr, "QLobbyInit"), nullptr);
  // Freeing null must be harmless, since a failed load returns null.
  platform::free_library(nullptr);
}

}  // namespace
