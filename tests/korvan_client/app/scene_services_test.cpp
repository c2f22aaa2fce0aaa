// The scene's hooks: a region's terrain generated into the scene, kept there loaded or not,
// answering the world's height map until the scene is cleared.
#include "korvan_client/app/scene_services.h"

#include <gtest/gtest.h>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_material.h"
#include "engine/ge_terrain.h"
#include "engine/ge_texture_table.h"
#include "korvan_client/app/client_context.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/world.h"
#include "korvan_scene/display.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/terrain.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/property_set.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/tcl_interp.h"

namespace {

class SceneServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geInitialize(nullptr), kGeNoError);
    interp_ = tcl::CreateInterp();
    ASSERT_EQ(RegisterPrototypeCommands(interp_), 0);
    SimulationHooks().scene = &KV_SceneServices();
    KV_ConnectSceneToWorld();
  }
  void TearDown() override {
    SimulationHooks().scene->ClearScene();
    ResetSimulationHooks();
    tcl::DeleteInterp(interp_);
    EXPECT_EQ(geTerminate(), kGeNoError);
  }
  void Eval(const char* script) { ASSERT_EQ(tcl::Eval(interp_, script), TCL_OK) << tcl::GetResult(interp_); }
  Tcl_Interp* interp_ = nullptr;
};

TEST_F(SceneServicesTest, LoadTerrainPutsTheRegionsGroundIntoTheScene) {
  Eval("kv_add_property_set terrain_textures {{num_tile_sets 2} {num_tiles 1} {texture_dir_base_name d} "
       "{texture_base_name t}}");
  Eval("kv_add_property_set terrain_tile1 {{top_left {1 0}} {tile_edges {2 2 2 2}}}");
  ASSERT_TRUE(SimulationHooks().scene->LoadTerrain(31672, 7, 3.0, 4.0));
  TERRAIN* terrain = SCENE::Global().GetTerrain();
  ASSERT_NE(terrain, nullptr);
  EXPECT_EQ(SIMULATION::terrain, terrain);
  KV_CLIENT_CONTEXT context;
  ASSERT_EQ(context.HeightMap(), &terrain->heightMap);
  // The same seed builds the same ground as the game model's own height map.
  HEIGHTMAP reference;
  ASSERT_TRUE(reference.Generate(31672, 3, 4));
  EXPECT_EQ(context.HeightMap()->GetHeight(1234.0, -5678.0), reference.GetHeight(1234.0, -5678.0));
  // Region 7 with two sets: set 2.
  ASSERT_EQ(terrain->terrain->tileCount, 1);
  char name[300] = {};
  geGetTextureName(terrain->terrain->tiles[0].material->texture, name);
  EXPECT_STREQ(name, "d2\\t0.bmp");

  SimulationHooks().scene->ClearScene();
  EXPECT_EQ(SCENE::Global().GetTerrain(), nullptr);
  EXPECT_EQ(SIMULATION::terrain, nullptr);
  EXPECT_EQ(context.HeightMap(), nullptr);
}

// A terrain whose textures cannot be set up still stands in the scene with its height map, as the
// simulation keeps it; the hook answers false for the simulation to log.
TEST_F(SceneServicesTest, AFailedLoadStillGivesTheSceneItsTerrain) {
  Eval("kv_add_property_set terrain_textures {{num_tiles 0}}");
  EXPECT_FALSE(SimulationHooks().scene->LoadTerrain(5, 1, 0.0, 0.0));
  ASSERT_NE(SCENE::Global().GetTerrain(), nullptr);
  EXPECT_EQ(terrain_height_map, &SCENE::Global().GetTerrain()->heightMap);
  EXPECT_NE(terrain_height_map->GetHeight(0.0, 0.0), HEIGHTMAP::kOutside);
}

TEST_F(SceneServicesTest, TheWindowedSoftwareCommandSetsTheDisplaysFlag) {
  ASSERT_EQ(RegisterSimTclCommands(interp_), 0);
  Eval("windowed_software on");
  EXPECT_EQ(DISPLAY::GetWindowedSoftware(), 1);
  Eval("windowed_software off");
  EXPECT_EQ(DISPLAY::GetWindowedSoftware(), 0);
  EXPECT_NE(tcl::Eval(interp_, "windowed_software yes"), TCL_OK);
  EXPECT_EQ(DISPLAY::GetWindowedSoftware(), 0);
}

TEST_F(SceneServicesTest, RestartPulseRestartsTheScenesPulse) {
  SCENE::Global().SetTickSource([] { return uint32_t{4500}; });
  SimulationHooks().scene->RestartPulse();
  EXPECT_EQ(SCENE::Global().PulseOffset(), 1500);
  SCENE::Global().SetTickSource(nullptr);
}

}  // namespace
