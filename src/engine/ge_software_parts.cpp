// The software back end's parts and drawing: objects, materials, textures, lights, triangle and
// line lists, particle systems.
#include "engine/ge_software_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_math.h"
#include "engine/ge_light.h"
#include "engine/ge_lists.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_particles.h"
#include "engine/ge_software.h"
#include "engine/ge_texture_image.h"
#include "engine/ge_texture_table.h"
#include "engine/ge_visibility.h"
#include "engine/ut_list.h"

namespace {

// Removes the first match only. An absent item gives kGeNotFound, which geReleaseSoftwareMaterial
// ignores for a part that never got onto its list.
int32_t RemoveFromList(utList* list, void* item) {
  utListNode* node = nullptr;
  void* at = nullptr;
  utGetFirstInList(list, &node, &at);
  for (; node; utGetNextInList(&node, &at))
    if (at == item) return utRemoveNode(list, node);
  return kGeNotFound;
}

// Calls f on each item and stops at the first result that is not kGeNoError, handing it back.
template <typename F>
int32_t ForEach(utList* list, F&& f) {
  utListNode* node = nullptr;
  void* item = nullptr;
  utGetFirstInList(list, &node, &item);
  while (node) {
    utListNode* current = node;
    void* at = item;
    // Steps on before f runs, so f may remove its own item from the list. It must not remove the
    // following one, which is already held here.
    utGetNextInList(&node, &item);
    (void)current;
    int32_t result = f(at);
    if (result != kGeNoError) return result;
  }
  return kGeNoError;
}

// Read from the context at the moment of preparing, so the display format, alpha setting and
// detail in force then decide the image.
geTextureSurfaceRequest Request(const geSoftwareContext* c) {
  geTextureSurfaceRequest r{};
  r.memoryMode = 1;
  r.placement = 2;
  r.convert = 1;
  r.opaqueFormat = c->displayFormat;
  // With alpha on, 4 is asked for, otherwise 5. gePrepareSoftwareMaterial later tells the two
  // apart by the format that comes back.
  r.alphaFormat = c->alpha ? 4 : 5;
  r.squareOnly = 0;
  r.levelCount = 0;
  r.detailDivisor = c->textureDetail;
  return r;
}

// Finds the texture's part or makes one and links it into the context's chain. The use count is
// not raised here: the caller must take a use, or drop a part that is left without one.
int32_t GetTexturePart(geSoftwareContext* context, geTexture* texture, geSoftwareTexture** out) {
  void* slot = texture->rendererParts[1];
  if (geSoftwareHeldElsewhere(static_cast<geSoftwareTexture*>(slot), context)) return kGeAlreadyInitialized;
  if (!slot) {
    auto* part = new (std::nothrow) geSoftwareTexture;
    if (!part) return kGeOutOfMemory;
    part->texture = texture;
    part->context = context;
    part->next = context->textures;
    context->textures = part;
    ++context->textureCount;
    texture->rendererParts[1] = part;
    slot = part;
  }
  *out = static_cast<geSoftwareTexture*>(slot);
  return kGeNoError;
}

void DropTexturePart(geSoftwareContext* context, geSoftwareTexture* part) {
  // Walks the links themselves and not the parts, so the first part of the chain is unlinked like
  // any other.
  for (geSoftwareTexture** at = &context->textures; *at; at = &(*at)->next)
    if (*at == part) {
      *at = part->next;
      --context->textureCount;
      break;
    }
  if (part->texture) part->texture->rendererParts[1] = nullptr;
  delete part;
}

// A mesh's materials are its own: their parts go with its part.
void FreeMeshPart(geSoftwareMesh* mesh) {
  // Entries are null where the mesh has no material or another renderer holds it. The owner's mesh
  // list is not touched here, so each caller has to take the part out of it.
  for (geSoftwareMaterial* m : mesh->materials)
    if (m) geReleaseSoftwareMaterial(m);
  if (mesh->mesh) mesh->mesh->rendererParts[1] = nullptr;
  delete mesh;
}

void FreeMeshParts(geSoftwareObject* part) {
  for (geSoftwareMesh* mesh : part->meshes) FreeMeshPart(mesh);
  part->meshes.clear();
}

// Fills a table with the same indices as the mesh's own materials, since a polygon names its
// material by index. Running it again finds the parts already made. On failure the entries filled
// so far stay, to be released with the mesh part.
int32_t PrepareMesh(geSoftwareContext* context, geSoftwareMesh* mesh) {
  mesh->materials.assign(static_cast<size_t>(std::max(mesh->mesh->materialCount, 0)), nullptr);
  for (int32_t i = 0; i < mesh->mesh->materialCount; ++i) {
    geMaterial* material = mesh->mesh->materials[i];
    if (!material) continue;
    geSoftwareMaterial* m = nullptr;
    int32_t result = geGetSoftwareMaterial(context, material, &m);
    if (result == kGeAlreadyInitialized) continue;  // another renderer's: its polygons go without
    if (result != kGeNoError) return result;
    mesh->materials[static_cast<size_t>(i)] = m;
  }
  return kGeNoError;
}

int32_t PrepareObject(geSoftwareObject* part) {
  for (geSoftwareMesh* mesh : part->meshes)
    if (int32_t result = PrepareMesh(part->context, mesh); result != kGeNoError) return result;
  return kGeNoError;
}

uint16_t PackPixel(const geSoftwareContext* c, float r, float g, float b) {
  uint32_t packed = 0;
  gePackColorForPixelFormat(r, g, b, c->displayFormat, &packed);
  return static_cast<uint16_t>(packed);
}

// Sets a bit for each side of the volume a point lies outside, with x, y and z running from 0 to
// w. For w = 2, x = 2.5, y = 1, z = -0.1 the code is 2 + 16 = 18.
uint32_t ClipCode(float x, float y, float z, float w) {
  uint32_t code = 0;
  if (x < 0) code |= 1;
  if (x >= w) code |= 2;
  if (y < 0) code |= 8;
  if (y >= w) code |= 4;
  if (z < 0) code |= 16;
  // The factor is 1 - 1/65536, so a point at z = w, or just short of it, already counts as beyond
  // the far side.
  if (z >= w * 0.9999847412109375f) code |= 32;
  return code;
}

}  // namespace

// Finds the material's part or makes it, and prepares it while the context is current. Otherwise
// gePrepareSoftwareParts prepares it when the context becomes current. *out is written only on
// success.
int32_t geGetSoftwareMaterial(geSoftwareContext* context, geMaterial* material, geSoftwareMaterial** out) {
  if (!context || !material || !out) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareMaterial*>(material->rendererParts[1]);
  if (geSoftwareHeldElsewhere(part, context)) return kGeAlreadyInitialized;
  // A part made here goes again when it cannot be made whole.
  bool made = false;
  if (!part) {
    part = new (std::nothrow) geSoftwareMaterial{material, context, nullptr, 0, 0};
    if (!part) return kGeOutOfMemory;
    if (material->texture) {
      int32_t result = GetTexturePart(context, material->texture, &part->texture);
      // Nothing points to the new part yet, so deleting it is enough.
      if (result != kGeNoError) {
        delete part;
        return result;
      }
      // Each material part holds one use of its texture part; geReleaseSoftwareMaterial gives it
      // back.
      ++part->texture->useCount;
    }
    // Set before the append, because from here on a failure goes through
    // geReleaseSoftwareMaterial, which clears this slot and gives back the texture use.
    material->rendererParts[1] = part;
    if (int32_t result = utAppendToList(context->materials, part); result != kGeNoError) {
      // Off the list it would outlive the context: released here, as when it was never made.
      geReleaseSoftwareMaterial(part);
      return result;
    }
    made = true;
  }
  if (context->current && !part->prepared) {
    int32_t result = gePrepareSoftwareMaterial(part);
    if (result != kGeNoError) {
      // A part that existed before this call may be in use by a mesh or a wrapper, so only a new
      // one is released.
      if (made) geReleaseSoftwareMaterial(part);
      return result;
    }
  }
  *out = part;
  return kGeNoError;
}

// Materials on one texture share its image through preparedCount. The first loads it and later
// ones only count: two materials bring it to 2, and UnprepareMaterial frees the image when both
// have let go. A part already prepared returns at once, so it counts a single time.
int32_t gePrepareSoftwareMaterial(geSoftwareMaterial* part) {
  if (!part) return kGeNullPtrParam;
  if (part->prepared) return kGeNoError;
  geSoftwareTexture* t = part->texture;
  if (t) {
    if (t->preparedCount < 0) return kGeInternalError;
    ++t->preparedCount;
    if (t->preparedCount == 1) {
      // Images this first use reads are its own to free when it fails.
      const bool hadImage = t->texture->currentImage || t->texture->callerImage;
      // Each step below runs only if the ones before it succeeded, so a single check at the end
      // handles every failure.
      const geTextureSurfaceRequest request = Request(part->context);
      int32_t result = gePrepareTexture(t->texture, &request);
      geTextureImage* image = nullptr;
      if (result == kGeNoError) result = geGetTextureImage(t->texture, &image);
      geTextureImageDesc desc{};
      if (result == kGeNoError) result = geGetTextureImageDesc(image, &desc);
      // Texels are read through a plain pointer, so an image held in a surface, or one without
      // pixels, is refused.
      if (result == kGeNoError && (desc.pixelsInSurface || !desc.pixels)) result = kGeInternalError;
      // Only formats 2 to 5 pass, because the texels are read as 16-bit values below.
      if (result == kGeNoError && (desc.pixelFormat < 2 || desc.pixelFormat > 5)) result = kGeInternalError;
      if (result == kGeNoError) result = geSetSoftwareTextureSize(t, desc.width, desc.height);
      if (result != kGeNoError) {
        // Taken back so that the next attempt counts as the first use again and retries the load.
        --t->preparedCount;
        if (!hadImage) geFreeTextureImages(t->texture);
        return result;
      }
      // Points into the image and owns nothing; UnprepareMaterial clears it when the image is
      // freed.
      t->texels = reinterpret_cast<const uint16_t*>(desc.pixels);
      t->pitch = desc.pitch;
      t->format = desc.pixelFormat;
      t->spans = nullptr;
      t->oneBitAlpha = desc.pixelFormat == 5;
      t->alphaChannel = desc.pixelFormat == 4 || desc.pixelFormat == 8;
      t->loaded = 1;
    } else if (!t->texels) {
      // The texture is counted as prepared but has no texels, so this use is taken back and
      // refused.
      --t->preparedCount;
      return kGeInternalError;
    }
  }
  part->prepared = 1;
  // The alpha byte sits in bits 24 to 31. A polygon without a material is drawn with 0xff000000 in
  // its place.
  part->alphaWord = geColorByte(part->material->alpha) << 24;
  return kGeNoError;
}

namespace {

void UnprepareMaterial(geSoftwareMaterial* part) {
  // A second call does nothing, so one material cannot lower the shared count twice.
  if (!part->prepared) return;
  geSoftwareTexture* t = part->texture;
  // The last prepared material frees the images. The texture part itself stays, with null texels,
  // until its use count runs out.
  if (t && --t->preparedCount <= 0) {
    t->preparedCount = 0;
    if (t->texture) geFreeTextureImages(t->texture);
    t->texels = nullptr;
    t->spans = nullptr;
    t->loaded = 0;
  }
  part->prepared = 0;
}

}  // namespace

// Undoes geGetSoftwareMaterial and deletes the part; the material record stays with its owner. The
// caller must clear any other pointer to the part, such as an entry in a mesh's table.
int32_t geReleaseSoftwareMaterial(geSoftwareMaterial* part) {
  if (!part) return kGeNullPtrParam;
  geSoftwareContext* context = part->context;
  // Comes before the use is given back, since that may delete the texture part this still works
  // on.
  UnprepareMaterial(part);
  if (geSoftwareTexture* t = part->texture; t && --t->useCount <= 0) DropTexturePart(context, t);
  RemoveFromList(context->materials, part);
  part->material->rendererParts[1] = nullptr;
  delete part;
  return kGeNoError;
}

// Unprepares the materials but keeps their parts, so gePrepareSoftwareParts can load the images
// again for a new format or display.
int32_t geReleaseSoftwareTextureImages(geSoftwareContext* context) {
  if (!context) return kGeNullPtrParam;
  return ForEach(context->materials, [](void* item) {
    UnprepareMaterial(static_cast<geSoftwareMaterial*>(item));
    return int32_t{kGeNoError};
  });
}

// Called by SetCurrent once the viewport is applied. It stops at the first failure, and what was
// prepared by then stays prepared.
int32_t gePrepareSoftwareParts(geSoftwareContext* context) {
  int32_t result = ForEach(context->materials, [](void* item) {
    return gePrepareSoftwareMaterial(static_cast<geSoftwareMaterial*>(item));
  });
  if (result != kGeNoError) return result;
  // An object added while the context was not current has empty material tables. They are filled
  // here, which also makes parts for materials that had none.
  result = ForEach(context->objects, [](void* item) { return PrepareObject(static_cast<geSoftwareObject*>(item)); });
  if (result != kGeNoError) return result;
  // Lights have nothing to prepare; only a null entry is refused.
  result = ForEach(context->lights, [](void* item) { return item ? int32_t{kGeNoError} : int32_t{kGeNullPtrParam}; });
  if (result != kGeNoError) return result;
  // These materials are on the materials list too, so the first pass has normally prepared them
  // and the call returns at once.
  return ForEach(context->particleSystems, [](void* item) {
    auto* part = static_cast<geSoftwareParticles*>(item);
    return part->material ? gePrepareSoftwareMaterial(part->material) : int32_t{kGeNoError};
  });
}

// What is still added when the context goes loses its part here, as if removed one by one:
// objects (with their meshes' materials), particle systems, lights, the white materials that stand
// for added textures, then the remaining materials (their texture parts go with the last). The
// records themselves stay with their owners, free of any pointer into the context.
void geSoftwareDetachEverything(geSoftwareContext* context) {
  if (!context) return;
  utDrainList<geSoftwareObject>(context->objects,
                                [](geSoftwareObject* part) { geSoftwareRemoveObject(part->object); });
  utDrainList<geSoftwareParticles>(context->particleSystems,
                                   [context](geSoftwareParticles* part) { context->RemoveParticleSystem(part->system); });
  utDrainList<geLight>(context->lights, [context](geLight* light) { context->RemoveLight(light); });
  for (geSoftwareTexture* t = context->textures; t;) {
    // Read first, because removing the texture may delete `t`.
    geSoftwareTexture* next = t->next;
    if (t->wrapper) {
      // The texture's last remove, whatever its count of adds: it destroys the white material.
      // Only this part can go with it, so `next` stays valid.
      t->wrapperCount = 1;
      context->RemoveTexture(t->texture);
    }
    t = next;
  }
  utDrainList<geSoftwareMaterial>(context->materials, [](geSoftwareMaterial* part) { geReleaseSoftwareMaterial(part); });
  while (context->textures) DropTexturePart(context, context->textures);
}

// Materials.

int32_t geSoftwareContext::AddMaterial(geMaterial* material, int32_t) {
  if (!material) return kGeNullPtrParam;
  geSoftwareMaterial* part = nullptr;
  // Adds are not counted: a second one finds the same part, and a single RemoveMaterial drops it.
  return geGetSoftwareMaterial(this, material, &part);
}

int32_t geSoftwareContext::RemoveMaterial(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareMaterial*>(material->rendererParts[1]);
  // A part belonging to another context is left alone, and that still counts as success.
  return part && part->context == this ? geReleaseSoftwareMaterial(part) : kGeNoError;
}

// Alpha is the one value copied from the record that is refreshed here. The texture part stays the
// one taken when the material's part was made.
int32_t geSoftwareUpdateMaterial(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareMaterial*>(material->rendererParts[1]);
  if (part) part->alphaWord = geColorByte(material->alpha) << 24;
  return kGeNoError;
}

int32_t geSoftwareRemoveMaterial(geMaterial* material) {
  if (!material) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareMaterial*>(material->rendererParts[1]);
  if (!part) return kGeNoError;
  // A material destroyed while a mesh part still holds it (its mesh let go of it first): the mesh
  // part draws that material's polygons without one from now on.
  ForEach(part->context->objects, [part](void* item) {
    // Entries are set to null and not erased, so the indices the polygons hold still fit the
    // table.
    for (geSoftwareMesh* mesh : static_cast<geSoftwareObject*>(item)->meshes)
      std::replace(mesh->materials.begin(), mesh->materials.end(), part, static_cast<geSoftwareMaterial*>(nullptr));
    return int32_t{kGeNoError};
  });
  return geReleaseSoftwareMaterial(part);
}

// Textures: a white material around the texture stands for it.

int32_t geSoftwareContext::AddTexture(geTexture* texture) {
  if (!texture) return kGeNullPtrParam;
  geSoftwareTexture* t = nullptr;
  int32_t result = GetTexturePart(this, texture, &t);
  if (result != kGeNoError) return result;
  // Later adds only count. A texture added three times needs three RemoveTexture calls before its
  // wrapper goes.
  if (t->wrapper) {
    ++t->wrapperCount;
    return kGeNoError;
  }
  ++t->useCount;  // held while the wrapper is made
  geMaterialDescriptor d{};
  d.color[0] = d.color[1] = d.color[2] = 1;
  d.ambient = d.diffuse = d.third = 1;
  d.alpha = 1;
  d.texture = texture;
  geMaterial* material = nullptr;
  result = geCreateMaterial(&d, nullptr, &material);
  // The wrapper holds a texture reference of its own: destroying it releases one (and so must not
  // when the reference was refused).
  if (result == kGeNoError && (result = geAddTextureRef(texture)) != kGeNoError) material->texture = nullptr;
  if (result == kGeNoError) result = geGetSoftwareMaterial(this, material, &t->wrapper);
  // Until here the extra use kept `t` alive: a failed geGetSoftwareMaterial gives back its own
  // use, which could otherwise have deleted the part whose wrapper field it was given.
  --t->useCount;
  if (result != kGeNoError) {
    if (material) geDestroyMaterial(material);
    // A part made for this add alone goes with it (the material's part, if made, dropped it).
    auto* left = static_cast<geSoftwareTexture*>(texture->rendererParts[1]);
    // A part that some other material uses has a positive count and stays.
    if (left && left->useCount <= 0 && !left->wrapper) DropTexturePart(this, left);
    return result;
  }
  t->wrapperCount = 1;
  return kGeNoError;
}

int32_t geSoftwareContext::RemoveTexture(geTexture* texture) {
  if (!texture) return kGeNullPtrParam;
  auto* t = static_cast<geSoftwareTexture*>(texture->rendererParts[1]);
  if (!t || !t->wrapper || t->context != this) return kGeNoError;
  // Only the last of the counted adds goes on to destroy the wrapper.
  if (t->wrapperCount > 1) {
    --t->wrapperCount;
    return kGeNoError;
  }
  geSoftwareMaterial* wrapper = t->wrapper;
  // Cleared before the release, which gives back the wrapper's use of `t` and may delete it.
  t->wrapper = nullptr;
  t->wrapperCount = 0;
  // Fetched now because the release deletes `wrapper`, while the record has to outlive the part
  // that points to it.
  geMaterial* material = wrapper->material;
  geReleaseSoftwareMaterial(wrapper);
  return geDestroyMaterial(material);
}

// Lights.

int32_t geSoftwareContext::AddLight(geLight* light) {
  if (!light) return kGeNullPtrParam;
  if (auto* held = static_cast<geSoftwareLight*>(light->rendererParts[1]))
    return held->context == this ? kGeNoError : kGeAlreadyInitialized;
  auto* part = new (std::nothrow) geSoftwareLight{light, this, 1};
  if (!part) return kGeOutOfMemory;
  // The list holds the light records themselves, not their parts, because geLightObject is given
  // this list. The slot is filled only after the append, so a failure leaves the light as it was.
  if (int32_t result = utAppendToList(lights, light); result != kGeNoError) {
    delete part;
    return result;
  }
  light->rendererParts[1] = part;
  return kGeNoError;
}

int32_t geSoftwareContext::RemoveLight(geLight* light) {
  // Unlike geSoftwareRemoveLight, this leaves a light alone when another context holds it.
  if (light && geSoftwareHeldElsewhere(static_cast<geSoftwareLight*>(light->rendererParts[1]), this)) return kGeNoError;
  return geSoftwareRemoveLight(light);
}

// Finds the context through the light's own part, so it serves callers that do not know which
// context holds it.
int32_t geSoftwareRemoveLight(geLight* light) {
  if (!light) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareLight*>(light->rendererParts[1]);
  if (!part) return kGeNoError;
  RemoveFromList(part->context->lights, light);
  light->rendererParts[1] = nullptr;
  delete part;
  return kGeNoError;
}

// The part keeps no copy of the light's values, so a change needs no work here.
int32_t geSoftwareUpdateLight(geLight* light) { return light ? kGeNoError : kGeNullPtrParam; }

// The switch is kept in the part. A light without one is accepted and nothing is remembered; a
// part made later starts enabled.
int32_t geSoftwareEnableLight(geLight* light, int32_t on) {
  if (!light) return kGeNullPtrParam;
  if (auto* part = static_cast<geSoftwareLight*>(light->rendererParts[1])) part->enabled = on;
  return kGeNoError;
}

// Objects.

int32_t geSoftwareContext::AddObject(geObject* object, int32_t) {
  if (!object) return kGeNullPtrParam;
  if (auto* held = static_cast<geSoftwareObject*>(object->rendererParts[1]))
    return held->context == this ? kGeNoError : kGeAlreadyInitialized;
  // An object using a material another renderer holds, or a material on a texture another holds.
  if (object->root && geWalkSubtree(object->root, [this](geMesh* mesh) {
        // Checked for the whole tree before any part is made, so a refusal has nothing to undo.
        for (int32_t i = 0; i < mesh->materialCount; ++i) {
          const geMaterial* material = mesh->materials[i];
          if (material && (geSoftwareHeldElsewhere(static_cast<geSoftwareMaterial*>(material->rendererParts[1]), this) ||
                           (material->texture && geSoftwareHeldElsewhere(static_cast<geSoftwareTexture*>(
                                                                             material->texture->rendererParts[1]),
                                                                         this))))
            return int32_t{kGeAlreadyInitialized};
        }
        return int32_t{kGeNoError};
      }))
    return kGeAlreadyInitialized;
  auto* part = new (std::nothrow) geSoftwareObject{object, this, 0, 0, {}, 0};
  if (!part) return kGeOutOfMemory;
  int32_t result = kGeNoError;
  if (object->root)
    result = geWalkSubtree(object->root, [&](geMesh* mesh) {
      // The polygon count is noted at the add and feeds the statistics, whereas drawing loops over
      // the mesh's current count. The material table starts empty.
      auto* m = new (std::nothrow) geSoftwareMesh{mesh, mesh->polygonCount, {}, geMatrix{}, part};
      if (!m) return int32_t{kGeOutOfMemory};
      // Linked as soon as it is made, so when a later mesh fails FreeMeshParts finds this one and
      // clears its slot.
      part->meshes.push_back(m);
      mesh->rendererParts[1] = m;
      return int32_t{kGeNoError};
    });
  // While the context is not current the tables stay empty; gePrepareSoftwareParts fills them
  // later.
  if (result == kGeNoError && current) result = PrepareObject(part);
  if (result == kGeNoError) result = utAppendToList(objects, part);
  // The object's own slot is not set yet, so freeing the parts leaves no pointer to them behind.
  if (result != kGeNoError) {
    FreeMeshParts(part);
    delete part;
    return result;
  }
  object->rendererParts[1] = part;
  meshTotal += static_cast<int32_t>(part->meshes.size());
  return kGeNoError;
}

int32_t geSoftwareContext::RemoveObject(geObject* object) {
  if (object && geSoftwareHeldElsewhere(static_cast<geSoftwareObject*>(object->rendererParts[1]), this))
    return kGeNoError;
  return geSoftwareRemoveObject(object);
}

// Works from the object's own part, whichever context holds it, and does nothing for an object
// without one.
int32_t geSoftwareRemoveObject(geObject* object) {
  if (!object) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareObject*>(object->rendererParts[1]);
  if (!part) return kGeNoError;
  geSoftwareContext* context = part->context;
  // The parts it has, which a mesh taken out or put in since its add changed.
  context->meshTotal -= static_cast<int32_t>(part->meshes.size());
  // Has to follow the subtraction above, since it empties the list whose size was read.
  FreeMeshParts(part);
  RemoveFromList(context->objects, part);
  object->rendererParts[1] = nullptr;
  delete part;
  return kGeNoError;
}

// For one mesh leaving its object: takes the part out of its owner's list, lowers the context's
// total and frees the part with its materials.
int32_t geSoftwareRemoveMeshPart(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  auto* m = static_cast<geSoftwareMesh*>(mesh->rendererParts[1]);
  if (!m) return kGeNoError;
  auto& meshes = m->owner->meshes;
  // The owner's list must lose the pointer before the part is deleted, because FreeMeshPart does
  // not do it.
  meshes.erase(std::remove(meshes.begin(), meshes.end(), m), meshes.end());
  --m->owner->context->meshTotal;
  FreeMeshPart(m);
  return kGeNoError;
}

// Hands the part over whole, with its materials still prepared. Both objects belong to the same
// context, so meshTotal stays as it is.
int32_t geSoftwareMoveMeshPart(geMesh* mesh, geObject* object) {
  if (!mesh || !object) return kGeNullPtrParam;
  auto* m = static_cast<geSoftwareMesh*>(mesh->rendererParts[1]);
  auto* to = static_cast<geSoftwareObject*>(object->rendererParts[1]);
  // A part stays with its own renderer: geSoftwareFollowMesh replaces it.
  if (!m || !to || m->owner == to || m->owner->context != to->context) return kGeNoError;
  auto& from = m->owner->meshes;
  from.erase(std::remove(from.begin(), from.end(), m), from.end());
  to->meshes.push_back(m);
  m->owner = to;
  return kGeNoError;
}

// Compares the part's owner with the part of the object the mesh is now in. If they differ, the
// old part goes, and a new one is made when the new object has a part. A mesh moved to an object
// of another context so lowers one total and raises the other.
int32_t geSoftwareFollowMesh(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  auto* m = static_cast<geSoftwareMesh*>(mesh->rendererParts[1]);
  auto* holder = mesh->object ? static_cast<geSoftwareObject*>(mesh->object->rendererParts[1]) : nullptr;
  if (m && m->owner == holder) return kGeNoError;
  // Uses the old owner's context and empties the mesh's slot, leaving it free for the new part.
  if (m) geSoftwareRemoveMeshPart(mesh);
  if (!holder) return kGeNoError;
  m = new (std::nothrow) geSoftwareMesh{mesh, mesh->polygonCount, {}, geMatrix{}, holder};
  if (!m) return kGeOutOfMemory;
  holder->meshes.push_back(m);
  mesh->rendererParts[1] = m;
  ++holder->context->meshTotal;
  // A failure here is returned, but the part stays with its holder and is freed along with it.
  return holder->context->current ? PrepareMesh(holder->context, m) : kGeNoError;
}

// Each key is a depth and a polygon index. Depths 0.2, 0.8, 0.5 come out as 0.2, 0.5, 0.8 when the
// flag is set and as 0.8, 0.5, 0.2 otherwise. The sort is stable, so polygons of equal depth keep
// their mesh order from frame to frame.
void geSortDepthKeys(std::vector<std::pair<float, int32_t>>* keys, int32_t nearestFirst) {
  if (nearestFirst)
    std::stable_sort(keys->begin(), keys->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  else
    std::stable_sort(keys->begin(), keys->end(), [](const auto& a, const auto& b) { return a.first > b.first; });
}

// Transforms the mesh's vertices, then draws the polygons that carry this frame's stamp, either in
// mesh order or sorted by mean depth. The first polygon that fails ends the mesh.
int32_t geSoftwareDrawMesh(geSoftwareContext* context, geSoftwareMesh* part, geObject* object, int32_t shading,
                           int32_t needsClipping) {
  geMesh* mesh = part->mesh;
  int32_t result = geTransformMeshVertices(context->camera, 1, mesh, object);
  if (result != kGeNoError) return result;
  geRenderStats& stats = context->statistics;
  stats.word[9].i += part->polygonCount;
  const uint32_t stamp = geGetFrameStamp();
  // Word 26 alone decides whether to sort; the direction comes from meshSortDirection, which
  // SetRenderingContext derives.
  const bool sorting = context->context.word[26].i != 0;
  std::vector<std::pair<float, int32_t>> keys;
  int32_t stamped = 0;
  auto draw = [&](gePolygon* polygon) {
    geSoftwareMaterial* material = nullptr;
    // An index outside the table, as when the table is still empty, gives no material: the polygon
    // is drawn untextured and with full alpha.
    if (polygon->material >= 0 && static_cast<size_t>(polygon->material) < part->materials.size())
      material = part->materials[static_cast<size_t>(polygon->material)];
    return geSoftwareDrawPolygon(context, material ? material->texture : nullptr, shading, needsClipping,
                                 material ? material->alphaWord : 0xff000000u, polygon);
  };
  for (int32_t i = 0; i < mesh->polygonCount; ++i) {
    gePolygon* polygon = mesh->polygons[i];
    if (polygon->frameStamp != stamp) continue;
    ++stamped;
    // Without sorting a polygon is drawn as soon as it is met, and no key is stored.
    if (!sorting) {
      if ((result = draw(polygon)) != kGeNoError) return result;
      continue;
    }
    // The key is the mean of the corners' sz: 0.2, 0.4 and 0.6 give 0.4.
    float sum = 0;
    for (int32_t k = 0; k < polygon->cornerCount; ++k) {
      const int32_t index = polygon->indices[k];
      // An index out of range adds nothing to the sum but still counts in the divisor, which is
      // held at 1 or more for a polygon without corners.
      if (index >= 0 && index < mesh->vertexCount) sum += mesh->vertices[index].sz;
    }
    keys.emplace_back(sum / static_cast<float>(std::max(polygon->cornerCount, 1)), i);
  }
  stats.word[10].i += stamped;
  if (sorting) {
    geSortDepthKeys(&keys, context->meshSortDirection);
    for (const auto& key : keys)
      if ((result = draw(mesh->polygons[key.second])) != kGeNoError) return result;
  }
  return kGeNoError;
}

// Tests visibility, lights the object, updates its world matrices and then draws each mesh. It
// needs a camera and a part made by this context's AddObject.
int32_t geSoftwareContext::RenderObject(geObject* object) {
  if (!object) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareObject*>(object->rendererParts[1]);
  if (!part || part->context != this || !camera) return kGeNotInitialized;
  // Words 8, 0 and 2 are raised before the visibility test, so they count what was submitted.
  for (geSoftwareMesh* m : part->meshes) statistics.word[8].i += m->polygonCount;
  statistics.word[0].i += 1;
  statistics.word[2].i += static_cast<int32_t>(part->meshes.size());
  // Fills both answers in the part; `visible` decides below whether anything is drawn, and
  // needsClipping is passed on to each polygon.
  int32_t result = geTestObjectVisibility(object, camera, 1, 1, &part->visible, &part->needsClipping);
  if (result != kGeNoError) return result;
  const bool lit = lightingSwitch[0] || lightingSwitch[1];
  // With both switches off the object is not lit and shading model 3 is used in place of its own.
  if (lit) {
    geLightObject(object, lights, ambientPacked);
    part->shading = object->shadingModel;
  }
  // Done for every mesh, visible or not, and before drawing transforms the vertices.
  for (geSoftwareMesh* m : part->meshes) geUpdateMeshWorldMatrix(m->mesh, object);
  const int32_t shading = lit ? part->shading : 3;
  if (part->visible)
    for (geSoftwareMesh* m : part->meshes)
      if ((result = geSoftwareDrawMesh(this, m, object, shading, part->needsClipping)) != kGeNoError) return result;
  // Words 1 and 3 also rise for an object found invisible; only an error returns before this
  // point.
  statistics.word[1].i += 1;
  statistics.word[3].i += object->meshCount;
  return kGeNoError;
}

// Lists.

int32_t geSoftwareContext::RenderTriangleList(geTriangleList* list) {
  if (!list) return kGeNullPtrParam;
  if (list->vertexCount > kGeMaxListVertices) return kGeIndexOutOfRange;
  // Empty lists may come with null arrays; a count above zero needs its array.
  if (list->vertexCount < 0 || list->indexCount < 0 || (list->indexCount && !list->indices) ||
      (list->vertexCount && !list->vertices))
    return kGeNullPtrParam;
  const bool screen = (list->flags & kGeTriangleListScreenSpace) != 0;
  // Screen space wins when both flags are set.
  const bool prelit = !screen && (list->flags & kGeTriangleListPrelit);
  if (!screen && !prelit) return kGeNoError;  // no vertex layout this back end reads
  // Every index names a vertex of the list.
  for (int32_t i = 0; i < list->indexCount; ++i) {
    // Masked as in `at` below, so the value checked here is the value used for drawing.
    const int32_t index = list->indices[i] & 0xffff;
    if (index >= list->vertexCount) return kGeIndexOutOfRange;
  }
  // Screen vertices need no transform, so only the other layout needs a camera.
  if (prelit && !camera) return kGeNotInitialized;
  geSoftwareTexture* texture = nullptr;
  // The texture must already have a part, through AddTexture or a material; none is made here, and
  // without one the list is drawn untextured.
  if (list->texture) texture = static_cast<geSoftwareTexture*>(list->texture->rendererParts[1]);
  if (geSoftwareHeldElsewhere(texture, this)) texture = nullptr;  // another renderer's: drawn without
  const uint32_t alphaWord = geColorByte(list->alpha) << 24;
  std::vector<geRasterCorner> corners(static_cast<size_t>(list->vertexCount));
  const geMatrix* transform = nullptr;
  if (prelit) {
    int32_t result = geGetCameraTransformMatrix(camera, &transform);
    if (result != kGeNoError) return result;
  }
  for (int32_t i = 0; i < list->vertexCount; ++i) {
    geRasterCorner& c = corners[static_cast<size_t>(i)];
    if (screen) {
      // Screen vertices are in pixels whose centres lie half a pixel in, as the Direct3D back end
      // reads them; the rasteriser samples at whole coordinates, so they move half a pixel up and
      // left (as projected vertices do) and a textured quad maps its texels to the same pixels.
      const size_t base = static_cast<size_t>(i) * 7;
      c = {geListFloat(list->vertices, base) - 0.5f, geListFloat(list->vertices, base + 1) - 0.5f,
           geListFloat(list->vertices, base + 2),
           geListFloat(list->vertices, base + 3), geListFloat(list->vertices, base + 4),
           geListFloat(list->vertices, base + 5), geListWord(list->vertices, base + 6), 0};
    } else {
      // Six words a vertex: position, u, v and colour, so vertex 2 starts at word 12. The screen
      // layout has seven, with one more after z.
      const size_t base = static_cast<size_t>(i) * 6;
      const float x = geListFloat(list->vertices, base), y = geListFloat(list->vertices, base + 1),
                  z = geListFloat(list->vertices, base + 2);
      const float* m = transform->m;
      // The point is a row vector with a fourth component of 1, so m[12] to m[15] are added
      // unscaled.
      c.x = x * m[0] + y * m[4] + z * m[8] + m[12];
      c.y = x * m[1] + y * m[5] + z * m[9] + m[13];
      c.z = x * m[2] + y * m[6] + z * m[10] + m[14];
      c.w = x * m[3] + y * m[7] + z * m[11] + m[15];
      c.u = geListFloat(list->vertices, base + 3);
      c.v = geListFloat(list->vertices, base + 4);
      c.colour = geListWord(list->vertices, base + 5);
      // Taken before any division by w, on the same 0 to w volume the particles are tested
      // against.
      c.clipFlags = ClipCode(c.x, c.y, c.z, c.w);
    }
  }
  // The list is drawn in depth mode 3 whatever the context uses. The loops below end on an error
  // and do not return, so the saved mode is put back in either case.
  const int32_t savedDepth = depthMode;
  depthMode = 3;
  int32_t result = kGeNoError;
  auto triangle = [&](int32_t a, int32_t b, int32_t c) {
    const geRasterCorner t[3] = {corners[static_cast<size_t>(a)], corners[static_cast<size_t>(b)],
                                 corners[static_cast<size_t>(c)]};
    return geSoftwareDrawCorners(this, texture, list->lightingMode, screen ? 0 : 1, alphaWord, t, 3, screen ? 1 : 0);
  };
  auto at = [&](int32_t i) { return list->indices[i] & 0xffff; };
  if (list->indexKind == 0) {
    // Separate triangles: seven indices draw two, and the one left over is ignored.
    for (int32_t i = 0; i + 2 < list->indexCount && result == kGeNoError; i += 3)
      result = triangle(at(i), at(i + 1), at(i + 2));
  } else if (list->indexKind == 2) {
    // A strip, in which each index after the second adds a triangle. Odd ones swap their last two
    // corners to keep the winding: indices 0, 1, 2, 3 draw (0, 1, 2) and (1, 3, 2). An indexKind
    // other than 0 and 2 draws nothing and succeeds.
    for (int32_t i = 0; i + 2 < list->indexCount && result == kGeNoError; ++i)
      result = (i & 1) ? triangle(at(i), at(i + 2), at(i + 1)) : triangle(at(i), at(i + 1), at(i + 2));
  }
  depthMode = savedDepth;
  return result;
}

// Transforms all vertices once, gives up early when they share an outside plane, then clips and
// draws each line in one packed colour.
int32_t geSoftwareContext::RenderLineList(geLineList* list) {
  if (!list) return kGeNullPtrParam;
  if (const int32_t refused = geCheckLineList(*list)) return refused;
  if (!camera) return kGeNotInitialized;
  const geMatrix* transform = nullptr;
  int32_t result = geGetCameraTransformMatrix(camera, &transform);
  if (result != kGeNoError) return result;
  // Four floats a vertex, as clipping needs w along with x, y and z.
  std::vector<float> points(static_cast<size_t>(list->vertexCount) * 4);
  std::vector<uint32_t> codes(static_cast<size_t>(list->vertexCount));
  if (list->vertexCount) geTransformPoints4(transform, list->vertexCount, 12, 16, list->vertices, points.data());
  // Uses the bits of ClipCode, but a point exactly on a plane at 0 counts as outside here. The x
  // and y tests must match xyBits in geClipLine, which recomputes those bits.
  auto code = [](const float* p) {
    uint32_t c = 0;
    if (p[0] <= 0) c |= 1;
    if (p[0] >= p[3]) c |= 2;
    if (p[1] <= 0) c |= 8;
    if (p[1] >= p[3]) c |= 4;
    if (p[2] <= 0) c |= 16;
    if (p[2] >= p[3]) c |= 32;
    return c;
  };
  // Starts with all six bits and keeps those common to every vertex. Codes 1, 17 and 3 leave 1, so
  // everything lies beyond one plane and no line can show.
  uint32_t all = 0x3f;
  for (int32_t i = 0; i < list->vertexCount; ++i) all &= codes[static_cast<size_t>(i)] = code(&points[4 * static_cast<size_t>(i)]);
  // An empty list would leave all the bits set, hence the test of the count.
  if (list->vertexCount && all) return kGeNoError;
  uint32_t packed = 0;
  if ((result = gePackColorForPixelFormat(list->colour[0], list->colour[1], list->colour[2], displayFormat, &packed)) !=
      kGeNoError)
    return result;
  for (int32_t i = 0; i < list->lineCount; ++i) {
    const size_t a = static_cast<size_t>(list->first[i] & 0xffff), b = static_cast<size_t>(list->second[i] & 0xffff);
    float p0[4], p1[4];
    // Clipping moves the end points in place, and other lines may use the same vertices, so each
    // line works on copies.
    std::memcpy(p0, &points[4 * a], sizeof p0);
    std::memcpy(p1, &points[4 * b], sizeof p1);
    uint32_t c0 = codes[a], c1 = codes[b];
    if (geClipLine(p0, &c0, p1, &c1)) geSoftwareDrawLine(this, p0, p1, static_cast<uint16_t>(packed));
  }
  return kGeNoError;
}

// Clips the line to the planes in turn, before any division by w, and overwrites the end points
// and their codes. Returns false when nothing is left, and the points may then be partly moved.
bool geClipLine(float* p0, uint32_t* c0, float* p1, uint32_t* c1) {
  constexpr float k = 0.9999847412109375f;
  auto xyBits = [](const float* p, uint32_t mask) {
    uint32_t c = 0;
    if (p[0] <= 0) c |= 1;
    if (p[0] >= p[3]) c |= 2;
    if (p[1] <= 0) c |= 8;
    if (p[1] >= p[3]) c |= 4;
    return c & mask;
  };
  struct Plane {
    uint32_t bit;
    int axis;
    // Set for a plane at k * w; otherwise the plane is at 0.
    bool far;
    float k;
    // The x and y bits to work out again once an end has been moved onto this plane.
    uint32_t recompute;
  };
  // Depth planes come first and renew all four x and y bits. The x planes then renew only the y
  // bits, and the y planes renew none, since the planes before them are done.
  static const Plane planes[6] = {{16, 2, false, 0, 0xf}, {32, 2, true, k, 0xf}, {1, 0, false, 0, 0xc},
                                  {2, 0, true, 1, 0xc},   {8, 1, false, 0, 0},    {4, 1, true, 1, 0}};
  // A shared bit means both ends lie beyond one plane. Past this test at most one end can have any
  // given bit.
  if (*c0 & *c1) return false;
  for (const Plane& plane : planes) {
    // Both ends are inside this plane, so it cuts nothing.
    if (!((*c0 | *c1) & plane.bit)) continue;
    const float d0 = plane.far ? p0[plane.axis] - plane.k * p0[3] : p0[plane.axis];
    const float d1 = plane.far ? p1[plane.axis] - plane.k * p1[3] : p1[plane.axis];
    // The fraction of the way from p0 to the plane. With x = -1, w = 2 and x = 3, w = 4 at the
    // plane x = 0, d0 is -1, d1 is 3 and t is 0.25, giving x = 0 and w = 2.5.
    const float t = d0 / (d0 - d1);
    float q[4];
    for (int i = 0; i < 4; ++i) q[i] = p0[i] + t * (p1[i] - p0[i]);
    // Only the end that has the bit is moved; the other stays as it is.
    float* out = (*c0 & plane.bit) ? p0 : p1;
    uint32_t* outCode = (*c0 & plane.bit) ? c0 : c1;
    std::memcpy(out, q, sizeof q);
    *outCode &= ~plane.bit;
    // The end has moved, so its old x and y bits no longer hold. The mask omits the bit of the
    // plane just cut: the point lies on that plane, and the inclusive test could set it again.
    if (plane.recompute) *outCode = (*outCode & ~plane.recompute) | xyBits(out, plane.recompute);
    // The renewed bits can show that the remaining piece lies wholly beyond a later plane, as when
    // a line passes a corner of the volume.
    if (*c0 & *c1) return false;
  }
  return true;
}

// Particle systems.

int32_t geSoftwareContext::AddParticleSystem(geParticleSystem* system, int32_t) {
  if (!system) return kGeNullPtrParam;
  if (auto* held = static_cast<geSoftwareParticles*>(system->rendererParts[1]))
    return held->context == this ? kGeNoError : kGeAlreadyInitialized;
  auto* part = new (std::nothrow) geSoftwareParticles{};
  if (!part) return kGeOutOfMemory;
  part->system = system;
  part->context = this;
  // Fixed here together with the sort buffers; drawing takes the smaller of this and the system's
  // current count.
  part->capacity = system->count;
  geMaterialDescriptor d{};
  d.color[0] = d.color[1] = d.color[2] = 1;
  d.ambient = 1;
  d.alpha = 1;
  d.texture = system->texture;
  int32_t result = geCreateMaterial(&d, nullptr, &part->wrapper);
  // The wrapper holds a texture reference of its own: destroying it releases one.
  if (result == kGeNoError && d.texture) result = geAddTextureRef(d.texture);
  if (result == kGeNoError) result = geGetSoftwareMaterial(this, part->wrapper, &part->material);
  if (result != kGeNoError) {
    if (part->wrapper) geDestroyMaterial(part->wrapper);
    delete part;
    return result;
  }
  // Sized once, so drawing only writes into them: a capacity of 100 gives 400 corners, 100 order
  // entries and 100 colours.
  if (system->sort) {
    part->quads.resize(static_cast<size_t>(std::max(part->capacity, 0)) * 4);
    part->order.resize(static_cast<size_t>(std::max(part->capacity, 0)));
    part->colours.resize(static_cast<size_t>(std::max(part->capacity, 0)));
  }
  if ((result = utAppendToList(particleSystems, part)) != kGeNoError) {
    // The material's part goes before the record it points to, since releasing it writes to that
    // record.
    geReleaseSoftwareMaterial(part->material);
    geDestroyMaterial(part->wrapper);
    delete part;
    return result;
  }
  // Set last, so a failed add leaves the system without a pointer to a deleted part.
  system->rendererParts[1] = part;
  return kGeNoError;
}

int32_t geSoftwareContext::RemoveParticleSystem(geParticleSystem* system) {
  if (!system) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareParticles*>(system->rendererParts[1]);
  if (!part || part->context != this) return kGeNoError;
  // Same order as in the failed add: first the part, then the wrapper it points to.
  if (part->material) geReleaseSoftwareMaterial(part->material);
  if (part->wrapper) geDestroyMaterial(part->wrapper);
  RemoveFromList(particleSystems, part);
  system->rendererParts[1] = nullptr;
  delete part;
  return kGeNoError;
}

// Finds the context through the part, for a system destroyed while it is still added.
int32_t geSoftwareRemoveParticleSystem(geParticleSystem* system) {
  if (!system) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareParticles*>(system->rendererParts[1]);
  return part ? part->context->RemoveParticleSystem(system) : kGeNoError;
}

// Draws each live particle as a flat coloured square spanned by the camera's up and right vectors.
// Squares go straight to the polygon routine or, for a sorting system, are first collected and
// then drawn farthest first.
int32_t geSoftwareContext::RenderParticleSystem(geParticleSystem* system) {
  if (!system) return kGeNullPtrParam;
  auto* part = static_cast<geSoftwareParticles*>(system->rendererParts[1]);
  if (!part || part->context != this || !camera) return kGeNotInitialized;
  geGetCameraUp(camera, &part->up);
  geGetCameraRight(camera, &part->right);
  const geMatrix* transform = nullptr;
  int32_t result = geGetCameraTransformMatrix(camera, &transform);
  if (result != kGeNoError) return result;
  geMatrix m;
  // Combined once, so each corner needs a single transform to reach clip space.
  geMultiplyMatrices(system->matrix, transform, &m);
  geSoftwareTexture* texture = part->material ? part->material->texture : nullptr;
  // A texture without loaded texels is left out, and the squares are drawn without it.
  if (texture && !texture->texels) texture = nullptr;
  // The span routine and flat colour belong to the whole context, so they are saved here and put
  // back at the end.
  const geSpanRoutine savedRoutine = spanRoutine;
  const uint16_t savedFlat = flatColour;
  spanRoutine = geSpanFlat;
  geSpan.affine = 1;
  // Depth is neither tested nor written, so the drawing order alone decides which particle covers
  // another.
  geSpan.depthTest = geSpan.depthWrite = 0;
  // The count may have changed since the add, and the sort buffers hold only `capacity` particles.
  const int32_t capacity = std::min(system->count, part->capacity);
  int32_t sorted = 0;
  for (int32_t i = 0; i < capacity && result == kGeNoError; ++i) {
    const geParticle& p = system->particles[i];
    if (p.state != 1) continue;
    const float half = p.size * 0.5f;
    const geVector& u = part->up;
    const geVector& r = part->right;
    // The first sign goes with up and the second with right: for a size of 2, corner 0 is the
    // position plus up minus right.
    const float signs[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    geRasterVertex quad[4];
    bool inside = true;
    for (int k = 0; k < 4 && inside; ++k) {
      const geVector c{p.position.x + signs[k][0] * half * u.x + signs[k][1] * half * r.x,
                       p.position.y + signs[k][0] * half * u.y + signs[k][1] * half * r.y,
                       p.position.z + signs[k][0] * half * u.z + signs[k][1] * half * r.z};
      geVector4 clip;
      geTransformPointToClip(&m, &c, &clip);
      // Particles are not clipped: one corner outside drops the whole square.
      if (ClipCode(clip.x, clip.y, clip.z, clip.w)) inside = false;
      const float rw = 1.0f / clip.w;
      // Maps 0 to 1 onto the viewport and moves half a pixel up and left. With clip x 1, w 2,
      // width 640 and left 0, x becomes 319.5.
      quad[k] = {clip.x * rw * viewWidth + viewLeft - 0.5f, clip.y * rw * viewHeight + viewTop - 0.5f, clip.z * rw, rw,
                 0xff000000u, 0, 0, 0};
    }
    if (!inside) continue;
    const float* in = p.insets;
    // Each corner has its own inset from the texture's edge. With all insets 0 the corners are (0,
    // 0), (1, 0), (1, 1) and (0, 1).
    const float uv[4][2] = {{in[0], in[0]}, {1 - in[1], in[1]}, {1 - in[2], 1 - in[2]}, {in[3], 1 - in[3]}};
    for (int k = 0; k < 4; ++k) {
      quad[k].u = uv[k][0];
      quad[k].v = uv[k][1];
    }
    const uint16_t colour = PackPixel(this, p.colour[0], p.colour[1], p.colour[2]);
    // The buffers exist only if sorting was on at the add; turned on later, the particles are
    // still drawn in list order.
    if (system->sort && !part->quads.empty()) {
      // `quad` is a local of this pass, so it is copied. `sorted` counts only the particles kept,
      // which packs them without gaps.
      std::copy(quad, quad + 4, part->quads.begin() + 4 * sorted);
      part->colours[static_cast<size_t>(sorted)] = colour;
      part->order[static_cast<size_t>(sorted)] = sorted;
      ++sorted;
      continue;
    }
    flatColour = colour;
    geRasterVertex* list[4] = {&quad[0], &quad[1], &quad[2], &quad[3]};
    result = polygonRoutine(this, texture, 4, list);
    // Each square counts as two triangles.
    statistics.word[11].i += 2;
  }
  if (sorted) {
    // Sorts indices and leaves the quads in place. The key is the depth of each square's first
    // corner, larger being farther: 0.3, 0.9 and 0.6 give the order 1, 2, 0. Entries past `sorted`
    // are left from earlier frames and stay out of it.
    std::stable_sort(part->order.begin(), part->order.begin() + sorted,
                     [&](int32_t a, int32_t b) { return part->quads[4 * a].z > part->quads[4 * b].z; });
    for (int32_t i = 0; i < sorted && result == kGeNoError; ++i) {
      const int32_t q = part->order[static_cast<size_t>(i)];
      // Set for each square, because the polygon routine is handed no colour of its own.
      flatColour = part->colours[static_cast<size_t>(q)];
      geRasterVertex* list[4] = {&part->quads[4 * q], &part->quads[4 * q + 1], &part->quads[4 * q + 2],
                                 &part->quads[4 * q + 3]};
      result = polygonRoutine(this, texture, 4, list);
      statistics.word[11].i += 2;
      statistics.word[12].i += 2;
    }
  }
  // Reached after a failed draw as well, since the loops stop on an error and do not return.
  spanRoutine = savedRoutine;
  flatColour = savedFlat;
  return result;
}
