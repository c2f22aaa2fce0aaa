// The page views' turntable: how its angle steps and wraps, and how much a page-view frame turns
// it for the time since the last one; and the camera each page view puts back as it is left.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <vector>

#include "engine/ge_camera.h"
#include "htmlengine/mesh_asset_request.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_scene/display.h"
#include "platform/message_box.h"

namespace {

TEST(PageTurntableTest, TheAngleStepsAndWrapsOnceItExceedsAWholeTurn) {
  struct CASE {
    double angle, step, after;
  } kCases[] = {
      {0.0, 0.025, 0.025},
      {1.0, 0.5, 1.5},
      {6.27, 0.025, 6.295 - 6.28318},
      {6.28318, 0.0, 6.28318},  // exactly a whole turn is kept
      {6.2, 0.5, 6.7 - 6.28318},
  };
  for (const CASE& c : kCases)
    EXPECT_NEAR(TurntableAdvance(c.angle, c.step), c.after, 1e-9) << c.angle << " + " << c.step;
}

TEST(PageTurntableTest, APageViewFrameTurnsHalfARadianASecondAndAtMostOneSecond) {
  struct CASE {
    int64_t elapsed_us;
    double step;
  } kCases[] = {{0, 0.0}, {20000, 0.01}, {500000, 0.25}, {1000000, 0.5}, {1000001, 0.5}, {30000000, 0.5}, {-7, 0.0}};
  for (const CASE& c : kCases) EXPECT_DOUBLE_EQ(PageTurntableStep(c.elapsed_us), c.step) << c.elapsed_us << " us";
}

// A headless display whose camera the page views turn and light.
class PageViewCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KORVAN_HEADLESS", "1", 1);
    const platform::ChoicePresenter previous =
        platform::set_choice_presenter([](const platform::ChoiceRequest&) { return 2; });  // software
    DISPLAY::Acquire("Korvan: page view test", "Korvan: page view test", nullptr, DISPLAY_RECT{0, 0, 640, 360}, false);
    platform::set_choice_presenter(previous);
  }
  void TearDown() override {
    ActiveMeshViewCount = 0;
    DISPLAY::Release();
    unsetenv("KORVAN_HEADLESS");
  }
  static std::vector<double> Camera() {
    double position[4], angles[4];
    DISPLAY::GetCameraPosition(position);
    DISPLAY::GetCameraAngles(angles);
    return {position[0], position[1], position[2], angles[0], angles[1], angles[2]};
  }
  static std::vector<float> Ambient() {
    float rgb[3] = {};
    geGetCameraAmbientColor(DISPLAY::GetCamera(), rgb);
    return {rgb[0], rgb[1], rgb[2]};
  }
};

// The playfield's camera and light come back after an inventory or help page whose model view
// moved the camera to the origin, lit it brighter and turned it round the model.
TEST_F(PageViewCameraTest, LeavingAPageViewPutsTheCameraAndItsAmbientColourBack) {
  ASSERT_NE(DISPLAY::GetCamera(), nullptr);
  struct CASE {
    const char* name;
    REF_HANDLE<GAME_STATE> view;
  } cases[] = {{"inventory (203)", REF_HANDLE<GAME_STATE>(new NC_InventoryView)},
               {"nerve-center help (205)", REF_HANDLE<GAME_STATE>(new NC_HelpView)},
               {"first-person help (206)", REF_HANDLE<GAME_STATE>(new FP_HelpView)}};
  for (const CASE& c : cases) {
    const double position[4] = {1200.0, -3400.0, 8300.0, 1.0};
    const double angles[4] = {-0.2, 2.5, 0.1, 1.0};
    DISPLAY::SetCameraOrientation(position, angles);
    float playfield_light[3] = {0.25f, 0.5f, 0.75f};
    geSetCameraAmbientColor(DISPLAY::GetCamera(), playfield_light);
    const std::vector<double> before = Camera();
    c.view->Enter();
    // The page's model view: the camera at the origin in its own light, then the turntable's frame.
    DISPLAY::SetCameraPosition(std::array<double, 4>{0, 0, 0, 1}.data());
    float model_light[3] = {0.65f, 0.65f, 0.70f};
    geSetCameraAmbientColor(DISPLAY::GetCamera(), model_light);
    ActiveMeshViewCount = 1;
    c.view->Update();
    ActiveMeshViewCount = 0;
    EXPECT_NE(Camera(), before) << c.name << ": the turntable did not move the camera";
    c.view->Leave();
    EXPECT_EQ(Camera(), before) << c.name;
    EXPECT_EQ(Ambient(), (std::vector<float>{0.25f, 0.5f, 0.75f})) << c.name;
  }
}

}  // namespace
