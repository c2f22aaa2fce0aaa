#pragma once
// The Direct3D back end: a renderer that draws through the platform layer's 3D device
// (platform/device3d.h) into the display's render surface. Its context owns the device, the
// viewport and depth buffer, the texture formats chosen for the device, the three built-in
// materials (background, aux, particle) and the parts it keeps for every object, mesh, material,
// texture, light and particle system it was given. Parts survive the device: deactivation and a
// display change release every device object and activation makes them again.
//
// Settings given outside a frame wait in a pending rendering context for the next begin; the
// device is sent only values that differ from what it was last given (texture, material handle,
// alpha blending).
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/ge_renderer.h"
#include "engine/ut_alloc.h"
#include "engine/ut_list.h"
#include "engine/ge_texture_table.h"
#include "platform/device3d.h"

struct geDirect3dContext;
struct geDirect3dMaterialPart;
struct geMesh;
struct gePolygon;
struct geVertex;

// The device kinds: 0 Ramp emulation, 1 hardware, 2 RGB emulation, 3 MMX emulation.
constexpr int32_t kGeDeviceRamp = 0;
constexpr int32_t kGeDeviceHardware = 1;
constexpr int32_t kGeDeviceRgb = 2;
constexpr int32_t kGeDeviceMmx = 3;

// The back end's record of one light (in the light's renderer slot 0).
struct geDirect3dLightPart {
  geLight* light;
  geDirect3dContext* context;
  utListNode* node;  // on the context's light list
  int32_t enable;    // starts 1
  uint32_t deviceLight;  // the device's light while the device is active and lighting is on
};

// The back end's record of one texture (in the texture's renderer slot 0), shared by the material
// parts that use it, whichever Direct3D renderer they belong to (the texture table shares a
// texture among all its users): it names no renderer. Its wrapper belongs to the renderer the
// texture was added to.
struct geDirect3dTexturePart {
  geTexture* texture;
  geDirect3dMaterialPart* wrapper;  // the white material of geAddTextureToRenderer, or none
  int32_t wrapperAdds;              // geAddTextureToRenderer calls the wrapper stands for
  platform::Texture3d* textureInterface;
  platform::Texture3d* videoInterface;
  platform::Texture3d* deviceTexture;  // what drawing sets on stage 0
  int32_t refCount;
  int32_t deviceUse;
  int32_t hasAlpha;
};

// The back end's record of one material (in the material's renderer slot 0). It lives while a
// holder uses it: the caller that added the material to the renderer (until it removes it) and
// every mesh part whose mesh has it. The last holder to let go frees it; destroying the material
// frees it at once.
struct geDirect3dMaterialPart {
  geMaterial* material;
  geDirect3dContext* context;
  utListNode* node;  // on the context's material list
  int32_t deviceMaterial;  // the device has a material for it
  uint32_t handle;         // 0 without one
  int32_t videoMemory;     // the material's texture wants video memory
  geDirect3dTexturePart* texturePart;
  uint32_t alphaBits;
  int32_t added;     // added to the renderer by its caller
  int32_t meshUses;  // mesh parts holding it
};

struct geDirect3dObjectPart;

struct geDirect3dMeshPart {
  geDirect3dContext* context;
  geMesh* mesh;
  int32_t vertexCount, polygonCount, materialCount;
  geDirect3dMaterialPart** materialParts;        // one per mesh material
  geDirect3dMaterialPart** secondTextureParts;   // one per polygon
  geMaterial** secondTextureMaterials;           // the materials made for them
  geDirect3dObjectPart* objectPart;
  float renderMatrix[16];
  int32_t hasSecondTextures;
  int32_t hasAlphaTextures;
};

struct geDirect3dObjectPart {
  geObject* object;
  geDirect3dContext* context;
  utListNode* node;
  int32_t meshCount;
  geDirect3dMeshPart** meshParts;
  int32_t shadingModel;
  int32_t videoMemory;
  int32_t needsClipping;
  int32_t visible;
  int32_t capacity;  // a multiple of 4
};

struct geDirect3dParticlePart {
  geParticleSystem* system;
  geDirect3dContext* context;
  utListNode* node;
  int32_t particleCount;
  platform::Material3d rampMaterial;
  std::vector<uint8_t> quads;  // 128 bytes per particle, with the sort flag
  std::vector<uint8_t*> quadPointers;
  float up[3], right[3];
  geDirect3dMaterialPart* material;
};

// One translucent polygon held back by the sorted pass.
struct geDirect3dSortedItem {
  gePolygon* polygon;
  geVertex* vertices;
  geDirect3dMaterialPart* material;
  geDirect3dMeshPart* meshPart;
  uint32_t alphaBits;
  platform::Texture3d* texture;
  int32_t shadingModel;
  float depth;
  int32_t needsClipping;
};

// One device found by the enumeration.
struct geDirect3dDeviceRecord {
  int32_t present;
  platform::Device3dInfo info;
};

struct geDirect3dContext : geRendererBackEnd {
  geDirect3dContext();
  ~geDirect3dContext() override;

  // Display side.
  int32_t Attach(geDisplay* display) override;
  int32_t ReleaseSurfaces() override;
  int32_t RecreateSurfaces(const geDisplayRect& viewport) override;
  int32_t SetViewport(const geDisplayRect& viewport) override;
  int32_t SetCurrent(bool current) override;
  int32_t BeginFrame(const geDisplayFrame* frame) override;
  int32_t EndFrame() override;
  int32_t Clear(const geDisplayRect* rect, int32_t colour, int32_t depth) override;
  int32_t SetBackgroundColor(float r, float g, float b, uint32_t packed) override;

  int32_t SetAmbientColor(const float* rgb) override;
  int32_t SetAuxColor(const float* rgb) override;
  int32_t UpdateCameraTransforms(int32_t viewChanged, int32_t projectionChanged) override;
  int32_t SetRenderingContext(uint32_t flags, geRenderingContext* context) override;
  int32_t SetZBufferState(int32_t state) override;
  int32_t Set2dMode(int32_t on) override;
  int32_t SetLighting(int32_t on) override;
  int32_t SetMaxNumMipmaps(int32_t count) override;
  int32_t SetTextureDetail(int32_t detail) override;
  int32_t ResetTextureManagement() override;
  int32_t ResetWorldTransform() override;
  int32_t BeginSortedPass() override;
  int32_t EndSortedPass() override;

  int32_t AddObject(geObject* object, int32_t flag) override;
  int32_t RemoveObject(geObject* object) override;
  int32_t AddParticleSystem(geParticleSystem* system, int32_t flag) override;
  int32_t RemoveParticleSystem(geParticleSystem* system) override;
  int32_t AddLight(geLight* light) override;
  int32_t RemoveLight(geLight* light) override;
  int32_t AddTexture(geTexture* texture) override;
  int32_t RemoveTexture(geTexture* texture) override;
  int32_t AddMaterial(geMaterial* material, int32_t flag) override;
  int32_t RemoveMaterial(geMaterial* material) override;
  int32_t RenderObject(geObject* object) override;
  int32_t RenderParticleSystem(geParticleSystem* system) override;
  int32_t RenderLineList(geLineList* list) override;
  int32_t RenderTriangleList(geTriangleList* list) override;
  int32_t GetNumGraphicsDevices(int32_t* count) override;
  int32_t GetGraphicsDevices(int32_t* kinds) override;

  // The device and its surfaces.
  platform::VideoDevice* directDraw = nullptr;
  int32_t direct3d = 0;  // the device interface was obtained
  std::shared_ptr<platform::Surface> renderTarget;
  int32_t hardwareCount = 0, softwareCount = 0;
  int32_t rampPresent = 0, rgbPresent = 0, mmxPresent = 0;
  geDirect3dDeviceRecord devices[4]{};  // Ramp, RGB, MMX, hardware
  platform::Device3dInfo chosen;
  int32_t chosenValid = 0;
  int32_t hardwareChosen = 0;
  int32_t rampChosen = 0;
  std::unique_ptr<platform::Device3d> device;
  int32_t zBuffer = 0;
  geMaterial* backgroundMaterial = nullptr;
  geMaterial* auxMaterial = nullptr;
  geMaterial* particleMaterial = nullptr;
  int32_t viewportObject = 0;
  geDisplayRect viewportRect{};
  float viewWidth = 0, viewHeight = 0, viewLeft = 0, viewTop = 0;
  int32_t handedness = 0;
  int32_t displayFormat = 0;
  int32_t wBufferCapable = 0;
  platform::Texture3d* currentTexture = nullptr;
  uint32_t currentMaterial = 0;
  int32_t blendState = 0;
  float backgroundColour[3] = {1, 1, 1};
  float auxColour[3] = {0, 0, 0};
  int32_t opaqueFound = 0, alphaFound = 0;
  platform::PixelFormat opaqueFormat{}, alphaFormat{};
  int32_t opaqueClass = 0;
  geTextureSurfaceRequest request{};
  int32_t opaqueCode = 0, alphaCode = 0;
  int32_t tableFog = 0, squareOnly = 0;
  geRenderingContext pending{};
  uint32_t pendingFlags = 0;
  float fogScale = 1.0f / 700.0f;
  uint32_t ambientPacked = 0;
  utList* lights = nullptr;
  utList* engineLights = nullptr;  // the lights themselves, for the engine's object lighting
  utList* objects = nullptr;
  utList* materials = nullptr;
  utList* particleSystems = nullptr;
  int32_t sceneOpen = 0;
  std::vector<uint8_t> listBuffer;  // 65536 bytes
  int32_t collecting = 0;
  std::vector<geDirect3dSortedItem> collected;
  int32_t deviceActive = 0;
  int32_t currentFilter = 0;
};

int32_t geDirect3dCreateContext(geRendererBackEnd** out);
int32_t geDirect3dDestroyContext(geDirect3dContext* context);

// Device, surfaces and frame.
int32_t geDirect3dSetCamera(geDirect3dContext* context, geCamera* camera);
int32_t geDirect3dRecreateSurfaces(geDirect3dContext* context, platform::VideoDevice* directDraw,
                                   std::shared_ptr<platform::Surface> target, const geDisplayRect& viewport,
                                   int32_t kind);
int32_t geDirect3dReleaseSurfaces(geDirect3dContext* context);
int32_t geDirect3dActivate(geDirect3dContext* context, int32_t on);
int32_t geDirect3dBeginRendering(geDirect3dContext* context);
int32_t geDirect3dEndRendering(geDirect3dContext* context);
int32_t geDirect3dClearCamera(geDirect3dContext* context, const geDisplayRect* rect, int32_t colour, int32_t depth);
int32_t geDirect3dSetViewport(geDirect3dContext* context, const geDisplayRect& viewport);
// The format code (1..8) of a device pixel format and its size class (1..4); 0 when unsupported.
int32_t geDirect3dClassifyFormat(const platform::PixelFormat& format, int32_t* sizeClass);

// Rendering context and states.
int32_t geDirect3dUpdateRenderingContext(geDirect3dContext* context, uint32_t flags, geRenderingContext* given);
int32_t geDirect3dUpdateTextureFiltering(geDirect3dContext* context, int32_t mode);

// Light parts.
int32_t geDirect3dAddLight(geDirect3dContext* context, geLight* light);
int32_t geDirect3dRemoveLight(geLight* light);
int32_t geDirect3dUpdateLight(geLight* light);
int32_t geDirect3dEnableD3dLight(geLight* light, int32_t on);
int32_t geDirect3dRecreateLight(geDirect3dLightPart* part);
int32_t geDirect3dReleaseLight(geDirect3dLightPart* part);
int32_t geDirect3dSetRendererLighting(geDirect3dContext* context, int32_t on);

// Material and texture parts.
int32_t geDirect3dAddMaterial(geDirect3dContext* context, int32_t videoMemory, geMaterial* material);
// Frees the material's part whatever holds it (the material is going, or the context).
int32_t geDirect3dRemoveMaterial(geMaterial* material);
// Frees the part when no holder uses it any more.
int32_t geDirect3dReleaseUnheldMaterial(geDirect3dMaterialPart* part);
int32_t geDirect3dUpdateMaterial(geMaterial* material);
int32_t geDirect3dRecreateMaterial(geDirect3dMaterialPart* part);
int32_t geDirect3dReleaseMaterialObjects(geDirect3dMaterialPart* part);
int32_t geDirect3dAddTexture(geDirect3dContext* context, geTexture* texture);
int32_t geDirect3dRemoveTexture(geTexture* texture);
// Makes (or counts another use of) the device texture, as `context` asks for textures.
int32_t geDirect3dMakeTextureFromBitmap(geDirect3dContext* context, geDirect3dTexturePart* part,
                                        int32_t videoMemory);

// Object and mesh parts (slot 0): dropped with the object, following a mesh that geSwapMeshes
// moves to another object, dropped with a mesh destroyed on its own, told when a mesh's vertices
// changed. geDirect3dFollowMesh brings one mesh's part in line with the object it is now in: a
// mesh put into an object a renderer holds gets a part, a mesh taken out loses its part.
int32_t geDirect3dAddObject(geDirect3dContext* context, int32_t videoMemory, geObject* object);
int32_t geDirect3dRemoveObject(geObject* object);
int32_t geDirect3dMoveMeshPart(geMesh* mesh, geObject* object);
int32_t geDirect3dRemoveMeshPart(geMesh* mesh);
int32_t geDirect3dFollowMesh(geMesh* mesh);
int32_t geDirect3dUpdateMesh(geMesh* mesh);
int32_t geDirect3dRecreateMeshPart(geDirect3dMeshPart* part);
int32_t geDirect3dReleaseMeshPartMaterials(geDirect3dMeshPart* part);
int32_t geDirect3dPrepareObject(geDirect3dContext* context, geObject* object);
int32_t geDirect3dDrawObject(geDirect3dContext* context, geObject* object);

// Particle systems.
int32_t geDirect3dRemoveParticleSystem(geParticleSystem* system);
int32_t geDirect3dRecreateParticlePart(geDirect3dParticlePart* part);
void geDirect3dReleaseParticlePart(geDirect3dParticlePart* part);

// The shared vertex batch (tests read its size).
constexpr int32_t kGeDirect3dBatchVertices = 104;
// Each channel times 256, truncated and clamped to 0..255, as 0x00RRGGBB.
uint32_t geDirect3dPackColour(const float* rgb);
// A white material (colour and factors 1, opaque) around the texture, whose reference count it
// raises.
int32_t geDirect3dCreateWhiteMaterial(geTexture* texture, geMaterial** out);

// A record has one Direct3D part (its slot 0), so one Direct3D renderer holds it at a time: another
// refuses to add it (kGeAlreadyInitialized), an object using a material it holds included, and
// neither removes nor draws through it.
template <typename T>
bool geDirect3dHeldElsewhere(const T* part, const geDirect3dContext* context) {
  return part && part->context != context;
}

// A zeroed part record from the engine allocator, and its release.
template <typename T>
int32_t geDirect3dAllocPart(T** out) {
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(T), &block);
  if (result != 0) return result;
  *out = new (block) T{};
  return 0;
}
template <typename T>
void geDirect3dFreePart(T* part) {
  part->~T();
  utFree(part);
}

// Empties the shared vertex batch.
void geDirect3dClearBatch();
// The specular word of a screen vertex at depth w: with vertex fog its alpha byte carries the fog
// factor (end - w) / (end - start), 0 outside vertex fog.
uint32_t geDirect3dFogSpecular(const geDirect3dContext* context, float w);
