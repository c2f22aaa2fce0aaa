#pragma once
// RADAR: the miniature of the land and the objects around the local player, drawn inside the 3D
// scene while the player is in first person: a wire grid that follows the terrain and one marker
// for each nearby player, ghost, building, rover, projectile and rock. Its grid runs along the
// world's axes; only where it floats follows the player's heading and the camera pitch.
#include <cstdint>
#include <vector>

class HEIGHTMAP;
class KV_JITTER;

// What the radar's drawing goes to: the display's engine camera, or a test's recorder.
class RADAR_CANVAS {
 public:
  virtual ~RADAR_CANVAS() = default;
  // 0: no depth test, no depth writes; 3: less-or-equal with writes.
  virtual void SetDepthState(int32_t state) = 0;
  virtual void ResetWorldTransform() = 0;
  // Lines from vertex k to k + 1 of the points (x, y, z each).
  virtual void Polyline(const float colour[3], const std::vector<float>& points) = 0;
  // An untextured triangle list; every vertex carries the colour packed as 0xRRGGBB.
  virtual void Triangles(uint32_t packed_colour, const std::vector<float>& points,
                         const std::vector<int32_t>& indices) = 0;
};

// The engine camera of the display.
RADAR_CANVAS& DisplayRadarCanvas();

class RADAR {
 public:
  // Switched off, with the normal mode's values, cell size 1500 and no build-up.
  RADAR() = default;

  // Off → normal (build-up 12) → large (build-up 24) → off.
  void CycleMode();
  // The cell size grows by 300, from above 4000 back to 700; answers the new size.
  int32_t StepRange();
  // Switching on starts the build-up over the current number of cells.
  void SetEnabled(bool on);
  // The normal mode's values with build-up 12; the switch and the cell size stay.
  void Reset();

  // This frame's radar for the local player and the current region of the simulation. Nothing
  // without them (or while switched off).
  void Draw();
  // The radar around the player at `position` with the view heading and camera pitch, over the
  // height map (none: flat), for the objects of the region and the projectiles in flight.
  void Draw(RADAR_CANVAS& canvas, const double position[3], double heading, double pitch, const HEIGHTMAP* ground,
            uint8_t corporation, const std::vector<KV_JITTER*>& objects, const std::vector<KV_JITTER*>& projectiles);

  void DrawGrid(RADAR_CANVAS& canvas, const double p[3], float a, float d, float g, const HEIGHTMAP* ground);
  void DrawBlip(RADAR_CANVAS& canvas, const double p[3], KV_JITTER& object, float a, float d, float g,
                uint8_t corporation);
  void DrawCone(RADAR_CANVAS& canvas, const double b[3], const float colour[3], float a, float d, float g, float s);
  void DrawCross(RADAR_CANVAS& canvas, const double b[3], const float colour[3], float a, float d, float g, float s);
  void DrawStalk(RADAR_CANVAS& canvas, const double b[3], const float colour[3], float a, float d, float g, float s);

  // How far left of the heading the normal mode's miniature floats (radians): far enough to
  // leave the view's middle free, near enough that it stays clear of the selected rovers' labels
  // down the view's left edge.
  static constexpr float kNormalSideAngle = 0.2f;

  int32_t cell_size = 1500;
  bool enabled = false;
  int32_t distance = 666;
  int32_t lift = 40;
  float side_angle = kNormalSideAngle;
  int32_t cells = 12;
  bool normal_mode = true;
  int32_t build_up = 0;

 private:
  // The values of the normal or the large mode, with the build-up over its cells.
  void SetModeValues(bool normal);
};
