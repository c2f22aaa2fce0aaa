#pragma once
// The camera: a view of the world (viewport in a drawing surface, position and axes, frustum,
// the matrices derived from them, colours and gamma) and the display it draws into and presents.
// Renderers are attached to a camera; frame begin, clear, end and show go to its display.
//
// Camera space: x along right, y along up, z along the view direction. The projection turns
// camera z into w, so z/w runs from 0 at the near distance to 1 at the far distance; the screen
// matrix maps x/w and y/w from -1..1 to 0..1 with y pointing down.
#include <cstdint>

#include "engine/ge_display.h"
#include "engine/ge_math.h"
#include "platform/window.h"

struct geRenderer;

struct geCamera {
  int32_t viewportHeight;
  int32_t viewportWidth;
  int32_t viewportLeft;
  int32_t viewportTop;
  int32_t surfaceHeight;
  int32_t surfaceWidth;
  float background[3];
  float aux[3];  // handed to the Direct3D back end when a renderer is attached
  int32_t displayFlag;
  geVector position;
  geVector direction;
  geVector up;
  geVector right;
  float halfSize;  // half the view window's extent at the near distance
  float nearDistance;
  float farDistance;
  float hAspect;
  float vAspect;
  int32_t handedness;
  geMatrix* view;
  geMatrix* rotation;
  geMatrix* projection;
  geMatrix* viewProjection;
  geMatrix* screen;
  geMatrix* transform;  // view x projection x screen
  int32_t productsValid;
  float ambient[3];
  int32_t hasDisplay;
  geDisplay* display;
  int32_t passFlag;
  float gamma[3];
  int32_t planesValid;
  gePlane planes[6];  // near, far, top, bottom, two sides; normals point out
  geRenderer* current;
};

// The screen matrix every camera uses.
extern const geMatrix geCameraScreenMatrix;

// A camera with its display in window mode; kGeUnimplemented for a display flag above 1.
int32_t geCreateCamera(int32_t width, int32_t height, platform::WindowHandle window, int32_t displayFlag,
                       int32_t option, geCamera** out);
int32_t geDestroyCamera(geCamera* camera);

int32_t geSetCameraViewport(geCamera* camera, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t geGetCameraViewport(geCamera* camera, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
int32_t geResizeCamera(geCamera* camera, const geDisplayRect* rect, int32_t width, int32_t height);
int32_t geSetCameraAspect(geCamera* camera, float horizontal, float vertical);
int32_t geGetCameraSurface(geCamera* camera, platform::Surface** out);
int32_t geGetPixelFormatFromCamera(geCamera* camera, int32_t* code);

int32_t geSetCameraOrientation(geCamera* camera, const geVector* position, const geVector* direction,
                               const geVector* up);
int32_t geGetCameraPosition(geCamera* camera, geVector* out);
int32_t geGetCameraDirection(geCamera* camera, geVector* out);
int32_t geGetCameraUp(geCamera* camera, geVector* out);
int32_t geGetCameraRight(geCamera* camera, geVector* out);
int32_t geSetCameraFrustum(geCamera* camera, float halfSize, float nearDistance, float farDistance);
int32_t geGetCameraFrustum(geCamera* camera, float* halfSize, float* nearDistance, float* farDistance);
int32_t geGetCameraViewMatrix(geCamera* camera, const geMatrix** out);
int32_t geGetCameraProjectionMatrix(geCamera* camera, const geMatrix** out);
int32_t geGetCameraViewProjectionMatrix(geCamera* camera, const geMatrix** out);
int32_t geGetCameraTransformMatrix(geCamera* camera, const geMatrix** out);
int32_t geGetCameraRotationMatrix(geCamera* camera, geMatrix* out);
int32_t geGetCameraHandedness(geCamera* camera, int32_t* out);
int32_t geGetCameraFrustumPlanes(geCamera* camera, float* out);  // 24 floats
// The box is minimum x, y, z then maximum x, y, z.
int32_t geTestBoxInView(geCamera* camera, const float* box, int32_t* fullyOutside, int32_t* fullyInside);

int32_t geSetCameraBackgroundColor(geCamera* camera, const float* rgb);
// Clamps the caller's triple to 0..1 (NaN becomes 0), then stores and forwards it.
int32_t geSetCameraAmbientColor(geCamera* camera, float* rgb);
int32_t geGetCameraAmbientColor(geCamera* camera, float* rgb);
// Each component 0.1..10 (kGeGammaOutOfRange otherwise).
int32_t geSetCameraGamma(geCamera* camera, float r, float g, float b);
// count red, green, blue triples: entry i = ((first + i) / 255) raised to 1 / gamma.
int32_t geBuildGammaRamp(const float* gamma, int32_t first, int32_t count, float* out);

struct geFullScreenMode {
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t videoMemory;
  int32_t tripleBuffering;
};
int32_t geSetCameraWindowed(geCamera* camera, int32_t deviceKind, int32_t videoMemory);
// Device type 1 is the first display device, 2 the second.
int32_t geSetCameraFullScreen(geCamera* camera, int32_t deviceType, int32_t deviceKind, const geFullScreenMode* mode);
int32_t geBeginCameraRendering(geCamera* camera, const geDisplayRect* rect, int32_t fill, int32_t clear);
int32_t geEndCameraRendering(geCamera* camera);
int32_t geClearCamera(geCamera* camera, const geDisplayRect* rect, int32_t first, int32_t second);
int32_t geShowCamera(geCamera* camera, const geDisplayRect* source, int32_t softwareCopy, const geDisplayRect* second);
int32_t geGetCameraVideoMemory(geCamera* camera, uint32_t* video, uint32_t* texture, uint32_t* localTexture);
