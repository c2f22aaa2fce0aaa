#include "engine/ge_software.h"

#include <new>

#include "engine/ge_errors.h"
#include "engine/ge_object.h"

namespace {

class SoftwareContext : public geRendererBackEnd {
 public:
  SoftwareContext() : geRendererBackEnd(kGeSoftwareRenderer) {}
  // The rasteriser is the one graphics device of this back end, device kind 0.
  int32_t GetNumGraphicsDevices(int32_t* count) override {
    *count = 1;
    return kGeNoError;
  }
  int32_t GetGraphicsDevices(int32_t* kinds) override {
    kinds[0] = 0;
    return kGeNoError;
  }
};

}  // namespace

int32_t geSoftwareCreateContext(geRendererBackEnd** out) {
  if (!out) return kGeNullPtrParam;
  *out = new (std::nothrow) SoftwareContext;
  return *out ? kGeNoError : kGeOutOfMemory;
}

// The rasteriser's parts of materials and lights are not made yet; a part in slot 1 is not one of
// this back end's.
int32_t geSoftwareUpdateMaterial(geMaterial*) { return kGeUnimplemented; }
int32_t geSoftwareRemoveMaterial(geMaterial*) { return kGeUnimplemented; }
int32_t geSoftwareUpdateLight(geLight*) { return kGeUnimplemented; }
int32_t geSoftwareEnableLight(geLight*, int32_t) { return kGeUnimplemented; }

// Object parts come with the rasteriser; until then a part in an object's slot 1 is not one of
// this back end's.
int32_t geSoftwareRemoveObject(geObject* object) {
  if (!object) return kGeNullPtrParam;
  return object->rendererParts[1] ? kGeUnimplemented : kGeNoError;
}

int32_t geSoftwareMoveMeshPart(geMesh* mesh, geObject* object) {
  if (!mesh || !object) return kGeNullPtrParam;
  return mesh->rendererParts[1] ? kGeUnimplemented : kGeNoError;
}
