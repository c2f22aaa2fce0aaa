// The shipped models of several parts (the avatar, the rover) and of one (the transium crystal),
// read from the built archives and posed by their animations, drawn under one camera by the
// software renderer and by the Direct3D renderer in its 3D mode (the device places each part by
// its own matrix) and in its 2D mode (the engine transforms): every back end covers the pixels
// the software renderer covers, give or take one pixel at the edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ae_animation.h"
#include "engine/ge_engine.h"
#include "engine/ge_files.h"
#include "engine/ge_object_file.h"
#include "engine/software_view.h"
#include "korvan_scene/display.h"
#include "shared_kernel/varnel.h"
#include "support/temp_folder.h"

#include "shipped_archives.h"

namespace {

namespace fs = std::filesystem;

constexpr int kViewWidth = 320, kViewHeight = 240;
constexpr uint16_t kBackground = (8u << 11) | (25u << 5) | 19u;

struct Model {
  const char* name;
  const char* mesh;
  const char* animation;  // the animation that poses it, or none
};

// Pixels of `a` drawn where `b`, within one pixel, shows only the background.
int DrawnBeyondOnePixel(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  int far = 0;
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; ++x) {
      if (a[static_cast<size_t>(y * kViewWidth + x)] == kBackground) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          near = nx >= 0 && ny >= 0 && nx < kViewWidth && ny < kViewHeight &&
                 b[static_cast<size_t>(ny * kViewWidth + nx)] != kBackground;
        }
      far += !near;
    }
  return far;
}

int Drawn(const std::vector<uint16_t>& pixels) {
  int n = 0;
  for (uint16_t p : pixels) n += p != kBackground;
  return n;
}

class MultipartModels : public ::testing::TestWithParam<Model> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shipped_.Load());
    ASSERT_EQ(geInitialize(nullptr), kGeNoError);
    DISPLAY::InstallFileCallbacks();
    utList* paths = nullptr;
    if (geGetSearchPaths(&paths) == kGeNoError) geAddSearchPath(paths, ".\\bmp");
  }
  void TearDown() override {
    DISPLAY::RemoveFileCallbacks();
    EXPECT_EQ(geTerminate(), kGeNoError);
  }

  // The model read afresh, fitted into a box 2 units wide about the origin, lit per vertex by the ambient light and
  // posed half a second into its animation; drawn by the back end (in the mode) from in
  // front, a little above. Fails the test on a failing step.
  void Draw(const Model& model, int32_t type, int32_t mode2d, std::vector<uint16_t>& pixels) {
    software_view::View view;
    std::string error;
    ASSERT_EQ(view.Build(kViewWidth, kViewHeight, geVector{0, -3.2f, 0.6f}, geVector{0, 1, -0.15f}, 0.05f, 0.1f, 100.0f,
                         &error, type, mode2d),
              kGeNoError)
        << error;
    float ambient[3] = {0.7f, 0.7f, 0.7f};
    geSetCameraAmbientColor(view.camera, ambient);
    geObject* object = nullptr;
    aeAnimation* idle = nullptr;
    struct Release {
      geObject*& object;
      aeAnimation*& idle;
      ~Release() {
        if (object) geDestroyObject(object);
        if (idle) aeDestroyAnimation(idle);
      }
    } release{object, idle};
    ASSERT_EQ(geReadAssetFile(&object, (std::string("mesh/") + model.mesh).c_str()), kGeNoError) << model.mesh;
    const float centre[3] = {0, 0, 0};
    ASSERT_EQ(geFitObjectToSize(object, centre, 2.0f), kGeNoError);
    geSetObjectShadingModel(object, 2);
    if (model.animation) {
      ASSERT_EQ(aeReadAnimationFile((std::string("mesh/") + model.animation).c_str(), &idle), kGeNoError) << model.animation;
      ASSERT_EQ(aeConvertAnimationToQuaternions(idle), kGeNoError);
      aeAnimationDescriptor play{4, 1, 1, 0, 0};
      aeGetAnimationNumFrames(idle, &play.frameCount);
      aeSetClock(1.0f);
      ASSERT_EQ(aeSetObjectAnimation(idle, object, &play, 0), kGeNoError);
      aeSetClock(1.5f);
      ASSERT_EQ(aeUpdateAnimation(object), kGeNoError);
    }
    ASSERT_EQ(geAddObjectToRenderer(object, 0, view.renderer), kGeNoError);
    pixels.assign(static_cast<size_t>(kViewWidth * kViewHeight), 0);
    const int32_t drawn = view.Frame(pixels.data(), kViewWidth, [&] { return geRenderObject(view.camera, object); });
    geRemoveObjectFromRenderer(object, view.renderer);
    ASSERT_EQ(drawn, kGeNoError);
  }

  scene_test::ShippedArchives shipped_;
};

TEST_P(MultipartModels, EveryBackEndCoversTheSoftwarePixelsWithinOnePixel) {
  const Model& model = GetParam();
  std::vector<uint16_t> software, direct3d3d, direct3d2d;
  ASSERT_NO_FATAL_FAILURE(Draw(model, kGeSoftwareRenderer, 1, software));
  ASSERT_NO_FATAL_FAILURE(Draw(model, kGeDirect3dRenderer, 0, direct3d3d));
  ASSERT_NO_FATAL_FAILURE(Draw(model, kGeDirect3dRenderer, 1, direct3d2d));
  const int covered = Drawn(software);
  ASSERT_GT(covered, kViewWidth * kViewHeight / 40) << "the model stands in the view";
  // A few pixels of difference are allowed along the edges of thin parts, where the two
  // rasterisers round a sliver differently.
  const int tolerance = covered / 200;
  for (const auto& [mode, frame] : {std::pair{"3D mode", &direct3d3d}, std::pair{"2D mode", &direct3d2d}}) {
    EXPECT_NEAR(Drawn(*frame), covered, covered / 50) << mode;
    EXPECT_LE(DrawnBeyondOnePixel(*frame, software), tolerance) << mode << ": drawn where software draws nothing";
    EXPECT_LE(DrawnBeyondOnePixel(software, *frame), tolerance) << mode << ": left empty where software draws";
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, MultipartModels,
                         ::testing::Values(Model{"Avatar", "avatar.msh", "a_idle.anm"},
                                           Model{"AvatarAtRest", "avatar.msh", nullptr},
                                           Model{"AvatarFiring", "avatar.msh", "a_fire.anm"},
                                           Model{"Rover", "rover.msh", "r_move.anm"},
                                           Model{"Transium", "transium.msh", nullptr}),
                         [](const ::testing::TestParamInfo<Model>& info) { return std::string(info.param.name); });

}  // namespace
