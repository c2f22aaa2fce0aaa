#pragma once
// TERRAIN: the actor of a region's ground. It owns the region's height map, the engine terrain
// built from it with the tile textures of the "terrain_textures" property sets, and the pulsing
// force-field wall around the playable square. The simulation creates and loads it when it sets up
// a region and hands it to the scene, which draws the ground through the display and the force
// field after the actors, and deletes it when the scene is cleared.
#include <cstdint>

#include "korvan_scene/object.h"
#include "korvan_shared/heightmap.h"

struct geCamera;
struct geObject;
struct geTerrain;

class TERRAIN : public ACTOR {
 public:
  // Most tiles one texture set may name.
  static constexpr int32_t kMaxTiles = 256;
  // The longest edge code a tile may carry (either sign).
  static constexpr int32_t kMaxEdgeCode = 1 << 20;

  TERRAIN();
  // Releases the tile materials and the engine terrain, leaves the display, frees the height map.
  ~TERRAIN() override;

  // Generates the height map of the region from its seed and grid position and builds the
  // textured engine terrain and the force field; false at the first step that fails.
  bool Load(uint32_t seed, uint32_t region_number, int32_t column, int32_t row);
  // The actor's model-list load stays reachable beside the ground's.
  using ACTOR::Load;
  // Draws the ground with the camera.
  void Draw(geCamera* camera);
  // The force-field pass of the frame: the wall fades from opaque to 0.3 and back every two
  // seconds from the scene's pulse; nothing while the display's alpha is off. Answers 0.
  int32_t DrawForceField(geCamera* camera);

  // The force field's opacity `elapsed` milliseconds into its pulse.
  static float ForceFieldOpacity(uint32_t elapsed);
  // Gives the display what it asks of the terrain actor: its heightfield, its visible flag and its
  // drawing.
  static void InstallDisplayHooks();

  HEIGHTMAP heightMap;
  geTerrain* terrain = nullptr;
  geObject* forceField = nullptr;

 private:
  bool BuildForceField();
  // The terrain the display draws, so that only that one leaves the display when it goes.
  static TERRAIN* displayed_;
};
