/*
 * Runs an engine particle system as an effect. Create fills a description, an array of numbered
 * words, from the template, and SetPosition writes the emitter centre into it; Start builds the
 * system from that description and adds it to the display. Update steps the system until no
 * particle is waiting or alive, then drops it and marks the effect finished.
 */
#include "engine/ge_math.h"
#include "engine/ge_renderer.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx_types.h"
#include "korvan_scene/property_set.h"

namespace {
// Words of the particle-system description.
enum : int {
  // Each value is the index of a group's first word; a vector takes three in a row, so this centre
  // fills words 3 to 5.
  kEmitterCentre = 3,
  kEmitterRange = 6,
  kSize = 9,
  kVelocityCentre = 11,
  kVelocityRange = 14,
  kSpread = 17,
  kAccelerationCentre = 18,
  kAccelerationRange = 21,
  kCount = 24,
  kDelay = 25,
  kLife = 27,
  kColourCentre = 29,
  kColourRange = 32,
  kInset = 38,
};
// One particle system never holds more than this: each particle is kept and stepped every frame.
constexpr int32_t kMaxParticles = 16384;

void ReadWords(PROPERTY_ACCESS& access, const char* key, geParticleSystemWord* words, int n) {
  // The array sets the limit for callers: n may be at most 3.
  float values[3];
  access.GetFloatList(key, values, n);
  for (int i = 0; i < n; ++i) words[i].f = values[i];
}

// A spread given as one number for all three axes, or else as three.
void ReadSpread(PROPERTY_SET* set, PROPERTY_ACCESS& access, const char* one, const char* three,
                geParticleSystemWord* words) {
  if (set->Get(one)) {
    const float v = access.GetFloat(one, 0.0f);
    words[0].f = words[1].f = words[2].f = v;
  } else {
    ReadWords(access, three, words, 3);
  }
}
}  // namespace

CFx* CFxParticle::Create(FX_MANAGER* manager, const char* name, PROPERTY_SET* set, const float /*position*/[3],
                         CFx* spawner) {
  PROPERTY_ACCESS access(set);
  CFxParticle* effect = static_cast<CFxParticle*>(manager->FindHeldFx(name));
  // A held effect keeps the words read in this block when it was first made; those after the block
  // are read again each time.
  if (!effect) {
    effect = new CFxParticle();
    effect->mDrawable = 1;
    effect->mManager = manager;
    geParticleSystemWord* w = effect->mDescription.word;
    ReadSpread(set, access, "delta_pos", "delta_pos_v", w + kEmitterRange);
    ReadWords(access, "mean_vel_v", w + kVelocityCentre, 3);
    ReadSpread(set, access, "delta_vel", "delta_vel_v", w + kVelocityRange);
    ReadWords(access, "mean_accel_v", w + kAccelerationCentre, 3);
    ReadWords(access, "delta_accel_v", w + kAccelerationRange, 3);
    ReadWords(access, "mean_color", w + kColourCentre, 3);
    ReadWords(access, "delta_color", w + kColourRange, 3);
  }
  geParticleSystemWord* w = effect->mDescription.word;
  ReadWords(access, "extent_md", w + kSize, 2);
  ReadWords(access, "lifetime_md", w + kLife, 2);
  ReadWords(access, "starttime_md", w + kDelay, 2);
  ReadWords(access, "texture_offset_md", w + kInset, 2);
  const int32_t count = access.GetTruncated("num_particles", 0.0f);
  // A count out of range is not clamped: 16384 is accepted, while 20000 gives no particles at all.
  if (count < 0 || count > kMaxParticles) {
    KERNEL_LOG("Effect " << name << ": num_particles " << count << " refused; no particles");
    w[kCount].i = 0;
  } else {
    w[kCount].i = count;
  }
  const float x = w[kVelocityRange].f, y = w[kVelocityRange + 1].f, z = w[kVelocityRange + 2].f;
  // Without the key the spread is twice the length of the velocity range: (3, 4, 0) has length 5
  // and gives about 10.
  w[kSpread].f = access.GetFloat("delta_vel_fctr", 2.0f * geFastSqrt(x * x + y * y + z * z));
  manager->AddFx(name, effect);
  effect->mSpawner = spawner;
  return effect;
}

CFxParticle::~CFxParticle() { DropSystem(); }

void CFxParticle::DropSystem() {
  // Start, Update and the destructor all call this, so having no system is a normal case.
  if (!mParticleSystem) return;
  DISPLAY::RemoveParticleSystem(mParticleSystem);
  geDestroyParticleSystem(mParticleSystem);
  mParticleSystem = nullptr;
}

void CFxParticle::Start() {
  // A restart must let go of a system still held, or it would stay in the display with nothing
  // here pointing at it.
  DropSystem();
  geParticleSystem* system = nullptr;
  if (geCreateParticleSystem(&mDescription, &system) == 0 && system) {
    mParticleSystem = system;
    DISPLAY::AddParticleSystem(system, 1);
  }
  CFx::Start();
}

bool CFxParticle::Update() {
  if ((mFlags & kStarted) && mParticleSystem) {
    int32_t waiting = 0, live = 0;
    geUpdateParticleSystem(mParticleSystem, &waiting, &live);
    if (waiting == 0 && live == 0) {
      DropSystem();
      mFlags |= kFinished;
    }
  }
  return CFx::Update();
}

void CFxParticle::Render(geCamera* camera) {
  if (!mParticleSystem) {
    FX_ASSERT("mParticleSystem", "NULL particle system");
    return;
  }
  geRenderParticleSystem(camera, mParticleSystem);
}

void CFxParticle::SetPosition(float x, float y, float z) {
  // Create leaves these three words alone, so the place has to come through here.
  mDescription.word[kEmitterCentre].f = x;
  mDescription.word[kEmitterCentre + 1].f = y;
  mDescription.word[kEmitterCentre + 2].f = z;
  CFx::SetPosition(x, y, z);
}
