// The display's renderers: every drawable thing is registered with both of them, so that a switch
// between the two needs no reloading, and the terrain actor is drawn through the display camera.
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "korvan_scene/display.h"
#include "korvan_scene/terrain.h"
#include "shared_kernel/kernel.h"

namespace {

struct Renderers {
  geCamera* camera = nullptr;
  geRenderer* renderer[2] = {nullptr, nullptr};
  TERRAIN* terrain = nullptr;
};

Renderers& renderers() {
  static Renderers r;
  return r;
}

// The engine's text for a failed registration, logged once and then cleared.
void ReportEngineError() {
  const char* text = nullptr;
  if (geGetErrorText(&text) == kGeNoError && text && *text) KERNEL_LOG("Graphics Engine: " << text);
  geSetErrorText("");
}

template <typename Call>
int32_t EachRenderer(Call call) {
  for (geRenderer* renderer : renderers().renderer) {
    if (!renderer) continue;
    const int32_t result = call(renderer);
    if (result != kGeNoError) return result;
  }
  return kGeNoError;
}

int32_t Keep(int32_t keep) { return DISPLAY::GetSettings().force_texture_management ? 0 : keep; }

}  // namespace

geCamera* DISPLAY::GetCamera() { return renderers().camera; }

geRenderer* DISPLAY::GetRenderer(int index) { return index == 0 || index == 1 ? renderers().renderer[index] : nullptr; }

void DISPLAY::SetEngineCamera(geCamera* camera, geRenderer* direct3d, geRenderer* software) {
  renderers().camera = camera;
  renderers().renderer[0] = direct3d;
  renderers().renderer[1] = software;
}

bool DISPLAY::AddMaterialToRenderers(geMaterial* material, int32_t keep) {
  const int32_t flag = Keep(keep);
  if (EachRenderer([&](geRenderer* r) { return geAddMaterialToRenderer(material, flag, r); }) == kGeNoError)
    return true;
  ReportEngineError();
  return false;
}

bool DISPLAY::AddTextureToRenderers(geTexture* texture) {
  if (EachRenderer([&](geRenderer* r) { return geAddTextureToRenderer(texture, r); }) == kGeNoError) return true;
  ReportEngineError();
  return false;
}

bool DISPLAY::RemoveTextureFromRenderers(geTexture* texture) {
  return EachRenderer([&](geRenderer* r) { return geRemoveTextureFromRenderer(texture, r); }) == kGeNoError;
}

bool DISPLAY::RemoveMesh(geObject* mesh) {
  return EachRenderer([&](geRenderer* r) { return geRemoveObjectFromRenderer(mesh, r); }) == kGeNoError;
}

int32_t DISPLAY::AttachMesh(geObject* mesh, int32_t shading_model) {
  if (!mesh || !renderers().camera) return kGeNoError;
  int32_t result = geSetObjectShadingModel(mesh, shading_model);
  if (result != kGeNoError) {
    KERNEL_LOG("Couldn't add shading model to hierarchy");
    return result;
  }
  const int32_t flag = Keep(1);
  result = EachRenderer([&](geRenderer* r) { return geAddObjectToRenderer(mesh, flag, r); });
  if (result != kGeNoError) ReportEngineError();
  return result;
}

int32_t DISPLAY::DestroyMesh(geObject* mesh) {
  if (!mesh) return kGeNoError;
  RemoveMesh(mesh);
  return geDestroyObject(mesh);
}

void DISPLAY::SetTerrain(TERRAIN* terrain) { renderers().terrain = terrain; }

TERRAIN* DISPLAY::GetTerrain() { return renderers().terrain; }

int32_t DISPLAY::RenderTerrain(TERRAIN* terrain) {
  if (terrain && terrain->visible) terrain->Draw(renderers().camera);
  return 0;
}
