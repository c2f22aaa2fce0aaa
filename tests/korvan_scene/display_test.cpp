#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "engine/ge_texture_font.h"
#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "gui/widget.h"
#include "korvan_scene/display.h"
#include "korvan_scene/object.h"
#include "platform/font.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "platform/video_device.h"
#include "script_sets.h"
#include "shared_kernel/varnel.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/varnel_archive.h"

namespace {

std::vector<std::string> boxes;
int choice_answer = 0;
int exit_code = 0;

void NoteBox(const platform::MessageBoxRequest& request) { boxes.push_back(request.title + ": " + request.text); }
int AnswerChoice(const platform::ChoiceRequest&) { return choice_answer; }
void RecordExit(int code) { exit_code = code; }

uint64_t clock_now = 0;
uint64_t TestCounter() { return clock_now; }
int32_t game_hour = 0;
int32_t TestGameHour() { return game_hour; }

std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(KORVAN_FIXTURES_DIR) + "/engine/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The display acquired headless from property sets defined by scripts, over an archive holding a
// cube model.
class DisplayTest : public ScriptSetsTest {
 protected:
  void SetUp() override {
    ScriptSetsTest::SetUp();
    std::ofstream(folder_.Path("varnel0.vrn"), std::ios::binary)
        << test_support::Archive({{"mesh\\cube.msh", ReadFixture("cube.msh")},
                                  {"bmp\\stone.bmp", ReadFixture("stone.bmp")},
                                  {"bmp\\checker.bmp", ReadFixture("checker.bmp")}});
    archives_.LoadArchives();
    ASSERT_TRUE(archives_.IsOn());
    previous_ = varnel;
    varnel = &archives_;
    boxes.clear();
    exit_code = 0;
    choice_answer = 0;
    platform::set_message_box_note(&NoteBox);
    platform::set_choice_presenter(&AnswerChoice);
    DISPLAY::SetExitHook(&RecordExit);
    DISPLAY::SetPerformanceCounter(&TestCounter, 1000000);
    DISPLAY::SetGameHourHook(&TestGameHour);
    Define("display_defaults", "{day_cycle 3.3333333}");
    Define("asset_logging", "{log_textures false} {log_meshes false} {log_animations false} {log_gui_bitmaps false}");
    Define("video_med_set", "{shadows true} {dynamic_lights true} {brightness 50} {viewable_distance 0}");
    Settings("{display_device 1002}");
  }
  void TearDown() override {
    while (DISPLAY::UseCount() > 0) DISPLAY::Release();
    platform::set_message_box_note(nullptr);
    platform::set_choice_presenter(nullptr);
    DISPLAY::SetExitHook(nullptr);
    DISPLAY::SetPerformanceCounter(nullptr, 0);
    DISPLAY::SetGameHourHook(nullptr);
    platform::reset_video_devices();
    varnel = previous_;
    ScriptSetsTest::TearDown();
  }
  // The user's video settings: the med level, software, 640 by 480, and `extra`.
  void Settings(const std::string& extra) {
    Define("video_user_settings", "{level med} {hardware_on false} {start_in_main_device true} "
                                  "{full_screen_width 640} {full_screen_height 480} " + extra);
  }
  void Acquire() { DISPLAY::Acquire("Korvan: display test", "Korvan: display test", nullptr, {0, 0, 640, 360}, false); }

  test_support::TempWorkingFolder folder_;
  Varnel archives_{true};
  Varnel* previous_ = nullptr;
};

TEST_F(DisplayTest, AcquisitionEndsInSoftwareFullScreenWithAPresentedClearedFrame) {
  test_support::LogCapture log;
  Acquire();
  // The renderer chosen is named; the run's only complaint: the archive has no first-person mesh.
  std::vector<std::string> lines;
  for (const std::string& line : log.Lines()) lines.push_back(line.substr(line.find(") : ") + 4));
  EXPECT_EQ(lines, (std::vector<std::string>{"DISPLAY: drawing with the software renderer\n",
                                             "Error reading first person mesh\n"}));
  ASSERT_NE(DISPLAY::GetCamera(), nullptr);
  EXPECT_NE(DISPLAY::GetRenderer(0), nullptr);
  EXPECT_NE(DISPLAY::GetRenderer(1), nullptr);
  EXPECT_TRUE(DISPLAY::IsFullScreen());
  EXPECT_FALSE(DISPLAY::IsHardware());
  EXPECT_EQ(DISPLAY::GetRendererIndex(), 1);
  EXPECT_TRUE(boxes.empty());
  const DISPLAY_RECT presented = DISPLAY::GetPresentationRect();
  EXPECT_EQ(presented.width(), 640);
  EXPECT_EQ(presented.height(), 480);
  // Software: near 40; the far of viewable distance 0 (15000) with its fog.
  EXPECT_FLOAT_EQ(DISPLAY::GetNear(), 40.0f);
  EXPECT_FLOAT_EQ(DISPLAY::GetStoredFar(), 15000.0f);
  const geRenderingContext& software = DISPLAY::GetRenderingContext(1);
  EXPECT_FLOAT_EQ(software.word[11].f, 10100.0f);
  EXPECT_FLOAT_EQ(software.word[12].f, 14000.0f);
  // Seven fonts, the shared pointers filled.
  EXPECT_EQ(InterfaceFonts().arial9->GetBaseSize(), 9);
  EXPECT_EQ(InterfaceFonts().arial14->GetBaseSize(), 14);

  ASSERT_EQ(DISPLAY::BeginFrame(), 0);
  ASSERT_EQ(DISPLAY::ClearFrame(), 0);
  ASSERT_EQ(DISPLAY::EndFrame(), 0);
  clock_now += 100000;
  DISPLAY::UpdateFrameRate();
  EXPECT_EQ(DISPLAY::GetPresentedArea(), 640 * 480);
  EXPECT_EQ(DISPLAY::GetViewportArea(), 640 * 360);
  // The 3D view is cleared to the background colour (0.523, 0.504, 0.406) and shown on the screen.
  platform::Surface* screen = DISPLAY::GetPrimarySurface();
  ASSERT_NE(screen, nullptr);
  const uint16_t pixel = screen->pixel16(320, 100);
  EXPECT_EQ(pixel >> 11, 16);  // 0.523 of 31
  EXPECT_EQ((pixel >> 5) & 63, 32);  // 0.504 of 63
  EXPECT_EQ(pixel & 31, 12);  // 0.406 of 31
  EXPECT_EQ(screen->pixel16(320, 100), DISPLAY::GetCameraSurface()->pixel16(320, 100));

  // A second acquisition only counts; each release runs every step, a second one after the
  // assertion.
  Acquire();
  EXPECT_EQ(DISPLAY::UseCount(), 2);
  EXPECT_FALSE(DISPLAY::Release());
  EXPECT_EQ(DISPLAY::GetCamera(), nullptr);
  test_support::LogCapture second;
  EXPECT_TRUE(DISPLAY::Release());
  EXPECT_TRUE(second.Contains("ASSERT FAILED: !_released - Display has already been released"));
}

// The flag is the command's until the video settings are read again: acquisition reads them first,
// so a flag set before it is cleared and the display still fills the screen.
TEST_F(DisplayTest, TheWindowedSoftwareFlagIsClearedByReadingTheSettings) {
  DISPLAY::SetWindowedSoftware(1);
  EXPECT_EQ(DISPLAY::GetWindowedSoftware(), 1);
  Acquire();
  EXPECT_EQ(DISPLAY::GetWindowedSoftware(), 0);
  EXPECT_TRUE(DISPLAY::IsFullScreen());
  DISPLAY::SetWindowedSoftware(1);
  DISPLAY::ReadDisplaySettings();
  EXPECT_EQ(DISPLAY::GetWindowedSoftware(), 0);
}

TEST_F(DisplayTest, TheDriverDialogChoosesTheRenderer) {
  struct Case {
    int answer;  // the entry chosen, -1 cancel
    size_t devices;
    const char* hardware_on;
    const char* start_in_main;
    int exit;
    int renderer;  // 0 Direct3D, 1 software
  };
  const Case cases[] = {
      {0, 1, "true", "true", 0, 0},     // 1000: Direct3D on the main device
      {1, 2, "true", "false", 0, 0},    // 1001 with two devices: Direct3D on the second
      {1, 1, "false", "false", 0, 1},   // 1001 with one device: software
      {2, 2, "false", "false", 0, 1},   // 1002: software
      {-1, 1, "false", "true", -1, 1},  // cancel ends the program (the settings stay)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::vector<platform::VideoDeviceInfo> devices = platform::default_video_devices();
    while (devices.size() < c.devices) {
      devices.push_back(devices.front());
      devices.back().name = "Second display";
      devices.back().has_id = true;
      devices.back().id[0] = 2;
    }
    devices.resize(c.devices);
    platform::set_video_devices(devices);
    Settings("{display_device 0}");
    choice_answer = c.answer;
    exit_code = 0;
    Acquire();
    PROPERTY_SET* user = FindPropertySet("video_user_settings");
    EXPECT_STREQ(user->Get("hardware_on"), c.hardware_on);
    EXPECT_STREQ(user->Get("start_in_main_device"), c.start_in_main);
    EXPECT_EQ(exit_code, c.exit);
    EXPECT_EQ(DISPLAY::GetRendererIndex(), c.renderer);
    EXPECT_EQ(DISPLAY::IsHardware(), c.renderer == 0);
    DISPLAY::Release();
  }
}

// With no window system to show the dialog on, the last entry is taken: the software renderer.
TEST_F(DisplayTest, WithoutADisplayTheDriverChoiceIsTheSoftwareRenderer) {
  const char* was = std::getenv("KORVAN_HEADLESS");
  const std::string before = was ? was : "";
  setenv("KORVAN_HEADLESS", "1", 1);
  platform::set_choice_presenter(nullptr);
  for (const char* settings : {"", "{display_device -99}", "{display_device 0}"}) {
    SCOPED_TRACE(settings);
    PROPERTY_SET::EmptyAll();  // no display_device left from before
    Define("video_med_set", "{shadows true} {dynamic_lights true} {brightness 50} {viewable_distance 0}");
    Define("video_user_settings", std::string("{level med} {hardware_on true} {start_in_main_device true} ") + settings);
    test_support::LogCapture log;
    Acquire();
    EXPECT_TRUE(log.Contains("DISPLAY: no display to show the driver choice on; the software renderer is taken."));
    EXPECT_TRUE(log.Contains("DISPLAY: drawing with the software renderer"));
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("Software Renderer"), std::string::npos) << boxes.back();
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(DISPLAY::GetRendererIndex(), 1);
    EXPECT_STREQ(FindPropertySet("video_user_settings")->Get("hardware_on"), "false");
    DISPLAY::Release();
  }
  if (was) setenv("KORVAN_HEADLESS", before.c_str(), 1);
  else unsetenv("KORVAN_HEADLESS");
}

TEST_F(DisplayTest, AMissingFullScreenModeWarnsAndUses640By480) {
  std::vector<platform::VideoDeviceInfo> devices = platform::default_video_devices();
  std::erase(devices.front().modes, platform::DisplayMode{1024, 768, 16});
  platform::set_video_devices(devices);
  Define("video_user_settings", "{full_screen_width 1024} {full_screen_height 768}");
  Acquire();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Warning: \""), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("\" does not support 1024 by 768 display, switching to 640 by 480."), std::string::npos);
  EXPECT_EQ(DISPLAY::GetPresentationRect().width(), 640);
  EXPECT_EQ(DISPLAY::GetSettings().full_screen_width, 1024);
  EXPECT_TRUE(DISPLAY::IsFullScreen());
}

// The mode key's request: from a 1024 by 768 full screen to the window (640 by 480, the desktop's
// size here) and back. The window's size is the display's at once: the next frame is drawn and
// cleared within the window's surfaces. A request for what the display already is changes nothing.
TEST_F(DisplayTest, TheModeRequestSwitchesToTheWindowAndBackAndTheWindowsFrameFitsItsSurfaces) {
  Settings("{full_screen_width 1024} {full_screen_height 768}");
  Acquire();
  ASSERT_TRUE(DISPLAY::IsFullScreen());
  ASSERT_EQ(DISPLAY::GetPresentationRect().width(), 1024);
  auto draw_frame = [] {
    ASSERT_EQ(DISPLAY::BeginFrame(), 0);
    ASSERT_EQ(DISPLAY::ClearFrame(), 0);
    ASSERT_EQ(DISPLAY::EndFrame(), 0);
  };
  DISPLAY::SetFullScreen(0, 0);
  EXPECT_FALSE(DISPLAY::IsFullScreen());
  EXPECT_TRUE(DISPLAY::IsWindowed());
  platform::Surface* window = DISPLAY::GetCameraSurface();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->width(), 640);
  EXPECT_EQ(DISPLAY::GetPresentationRect().width(), 640);
  EXPECT_EQ(DISPLAY::GetViewportEdges().width(), 640);
  EXPECT_EQ(DISPLAY::GetViewportEdges().height(), 360);
  double sx = 0, sy = 0;
  EXPECT_FALSE(DISPLAY::GetScreenScale(&sx, &sy)) << "the interface at its own size";
  draw_frame();
  DISPLAY::SetFullScreen(0, 0);
  EXPECT_FALSE(DISPLAY::IsFullScreen());
  DISPLAY::SetFullScreen(1, 0);
  EXPECT_TRUE(DISPLAY::IsFullScreen());
  EXPECT_EQ(DISPLAY::GetPresentationRect().width(), 1024);
  EXPECT_EQ(DISPLAY::GetCameraSurface()->width(), 1024);
  draw_frame();
  // A window the device refuses: the display goes back to full screen and draws there.
  test_support::LogCapture log;
  platform::SurfaceFaults::fail_nth(platform::SurfaceOp::SetCooperation, 1, platform::SurfaceResult::Generic);
  DISPLAY::SetFullScreen(0, 0);
  platform::SurfaceFaults::clear();
  EXPECT_TRUE(log.Contains("Video Card does not support windowed mode"));
  EXPECT_TRUE(DISPLAY::IsFullScreen());
  ASSERT_NE(DISPLAY::GetCameraSurface(), nullptr);
  EXPECT_EQ(DISPLAY::GetCameraSurface()->width(), 1024);
  draw_frame();
}

TEST_F(DisplayTest, ScreenSizeSetsTheViewAndTheInterfaceScale) {
  Acquire();
  // Window mode: the window's size is the screen's.
  ASSERT_TRUE(DISPLAY::SetToFullScreen(false, false, false));
  ASSERT_TRUE(DISPLAY::IsWindowed());
  ASSERT_TRUE(DISPLAY::SetScreenSize(800, 600));
  const DISPLAY_RECT edges = DISPLAY::GetViewportEdges();
  EXPECT_EQ(edges.width(), 800);
  EXPECT_EQ(edges.height(), 450);
  double sx = 0, sy = 0;
  EXPECT_TRUE(DISPLAY::GetScreenScale(&sx, &sy));
  EXPECT_DOUBLE_EQ(sx, 1.25);
  EXPECT_DOUBLE_EQ(sy, 1.25);
  double gx = 0, gy = 0;
  GuiGetScreenScale(&gx, &gy);
  EXPECT_DOUBLE_EQ(gx, 1.25);
  float h = 0, v = 0;
  DISPLAY::GetAspect(&h, &v);
  EXPECT_FLOAT_EQ(h, 1.0f);
  EXPECT_FLOAT_EQ(v, 0.5625f);
  // The 3D view of 0, 0, 640, 360 in a 1024 by 768 window.
  ASSERT_TRUE(DISPLAY::SetScreenSize(1024, 768));
  ASSERT_EQ(DISPLAY::SetViewport({0, 0, 640, 360}), 0);
  EXPECT_EQ(DISPLAY::GetViewportEdges().width(), 1024);
  EXPECT_EQ(DISPLAY::GetViewportEdges().height(), 576);
  DISPLAY::GetAspect(&h, &v);
  EXPECT_FLOAT_EQ(h, 1.0f);
  EXPECT_FLOAT_EQ(v, 0.5625f);
  ASSERT_TRUE(DISPLAY::SetScreenSize(640, 480));
  EXPECT_FALSE(DISPLAY::GetScreenScale(&sx, &sy));
}

TEST_F(DisplayTest, ProjectionAndPickingRayRoundTrip) {
  Acquire();
  const double position[4] = {100, 200, 50, 1}, angles[4] = {0.2, 0.7, 0, 1};
  ASSERT_EQ(DISPLAY::SetCameraOrientation(position, angles), 0);
  for (const std::array<int32_t, 2>& point : {std::array<int32_t, 2>{320, 180}, std::array<int32_t, 2>{100, 50},
                                              std::array<int32_t, 2>{600, 300}}) {
    double origin[4];
    float far_point[3];
    DISPLAY::ScreenToWorldRay(point[0], point[1], origin, far_point);
    // A point half way along the ray projects back to the same screen point.
    const float middle[3] = {static_cast<float>((origin[0] + far_point[0]) / 2),
                             static_cast<float>((origin[1] + far_point[1]) / 2),
                             static_cast<float>((origin[2] + far_point[2]) / 2)};
    int32_t screen[2];
    int32_t behind = -1;
    DISPLAY::ProjectToScreen(middle, screen, 1, &behind);
    EXPECT_NEAR(screen[0], point[0], 1);
    EXPECT_NEAR(screen[1], point[1], 1);
    EXPECT_EQ(behind, 0);
  }
  // A point in the camera plane projects to 0, 0 and is behind.
  const float beside[3] = {100, 200, 50};
  int32_t screen[2] = {7, 7}, behind = 0;
  DISPLAY::ProjectToScreen(beside, screen, 1, &behind);
  EXPECT_EQ(screen[0], 0);
  EXPECT_EQ(screen[1], 0);
  EXPECT_EQ(behind, 1);
  // Places from the server may be anywhere: beyond any range, not numbers, or just beside the
  // camera plane, where the projection has no bound. Each lands on a defined point held far off
  // the screen (the rest of the interface adds and subtracts pixels on it).
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  const float anywhere[][3] = {{1e30f, 200, 50},  {-1e30f, -1e30f, 1e30f}, {inf, 200, 50},
                               {100, -inf, nan},  {nan, nan, nan},         {100.001f, 200.001f, 50.001f}};
  for (const auto& place : anywhere) {
    SCOPED_TRACE(testing::Message() << place[0] << " " << place[1] << " " << place[2]);
    int32_t at[2] = {0, 0};
    DISPLAY::ProjectToScreen(place, at, 1, nullptr);
    for (int32_t v : at) {
      EXPECT_LE(v, 1 << 24);
      EXPECT_GE(v, -(1 << 24));
    }
  }
  // The same pose again makes no engine call.
  EXPECT_EQ(DISPLAY::SetCameraOrientation(position, angles), 0);
}

TEST_F(DisplayTest, FogRange) {
  Acquire();
  struct Case {
    float far, start, end;
  };
  // The software renderer floors the start at 10100; where the floor passes the end the fog starts
  // at its end.
  ASSERT_FALSE(DISPLAY::IsHardware());
  const Case cases[] = {{40000, 10000, 39000}, {30000, 10100, 29000}, {10000, 9000, 9000}, {50000, 10000, 49000}};
  for (const Case& c : cases) {
    geRenderingContext context{};
    DISPLAY::ComputeFogRange(&context, c.far);
    EXPECT_FLOAT_EQ(context.word[11].f, c.start) << c.far;
    EXPECT_FLOAT_EQ(context.word[12].f, c.end) << c.far;
  }
}

TEST_F(DisplayTest, DetailFactorFollowsTheFrameRate) {
  Acquire();
  struct Case {
    float factor, fps, expected;
  };
  const Case cases[] = {{2.0f, 8.5f, 2.0f},  {2.0f, 7.9f, 1.98f}, {1.0f, 7.9f, 1.0f}, {1.0f, 30.0f, 5.0f},
                        {4.9f, 9.0f, 5.0f},  {5.0f, 60.0f, 5.0f}, {2.0f, 3.0f, 1.0f}};
  for (const Case& c : cases) {
    DISPLAY::UpdateFrameRate();  // a frame baseline
    DISPLAY::SetDetailFactor(c.factor);
    clock_now += static_cast<uint64_t>(1000000.0 / c.fps);
    DISPLAY::UpdateFrameRate();
    EXPECT_NEAR(DISPLAY::GetDetailFactor(), c.expected, 0.002) << c.factor << " at " << c.fps;
  }
}

TEST_F(DisplayTest, DayCycle) {
  Define("day_set_00", "{key_index 0} {sunlight_color {1 1 1}} {ambient_color {0.2 0.2 0.2}} "
                       "{fog_color_e {1 0 0}} {fog_color_n {0 1 0}} {fog_color_w {0 0 1}} {fog_color_s {1 1 1}}");
  Define("day_set_05", "{key_index 0.5} {sunlight_color {1 1 1}} {ambient_color {0.4 0.4 0.4}} "
                       "{fog_color_e {1 0 0}} {fog_color_n {0 1 0}} {fog_color_w {0 0 1}} {fog_color_s {1 1 1}}");
  Acquire();
  EXPECT_EQ(DISPLAY::DayKeyCount(), 2);
  struct Case {
    int32_t hour;
    float level;
    float sun[3];
  };
  const Case cases[] = {{50, 1.0f, {0, 0, -1}}, {0, 0.3f, {-0.866f, 0, 0.5f}}, {25, 0.65f, {-0.866f, 0, -0.5f}}};
  for (const Case& c : cases) {
    game_hour = c.hour;
    DISPLAY::UpdateDayCycle();
    EXPECT_NEAR(DISPLAY::GetLightLevel(), c.level, 1e-4) << c.hour;
    geLightDescription sun{};
    ASSERT_NE(DISPLAY::GetSunLight(), nullptr);
    geGetLightInfo(DISPLAY::GetSunLight(), &sun);
    // The engine's sine and cosine tables go by whole degrees (-30 reads the entry of -29).
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sun.direction[i], c.sun[i], 0.02) << c.hour;
  }
  // Heading quadrants: facing +y takes north's colour alone, facing -x west's.
  struct Facing {
    double heading;
    float fog[3];
  };
  game_hour = 0;
  for (const Facing& f : {Facing{M_PI / 2, {0, 1, 0}}, Facing{M_PI, {0, 0, 1}}, Facing{0, {1, 0, 0}}}) {
    const double position[4] = {0, 0, 0, 1}, angles[4] = {0, f.heading, 0, 1};
    DISPLAY::SetCameraOrientation(position, angles);
    DISPLAY::UpdateDayCycle();
    double background[4];
    DISPLAY::GetBackgroundColor(background);
    // The engine's arc cosine goes by hundredths: facing -x reads as 3.0 radians.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(background[i], f.fog[i], 0.1) << f.heading;
  }
}

TEST_F(DisplayTest, DayKeysAndDayLengthsOutsideTheirRangeAreHeldToIt) {
  // Key 0 beyond the end of the day stands at its end, key 1 before its start at 0; the day's
  // length is held to what 32 bits of milliseconds hold.
  Define("day_set_00", "{key_index 1e12} {ambient_color {0.8 0.8 0.8}}");
  Define("day_set_01", "{key_index -3} {ambient_color {0.2 0.2 0.2}}");
  Define("display_defaults", "{day_cycle 1e9}");
  test_support::LogCapture log;
  Acquire();
  EXPECT_TRUE(log.Contains("day_cycle 1e+09 hours outside 0 to 1193; held to it"));
  EXPECT_TRUE(log.Contains("Day key day_set_00: key_index 1e+12 outside the day; held to it"));
  EXPECT_TRUE(log.Contains("Day key day_set_01: key_index -3 outside the day; held to it"));
  // The held values give a day that runs: every hour finds its keys.
  for (int32_t hour : {0, 50, 99}) {
    game_hour = hour;
    DISPLAY::UpdateDayCycle();
    EXPECT_GT(DISPLAY::GetLightLevel(), 0.0f) << hour;
  }
}

TEST_F(DisplayTest, DayCycleWithoutLengthOrWithTwoKeysAtOneTime) {
  // Two keys at time 0 and a day of no length: no division by zero, no key left unselected.
  Define("day_set_00", "{key_index 0} {ambient_color {0.2 0.2 0.2}}");
  Define("day_set_01", "{key_index 0} {ambient_color {0.6 0.6 0.6}}");
  Define("display_defaults", "{day_cycle 0.5}");
  Acquire();
  DISPLAY::SetTickHook([]() -> uint32_t { return 1234; });
  DISPLAY::UpdateDayCycle();
  EXPECT_GT(DISPLAY::GetLightLevel(), 0.0f);
  Define("display_defaults", "{day_cycle 0}");
  DISPLAY::ReadDisplaySettings();
  DISPLAY::LoadDayCycle();
  DISPLAY::UpdateDayCycle();  // a day of no length changes nothing
  DISPLAY::SetTickHook(nullptr);
}

TEST_F(DisplayTest, TheMeshCacheReadsOnceAndTheRendererSwitchKeepsModelsDrawable) {
  Acquire();
  geObject* first = DISPLAY::LoadMeshInstance("mesh/cube.msh");
  ASSERT_NE(first, nullptr);
  // The archives are gone: the second copy comes from the cache.
  varnel = nullptr;
  geObject* second = DISPLAY::LoadMeshInstance("mesh/cube.msh");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(DISPLAY::LoadMeshInstance("mesh/other.msh"), nullptr);

  // A copy is the actor's own: it is registered as the actor's level object, and stays drawable
  // after a switch to Direct3D and back.
  ASSERT_EQ(DISPLAY::AttachMesh(second, 2), 0);
  DISPLAY::SetHardwareRasterizer(true);
  EXPECT_EQ(DISPLAY::GetRendererIndex(), 0);
  DISPLAY::SetHardwareRasterizer(false);
  EXPECT_EQ(DISPLAY::GetRendererIndex(), 1);
  const double position[4] = {-60, 0, 0, 1}, angles[4] = {0, 0, 0, 1};
  ASSERT_EQ(DISPLAY::SetCameraOrientation(position, angles), 0);
  ACTOR actor;
  actor.levels[0] = second;
  ASSERT_EQ(DISPLAY::BeginFrame(), 0);
  ASSERT_EQ(DISPLAY::ClearFrame(), 0);
  EXPECT_EQ(DISPLAY::RenderActor(&actor), 0);
  ASSERT_EQ(DISPLAY::EndFrame(), 0);
  platform::Surface* surface = DISPLAY::GetCameraSurface();
  const uint16_t background = surface->pixel16(10, 10);
  EXPECT_NE(surface->pixel16(320, 180), background) << "the cube is drawn at the centre of the view";
  // A hidden actor draws nothing.
  actor.SetHidden(true);
  EXPECT_EQ(DISPLAY::RenderActor(&actor), 0);
  actor.levels[0] = nullptr;  // the test destroys its copies itself
  DISPLAY::DestroyMesh(first);
  DISPLAY::DestroyMesh(second);
  EXPECT_EQ(DISPLAY::DestroyMesh(nullptr), 0);
}

// The driver dialog's hardware answer runs the display on the Direct3D renderer over the
// platform's 3D device: full screen in a flip chain, and an actor drawn there covers the same
// pixels as the software renderer draws for it.
TEST_F(DisplayTest, TheHardwareRendererDrawsTheActorTheSoftwareRendererDraws) {
  Settings("{display_device 1000}");
  Acquire();
  ASSERT_TRUE(DISPLAY::IsHardware());
  ASSERT_EQ(DISPLAY::GetRendererIndex(), 0);
  geObject* cube = DISPLAY::LoadMeshInstance("mesh/cube.msh");
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(DISPLAY::AttachMesh(cube, 2), 0);
  const double position[4] = {-60, 0, 0, 1}, angles[4] = {0, 0, 0, 1};
  ASSERT_EQ(DISPLAY::SetCameraOrientation(position, angles), 0);
  ACTOR actor;
  actor.levels[0] = cube;
  auto draw = [&actor](std::vector<bool>* covered) {
    ASSERT_EQ(DISPLAY::BeginFrame(), 0);
    ASSERT_EQ(DISPLAY::ClearFrame(), 0);
    ASSERT_EQ(DISPLAY::RenderActor(&actor), 0);
    ASSERT_EQ(DISPLAY::EndFrame(), 0);
    platform::Surface* surface = DISPLAY::GetCameraSurface();
    const uint16_t background = surface->pixel16(10, 10);
    covered->assign(640 * 360, false);
    for (int y = 0; y < 360; ++y)
      for (int x = 0; x < 640; ++x) (*covered)[static_cast<size_t>(y * 640 + x)] = surface->pixel16(x, y) != background;
  };
  std::vector<bool> hardware, software;
  draw(&hardware);
  EXPECT_TRUE(hardware[180 * 640 + 320]) << "the cube is drawn at the centre of the view";
  DISPLAY::SetHardwareRasterizer(false);
  ASSERT_EQ(DISPLAY::GetRendererIndex(), 1);
  ASSERT_EQ(DISPLAY::SetCameraOrientation(position, angles), 0);
  draw(&software);
  // Every pixel covered by one renderer has a covered pixel within one pixel in the other.
  auto beyond = [](const std::vector<bool>& a, const std::vector<bool>& b) {
    int far = 0;
    for (int y = 1; y < 359; ++y)
      for (int x = 1; x < 639; ++x) {
        if (!a[static_cast<size_t>(y * 640 + x)]) continue;
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) near = near || b[static_cast<size_t>((y + dy) * 640 + x + dx)];
        far += !near;
      }
    return far;
  };
  EXPECT_EQ(beyond(hardware, software), 0);
  EXPECT_EQ(beyond(software, hardware), 0);
  actor.levels[0] = nullptr;  // the test destroys its copy itself
  DISPLAY::DestroyMesh(cube);
}

// A texture font registered with the renderers draws its letters through the software renderer:
// every pixel the text inks is ink of the same text drawn by the face itself, none is a filled
// character cell.
TEST_F(DisplayTest, ARegisteredTextureFontDrawsLettersThroughTheSoftwareRenderer) {
  Acquire();
  ASSERT_EQ(DISPLAY::GetRendererIndex(), 1);
  geFont* font = nullptr;
  ASSERT_EQ(geCreateFont("Arial", 16, 0, &font), kGeNoError);
  ASSERT_TRUE(DISPLAY::AddFontToRenderers(font, 1));
  const char* text = "Korvan MWgq";
  ASSERT_EQ(DISPLAY::BeginFrame(), 0);
  ASSERT_EQ(DISPLAY::ClearFrame(), 0);
  platform::Surface* surface = DISPLAY::GetCameraSurface();
  const int width = surface->width(), height = surface->height();
  std::vector<uint16_t> before(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) before[static_cast<size_t>(y) * width + x] = surface->pixel16(x, y);
  geTextPosition pen{20, 30, 0};
  ASSERT_EQ(geDrawText(DISPLAY::GetCamera(), text, -1, &pen, 0xffffffffu, font), kGeNoError);
  std::vector<bool> inked(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      inked[static_cast<size_t>(y) * width + x] = surface->pixel16(x, y) != before[static_cast<size_t>(y) * width + x];
  ASSERT_EQ(DISPLAY::EndFrame(), 0);
  platform::FontRequest request;
  request.face = "Arial";
  request.pixel_height = 16;
  std::unique_ptr<platform::Font> face = platform::create_font(request);
  ASSERT_NE(face, nullptr);
  std::vector<uint8_t> reference(static_cast<size_t>(width) * height * 3, 0);
  auto drawn = platform::Surface::over_memory(width, height, platform::kRgb888, width * 3, reference.data());
  face->draw_text(*drawn, 20, 30, text, static_cast<int>(std::strlen(text)), 0xffffffu, nullptr, 0,
                  platform::Rect{0, 0, width, height});
  int ink = 0, stray = 0;
  for (size_t i = 0; i < inked.size(); ++i) {
    if (!inked[i]) continue;
    ++ink;
    stray += reference[i * 3] == 0;
  }
  EXPECT_GT(ink, 40);
  EXPECT_EQ(stray, 0);
  EXPECT_TRUE(DISPLAY::RemoveFontFromRenderers(font));
  geDestroyFont(font);
}

}  // namespace
