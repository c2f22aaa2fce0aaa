// The display's camera: placement, frustum, fog, the 3D viewport, the conversions between screen
// points and the world, and the display's lights with the sun and the ambient colour.
#include <cmath>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_light.h"
#include "engine/ge_math.h"
#include "engine/ge_object.h"
#include "korvan_scene/object.h"
#include "korvan_scene/display.h"
#include "korvan_scene/display_state.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

namespace {


// Half the view's width at the near plane, taken from the full angle of view in radians: with fov
// at pi/2 and a near distance of 10, tan(pi/4) * 10 gives 10.
float HalfSize(const DisplayState& s) { return std::tan(s.fov / 2) * s.near_distance; }

// The view's width and height in window pixels and the frustum's half-extent at the stored far.
struct ViewMetrics {
  double w, h, k;
};

// The stored far is a factor of k, so it cancels where a projection computes w * stored_far / k,
// which leaves w / tan(fov / 2). Callers test for a zero w or k before dividing by it.
ViewMetrics Metrics(const DisplayState& s) {
  return ViewMetrics{static_cast<double>(s.edges.right - s.edges.left),
                     static_cast<double>(s.edges.bottom - s.edges.top),
                     std::tan(static_cast<double>(s.fov) / 2) * s.stored_far};
}

// The fog range of a far distance into a context's start and end words.
void FogRange(const DisplayState& s, geRenderingContext* context, float far) {
  const float floor = s.hardware_in_use ? 1000.0f : 10100.0f;
  // With hardware in use, a far of 30000 gives fog from 5000 to 29000. A far of 20000 gives -5000,
  // raised to 1000, and an end of 19000. A far of 1500 ends at 500, so the start drops from 1000
  // to 500.
  float start = far - 25000.0f;
  if (start < floor) start = floor;
  else if (start > 10000.0f) start = 10000.0f;
  const float end = far - 1000.0f;
  // A far distance too short for the floor would start the fog beyond its end: it starts there.
  if (start > end) start = end;
  context->word[11].f = start;
  context->word[12].f = end;
}

// The fog range of the far distance into the Direct3D context, copied to the software one and
// applied with the fog start and end bits.
void ApplyFogRange(DisplayState& s, float far) {
  FogRange(s, &s.contexts[0], far);
  s.contexts[1].word[11] = s.contexts[0].word[11];
  s.contexts[1].word[12] = s.contexts[0].word[12];
  // The stored contexts are filled even without a camera; just the call to the engine depends on
  // one.
  if (s.camera) geSetRenderingContext(s.camera, 0x180, &s.contexts[0]);
}

// The actor's root translation in camera space, and its root mesh; false without them.
bool ActorInView(DisplayState& s, ACTOR* actor, geVector* q, geObject** mesh) {
  if (!actor || !actor->IsVisible() || !s.camera) return false;
  *mesh = actor->GetRootMesh();
  if (!*mesh) return false;
  geMatrix* matrix = nullptr;
  if (geGetObjectMatrix(*mesh, &matrix) != kGeNoError || !matrix) return false;
  geMatrix m{};
  geGetMatrix(matrix, &m);
  // Elements 12 to 14 hold the matrix's translation, so the actor is reduced to its root point and
  // its rotation plays no part.
  const geVector t{m.m[12], m.m[13], m.m[14]};
  const geMatrix* view = nullptr;
  if (geGetCameraViewMatrix(s.camera, &view) != kGeNoError || !view) return false;
  geTransformPoint(view, &t, q);
  return true;
}

// A point projected from the world may land anywhere (objects' places come from the server, model
// sizes from files, and a point beside the camera plane projects without bound): its screen
// coordinate is held far beyond any screen, where the interface's own sums on it cannot overflow.
constexpr int32_t kFarOffScreen = 1 << 24;
int32_t ScreenCoordinate(double value) {
  return platform::truncate_held<int32_t>(value, -kFarOffScreen, kFarOffScreen);
}

// Adding a half before truncating rounds to the nearest unit: pixel 151 with an inverse scale of
// 0.5 becomes 76.
int32_t ToInterface(double value, double inverse) { return ScreenCoordinate(value * inverse + 0.5); }

}  // namespace

// Returns 0 when nothing changed or the engine took the new placement, and 1 without a camera or
// when the engine refuses. The state is updated before the camera is checked, so GetCameraPosition
// and GetCameraAngles report the new values in every case.
int32_t DISPLAY::SetCameraOrientation(const double position[4], const double angles[4]) {
  DisplayState& s = DisplayStateOf();
  bool position_changed = false, angles_changed = false;
  for (int i = 0; i < 4; ++i) {
    position_changed = position_changed || position[i] != s.position[i];
    angles_changed = angles_changed || angles[i] != s.angles[i];
  }
  if (!position_changed && !angles_changed) return 0;
  if (angles_changed) {
    // Sines and cosines are kept between calls and renewed just for the angle that moved. The
    // sines are stored negated, which the signs in the formulas below rely on.
    if (angles[2] != s.angles[2]) {
      s.cos_z = std::cos(angles[2]);
      s.nsin_z = -std::sin(angles[2]);
    }
    if (angles[0] != s.angles[0]) {
      s.cos_x = std::cos(angles[0]);
      s.nsin_x = -std::sin(angles[0]);
    }
    if (angles[1] != s.angles[1]) {
      s.cos_y = std::cos(angles[1]);
      s.nsin_y = -std::sin(angles[1]);
    }
    for (int i = 0; i < 4; ++i) s.angles[i] = angles[i];
    // With all angles zero the direction is (1, 0, 0) and up is (0, 0, 1). Angle 1 turns the view
    // about the vertical, a quarter turn giving (0, 1, 0). Angle 0 tilts it, 30 degrees giving a z
    // of -0.5, which looks down. Angle 2 rolls it and so affects up alone.
    const double cx = s.cos_x, cy = s.cos_y, cz = s.cos_z, sx = s.nsin_x, sy = s.nsin_y, sz = s.nsin_z;
    s.up[0] = static_cast<float>(sy * sz - cy * sx * cz);
    s.up[1] = static_cast<float>(sy * sx * cz + cy * sz);
    s.up[2] = static_cast<float>(cx * cz);
    s.direction[0] = static_cast<float>(cy * cx);
    s.direction[1] = static_cast<float>(-(sy * cx));
    s.direction[2] = static_cast<float>(sx);
  }
  for (int i = 0; i < 4; ++i) s.position[i] = position[i];
  if (!s.camera) return 1;
  // The state keeps doubles, and precision is cut to float just for the engine. The fourth element
  // is compared and stored but not passed on.
  const geVector p{static_cast<float>(position[0]), static_cast<float>(position[1]), static_cast<float>(position[2])};
  const geVector d{s.direction[0], s.direction[1], s.direction[2]};
  const geVector u{s.up[0], s.up[1], s.up[2]};
  return geSetCameraOrientation(s.camera, &p, &d, &u) == kGeNoError ? 0 : 1;
}

// Moves the camera without turning it: the direction and up vectors last computed by
// SetCameraOrientation are sent again with the new place. The fourth element of the stored
// position stays as it was.
void DISPLAY::SetCameraPosition(const double position[4]) {
  DisplayState& s = DisplayStateOf();
  for (int i = 0; i < 3; ++i) s.position[i] = position[i];
  if (!s.camera) return;
  const geVector p{static_cast<float>(position[0]), static_cast<float>(position[1]), static_cast<float>(position[2])};
  const geVector d{s.direction[0], s.direction[1], s.direction[2]};
  const geVector u{s.up[0], s.up[1], s.up[2]};
  geSetCameraOrientation(s.camera, &p, &d, &u);
}

void DISPLAY::GetCameraPosition(double position[4]) {
  const DisplayState& s = DisplayStateOf();
  for (int i = 0; i < 4; ++i) position[i] = s.position[i];
}

void DISPLAY::GetCameraAngles(double angles[4]) {
  const DisplayState& s = DisplayStateOf();
  for (int i = 0; i < 4; ++i) angles[i] = s.angles[i];
}

// Makes the configured far distance current again and so ends an override begun by SetFarClipping.
void DISPLAY::ApplyFrustum() {
  DisplayState& s = DisplayStateOf();
  s.stored_far = s.far_distance;
  s.far_override = false;
  if (s.camera) geSetCameraFrustum(s.camera, HalfSize(s), s.near_distance, s.far_distance);
}

// Overrides the far plane but leaves far_distance alone, so that ApplyFrustum can return to it.
// While the override flag is set, UpdateDayCycle leaves the fog and background colours untouched.
void DISPLAY::SetFarClipping(float far) {
  DisplayState& s = DisplayStateOf();
  s.stored_far = far;
  s.far_override = true;
  if (s.camera && geSetCameraFrustum(s.camera, HalfSize(s), s.near_distance, far) != kGeNoError)
    KERNEL_LOG("SYSTEM FAILED: ");
}

void DISPLAY::SetViewDistance(float far) {
  DisplayState& s = DisplayStateOf();
  // Must be stored before ApplyFrustum runs, since that reads the far distance from the state and
  // takes no argument.
  s.far_distance = far;
  ApplyFogRange(s, far);
  ApplyFrustum();
}

// Changes the engine's far plane alone. The stored far is neither altered nor lost: it is
// returned, so a caller can pass it back to restore the frustum.
float DISPLAY::ApplyFrustumFar(float far) {
  DisplayState& s = DisplayStateOf();
  if (s.camera) geSetCameraFrustum(s.camera, HalfSize(s), s.near_distance, far);
  return s.stored_far;
}

void DISPLAY::UpdateFog(int32_t fog_mode, float fog_end) {
  DisplayState& s = DisplayStateOf();
  if (!s.camera) return;
  // Starts from the camera's own current context, not the stored ones, which this method leaves
  // unchanged.
  geRenderingContext context{};
  if (geGetRenderingContext(s.camera, &context) != kGeNoError) return;
  context.word[7].i = fog_mode;
  FogRange(s, &context, s.stored_far);
  // Zero means no explicit end, so the computed range stands. Otherwise the start is pulled back
  // to the end if needed: a range of 5000 to 29000 with an end of 4000 becomes 4000 to 4000.
  if (fog_end != 0.0f) {
    context.word[12].f = fog_end;
    if (context.word[11].f > fog_end) context.word[11].f = fog_end;
  }
  geSetRenderingContext(s.camera, 0x3e0, &context);
}

void DISPLAY::ComputeFogRange(geRenderingContext* context, float far) {
  if (context) FogRange(DisplayStateOf(), context, far);
}

// Takes the rectangle in interface units and scales it to window pixels. The requested view is
// stored at once, but the aspect and edges change only after the engine accepts both calls, so on
// failure the projections keep working with the earlier edges.
int32_t DISPLAY::SetViewport(DISPLAY_RECT rect) {
  DisplayState& s = DisplayStateOf();
  s.view = rect;
  const int32_t x = static_cast<int32_t>(rect.left * s.sx + 0.5);
  const int32_t y = static_cast<int32_t>(rect.top * s.sy + 0.5);
  const int32_t w = static_cast<int32_t>(s.sx * (rect.right - rect.left) + 0.5);
  const int32_t h = static_cast<int32_t>(s.sy * (rect.bottom - rect.top) + 0.5);
  if (!s.camera || geSetCameraViewport(s.camera, x, y, w, h) != kGeNoError) return 1;
  // The longer side counts as 1 and the shorter as its fraction: 1024 by 768 gives 1 and 0.75. The
  // test of w keeps an empty viewport from dividing by zero.
  float horizontal = 1.0f, vertical = 1.0f;
  if (w < h) horizontal = static_cast<float>(w) / static_cast<float>(h);
  else if (w > 0) vertical = static_cast<float>(h) / static_cast<float>(w);
  if (geSetCameraAspect(s.camera, horizontal, vertical) != kGeNoError) return 1;
  s.aspect[0] = horizontal;
  s.aspect[1] = vertical;
  s.edges = DISPLAY_RECT{x, y, x + w, y + h};
  return 0;
}

int32_t DISPLAY::SetBackgroundColor(double r, double g, double b) {
  DisplayState& s = DisplayStateOf();
  s.background[0] = static_cast<float>(r);
  s.background[1] = static_cast<float>(g);
  s.background[2] = static_cast<float>(b);
  // The colour is kept in the state even when the missing camera makes this return an error.
  return s.camera ? geSetCameraBackgroundColor(s.camera, s.background) : kGeNullPtrParam;
}

void DISPLAY::GetBackgroundColor(double out[4]) {
  DisplayState& s = DisplayStateOf();
  for (int i = 0; i < 3; ++i) out[i] = s.background[i];
  out[3] = 1.0;
}

// Gives the camera's position and the point at the stored far distance under a screen point. The
// position counts from the view's own corner, as the edges enter only through their differences.
void DISPLAY::ScreenToWorldRay(int32_t x, int32_t y, double origin[4], float point[3]) {
  DisplayState& s = DisplayStateOf();
  const int32_t px = static_cast<int32_t>(x * s.sx + 0.5), py = static_cast<int32_t>(y * s.sy + 0.5);
  for (int i = 0; i < 4; ++i) origin[i] = s.position[i];
  // Without a camera these stay zero, and the resulting point is the origin itself.
  geVector d{}, u{}, r{};
  if (s.camera) {
    geGetCameraDirection(s.camera, &d);
    geGetCameraUp(s.camera, &u);
    geGetCameraRight(s.camera, &r);
  }
  const ViewMetrics m = Metrics(s);
  if (m.w <= 0) {
    point[0] = point[1] = point[2] = 0;
    return;
  }
  // Both offsets divide by the width, because k is taken as the half-extent across it. For an 800
  // by 600 view with k at 1000, the top row gives b = 750 and the right edge gives c = 1000.
  const double b = (m.h - 2.0 * py) * m.k / m.w;
  const float c = static_cast<float>((2.0 * px + s.edges.left - s.edges.right) * m.k / m.w);
  point[0] = static_cast<float>(s.stored_far * d.x + b * u.x + c * r.x + origin[0]);
  point[1] = static_cast<float>(s.stored_far * d.y + b * u.y + c * r.y + origin[1]);
  point[2] = static_cast<float>(s.stored_far * d.z + b * u.z + c * r.z + origin[2]);
}

namespace {

// Steps shared by the bounds and the centre of an actor: false when it cannot be projected.
struct Projected {
  // The centre and the half-sizes, in window pixels.
  double cx, cy, hx, hy;
};

bool ProjectActor(DisplayState& s, ACTOR* actor, bool cone, Projected* out) {
  geVector q{};
  geObject* mesh = nullptr;
  if (!ActorInView(s, actor, &q, &mesh)) return false;
  // Positive z lies in front of the camera. Refusing anything nearer than 1 also keeps the
  // division by z below bounded.
  if (q.z < 1.0f) return false;
  const ViewMetrics m = Metrics(s);
  if (m.k == 0) return false;
  // Pixels across the full view per unit of x, before halving. With a 90 degree view 800 wide and
  // z at 400, scale is 2, so x = 100 lands at (200 + 800) / 2 = 500, which is 100 right of centre.
  const double scale = m.w * s.stored_far / m.k / q.z;
  float box[6] = {};
  if (geGetObjectBoundingBox(mesh, box) != kGeNoError) return false;
  const double r = 0.5 * std::max(box[4] - box[1], box[3] - box[0]);
  // The actor's whole width must fit within 45 degrees to either side of the view axis, whatever
  // the field of view is.
  if (cone && !(q.x + r <= q.z && -q.z <= q.x - r)) return false;
  geMatrix* matrix = nullptr;
  geGetObjectMatrix(mesh, &matrix);
  const double tz = matrix ? matrix->m[14] : 0.0;
  out->cx = (q.x * scale + m.w) * 0.5 + s.edges.left;
  out->cy = (m.h - q.y * scale) * 0.5 + s.edges.top;
  out->hx = r * scale * 0.5;
  // The half-height is the distance from the root up to the top of the box, so the rectangle
  // reaches equally far above and below the root point.
  out->hy = (box[5] - tz) * scale * 0.5;
  return true;
}

}  // namespace

// Fills left, top, right and bottom in interface units, and leaves rect untouched when it returns
// false.
bool DISPLAY::ProjectActorBounds(ACTOR* actor, int32_t rect[4]) {
  DisplayState& s = DisplayStateOf();
  Projected p{};
  if (!rect || !ProjectActor(s, actor, true, &p)) return false;
  const int32_t raw[4] = {ScreenCoordinate(p.cx - p.hx), ScreenCoordinate(p.cy - p.hy),
                          ScreenCoordinate(p.cx + p.hx), ScreenCoordinate(p.cy + p.hy)};
  rect[0] = ToInterface(raw[0], s.inv_sx);
  rect[1] = ToInterface(raw[1], s.inv_sy);
  rect[2] = ToInterface(raw[2], s.inv_sx);
  rect[3] = ToInterface(raw[3], s.inv_sy);
  return true;
}

// Skips the cone test, so an actor in front of the camera but off to the side still gets a place.
// Width and height are full sizes, twice the projected halves.
bool DISPLAY::ProjectActorCenter(ACTOR* actor, double* x, double* y, double* width, double* height) {
  DisplayState& s = DisplayStateOf();
  Projected p{};
  if (!x || !y || !width || !height || !ProjectActor(s, actor, false, &p)) return false;
  *x = ToInterface(p.cx, s.inv_sx);
  *y = ToInterface(p.cy, s.inv_sy);
  *width = ToInterface(2 * p.hx, s.inv_sx);
  *height = ToInterface(2 * p.hy, s.inv_sy);
  return true;
}

// Reads three floats and writes two integers for each point. If there is no view matrix, the
// output arrays are left as they were.
void DISPLAY::ProjectToScreen(const float* points, int32_t* screen, int32_t count, int32_t* behind) {
  DisplayState& s = DisplayStateOf();
  if (!points || !screen || count <= 0) return;
  const geMatrix* view = nullptr;
  if (!s.camera || geGetCameraViewMatrix(s.camera, &view) != kGeNoError || !view) return;
  const ViewMetrics m = Metrics(s);
  for (int32_t i = 0; i < count; ++i) {
    const geVector p{points[3 * i], points[3 * i + 1], points[3 * i + 2]};
    geVector q{};
    geTransformPoint(view, &p, &q);
    int32_t x = 0, y = 0;
    if (q.z != 0.0f && m.k != 0) {
      const float v = static_cast<float>(m.w * s.stored_far / (q.z * m.k));
      x = ScreenCoordinate((m.w + q.x * v) * 0.5 + s.edges.left);
      y = ScreenCoordinate((m.h - v * q.y) * 0.5 + s.edges.top);
    }
    // Points with a negative z are still projected, mirrored through the view's centre, so their
    // coordinates mean little without this flag. A z of exactly zero gets pixel 0, 0 and is
    // flagged too.
    if (behind) behind[i] = q.z <= 0.0f ? 1 : 0;
    screen[2 * i] = ToInterface(x, s.inv_sx);
    screen[2 * i + 1] = ToInterface(y, s.inv_sy);
  }
}

bool DISPLAY::AddLight(geLight* light) {
  DisplayState& s = DisplayStateOf();
  if (!light) return false;
  // The list lets EnableLights reach the light later and lets SetTerrain attach it to a terrain
  // set afterwards.
  s.lights.push_front(light);
  for (geRenderer* renderer : s.renderers) {
    if (renderer && geAddLightToRenderer(light, renderer) != kGeNoError) {
      s.lights.remove(light);
      return false;
    }
  }
  if (geTerrain* heightfield = DisplayTerrainHeightfield(s))
    if (geAddLightToTerrain(light, heightfield) != kGeNoError) return false;
  return true;
}

bool DISPLAY::RemoveLight(geLight* light) {
  DisplayState& s = DisplayStateOf();
  for (geRenderer* renderer : s.renderers)
    if (renderer && geRemoveLightFromRenderer(light, renderer) != kGeNoError) return false;
  if (geTerrain* heightfield = DisplayTerrainHeightfield(s)) {
    int32_t r = geRemoveLightFromTerrain(light, heightfield);
    // A light the terrain does not know counts as removed; any other error stops here with the
    // light still listed.
    if (r != kGeNoError && r != kGeNotFound) return false;
  }
  s.lights.remove(light);
  // Clearing the pointer makes the next SetSunlight create a new sun instead of using the removed
  // one. The light itself is not destroyed here.
  if (light == s.sun) s.sun = nullptr;
  return true;
}

// The light becomes the sun only once it has been added, and SetSunlight then adjusts it rather
// than creating another.
bool DISPLAY::RestoreSunLight(geLight* light) {
  if (!AddLight(light)) return false;
  DisplayStateOf().sun = light;
  return true;
}

void DISPLAY::EnableLights(bool on) {
  DisplayState& s = DisplayStateOf();
  for (geLight* light : s.lights) geEnableLight(light, on ? 1 : 0);
  if (geTerrain* heightfield = DisplayTerrainHeightfield(s)) geEnableTerrainLighting(on ? 1 : 0, heightfield);
  s.lights_enabled = on;
}

// Creates the sun on first use from the stored description, then applies whichever of direction
// and colour is not null. The caller's direction array is overwritten with its normalised form.
void DISPLAY::SetSunlight(float* direction, const float* color) {
  DisplayState& s = DisplayStateOf();
  if (!s.sun) {
    geLight* light = nullptr;
    if (geCreateLight(&s.sun_description, &light) != kGeNoError) {
      if (light) geDestroyLight(light);
      return;
    }
    s.sun = light;
    AddLight(light);
    KERNEL_LOG("Added sunlight(" << reinterpret_cast<uintptr_t>(light) << ") to renderers");
  }
  if (direction) {
    geVector v{direction[0], direction[1], direction[2]};
    geNormalize(&v, &v);
    direction[0] = v.x;
    direction[1] = v.y;
    direction[2] = v.z;
    geSetLightPositionAndDirection(s.sun, nullptr, direction);
  }
  if (color) geSetLightColor(s.sun, color);
}

void DISPLAY::SetAmbientColor(const float* color) {
  DisplayState& s = DisplayStateOf();
  // A missing camera is only logged: the terrain and the stored ambient colour are still updated.
  // A null colour ends the call.
  if (!s.camera) KERNEL_LOG("ASSERT FAILED: " << "_camera" << " - " << "Camera is NULL");
  if (!color) {
    KERNEL_LOG("ASSERT FAILED: " << "color" << " - " << "Color is NULL");
    return;
  }
  float rgb[3] = {color[0], color[1], color[2]};
  if (s.camera) geSetCameraAmbientColor(s.camera, rgb);
  if (geTerrain* heightfield = DisplayTerrainHeightfield(s)) geSetTerrainAmbientColor(color, heightfield);
  for (int i = 0; i < 3; ++i) s.ambient[i] = color[i];
}

int32_t DISPLAY::SetTerrain(TERRAIN* terrain) {
  DisplayState& s = DisplayStateOf();
  s.terrain = terrain;
  // Lights added before this terrain was set are attached to it now, whereas AddLight serves those
  // that come later.
  if (geTerrain* heightfield = DisplayTerrainHeightfield(s))
    for (geLight* light : s.lights) geAddLightToTerrain(light, heightfield);
  return 0;
}

// Only stores the angle. The engine's frustum follows at the next call that sets it, such as
// ApplyFrustum, while the projections use the new value at once.
void DISPLAY::SetFieldOfView(float radians) { DisplayStateOf().fov = radians; }

float DISPLAY::GetFieldOfView() { return DisplayStateOf().fov; }
