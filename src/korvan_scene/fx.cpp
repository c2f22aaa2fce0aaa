/*
 * Makes timed visual effects from named property-set templates, advances and draws them, and holds
 * finished ones for reuse. CreateFx builds a template's instances and then the effects it spawns,
 * with a lineage that bounds chains of makers. Live effects sit in the manager's linked list:
 * UpdateAndRender first updates them and marks the finished, then removes the marked, then draws
 * the rest. Kill only marks, so an effect stays valid until RemoveFx unlinks it and Recycle holds
 * or destroys it. A parent is removed only after its children.
 */
#include "korvan_scene/fx.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/ge_camera.h"
#include "engine/ge_math.h"
#include "engine/ge_random.h"
#include "engine/ge_renderer.h"
#include "engine/ut_alloc.h"
#include "korvan_scene/display.h"
#include "korvan_scene/fx_types.h"
#include "korvan_scene/object.h"
#include "korvan_scene/property_set.h"
#include "korvan_scene/scene.h"
#include "korvan_scene/tick.h"
#include "platform/crt.h"
#include "shared_kernel/tcl_interp.h"

namespace {
constexpr float kMillisecond = 0.001f;
// Spawn lists and emitters may name templates that spawn or emit again; a chain of makers deeper
// than this is a loop.
constexpr int kMaxSpawnDepth = 16;
// One request never makes more instances than this.
constexpr int kMaxHowMany = 256;
}  // namespace

// ---- The effect base.

CFx::CFx() {
  // Counts every effect in memory, held ones included; BelowLimit compares this count with
  // kMaxEffects.
  ++sExisting;
  CFx::Reset();
}

// Does not unlink from the manager's list or from a parent, so the effect must be out of both
// before it is deleted; Destroy and its callers see to that.
CFx::~CFx() {
  --sExisting;
  if (mManager && mManager->Scene()) mManager->Scene()->OnEffectRemoved(this);
  delete mPhysics;
  DetachOwner();
}

// The actor may already point at another effect, so its link is cleared only when it still names
// this one.
void CFx::DetachOwner() {
  if (mOwner && mOwner->attachedEffect == this) mOwner->attachedEffect = nullptr;
  mOwner = nullptr;
}

// Marks the effect and its children, without unlinking or freeing, so it can be called while the
// active list is being walked.
void CFx::Kill() {
  mEndState = kKilled;
  DetachOwner();
  for (CFx* child = mSpawnList; child; child = child->mSpawnNext) child->Kill();
}

// Puts a reused instance back to the unstarted state. Links are dropped without repairing the
// neighbours, so the effect must already be unlinked and without children. mPhysics is left as it
// is.
void CFx::Reset() {
  mStartTick = 0;
  // Keeps only these two flags; clearing kStarted and kFinished lets the instance start and run
  // again.
  mFlags &= kGroundAligned | kHotSpot;
  mEndTick = 0;
  mEndState = kNoEnd;
  mLifetime = -1.0f;
  DetachOwner();
  mPrev = nullptr;
  mNext = nullptr;
  mSpawnPrev = nullptr;
  mSpawnNext = nullptr;
  mSpawnList = nullptr;
}

bool CFx::Update() {
  const uint32_t now = SceneTickCount();
  if (!(mFlags & kStarted)) {
    // A start tick still ahead leaves the effect alive but idle. Start then overwrites mStartTick
    // with the present tick, so lifetime and fades count from the real start and not from the
    // request.
    if (TickDifference(now, mStartTick) < 0) return true;
    Start();
  }
  UpdateFade();
  UpdatePhysics();
  if (mEndState == kNoEnd) return !(mFlags & kFinished);
  if (mEndState != kTimed) return false;
  // A timed effect still lives on its end tick and ends on the first update after it.
  return TickDifference(SceneTickCount(), mEndTick) <= 0;
}

void CFx::GetPosition(float out[3]) const {
  std::copy_n(mPosition, 3, out);
}

void CFx::SetPosition(float x, float y, float z) {
  mPosition[0] = x;
  mPosition[1] = y;
  mPosition[2] = z;
  // The physics object holds its own position, which UpdatePhysics copies back here; without this
  // write a moved effect would jump back at the next update.
  if (mPhysics) {
    mPhysics->mPosition[0] = x;
    mPhysics->mPosition[1] = y;
    mPhysics->mPosition[2] = z;
  }
  // The flag tested is this effect's own, so one setting decides for all its children.
  if (mFollowParent)
    for (CFx* child = mSpawnList; child; child = child->mSpawnNext) child->SetPosition(x, y, z);
}

void CFx::SetDirection(const VECTOR4D& direction) {
  for (CFx* child = mSpawnList; child; child = child->mSpawnNext) child->SetDirection(direction);
}

void CFx::SetOrientation(const float* matrix) {
  for (CFx* child = mSpawnList; child; child = child->mSpawnNext) child->SetOrientation(matrix);
}

void CFx::StartTimer() {
  const uint32_t now = SceneTickCount();
  mStartTick = now;
  // A lifetime of exactly -1 means no timed end; the effect then runs until kFinished is set or it
  // is killed.
  mEndState = mLifetime == -1.0f ? kNoEnd : kTimed;
  mEndTick = mEndState == kTimed ? TickAfterSeconds(now, mLifetime) : 0;
}

void CFx::Start() {
  StartTimer();
  if (mPhysics) mPhysics->Start();
  mFlags |= kStarted;
}

// Equal start and stop times mean no fade. Inside a window the value is the fraction passed: a
// fade in from 0 to 2 seconds gives 0.25 at 500 ms, and a fade out from 3 to 5 gives 0.5 at 4
// seconds. Outside the windows the last value stays, and where they overlap the fade out wins
// because it is set last.
void CFx::UpdateFade() {
  const bool fadeIn = mFadeInTimeStart != mFadeInTimeStop;
  const bool fadeOut = mFadeOutTimeStart != mFadeOutTimeStop;
  if (!fadeIn && !fadeOut) return;
  const float t = static_cast<float>(SceneTickCount() - mStartTick) * kMillisecond;
  if (fadeIn && mFadeInTimeStart <= t && t < mFadeInTimeStop)
    SetFade((t - mFadeInTimeStart) / (mFadeInTimeStop - mFadeInTimeStart));
  if (fadeOut && mFadeOutTimeStart <= t && t < mFadeOutTimeStop)
    SetFade(1.0f - (t - mFadeOutTimeStart) / (mFadeOutTimeStop - mFadeOutTimeStart));
}

void CFx::UpdatePhysics() {
  if (!mPhysics) return;
  mPhysics->Update();
  SetPosition(mPhysics->mPosition[0], mPhysics->mPosition[1], mPhysics->mPosition[2]);
}

// Needs mLifetime set beforehand, since a fade_out of one number runs from there to the end of
// life: with a lifetime of 5, "3" fades from 3 to 5 seconds. A fade_in of one number runs from 0
// to that number.
void CFx::ReadFades(PROPERTY_ACCESS& access) {
  float values[2];
  if (access.GetFloatList("fade_out", values, 2) == 1) {
    if (mLifetime == -1.0f) FX_ASSERT("mLifetime != -1.f", "Second parameter needed for fade_out tag");
    mFadeOutTimeStart = values[0];
    mFadeOutTimeStop = mLifetime;
  } else {
    mFadeOutTimeStart = values[0];
    mFadeOutTimeStop = values[1];
  }
  if (access.GetFloatList("fade_in", values, 2) == 1) {
    mFadeInTimeStart = 0.0f;
    mFadeInTimeStop = values[0];
  } else {
    mFadeInTimeStart = values[0];
    mFadeInTimeStop = values[1];
  }
  if (mFadeInTimeStart > mFadeInTimeStop)
    FX_ASSERT("mFadeInTimeStart <= mFadeInTimeStop", "Fade in start is not before stop");
  if (mFadeOutTimeStart > mFadeOutTimeStop)
    FX_ASSERT("mFadeOutTimeStart <= mFadeOutTimeStop", "Fade out start is not before stop");
}

// Puts the child at the head of the list. mSpawnPrev holds the address of the pointer that leads
// to the child, either the parent's mSpawnList or a sibling's mSpawnNext, so unlinking needs no
// special case for the head.
void CFx::AddChild(CFx* child) {
  if (mSpawnList && mSpawnList->mSpawnPrev != &mSpawnList)
    FX_ASSERT("(cfx->mSpawnList)->mSpawnPrev == &(cfx->mSpawnList)", "Insert error");
  child->mSpawnNext = mSpawnList;
  child->mSpawnPrev = &mSpawnList;
  if (mSpawnList) mSpawnList->mSpawnPrev = &child->mSpawnNext;
  mSpawnList = child;
}

void CFx::UnlinkFromParent() {
  // An effect without a parent has a null mSpawnPrev, so the call does nothing and may be
  // repeated.
  if (!mSpawnPrev) return;
  if (*mSpawnPrev != this) FX_ASSERT("*((cfx)->mSpawnPrev) == (cfx)", "Remove error");
  if (mSpawnNext && mSpawnNext->mSpawnPrev != &mSpawnNext)
    FX_ASSERT("(cfx)->mSpawnNext->mSpawnPrev == &(cfx)->mSpawnNext", "Remove error");
  *mSpawnPrev = mSpawnNext;
  if (mSpawnNext) mSpawnNext->mSpawnPrev = mSpawnPrev;
  mSpawnPrev = nullptr;
  mSpawnNext = nullptr;
}

size_t CFx::ChildCount() const {
  size_t n = 0;
  for (const CFx* child = mSpawnList; child; child = child->mSpawnNext) ++n;
  return n;
}

// ---- Travel to a destination.

void CFxMoving::SetDestination(const float* destination, const float* start) {
  mDestination[0] = destination[0];
  mDestination[1] = destination[1];
  mDestination[2] = destination[2];
  // Without a start point mTotalDistance keeps its value; while that is 0, Update leaves fade and
  // scale alone and does not test for arrival.
  if (start) {
    const float d[3] = {destination[0] - start[0], destination[1] - start[1], destination[2] - start[2]};
    mTotalDistance = geFastSqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
}

bool CFxMoving::Update() {
  if ((mFlags & kStarted) && mTotalDistance != 0.0f) {
    float p[3];
    GetPosition(p);
    const float d[3] = {mDestination[0] - p[0], mDestination[1] - p[1], mDestination[2] - p[2]};
    if (mPhysics) {
      const float dot = d[0] * mPhysics->mVelocity[0] + d[1] * mPhysics->mVelocity[1] + d[2] * mPhysics->mVelocity[2];
      // The product of velocity and remaining path turns from positive to zero or negative when
      // the destination is reached or passed, which ends the effect. Asking for an earlier
      // positive value keeps one that begins by moving away from ending at once.
      if (mLastDot > 0.0f && !(dot > 0.0f)) return false;
      mLastDot = dot;
    }
    // The share of the path still ahead drives fade and scale: 25 units left of 100 gives about
    // 0.25. CFx::Update runs afterwards, so a fade window of the template overrides this fade.
    const float f = geFastSqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / mTotalDistance;
    SetFade(f);
    SetScaleFactor(f);
  }
  return CFx::Update();
}

void CFxMoving::Reset() {
  CFx::Reset();
  mDestination[0] = mDestination[1] = mDestination[2] = 0.0f;
  mTotalDistance = 0.0f;
}

// ---- The type table.

FX_TYPE_ROW FX_TYPE_TABLE[kFxTypeCount] = {
    {0, "expanding_mesh", &CFxMesh::Create},      {1, "light", &CFxLight::Create},
    {2, "new_emitter", &CFxEmitter::Create},      {3, "animated_sprite", &CFxSprite::Create},
    {4, "particle_explosion", &CFxParticle::Create}, {5, "strip", &CFxStrip::Create},
};

// The comparison ignores letter case. A null or unknown name gives kFxTypeCount, one past the last
// row, which CreateFx tests before it indexes the table.
int32_t FxTypeIdFromName(const char* name) {
  if (!name) return kFxTypeCount;
  for (const FX_TYPE_ROW& row : FX_TYPE_TABLE)
    if (strcasecmp(row.name, name) == 0) return row.id;
  return kFxTypeCount;
}

// Turns v about two axes at right angles to it, each time by a random angle from 0 to `angle`, so
// its length is kept. For v = (0, 0, 1) the axes are (0, 1, 0) and (1, 0, 0). Without a scratch
// matrix v stays unchanged.
void FxRandomCone(float v[3], float angle) {
  geMatrix* m = nullptr;
  if (geGetScratchMatrix(0, &m) != 0 || !m) return;
  const geVector u{v[0], v[1], v[2]};
  const geVector axis1{0.0f, u.z, -u.y};  // u x (1, 0, 0)
  const geVector axis2{axis1.y * u.z - axis1.z * u.y, axis1.z * u.x - axis1.x * u.z, axis1.x * u.y - axis1.y * u.x};
  geVector p = u;
  float r = 0.0f;
  geRandomFloat(0.0f, angle, &r);
  geSetIdentity(m);
  if (geRotationMatrixAxisAngle(r, &axis1, m) == 0) geTransformPoint(m, &p, &p);
  geRandomFloat(0.0f, angle, &r);
  geSetIdentity(m);
  if (geRotationMatrixAxisAngle(r, &axis2, m) == 0) geTransformPoint(m, &p, &p);
  v[0] = p.x;
  v[1] = p.y;
  v[2] = p.z;
}

// ---- The manager.

FX_MANAGER::~FX_MANAGER() { Purge(); }

namespace {
// A physics vector of the template: up to five numbers x, y, z, cone angle, speed spread.
void ReadPhysicsVector(PROPERTY_ACCESS& access, const char* key, float out[3]) {
  float values[5];
  const int n = access.GetFloatList(key, values, 5);
  // An absent key leaves the zero vector, so a template may give velocity without acceleration or
  // the reverse.
  out[0] = out[1] = out[2] = 0.0f;
  if (n == 0) return;
  float s = 1.0f;
  // One factor scales all three parts, so the spread changes the speed and not the direction: "0 0
  // 10 0.2 1.5" gives a speed between 10 and 15, then turned within the cone.
  if (n == 5) geRandomFloat(1.0f, values[4], &s);
  for (int i = 0; i < 3; ++i) out[i] = values[i] * s;
  if (n >= 4) FxRandomCone(out, values[3]);
}
}  // namespace

// Looks at this link and then at each maker up to the root; names are compared with letter case.
bool FX_LINEAGE::Contains(const char* template_name) const {
  for (const FX_LINEAGE* link = this; link; link = link->maker.get())
    if (link->name == template_name) return true;
  return false;
}

// A request from outside starts a new chain, whose first link has depth 0.
CFx* FX_MANAGER::CreateFx(const char* name, const float position[3], CFx* spawner, ACTOR* owner) {
  return CreateFx(name, position, spawner, owner, nullptr);
}

// Makes an effect for an emitter under that emitter's lineage. The root has depth 0, so an emitter
// at depth 16 is refused. A name already in the chain is refused too, at whatever depth. The new
// effect gets no owner, so KillFxOfOwner does not find it by actor.
CFx* FX_MANAGER::CreateEmitted(CFx* emitter, const char* name, const float position[3]) {
  if (!name) return nullptr;
  const std::shared_ptr<const FX_LINEAGE>& chain = emitter->mLineage;
  // Refused once and for all: the emitter ends, so the refusal is logged once.
  if (chain && chain->depth + 1 > kMaxSpawnDepth) {
    KERNEL_LOG("Effect spawn chain deeper than " << kMaxSpawnDepth << " at " << name << "; not made");
    emitter->Kill();
    return nullptr;
  }
  if (chain && chain->Contains(name)) {
    KERNEL_LOG("Effect " << chain->name << " emits " << name << ", which made it; not made");
    emitter->Kill();
    return nullptr;
  }
  return CreateFx(name, position, emitter, nullptr, chain);
}

// Logs once when the limit is reached and again only after the count has fallen below it in
// between.
bool FX_MANAGER::BelowLimit(const char* name) {
  if (CFx::Existing() < kMaxEffects) {
    mLimitLogged = false;
    return true;
  }
  if (!mLimitLogged) KERNEL_LOG("Effect limit of " << kMaxEffects << " reached at " << name << "; no more are made");
  mLimitLogged = true;
  return false;
}

CFx* FX_MANAGER::CreateFx(const char* name, const float position[3], CFx* spawner, ACTOR* owner,
                          const std::shared_ptr<const FX_LINEAGE>& maker) {
  if (!name) return nullptr;
  // Only an outermost request clears the flag; nested ones run with mNesting above 0, so a loop of
  // spawn lists is logged once per request.
  if (mNesting == 0) mDepthLogged = false;
  PROPERTY_SET* set = FindPropertySet(name);
  if (!set) return nullptr;
  // All instances of this request share one link. The shared pointers keep the makers' names alive
  // after the makers themselves are deleted.
  auto lineage = std::make_shared<const FX_LINEAGE>(FX_LINEAGE{name, maker, maker ? maker->depth + 1 : 0});
  PROPERTY_ACCESS access(set);
  if (mDetailLevel < 0) mDetailLevel = 0;
  // A template is made only when its detail_level is at most the current one: 50 is refused at
  // level 40. Templates without the key are made at every level.
  if (access.GetTruncated("detail_level", 0.0f) > mDetailLevel) return nullptr;
  const char* typeName = set->Get("type");
  // An absent key makes one instance. Zero or less makes none, and then nothing is spawned either.
  int32_t howMany = access.GetTruncated("how_many", 1.0f);
  if (howMany > kMaxHowMany) {
    KERNEL_LOG("Effect " << name << " asks for " << howMany << " instances; " << kMaxHowMany << " are made");
    howMany = kMaxHowMany;
  }
  CFx* last = nullptr;
  float p[3] = {position[0], position[1], position[2]};
  for (int32_t i = 0; i < howMany; ++i) {
    const int32_t type = FxTypeIdFromName(typeName);
    if (type >= kFxTypeCount || !FX_TYPE_TABLE[type].create) return nullptr;
    if (!BelowLimit(name)) return nullptr;
    CFx* effect = FX_TYPE_TABLE[type].create(this, name, set, position, spawner);
    if (!effect) return nullptr;
    effect->mType = type;
    effect->mLineage = lineage;
    ++mStatistics.created;
    effect->mOwner = owner;
    effect->mHoldBuffer = access.GetTruncated("hold_buffer", 1.0f);
    // Measured in hundreds of world units, as UpdateAndRender scales the camera distance by 0.01:
    // the default 100 reaches 10000 units. The square is stored so that no root is needed per
    // frame.
    const float distance = access.GetFloat("render_distance", 100.0f);
    effect->mRenderDistanceSq = distance * distance;
    float offsets[3];
    if (access.GetFloatList("gen_offset", offsets, 3) > 0) {
      const geVector centre{position[0], position[1], position[2]}, range{offsets[0], offsets[1], offsets[2]};
      geVector at = centre;
      geRandomVector(&centre, &range, &at);
      p[0] = at.x;
      p[1] = at.y;
      p[2] = at.z;
    } else {
      p[0] = position[0];
      p[1] = position[1];
      p[2] = position[2];
    }
    effect->SetPosition(p[0], p[1], p[2]);
    if (set->Get("phy_vel_dt_ds") || set->Get("phy_accel_dt_ds")) {
      // CFx::Reset keeps mPhysics, so a reused instance can still carry the one from its earlier
      // life.
      delete effect->mPhysics;
      effect->mPhysics = new CFxPhysics();
      // The physics object did not exist when SetPosition ran, and its position is copied over the
      // effect's at each update, so it has to begin at the same point.
      std::copy(p, p + 3, effect->mPhysics->mPosition);
      ReadPhysicsVector(access, "phy_vel_dt_ds", effect->mPhysics->mVelocity);
      effect->mPhysics->mMaxSpeed = 100000.0f;
      ReadPhysicsVector(access, "phy_accel_dt_ds", effect->mPhysics->mAcceleration);
    }
    // Comes before ReadFades and Start, which both read mLifetime.
    effect->mLifetime = access.GetFloat("lifetime", -1.0f);
    effect->ReadFades(access);
    float delay[2];
    // A delayed effect is left without kStarted, and Update starts it when its tick comes. With
    // two numbers the delay is drawn between them: "1 3" waits 1 to 3 seconds.
    if (set->Get("start_delay")) {
      access.GetFloatList("start_delay", delay, 2);
      float seconds = delay[0];
      if (delay[1] > 0.0f)
        seconds = delay[0] + static_cast<float>(platform::crt_rand()) * (1.0f / 32767.0f) * (delay[1] - delay[0]);
      effect->mStartTick = TickAfterSeconds(SceneTickCount(), seconds);
    } else {
      effect->Start();
    }
    last = effect;
  }
  if (!last) return nullptr;
  ++mNesting;
  // p now holds the place of the last instance, so both lists appear there and not at the
  // requested position. Effects under "spawn" stand alone; those under "spawn_attach" become
  // children of the last instance and are killed with it.
  CreateSpawned(set, "spawn", p, nullptr, owner, lineage);
  CreateSpawned(set, "spawn_attach", p, last, owner, lineage);
  --mNesting;
  return last;
}

void FX_MANAGER::CreateSpawned(PROPERTY_SET* set, const char* key, const float position[3], CFx* parent,
                               ACTOR* owner, const std::shared_ptr<const FX_LINEAGE>& maker) {
  // The value is a Tcl list of template names; an absent key or a malformed list spawns nothing.
  // `maker` must not be null, as its depth is read for each name.
  const char* value = set->Get(key);
  if (!value) return;
  tcl::ListWords names(nullptr, value);
  if (!names.Ok()) return;
  for (int i = 0; i < names.Count(); ++i) {
    if (maker->depth + 1 > kMaxSpawnDepth) {
      if (!mDepthLogged)
        KERNEL_LOG("Effect spawn chain deeper than " << kMaxSpawnDepth << " at " << names[i] << "; not made");
      mDepthLogged = true;
      return;
    }
    // CreateFx returns only its last instance, so with a how_many above 1 just that one is linked
    // to the parent.
    CFx* spawned = CreateFx(names[i], position, nullptr, owner, maker);
    if (spawned && parent) parent->AddChild(spawned);
  }
}

void FX_MANAGER::AddFx(const char* name, CFx* effect) {
  if (!effect) {
    FX_ASSERT("cfx", "NULL cfx param");
    return;
  }
  if (!name) {
    FX_ASSERT("name", "NULL name param");
    return;
  }
  // The vector sits behind a unique_ptr, so the address kept in mHoldList stays good while the
  // dictionary grows, until Purge clears it.
  std::unique_ptr<std::vector<CFx*>>& list = mDictionary[name];
  if (!list) list = std::make_unique<std::vector<CFx*>>();
  effect->mHoldList = list.get();
  effect->mManager = this;
  if (mList && mList->mPrev != &mList) FX_ASSERT("(mList)->mPrev == &(mList)", "Insert error");
  // New effects go to the head, so those added while the list is being walked are not met in the
  // same pass.
  effect->mNext = mList;
  effect->mPrev = &mList;
  if (mList) mList->mPrev = &effect->mNext;
  mList = effect;
}

CFx* FX_MANAGER::FindHeldFx(const char* name) {
  if (!name) {
    FX_ASSERT("name", "NULL name param");
    return nullptr;
  }
  auto found = mDictionary.find(name);
  if (found == mDictionary.end() || found->second->empty()) return nullptr;
  // The instance handed out is in neither the hold list nor the active list; AddFx makes it live
  // again.
  CFx* effect = found->second->back();
  found->second->pop_back();
  effect->Reset();
  return effect;
}

size_t FX_MANAGER::HeldCount(const char* name) const {
  auto found = mDictionary.find(name);
  return found == mDictionary.end() ? 0 : found->second->size();
}

void FX_MANAGER::Recycle(CFx* effect) {
  // hold_buffer caps the idle instances kept under the name: with 3 already held and a buffer of
  // 3, this one is destroyed. The effect must be unlinked first, because Reset drops its links.
  if (effect->mHoldList && effect->mHoldList->size() < static_cast<uint32_t>(effect->mHoldBuffer)) {
    effect->Reset();
    effect->mHoldList->push_back(effect);
  } else {
    Destroy(effect);
  }
}

void FX_MANAGER::Unlink(CFx* effect) {
  if (!effect->mPrev) {
    FX_ASSERT("(cfx)->mPrev != 0", "Remove error");
    return;
  }
  if (*effect->mPrev != effect) FX_ASSERT("*((cfx)->mPrev) == (cfx)", "Remove error");
  if (effect->mNext && effect->mNext->mPrev != &effect->mNext)
    FX_ASSERT("(cfx)->mNext->mPrev == &(cfx)->mNext", "Remove error");
  *effect->mPrev = effect->mNext;
  if (effect->mNext) effect->mNext->mPrev = effect->mPrev;
  effect->mPrev = nullptr;
  effect->mNext = nullptr;
}

// Gives false and leaves the effect in place while it still has children, so that no child is left
// with a dangling parent link. `next` is written first because Unlink clears mNext.
bool FX_MANAGER::RemoveFx(CFx* effect, CFx** next) {
  *next = effect->mNext;
  if (effect->mSpawnList) return false;
  Unlink(effect);
  effect->UnlinkFromParent();
  if ((effect->mFlags & CFx::kHotSpot) && mScene) {
    float p[3];
    effect->GetPosition(p);
    mScene->CreateFx("fx_hotspot_death", p[0], p[1], p[2], nullptr);
  }
  // When the spawner's ReleaseChild gives false, the effect is out of the lists but is neither
  // held nor destroyed here.
  if (effect->mSpawner && !effect->mSpawner->ReleaseChild(effect)) return true;
  effect->mSpawner = nullptr;
  Recycle(effect);
  return true;
}

void FX_MANAGER::UpdateAndRender(geCamera* camera) {
  geVector eye{0, 0, 0};
  if (camera) geGetCameraPosition(camera, &eye);
  int32_t count = 0;
  for (CFx* fx = mList; fx; fx = fx->mNext) {
    ++count;
    // Killed effects may still be listed, waiting for their children, and must not be updated.
    // Nothing is unlinked in this pass, so the walk stays valid whatever Update kills.
    if (!fx->IsKilled() && !fx->Update()) fx->Kill();
  }
  mStatistics.active = count;
  std::fill(std::begin(mStatistics.started), std::end(mStatistics.started), 0);

  int32_t visible = 0;
  for (CFx* fx = mList; fx;) {
    if (fx->IsKilled()) {
      CFx* next = nullptr;
      // The result is not needed: an effect kept back by its children stays killed and is tried
      // again on the next frame.
      RemoveFx(fx, &next);
      fx = next;
      continue;
    }
    if (fx->mFlags & CFx::kStarted) {
      float p[3];
      fx->GetPosition(p);
      double sum = 0.0;
      const float e[3] = {eye.x, eye.y, eye.z};
      for (int i = 0; i < 3; ++i) {
        const double d = static_cast<double>((e[i] - p[i]) * 0.01f);
        sum += d * d;
      }
      fx->mCameraDistanceSq = sum;
      if (fx->mType >= 0 && fx->mType < kFxTypeCount) ++mStatistics.started[fx->mType];
      // Counts started effects even beyond their render distance, which makes it an upper bound
      // for the sort block below.
      ++visible;
    }
    fx = fx->mNext;
  }
  if (visible == 0) return;

  const bool hardware = DISPLAY::IsHardware();
  if (hardware) geSetZBufferState(camera, 2);
  const DISPLAY_SETTINGS& settings = DISPLAY::GetSettings();
  auto shown = [](const CFx* fx) {
    return !fx->IsKilled() && (fx->mFlags & CFx::kStarted) && !(fx->mRenderDistanceSq < fx->mCameraDistanceSq);
  };
  // In this case the effects are sorted here and drawn from far to near, so that nearer ones blend
  // over farther ones; otherwise the engine's camera-sorted pass does the ordering. If the block
  // cannot be allocated, no effects are drawn in this frame.
  if (!settings.allow_2d_mode || (!hardware && settings.use_alpha)) {
    void* block = nullptr;
    if (utAlloc(static_cast<uint32_t>(sizeof(CFx*) * static_cast<size_t>(visible)), &block) == 0 && block) {
      CFx** sorted = static_cast<CFx**>(block);
      int32_t n = 0;
      // Effects added during the removal pass are not in `visible`, so the bound on n keeps the
      // writes inside the block.
      for (CFx* fx = mList; fx && n < visible; fx = fx->mNext)
        if (shown(fx) && fx->mDrawable) sorted[n++] = fx;
      std::sort(sorted, sorted + n,
                [](const CFx* a, const CFx* b) { return a->mCameraDistanceSq > b->mCameraDistanceSq; });
      for (int32_t i = 0; i < n; ++i) sorted[i]->Render(camera);
      utFree(block);
    }
  } else {
    geBeginCameraSortedPass(camera);
    for (CFx* fx = mList; fx; fx = fx->mNext)
      if (shown(fx)) fx->Render(camera);
    geEndCameraSortedPass(camera);
  }
  if (hardware) geSetZBufferState(camera, 3);
}

void FX_MANAGER::KillFxOfOwner(ACTOR* owner) {
  // Ownerless effects have a null mOwner, so a null owner would otherwise match all of them.
  if (!owner) return;
  for (CFx* fx = mList; fx; fx = fx->mNext)
    if (fx->mOwner == owner) fx->Kill();
}

void FX_MANAGER::Purge() {
  // Unlink moves mList on to the next effect, which is what ends the loop. Held effects are in no
  // active list and are destroyed from the dictionary afterwards.
  while (CFx* fx = mList) {
    Unlink(fx);
    Destroy(fx);
  }
  for (auto& entry : mDictionary)
    for (CFx* held : *entry.second) Destroy(held);
  mDictionary.clear();
}

void FX_MANAGER::Destroy(CFx* effect) {
  // Children still linked to it lose their parent; the effect's own children lose their link.
  effect->UnlinkFromParent();
  while (CFx* child = effect->mSpawnList) child->UnlinkFromParent();
  delete effect;
}
