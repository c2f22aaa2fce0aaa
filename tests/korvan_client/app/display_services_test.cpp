#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "korvan_client/app/display_services.h"
#include "korvan_client/app/scene_services.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_scene/display.h"
#include "korvan_shared/prototype.h"
#include "shared_imagereader/decoded_image.h"
#include "shared_kernel/tcl_interp.h"
#include "support/temp_folder.h"

namespace {

// The client's services reach the acquired display: the simulation's scene hooks change its
// frustum and fog, and the interface's bitmaps are written to the asset list.
TEST(DisplayServices, TheSimulationAndTheInterfaceReachTheDisplay) {
  setenv("KORVAN_HEADLESS", "1", 1);
  test_support::TempWorkingFolder folder;
  Tcl_Interp* interp = tcl::CreateInterp();
  ASSERT_EQ(RegisterPrototypeCommands(interp), 0);
  ASSERT_EQ(tcl::Eval(interp, "kv_add_property_set video_user_settings {{level med} {display_device 1002}}; "
                              "kv_add_property_set asset_logging {{asset_logfile assets.txt} {log_gui_bitmaps true}}"),
            TCL_OK);
  KV_InstallDisplayServices();
  SimulationHooks().scene = &KV_SceneServices();
  DISPLAY::Acquire("Korvan: services test", "Korvan: services test", nullptr, {0, 0, 640, 360}, false);
  ASSERT_NE(DISPLAY::GetCamera(), nullptr);

  SimulationHooks().scene->SetFarClipping(5000);
  EXPECT_TRUE(DISPLAY::GetFarOverride());
  EXPECT_FLOAT_EQ(DISPLAY::GetStoredFar(), 5000.0f);
  SimulationHooks().scene->ApplyFrustum();
  EXPECT_FALSE(DISPLAY::GetFarOverride());
  SimulationHooks().scene->UpdateFog(0, 7000);  // fog off
  geRenderingContext context{};
  ASSERT_EQ(geGetRenderingContext(DISPLAY::GetCamera(), &context), 0);
  EXPECT_EQ(context.word[7].i, 0);
  EXPECT_FLOAT_EQ(context.word[12].f, 7000.0f);

  LogImageAsset("art\\selector.bmp");
  DISPLAY::Release();
  KV_RemoveDisplayServices();
  ResetSimulationHooks();
  std::ifstream in("assets.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("art\\selector.bmp"), std::string::npos) << text.str();
  // Property sets outlive the test: the asset list is switched off again, or each later display's
  // release in this process would write it into the folder the tests run from.
  EXPECT_EQ(tcl::Eval(interp, "kv_add_property_set asset_logging {{log_gui_bitmaps false}}"), TCL_OK);
  tcl::DeleteInterp(interp);
}

}  // namespace
