#pragma once
// The six effect types. Each has a creator of the type table that makes an effect of a template
// (or takes a held one back) and registers it with the manager.
#include <cstdint>
#include <list>

#include "engine/ge_particles.h"
#include "korvan_scene/fx.h"

struct geLight;
struct geMatrix;
struct geMesh;
struct geObject;
struct geSprite;
struct geTexture;

#define FX_CREATOR \
  static CFx* Create(FX_MANAGER* manager, const char* name, PROPERTY_SET* set, const float position[3], CFx* spawner)

// A mesh hierarchy from an object file that can grow, fade, travel, lie on the ground and pulse
// as a hot spot.
class CFxMesh : public CFxMoving {
 public:
  FX_CREATOR;
  void Start() override;
  bool Update() override;
  void Render(geCamera* camera) override;
  float GetSize() override;
  void SetPosition(float x, float y, float z) override;
  void SetDirection(const VECTOR4D& direction) override;
  void SetOrientation(const float* matrix) override;
  void SetFade(float fade) override;
  void SetScaleFactor(float factor) override;

  geObject* mHier = nullptr;
  CFxPhysics mExpansion;  // x is the size
  float mExpansionAccel = 0, mExpansionSpeed = 0, mExpansionCap = 0;
  float mInitialLength = 0;

 protected:
  ~CFxMesh() override;
};

// An engine point light whose colour flickers around a mean, scaled by the fade.
class CFxLight : public CFx {
 public:
  FX_CREATOR;
  void Start() override;
  bool Update() override;
  void SetFade(float fade) override { mIntensity = fade; }
  void SetPosition(float x, float y, float z) override;
  void Reset() override;

  geLight* mLight = nullptr;
  float mMeanColor[3] = {0, 0, 0};
  float mColorSpread[3] = {0, 0, 0};
  float mIntensity = 1.0f;

 protected:
  ~CFxLight() override;
};

// Emits instances of another template at a steady rate from a rectangle around its origin.
class CFxEmitter : public CFx {
 public:
  FX_CREATOR;
  // Its emitted effects are not killed: they live out their own time. The owner goes, though: a
  // kill by the owning actor comes as the actor goes away, and the emitter outlives it.
  void Kill() override {
    mEndState = kKilled;
    DetachOwner();
  }
  void Reset() override;
  bool Update() override;
  void GetPosition(float out[3]) const override;
  void SetPosition(float x, float y, float z) override;
  void SetDirection(const VECTOR4D& direction) override;
  void SetOrientation(const float* matrix) override;
  void SetDestination(const float* destination, const float* start) override;
  bool ReleaseChild(CFx* child) override;

  float mOrigin[3] = {0, 0, 0};
  float mNormal[3] = {0, 0, 1};
  float mDimensions[2] = {0, 0};
  bool mHasDestination = false;
  float mDestination[3] = {0, 0, 0};
  int32_t mMaxLive = 0;
  int32_t mMaxTotal = -1;
  float mRate = 0;
  float mEmittedLifetime = 0;
  float mSpeed = 0;
  float mConeAngle = 0;
  float mSpeedCap = 0;
  float mAcceleration[3] = {0, 0, 0};
  bool mChangeLocation = false;
  const char* mEmitName = nullptr;
  uint32_t mLastTick = 0;
  float mAccumulator = 0;
  int32_t mLiveCount = 0;
  int32_t mEmittedCount = 0;
  int32_t mEmittedType = kFxTypeCount;
  std::list<CFx*> mHeld;
  PROPERTY_SET* mEmitTemplate = nullptr;
  bool mOverflowLogged = false;  // more emissions were due in one update than one update makes

 protected:
  ~CFxEmitter() override;

 private:
  void Emit();
};

// One burst of the engine's particle system.
class CFxParticle : public CFx {
 public:
  FX_CREATOR;
  void Start() override;
  bool Update() override;
  void Render(geCamera* camera) override;
  void SetPosition(float x, float y, float z) override;

  geParticleSystem* mParticleSystem = nullptr;
  geParticleSystemDesc mDescription{};

 protected:
  ~CFxParticle() override;

 private:
  void DropSystem();
};

// A flip-book quad whose texture steps through pictures.
class CFxSprite : public CFxMoving {
 public:
  FX_CREATOR;
  void Start() override;
  bool Update() override;
  void Render(geCamera* camera) override;
  float GetSize() override;
  void SetFade(float fade) override;
  void SetScaleFactor(float factor) override;
  void SetPosition(float x, float y, float z) override;
  void Reset() override;

  geSprite* mSprite = nullptr;
  geObject* mObject = nullptr;
  geMesh* mQuad = nullptr;
  int32_t mFrameCount = 0;
  bool mLoop = false;
  float mInitialSize = 0;
  float mFrameRate = 0;
  float mPlayTime = 0;
  float mExpansionAccel = 0, mExpansionSpeed = 0, mExpansionCap = 0;
  float mRotation = 0;
  CFxPhysics mExpansion;

 protected:
  ~CFxSprite() override;
};

// A ring buffer that overwrites its oldest element when full.
template <typename T>
class CFxQueue {
 public:
  CFxQueue() = default;
  CFxQueue(const CFxQueue&) = delete;
  CFxQueue& operator=(const CFxQueue&) = delete;
  ~CFxQueue() { delete[] mQueue; }
  bool Init(int32_t capacity);
  void Push(const T& element);
  const T* At(int32_t index) const;
  void PopFront();
  void Clear() { mHead = mTail = mSize = 0; }
  int32_t Size() const { return mSize; }

  T* mQueue = nullptr;
  int32_t mHead = 0, mTail = 0, mSize = 0, mCapacity = 0;
};

// A ribbon trailing behind a moving point.
class CFxStrip : public CFx {
 public:
  struct OFFSET {
    float v[3];
  };
  struct SEGMENT {
    float position[3];
    float jitter[3];
  };
  FX_CREATOR;
  bool Revive() override {
    mTailingOff = false;
    return true;
  }
  void Kill() override;
  void Reset() override;
  void Render(geCamera* camera) override;
  bool Update() override;
  void GetPosition(float out[3]) const override;
  void SetPosition(float x, float y, float z) override;
  void SetOrientation(const float* matrix) override;
  void SetDirection(const VECTOR4D& direction) override;

  int32_t mMaxSegments = 0;
  int32_t mMaxVertices = 0;
  int32_t mTaperType = 0;
  int32_t mAlphaType = 0;
  float mWidth = 0;
  float mMeanColor[3] = {1, 1, 1};
  float mColorSpread[3] = {0, 0, 0};
  CFxQueue<OFFSET> mVertices;
  CFxQueue<SEGMENT> mSegments;
  geMatrix* mOrientation = nullptr;
  float mCurrent[3] = {0, 0, 0};
  geTexture* mTexture = nullptr;
  float mTaperFront = 1, mTaperBack = 1;
  float mAlphaFront = 1, mAlphaBack = 1;
  float mTwistAngle = 0, mTwistStep = 0;
  bool mTailingOff = false;

 protected:
  ~CFxStrip() override;
};

#undef FX_CREATOR
