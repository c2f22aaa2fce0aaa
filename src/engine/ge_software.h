#pragma once
// The software back end: its context (settings, the frame it draws into, its depth buffer and
// statistics) and the parts it keeps for objects, materials, textures, lights and particle
// systems. Polygons go to the rasteriser of engine/ge_raster.h.
#include <cstdint>
#include <vector>

#include "engine/ge_cpu.h"
#include "engine/ge_math.h"
#include "engine/ge_raster.h"
#include "engine/ge_renderer.h"

struct geMesh;
struct utList;

struct geSoftwareContext : public geRendererBackEnd {
  geSoftwareContext();
  ~geSoftwareContext() override;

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
  int32_t CopyPixels(const uint8_t* render, int32_t renderPitch, const geDisplayRect& source, uint8_t* primary,
                     int32_t primaryPitch, const geDisplayRect& destination, const geDisplayRect* second) override;

  int32_t SetAmbientColor(const float* rgb) override;
  int32_t SetRenderingContext(uint32_t flags, geRenderingContext* context) override;
  int32_t SetAlpha(int32_t on) override;
  int32_t SetTextureDetail(int32_t detail) override;
  int32_t SetPassFlag(int32_t flag) override;
  int32_t ResetStatistics() override;
  int32_t GetStatistics(geRenderStats* out) override;

  int32_t AddObject(geObject* object, int32_t flag) override;
  int32_t RemoveObject(geObject* object) override;
  int32_t AddLight(geLight* light) override;
  int32_t RemoveLight(geLight* light) override;
  int32_t AddTexture(geTexture* texture) override;
  int32_t RemoveTexture(geTexture* texture) override;
  int32_t AddMaterial(geMaterial* material, int32_t flag) override;
  int32_t RemoveMaterial(geMaterial* material) override;
  int32_t RenderObject(geObject* object) override;
  int32_t RenderLineList(geLineList* list) override;
  int32_t RenderTriangleList(geTriangleList* list) override;
  int32_t AddParticleSystem(geParticleSystem* system, int32_t flag) override;
  int32_t RemoveParticleSystem(geParticleSystem* system) override;
  int32_t RenderParticleSystem(geParticleSystem* system) override;

  int32_t GetNumGraphicsDevices(int32_t* count) override;
  int32_t GetGraphicsDevices(int32_t* kinds) override;

  // Binds to a viewport and display format (what attaching and resizing do).
  int32_t Bind(const geDisplayRect& viewport, int32_t format, int32_t videoMemory);
  // Derives the view scale and, while current, (re)makes the depth buffer.
  int32_t ApplyViewport();
  // Begins a frame into caller memory (the display's locked render surface, or a test's buffer).
  int32_t Begin(uint8_t* pixels, int32_t pitch);

  int32_t videoMemory = 0;
  geVector cameraPosition{};
  float viewWidth = 0, viewHeight = 0, viewLeft = 0, viewTop = 0;
  int32_t handedness = 0;
  float ambientColour[3] = {0, 0, 0};
  uint32_t ambientPacked = 0;
  int32_t lightingSwitch[2] = {1, 0};
  int32_t displayFormat = 0;
  uint32_t fogPacked = 0;
  float fogScale = 0;
  float inversePerspectiveDistance = 0;
  int32_t meshSortDirection = 0;
  int32_t spanBufferActive = 0;
  geSpanBuffer* spanBuffer = nullptr;
  utList* lights = nullptr;
  utList* objects = nullptr;
  utList* materials = nullptr;
  utList* particleSystems = nullptr;
  int32_t textureCount = 0;
  geSoftwareTexture* textures = nullptr;
  int32_t meshTotal = 0;
  std::vector<uint8_t> scratch;
  std::vector<void*> sortPointers;
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  std::vector<uint32_t> depthBuffer;
  int32_t depthBitsPerPixel = 32;
  int32_t depthBytesPerPixel = 4;
  int32_t depthPitch = 0;
  int32_t depthTag = 255;
  int32_t tagCountdown = 255;
  int32_t depthMode = 0;
  float nearDistance = 0, farDistance = 0, halfSize = 0;
  float depthA = 0, depthB = 0;
  geCpuInfo cpu{};
  int32_t pretouchMode = 2;
  int32_t pretouch = 0;
  geSpanRoutine spanRoutine = nullptr;
  gePolygonRoutine polygonRoutine = nullptr;
  uint16_t flatColour = 0;
};

int32_t geSoftwareCreateContext(geRendererBackEnd** out);

// Advances the engine's polygon frame stamp (also the visibility pass's geNextFrameStamp).
uint32_t geSoftwareFrameStamp();

// The back end's part of a material or light (slot 1): updated after a change of the record.
int32_t geSoftwareUpdateMaterial(geMaterial* material);
int32_t geSoftwareRemoveMaterial(geMaterial* material);
int32_t geSoftwareRemoveLight(geLight* light);
int32_t geSoftwareUpdateLight(geLight* light);
int32_t geSoftwareEnableLight(geLight* light, int32_t on);

// The back end's part of an object (slot 1) and of its meshes: dropped with the object, following
// a mesh that geSwapMeshes moves to another object, and dropped with a mesh destroyed on its own.
// geSoftwareFollowMesh brings one mesh's part in line with the object it is now in: a mesh put
// into an object a renderer holds gets a part, a mesh taken out loses its part.
int32_t geSoftwareRemoveObject(geObject* object);
int32_t geSoftwareMoveMeshPart(geMesh* mesh, geObject* object);
int32_t geSoftwareRemoveMeshPart(geMesh* mesh);
int32_t geSoftwareFollowMesh(geMesh* mesh);
// Drops a particle system's part (its destruction).
int32_t geSoftwareRemoveParticleSystem(geParticleSystem* system);
