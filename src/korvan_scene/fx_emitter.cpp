/*
 * Makes effects of one named template at a steady rate and sends each off with a starting
 * velocity. Create reads the settings, and Update calls Emit once the emitter has started. Emit
 * turns the time passed into a number of emissions, places each at random on a flat area across
 * the normal and links it as a child. Children handed back through ReleaseChild wait in mHeld and
 * are used again before new ones are made.
 */
#include <algorithm>
#include <cmath>

#include "engine/ge_math.h"
#include "engine/ge_random.h"
#include "korvan_scene/fx_types.h"
#include "korvan_scene/property_set.h"
#include "korvan_scene/tick.h"

namespace {
// One update never emits more than this; what is due beyond it is dropped (a rate of a billion a
// second would otherwise make a hundred million effects in one frame).
constexpr int32_t kMaxEmissionsPerUpdate = 256;
}  // namespace

CFx* CFxEmitter::Create(FX_MANAGER* manager, const char* name, PROPERTY_SET* set, const float position[3],
                        CFx* spawner) {
  // The emitted template must exist and have a type, or there is nothing to emit.
  const char* emitName = set->Get("emit_fx");
  PROPERTY_SET* emitTemplate = emitName ? FindPropertySet(emitName) : nullptr;
  if (!emitTemplate || !emitTemplate->Get("type")) return nullptr;
  PROPERTY_ACCESS access(set);
  CFxEmitter* emitter = new CFxEmitter();
  emitter->mManager = manager;
  for (int i = 0; i < 3; ++i) emitter->mOrigin[i] = position[i];
  emitter->mEmitName = emitName;
  // This is the lifetime given to the emitted effects, not the emitter's own; 0 leaves them the
  // one they have.
  emitter->mEmittedLifetime = access.GetFloat("emitter_lifetime", 0.0f);
  emitter->mEmitTemplate = emitTemplate;
  emitter->mEmittedType = FxTypeIdFromName(emitTemplate->Get("type"));
  if (set->Get("normal")) access.GetFloatList("normal", emitter->mNormal, 3);
  access.GetFloatList("dimensions", emitter->mDimensions, 2);
  emitter->mMaxLive = access.GetTruncated("max_emitters", 0.0f);
  const float emissions = access.GetFloat("num_emissions", 0.0f);
  // Used as a period in seconds: 10 emissions with a value of 2 give a rate of 5 a second.
  const float frequency = access.GetFloat("emission_frequency", 0.0f);
  // A period of 0 emits nothing ever.
  emitter->mRate = frequency != 0.0f ? emissions / frequency : 0.0f;
  // Emit applies this cap only from 1 upward, so the default of -1, and 0 as well, mean no limit
  // on the total.
  emitter->mMaxTotal = access.GetTruncated("max_emitters_to_emit", -1.0f);
  emitter->mChangeLocation = access.GetInt("change_location") == 1;
  emitter->mFollowParent = access.GetInt("no_move_spawn") == 0 ? 1 : 0;
  float velocity[2];
  access.GetFloatList("velocity_im", velocity, 2);
  emitter->mSpeed = velocity[0];
  emitter->mSpeedCap = velocity[1];
  emitter->mConeAngle = access.GetFloat("delta_theta", 0.0f);
  access.GetFloatList("acceleration", emitter->mAcceleration, 3);
  manager->AddFx(name, emitter);
  emitter->mAccumulator = 0.0f;
  emitter->mLastTick = SceneTickCount();
  emitter->mEmittedCount = 0;
  emitter->mSpawner = spawner;
  return emitter;
}

CFxEmitter::~CFxEmitter() {
  // Effects that came back are on no other list: they go with the emitter.
  for (CFx* held : mHeld) {
    held->mSpawner = nullptr;
    FX_MANAGER::Destroy(held);
  }
}

void CFxEmitter::Reset() {
  for (CFx* held : mHeld) {
    // The link is cut before the manager gets the effect, because ReleaseChild on this emitter
    // would push it back onto mHeld while the loop walks it.
    held->mSpawner = nullptr;
    if (mManager) mManager->Recycle(held);
  }
  mHeld.clear();
  CFx::Reset();
}

bool CFxEmitter::Update() {
  if (mFlags & kStarted) Emit();
  return CFx::Update();
}

void CFxEmitter::Emit() {
  // The count includes re-used effects. Kill would end the children too, so the emitter waits
  // until the last one has left its list.
  if (mMaxTotal >= 1 && mEmittedCount >= mMaxTotal) {
    if (!mSpawnList) Kill();
    return;
  }
  if (mMaxLive > 0) mLiveCount = static_cast<int32_t>(ChildCount());
  const uint32_t now = SceneTickCount();
  mAccumulator += static_cast<float>(now - mLastTick) * 0.001f;
  mLastTick = now;
  const float due = mRate * mAccumulator;
  if (!(due >= 1.0f)) return;  // also a rate that is not a number
  int32_t n = kMaxEmissionsPerUpdate;
  if (due < static_cast<float>(kMaxEmissionsPerUpdate)) {
    // Whole emissions are taken and the remainder stays as time: at 5 a second, 0.5 s makes 2.5
    // due, so 2 are made, 0.4 s is spent and 0.1 s carries over.
    n = static_cast<int32_t>(due);
    mAccumulator -= static_cast<float>(n) / mRate;
  } else {
    if (!mOverflowLogged)
      KERNEL_LOG("Effect emitter " << mEmitName << ": more than " << kMaxEmissionsPerUpdate
                 << " emissions due at once; " << kMaxEmissionsPerUpdate << " are made");
    mOverflowLogged = true;
    mAccumulator = 0.0f;
  }

  geVector normal{mNormal[0], mNormal[1], mNormal[2]};
  // SetDirection and SetOrientation store the vector as given, while the arc cosine below needs
  // one of unit length.
  geNormalize(&normal, &normal);
  mNormal[0] = normal.x;
  mNormal[1] = normal.y;
  mNormal[2] = normal.z;
  geMatrix* r = nullptr;
  if (geGetScratchMatrix(0, &r) != 0 || !r) return;
  geSetIdentity(r);
  const geVector axis{-normal.y, normal.x, 0.0f};  // (0, 0, 1) x normal
  geRotationMatrixAxisAngle(geAcos(normal.z), &axis, r);  // a normal along z keeps the identity
  for (int32_t k = 0; k < n; ++k) {
    if (mMaxTotal >= 1 && mEmittedCount >= mMaxTotal) break;
    // mLiveCount was taken before the loop, so k adds those emitted since: with 8 alive and a cap
    // of 10, k = 2 stops. The time for all n is already spent, so the rest are lost, not
    // postponed.
    if (mMaxLive != 0 && mLiveCount + k >= mMaxLive) break;
    const geVector zero{0, 0, 0}, range{mDimensions[0], mDimensions[1], 0.0f};
    geVector offset = zero;
    geRandomVector(&zero, &range, &offset);
    geVector p{0, 0, 0};
    geTransformPoint(r, &offset, &p);
    p = {p.x + mOrigin[0], p.y + mOrigin[1], p.z + mOrigin[2]};
    CFx* e = nullptr;
    if (!mHeld.empty()) {
      e = mHeld.front();
      mHeld.pop_front();
      mManager->AddFx(mEmitName, e);
      e->Start();
      e->Revive();
      e->SetPosition(p.x, p.y, p.z);
    } else if (mEmittedType == 1 && mSpawnList) {
      // Type 1 moves and restarts the child at the head of the list instead of adding another.
      e = mSpawnList;
      e->UnlinkFromParent();
      e->SetPosition(p.x, p.y, p.z);
      e->Start();
    } else {
      const float at[3] = {p.x, p.y, p.z};
      e = mManager->CreateEmitted(this, mEmitName, at);
      // A null may mean that CreateEmitted has killed this emitter, so the loop must not go on.
      if (!e) return;
    }
    AddChild(e);
    if (mEmittedLifetime > 0.0f) {
      e->mLifetime = mEmittedLifetime;
      PROPERTY_ACCESS access(mEmitTemplate);
      e->ReadFades(access);
      e->StartTimer();
    }
    // A re-used effect may still own its physics; position, velocity, acceleration and speed cap
    // are all overwritten below, so no old motion carries over.
    if (!e->mPhysics) e->mPhysics = new CFxPhysics();
    CFxPhysics* physics = e->mPhysics;
    physics->mMaxSpeed = mSpeedCap;
    float v[3];
    if (mHasDestination) {
      geVector toward{mDestination[0] - p.x, mDestination[1] - p.y, mDestination[2] - p.z};
      geNormalize(&toward, &toward);
      v[0] = toward.x * mSpeed;
      v[1] = toward.y * mSpeed;
      v[2] = toward.z * mSpeed;
      e->SetDestination(mDestination, mOrigin);
    } else {
      for (int i = 0; i < 3; ++i) v[i] = mNormal[i] * mSpeed;
    }
    if (mConeAngle != 0.0f) FxRandomCone(v, mConeAngle);
    physics->mPosition[0] = p.x;
    physics->mPosition[1] = p.y;
    physics->mPosition[2] = p.z;
    for (int i = 0; i < 3; ++i) {
      physics->mVelocity[i] = v[i];
      physics->mAcceleration[i] = mAcceleration[i];
    }
    physics->Start();
    geVector unit{v[0], v[1], v[2]};
    geNormalize(&unit, &unit);
    e->SetDirection(VECTOR4D(unit.x, unit.y, unit.z, 1.0));
    ++mEmittedCount;
  }
}

void CFxEmitter::GetPosition(float out[3]) const {
  std::copy_n(mOrigin, 3, out);
}

void CFxEmitter::SetPosition(float x, float y, float z) {
  // Unless change_location is 1 the emitter stays where Create put it, and the call does not reach
  // the base.
  if (!mChangeLocation) return;
  mOrigin[0] = x;
  mOrigin[1] = y;
  mOrigin[2] = z;
  CFx::SetPosition(x, y, z);
}

// Steers later emissions alone: the base is not called, so effects already out keep their heading.
void CFxEmitter::SetDirection(const VECTOR4D& direction) {
  mNormal[0] = static_cast<float>(direction.x);
  mNormal[1] = static_cast<float>(direction.y);
  mNormal[2] = static_cast<float>(direction.z);
}

void CFxEmitter::SetOrientation(const float* matrix) {
  mNormal[0] = matrix[0];
  mNormal[1] = matrix[1];
  mNormal[2] = matrix[2];
  CFx::SetOrientation(matrix);
}

void CFxEmitter::SetDestination(const float* destination, const float* /*start*/) {
  mHasDestination = true;
  mDestination[0] = destination[0];
  mDestination[1] = destination[1];
  mDestination[2] = destination[2];
}

bool CFxEmitter::ReleaseChild(CFx* child) {
  // The child now belongs to the emitter, until it is emitted again or given up by Reset or the
  // destructor.
  mHeld.push_back(child);
  return false;
}
