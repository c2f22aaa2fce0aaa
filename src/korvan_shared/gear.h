#pragma once
// KV_GEAR: a device an avatar carries and fires: by its gear type it heals its target, siphons
// transium from its target into its owner, or leaves its holder as a projectile that carries it
// (smoke bombs, tox bombs, mashers, mines and the like) and sets it down where it lands.
#include <cstdint>

#include "korvan_shared/jitter.h"

class KV_GEAR : public KV_JITTER {
 public:
  // The "gear_type" numbering.
  enum : uint8_t {
    kNone = 0,
    kJitterScoop = 1,
    kSiphon = 2,
    kMedkit = 3,
    kSmokeBomb = 4,
    kMasher = 5,
    kToxBomb = 6,
    kHomingToy = 7,
    kRegenerator = 8,
    kDetonator = 9,
    kProximityMine = 14,
  };
  // The most a siphon takes at once.
  static constexpr int32_t kSiphonMax = 50;

  // Once: binds the prototype, takes the gear type, then lies on the playfield or goes into its
  // holder (without telling the holder's observers).
  void OnResolved() override;
  // Its record names its place: on the ground, carried, or held ready by its holder.
  bool TakesPlaceByRecord() const override { return true; }
  // Uses a built gear on the target: the amount (siphon only; 0 asks the gear to choose) is read
  // and the amount moved is answered; every other use answers 0.
  uint16_t Use(int32_t* amount, const VECTOR4D& aimPoint, const KV_OBJECT_ID& target, int8_t holderAccuracy);

  uint8_t gearType = 0;

 private:
  uint16_t Siphon(int32_t* amount, KV_JITTER* target);
  void Heal(KV_JITTER* target);
  void LaunchAt(VECTOR4D aim, KV_JITTER* target, const KV_OBJECT_ID& targetId, int8_t holderAccuracy);
};
