// Registration of drawable things with both renderers, the mesh cache and the drawing of actors
// and of the terrain.
#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_engine.h"
#include "engine/ge_mesh_merge.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ge_texture_font.h"
#include "korvan_scene/display.h"
#include "korvan_scene/display_state.h"
#include "korvan_scene/object.h"
#include "shared_kernel/kernel.h"

namespace {


// The force_texture_management setting overrides the caller's keep flag with 0 for objects,
// materials and particle systems. Fonts do not pass through here.
int32_t Keep(const DisplayState& s, int32_t keep) { return s.settings.force_texture_management ? 0 : keep; }

// The engine's text reported once, with the fall-back to software, and cleared.
void ReportEngineText() {
  // The pointer is replaced by an empty string if the engine supplies no text, and the text is
  // cleared after the report so that a later failure does not repeat it.
  const char* text = nullptr;
  geGetErrorText(&text);
  DISPLAY::ReportError(true, text ? text : "");
  geSetErrorText("");
}

// Runs `add` on each renderer in index order; the first failure's code. A Direct3D renderer
// without a graphics device never draws (software is used in its place), so it holds nothing.
template <typename F>
int32_t EachRenderer(F add) {
  DisplayState& s = DisplayStateOf();
  for (geRenderer* renderer : s.renderers) {
    // Index 0 is the Direct3D renderer. Additions and removals both come through this test, so
    // they skip the same renderers as long as direct3d_usable does not change in between.
    if (!renderer || (renderer == s.renderers[0] && !s.direct3d_usable)) continue;
    int32_t r = add(renderer);
    // Stopping here undoes nothing: if the second renderer fails, the first keeps what it was
    // given.
    if (r != kGeNoError) return r;
  }
  // Also the answer when every renderer was skipped, so success does not prove that any renderer
  // holds the item.
  return kGeNoError;
}

}  // namespace

// The engine's code is returned unchanged, so callers compare it with kGeNoError; the material and
// texture versions reduce it to a bool. A failure has already been reported by the time this
// returns.
int32_t DISPLAY::AddObjectToRenderers(geObject* object, int32_t keep) {
  const int32_t flag = Keep(DisplayStateOf(), keep);
  int32_t r = EachRenderer([&](geRenderer* renderer) { return geAddObjectToRenderer(object, flag, renderer); });
  if (r != kGeNoError) ReportEngineText();
  return r;
}

bool DISPLAY::AddMaterialToRenderers(geMaterial* material, int32_t keep) {
  const int32_t flag = Keep(DisplayStateOf(), keep);
  if (EachRenderer([&](geRenderer* renderer) { return geAddMaterialToRenderer(material, flag, renderer); }) ==
      kGeNoError)
    return true;
  ReportEngineText();
  return false;
}

bool DISPLAY::AddTextureToRenderers(geTexture* texture) {
  if (EachRenderer([&](geRenderer* renderer) { return geAddTextureToRenderer(texture, renderer); }) == kGeNoError)
    return true;
  ReportEngineText();
  return false;
}

bool DISPLAY::RemoveTextureFromRenderers(geTexture* texture) {
  // A failed removal is told only by the return value; unlike the additions of objects, materials
  // and textures, it does not go through ReportEngineText.
  return EachRenderer([&](geRenderer* renderer) { return geRemoveTextureFromRenderer(texture, renderer); }) ==
         kGeNoError;
}

bool DISPLAY::AddFontToRenderers(geFont* font, int32_t keep) {
  geFontInfo info{};
  // The font's material and texture are known only through this query, so a failure here leaves
  // the renderers untouched.
  if (geGetFontInfo(font, &info) != kGeNoError) return false;
  // The material, and the texture the text is drawn with: a renderer that holds only the material
  // has no texels of its own for the text's triangle lists.
  return EachRenderer([&](geRenderer* renderer) {
           const int32_t r = geAddMaterialToRenderer(info.material, keep, renderer);
           return r != kGeNoError ? r : geAddTextureToRenderer(info.texture, renderer);
         }) == kGeNoError;
}

bool DISPLAY::RemoveFontFromRenderers(geFont* font) {
  geFontInfo info{};
  if (geGetFontInfo(font, &info) != kGeNoError) return false;
  return EachRenderer([&](geRenderer* renderer) {
           // The reverse of the order in AddFontToRenderers. If the texture cannot be removed, the
           // material stays in that renderer and later renderers are not visited.
           const int32_t r = geRemoveTextureFromRenderer(info.texture, renderer);
           return r != kGeNoError ? r : geRemoveMaterialFromRenderer(info.material, renderer);
         }) == kGeNoError;
}

bool DISPLAY::AddParticleSystem(geParticleSystem* system, int32_t keep) {
  const int32_t flag = Keep(DisplayStateOf(), keep);
  return EachRenderer([&](geRenderer* renderer) { return geAddParticleSystemToRenderer(system, flag, renderer); }) ==
         kGeNoError;
}

bool DISPLAY::RemoveParticleSystem(geParticleSystem* system) {
  return EachRenderer([&](geRenderer* renderer) { return geRemoveParticleSystemFromRenderer(system, renderer); }) ==
         kGeNoError;
}

int32_t DISPLAY::AddMesh(geObject* object, int32_t shading_model, int32_t keep) {
  // The shading model is set before any renderer receives the object, and a failure here means it
  // is not registered at all.
  int32_t r = geSetObjectShadingModel(object, shading_model);
  if (r != kGeNoError) {
    KERNEL_LOG("Couldn't add shading model to hierarchy");
    return r;
  }
  return AddObjectToRenderers(object, keep);
}

int32_t DISPLAY::AttachMesh(geObject* object, int32_t shading_model) {
  // With no object or no camera nothing is attached, and the 0 returned does not tell this apart
  // from an attachment.
  if (!object || !DisplayStateOf().camera) return 0;
  return AddMesh(object, shading_model, 1);
}

bool DISPLAY::RemoveMesh(geObject* object) {
  // The missing camera is only logged; the removal still runs, since it works on the renderers and
  // not on the camera.
  if (!DisplayStateOf().camera)
    KERNEL_LOG("ASSERT FAILED: " << "_camera != 0" << " - "
                                 << "DISPLAY::Acquire() must be called to create the camera.");
  return EachRenderer([&](geRenderer* renderer) { return geRemoveObjectFromRenderer(object, renderer); }) ==
         kGeNoError;
}

int32_t DISPLAY::DestroyMesh(geObject* object) {
  if (!object) return 0;
  // The renderers must let go of the object before it is destroyed, or they would be left holding
  // a dead one. The removal's result is dropped, and the caller gets that of the destruction.
  RemoveMesh(object);
  return geDestroyObject(object);
}

// The first request for a name reads, optimizes, caches and registers the mesh; later requests
// skip the file and go straight to the copy.
geObject* DISPLAY::LoadMeshInstance(const char* name) {
  DisplayState& s = DisplayStateOf();
  if (!name) return nullptr;
  auto found = s.mesh_cache.find(name);
  if (found == s.mesh_cache.end()) {
    geObject* mesh = nullptr;
    if (geReadAssetFile(&mesh, name) != kGeNoError || !mesh) return nullptr;
    geOptimizeObject(mesh);
    float box[6];
    // The box is not used afterwards; only the result matters. A mesh without one is destroyed
    // before it reaches the cache, so the next request reads the file again.
    if (geGetObjectBoundingBox(mesh, box) != kGeNoError) {
      geDestroyObject(mesh);
      return nullptr;
    }
    found = s.mesh_cache.emplace(name, mesh).first;
    if (geSetObjectShadingModel(mesh, 2) != kGeNoError) {
      KERNEL_LOG("Couldn't add shading model to hierarchy");
      return nullptr;
    }
    if (AddObjectToRenderers(mesh, 1) != kGeNoError) return nullptr;
  }
  geObject* copy = nullptr;
  // The caller receives a copy and the original stays in mesh_cache as the source for later ones,
  // so DestroyMesh on the copy does not take the cached object away.
  if (geCopyObject(found->second, &copy) != kGeNoError) return nullptr;
  return copy;
}

int32_t DISPLAY::RenderActor(ACTOR* actor) {
  DisplayState& s = DisplayStateOf();
  // A missing, hidden or meshless actor counts as drawn: 0 means no failure, not that something
  // appeared.
  if (!actor || !actor->IsVisible()) return 0;
  geObject* mesh = actor->GetRootMesh();
  if (!mesh) return 0;
  if (actor->translucent) geSetObjectAlpha(mesh, 0.5f);
  // The pose is brought up to date before anything is rendered. Hidden actors return earlier, so
  // their animation is not updated from here.
  actor->UpdateAnimation();
  // The shadow needs both the actor's own object and the video setting. Its render result is
  // ignored, so only the mesh can make this method return 1.
  if (actor->shadow && s.video.shadows) geRenderObject(s.camera, actor->shadow);
  if (!actor->shadow_only && geRenderObject(s.camera, mesh) != kGeNoError) return 1;
  return 0;
}

int32_t DISPLAY::RenderTerrain(TERRAIN* terrain) {
  DisplayState& s = DisplayStateOf();
  if (!terrain || !s.terrain_hooks.draw) return 0;
  // The visibility hook is optional: without it the terrain is always drawn, while without the
  // draw hook nothing is.
  if (s.terrain_hooks.visible && !s.terrain_hooks.visible(terrain)) return 0;
  s.terrain_hooks.draw(terrain, s.camera);
  return 0;
}
