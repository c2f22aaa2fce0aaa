/*
 * Holds a camera's position, frustum and matrices, and passes drawing calls on to its display.
 * Changing the orientation or the projection rewrites the matrix at once, tells the current
 * renderer's back end and marks the derived data stale. The matrix products and the frustum planes
 * are recomputed only when something asks for them. A camera created with display flag 0 still
 * owns a display but does not use it: its display calls then do nothing and succeed.
 */
#include "engine/ge_camera.h"

#include <cmath>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_renderer.h"
#include "engine/ut_alloc.h"

// Maps x and y from -1..1 to 0..1 with y pointing down: x = -1 gives 0 and x = 1 gives 1, while y
// = 1 gives 0, the top, and y = -1 gives 1. The offsets stand in the last row because points are
// row vectors.
const geMatrix geCameraScreenMatrix = {
    {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1}};

namespace {

float Dot(const geVector& a, const geVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
geVector Scale(const geVector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
geVector Plus(const geVector& a, const geVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Null while no renderer is current; callers then skip the notification.
geRendererBackEnd* CurrentBackEnd(geCamera* camera) {
  return camera->current ? camera->current->backEnd : nullptr;
}

// Every display call must go through this rather than camera->display, which is set even when the
// camera does not use it.
geDisplay* UsedDisplay(geCamera* camera) { return camera->hasDisplay ? camera->display : nullptr; }

void Invalidate(geCamera* camera) {
  camera->productsValid = 0;
  camera->planesValid = 0;
}

void RebuildView(geCamera* camera) {
  const geVector &r = camera->right, &u = camera->up, &d = camera->direction, &p = camera->position;
  float* v = camera->view->m;
  // The camera axes are the columns and the last row moves the camera to the origin. With the
  // camera at (0, 0, 5) looking along (0, 0, -1), the world origin gets depth 5.
  const float view[16] = {r.x, u.x, d.x, 0, r.y, u.y, d.y, 0, r.z, u.z, d.z, 0, -Dot(r, p), -Dot(u, p), -Dot(d, p), 1};
  // Written in place, so pointers handed out by geGetCameraViewMatrix stay valid and see the new
  // values.
  for (int i = 0; i < 16; ++i) v[i] = view[i];
  float* m = camera->rotation->m;
  // Holds the axes as rows, the transpose of the view's rotation part, so it turns camera
  // directions into world directions.
  const float rotation[16] = {r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, d.x, d.y, d.z, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) m[i] = rotation[i];
  Invalidate(camera);
  if (geRendererBackEnd* back_end = CurrentBackEnd(camera)) back_end->UpdateCameraTransforms(1, 0);
}

// A zero aspect factor leaves its element 0 rather than an infinity that would poison every
// product until the aspect is set.
float Over(float numerator, float denominator) { return denominator != 0.0f ? numerator / denominator : 0.0f; }

// Near distance and half size must not be 0, and near and far must differ, since all are divided
// by. After the division by scale, the depth terms are q, 1 and -near * q: depth near maps to 0
// and depth far to 1. hAspect * halfSize is half the visible width at the near distance.
void RebuildProjection(geCamera* camera) {
  const float half = camera->halfSize, n = camera->nearDistance, f = camera->farDistance;
  const float q = f / (f - n);
  const float scale = half / n;
  float* m = camera->projection->m;
  for (int i = 0; i < 16; ++i) m[i] = 0;
  m[0] = Over(1.0f, camera->hAspect) / scale;
  m[5] = Over(1.0f, camera->vAspect) / scale;
  m[10] = (half * q / n) / scale;
  m[11] = (half / n) / scale;
  m[14] = (-half * q) / scale;
  Invalidate(camera);
  if (geRendererBackEnd* back_end = CurrentBackEnd(camera)) back_end->UpdateCameraTransforms(0, 1);
}

void RefreshProducts(geCamera* camera) {
  if (camera->productsValid) return;
  // Products run left to right for row vectors: view, projection, then screen. The second line
  // needs the first one's result. Code that writes any of the three inputs must clear
  // productsValid.
  geMultiplyMatrices(camera->view, camera->projection, camera->viewProjection);
  geMultiplyMatrices(camera->viewProjection, camera->screen, camera->transform);
  camera->productsValid = 1;
}

void RefreshPlanes(geCamera* camera) {
  if (camera->planesValid) return;
  const geVector &p = camera->position, &d = camera->direction, &u = camera->up, &r = camera->right;
  // Normals point out of the frustum, so a point is inside when its dot product with each normal
  // is at most that plane's distance.
  auto plane = [](geVector normal, const geVector& through) { return gePlane{normal, Dot(normal, through)}; };
  // Planes are stored in the order near, far, top, bottom, left, right.
  camera->planes[0] = plane(Scale(d, -1), Plus(p, Scale(d, camera->nearDistance)));
  camera->planes[1] = plane(d, Plus(p, Scale(d, camera->farDistance)));
  // Half the vertical opening angle. When vAspect * halfSize equals the near distance it is 45
  // degrees, and the top normal is 0.707 up minus 0.707 direction.
  const float a = std::atan(camera->vAspect * camera->halfSize / camera->nearDistance);
  const float c = std::cos(a), s = std::sin(a);
  // The four side planes meet at the camera, so its position serves as the point on each.
  camera->planes[2] = plane(Plus(Scale(u, c), Scale(d, -s)), p);
  camera->planes[3] = plane(Plus(Scale(u, -c), Scale(d, -s)), p);
  const float b = std::atan(camera->hAspect * camera->halfSize / camera->nearDistance);
  const float cb = std::cos(b), sb = std::sin(b);
  camera->planes[4] = plane(Plus(Scale(r, -cb), Scale(d, -sb)), p);
  camera->planes[5] = plane(Plus(Scale(r, cb), Scale(d, -sb)), p);
  camera->planesValid = 1;
}

// Serves display calls that take no further arguments; the others test UsedDisplay themselves.
int32_t ForwardToDisplay(geCamera* camera, int32_t (*call)(geCamera*, geDisplay*)) {
  geDisplay* display = UsedDisplay(camera);
  return display ? call(camera, display) : kGeNoError;
}

}  // namespace

int32_t geCreateCamera(int32_t width, int32_t height, platform::WindowHandle window, int32_t displayFlag,
                       int32_t option, geCamera** out) {
  if (!out) return kGeNullPtrParam;
  if (displayFlag < 0 || displayFlag > 1) return kGeUnimplemented;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geCamera), &block);
  if (result != kGeNoError) return result;
  auto* camera = static_cast<geCamera*>(block);
  camera->displayFlag = displayFlag;
  // The display is created for both flag values; the flag only decides whether it is used.
  camera->hasDisplay = displayFlag == 1;
  camera->surfaceWidth = width;
  camera->surfaceHeight = height;
  result = geGetWorldHandedness(&camera->handedness);
  // A world without a handedness is not an error here and counts as 0.
  if (result == kGeNoOrientationSet) {
    camera->handedness = 0;
    result = kGeNoError;
  }
  geMatrix** matrices[] = {&camera->view,   &camera->rotation, &camera->projection, &camera->viewProjection,
                           &camera->screen, &camera->transform};
  if (result == kGeNoError) {
    // Only a starting size: geSetCameraViewport or geResizeCamera gives the display its real
    // viewport.
    const geDisplayRect viewport{0, 0, 16, 16};
    result = geCreateDisplay(window, camera, 0, 0, 0, width, height, &viewport, option, &camera->display);
  }
  for (geMatrix** m : matrices)
    if (result == kGeNoError) result = geCreateMatrix(m);
  if (result != kGeNoError) {
    geDestroyCamera(camera);
    return result;
  }
  const geVector origin{0, 0, 0}, down_z{0, 0, -1}, up_y{0, 1, 0};
  // Needs the matrices, because RebuildView writes into them.
  geSetCameraOrientation(camera, &origin, &down_z, &up_y);
  camera->halfSize = 10.0f;
  camera->nearDistance = 0.1f;
  camera->farDistance = 1000.0f;
  RebuildProjection(camera);
  geCopyMatrix(&geCameraScreenMatrix, camera->screen);
  float ambient[3] = {0.7f, 0.7f, 0.7f};
  // Passes a writable array because the values are clamped in place.
  geSetCameraAmbientColor(camera, ambient);
  camera->gamma[0] = camera->gamma[1] = camera->gamma[2] = 1.0f;
  *out = camera;
  return kGeNoError;
}

int32_t geDestroyCamera(geCamera* camera) {
  if (!camera) return kGeNullPtrParam;
  // The display is the camera's whatever its flag: a camera that did not use it still owns it.
  if (camera->display) geDestroyDisplay(camera->display);
  geMatrix* matrices[] = {camera->view,   camera->rotation, camera->projection, camera->viewProjection,
                          camera->screen, camera->transform};
  for (geMatrix* m : matrices)
    if (m) geDestroyMatrix(m);
  return utFree(camera);
}

int32_t geSetCameraViewport(geCamera* camera, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!camera) return kGeNullPtrParam;
  // Summed in 64 bits: x = 2147483647 with width 1 would overflow 32 bits and could pass the test.
  if (static_cast<int64_t>(x) + width > camera->surfaceWidth || static_cast<int64_t>(y) + height > camera->surfaceHeight)
    return kGeSizeOutOfRange;
  camera->viewportLeft = x;
  camera->viewportTop = y;
  camera->viewportWidth = width;
  camera->viewportHeight = height;
  int32_t result = kGeNoError;
  if (geDisplay* display = UsedDisplay(camera)) {
    // The display wants edges rather than sizes: x = 10 with width 100 gives right = 110.
    const geDisplayRect rect{x, y, x + width, y + height};
    result = geResizeDisplay(display, &rect, camera->surfaceWidth, camera->surfaceHeight);
  }
  geCopyMatrix(&geCameraScreenMatrix, camera->screen);
  // The planes do not depend on the screen matrix, so they stay valid.
  camera->productsValid = 0;
  // The new viewport is stored even when resizing the display fails; the caller learns of it from
  // the result.
  return result;
}

int32_t geGetCameraViewport(geCamera* camera, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (!camera || !x || !y || !width || !height) return kGeNullPtrParam;
  *x = camera->viewportLeft;
  *y = camera->viewportTop;
  *width = camera->viewportWidth;
  *height = camera->viewportHeight;
  return kGeNoError;
}

int32_t geResizeCamera(geCamera* camera, const geDisplayRect* rect, int32_t width, int32_t height) {
  if (!camera || !rect) return kGeNullPtrParam;
  // The rectangle's edges must lie within the new surface size, not the old one.
  if (width < rect->right || height < rect->bottom) return kGeSizeOutOfRange;
  if (geDisplay* display = UsedDisplay(camera)) {
    // Done before anything is stored, so a failure keeps the old viewport and surface size, unlike
    // in geSetCameraViewport.
    int32_t result = geResizeDisplay(display, rect, width, height);
    if (result != kGeNoError) return result;
  }
  camera->viewportLeft = rect->left;
  camera->viewportTop = rect->top;
  camera->viewportWidth = rect->right - rect->left;
  camera->viewportHeight = rect->bottom - rect->top;
  camera->surfaceWidth = width;
  camera->surfaceHeight = height;
  geCopyMatrix(&geCameraScreenMatrix, camera->screen);
  camera->productsValid = 0;
  return kGeNoError;
}

int32_t geSetCameraAspect(geCamera* camera, float horizontal, float vertical) {
  if (!camera) return kGeNullPtrParam;
  // These factors multiply halfSize to give the visible half width and half height at the near
  // distance.
  camera->hAspect = horizontal;
  camera->vAspect = vertical;
  RebuildProjection(camera);
  return kGeNoError;
}

int32_t geGetCameraSurface(geCamera* camera, platform::Surface** out) {
  if (!camera || !out) return kGeNullPtrParam;
  *out = nullptr;
  // A camera that uses no display reports success with a null surface.
  geDisplay* display = UsedDisplay(camera);
  return display ? geGetDisplaySurface(display, out) : kGeNoError;
}

int32_t geGetPixelFormatFromCamera(geCamera* camera, int32_t* code) {
  if (!camera || !code) return kGeNullPtrParam;
  *code = 0;
  geDisplay* display = UsedDisplay(camera);
  return display ? geGetDisplayPixelFormat(display, code) : kGeNoError;
}

int32_t geSetCameraOrientation(geCamera* camera, const geVector* position, const geVector* direction,
                               const geVector* up) {
  if (!camera || !position || !direction || !up) return kGeNullPtrParam;
  geVector d, u;
  int32_t result = geNormalize(direction, &d);
  if (result != kGeNoError) return result;
  // Removes the part of up that lies along the direction, so the axes are at right angles. With up
  // (0, 1, 0) and direction (0, -0.6, -0.8) this leaves (0, 0.64, -0.48), normalized to (0, 0.8,
  // -0.6). An up parallel to the direction leaves a zero vector.
  const geVector along = Plus(*up, Scale(d, -Dot(*up, d)));
  if ((result = geNormalize(&along, &u)) != kGeNoError) return result;
  geVector right;
  // Handedness 0 takes direction cross up: (0, 0, -1) and (0, 1, 0) give right = (1, 0, 0). Any
  // other value swaps the operands and gives the opposite side.
  if (camera->handedness)
    geCrossProduct(&u, &d, &right);
  else
    geCrossProduct(&d, &u, &right);
  // Stored only after both normalizations succeeded, so a refused orientation leaves the camera
  // unchanged.
  camera->position = *position;
  camera->direction = d;
  camera->up = u;
  camera->right = right;
  RebuildView(camera);
  return kGeNoError;
}

int32_t geGetCameraPosition(geCamera* camera, geVector* out) {
  if (!camera || !out) return kGeNullPtrParam;
  *out = camera->position;
  return kGeNoError;
}

int32_t geGetCameraDirection(geCamera* camera, geVector* out) {
  if (!camera || !out) return kGeNullPtrParam;
  *out = camera->direction;
  return kGeNoError;
}

int32_t geGetCameraUp(geCamera* camera, geVector* out) {
  if (!camera || !out) return kGeNullPtrParam;
  *out = camera->up;
  return kGeNoError;
}

int32_t geGetCameraRight(geCamera* camera, geVector* out) {
  if (!camera || !out) return kGeNullPtrParam;
  *out = camera->right;
  return kGeNoError;
}

int32_t geSetCameraFrustum(geCamera* camera, float halfSize, float nearDistance, float farDistance) {
  if (!camera) return kGeNullPtrParam;
  camera->halfSize = halfSize;
  camera->nearDistance = nearDistance;
  camera->farDistance = farDistance;
  // Uses the aspect factors already stored, so the frustum and the aspect can be set in either
  // order.
  RebuildProjection(camera);
  geCopyMatrix(&geCameraScreenMatrix, camera->screen);
  Invalidate(camera);
  return kGeNoError;
}

int32_t geGetCameraFrustum(geCamera* camera, float* halfSize, float* nearDistance, float* farDistance) {
  if (!camera || !halfSize || !nearDistance || !farDistance) return kGeNullPtrParam;
  *halfSize = camera->halfSize;
  *nearDistance = camera->nearDistance;
  *farDistance = camera->farDistance;
  return kGeNoError;
}

int32_t geGetCameraViewMatrix(geCamera* camera, const geMatrix** out) {
  if (!camera || !out) return kGeNullPtrParam;
  *out = camera->view;
  return kGeNoError;
}

int32_t geGetCameraProjectionMatrix(geCamera* camera, const geMatrix** out) {
  if (!camera || !out) return kGeNullPtrParam;
  *out = camera->projection;
  return kGeNoError;
}

int32_t geGetCameraViewProjectionMatrix(geCamera* camera, const geMatrix** out) {
  if (!camera || !out) return kGeNullPtrParam;
  // The pointer stays the same from call to call, but after a later change to the camera its
  // values are old until a getter refreshes them.
  RefreshProducts(camera);
  *out = camera->viewProjection;
  return kGeNoError;
}

int32_t geGetCameraTransformMatrix(geCamera* camera, const geMatrix** out) {
  if (!camera || !out) return kGeNullPtrParam;
  RefreshProducts(camera);
  *out = camera->transform;
  return kGeNoError;
}

int32_t geGetCameraRotationMatrix(geCamera* camera, geMatrix* out) {
  if (!camera || !out) return kGeNullPtrParam;
  return geCopyMatrix(camera->rotation, out);
}

int32_t geGetCameraHandedness(geCamera* camera, int32_t* out) {
  if (!camera || !out) return kGeNullPtrParam;
  *out = camera->handedness;
  return kGeNoError;
}

int32_t geGetCameraFrustumPlanes(geCamera* camera, float* out) {
  if (!camera || !out) return kGeNullPtrParam;
  // Writes 24 floats, four for each plane: the outward normal, then the distance.
  RefreshPlanes(camera);
  for (int i = 0; i < 6; ++i) {
    out[4 * i] = camera->planes[i].normal.x;
    out[4 * i + 1] = camera->planes[i].normal.y;
    out[4 * i + 2] = camera->planes[i].normal.z;
    out[4 * i + 3] = camera->planes[i].distance;
  }
  return kGeNoError;
}

int32_t geTestBoxInView(geCamera* camera, const float* box, int32_t* fullyOutside, int32_t* fullyInside) {
  if (!camera || !box || !fullyOutside || !fullyInside) return kGeNullPtrParam;
  RefreshProducts(camera);
  // Each bit stands for one side of the view volume. all keeps the sides that every corner tested
  // so far is outside of; any collects the sides that at least one is outside of.
  uint32_t all = 0x3f, any = 0;
  for (int corner = 0; corner < 8; ++corner) {
    // The box is two opposite corners, and the bits of the counter choose between them: corner 5,
    // binary 101, takes x from box[3], y from box[1] and z from box[5].
    const geVector p{box[(corner & 1) ? 3 : 0], box[(corner & 2) ? 4 : 1], box[(corner & 4) ? 5 : 2]};
    geVector4 c;
    geTransformPointToClip(camera->viewProjection, &p, &c);
    uint32_t code = 0;
    // Comparing with w instead of dividing by it keeps the tests valid for corners behind the
    // camera, where w is negative. A corner exactly on a side counts as outside.
    if (c.x <= -c.w) code |= 1;
    if (c.x >= c.w) code |= 2;
    if (c.y <= -c.w) code |= 8;
    if (c.y >= c.w) code |= 4;
    if (c.z <= 0) code |= 16;
    if (c.z >= c.w) code |= 32;
    all &= code;
    any |= code;
    // all can only lose bits and any can only gain them, so both answers are already 0. A box near
    // a frustum corner may end here without being visible, which is the cautious answer for
    // culling.
    if (all == 0 && any != 0) break;  // partly visible: nothing more to learn
  }
  *fullyOutside = all != 0 ? 1 : 0;
  *fullyInside = any == 0 ? 1 : 0;
  return kGeNoError;
}

int32_t geSetCameraBackgroundColor(geCamera* camera, const float* rgb) {
  if (!camera || !rgb) return kGeNullPtrParam;
  for (int i = 0; i < 3; ++i) camera->background[i] = rgb[i];
  geDisplay* display = UsedDisplay(camera);
  return display ? geSetDisplayBackgroundColor(display, rgb[0], rgb[1], rgb[2]) : kGeNoError;
}

int32_t geSetCameraAmbientColor(geCamera* camera, float* rgb) {
  if (!camera || !rgb) return kGeNullPtrParam;
  for (int i = 0; i < 3; ++i) {
    // The negated test also turns NaN into 0. The caller's array is changed.
    if (!(rgb[i] >= 0.0f)) rgb[i] = 0.0f;
    if (rgb[i] > 1.0f) rgb[i] = 1.0f;
  }
  int32_t result = kGeNoError;
  if (geRendererBackEnd* back_end = CurrentBackEnd(camera)) result = back_end->SetAmbientColor(rgb);
  // Stored even if the back end reports an error, which is still returned.
  for (int i = 0; i < 3; ++i) camera->ambient[i] = rgb[i];
  return result;
}

int32_t geGetCameraAmbientColor(geCamera* camera, float* rgb) {
  if (!camera || !rgb) return kGeNullPtrParam;
  for (int i = 0; i < 3; ++i) rgb[i] = camera->ambient[i];
  return kGeNoError;
}

int32_t geSetCameraGamma(geCamera* camera, float r, float g, float b) {
  if (!camera) return kGeNullPtrParam;
  const float gamma[3] = {r, g, b};
  // Written so that NaN is refused as well as values outside 0.1 to 10.
  for (float c : gamma)
    if (!(c >= 0.1f && c <= 10.0f)) return kGeGammaOutOfRange;
  float ramp[256 * 3];
  int32_t result = geBuildGammaRamp(gamma, 0, 256, ramp);
  if (result != kGeNoError) return result;
  if (geDisplay* display = UsedDisplay(camera)) {
    result = geSetDisplayGamma(display, 0, 256, ramp, 0);
    // A display without gamma hardware is not an error.
    if (result != kGeNoError && result != kGeUnimplemented) return result;
  }
  // Stored only when the display took the ramp, has no gamma support or is not used.
  for (int i = 0; i < 3; ++i) camera->gamma[i] = gamma[i];
  return kGeNoError;
}

int32_t geBuildGammaRamp(const float* gamma, int32_t first, int32_t count, float* out) {
  if (!gamma || !out) return kGeNullPtrParam;
  for (int i = 0; i < 3; ++i)
    if (gamma[i] < 0.0f) return kGeSizeOutOfRange;
  for (int32_t i = 0; i < count; ++i) {
    // Entry 255 is full brightness. With gamma 2, entry 64 is level 0.251 and becomes about 0.501.
    // The output needs 3 * count floats, with the three channels side by side.
    const float level = static_cast<float>(first + i) * (1.0f / 255.0f);
    for (int c = 0; c < 3; ++c) out[3 * i + c] = std::pow(level, 1.0f / gamma[c]);
  }
  return kGeNoError;
}

int32_t geSetCameraWindowed(geCamera* camera, int32_t deviceKind, int32_t videoMemory) {
  if (!camera) return kGeNullPtrParam;
  geDisplay* display = UsedDisplay(camera);
  if (!display) return kGeNoError;
  // Tested after the display, so a camera that uses none succeeds even without a renderer.
  if (!camera->current) return kGeNoCurrentRenderer;
  int32_t result = geSetDisplayWindowed(display, deviceKind, videoMemory);
  if (result != kGeNoError) return result;
  // The renderer's option changes only once the display has switched, so a failure keeps the old
  // one.
  camera->current->option = deviceKind;
  Invalidate(camera);
  return kGeNoError;
}

int32_t geSetCameraFullScreen(geCamera* camera, int32_t deviceType, int32_t deviceKind, const geFullScreenMode* mode) {
  if (!camera || !mode) return kGeNullPtrParam;
  geDisplay* display = UsedDisplay(camera);
  if (!display) return kGeNoError;
  if (deviceType != 1 && deviceType != 2) return kGeUnimplemented;
  if (!camera->current) return kGeNoCurrentRenderer;
  // Device types 1 and 2 reach the display as 0 and 1.
  int32_t result = geSetDisplayFullScreen(display, deviceType - 1, deviceKind, mode->width, mode->height, mode->depth,
                                          mode->videoMemory, mode->tripleBuffering);
  if (result != kGeNoError) return result;
  camera->current->option = deviceKind;
  Invalidate(camera);
  return kGeNoError;
}

int32_t geBeginCameraRendering(geCamera* camera, const geDisplayRect* rect, int32_t fill, int32_t clear) {
  if (!camera) return kGeNullPtrParam;
  geDisplay* display = UsedDisplay(camera);
  return display ? geBeginDisplayFrame(display, rect, fill, clear) : kGeNoError;
}

int32_t geEndCameraRendering(geCamera* camera) {
  if (!camera) return kGeNullPtrParam;
  // The lambda captures nothing, which lets it convert to the plain function pointer
  // ForwardToDisplay takes.
  return ForwardToDisplay(camera, [](geCamera*, geDisplay* display) { return geEndDisplayFrame(display); });
}

int32_t geClearCamera(geCamera* camera, const geDisplayRect* rect, int32_t first, int32_t second) {
  if (!camera) return kGeNullPtrParam;
  geDisplay* display = UsedDisplay(camera);
  return display ? geClearDisplay(display, rect, first, second) : kGeNoError;
}

int32_t geShowCamera(geCamera* camera, const geDisplayRect* source, int32_t softwareCopy, const geDisplayRect* second) {
  if (!camera) return kGeNullPtrParam;
  geDisplay* display = UsedDisplay(camera);
  return display ? geShowDisplay(display, source, softwareCopy, second) : kGeNoError;
}

int32_t geGetCameraVideoMemory(geCamera* camera, uint32_t* video, uint32_t* texture, uint32_t* localTexture) {
  if (!camera || !video || !texture || !localTexture) return kGeNullPtrParam;
  *video = *texture = *localTexture = 0;
  geDisplay* display = UsedDisplay(camera);
  return display ? geGetDisplayVideoMemory(display, video, texture, localTexture) : kGeNoError;
}
