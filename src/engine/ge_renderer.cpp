/*
 * Implements a thin front end that routes rendering calls to a back end object, plus the default
 * behaviour which back ends inherit. Calls that take a camera go through OnCurrent to the back end
 * of its current renderer, while calls that take a renderer go through OnRenderer to that
 * renderer's own back end. The expected order is create, attach to a camera, then select;
 * selecting fails unless the renderer is already attached to that camera. Renderer, camera and
 * display are linked by raw pointers, so destruction unhooks the camera before the back end is
 * freed. Status codes are passed back unchanged, and several type-specific settings succeed
 * without effect on the other type.
 */
#include "engine/ge_renderer.h"

#include <new>

#include "engine/ge_camera.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_errors.h"
#include "engine/ge_software.h"
#include "engine/ge_terrain.h"
#include "engine/ut_alloc.h"

namespace {

// One flag bit and the run of context words it selects: count words starting at index first.
struct FlagWords {
  uint32_t flag;
  int first;
  int count;
};
// Words 4, 6, 18, 29 and 30 have no entry, so a flagged copy never changes them. Bits 0x4, 0x10
// and 0x4000 have none either and are ignored. The order is not fully regular: 0x400000 selects
// word 31 and 0x800000 selects word 28, so a word index cannot be computed from the bit position.
constexpr FlagWords kFlagWords[] = {
    {0x1, 0, 3},       {0x2, 3, 1},       {0x8, 5, 1},        {0x20, 7, 1},       {0x40, 8, 3},
    {0x80, 11, 1},     {0x100, 12, 1},    {0x200, 13, 1},     {0x400, 14, 1},     {0x800, 15, 1},
    {0x1000, 16, 1},   {0x2000, 17, 1},   {0x8000, 19, 1},    {0x10000, 20, 1},   {0x20000, 21, 3},
    {0x40000, 24, 1},  {0x80000, 25, 1},  {0x100000, 26, 1},  {0x200000, 27, 1},  {0x400000, 31, 1},
    {0x800000, 28, 1},
};

// The camera's current back end, or the code the operation answers without one.
int32_t CurrentBackEnd(geCamera* camera, geRendererBackEnd** out) {
  // The checks run from the outside in, so the code tells the caller which link is absent: camera,
  // current renderer or back end. The first two returns leave *out unwritten.
  if (!camera) return kGeNullPtrParam;
  if (!camera->current) return kGeNoCurrentRenderer;
  *out = camera->current->backEnd;
  return *out ? kGeNoError : kGeUnimplemented;
}

// Forwards to the camera's current back end.
template <typename Call>
int32_t OnCurrent(geCamera* camera, Call call) {
  geRendererBackEnd* back_end = nullptr;
  int32_t result = CurrentBackEnd(camera, &back_end);
  // The call runs only when a back end was found, so the lambdas passed in can use their pointer
  // without testing it.
  return result == kGeNoError ? call(back_end) : result;
}

// Forwards to a named renderer's back end.
template <typename Call>
int32_t OnRenderer(geRenderer* renderer, Call call) {
  if (!renderer) return kGeNullPtrParam;
  // A renderer created with a type other than the two known ones has no back end and ends here.
  if (!renderer->backEnd) return kGeUnimplemented;
  return call(renderer->backEnd);
}

// Folds a null camera and a camera without a display into one null result. The display pointer is
// read only when hasDisplay is set.
geDisplay* CameraDisplay(geCamera* camera) { return camera && camera->hasDisplay ? camera->display : nullptr; }

}  // namespace

// Words outside the selected runs keep their value in the target, so settings can be changed
// piecemeal. For example, flags 0x42 match the entries {0x2, 3, 1} and {0x40, 8, 3}, which copies
// word 3 and words 8 to 10.
void geCopyRenderingContextWords(uint32_t flags, const geRenderingContext* from, geRenderingContext* to) {
  for (const FlagWords& f : kFlagWords)
    if (flags & f.flag)
      for (int i = f.first; i < f.first + f.count; ++i) to->word[i] = from->word[i];
}

// The defaults of a back end: it keeps what it is given and draws nothing.
geRendererBackEnd::geRendererBackEnd(int32_t type) : geDisplayBackEnd(type) {}

// The camera is taken from the display, not from the renderer. Passing null clears both links.
int32_t geRendererBackEnd::Attach(geDisplay* d) {
  display = d;
  camera = d ? d->camera : nullptr;
  return kGeNoError;
}

int32_t geRendererBackEnd::RecreateSurfaces(const geDisplayRect& v) {
  viewport = v;
  return kGeNoError;
}

int32_t geRendererBackEnd::SetViewport(const geDisplayRect& v) {
  viewport = v;
  return kGeNoError;
}

int32_t geRendererBackEnd::SetCurrent(bool on) {
  // Stored as exactly 0 or 1.
  current = on ? 1 : 0;
  return kGeNoError;
}

int32_t geRendererBackEnd::BeginFrame(const geDisplayFrame*) { return kGeNoError; }
int32_t geRendererBackEnd::Clear(const geDisplayRect*, int32_t, int32_t) { return kGeNoError; }

int32_t geRendererBackEnd::SetBackgroundColor(float r, float g, float b, uint32_t packed) {
  background[0] = r;
  background[1] = g;
  background[2] = b;
  backgroundPacked = packed;
  return kGeNoError;
}

// Reads three floats with no null check, so the caller must pass a full triple, as
// geAttachRendererToCamera does with the camera's own arrays.
int32_t geRendererBackEnd::SetAmbientColor(const float* rgb) {
  for (int i = 0; i < 3; ++i) ambient[i] = rgb[i];
  return kGeNoError;
}

int32_t geRendererBackEnd::SetAuxColor(const float* rgb) {
  for (int i = 0; i < 3; ++i) aux[i] = rgb[i];
  return kGeNoError;
}

int32_t geRendererBackEnd::UpdateCameraTransforms(int32_t, int32_t) { return kGeNoError; }

// Merges the selected words into the stored context, whereas GetRenderingContext hands back all 32
// words, including those no flag can select.
int32_t geRendererBackEnd::SetRenderingContext(uint32_t flags, geRenderingContext* from) {
  geCopyRenderingContextWords(flags, from, &context);
  return kGeNoError;
}

int32_t geRendererBackEnd::GetRenderingContext(geRenderingContext* out) {
  *out = context;
  return kGeNoError;
}

int32_t geRendererBackEnd::SetZBufferState(int32_t state) {
  // This is the same word that flag 0x2000 selects in SetRenderingContext, so whichever of the two
  // calls comes last wins.
  context.word[17].i = state;
  return kGeNoError;
}

int32_t geRendererBackEnd::SetAlpha(int32_t on) {
  alpha = on;
  return kGeNoError;
}

int32_t geRendererBackEnd::Set2dMode(int32_t on) {
  mode2d = on;
  return kGeNoError;
}

int32_t geRendererBackEnd::SetSoftwareFlag(int32_t value) {
  softwareFlag = value;
  return kGeNoError;
}

int32_t geRendererBackEnd::SetLighting(int32_t on) {
  lighting = on;
  return kGeNoError;
}

int32_t geRendererBackEnd::SetMaxNumMipmaps(int32_t count) {
  maxMipmaps = count;
  return kGeNoError;
}

int32_t geRendererBackEnd::SetTextureDetail(int32_t detail) {
  textureDetail = detail;
  return kGeNoError;
}

int32_t geRendererBackEnd::SetPassFlag(int32_t flag) {
  passFlag = flag;
  return kGeNoError;
}

// Objects, particle systems, lists and the parts of lights, textures and materials belong to the
// back ends that draw them; a back end without them refuses.
int32_t geRendererBackEnd::AddObject(geObject*, int32_t) { return kGeUnimplemented; }
int32_t geRendererBackEnd::RemoveObject(geObject*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::AddParticleSystem(geParticleSystem*, int32_t) { return kGeUnimplemented; }
int32_t geRendererBackEnd::RemoveParticleSystem(geParticleSystem*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::AddLight(geLight*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::RemoveLight(geLight*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::AddTexture(geTexture*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::RemoveTexture(geTexture*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::AddMaterial(geMaterial*, int32_t) { return kGeUnimplemented; }
int32_t geRendererBackEnd::RemoveMaterial(geMaterial*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::RenderObject(geObject*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::RenderParticleSystem(geParticleSystem*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::RenderLineList(geLineList*) { return kGeUnimplemented; }
int32_t geRendererBackEnd::RenderTriangleList(geTriangleList*) { return kGeUnimplemented; }

int32_t geRendererBackEnd::ResetStatistics() {
  // Value-initialising the block sets all 35 words to zero.
  statistics = geRenderStats{};
  return kGeNoError;
}

int32_t geRendererBackEnd::GetStatistics(geRenderStats* out) {
  *out = statistics;
  return kGeNoError;
}

// Builds the back end first and the renderer around it. *out is written only on success. An
// unknown type is not an error here: it yields a renderer with a null back end, which later
// forwarding calls answer with kGeUnimplemented.
int32_t geCreateRenderer(int32_t type, int32_t option, geRenderer** out) {
  if (!out) return kGeNullPtrParam;
  // The range check applies to every type; the next line then narrows the software renderer to
  // option 0.
  if (option < 0 || option > 1) return kGeUnimplemented;
  if (type == kGeSoftwareRenderer && option != 0) return kGeRendererOptionUnsupported;
  geRendererBackEnd* back_end = nullptr;
  int32_t result = kGeNoError;
  if (type == kGeDirect3dRenderer)
    result = geDirect3dCreateContext(&back_end);
  else if (type == kGeSoftwareRenderer)
    result = geSoftwareCreateContext(&back_end);
  if (result != kGeNoError) return result;
  void* block = nullptr;
  // The back end already exists at this point and nothing else owns it, so a failed allocation
  // must delete it. For an unknown type the pointer is null and the delete does nothing.
  if ((result = utAlloc(sizeof(geRenderer), &block)) != kGeNoError) {
    delete back_end;
    return result;
  }
  *out = new (block) geRenderer{type, nullptr, option, back_end};
  return kGeNoError;
}

// Frees the renderer together with the back end it owns. Any pointer to either is dangling
// afterwards.
int32_t geDestroyRenderer(geRenderer* renderer) {
  if (!renderer) return kGeNullPtrParam;
  if (geCamera* camera = renderer->camera) {
    // The detach is handed the back end, so it has to happen before the delete below.
    if (geDisplay* display = CameraDisplay(camera); display && renderer->backEnd)
      geDetachDisplayRenderer(renderer->backEnd, display);
    // The camera must not keep drawing through a renderer that is gone.
    if (camera->current == renderer) camera->current = nullptr;
  }
  renderer->camera = nullptr;
  delete renderer->backEnd;
  // The block came from utAlloc, so it goes back through utFree. No destructor call is needed,
  // because geRenderer holds just integers and raw pointers.
  return utFree(renderer);
}

// Links the renderer to the camera but does not make it current; geSelectCameraRenderer does that.
int32_t geAttachRendererToCamera(geRenderer* renderer, geCamera* camera) {
  if (!renderer || !camera) return kGeNullPtrParam;
  // Without a display or a back end there is nothing to hook up, so just the link below is
  // recorded.
  if (geDisplay* display = CameraDisplay(camera); display && renderer->backEnd) {
    int32_t result = geAttachDisplayRenderer(renderer->backEnd, display);
    if (result != kGeNoError) return result;
    // The auxiliary colour goes to the Direct3D back end alone, while the ambient colour on the
    // next step goes to either type. For the software type the test stops at the type comparison
    // and result keeps its success value.
    if (renderer->type == kGeDirect3dRenderer && (result = renderer->backEnd->SetAuxColor(camera->aux)) != kGeNoError)
      return result;
    if ((result = renderer->backEnd->SetAmbientColor(camera->ambient)) != kGeNoError) return result;
  }
  renderer->camera = camera;
  return kGeNoError;
}

int32_t geSelectCameraRenderer(geCamera* camera, geRenderer* renderer) {
  if (!camera || !renderer) return kGeNullPtrParam;
  // The renderer must have been attached to this very camera first; being attached to another
  // camera is refused too.
  if (renderer->camera != camera) return kGeNotInitialized;
  if (geDisplay* display = CameraDisplay(camera); display && renderer->backEnd) {
    // The display switches first, so if it refuses, the camera keeps its previous current
    // renderer.
    int32_t result = geSelectDisplayRenderer(display, renderer->backEnd);
    if (result != kGeNoError) return result;
  }
  // Rebuilding view and projection tells the previously current renderer of both.
  geSetCameraOrientation(camera, &camera->position, &camera->direction, &camera->up);
  geSetCameraAspect(camera, camera->hAspect, camera->vAspect);
  // From here on, camera-based state and draw calls reach the new renderer's back end.
  camera->current = renderer;
  return kGeNoError;
}

int32_t geGetRendererNumGraphicsDevices(geRenderer* renderer, int32_t* count) {
  if (!renderer || !count) return kGeNullPtrParam;
  // Needs an attached camera even though the query itself goes to the renderer's back end.
  if (!renderer->camera) return kGeNotInitialized;
  return OnRenderer(renderer, [count](geRendererBackEnd* b) { return b->GetNumGraphicsDevices(count); });
}

// The caller must size the array from geGetRendererNumGraphicsDevices beforehand, since no
// capacity is passed.
int32_t geGetRendererGraphicsDevices(geRenderer* renderer, int32_t* kinds) {
  if (!renderer || !kinds) return kGeNullPtrParam;
  if (!renderer->camera) return kGeNotInitialized;
  return OnRenderer(renderer, [kinds](geRendererBackEnd* b) { return b->GetGraphicsDevices(kinds); });
}

int32_t geSetRenderingContext(geCamera* camera, uint32_t flags, geRenderingContext* context) {
  if (!camera || !context) return kGeNullPtrParam;
  if (!camera->current) return kGeNoError;  // nothing to apply it to
  return OnCurrent(camera, [=](geRendererBackEnd* b) { return b->SetRenderingContext(flags, context); });
}

int32_t geGetRenderingContext(geCamera* camera, geRenderingContext* out) {
  if (!camera || !out) return kGeNullPtrParam;
  // Reports success but leaves out untouched, so a caller cannot take kGeNoError as proof that it
  // was filled. Most other camera calls answer kGeNoCurrentRenderer in this state.
  if (!camera->current) return kGeNoError;
  return OnCurrent(camera, [out](geRendererBackEnd* b) { return b->GetRenderingContext(out); });
}

int32_t geSetZBufferState(geCamera* camera, int32_t state) {
  return OnCurrent(camera, [state](geRendererBackEnd* b) { return b->SetZBufferState(state); });
}

int32_t geSetRendererAlpha(geCamera* camera, int32_t on) {
  return OnCurrent(camera, [on](geRendererBackEnd* b) {
    // On a Direct3D back end the setting is dropped and success is returned, so callers need not
    // check the renderer type first. The other type-filtered calls follow the same pattern.
    return b->Type() == kGeSoftwareRenderer ? b->SetAlpha(on) : kGeNoError;
  });
}

int32_t geSetRenderer2dMode(geCamera* camera, int32_t on) {
  return OnCurrent(camera, [on](geRendererBackEnd* b) {
    return b->Type() == kGeDirect3dRenderer ? b->Set2dMode(on) : kGeNoError;
  });
}

// Takes a renderer rather than a camera, so it works before the renderer is attached or selected.
int32_t geSetSoftwareRendererFlag(geRenderer* renderer, int32_t value) {
  return OnRenderer(renderer, [value](geRendererBackEnd* b) {
    return b->Type() == kGeSoftwareRenderer ? b->SetSoftwareFlag(value) : kGeNoError;
  });
}

int32_t geSetRendererLighting(geRenderer* renderer, int32_t on) {
  return OnRenderer(renderer, [on](geRendererBackEnd* b) {
    return b->Type() == kGeDirect3dRenderer ? b->SetLighting(on) : kGeNoError;
  });
}

int32_t geSetMaxNumMipmaps(geCamera* camera, int32_t count) {
  return OnCurrent(camera, [count](geRendererBackEnd* b) {
    return b->Type() == kGeDirect3dRenderer ? b->SetMaxNumMipmaps(count) : kGeNoError;
  });
}

int32_t geSetTextureDetail(geCamera* camera, int32_t detail) {
  // Not filtered by type: both kinds of back end receive the detail value.
  return OnCurrent(camera, [detail](geRendererBackEnd* b) { return b->SetTextureDetail(detail); });
}

int32_t geResetTextureManagement(geCamera* camera) {
  return OnCurrent(camera, [](geRendererBackEnd* b) {
    return b->Type() == kGeDirect3dRenderer ? b->ResetTextureManagement() : kGeNoError;
  });
}

int32_t geResetWorldTransform(geCamera* camera) {
  return OnCurrent(camera, [](geRendererBackEnd* b) {
    return b->Type() == kGeDirect3dRenderer ? b->ResetWorldTransform() : kGeNoError;
  });
}

int32_t geSetCameraPassFlag(geCamera* camera) {
  return OnCurrent(camera, [camera](geRendererBackEnd* b) {
    // Set inside the lambda, so a camera without a usable back end keeps its old flag. It is
    // written before forwarding and stays set even if the back end then returns an error.
    camera->passFlag = 1;
    return b->SetPassFlag(1);
  });
}

int32_t geClearCameraPassFlag(geCamera* camera) {
  return OnCurrent(camera, [camera](geRendererBackEnd* b) {
    camera->passFlag = 0;
    return b->SetPassFlag(0);
  });
}

int32_t geBeginCameraSortedPass(geCamera* camera) {
  return OnCurrent(camera, [camera](geRendererBackEnd* b) {
    // The camera's flag is cleared for both renderer types, although just Direct3D is told about
    // the sorted pass. SetPassFlag is not called here, so this function does not itself update the
    // back end's own copy.
    camera->passFlag = 0;
    return b->Type() == kGeDirect3dRenderer ? b->BeginSortedPass() : kGeNoError;
  });
}

int32_t geEndCameraSortedPass(geCamera* camera) {
  return OnCurrent(camera, [camera](geRendererBackEnd* b) {
    camera->passFlag = 0;
    return b->Type() == kGeDirect3dRenderer ? b->EndSortedPass() : kGeNoError;
  });
}

int32_t geAddObjectToRenderer(geObject* object, int32_t flag, geRenderer* renderer) {
  // The resource is tested before the renderer, and a null in either gives the same code.
  if (!object) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) { return b->AddObject(object, flag); });
}

int32_t geRemoveObjectFromRenderer(geObject* object, geRenderer* renderer) {
  if (!object) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) { return b->RemoveObject(object); });
}

int32_t geAddParticleSystemToRenderer(geParticleSystem* system, int32_t flag, geRenderer* renderer) {
  if (!system) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) { return b->AddParticleSystem(system, flag); });
}

int32_t geRemoveParticleSystemFromRenderer(geParticleSystem* system, geRenderer* renderer) {
  if (!system) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) { return b->RemoveParticleSystem(system); });
}

int32_t geAddLightToRenderer(geLight* light, geRenderer* renderer) {
  if (!light) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) { return b->AddLight(light); });
}

int32_t geRemoveLightFromRenderer(geLight* light, geRenderer* renderer) {
  if (!light) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) { return b->RemoveLight(light); });
}

int32_t geAddTextureToRenderer(geTexture* texture, geRenderer* renderer) {
  if (!texture) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) { return b->AddTexture(texture); });
}

int32_t geRemoveTextureFromRenderer(geTexture* texture, geRenderer* renderer) {
  if (!texture) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) { return b->RemoveTexture(texture); });
}

int32_t geAddMaterialToRenderer(geMaterial* material, int32_t flag, geRenderer* renderer) {
  if (!material) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) {
    // A software renderer accepts the call without being told of the material, so the result is
    // success rather than the kGeUnimplemented of the base class default.
    return b->Type() == kGeDirect3dRenderer ? b->AddMaterial(material, flag) : kGeNoError;
  });
}

int32_t geRemoveMaterialFromRenderer(geMaterial* material, geRenderer* renderer) {
  if (!material) return kGeNullPtrParam;
  return OnRenderer(renderer, [=](geRendererBackEnd* b) {
    return b->Type() == kGeDirect3dRenderer ? b->RemoveMaterial(material) : kGeNoError;
  });
}

int32_t geRenderObject(geCamera* camera, geObject* object) {
  if (!object) return kGeNullPtrParam;
  // Unlike the add and remove calls, drawing takes no renderer and follows whichever one is
  // current for the camera.
  return OnCurrent(camera, [object](geRendererBackEnd* b) { return b->RenderObject(object); });
}

int32_t geRenderParticleSystem(geCamera* camera, geParticleSystem* system) {
  if (!system) return kGeNullPtrParam;
  return OnCurrent(camera, [system](geRendererBackEnd* b) { return b->RenderParticleSystem(system); });
}

int32_t geRenderLineList(geCamera* camera, geLineList* list) {
  if (!list) return kGeNullPtrParam;
  return OnCurrent(camera, [list](geRendererBackEnd* b) { return b->RenderLineList(list); });
}

int32_t geRenderTriangleList(geCamera* camera, geTriangleList* list) {
  if (!list) return kGeNullPtrParam;
  return OnCurrent(camera, [list](geRendererBackEnd* b) { return b->RenderTriangleList(list); });
}

int32_t geResetCameraStatistics(geCamera* camera) {
  return OnCurrent(camera, [camera](geRendererBackEnd* b) {
    int32_t result = b->ResetStatistics();
    if (result != kGeNoError) return result;
    // The display counters are reset only after the back end's reset succeeds. A camera without a
    // display has none to reset, which counts as success.
    geDisplay* display = CameraDisplay(camera);
    return display ? geResetDisplayCounters(display) : kGeNoError;
  });
}

// Assembles one block from three sources: back end, display and terrain.
int32_t geGetCameraStatistics(geCamera* camera, geRenderStats* out) {
  if (!out) return kGeNullPtrParam;
  return OnCurrent(camera, [camera, out](geRendererBackEnd* b) {
    // Has to come first, because the base version overwrites the whole block and would wipe out
    // the display and terrain figures.
    int32_t result = b->GetStatistics(out);
    if (result != kGeNoError) return result;
    if (geDisplay* display = CameraDisplay(camera)) {
      // Uses the same indexing as the statistics block, hence 35 entries. Just entries 23 and 24
      // are copied, so the back end's other counters survive.
      float times[35] = {};
      if ((result = geGetDisplayCounters(display, times)) != kGeNoError) return result;
      out->word[23].f = times[23];
      out->word[24].f = times[24];
    }
    // Runs with or without a display, and its status becomes the result of the whole call.
    return geGetTerrainStatistics(out);
  });
}
