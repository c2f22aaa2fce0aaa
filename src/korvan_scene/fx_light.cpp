/*
 * Lights the scene through one engine light whose colour is drawn anew around a mean at each
 * update. Create hands out a held light or builds one and adds it to the display; Start switches
 * it on, Reset darkens it for re-use and the destructor takes it off the display before destroying
 * it.
 */
#include "engine/ge_light.h"
#include "engine/ge_math.h"
#include "engine/ge_random.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx_types.h"
#include "korvan_scene/property_set.h"

CFx* CFxLight::Create(FX_MANAGER* manager, const char* name, PROPERTY_SET* set, const float position[3],
                      CFx* /*spawner*/) {
  if (CFx* held = manager->FindHeldFx(name)) {
    manager->AddFx(name, held);
    return held;
  }
  CFxLight* light = new CFxLight();
  light->mManager = manager;
  PROPERTY_ACCESS access(set);
  access.GetFloatList("mean_color", light->mMeanColor, 3);
  const bool ranged = set->Get("range") != nullptr;
  // Template ranges are scaled by 100, so 2.5 becomes 250; without the key hasRange stays 0.
  const float range = ranged ? access.GetFloat("range", 0.0f) * 100.0f : 0.0f;
  access.GetFloatList("delta_color", light->mColorSpread, 3);
  geLightDescription description{};
  description.kind = 1;
  description.hasRange = ranged ? 1 : 0;
  description.enable = 1;
  for (int i = 0; i < 3; ++i) {
    description.color[i] = light->mMeanColor[i];
    description.position[i] = position[i];
  }
  description.range = range;
  description.attenuation[1] = 1.0f;
  if (geCreateLight(&description, &light->mLight) != 0 || !light->mLight) {
    // The destructor must find no light here, since this one was never added to the display.
    light->mLight = nullptr;
    delete light;
    return nullptr;
  }
  DISPLAY::AddLight(light->mLight);
  manager->AddFx(name, light);
  return light;
}

CFxLight::~CFxLight() {
  if (mLight) {
    DISPLAY::RemoveLight(mLight);
    geDestroyLight(mLight);
  }
}

void CFxLight::Start() {
  // Restores full strength, so that dimming from an earlier use does not carry over.
  mIntensity = 1.0f;
  if (mLight) geEnableLight(mLight, 1);
  CFx::Start();
}

// A light held for re-use goes dark until it is started again.
void CFxLight::Reset() {
  CFx::Reset();
  if (mLight) geEnableLight(mLight, 0);
}

bool CFxLight::Update() {
  if ((mFlags & kStarted) && mLight) {
    const geVector mean{mMeanColor[0], mMeanColor[1], mMeanColor[2]};
    const geVector spread{mColorSpread[0], mColorSpread[1], mColorSpread[2]};
    geVector c = mean;
    geRandomVector(&mean, &spread, &c);
    const float rgb[3] = {c.x * mIntensity, c.y * mIntensity, c.z * mIntensity};
    geSetLightColor(mLight, rgb);
  }
  return CFx::Update();
}

void CFxLight::SetPosition(float x, float y, float z) {
  if (!mLight) return;
  const float position[3] = {x, y, z};
  // The engine call sets both at once, so a fixed direction goes along with the place.
  const float direction[3] = {1.0f, 0.0f, 0.0f};
  geSetLightPositionAndDirection(mLight, position, direction);
}
