#pragma once
// The Direct3D back end's context as far as the engine has it: the rendering context it keeps
// (settings given outside a frame wait for the next frame's begin), its statistics, its lighting
// switch and the parts it keeps for the lights and materials it was given. The device itself
// (device, viewport, z-buffer, textures) is not there yet: the context stays inactive, so parts
// exist without device objects, as they do while a device is lost.
#include <cstdint>

#include "engine/ge_renderer.h"
#include "engine/ut_list.h"

struct geDirect3dContext;

// The back end's record of one light (in the light's renderer slot 0).
struct geDirect3dLightPart {
  geLight* light;
  geDirect3dContext* context;
  utListNode* node;  // on the context's light list
  int32_t enable;    // starts 1
  void* deviceLight;  // the device's light while the device is active and lighting is on
};

// The back end's record of one material (in the material's renderer slot 0).
struct geDirect3dMaterialPart {
  geMaterial* material;
  geDirect3dContext* context;
  utListNode* node;  // on the context's material list
  void* deviceMaterial;
  uint32_t handle;
  int32_t videoMemory;  // the material's texture wants video memory
  uint32_t alphaBits;
};

struct geDirect3dContext : geRendererBackEnd {
  geDirect3dContext();
  ~geDirect3dContext() override;

  int32_t BeginFrame(const geDisplayFrame* frame) override;
  int32_t EndFrame() override;
  int32_t SetRenderingContext(uint32_t flags, geRenderingContext* context) override;
  int32_t SetLighting(int32_t on) override;
  int32_t AddLight(geLight* light) override;
  int32_t RemoveLight(geLight* light) override;
  int32_t AddMaterial(geMaterial* material, int32_t flag) override;
  int32_t RemoveMaterial(geMaterial* material) override;
  int32_t GetNumGraphicsDevices(int32_t* count) override;
  int32_t GetGraphicsDevices(int32_t* kinds) override;

  utList* lights = nullptr;
  utList* materials = nullptr;
  geRenderingContext pending{};
  uint32_t pendingFlags = 0;
  int32_t sceneOpen = 0;
  int32_t deviceActive = 0;
  void* direct3d = nullptr;  // the device interfaces, none until a device exists
  void* deviceViewport = nullptr;
};

int32_t geDirect3dCreateContext(geRendererBackEnd** out);

// Light parts.
int32_t geDirect3dAddLight(geDirect3dContext* context, geLight* light);
int32_t geDirect3dRemoveLight(geLight* light);
int32_t geDirect3dUpdateLight(geLight* light);
int32_t geDirect3dEnableD3dLight(geLight* light, int32_t on);
int32_t geDirect3dRecreateLight(geDirect3dLightPart* part);
int32_t geDirect3dReleaseLight(geDirect3dLightPart* part);
int32_t geDirect3dSetRendererLighting(geDirect3dContext* context, int32_t on);

// Material parts.
int32_t geDirect3dAddMaterial(geDirect3dContext* context, int32_t videoMemory, geMaterial* material);
int32_t geDirect3dRemoveMaterial(geMaterial* material);
int32_t geDirect3dUpdateMaterial(geMaterial* material);

struct geMesh;

// Object and mesh parts (slot 0): dropped with the object, following a mesh that geSwapMeshes
// moves to another object, told when a mesh's vertices changed.
int32_t geDirect3dRemoveObject(geObject* object);
int32_t geDirect3dMoveMeshPart(geMesh* mesh, geObject* object);
int32_t geDirect3dUpdateMesh(geMesh* mesh);
