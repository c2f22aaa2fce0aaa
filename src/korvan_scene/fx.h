#pragma once
// CFx and FX_MANAGER: the scene's effects. An effect is made from a named template (a property
// set the client's scripts define) by the scene's effect manager, which keeps every living effect
// on its active list, updates and draws them once per frame, removes the ended ones and holds a
// few finished effects per template for re-use. CFx holds what all effect types share: the start
// delay, lifetime and fade windows, the effect's own ballistic motion (CFxPhysics), the child list
// of the effects made for it, and the owner actor. CFxMoving adds travel to a destination.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvan_shared/scene_base.h"
#include "shared_kernel/kernel.h"

struct geCamera;
class ACTOR;
class FX_MANAGER;
class PROPERTY_ACCESS;
class PROPERTY_SET;
class SCENE;

// An assertion line of the effects: logged where it is raised, and the code goes on.
#define FX_ASSERT(expression, message) KERNEL_LOG("ASSERT FAILED: " << (expression) << " - " << (message))

// A point moving under constant acceleration with a speed cap, stepped by the real time between
// updates. Meshes and sprites use one as their size (x only).
class CFxPhysics {
 public:
  // The time of the first step is now.
  void Start();
  // One step from the last one to now.
  void Update();

  float mPosition[3] = {0, 0, 0};
  float mVelocity[3] = {0, 0, 0};
  float mAcceleration[3] = {0, 0, 0};
  float mLastTime = 0;  // seconds; 0 until started
  uint32_t mLastTick = 0;  // the tick of the last step
  float mMaxSpeed = 0;
};

// The chain of templates that made an effect: its own template, then the template of the effect
// whose spawn list or emission made it, and so on back to the effect a caller asked for.
struct FX_LINEAGE {
  std::string name;
  std::shared_ptr<const FX_LINEAGE> maker;
  int depth = 0;  // the number of makers before this template
  bool Contains(const char* template_name) const;
};

class CFx : public FX_BASE {
 public:
  // Flag bits of mFlags.
  static constexpr uint8_t kStarted = 0x01;
  static constexpr uint8_t kFinished = 0x02;          // ends an effect without lifetime
  static constexpr uint8_t kGroundAligned = 0x04;     // laid on the terrain wherever placed
  static constexpr uint8_t kHotSpot = 0x08;           // a transium hot spot: pulses, leaves a death effect
  static constexpr uint8_t kKeepPosition = 0x20;      // the owning actor does not pass its position on
  static constexpr uint8_t kKeepOrientation = 0x40;   // nor its orientation
  // What ends the effect (mEndState): killed, no end of its own, or its end tick.
  static constexpr int32_t kKilled = -2;
  static constexpr int32_t kNoEnd = -1;
  static constexpr int32_t kTimed = 0;

  CFx();
  // The effects that exist in the process: on an active list, held for re-use or kept by an
  // emitter.
  static int32_t Existing() { return sExisting; }

  virtual bool Revive() { return true; }
  // Ends the effect and its children; the manager removes it once its children are gone.
  virtual void Kill();
  // Prepares the effect for re-use.
  virtual void Reset();
  virtual void Render(geCamera* /*camera*/) {}
  // False when the effect has ended.
  virtual bool Update();
  virtual void GetPosition(float out[3]) const;
  virtual float GetSize() { return 0.0f; }
  virtual void SetPosition(float x, float y, float z);
  // Points the effect along the direction (x, y, z, w = 1); the base passes it to the children.
  void SetDirection(const VECTOR4D& direction) override;
  // The 4 x 4 matrix (rows) that orients the effect; the base passes it to the children.
  virtual void SetOrientation(const float* matrix);
  virtual void StartTimer();
  virtual void Start();
  virtual void SetFade(float /*fade*/) {}
  virtual void SetScaleFactor(float /*factor*/) {}
  virtual void SetDestination(const float* /*destination*/, const float* /*start*/) {}
  // True when the manager may hold or destroy the child; an emitter keeps its own.
  virtual bool ReleaseChild(CFx* /*child*/) { return true; }
  virtual void UpdateFade();
  virtual void UpdatePhysics();

  bool IsKilled() const { return mEndState == kKilled; }
  // Reads the fade windows of the template.
  void ReadFades(PROPERTY_ACCESS& access);
  // Links the effect at the head of this effect's child list.
  void AddChild(CFx* child);
  // Takes the effect off its parent's child list (when it is on one).
  void UnlinkFromParent();
  size_t ChildCount() const;

  // The game model's operations.
  void Release() override { Kill(); }
  void Place(float x, float y, float z, int /*flag*/) override { SetPosition(x, y, z); }
  void Move(float x, float y, float z) override { SetPosition(x, y, z); }
  void SetValue(float value) override { SetScaleFactor(value); }

  int32_t mType = 0;
  FX_MANAGER* mManager = nullptr;
  uint8_t mFlags = 0;
  uint32_t mStartTick = 0;
  // The last tick of a timed effect's life. Ticks wrap: they are compared by their difference.
  uint32_t mEndTick = 0;
  int32_t mEndState = kNoEnd;
  float mLifetime = -1.0f;
  float mFadeInTimeStart = 0, mFadeInTimeStop = 0;
  float mFadeOutTimeStart = 0, mFadeOutTimeStop = 0;
  float mRenderDistanceSq = -1.0f;
  uint8_t mDrawable = 0;
  int32_t mHoldBuffer = 0;
  float mPosition[3] = {0, 0, 0};
  std::vector<CFx*>* mHoldList = nullptr;  // newest last
  uint8_t mFollowParent = 1;
  CFx* mSpawner = nullptr;
  ACTOR* mOwner = nullptr;
  CFxPhysics* mPhysics = nullptr;
  CFx** mPrev = nullptr;  // the active list: the slot that points at this effect
  CFx* mNext = nullptr;
  CFx** mSpawnPrev = nullptr;  // the parent's child list, the same shape
  CFx* mSpawnNext = nullptr;
  CFx* mSpawnList = nullptr;
  double mCameraDistanceSq = 0;
  std::shared_ptr<const FX_LINEAGE> mLineage;  // set by the manager when it makes the effect

 protected:
  ~CFx() override;
  static inline int32_t sExisting = 0;
  // Clears the owner's attached effect when it is this one, and forgets the owner.
  void DetachOwner();
  friend class FX_MANAGER;
};

// An effect that can travel to a destination, fading and shrinking on the way.
class CFxMoving : public CFx {
 public:
  void SetDestination(const float* destination, const float* start) override;
  bool Update() override;
  void Reset() override;

  float mDestination[3] = {0, 0, 0};
  float mTotalDistance = 0;
  float mLastDot = 0;
};

// A row of the effect type table: the type id, its template type name and the creator that makes
// (or re-uses) an effect of the template at the position.
struct FX_TYPE_ROW {
  int32_t id;
  const char* name;
  CFx* (*create)(FX_MANAGER* manager, const char* name, PROPERTY_SET* set, const float position[3], CFx* spawner);
};
constexpr int32_t kFxTypeCount = 6;
extern FX_TYPE_ROW FX_TYPE_TABLE[kFxTypeCount];
// The id of the row whose name equals the text ignoring case; kFxTypeCount for none.
int32_t FxTypeIdFromName(const char* name);
// Turns the vector by random angles within plus and minus `angle` radians about two axes across it.
void FxRandomCone(float v[3], float angle);

// What the statistics overlay shows of the effects.
struct FX_STATISTICS {
  int32_t created = 0;  // effects made since the manager was built
  int32_t active = 0;   // effects on the active list at the last update
  int32_t started[kFxTypeCount] = {0, 0, 0, 0, 0, 0};  // started effects per type at the last update
};

class FX_MANAGER {
 public:
  // The most effects that may exist at once. Templates whose spawn lists or emitters name each
  // other can ask for effects without end (a template that spawns itself twice doubles with every
  // level); the requests beyond this are refused, so that no set of templates can exhaust memory
  // or stall a frame. The game's own effects stay far below it.
  static constexpr int32_t kMaxEffects = 2048;

  explicit FX_MANAGER(SCENE* scene = nullptr) : mScene(scene) {}
  ~FX_MANAGER();
  FX_MANAGER(const FX_MANAGER&) = delete;
  FX_MANAGER& operator=(const FX_MANAGER&) = delete;

  // Instances of the named template at the position for the owner; the last one made, or null
  // when the template is missing, above the detail level, of no known type, its type makes none,
  // or kMaxEffects exist (logged once each time the limit is reached).
  CFx* CreateFx(const char* name, const float position[3], CFx* spawner, ACTOR* owner);
  // An instance of the template made by an emitter, which becomes its spawner. Null (logged) when
  // the chain of makers would grow deeper than spawn lists may, or when the template is already in
  // the emitter's chain: an emitter that emits itself, directly or through other templates, would
  // multiply without end; the emitter is killed then. Null as well for the reasons of CreateFx.
  CFx* CreateEmitted(CFx* emitter, const char* name, const float position[3]);
  // Registers the effect under the template's name and links it at the head of the active list.
  void AddFx(const char* name, CFx* effect);
  // A held effect of the template after Reset, or null.
  CFx* FindHeldFx(const char* name);
  // Holds the finished effect for re-use, or destroys it.
  void Recycle(CFx* effect);
  // False while the effect has children; otherwise unlinks and recycles it. `next` gets the
  // effect that followed it.
  bool RemoveFx(CFx* effect, CFx** next);
  // Updates every effect, removes the ended ones and draws the visible ones.
  void UpdateAndRender(geCamera* camera);
  void KillFxOfOwner(ACTOR* owner);
  // Destroys every active and held effect.
  void Purge();
  void SetDetailLevel(int32_t level) { mDetailLevel = level; }
  int32_t DetailLevel() const { return mDetailLevel; }
  CFx* First() const { return mList; }
  int32_t CreatedCount() const { return mStatistics.created; }
  const FX_STATISTICS& Statistics() const { return mStatistics; }
  size_t HeldCount(const char* name) const;
  SCENE* Scene() const { return mScene; }
  // Destroys an effect that is on no list (its destructor tells the scene and the owner).
  static void Destroy(CFx* effect);

 private:
  CFx* CreateFx(const char* name, const float position[3], CFx* spawner, ACTOR* owner,
               const std::shared_ptr<const FX_LINEAGE>& maker);
  void CreateSpawned(PROPERTY_SET* set, const char* key, const float position[3], CFx* parent, ACTOR* owner,
                     const std::shared_ptr<const FX_LINEAGE>& maker);
  static void Unlink(CFx* effect);

  // Whether another effect may be made: not while kMaxEffects exist, which is logged once each
  // time the count reaches the limit.
  bool BelowLimit(const char* name);

  SCENE* mScene;
  CFx* mList = nullptr;
  bool mLimitLogged = false;
  // Requests inside the one a caller made (spawn lists), and whether that request has logged
  // a spawn chain too deep: one line for the whole request.
  int32_t mNesting = 0;
  bool mDepthLogged = false;
  std::map<std::string, std::unique_ptr<std::vector<CFx*>>> mDictionary;
  int32_t mDetailLevel = 100;
  FX_STATISTICS mStatistics;
};
