/*
 * Drives the engine's display layer against a simulated platform: fake video cards, injected
 * surface faults, a window whose presenter counts frames, and drawing back ends that log the calls
 * they receive. A test normally opens a display on the fixture's window, attaches and selects a
 * back end, runs a begin, end and show cycle or a mode switch, and then checks three places: the
 * display's own fields, the back end's log and what reached the presenter. Device lists and faults
 * are platform-wide state, so they are set before the call that reads them and reset after each
 * test. Failures are checked by return code and often also by the engine's shared error text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ge_directx_errors.h"
#include "engine/ge_display.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_video_devices.h"
#include "platform/video_device.h"
#include "platform/window.h"

namespace {

using platform::SurfaceResult;

// Copies the engine's current message into a string, so the result stays valid when a later call
// changes the text. A pointer left null becomes an empty string.
std::string ErrorText() {
  const char* text = nullptr;
  geGetErrorText(&text);
  return text ? text : "";
}

// A drawing back end that records what the display asks of it.
class RecordingBackEnd : public geDisplayBackEnd {
 public:
  // The type decides which slot of the display the back end takes; the fixture uses 1 for
  // software_ and 0 for direct3d_, so both can be attached at once.
  explicit RecordingBackEnd(int32_t type) : geDisplayBackEnd(type) {}
  int32_t Attach(geDisplay*) override { return Note("attach"); }
  int32_t ReleaseSurfaces() override { return Note("release"); }
  int32_t RecreateSurfaces(const geDisplayRect& v) override {
    viewport = v;
    return Note("recreate");
  }
  int32_t SetViewport(const geDisplayRect& v) override {
    viewport = v;
    return Note("viewport");
  }
  int32_t SetCurrent(bool current) override { return Note(current ? "current" : "not current"); }
  // Keeps a copy of the frame description, but its pixels member is still a pointer into the
  // locked render surface. Tests must read through it before geEndDisplayFrame.
  int32_t BeginFrame(const geDisplayFrame* f) override {
    if (f) frame = *f;
    return Note("begin");
  }
  int32_t EndFrame() override { return Note("end"); }
  // Draws nothing, so any background colour found in the render surface after a clear was put
  // there by the display and not by this class.
  int32_t Clear(const geDisplayRect*, int32_t, int32_t) override { return Note("clear"); }
  int32_t SetBackgroundColor(float, float, float, uint32_t p) override {
    packed = p;
    return Note("background");
  }
  // Copies the source rectangle's rows to the primary, as the software back end does.
  int32_t CopyPixels(const uint8_t* render, int32_t render_pitch, const geDisplayRect& source, uint8_t* primary,
                     int32_t primary_pitch, const geDisplayRect& destination, const geDisplayRect*) override {
    // Each surface is stepped by its own pitch, since the two may differ. The factor 2 is the size
    // of a 16-bit pixel, so this copy does not suit the 8-bit modes. The source rectangle alone
    // sets the size: 640 x 480 gives 480 rows of 1280 bytes, with no scaling, and the last
    // rectangle is ignored.
    for (int32_t y = 0; y < source.bottom - source.top; ++y)
      std::memcpy(primary + (destination.top + y) * primary_pitch + destination.left * 2,
                  render + (source.top + y) * render_pitch + source.left * 2,
                  static_cast<size_t>(source.right - source.left) * 2);
    return Note("copy");
  }
  // Logs the call and returns 0, which is kGeNoError, so the display sees each back end call
  // succeed and any error in a test comes from elsewhere.
  int32_t Note(const char* what) {
    calls.push_back(what);
    return 0;
  }
  // Call names in the order received. Tests mostly look at the last one, so a new call added at
  // the end of a display operation changes what they see.
  std::vector<std::string> calls;
  geDisplayRect viewport{};
  geDisplayFrame frame{};
  uint32_t packed = 0;
};

class RecordingPresenter : public platform::Presenter {
 public:
  // Takes plain values out of the frame while the call lasts and keeps no reference to the
  // surface, which may be remade before the test looks.
  void show(const platform::Surface& frame, const platform::GammaRamp*) override {
    ++frames;
    width = frame.width();
    first_pixel = frame.pixel(0, 0);
  }
  void set_screen(int w, int, bool full) override {
    screen_width = w;
    full_screen = full;
  }
  int frames = 0;
  int width = 0;
  uint32_t first_pixel = 0;
  int screen_width = 0;
  bool full_screen = false;
};

// Starts from the platform's first default device, so the mode list and the other properties stay
// realistic and only the name, memory size and gamma support vary.
platform::VideoDeviceInfo Device(const std::string& name, size_t video_memory, bool gamma = true) {
  platform::VideoDeviceInfo d = platform::default_video_devices()[0];
  d.name = name;
  d.video_memory = video_memory;
  d.gamma = gamma;
  return d;
}

// One 640 x 480 screen at 16 bits takes 614400 bytes. Tests size a card's memory in multiples of
// this to decide how many surfaces fit.
constexpr size_t kScreenBytes = 640 * 480 * 2;

// Owns the window, the presenter and two back ends. Tests call Open themselves, because some need
// a special device list and others check behaviour before a display exists. The back ends are
// members so that they outlive the display, which TearDown destroys first.
class EngineDisplay : public ::testing::Test {
 protected:
  // The window class must exist before the window is created, and the presenter is connected
  // before any display opens so that it also sees the first mode changes.
  void SetUp() override {
    platform::SurfaceFaults::clear();
    platform::register_window_class("EngineDisplayTest", &platform::default_window_proc);
    window_ = platform::create_window("EngineDisplayTest", "display");
    platform::set_window_presenter(window_, &presenter_);
  }
  // Undoes the setup from the inside out: the display goes while its window and back ends still
  // exist, then the engine, then the presenter is disconnected before its window is destroyed. The
  // result of geTerminate is ignored because some tests never start the engine.
  void TearDown() override {
    if (display_) geDestroyDisplay(display_);
    geTerminate();
    platform::set_window_presenter(window_, nullptr);
    platform::destroy_window(window_);
    platform::unregister_window_class("EngineDisplayTest");
    platform::reset_video_devices();
    platform::SurfaceFaults::clear();
  }
  // Starts the engine on the given devices (none: the platform's own) and opens a 640 x 480
  // window-mode display with its frames unpaced.
  void Open(std::vector<platform::VideoDeviceInfo> devices = {}, int32_t video_memory = 0) {
    // The list has to be in place first, since geInitialize enumerates the devices.
    if (!devices.empty()) platform::set_video_devices(devices);
    ASSERT_EQ(geInitialize(nullptr), kGeNoError);
    // The viewport is shorter than the 480-line surface on purpose, so a test can tell whether a
    // height came from the viewport or from the surface.
    const geDisplayRect viewport{0, 0, 640, 360};
    ASSERT_EQ(geCreateDisplay(window_, nullptr, 0, 0, video_memory, 640, 480, &viewport, 0, &display_), kGeNoError)
        << ErrorText();
    // The pacers belong to the devices, which the display holds only once it has been created; the
    // second one exists only when a secondary device was found.
    display_->primaryDevice->pacer().set_rate(0);
    if (display_->secondaryDevice) display_->secondaryDevice->pacer().set_rate(0);
  }
  // Attaching must come first: selecting a back end that is not attached gives kGeNotInitialized.
  void UseSoftware() {
    ASSERT_EQ(geAttachDisplayRenderer(&software_, display_), kGeNoError);
    ASSERT_EQ(geSelectDisplayRenderer(display_, &software_), kGeNoError);
  }

  platform::WindowHandle window_ = nullptr;
  RecordingPresenter presenter_;
  RecordingBackEnd software_{1};
  RecordingBackEnd direct3d_{0};
  geDisplay* display_ = nullptr;
};

TEST_F(EngineDisplay, TheDeviceListStartsWithGdiAndCopiesNamesWithBounds) {
  const std::string long_name(600, 'x');
  platform::set_video_devices({Device("First card", 8u << 20), Device(long_name, 8u << 20)});
  ASSERT_EQ(geInitialize(nullptr), kGeNoError);
  int32_t count = 0;
  geGetNumVideoDevices(&count);
  // Two cards plus the GDI entry at index 0 make 3, while geGetNumDisplayDevices leaves GDI out
  // and gives 2.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(geGetNumDisplayDevices(), 2);
  const char* name = nullptr;
  ASSERT_EQ(geGetVideoDevice(0, &name), kGeNoError);
  EXPECT_STREQ(name, "GDI");
  int32_t modes = 0;
  ASSERT_EQ(geGetVideoDeviceNumModes(0, &modes), kGeNoError);
  EXPECT_EQ(modes, 1);
  // Filled with ones so that the zero sum below proves that all three fields were written for
  // GDI's single, empty mode.
  geVideoMode mode{1, 1, 1};
  ASSERT_EQ(geGetVideoDeviceMode(0, 0, &mode), kGeNoError);
  EXPECT_EQ(mode.height + mode.width + mode.bitsPerPixel, 0);
  EXPECT_EQ(geGetVideoDeviceMode(0, 1, &mode), kGeIndexOutOfRange);
  EXPECT_EQ(geGetVideoDevice(3, &name), kGeIndexOutOfRange);
  ASSERT_EQ(geGetVideoDevice(1, &name), kGeNoError);
  EXPECT_STREQ(name, "First card");
  ASSERT_EQ(geGetVideoDeviceMode(1, 0, &mode), kGeNoError);
  EXPECT_EQ(mode.height, 480);
  EXPECT_EQ(mode.width, 640);
  EXPECT_EQ(mode.bitsPerPixel, 8);
  ASSERT_EQ(geGetVideoDevice(2, &name), kGeNoError);
  // The 600-character name keeps one place less than the buffer size, which leaves room for the
  // terminating zero.
  EXPECT_EQ(std::string(name), std::string(kGeVideoDeviceNameSize - 1, 'x')) << "cut at the identifier's size";
}

TEST_F(EngineDisplay, NoDeviceOrAFailingListIsADirectXError) {
  platform::set_video_devices({});
  EXPECT_EQ(geEnumerateVideoDevices(), kGeDirectXError);
  platform::reset_video_devices();
  // An injected fault hits the nth coming call of that operation and is then used up, which is why
  // the last enumeration in this test succeeds without a reset.
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::Enumerate, 1, SurfaceResult::Generic);
  EXPECT_EQ(geEnumerateVideoDevices(), kGeDirectXError);
  EXPECT_EQ(ErrorText(), "DirectDrawEnumerate: DDERR_GENERIC");
  // A device that does not open is skipped with a message.
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::OpenDevice, 1, SurfaceResult::Generic);
  EXPECT_EQ(geEnumerateVideoDevices(), kGeDirectXError) << "its only device";
  EXPECT_EQ(ErrorText(), "Direct Draw installation may need updating");
  EXPECT_EQ(geEnumerateVideoDevices(), kGeNoError);
  geFreeVideoDevices();
}

TEST_F(EngineDisplay, DirectXFailuresAreNamedFromBothTables) {
  // The cases mix DirectDraw and Direct3D codes with success, a general COM code and two values in
  // neither table. The last one, 0x887602FC, lies close to known Direct3D codes, so it checks that
  // a near miss is not given a neighbour's name.
  const struct {
    uint32_t result;
    const char* text;
  } cases[] = {
      {0x887601C2u, "LPDIRECTDRAWSURFACE::Lock: DDERR_SURFACELOST"},
      {0x887602F8u, "LPDIRECTDRAWSURFACE::Lock: D3DERR_SCENE_IN_SCENE"},
      {0x887602E2u, "LPDIRECTDRAWSURFACE::Lock: D3DERR_TEXTURE_BADSIZE"},
      {0x8876021Cu, "LPDIRECTDRAWSURFACE::Lock: DDERR_WASSTILLDRAWING"},
      {0x80070057u, "LPDIRECTDRAWSURFACE::Lock: DDERR_INVALIDPARAMS"},
      {0x00000000u, "LPDIRECTDRAWSURFACE::Lock: DD_OK"},
      {0x1234abcdu, "LPDIRECTDRAWSURFACE::Lock: Unknown error 1234abcd"},
      {0x887602FCu, "LPDIRECTDRAWSURFACE::Lock: Unknown error 887602fc"},
  };
  for (const auto& c : cases) {
    // Set again in each round because geLogDirectXError appends the name to the current text;
    // without this the names would pile up.
    geSetErrorText("LPDIRECTDRAWSURFACE::Lock: ");
    EXPECT_EQ(geLogDirectXError("caller", c.result), kGeDirectXError);
    EXPECT_EQ(ErrorText(), c.text);
  }
  const char* name = nullptr;
  // Each lookup knows just its own table: the Direct3D code is not found in the DirectDraw one,
  // nor the other way round. geLogDirectXError has to try both.
  EXPECT_EQ(geGetDirectDrawErrorName(0x887602F8u, &name), kGeNotFound);
  EXPECT_EQ(geGetDirect3dErrorName(0x887601C2u, &name), kGeNotFound);
  EXPECT_EQ(geGetDirectDrawErrorName(0x887600FFu, &name), kGeNoError);
  EXPECT_STREQ(name, "DDERR_NOTFOUND");
}

// Follows one whole frame in window mode: select, set the background, begin with a clear, end,
// show, and read the counters.
TEST_F(EngineDisplay, AWindowDisplayDrawsIntoARenderSurfaceAndShowsItInTheWindow) {
  Open();
  EXPECT_EQ(display_->fullScreen, 0);
  EXPECT_EQ(display_->pixelFormat, 3) << "the desktop is RGB565";
  platform::Surface* render = nullptr;
  ASSERT_EQ(geGetDisplaySurface(display_, &render), kGeNoError);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->width(), 640);
  EXPECT_EQ(render->memory(), platform::SurfaceMemory::System);
  EXPECT_EQ(geBeginDisplayFrame(display_, nullptr, 0, 0), kGeNotInitialized) << "no back end selected";
  UseSoftware();
  ASSERT_EQ(geSetDisplayBackgroundColor(display_, 1.0f, 0.5f, 0.0f), kGeNoError);
  // Red 1.0 fills the top five bits, 0xF800, and green 0.5 becomes 32 in the middle six, 0x0400;
  // together they give 0xFC00 in RGB565.
  EXPECT_EQ(software_.packed, 0xFC00u);
  const geDisplayRect all{0, 0, 640, 480};
  ASSERT_EQ(geBeginDisplayFrame(display_, &all, 1, 1), kGeNoError);
  EXPECT_EQ(software_.frame.width, 640);
  EXPECT_EQ(software_.frame.height, 360) << "the viewport's size";
  EXPECT_EQ(software_.frame.pitch, render->pitch());
  EXPECT_EQ(software_.frame.pixelFormat, 3);
  EXPECT_EQ(software_.frame.kind, 2);
  ASSERT_NE(software_.frame.pixels, nullptr);
  // Joins the first two bytes, low byte first, into one 16-bit pixel. This must happen before the
  // frame ends, while the surface is still locked.
  EXPECT_EQ(software_.frame.pixels[0] | (software_.frame.pixels[1] << 8), 0xFC00) << "filled with the background";
  EXPECT_EQ(software_.calls.back(), "clear");

  EXPECT_EQ(geShowDisplay(display_, &all, 0, nullptr), kGeNotInitialized) << "showing while locked gives 5";
  ASSERT_EQ(geEndDisplayFrame(display_), kGeNoError);
  // Counted relative to the present value, so frames shown while the display was being opened do
  // not matter.
  const int before = presenter_.frames;
  ASSERT_EQ(geShowDisplay(display_, &all, 0, nullptr), kGeNoError);
  EXPECT_EQ(presenter_.frames, before + 1);
  EXPECT_EQ(presenter_.first_pixel, 0xFC00u);
  float statistics[25] = {};
  ASSERT_EQ(geGetDisplayCounters(display_, statistics), kGeNoError);
  EXPECT_GT(statistics[23], 0.0f);
  EXPECT_GT(statistics[24], 0.0f);
  // Reading entry 23 also resets it, so a second read with no show in between gives zero. Code
  // that needs the value must keep it from the first read.
  ASSERT_EQ(geGetDisplayCounters(display_, statistics), kGeNoError);
  EXPECT_EQ(statistics[23], 0.0f) << "the present time restarts";
}

TEST_F(EngineDisplay, TheSoftwareBackEndCopiesTheFrameToTheScreenItself) {
  Open();
  UseSoftware();
  display_->render->fill(nullptr, 0x001F);
  const geDisplayRect all{0, 0, 640, 480};
  const int before = presenter_.frames;
  // With 1 as the third argument the back end's CopyPixels moves the frame to the primary, where
  // the earlier test passes 0 and the platform blits it. Both surfaces are locked for the copy,
  // and both must be unlocked again before the call returns.
  ASSERT_EQ(geShowDisplay(display_, &all, 1, nullptr), kGeNoError);
  EXPECT_EQ(software_.calls.back(), "copy");
  EXPECT_EQ(presenter_.frames, before + 1) << "shown once, when the screen is unlocked";
  EXPECT_EQ(presenter_.first_pixel, 0x001Fu);
  EXPECT_FALSE(display_->primary->is_locked());
  EXPECT_FALSE(display_->render->is_locked());
}

TEST_F(EngineDisplay, WithoutRoomInVideoMemoryTheRenderSurfaceFallsBackAndTheRequestIsCleared) {
  // Room for the screen's primary and nothing more.
  Open({Device("Small card", kScreenBytes)}, 1);
  // The card holds exactly 614400 bytes, all taken by the primary, so the request for video memory
  // passed as 1 cannot be met. Opening still succeeds, and the flag drops to 0 to report where the
  // surface really is.
  EXPECT_EQ(display_->videoMemory, 0);
  EXPECT_EQ(display_->render->memory(), platform::SurfaceMemory::System);
  EXPECT_EQ(display_->render->width(), 640);
}

TEST_F(EngineDisplay, ALostPrimaryIsRestoredAtTheFramesBeginAndAtShow) {
  Open();
  UseSoftware();
  display_->primary->mark_lost();
  // Beginning a frame restores a lost primary first, so the caller needs no recovery step of its
  // own.
  ASSERT_EQ(geBeginDisplayFrame(display_, nullptr, 0, 0), kGeNoError);
  EXPECT_FALSE(display_->primary->is_lost());
  ASSERT_EQ(geEndDisplayFrame(display_), kGeNoError);

  const geDisplayRect all{0, 0, 640, 480};
  display_->primary->mark_lost();
  EXPECT_EQ(geShowDisplay(display_, &all, 0, nullptr), kGeNoError) << "restored counts as shown";
  EXPECT_FALSE(display_->primary->is_lost());

  // A device busy with the surfaces is asked again until it is done.
  platform::SurfaceFaults::still_drawing(platform::SurfaceOp::Blit, 3);
  EXPECT_EQ(geShowDisplay(display_, &all, 0, nullptr), kGeNoError);
  // Busy is a different answer from still drawing: it is not retried but returned at once as an
  // error with its name.
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::Blit, 1, SurfaceResult::Busy);
  EXPECT_EQ(geShowDisplay(display_, &all, 0, nullptr), kGeDirectXError);
  EXPECT_EQ(ErrorText(), "LPDIRECTDRAWSURFACE::Flip/Blit/BltFast: DDERR_SURFACEBUSY");

  display_->primary->mark_lost();
  // When the restore itself fails, the frame does not begin and the restore's error is passed on.
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::Restore, 1, SurfaceResult::Generic);
  EXPECT_EQ(geBeginDisplayFrame(display_, nullptr, 0, 0), kGeDirectXError);
  EXPECT_EQ(ErrorText(), "LPDIRECTDRAWSURFACE::RestoreAllSurfaces: DDERR_GENERIC");
}

// Memory for two screens plus 4096 bytes is 1232896, while a front buffer and two back buffers
// need 1843200. The first attempt is refused and the display settles for one back buffer.
TEST_F(EngineDisplay, RefusedTripleBufferingStillFlipsWithOneBackBuffer) {
  // Room for two screens: a chain of three does not fit.
  Open({Device("Two screens", 2 * kScreenBytes + 4096)});
  UseSoftware();
  ASSERT_EQ(geSetDisplayFullScreen(display_, 0, 1, 640, 480, 16, 0, 1), kGeNoError) << ErrorText();
  EXPECT_EQ(display_->fullScreen, 1);
  EXPECT_EQ(display_->tripleBuffering, 1) << "the flag stays set";
  // The refused attempt leaves its prefix in the error text even though the switch succeeds, so a
  // non-empty text does not mean that the call failed.
  EXPECT_EQ(ErrorText(), "LPDIRECTDRAW::CreateSurface: ");
  EXPECT_TRUE(presenter_.full_screen);
  std::shared_ptr<platform::Surface> back;
  ASSERT_EQ(display_->primary->attached(platform::SurfaceRole::BackBuffer, back), SurfaceResult::Ok);
  EXPECT_EQ(back, display_->render) << "the render surface is the back buffer";
  std::shared_ptr<platform::Surface> further;
  // The back buffer has no further buffer attached, which proves that the chain has two surfaces
  // and not three.
  EXPECT_EQ(back->attached(platform::SurfaceRole::BackBuffer, further), SurfaceResult::NotFound);
  EXPECT_EQ(software_.calls.back(), "recreate");
  EXPECT_EQ(software_.viewport.right, 640);

  display_->render->fill(nullptr, 0x07E0);
  const geDisplayRect all{0, 0, 640, 480};
  // In a flip chain the render surface is the back buffer itself, so filling it and showing the
  // display puts that colour on the screen by a flip.
  ASSERT_EQ(geShowDisplay(display_, &all, 0, nullptr), kGeNoError);
  EXPECT_EQ(presenter_.first_pixel, 0x07E0u) << "the flip showed the back buffer";
}

// Goes from the window to 800 x 600 at 16 bits, then to 640 x 480 at 8 bits, then back, checking
// that the surfaces, viewport and pixel format follow each step.
TEST_F(EngineDisplay, FullScreenModesResizeTheScreenAndWindowModeComesBack) {
  Open();
  UseSoftware();
  ASSERT_EQ(geSetDisplayFullScreen(display_, 0, 0, 800, 600, 16, 0, 0), kGeNoError) << ErrorText();
  EXPECT_EQ(display_->current->screen(), (platform::DisplayMode{800, 600, 16}));
  EXPECT_EQ(presenter_.screen_width, 800);
  EXPECT_EQ(display_->render->width(), 800);
  EXPECT_EQ(display_->render->memory(), platform::SurfaceMemory::System) << "no flip chain without hardware";
  EXPECT_EQ(display_->fullViewport.right, 800);
  const geDisplayRect all{0, 0, 800, 600};
  ASSERT_EQ(geShowDisplay(display_, &all, 0, nullptr), kGeNoError);
  EXPECT_EQ(presenter_.width, 800);

  ASSERT_EQ(geSetDisplayFullScreen(display_, 0, 0, 640, 480, 8, 0, 0), kGeNoError) << ErrorText();
  EXPECT_EQ(display_->pixelFormat, 1);
  EXPECT_EQ(display_->surface.paletteSet, 1);
  // In the 8-bit mode the render surface and the primary share one palette object, so a change of
  // its entries affects both.
  EXPECT_EQ(display_->render->palette(), display_->primary->palette());
  ASSERT_NE(display_->primary->palette(), nullptr);
  EXPECT_EQ(display_->primary->palette()->at(5).flags, 0x40);
  EXPECT_EQ(display_->primary->palette()->at(100).flags, 0x01);

  ASSERT_EQ(geSetDisplayWindowed(display_, 0, 0), kGeNoError);
  EXPECT_EQ(display_->fullScreen, 0);
  EXPECT_FALSE(presenter_.full_screen);
  EXPECT_EQ(presenter_.screen_width, 640);
  EXPECT_EQ(display_->render->width(), 640);
  // The width was already 640 in the 8-bit mode, so it is the pixel format, going from 1 back to
  // 3, that shows the desktop's depth has returned.
  EXPECT_EQ(display_->pixelFormat, 3);
}

TEST_F(EngineDisplay, AFailedSwitchEndsInWindowModeAndAMissingDeviceChangesNothing) {
  Open();
  UseSoftware();
  // Remembered by address, to show that a device index out of range is refused before any surface
  // is remade.
  platform::Surface* render = display_->render.get();
  EXPECT_EQ(geSetDisplayFullScreen(display_, 1, 0, 640, 480, 16, 0, 0), kGeVideoDeviceOutOfRange);
  EXPECT_EQ(display_->render.get(), render);
  EXPECT_EQ(display_->fullScreen, 0);
  // No mode is 641 wide, so this switch fails at the mode change itself. The display must still
  // end up usable: in a window, with a 640-wide render surface and without exclusive access.
  EXPECT_EQ(geSetDisplayFullScreen(display_, 0, 0, 641, 480, 16, 0, 0), kGeDirectXError);
  EXPECT_EQ(ErrorText(), "LPDIRECTDRAW::SetDisplayMode: DDERR_INVALIDMODE");
  EXPECT_EQ(display_->fullScreen, 0);
  ASSERT_TRUE(display_->render);
  EXPECT_EQ(display_->render->width(), 640);
  EXPECT_FALSE(display_->current->is_exclusive());
}

// Device 1 in geSetDisplayFullScreen counts the cards without GDI, so it means the second card.
// The display's current device and the engine's global one must change together, and window mode
// returns to the primary device.
TEST_F(EngineDisplay, ASecondDeviceServesFullScreenOnDeviceOne) {
  platform::VideoDeviceInfo second = Device("Second card", 8u << 20);
  second.has_id = true;
  Open({Device("First card", 8u << 20), second});
  ASSERT_NE(display_->secondaryDevice, nullptr);
  UseSoftware();
  ASSERT_EQ(geSetDisplayFullScreen(display_, 1, 0, 640, 480, 16, 0, 0), kGeNoError) << ErrorText();
  EXPECT_EQ(display_->current, display_->secondaryDevice.get());
  EXPECT_EQ(geGetCurrentVideoDevice(), display_->secondaryDevice.get());
  EXPECT_EQ(display_->current->info().name, "Second card");
  ASSERT_EQ(geSetDisplayWindowed(display_, 0, 0), kGeNoError);
  EXPECT_EQ(display_->current, display_->primaryDevice.get());
}

TEST_F(EngineDisplay, ResizingChecksTheViewportAndRemakesTheSurfaces) {
  Open();
  const geDisplayRect small{0, 0, 320, 200};
  // A resize needs a selected back end, as its surfaces or viewport have to follow.
  EXPECT_EQ(geResizeDisplay(display_, &small, 320, 200), kGeNotInitialized);
  UseSoftware();
  const geDisplayRect too_wide{0, 0, 400, 200};
  // The viewport reaches 400 on a surface 320 wide, so it is refused before anything changes.
  EXPECT_EQ(geResizeDisplay(display_, &too_wide, 320, 200), kGeSizeOutOfRange);
  ASSERT_EQ(geResizeDisplay(display_, &small, 320, 200), kGeNoError);
  EXPECT_EQ(display_->render->width(), 320);
  EXPECT_EQ(software_.calls.back(), "recreate");
  // Only a real change of size rebuilds the surfaces; the same 320 x 200 again merely passes the
  // viewport on.
  ASSERT_EQ(geResizeDisplay(display_, &small, 320, 200), kGeNoError);
  EXPECT_EQ(software_.calls.back(), "viewport") << "the same size keeps the surfaces";
}

TEST_F(EngineDisplay, BackEndSlotsTakeOneOfEachType) {
  Open();
  ASSERT_EQ(geAttachDisplayRenderer(&software_, display_), kGeNoError);
  // Has type 1 like software_, whose slot is taken. The refusal also matters for lifetime, since
  // this local object is gone before TearDown destroys the display.
  RecordingBackEnd another{1};
  EXPECT_EQ(geAttachDisplayRenderer(&another, display_), kGeAlreadyInitialized);
  EXPECT_EQ(geSelectDisplayRenderer(display_, &direct3d_), kGeNotInitialized);
  EXPECT_EQ(geDetachDisplayRenderer(&direct3d_, display_), kGeNotInitialized);
  ASSERT_EQ(geAttachDisplayRenderer(&direct3d_, display_), kGeNoError);
  ASSERT_EQ(geSelectDisplayRenderer(display_, &software_), kGeNoError);
  // Switching tells the old back end that it is no longer current and the new one that it is.
  ASSERT_EQ(geSelectDisplayRenderer(display_, &direct3d_), kGeNoError);
  EXPECT_EQ(software_.calls.back(), "not current");
  EXPECT_EQ(direct3d_.calls.back(), "current");
  direct3d_.calls.clear();
  ASSERT_EQ(geSelectDisplayRenderer(display_, &direct3d_), kGeNoError);
  EXPECT_TRUE(direct3d_.calls.empty()) << "selecting the selected one does nothing";
  ASSERT_EQ(geDetachDisplayRenderer(&direct3d_, display_), kGeNoError);
  EXPECT_EQ(direct3d_.calls.back(), "release");
  // The display does not fall back to software_, although that one is still attached; a new
  // selection is needed before the next frame.
  EXPECT_EQ(geBeginDisplayFrame(display_, nullptr, 0, 0), kGeNotInitialized) << "the selected one went";
}

TEST_F(EngineDisplay, GammaEntriesBecomeTheRampWithinItsBounds) {
  Open();
  // Two entries of red, green and blue. The values 2.0 and -1.0 lie outside the 0 to 1 range to
  // test the clamping.
  const float entries[] = {1.0f, 0.5f, 0.0f, 2.0f, -1.0f, 0.25f};
  EXPECT_EQ(geSetDisplayGamma(display_, 0, 2, entries, 1), kGeUnimplemented);
  // Entries 255 and 256 are asked for, but a ramp ends at 255.
  EXPECT_EQ(geSetDisplayGamma(display_, 255, 2, entries, 0), kGeIndexOutOfRange);
  ASSERT_EQ(geSetDisplayGamma(display_, 10, 2, entries, 0), kGeNoError);
  platform::GammaRamp ramp;
  ASSERT_EQ(display_->current->get_gamma(ramp), SurfaceResult::Ok);
  EXPECT_EQ(ramp.red[10], 255 * 256);
  // 0.5 times 255 is 127.5, cut to 127 and then placed in the high byte of the 16-bit ramp value;
  // in the same way 0.25 gives 63.
  EXPECT_EQ(ramp.green[10], 127 * 256);
  EXPECT_EQ(ramp.blue[10], 0);
  EXPECT_EQ(ramp.red[11], 255 * 256) << "clamped";
  EXPECT_EQ(ramp.green[11], 0) << "clamped";
  EXPECT_EQ(ramp.blue[11], 63 * 256);
  // An untouched entry keeps the straight ramp, where index 12 is 12 * 257 = 3084.
  EXPECT_EQ(ramp.red[12], 12 * 257) << "entries outside the range stay";
}

TEST_F(EngineDisplay, WithoutGammaHardwareTheRampIsUnimplementedAndNotAFailure) {
  Open({Device("Plain card", 8u << 20, false)});
  const float entries[] = {1.0f, 1.0f, 1.0f};
  EXPECT_EQ(geSetDisplayGamma(display_, 0, 1, entries, 0), kGeUnimplemented);
  UseSoftware();
  // Setting a ramp directly reports the lack of support, but a mode switch on the same card must
  // not fail because of it.
  EXPECT_EQ(geSetDisplayFullScreen(display_, 0, 0, 640, 480, 16, 0, 0), kGeNoError);
}

TEST_F(EngineDisplay, TextureSurfacesPalettesAndLocksNeedADisplay) {
  geTextureSurfaceDesc desc{16, 8, 4, 1, 1, 2};
  platform::Surface* surface = nullptr;
  // Both creation calls are refused before Open, since they need a display's device to work on.
  EXPECT_EQ(geCreateTextureSurface(&desc, &surface), kGeNotInitialized);
  gePaletteHolder* palette = nullptr;
  EXPECT_EQ(geCreateDirectDrawPalette(256, &palette), kGeNotInitialized);
  Open();
  ASSERT_EQ(geCreateTextureSurface(&desc, &surface), kGeNoError);
  EXPECT_EQ(surface->format(), platform::kArgb4444);
  std::shared_ptr<platform::Surface> level;
  ASSERT_EQ(surface->attached(platform::SurfaceRole::MipLevel, level), SurfaceResult::Ok);
  // The next mip level halves the 16-pixel width.
  EXPECT_EQ(level->width(), 8);
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  ASSERT_EQ(geLockSurface(surface, &pixels, &pitch), kGeNoError);
  // 16 pixels of two bytes need at least 32 bytes a row; the platform may pad beyond that, so
  // callers must step by the returned pitch.
  EXPECT_GE(pitch, 32);
  // A surface cannot be locked twice; the second attempt fails and leaves the first lock to be
  // released as usual.
  EXPECT_EQ(geLockSurface(surface, &pixels, &pitch), kGeDirectXError);
  EXPECT_EQ(ErrorText(), "LPDIRECTDRAWSURFACE::Lock: DDERR_SURFACEBUSY");
  ASSERT_EQ(geUnlockSurface(surface), kGeNoError);
  EXPECT_EQ(geReleaseSurface(surface), kGeNoError);

  EXPECT_EQ(geCreateDirectDrawPalette(3, &palette), kGeUnimplemented);
  ASSERT_EQ(geCreateDirectDrawPalette(16, &palette), kGeNoError);
  EXPECT_EQ(palette->palette->at(15).flags, 0x40);
  const float colours[] = {1.0f, 0.5f, -2.0f};
  ASSERT_EQ(geSetDirectDrawPaletteEntries(15, 1, colours, palette), kGeNoError);
  EXPECT_EQ(palette->palette->at(15).red, 255);
  EXPECT_EQ(palette->palette->at(15).green, 127);
  EXPECT_EQ(palette->palette->at(15).blue, 0);
  // Starting at 15, two entries would end at 16, past the end of a 16-entry palette.
  EXPECT_EQ(geSetDirectDrawPaletteEntries(15, 2, colours, palette), kGeIndexOutOfRange);
  desc = geTextureSurfaceDesc{4, 4, 1, 1, 0, 0};
  ASSERT_EQ(geCreateTextureSurface(&desc, &surface), kGeNoError);
  ASSERT_EQ(geSetSurfacePalette(surface, palette), kGeNoError);
  EXPECT_EQ(surface->palette(), palette->palette);
  // The holder is released while the surface still uses its palette, so releasing in this order
  // has to work.
  EXPECT_EQ(geReleasePaletteHolder(palette), kGeNoError);
  EXPECT_EQ(geReleaseSurface(surface), kGeNoError);

  uint32_t video = 0, texture = 0, local = 0;
  ASSERT_EQ(geGetDisplayVideoMemory(display_, &video, &texture, &local), kGeNoError);
  EXPECT_GT(video, 0u);
  EXPECT_EQ(texture, video);
  // A failing memory query is reported as an error instead of leaving the caller with the earlier
  // figures and a success code.
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::VideoMemory, 1, SurfaceResult::Generic);
  EXPECT_EQ(geGetDisplayVideoMemory(display_, &video, &texture, &local), kGeDirectXError);
}

}  // namespace
