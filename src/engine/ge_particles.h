#pragma once
// Particle systems: bursts of camera-facing square particles with random delays, velocities,
// accelerations and lifetimes, all drawn once at creation and advanced on the animation clock.
#include <cstdint>

#include "engine/ge_math.h"

struct geTexture;
struct geTextureImage;

// 41 words; floats unless noted (word 24 the particle count and word 40 the sort flag are
// integers, words 36 and 37 the texture image and texture on output).
union geParticleSystemWord {
  float f;
  int32_t i;
};
struct geParticleSystemDesc {
  geParticleSystemWord word[41];
  geTextureImage* image;  // written by geGetParticleSystemInfo (word 36 of the record)
  geTexture* texture;     // written by geGetParticleSystemInfo (word 37)
};

struct geParticle {
  geVector position;
  float size;
  geVector velocity;
  geVector acceleration;
  float colour[3];
  float startDelay;
  float life;
  float insets[4];
  int32_t state;  // 0 waiting, 1 live, 2 done
};

struct geParticleSystem {
  geMatrix* matrix;
  geVector position, velocity, acceleration;
  geVector emitterCentre, emitterRange;
  float sizeCentre, sizeRange;
  geVector velocityCentre, velocityRange;
  float spread;
  geVector accelerationCentre, accelerationRange;
  int32_t count;
  int32_t waiting;
  int32_t live;
  float startTime;
  float lastUpdate;
  float lifeCentre, lifeRange;
  float delayCentre, delayRange;
  float colourCentre[3], colourRange[3];
  geParticle* particles;
  geTexture* texture;
  geTextureImage* image;
  int32_t textureSize;
  float insetCentre, insetRange;
  int32_t sort;
  void* rendererParts[2];
};

int32_t geCreateParticleSystem(const geParticleSystemDesc* desc, geParticleSystem** out);
int32_t geUpdateParticleSystem(geParticleSystem* system, int32_t* waiting, int32_t* live);
// Every renderer still holding the system lets go of it first.
int32_t geDestroyParticleSystem(geParticleSystem* system);
int32_t geGetParticleSystemInfo(geParticleSystem* system, geParticleSystemDesc* out);
int32_t geSetParticleSystemRendererPart(geParticleSystem* system, int32_t slot, void* part);
int32_t geGetParticleSystemRendererPart(geParticleSystem* system, int32_t slot, void** part);
// The shared 32 x 32 radial texture (engine start and end).
int32_t geCreateParticleTexture();
int32_t geDestroyParticleTexture();
int32_t geGetParticleTexture(geTextureImage** image, geTexture** texture);
// Fills n x n pixels of format 8 (alpha, red, green, blue bytes) with the radial falloff.
void geMakeRadialTexture(uint8_t* pixels, int32_t n);
