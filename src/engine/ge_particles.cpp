/*
 * Draws every random value of a particle system once, at creation; later updates only integrate
 * motion and move particles from waiting to live to done. Time comes from the animation clock, so
 * each update covers the span since the one before. Systems borrow one shared texture, which has
 * to exist before a system is created for that system to pick it up. Renderers attach their own
 * data through two slots, and destruction uses these to detach them first.
 */
#include "engine/ge_particles.h"

#include <algorithm>
#include <new>

#include "engine/ae_animation.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_errors.h"
#include "engine/ge_random.h"
#include "engine/ge_software.h"
#include "engine/ge_texture_image.h"
#include "engine/ge_texture_table.h"

namespace {

constexpr int32_t kTextureSize = 32;

// A null texture pointer means not created yet. The pixels sit in static storage, so the image
// descriptor's pointer to them stays valid after creation returns.
struct ParticleTexture {
  uint8_t pixels[kTextureSize * kTextureSize * 4];
  geTextureImage* image = nullptr;
  geTexture* texture = nullptr;
} g_texture;

float Clock() {
  float t = 0;
  aeGetClock(&t);
  return t;
}

}  // namespace

// Alpha falls with the squared distance from pixel (n/2, n/2) and reaches zero n/2 pixels away.
// With n = 32, k is about 0.996: 8 pixels out gives 255 - 63.75, stored as 191, and 16 pixels out
// gives 0. Corners go negative, hence the clamp before the byte cast.
void geMakeRadialTexture(uint8_t* pixels, int32_t n) {
  const float k = 1020.0f / static_cast<float>(n * n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      const float dy = static_cast<float>(i - n / 2), dx = static_cast<float>(j - n / 2);
      float value = 255.0f - (dx * dx + dy * dy) * k;
      value = std::clamp(value, 0.0f, 255.0f);
      uint8_t* p = pixels + 4 * (i * n + j);
      p[0] = static_cast<uint8_t>(value);
      p[1] = p[2] = p[3] = 255;
    }
}

int32_t geCreateParticleTexture() {
  if (g_texture.texture) return kGeNoError;
  geMakeRadialTexture(g_texture.pixels, kTextureSize);
  geTextureImageDesc desc{};
  desc.width = desc.height = kTextureSize;
  desc.pitch = kTextureSize * 4;
  desc.pixels = g_texture.pixels;
  desc.pixelFormat = 8;
  desc.texture = 1;
  desc.placement = 2;
  desc.memoryKind = 1;
  int32_t result = geCreateTextureImage(&desc);
  if (result != kGeNoError) return result;
  g_texture.image = desc.image;
  if ((result = geCreateTextureFromImage(g_texture.image, &g_texture.texture)) != kGeNoError) {
    // Giving the image back leaves both pointers null, so a later call can start afresh.
    geDestroyTextureImage(g_texture.image);
    g_texture.image = nullptr;
  }
  return result;
}

// Clearing both pointers makes a repeated call do nothing and lets the texture be created again.
int32_t geDestroyParticleTexture() {
  if (g_texture.texture) geReleaseTexture(g_texture.texture);
  if (g_texture.image) geDestroyTextureImage(g_texture.image);
  g_texture.texture = nullptr;
  g_texture.image = nullptr;
  return kGeNoError;
}

int32_t geGetParticleTexture(geTextureImage** image, geTexture** texture) {
  if (!g_texture.texture) return kGeNotInitialized;
  if (image) *image = g_texture.image;
  if (texture) *texture = g_texture.texture;
  return kGeNoError;
}

int32_t geCreateParticleSystem(const geParticleSystemDesc* desc, geParticleSystem** out) {
  // A null out succeeds without creating anything; otherwise *out is written only once the whole
  // system is built.
  if (!out) return kGeNoError;
  if (!desc) return kGeNullPtrParam;
  const auto* w = desc->word;
  auto vec = [w](int i) { return geVector{w[i].f, w[i + 1].f, w[i + 2].f}; };
  const int32_t count = w[24].i;
  if (count < 0) return kGeSizeOutOfRange;
  auto* s = new (std::nothrow) geParticleSystem{};
  if (!s) return kGeOutOfMemory;
  s->emitterCentre = vec(3);
  s->emitterRange = vec(6);
  s->sizeCentre = w[9].f;
  s->sizeRange = w[10].f;
  s->velocityCentre = vec(11);
  s->velocityRange = vec(14);
  s->spread = w[17].f;
  s->accelerationCentre = vec(18);
  s->accelerationRange = vec(21);
  s->count = count;
  s->delayCentre = w[25].f;
  s->delayRange = w[26].f;
  s->lifeCentre = w[27].f;
  s->lifeRange = w[28].f;
  for (int c = 0; c < 3; ++c) {
    s->colourCentre[c] = w[29 + c].f;
    s->colourRange[c] = w[32 + c].f;
  }
  s->insetCentre = w[38].f;
  s->insetRange = w[39].f;
  s->sort = w[40].i;
  // One slot more than count, so an empty system still owns an array; widening before the addition
  // keeps the largest count from overflowing.
  s->particles = new (std::nothrow) geParticle[static_cast<size_t>(count) + 1]{};
  if (!s->particles) {
    delete s;
    return kGeOutOfMemory;
  }
  for (int32_t i = 0; i < count; ++i) {
    geParticle& p = s->particles[i];
    geRandomVector(&s->emitterCentre, &s->emitterRange, &p.position);
    geRandomFloat(s->sizeCentre, s->sizeRange, &p.size);
    geVector base{};
    geRandomVector(&s->velocityCentre, &s->velocityRange, &base);
    const geVector d{p.position.x - s->emitterCentre.x, p.position.y - s->emitterCentre.y,
                     p.position.z - s->emitterCentre.z};
    // Spread adds a push along the particle's offset d from the emitter centre. Centre and range
    // both grow by spread * d, so the push runs from nothing to twice that: with spread 2 and d.x
    // 3 it lies between 0 and 12.
    const geVector spreadCentre{s->velocityCentre.x + s->spread * d.x, s->velocityCentre.y + s->spread * d.y,
                                s->velocityCentre.z + s->spread * d.z};
    const geVector spreadRange{s->spread * d.x, s->spread * d.y, s->spread * d.z};
    geVector spread{};
    geRandomVector(&spreadCentre, &spreadRange, &spread);
    p.velocity = {spread.x + base.x, spread.y + base.y, spread.z + base.z};
    geRandomVector(&s->accelerationCentre, &s->accelerationRange, &p.acceleration);
    geVector colour{};
    const geVector cc{s->colourCentre[0], s->colourCentre[1], s->colourCentre[2]};
    const geVector cr{s->colourRange[0], s->colourRange[1], s->colourRange[2]};
    geRandomVector(&cc, &cr, &colour);
    p.colour[0] = colour.x;
    p.colour[1] = colour.y;
    p.colour[2] = colour.z;
    geRandomFloat(s->lifeCentre, s->lifeRange, &p.life);
    if (s->delayCentre <= 0 && s->delayRange <= 0) {
      p.startDelay = 0;
      p.state = 1;
    } else {
      // State is still 0 (waiting) from the zeroed array, so only a delay drawn at or below zero
      // makes the particle live here.
      geRandomFloat(s->delayCentre, s->delayRange, &p.startDelay);
      if (p.startDelay <= 0) {
        p.startDelay = 0;
        p.state = 1;
      }
    }
    for (float& inset : p.insets) {
      geRandomFloat(s->insetCentre, s->insetRange, &inset);
      // A centre of 0.4 with range 0.2 can draw 0.6, which is stored as 0.5.
      inset = std::clamp(inset, 0.0f, 0.5f);
    }
    if (p.state == 1)
      ++s->live;
    else
      ++s->waiting;
  }
  s->startTime = s->lastUpdate = Clock();
  // Without the shared texture this writes nothing and both pointers stay null. They are borrowed:
  // destroying the system does not release them.
  geGetParticleTexture(&s->image, &s->texture);
  s->textureSize = kTextureSize;
  if (geCreateMatrix(&s->matrix) != kGeNoError) {
    delete[] s->particles;
    delete s;
    return kGeOutOfMemory;
  }
  *out = s;
  return kGeNoError;
}

// A null system succeeds and leaves both counters unwritten.
int32_t geUpdateParticleSystem(geParticleSystem* s, int32_t* waiting, int32_t* live) {
  if (!s) return kGeNoError;
  const float now = Clock();
  const float dt = now - s->lastUpdate;
  s->lastUpdate = now;
  for (int32_t i = 0; i < s->count; ++i) {
    geParticle& p = s->particles[i];
    // The delay counts from the system's creation, not from the last update. A particle that
    // starts here goes on to be advanced by the full dt below.
    if (p.state == 0 && now - s->startTime >= p.startDelay) {
      p.state = 1;
      ++s->live;
      --s->waiting;
    }
    if (p.state != 1) continue;
    // A particle whose remaining life is spent (or was never positive) ends now.
    const float f = p.life > 0 ? dt / p.life : 1.0f;
    if (f >= 1) {
      p.state = 2;
      --s->live;
    }
    p.life -= dt;
    if (p.state != 1) continue;
    // Position moves by the old velocity, which is changed only afterwards.
    p.position = {p.position.x + dt * p.velocity.x, p.position.y + dt * p.velocity.y, p.position.z + dt * p.velocity.z};
    // Because f is taken from the life still left, size shrinks linearly to zero. With life 2 and
    // steps of 0.5, f is 0.25 and then 1/3, so a size of 1 becomes 0.75 and then 0.5.
    p.size *= 1 - f;
    p.velocity = {p.velocity.x + dt * p.acceleration.x, p.velocity.y + dt * p.acceleration.y,
                  p.velocity.z + dt * p.acceleration.z};
  }
  s->position = {s->position.x + dt * s->velocity.x, s->position.y + dt * s->velocity.y,
                 s->position.z + dt * s->velocity.z};
  s->velocity = {s->velocity.x + dt * s->acceleration.x, s->velocity.y + dt * s->acceleration.y,
                 s->velocity.z + dt * s->acceleration.z};
  geTranslateMatrix(s->matrix, &s->position, 0);
  if (waiting) *waiting = s->waiting;
  if (live) *live = s->live;
  return kGeNoError;
}

int32_t geDestroyParticleSystem(geParticleSystem* s) {
  if (!s) return kGeNoError;
  // Renderers are detached while the system is still whole, since they are handed the system
  // itself. Slot 0 belongs to Direct3D, slot 1 to the software renderer.
  if (s->rendererParts[0]) geDirect3dRemoveParticleSystem(s);
  if (s->rendererParts[1]) geSoftwareRemoveParticleSystem(s);
  if (s->matrix) geDestroyMatrix(s->matrix);
  delete[] s->particles;
  delete s;
  return kGeNoError;
}

// Word positions have to match those geCreateParticleSystem reads.
int32_t geGetParticleSystemInfo(geParticleSystem* s, geParticleSystemDesc* out) {
  if (!s || !out) return kGeNullPtrParam;
  auto* w = out->word;
  auto put = [w](int i, const geVector& v) {
    w[i].f = v.x;
    w[i + 1].f = v.y;
    w[i + 2].f = v.z;
  };
  put(3, s->emitterCentre);
  put(6, s->emitterRange);
  w[9].f = s->sizeCentre;
  w[10].f = s->sizeRange;
  put(11, s->velocityCentre);
  put(14, s->velocityRange);
  put(18, s->accelerationCentre);
  put(21, s->accelerationRange);
  w[24].i = s->count;
  w[25].f = s->delayCentre;
  w[26].f = s->delayRange;
  w[27].f = s->lifeCentre;
  w[28].f = s->lifeRange;
  for (int c = 0; c < 3; ++c) {
    w[29 + c].f = s->colourCentre[c];
    w[32 + c].f = s->colourRange[c];
  }
  w[35].i = s->textureSize;
  // Pointers go into named fields because a 32-bit word cannot hold a 64-bit pointer.
  out->image = s->image;
  out->texture = s->texture;
  w[40].i = s->sort;
  return kGeNoError;
}

// The system only stores the part and never frees it; a non-null part makes destruction call that
// slot's renderer.
int32_t geSetParticleSystemRendererPart(geParticleSystem* s, int32_t slot, void* part) {
  if (!s) return kGeNullPtrParam;
  if (slot < 0 || slot > 1) return kGeIndexOutOfRange;
  s->rendererParts[slot] = part;
  return kGeNoError;
}

int32_t geGetParticleSystemRendererPart(geParticleSystem* s, int32_t slot, void** part) {
  if (!s || !part) return kGeNullPtrParam;
  if (slot < 0 || slot > 1) return kGeIndexOutOfRange;
  *part = s->rendererParts[slot];
  return kGeNoError;
}
