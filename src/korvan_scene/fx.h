#pragma once
// CFx and FX_MANAGER: the scene's effects. An effect is made from a named template (a property
// set) by the scene's effect manager, which keeps every living effect on its active list, updates
// and draws them once per frame and lets them go when they end. The effect types themselves are
// built with the effects; until then no template makes an effect.
#include <cstdint>

#include "korvan_shared/scene_base.h"

struct geCamera;
class ACTOR;
class FX_MANAGER;
class SCENE;

class CFx : public FX_BASE {
 public:
  // Flag bits of mFlags.
  static constexpr uint8_t kStarted = 0x01;
  static constexpr uint8_t kKeepPosition = 0x20;     // the owning actor does not pass its position on
  static constexpr uint8_t kKeepOrientation = 0x40;  // nor its orientation
  static constexpr int32_t kKilled = -2;

  CFx() = default;

  virtual void Kill() { mEndTick = kKilled; }
  virtual void Render(geCamera* /*camera*/) {}
  virtual bool Update() { return true; }
  virtual void GetPosition(float out[3]) const {
    out[0] = mPosition[0];
    out[1] = mPosition[1];
    out[2] = mPosition[2];
  }
  virtual void SetPosition(float x, float y, float z) {
    mPosition[0] = x;
    mPosition[1] = y;
    mPosition[2] = z;
  }
  // The 4 x 4 matrix whose rows orient the effect.
  virtual void SetOrientation(const float* /*matrix*/) {}
  bool IsKilled() const { return mEndTick == kKilled; }

  // The game model's operations.
  void Release() override { Kill(); }
  void Move(float x, float y, float z) override { SetPosition(x, y, z); }

  int32_t mType = 0;
  FX_MANAGER* mManager = nullptr;
  uint8_t mFlags = 0;
  int32_t mEndTick = -1;
  float mPosition[3] = {0, 0, 0};
  ACTOR* mOwner = nullptr;
  CFx* mNext = nullptr;  // the manager's active list, newest first

 protected:
  ~CFx() override = default;
  friend class FX_MANAGER;
};

class PROPERTY_SET;

// A row of the effect type table: the type id, its template type name and the creator that makes
// (or re-uses) an effect of the template at the position. A row without a creator makes nothing.
struct FX_TYPE_ROW {
  int32_t id;
  const char* name;
  CFx* (*create)(FX_MANAGER* manager, const char* name, PROPERTY_SET* set, const float position[3], CFx* spawner);
};
constexpr int32_t kFxTypeCount = 6;
// Searched in order; the effect types fill in their creators.
extern FX_TYPE_ROW FX_TYPE_TABLE[kFxTypeCount];
// The id of the row whose name equals the text ignoring case; kFxTypeCount for none.
int32_t FxTypeIdFromName(const char* name);

class FX_MANAGER {
 public:
  explicit FX_MANAGER(SCENE* scene = nullptr) : mScene(scene) {}
  ~FX_MANAGER();
  FX_MANAGER(const FX_MANAGER&) = delete;
  FX_MANAGER& operator=(const FX_MANAGER&) = delete;

  // An effect of the named template at the position for the owner: the template's type row
  // makes it. Null when the template is missing, above the detail level, of no known type, or its
  // type makes nothing.
  CFx* CreateFx(const char* name, const float position[3], CFx* spawner, ACTOR* owner);
  // Links a made effect at the head of the active list.
  void AddFx(const char* name, CFx* effect);
  // Updates every effect, removes the ended ones and draws the others.
  void UpdateAndRender(geCamera* camera);
  // Kills every active effect of the owner; nothing for none.
  void KillFxOfOwner(ACTOR* owner);
  // Destroys every effect.
  void Purge();
  // The effects detail level of the video set.
  void SetDetailLevel(int32_t level) { mDetailLevel = level; }
  int32_t DetailLevel() const { return mDetailLevel; }
  CFx* First() const { return mList; }
  int32_t CreatedCount() const { return mCreated; }

 private:
  // Tells the scene and the owner that the effect goes, and destroys it.
  void Destroy(CFx* effect);

  SCENE* mScene;
  CFx* mList = nullptr;
  int32_t mDetailLevel = 100;
  int32_t mCreated = 0;
};
