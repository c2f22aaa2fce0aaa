/*
 * Draws a small wire copy of the terrain, with markers for nearby objects, at an offset from the
 * player inside the 3D scene. RADAR::Draw() gathers player, region objects and tracked projectiles
 * from SIMULATION, and the longer Draw turns distance, heading and pitch into the offset (a, d, g)
 * that grid and markers share. Both must keep the same offset, lift and scale, or a marker would
 * leave the ground it stands for. Geometry leaves through RADAR_CANVAS. Mode changes and switching
 * on set build_up, and DrawGrid counts it down.
 */
#include "korvan_client/gameplay/hud/radar.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/ge_lists.h"
#include "engine/ge_renderer.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/world.h"
#include "korvan_scene/display.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/region.h"

namespace {

constexpr float kGrid[3] = {1.0f, 1.0f, 0.0f};
constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
constexpr float kGreen[3] = {0.0f, 0.6f, 0.0f};
constexpr float kRed[3] = {1.0f, 0.0f, 0.0f};

enum MARKER { kNone, kCone, kCross, kStalk };
struct BLIP_KIND {
  uint16_t type;
  MARKER marker;
  float size;
  const float* colour;
};
// An object whose type has no row here gets no marker. The colour is the one for the player's own
// corporation; DrawBlip swaps it for red otherwise, except for type 15.
constexpr BLIP_KIND kBlips[] = {
    {1, kCone, 3.0f, kWhite},   {12, kCone, 3.0f, kWhite}, {2, kCross, 2.2f, kGreen},
    {3, kCone, 3.0f, kGreen},   {11, kCross, 1.0f, kRed},  {15, kStalk, 6.0f, kWhite},
};

// Channels are truncated, not rounded, and land as 0xRRGGBB: kGreen {0, 0.6, 0} gives 0x009900.
uint32_t Pack(const float colour[3]) {
  auto channel = [](float c) { return static_cast<uint32_t>(c * 255.0f) & 0xFF; };
  return channel(colour[0]) << 16 | channel(colour[1]) << 8 | channel(colour[2]);
}

// Holds no camera of its own but asks DISPLAY on each call, so a call made while there is no
// camera simply does nothing.
class DISPLAY_RADAR_CANVAS : public RADAR_CANVAS {
 public:
  void SetDepthState(int32_t state) override {
    if (geCamera* camera = DISPLAY::GetCamera()) geSetZBufferState(camera, state);
  }
  void ResetWorldTransform() override {
    if (geCamera* camera = DISPLAY::GetCamera()) geResetWorldTransform(camera);
  }
  void Polyline(const float colour[3], const std::vector<float>& points) override {
    geCamera* camera = DISPLAY::GetCamera();
    const int32_t count = static_cast<int32_t>(points.size() / 3);
    if (!camera || count < 2) return;
    std::vector<int32_t> first, second;
    // An open line: 13 points give 12 segments, 0-1 up to 11-12. Closing a shape would take a
    // repeated first point.
    for (int32_t k = 0; k + 1 < count; ++k) {
      first.push_back(k);
      second.push_back(k + 1);
    }
    geLineList list{{colour[0], colour[1], colour[2]}, count, count - 1, points.data(), first.data(), second.data()};
    geRenderLineList(camera, &list);
  }
  void Triangles(uint32_t packed_colour, const std::vector<float>& points,
                 const std::vector<int32_t>& indices) override {
    geCamera* camera = DISPLAY::GetCamera();
    if (!camera || points.empty()) return;
    // Pre-lit vertices: x, y, z, u, v, colour.
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 2 < points.size(); i += 3) {
      for (size_t k = 0; k < 3; ++k) {
        uint32_t w;
        // The vertex buffer mixes floats and a packed colour in 32-bit words, so the coordinates
        // are copied bit for bit instead of being converted to integers.
        std::memcpy(&w, &points[i + k], 4);
        words.push_back(w);
      }
      words.push_back(0);
      words.push_back(0);
      // The top byte is alpha, set to opaque. With it a vertex is six words long, the layout that
      // list.vertices has to keep.
      words.push_back(0xFF000000u | packed_colour);
    }
    geTriangleList list{};
    list.flags = kGeTriangleListPrelit;
    list.colour[0] = static_cast<float>((packed_colour >> 16) & 0xFF) / 255.0f;
    list.colour[1] = static_cast<float>((packed_colour >> 8) & 0xFF) / 255.0f;
    list.colour[2] = static_cast<float>(packed_colour & 0xFF) / 255.0f;
    list.alpha = 1.0f;
    list.vertexCount = static_cast<int32_t>(points.size() / 3);
    list.vertices = words.data();
    list.indexKind = 0;
    list.indexCount = static_cast<int32_t>(indices.size());
    list.indices = indices.data();
    geRenderTriangleList(camera, &list);
  }
};

}  // namespace

RADAR_CANVAS& DisplayRadarCanvas() {
  static DISPLAY_RADAR_CANVAS canvas;
  return canvas;
}

namespace {
// The two modes: distance, lift, side angle, cells (the build-up starts at the cells).
struct MODE_VALUES {
  int32_t distance, lift;
  float side_angle;
  int32_t cells;
};
constexpr MODE_VALUES kNormal{666, 40, RADAR::kNormalSideAngle, 12}, kLarge{350, 100, 0.0f, 24};
}  // namespace

// Leaves enabled and cell_size alone, so a range picked with StepRange survives a mode change.
// Setting build_up to the new cell count makes the grid grow again from its first strip.
void RADAR::SetModeValues(bool normal) {
  const MODE_VALUES& values = normal ? kNormal : kLarge;
  distance = values.distance;
  lift = values.lift;
  side_angle = values.side_angle;
  cells = values.cells;
  normal_mode = normal;
  build_up = values.cells;
}

// Coming from off, the normal values are loaded again, whatever mode was active before.
// SetEnabled(true) instead returns to the mode that was last in use.
void RADAR::CycleMode() {
  if (!enabled) {
    SetModeValues(true);
    enabled = true;
  } else if (normal_mode) {
    SetModeValues(false);
  } else {
    enabled = false;
  }
}

int32_t RADAR::StepRange() {
  cell_size += 300;
  // From 1500 the steps run to 3900, and 4200 wraps to 700. From there they reach exactly 4000,
  // which is still allowed, before the next wrap.
  if (cell_size > 4000) cell_size = 700;
  return cell_size;
}

void RADAR::SetEnabled(bool on) {
  // Asking for the current state changes nothing, so repeated calls with true do not restart the
  // build-up.
  if (on == enabled) return;
  enabled = on;
  if (on) build_up = cells;
}

void RADAR::Reset() { SetModeValues(true); }

// Collects plain pointers for this one call; they are not kept between frames.
void RADAR::Draw() {
  // Without a local player or a region there is nothing to draw the radar around.
  KV_JITTER* player = Resolved(SIMULATION::local_player);
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!enabled || !player || !region || SIMULATION::current_region.GetState() != KV_OBJECT_BASE::kResolved) return;
  std::vector<KV_JITTER*> objects, projectiles;
  for (const KV_REFERENCE& member : region->objects)
    if (KV_JITTER* object = AsJitter(member)) objects.push_back(object);
  for (const KV_REFERENCE& member : SIMULATION::tracked)
    if (KV_JITTER* object = AsJitter(member)) projectiles.push_back(object);
  const double position[3] = {player->position.x, player->position.y, player->position.z};
  Draw(DisplayRadarCanvas(), position, player->orientation.y, SIMULATION::camera_pitch, terrain_height_map,
       player->_Corporation, objects, projectiles);
}

void RADAR::Draw(RADAR_CANVAS& canvas, const double position[3], double heading, double pitch, const HEIGHTMAP* ground,
                 uint8_t corporation, const std::vector<KV_JITTER*>& objects,
                 const std::vector<KV_JITTER*>& projectiles) {
  if (!enabled) return;
  // In front of the scene: the depth test always passes and nothing is written.
  canvas.SetDepthState(0);
  // The points sent from here on are already in world coordinates, so a transform left over from
  // earlier drawing would displace them.
  canvas.ResetWorldTransform();
  // The miniature floats at this angle around the player. In normal mode with heading 0, a is
  // about 653 and d about 132. The pitch changes only the height g, so the horizontal distance
  // stays the same when the camera tilts.
  const float angle = static_cast<float>(side_angle + heading);
  const float a = static_cast<float>(distance * std::cos(angle));
  const float d = static_cast<float>(distance * std::sin(angle));
  const float g = static_cast<float>(distance * std::sin(-pitch));
  DrawGrid(canvas, position, a, d, g, ground);
  // Region objects need built_in equal to 1 to be shown; projectiles are drawn without that test.
  for (KV_JITTER* object : objects)
    if (object && object->built_in == 1) DrawBlip(canvas, position, *object, a, d, g, corporation);
  for (KV_JITTER* projectile : projectiles)
    if (projectile) DrawBlip(canvas, position, *projectile, a, d, g, corporation);
  // Puts depth testing and writing back for whatever is drawn next. An exit added between the two
  // SetDepthState calls would have to do this too.
  canvas.SetDepthState(3);
}

void RADAR::DrawGrid(RADAR_CANVAS& canvas, const double p[3], float a, float d, float g, const HEIGHTMAP* ground) {
  // With 12 cells and build_up 12 there is one strip each way; with build_up 0 there are 13, since
  // n cells need n + 1 lines.
  const int32_t n = cells, h = n / 2, s = cell_size, strips = n - build_up + 1;
  // The miniature vertex of sample (i, j): the terrain sampled afresh for every strip.
  auto vertex = [&](int32_t i, int32_t j, std::vector<float>& out) {
    // Samples lie cell_size apart and are centred on the player: 12 cells of 1500 cover 9000 units
    // to either side.
    const double x = p[0] + static_cast<double>((i - h) * s);
    const double y = p[1] + static_cast<double>((j - h) * s);
    double t = ground ? ground->GetHeight(x, y) : HEIGHTMAP::kOutside;
    if (static_cast<float>(t) == HEIGHTMAP::kOutside) {
      // Outside the map: the height a little inside it.
      const LIMITED_POSITION limited = LimitPosition(VECTOR4D(x, y, 0.0, 1.0), 5.0);
      t = ground ? ground->GetHeight(limited.position.x, limited.position.y) : HEIGHTMAP::kOutside;
    }
    // A cell shrinks to 10 units whatever its real size, while heights are always scaled by 0.005.
    // DrawBlip repeats both scales and must change along with them.
    out.push_back(static_cast<float>(p[0] + a + 10.0 * (i - h)));
    out.push_back(static_cast<float>(p[1] + d + 10.0 * (j - h)));
    out.push_back(static_cast<float>(p[2] + g + lift + 0.005 * t));
  };
  // Rows run along x and start at the low y edge. A row has its full length from the start; the
  // build-up only adds further rows.
  for (int32_t j = 0; j < strips; ++j) {
    std::vector<float> row;
    for (int32_t k = 0; k <= n; ++k) vertex(k, j, row);
    canvas.Polyline(kGrid, row);
  }
  // The same with the indices swapped, giving the lines that run along y.
  for (int32_t j = 0; j < strips; ++j) {
    std::vector<float> column;
    for (int32_t k = 0; k <= n; ++k) vertex(j, k, column);
    canvas.Polyline(kGrid, column);
  }
  if (build_up != 0) {
    // The sweep lines run from the emitter above the miniature to where the next row and column
    // appear; the emitter does not tilt with the pitch.
    const float ex = static_cast<float>(p[0] + a), ey = static_cast<float>(p[1] + d);
    const float ez = static_cast<float>(p[2] + lift + 200.0);
    const float base = static_cast<float>(p[2] + g + lift);
    canvas.Polyline(kWhite, {ex, ey, ez, static_cast<float>(p[0] + a + 10.0 * (strips - h)),
                             static_cast<float>(p[1] + d - 10.0 * h), base});
    canvas.Polyline(kWhite, {ex, ey, ez, static_cast<float>(p[0] + a - 10.0 * h),
                             static_cast<float>(p[1] + d + 10.0 * (strips - h)), base});
  }
  // Counts draws, not time: a 12-cell grid is complete on its 13th draw, which is also the first
  // without sweep lines.
  if (build_up > 0) --build_up;
}

void RADAR::DrawBlip(RADAR_CANVAS& canvas, const double p[3], KV_JITTER& object, float a, float d, float g,
                     uint8_t corporation) {
  // Half the grid in world units, 6 * 1500 = 9000 in normal mode. The extra 1 in the test below
  // keeps objects right on the edge.
  const int32_t half = cells / 2 * cell_size;
  const double dx = p[0] - object.position.x, dy = p[1] - object.position.y;
  // The finite test is needed because comparing NaN with >= gives false, which would let a broken
  // position through to the drawing.
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) >= static_cast<double>(half) + 1.0 ||
      std::fabs(dy) >= static_cast<double>(half) + 1.0)
    return;
  const uint16_t type = object.GetId().GetType();
  const BLIP_KIND* kind = nullptr;
  for (const BLIP_KIND& row : kBlips)
    if (row.type == type) kind = &row;
  if (!kind) return;
  const float* colour = kind->colour;
  if (object._Corporation != corporation && type != 15) colour = kRed;
  // Scales the offset from the player as the grid does: an object 3000 units further along x with
  // cells of 1500 lands 20 units, or two cells, from the centre. The marker functions add a, d, g
  // and lift later.
  const double b[3] = {p[0] - 10.0 * dx / cell_size, p[1] - 10.0 * dy / cell_size, p[2] + 0.005 * object.position.z};
  switch (kind->marker) {
    case kCone: DrawCone(canvas, b, colour, a, d, g, kind->size); break;
    case kCross: DrawCross(canvas, b, colour, a, d, g, kind->size); break;
    case kStalk: DrawStalk(canvas, b, colour, a, d, g, kind->size); break;
    case kNone: break;
  }
}

namespace {
struct MARKER_BASE {
  float x, y, z0, z1;
};
// Moves a scaled position to where the grid floats. A marker stands on z0 and is 2 * s high, so
// size 3 gives a height of 6.
MARKER_BASE MarkerBase(const double b[3], float a, float d, float g, int32_t lift, float s) {
  const float z0 = static_cast<float>(b[2] + g + lift);
  return {static_cast<float>(a + b[0]), static_cast<float>(d + b[1]), z0, z0 + 2.0f * s};
}
}  // namespace

void RADAR::DrawCone(RADAR_CANVAS& canvas, const double b[3], const float colour[3], float a, float d, float g,
                     float s) {
  // Two upright triangles crossing at right angles, with their shared tip at z0 and their wide
  // ends at z1, so the marker points down at its spot. The last six indices repeat both with
  // reversed winding, which keeps them visible from either side under back-face culling.
  const MARKER_BASE m = MarkerBase(b, a, d, g, lift, s);
  canvas.Triangles(Pack(colour),
                   {m.x - s, m.y, m.z1, m.x, m.y, m.z0, m.x + s, m.y, m.z1, m.x, m.y - s, m.z1, m.x, m.y, m.z0, m.x,
                    m.y + s, m.z1},
                   {0, 1, 2, 3, 4, 5, 0, 2, 1, 3, 5, 4});
}

void RADAR::DrawCross(RADAR_CANVAS& canvas, const double b[3], const float colour[3], float a, float d, float g,
                      float s) {
  // Two upright rectangles crossing on the marker's axis, made of two triangles each. Indices 12
  // to 23 are the same four triangles wound the other way, so both faces are covered.
  const MARKER_BASE m = MarkerBase(b, a, d, g, lift, s);
  canvas.Triangles(Pack(colour),
                   {m.x - s, m.y, m.z0, m.x - s, m.y, m.z1, m.x + s, m.y, m.z0, m.x + s, m.y, m.z1,
                    m.x, m.y - s, m.z0, m.x, m.y - s, m.z1, m.x, m.y + s, m.z0, m.x, m.y + s, m.z1},
                   {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7, 0, 2, 1, 1, 3, 2, 4, 6, 5, 5, 7, 6});
}

void RADAR::DrawStalk(RADAR_CANVAS& canvas, const double b[3], const float colour[3], float a, float d, float g,
                      float s) {
  const MARKER_BASE m = MarkerBase(b, a, d, g, lift, s);
  canvas.Polyline(colour, {m.x, m.y, m.z0, m.x, m.y, m.z1});
}
