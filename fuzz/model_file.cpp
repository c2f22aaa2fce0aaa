// Object and animation files come from archives and folders: any bytes read as a model or as an
// animation must give a result code, never a read or write outside a record. A model that merges
// holds no vertex, plane or box beyond a float's range; one that cannot merge keeps its meshes.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/ae_animation.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_files.h"
#include "engine/ge_mesh_merge.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t position;
};
Input g_input;

int32_t Open(const char*, int32_t, void** handle) {
  g_input.position = 0;
  *handle = &g_input;
  return kGeNoError;
}

int32_t Control(void* handle, int32_t operation, int32_t* value) {
  auto* in = static_cast<Input*>(handle);
  switch (operation) {
    case kGeFileClose:
      return kGeNoError;
    case kGeFileSize:
      *value = static_cast<int32_t>(in->size);
      return kGeNoError;
    case kGeFileSeekSet:
      in->position = static_cast<size_t>(*value);
      return kGeNoError;
    case kGeFileTell:
      *value = static_cast<int32_t>(in->position);
      return kGeNoError;
    default:
      return kGeIndexOutOfRange;
  }
}

int32_t Read(void* handle, int32_t, int32_t count, void* buffer) {
  auto* in = static_cast<Input*>(handle);
  if (count < 0 || in->position > in->size || in->size - in->position < static_cast<size_t>(count))
    return kGeCantReadFromFile;
  std::memcpy(buffer, in->data + in->position, static_cast<size_t>(count));
  in->position += static_cast<size_t>(count);
  return kGeNoError;
}

bool Finite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// The merged mesh's vertices, its polygons' planes and its box, all within a float's range.
bool MergedWithinRange(const geObject* object) {
  const geMesh* mesh = object->root;
  if (!mesh || !Finite(mesh->box, 6)) return false;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    const geVertex& v = mesh->vertices[i];
    const float position[3] = {v.x, v.y, v.z};
    if (!Finite(position, 3)) return false;
  }
  for (int32_t i = 0; i < mesh->polygonCount; ++i) {
    const gePolygon* p = mesh->polygons[i];
    const float plane[6] = {p->normal.x, p->normal.y, p->normal.z, p->centre.x, p->centre.y, p->centre.z};
    if (!Finite(plane, 6)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    geInitialize(nullptr);
    geSetMinDistance(0.001f);
    return true;
  }();
  (void)ready;
  geSetFileCallbacks(Open, Control, Read);
  g_input = {data, size, 0};
  // One file may hold both kinds of chunks: a model and an animation that drives it.
  geObject* object = nullptr;
  int32_t read = geReadAssetFile(&object, "model.msh");
  aeAnimation* animation = nullptr;
  if (aeReadAnimationFile("motion.anm", &animation) == kGeNoError) {
    aeConvertAnimationToQuaternions(animation);
    if (read == kGeNoError) {
      aeSetFrameRate(15.0f);
      aeSetClock(1.0f);
      const aeAnimationDescriptor play{4, 1, 1, 0, animation->frameCount};
      if (aeSetObjectAnimation(animation, object, &play, 0) == kGeNoError) {
        aeSetClock(1.5f);
        aeUpdateAnimation(object);
      }
    }
  }
  if (object && read == kGeNoError) {
    // A model that was read is tidied and merged, as the client does.
    geOptimizeObject(object);
    float box[6];
    geGetObjectBoundingBox(object, box);
    const int32_t meshes = object->meshCount;
    const int32_t merged = geMergeObjectMeshes(object);
    if (merged == kGeNoError ? !MergedWithinRange(object) : object->meshCount != meshes) std::abort();
  }
  if (object) geDestroyObject(object);
  if (animation) aeDestroyAnimation(animation);
  return 0;
}
