#pragma once
// Lights: a kind, an enable word, a colour, a position, a direction and, for kind 1, an optional
// range with attenuation. Renderers keep a part of their own for each light they were given
// (slot 0 Direct3D, slot 1 software); the setters keep those parts current.
#include <cstdint>

struct geTerrain;

struct geLight {
  int32_t kind;  // any value but 0; 1 may carry a range, 2 is directional
  int32_t enable;
  float color[3];
  float position[3];
  float direction[3];
  int32_t hasRange;  // only for kind 1 with a range asked for
  float range;
  float reciprocalRange;
  float attenuation[3];  // 1, 0, 0 without a range
  void* rendererParts[2];
};

// The input of geCreateLight and the output of geGetLightInfo.
struct geLightDescription {
  int32_t kind;
  int32_t hasRange;
  int32_t enable;
  float color[3];
  float position[3];
  float direction[3];
  float range;
  float attenuation[3];
};

// kGeUnimplemented for kind 0; a directional light's direction is normalised (kGeZeroVector).
int32_t geCreateLight(const geLightDescription* description, geLight** out);
// Every renderer still holding the light lets go of it first, and every terrain still listing it
// drops it from its list: none keeps a part or an entry of a freed light.
int32_t geDestroyLight(geLight* light);
int32_t geGetLightInfo(geLight* light, geLightDescription* out);
int32_t geSetLightColor(geLight* light, const float* rgb);
// Either may be null; a zero direction gives kGeZeroVector and changes nothing more.
int32_t geSetLightPositionAndDirection(geLight* light, const float* position, const float* direction);
int32_t geEnableLight(geLight* light, int32_t on);
int32_t geSetLightRendererPart(geLight* light, int32_t slot, void* part);
int32_t geGetLightRendererPart(geLight* light, int32_t slot, void** part);

int32_t geAddLightToTerrain(geLight* light, geTerrain* terrain);
// kGeNotFound when the light is not in the terrain's list.
int32_t geRemoveLightFromTerrain(geLight* light, geTerrain* terrain);
// Stores the floats and 0x00RRGGBB of each channel times 255, truncated (not clamped).
int32_t geSetTerrainAmbientColor(const float* rgb, geTerrain* terrain);
int32_t geEnableTerrainLighting(int32_t on, geTerrain* terrain);
