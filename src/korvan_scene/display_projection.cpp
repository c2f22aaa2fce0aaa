// The display camera's conversions between the 3D view, measured in interface units (640 by 480
// over the camera's surface), and the world.
#include <cmath>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_math.h"
#include "korvan_scene/display.h"

namespace {

struct View {
  double left, top, width, height;  // the viewport in pixels
  double far;                       // the far distance
  double k;                         // tan(half the horizontal field of view) × far
  double sx = 1.0, sy = 1.0;        // interface units to pixels
};

// A view coordinate as an integer; points far outside the view stay far outside.
int32_t Whole(double value) {
  // The limits come before the cast, because converting a double outside the int32_t range is
  // undefined. The negated test also sends a NaN to the lower limit.
  if (!(value > -1.0e9)) return -1000000000;
  if (value > 1.0e9) return 1000000000;
  return static_cast<int32_t>(std::trunc(value));
}

bool ReadView(geCamera* camera, View* v) {
  // The near distance is a divisor below and the viewport width one in ScreenToWorldRay, so
  // neither may be zero.
  if (!camera || camera->viewportWidth <= 0 || camera->viewportHeight <= 0 || camera->nearDistance <= 0.0f)
    return false;
  v->left = camera->viewportLeft;
  v->top = camera->viewportTop;
  v->width = camera->viewportWidth;
  v->height = camera->viewportHeight;
  v->far = camera->farDistance;
  const double aspect = camera->hAspect != 0.0f ? camera->hAspect : 1.0f;
  // With an aspect of 1, a halfSize of 20, a near distance of 40 and a far distance of 10000, k is
  // 5000.
  v->k = aspect * camera->halfSize / camera->nearDistance * v->far;
  v->sx = camera->surfaceWidth > 0 ? camera->surfaceWidth / 640.0 : 1.0;
  v->sy = camera->surfaceHeight > 0 ? camera->surfaceHeight / 480.0 : 1.0;
  // A far distance of zero makes k zero, which is refused here because ProjectToScreen divides by
  // it.
  return v->k > 0.0;
}

}  // namespace

// Gives the camera's position and the point at the far distance that lies under x, y. The point is
// a world position, not a direction: subtract the origin to get one.
bool DISPLAY::ScreenToWorldRay(double x, double y, VECTOR4D* origin, float point[3]) {
  geCamera* camera = GetCamera();
  View v{};
  if (!origin || !point || !ReadView(camera, &v)) return false;
  const double px = std::trunc(x * v.sx + 0.5), py = std::trunc(y * v.sy + 0.5);
  *origin = VECTOR4D(camera->position.x, camera->position.y, camera->position.z, 1.0);
  const geVector &d = camera->direction, &u = camera->up, &r = camera->right;
  // Pixel rows grow downwards and the up vector upwards, hence the reversed sign. Both offsets
  // divide by the width because k is the horizontal half extent. In a 640 by 360 viewport, pixel
  // (480, 90) gives c = k / 2 and b = 0.28125 k.
  const double b = (v.height - 2.0 * py) * v.k / v.width;
  const double c = (2.0 * px - v.width) * v.k / v.width;
  point[0] = static_cast<float>(v.far * d.x + b * u.x + c * r.x + origin->x);
  point[1] = static_cast<float>(v.far * d.y + b * u.y + c * r.y + origin->y);
  point[2] = static_cast<float>(v.far * d.z + b * u.z + c * r.z + origin->z);
  return true;
}

void DISPLAY::ProjectToScreen(const float* points, int32_t* out, int32_t n, int32_t* behind) {
  geCamera* camera = GetCamera();
  View v{};
  const geMatrix* view = nullptr;
  // When the camera cannot be read, the loop still fills the output: each point becomes (0, 0) and
  // is marked as behind.
  const bool ready = ReadView(camera, &v) && geGetCameraViewMatrix(camera, &view) == kGeNoError;
  for (int32_t i = 0; i < n; ++i) {
    double x = 0.0, y = 0.0, qz = 0.0;
    if (ready) {
      const geVector p{points[3 * i], points[3 * i + 1], points[3 * i + 2]};
      geVector q{};
      geTransformPoint(view, &p, &q);
      qz = q.z;
      if (q.z != 0.0f) {
        // Perspective division, the inverse of the scaling in ScreenToWorldRay. With a width of
        // 640 and k half the far distance, a point at q.x = 50, q.z = 200 has a scale of 6.4 and
        // lands 480 pixels from the viewport's left edge.
        const double scale = v.width * v.far / (q.z * v.k);
        x = Whole((v.width + q.x * scale) * 0.5 + v.left);
        y = Whole((v.height - scale * q.y) * 0.5 + v.top);
      }
    }
    out[2 * i] = Whole(x / v.sx + 0.5);
    out[2 * i + 1] = Whole(y / v.sy + 0.5);
    // Points with a negative depth still get coordinates, mirrored through the centre, so a caller
    // must consult this flag before using them.
    if (behind) behind[i] = qz <= 0.0 ? 1 : 0;
  }
}
