/*
 * Moves a point under constant acceleration, one step per update, timed by the scene tick counter.
 * Start stamps the clock and must run before the first Update; each Update advances position, then
 * velocity, and finally caps the speed.
 */
#include "korvan_scene/fx.h"

#include "engine/ge_math.h"
#include "korvan_scene/tick.h"

namespace {
constexpr float kFxPhysicsMillisecond = 0.001f;
}

void CFxPhysics::Start() {
  mLastTick = SceneTickCount();
  mLastTime = static_cast<float>(static_cast<long double>(mLastTick) * kFxPhysicsMillisecond);
}

void CFxPhysics::Update() {
  if (!(mLastTime > 0.0f)) FX_ASSERT("mLastTime > 0.f", "CFxPhysics object not yet Start()ed");
  // The step from the tick difference: exact however long the process runs, and across a wrap.
  const uint32_t now = SceneTickCount();
  const float dt = static_cast<float>(TickDifference(now, mLastTick)) * kFxPhysicsMillisecond;
  const float dt2 = dt * dt;
  mLastTick = now;
  mLastTime = static_cast<float>(static_cast<long double>(now) * kFxPhysicsMillisecond);
  // Position must move before the velocity changes, as the formula takes the old velocity: v = 2,
  // a = 4 and dt = 0.5 add 1 + 0.5 = 1.5.
  for (int i = 0; i < 3; ++i) mPosition[i] += mVelocity[i] * dt + mAcceleration[i] * dt2 * 0.5f;
  for (int i = 0; i < 3; ++i) mVelocity[i] += mAcceleration[i] * dt;
  const float speedSq = mVelocity[0] * mVelocity[0] + mVelocity[1] * mVelocity[1] + mVelocity[2] * mVelocity[2];
  if (mMaxSpeed * mMaxSpeed < speedSq) {
    geVector v{mVelocity[0], mVelocity[1], mVelocity[2]};
    geNormalize(&v, &v);
    mVelocity[0] = v.x * mMaxSpeed;
    mVelocity[1] = v.y * mMaxSpeed;
    mVelocity[2] = v.z * mMaxSpeed;
  }
}
