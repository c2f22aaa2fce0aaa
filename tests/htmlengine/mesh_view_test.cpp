// The mesh view embedded in pages: a real mesh file read by the engine, placed through a display
// that records what the view asks of it (the client's display has no renderers to add meshes to
// yet, so the view stands on its own small display interface).
#include "htmlengine/mesh_asset_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_object.h"
#include "platform/files.h"
#include "shared_kernel/kernel.h"
#include "support/log_capture.h"

namespace {

struct Rect4 {
  int32_t x, y, width, height;
  bool operator==(const Rect4&) const = default;
};

class RecordingDisplay : public MESH_VIEW_DISPLAY {
 public:
  geCamera* GetCamera() override { return nullptr; }
  void SetCameraPosition(const VECTOR4D& p) override { positions.push_back(p); }
  int32_t AddMesh(geObject* object, int32_t shading, int32_t flag) override {
    added.push_back(object);
    shading_model = shading;
    add_flag = flag;
    return add_result;
  }
  void RemoveMesh(geObject* object) override { removed.push_back(object); }
  void Set3DViewRect(int32_t x, int32_t y, int32_t w, int32_t h) override { rects.push_back({x, y, w, h}); }

  int32_t add_result = kGeNoError;
  int32_t shading_model = -1;
  int32_t add_flag = -1;
  std::vector<VECTOR4D> positions;
  std::vector<geObject*> added;
  std::vector<geObject*> removed;
  std::vector<Rect4> rects;
};

class MeshViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_started_ = geInitialize(nullptr) == kGeNoError;
    previous_ = SetMeshViewDisplay(&display_);
    // The client runs in its program folder, where a page's models are looked for.
    previous_folder_ = platform::working_directory();
    ASSERT_TRUE(platform::set_working_directory(platform::program_folder().c_str()));
    name_ = "mesh_test_" + std::to_string(getpid());
    folder_ = platform::program_folder() + "/art/" + name_;
    std::filesystem::create_directories(folder_);
    std::filesystem::copy_file(std::string(KORVAN_FIXTURES_DIR) + "/engine/tree.msh", folder_ + "/tree.msh",
                               std::filesystem::copy_options::overwrite_existing);
    KERNEL::IncludeDebugCategory("HTML::MESHVIEW");
  }
  void TearDown() override {
    KERNEL::ExcludeDebugCategory("HTML::MESHVIEW");
    SetMeshViewDisplay(previous_);
    std::filesystem::remove_all(folder_);
    platform::set_working_directory(previous_folder_.c_str());
    EXPECT_EQ(ActiveMeshViewCount, 0);
    EXPECT_EQ(ActiveViewMesh, nullptr);
    if (engine_started_) geTerminate();
  }
  std::string TreeUrl() const { return "file://art/" + name_ + "/tree.msh"; }

  test_support::LogCapture log_;
  RecordingDisplay display_;
  MESH_VIEW_DISPLAY* previous_ = nullptr;
  bool engine_started_ = false;
  std::string name_;
  std::string folder_;
  std::string previous_folder_;
};

TEST_F(MeshViewTest, AMeshFileIsLoadedFittedAndAddedToTheDisplay) {
  {
    REF_HANDLE<MESH_ASSET_REQUEST> view(new MESH_ASSET_REQUEST(TreeUrl(), 200, 100));
    ASSERT_NE(view->GetMesh(), nullptr);
    EXPECT_EQ(view->GetMessage(), nullptr);
    EXPECT_FALSE(view->done);
    EXPECT_EQ(view->GetContentKind(), kAssetContentMesh);
    EXPECT_EQ(ActiveViewMesh, view->GetMesh());
    EXPECT_EQ(display_.added, std::vector<geObject*>{view->GetMesh()});
    EXPECT_EQ(display_.shading_model, 2);
    EXPECT_EQ(display_.add_flag, 1);
    ASSERT_EQ(display_.positions.size(), 1u);
    EXPECT_EQ(display_.positions[0].x, 0.0);
    // Fitted to a size of 340 around the origin.
    float centre[3], size = 0;
    ASSERT_EQ(geGetObjectCenterAndSize(view->GetMesh(), centre, &size), kGeNoError);
    EXPECT_NEAR(size, 340.0f, 0.01f);
    for (float c : centre) EXPECT_NEAR(c, 0.0f, 0.01f);
    geObject* mesh = view->GetMesh();
    view = nullptr;
    EXPECT_EQ(display_.removed, std::vector<geObject*>{mesh});
  }
}

TEST_F(MeshViewTest, TheViewIsPlacedOnlyInsideTheViewArea) {
  REF_HANDLE<MESH_ASSET_REQUEST> view(new MESH_ASSET_REQUEST(TreeUrl(), 200, 100));
  ASSERT_NE(view->GetMesh(), nullptr);
  struct Case {
    int32_t x, y, width, height;
    bool placed;
  };
  const std::vector<Case> cases = {
      {280, 10, 200, 100, true},  {281, 10, 200, 100, false}, {0, 10, 200, 100, false},
      {10, 0, 200, 100, false},   {10, 236, 200, 100, true},  {10, 237, 200, 100, false},
      {10, 10, 0, 100, false},    {10, 10, 200, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    display_.rects.clear();
    EXPECT_EQ(view->Draw(nullptr, c.x, c.y, c.width, c.height), c.placed);
    EXPECT_EQ(display_.rects.size(), c.placed ? 1u : 0u);
    EXPECT_EQ(ActiveMeshViewCount, c.placed ? 1 : 0);
  }
  // Placed twice in a row counts once; refused once uncounts once.
  EXPECT_TRUE(view->Draw(nullptr, 5, 5, 10, 10));
  EXPECT_TRUE(view->Draw(nullptr, 5, 5, 10, 10));
  EXPECT_EQ(ActiveMeshViewCount, 1);
  EXPECT_EQ(display_.rects.back(), (Rect4{5, 5, 10, 10}));
  view = nullptr;  // a view destroyed while shown uncounts itself
}

TEST_F(MeshViewTest, SizesSchemesAndFailures) {
  REF_HANDLE<MESH_ASSET_REQUEST> small(new MESH_ASSET_REQUEST("http://host/x.msh", 0, -5));
  EXPECT_EQ(small->GetWidth(), 64);
  EXPECT_EQ(small->GetHeight(), 64);
  EXPECT_STREQ(small->GetMessage(), "Unimplemented access type");
  EXPECT_FALSE(small->Draw(nullptr, 10, 10, 20, 20)) << "no mesh, no view";

  // Outside the html and art folders, or missing: no mesh and no message.
  for (const std::string& url : {std::string("file://mesh/tree.msh"), "file://art/" + name_ + "/../../tree.msh",
                                "file://art/" + name_ + "/missing.msh"}) {
    REF_HANDLE<MESH_ASSET_REQUEST> none(new MESH_ASSET_REQUEST(url, 10, 10));
    EXPECT_EQ(none->GetMesh(), nullptr) << url;
    EXPECT_EQ(none->GetMessage(), nullptr) << url;
  }
  EXPECT_TRUE(display_.added.empty());

  // A mesh the display refuses is logged, with the mesh view's category off too, and dropped.
  KERNEL::ExcludeDebugCategory("HTML::MESHVIEW");
  display_.add_result = kGeNotInitialized;
  REF_HANDLE<MESH_ASSET_REQUEST> refused(new MESH_ASSET_REQUEST(TreeUrl(), 10, 10));
  EXPECT_EQ(refused->GetMesh(), nullptr);
  EXPECT_EQ(ActiveViewMesh, nullptr);
  EXPECT_FALSE(refused->Draw(nullptr, 10, 10, 10, 10));
  EXPECT_TRUE(log_.Contains("Error setting up camera for 3d mesh view: " + std::string(GeErrorName(kGeNotInitialized))));
  EXPECT_TRUE(display_.removed.empty());
}

}  // namespace
