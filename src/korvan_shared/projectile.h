#pragma once
// KV_PROJECTILE: a shot in flight (object type 11), made by a weapon or by thrown gear. The client
// flies it itself: straight, ballistic, homing or tumbling by its kind; it sweeps it through the
// collision context and ends it at objects, at the terrain, at the playfield edge and at the end of
// its range or flight time, with its trail and impact effects. A projectile that carries a gear
// drops it where it lands, as a loose object or, for a proximity mine, as a mine. It changes no
// other object's hit points: it only carries the shot's damage values.
//
// Kinds (the high four bits of `kindByte`): 2 ballistic and bouncing, 7 explodes at the end of its
// range only with a blast (`scan`), 8 homing, 9 ballistic, 15 ballistic and tumbling; the others
// fly straight without gravity.
#include <cstdint>

#include "korvan_shared/jitter.h"

// The next number of the client's own projectiles (weapon shots and gear launches share the one
// counter, which starts at 1) as a projectile id.
KV_OBJECT_ID NextProjectileId();
// The counter's current value; tests put it where they need it.
extern int32_t projectile_counter;

class KV_PROJECTILE : public KV_JITTER {
 public:
  enum : uint8_t { kBallisticBouncing = 2, kExplodesWithBlast = 7, kHoming = 8, kBallistic = 9, kTumbling = 15 };
  // Gear types that a projectile treats specially.
  enum : uint8_t { kMasher = 5, kHomingToy = 7, kProximityMine = 14 };

  // One hit point of one: alive.
  KV_PROJECTILE();

  // Every frame while in flight: homing, the step with collision, the terrain, the range and the
  // flight time, the trail; once spent, the impact and the lingering.
  void Update(double seconds) override;
  // Every time: into the current region, prototype, model, one small box in the collision context
  // and the tracking trail.
  void OnResolved() override;
  // Retires the projectile and drops a carried gear where the projectile is.
  void Destroy() override;
  void DropReferences() override {
    KV_JITTER::DropReferences();
    carrier = nullptr;
  }
  // Starts the flight along the orientation; the projectile carries the gear when one is given.
  virtual void Launch(const VECTOR4D& launchOrientation, const KV_OBJECT_ID& carried, uint8_t gearType,
                      KV_REFERENCE carrierObject);

  intptr_t Integrate(double dt) override;
  LIMITED_POSITION Predict(double dt) override;

  // Aims at the target (75 above its position) and measures the distance to it.
  void SetTarget(const KV_REFERENCE& target);
  void SetTargetId(const KV_OBJECT_ID& id) { targetId = id; }
  void SetStartPoint(const VECTOR4D& point);
  // A homing projectile follows its target; one that lost it flies on straight.
  void Retarget();
  uint8_t Kind() const { return kindByte >> 4; }

  // Whether the projectile meets the other object: never its owner, another projectile or an
  // unbuilt avatar, building or rover.
  static bool ProjectileCollisionFilter(KV_JITTER* projectile, KV_JITTER* other);

  VECTOR4D startPoint{0.0, 0.0, 0.0, 1.0};
  KV_OBJECT_ID targetId;
  uint8_t kindByte = 0;
  double initialDistanceSq = 0.0;
  VECTOR4D aimPoint{0.0, 0.0, 0.0, 1.0};
  KV_OBJECT_ID carriedId;
  uint8_t carriedGearType = 0;
  uint8_t impactDuration = 0;
  float deathTime = 0.0f;
  float flightTime = 0.0f;
  KV_REFERENCE carrier;
  VECTOR4D lastPosition{0.0, 0.0, 0.0, 1.0};
  double rangeLimit = 0.0;
  double travelled = 0.0;

 private:
  // Puts what the projectile carried down at its place, on the terrain, at rest, with its model.
  void SetDown(KV_JITTER& object) const;
  // The landing of a proximity mine: the gear becomes a mine building on the terrain.
  void LandMine();
  // The silent end: no impact effects follow.
  void EndSilently();
  // Effects and the masher's landing beside what it hit, on the first spent frame.
  void Impact(KV_JITTER* touched);
  void Trail(const VECTOR4D& from);
};
