/*
 * Creates and changes lights, and ties them to renderers and terrains. The geLight record holds
 * the master values: a setter writes there first, then pushes the change to whichever renderer
 * parts exist. Terrains hold plain pointers to lights in lists made on first use, and a global
 * register of those terrains lets a destroyed light be removed from all of them. A terrain's
 * lights must therefore be released through geFreeTerrainLights before the terrain goes away, or
 * the register would keep a dangling pointer.
 */
#include "engine/ge_light.h"

#include <cstring>
#include <vector>

#include "engine/ge_direct3d.h"
#include "engine/ge_errors.h"
#include "engine/ge_renderer_parts.h"
#include "engine/ge_math.h"
#include "engine/ge_software.h"
#include "engine/ge_terrain.h"
#include "engine/ut_alloc.h"

namespace {

// The terrains that have a light list: a light destroyed while listed leaves every one of them.
std::vector<geTerrain*> g_terrains_with_lights;

// After a setter: the Direct3D part first, then the software part; the first failure answers.
int32_t UpdateParts(geLight* light) {
  int32_t result = kGeNoError;
  if (light->rendererParts[0]) result = geDirect3dUpdateLight(light);
  // A Direct3D failure skips the software part; the light itself keeps the new value either way.
  if (result == kGeNoError && light->rendererParts[1]) result = geSoftwareUpdateLight(light);
  return result;
}

}  // namespace

int32_t geCreateLight(const geLightDescription* d, geLight** out) {
  if (!d || !out) return kGeNullPtrParam;
  if (d->kind == 0) return kGeUnimplemented;
  geVector direction{d->direction[0], d->direction[1], d->direction[2]};
  // Done on a local copy before the allocation, so a zero direction returns with nothing to free.
  // Other kinds store the direction as given.
  if (d->kind == 2) {
    int32_t result = geNormalize(&direction, &direction);
    if (result != kGeNoError) return result;
  }
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geLight), &block);
  if (result != kGeNoError) return result;
  auto* light = static_cast<geLight*>(block);
  light->kind = d->kind;
  light->enable = d->enable;
  std::memcpy(light->color, d->color, sizeof light->color);
  std::memcpy(light->position, d->position, sizeof light->position);
  light->direction[0] = direction.x;
  light->direction[1] = direction.y;
  light->direction[2] = direction.z;
  // A range asked for on another kind is silently dropped, and any non-zero request is stored as
  // 1.
  light->hasRange = d->hasRange && d->kind == 1 ? 1 : 0;
  if (light->hasRange) {
    light->range = d->range;
    // Kept so that dividing by the range can become a multiplication: a range of 50 gives 0.02.
    light->reciprocalRange = 1.0f / d->range;
    std::memcpy(light->attenuation, d->attenuation, sizeof light->attenuation);
  } else {
    light->attenuation[0] = 1.0f;
  }
  *out = light;
  return kGeNoError;
}

int32_t geDestroyLight(geLight* light) {
  if (!light) return kGeNullPtrParam;
  if (light->rendererParts[0]) geDirect3dRemoveLight(light);
  if (light->rendererParts[1]) geSoftwareRemoveLight(light);
  // Each registered terrain has a list, since it is registered after the list is made and leaves
  // when the list is destroyed, so no null check is needed.
  for (geTerrain* terrain : g_terrains_with_lights)
    for (utListNode* node = terrain->lights->first; node;) {
      // Read before the node may be removed. The walk goes on after a match, because a light added
      // twice has two entries.
      utListNode* next = node->next;
      if (node->item == light) utRemoveNode(terrain->lights, node);
      node = next;
    }
  return utFree(light);
}

int32_t geGetLightInfo(geLight* light, geLightDescription* out) {
  if (!light || !out) return kGeNullPtrParam;
  out->kind = light->kind;
  out->hasRange = light->hasRange;
  out->enable = light->enable;
  std::memcpy(out->color, light->color, sizeof out->color);
  std::memcpy(out->position, light->position, sizeof out->position);
  std::memcpy(out->direction, light->direction, sizeof out->direction);
  out->range = light->hasRange ? light->range : 0.0f;
  if (light->hasRange) {
    std::memcpy(out->attenuation, light->attenuation, sizeof out->attenuation);
  } else {
    out->attenuation[0] = 1.0f;
    out->attenuation[1] = out->attenuation[2] = 0.0f;
  }
  return kGeNoError;
}

int32_t geSetLightColor(geLight* light, const float* rgb) {
  if (!light || !rgb) return kGeNullPtrParam;
  std::memcpy(light->color, rgb, sizeof light->color);
  return UpdateParts(light);
}

int32_t geSetLightPositionAndDirection(geLight* light, const float* position, const float* direction) {
  if (!light) return kGeNullPtrParam;
  // Stored before the direction is checked: with a zero direction the new position stays in the
  // light, but the renderer parts are not told.
  if (position) std::memcpy(light->position, position, sizeof light->position);
  if (direction) {
    const geVector given{direction[0], direction[1], direction[2]};
    geVector unit;
    // Normalised for every kind here, not just kind 2, and into a temporary so that a failure
    // leaves the old direction intact.
    int32_t result = geNormalize(&given, &unit);
    if (result != kGeNoError) return result;
    light->direction[0] = unit.x;
    light->direction[1] = unit.y;
    light->direction[2] = unit.z;
  }
  return UpdateParts(light);
}

int32_t geEnableLight(geLight* light, int32_t on) {
  if (!light) return kGeNullPtrParam;
  light->enable = on;
  int32_t result = kGeNoError;
  if (light->rendererParts[0]) result = geDirect3dEnableD3dLight(light, on);
  if (result == kGeNoError && light->rendererParts[1]) result = geSoftwareEnableLight(light, on);
  return result;
}

int32_t geSetLightRendererPart(geLight* light, int32_t slot, void* part) {
  if (!light) return kGeNullPtrParam;
  return geSetRendererPartSlot(light->rendererParts, slot, part);
}

int32_t geGetLightRendererPart(geLight* light, int32_t slot, void** part) {
  if (!light) return kGeNullPtrParam;
  return geGetRendererPartSlot(light->rendererParts, slot, part);
}

int32_t geAddLightToTerrain(geLight* light, geTerrain* terrain) {
  if (!light || !terrain) return kGeNullPtrParam;
  if (!terrain->lights) {
    int32_t result = utCreateList(&terrain->lights);
    if (result != kGeNoError) return result;
    // Reached only when the list is new, so a terrain is registered once however many lights it
    // gets.
    g_terrains_with_lights.push_back(terrain);
  }
  return utAppendToList(terrain->lights, light);
}

int32_t geRemoveLightFromTerrain(geLight* light, geTerrain* terrain) {
  if (!light || !terrain) return kGeNullPtrParam;
  if (terrain->lights)
    for (utListNode* node = terrain->lights->first; node; node = node->next)
      if (node->item == light) return utRemoveNode(terrain->lights, node);
  return kGeNotFound;
}

int32_t geFreeTerrainLights(geTerrain* terrain) {
  if (!terrain) return kGeNullPtrParam;
  if (terrain->lights) {
    utDestroyList(terrain->lights);
    // Without this, geDestroyLight would walk the list just destroyed.
    std::erase(g_terrains_with_lights, terrain);
  }
  terrain->lights = nullptr;
  return kGeNoError;
}

int32_t geSetTerrainAmbientColor(const float* rgb, geTerrain* terrain) {
  if (!rgb || !terrain) return kGeNullPtrParam;
  uint32_t packed = 0;
  for (int i = 0; i < 3; ++i) {
    terrain->ambient[i] = rgb[i];
    // Each pass shifts the earlier channels up a byte, so red ends highest: 1, 0.5, 0 gives 0xFF,
    // 0x7F, 0x00 and packs to 0x00FF7F00.
    packed = (packed << 8) | geColorByte(rgb[i]);
  }
  terrain->ambientPacked = packed;
  return kGeNoError;
}

int32_t geEnableTerrainLighting(int32_t on, geTerrain* terrain) {
  if (!terrain) return kGeNullPtrParam;
  terrain->lighting = on;
  return kGeNoError;
}
