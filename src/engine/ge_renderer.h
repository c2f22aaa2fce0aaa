#pragma once
// Renderers: the drawing back ends (0 Direct3D, 1 the engine's software rasteriser) behind one
// thin front end. Every front-end operation checks its arguments, picks the back end by the
// renderer's type and forwards. A camera has at most one renderer of each type attached and one
// current renderer; drawing goes to the camera's current renderer, resources to the renderer the
// caller names.
#include <cstdint>

#include "engine/ge_display.h"

struct geCamera;
struct geLight;
struct geMaterial;
struct geTexture;
struct geObject;
struct geParticleSystem;
struct geLineList;
struct geTriangleList;

constexpr int32_t kGeDirect3dRenderer = 0;
constexpr int32_t kGeSoftwareRenderer = 1;

// A 32-bit word of a rendering context or a statistics block: an integer or a float.
union geRenderWord {
  int32_t i;
  float f;
};

// 32 words of drawing settings, applied with a flag mask; each flag selects its words:
//   0x1 words 0-2 perspective (off, run length, distance)   0x2 word 3 fill mode
//   0x8 word 5 texture filter     word 6 cell-tree flag (no flag)   0x20 word 7 fog mode
//   0x40 words 8-10 fog colour    0x80 word 11 fog start   0x100 word 12 fog end
//   0x200 word 13 fog density     0x400 word 14 shade mode 0x800 word 15 sub-pixel correction
//   0x1000 word 16 cull mode      0x2000 word 17 z-buffer state   0x8000 word 19 span-buffer mode
//   0x10000 word 20 span buffer by texture   0x20000 words 21-23 ambient colour
//   0x40000 word 24 dithering     0x80000 word 25   0x100000 word 26 per-mesh depth sort
//   0x200000 word 27 polygon tags 0x400000 word 31 wrapped textures   0x800000 word 28 w-buffer
// Words 4, 18, 29 and 30 are carried but read by neither back end.
struct geRenderingContext {
  geRenderWord word[32];
};

// Copies the words the flags select.
void geCopyRenderingContextWords(uint32_t flags, const geRenderingContext* from, geRenderingContext* to);

// 35 words: the back end's counters, words 4-6 the terrain's, word 7 reserved, word 23 the
// display's present time and word 24 its begin-and-clear time (floats, seconds).
struct geRenderStats {
  geRenderWord word[35];
};

// A back end as the front end sees it. The display half (geDisplayBackEnd) is what the camera's
// display drives; the rest is what the front end forwards. The defaults keep the settings they
// are given and draw nothing: each back end overrides what it does.
class geRendererBackEnd : public geDisplayBackEnd {
 public:
  explicit geRendererBackEnd(int32_t type);
  ~geRendererBackEnd() override = default;

  // Display side.
  int32_t Attach(geDisplay* display) override;
  int32_t ReleaseSurfaces() override { return 0; }
  int32_t RecreateSurfaces(const geDisplayRect& viewport) override;
  int32_t SetViewport(const geDisplayRect& viewport) override;
  int32_t SetCurrent(bool current) override;
  int32_t BeginFrame(const geDisplayFrame* frame) override;
  int32_t EndFrame() override { return 0; }
  int32_t Clear(const geDisplayRect* rect, int32_t first, int32_t second) override;
  int32_t SetBackgroundColor(float r, float g, float b, uint32_t packed) override;

  // Camera colours and transforms.
  virtual int32_t SetAmbientColor(const float* rgb);
  virtual int32_t SetAuxColor(const float* rgb);
  virtual int32_t UpdateCameraTransforms(int32_t viewChanged, int32_t projectionChanged);

  // Rendering state.
  virtual int32_t SetRenderingContext(uint32_t flags, geRenderingContext* context);
  virtual int32_t GetRenderingContext(geRenderingContext* out);
  virtual int32_t SetZBufferState(int32_t state);
  virtual int32_t SetAlpha(int32_t on);
  virtual int32_t Set2dMode(int32_t on);
  virtual int32_t SetSoftwareFlag(int32_t value);
  virtual int32_t SetLighting(int32_t on);
  virtual int32_t SetMaxNumMipmaps(int32_t count);
  virtual int32_t SetTextureDetail(int32_t detail);
  virtual int32_t ResetTextureManagement() { return 0; }
  virtual int32_t ResetWorldTransform() { return 0; }
  virtual int32_t SetPassFlag(int32_t flag);
  virtual int32_t BeginSortedPass() { return 0; }
  virtual int32_t EndSortedPass() { return 0; }

  // Resources; the flag of the adds is the Direct3D back end's.
  virtual int32_t AddObject(geObject* object, int32_t flag);
  virtual int32_t RemoveObject(geObject* object);
  virtual int32_t AddParticleSystem(geParticleSystem* system, int32_t flag);
  virtual int32_t RemoveParticleSystem(geParticleSystem* system);
  virtual int32_t AddLight(geLight* light);
  virtual int32_t RemoveLight(geLight* light);
  virtual int32_t AddTexture(geTexture* texture);
  virtual int32_t RemoveTexture(geTexture* texture);
  virtual int32_t AddMaterial(geMaterial* material, int32_t flag);
  virtual int32_t RemoveMaterial(geMaterial* material);

  // Drawing: an object and a particle system are updated, then drawn.
  virtual int32_t RenderObject(geObject* object);
  virtual int32_t RenderParticleSystem(geParticleSystem* system);
  virtual int32_t RenderLineList(geLineList* list);
  virtual int32_t RenderTriangleList(geTriangleList* list);

  virtual int32_t ResetStatistics();
  virtual int32_t GetStatistics(geRenderStats* out);
  virtual int32_t GetNumGraphicsDevices(int32_t* count) = 0;
  // `kinds` holds room for GetNumGraphicsDevices entries.
  virtual int32_t GetGraphicsDevices(int32_t* kinds) = 0;

  geDisplay* display = nullptr;
  geCamera* camera = nullptr;
  int32_t current = 0;
  geDisplayRect viewport{};
  geRenderingContext context{};
  geRenderStats statistics{};
  float background[3] = {0, 0, 0};
  uint32_t backgroundPacked = 0;
  float ambient[3] = {0, 0, 0};
  float aux[3] = {0, 0, 0};
  int32_t alpha = 0;
  int32_t mode2d = 1;
  int32_t softwareFlag = 0;
  int32_t lighting = 1;
  int32_t maxMipmaps = 0;
  int32_t textureDetail = 1;
  int32_t passFlag = 0;
};

struct geRenderer {
  int32_t type;
  geCamera* camera;
  int32_t option;  // 0 or 1 at creation; the camera's mode switches store the device kind
  geRendererBackEnd* backEnd;  // none for a type other than 0 and 1
};

// Renderer lifetime.
int32_t geCreateRenderer(int32_t type, int32_t option, geRenderer** out);
int32_t geDestroyRenderer(geRenderer* renderer);
int32_t geAttachRendererToCamera(geRenderer* renderer, geCamera* camera);
int32_t geSelectCameraRenderer(geCamera* camera, geRenderer* renderer);
int32_t geGetRendererNumGraphicsDevices(geRenderer* renderer, int32_t* count);
int32_t geGetRendererGraphicsDevices(geRenderer* renderer, int32_t* kinds);

// Rendering state (camera operations use its current renderer: kGeNoCurrentRenderer without).
int32_t geSetRenderingContext(geCamera* camera, uint32_t flags, geRenderingContext* context);
int32_t geGetRenderingContext(geCamera* camera, geRenderingContext* out);
int32_t geSetZBufferState(geCamera* camera, int32_t state);
int32_t geSetRendererAlpha(geCamera* camera, int32_t on);
int32_t geSetRenderer2dMode(geCamera* camera, int32_t on);
int32_t geSetSoftwareRendererFlag(geRenderer* renderer, int32_t value);
int32_t geSetRendererLighting(geRenderer* renderer, int32_t on);
int32_t geSetMaxNumMipmaps(geCamera* camera, int32_t count);
int32_t geSetTextureDetail(geCamera* camera, int32_t detail);
int32_t geResetTextureManagement(geCamera* camera);
int32_t geResetWorldTransform(geCamera* camera);
int32_t geSetCameraPassFlag(geCamera* camera);
int32_t geClearCameraPassFlag(geCamera* camera);
int32_t geBeginCameraSortedPass(geCamera* camera);
int32_t geEndCameraSortedPass(geCamera* camera);

// Resources.
int32_t geAddObjectToRenderer(geObject* object, int32_t flag, geRenderer* renderer);
int32_t geRemoveObjectFromRenderer(geObject* object, geRenderer* renderer);
int32_t geAddParticleSystemToRenderer(geParticleSystem* system, int32_t flag, geRenderer* renderer);
int32_t geRemoveParticleSystemFromRenderer(geParticleSystem* system, geRenderer* renderer);
int32_t geAddLightToRenderer(geLight* light, geRenderer* renderer);
int32_t geRemoveLightFromRenderer(geLight* light, geRenderer* renderer);
int32_t geAddTextureToRenderer(geTexture* texture, geRenderer* renderer);
int32_t geRemoveTextureFromRenderer(geTexture* texture, geRenderer* renderer);
int32_t geAddMaterialToRenderer(geMaterial* material, int32_t flag, geRenderer* renderer);
int32_t geRemoveMaterialFromRenderer(geMaterial* material, geRenderer* renderer);

// Drawing.
int32_t geRenderObject(geCamera* camera, geObject* object);
int32_t geRenderParticleSystem(geCamera* camera, geParticleSystem* system);
int32_t geRenderLineList(geCamera* camera, geLineList* list);
int32_t geRenderTriangleList(geCamera* camera, geTriangleList* list);

// Statistics.
int32_t geResetCameraStatistics(geCamera* camera);
int32_t geGetCameraStatistics(geCamera* camera, geRenderStats* out);
