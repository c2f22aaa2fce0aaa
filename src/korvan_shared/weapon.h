#pragma once
// KV_WEAPON: a weapon that an avatar carries, a rover mounts or a turret holds. It holds at most
// one modifier, shows its model on its holder's actor while mounted, decides when it may fire
// again and turns shots into projectiles: one for a shot the region server announces, a volley of
// "bullet_count" with a random spread for the holder's own repeating fire. Projectile numbers of
// the client's own shots come from the counter that gear launches share (projectile.h).
#include <cstdint>
#include <functional>
#include <string>

#include "korvan_shared/content_item.h"

class KV_PROJECTILE;

class KV_WEAPON : public KV_CONTENT_ITEM {
 public:
  // Weapons of more firmpoints than this are too heavy for a player to fire.
  static constexpr uint8_t kHeavyFirmpoints = 4;

  // A weapon lying in a region always belongs to the region on the wire.
  void DataOut(PACKET& packet) override;
  void Print(std::string& text) override;
  // Once: binds the prototype, takes the fire interval and the bullet count, then lies down on the
  // playfield or goes into its holder (mounted when embedded).
  void OnResolved() override;
  // Its record names its place: on the ground, carried, or held ready by its holder.
  bool TakesPlaceByRecord() const override { return true; }
  // Its holder's observers are told when it enters the holder its record names.
  bool NotifiesOnEntry() const override { return true; }
  // Whether a modifier may be installed: 0, or 11, 27, 12, 9 or 5 (or the host's refusal of a swap).
  uint8_t CanEmbed(const KV_REFERENCE& candidate, intptr_t flag) override;
  // A turret's weapon stays (14); any other building's may go; elsewhere the base rule.
  uint8_t CanUnembed() override;
  // Takes the installed modifier out and makes it an unbuilt object of the weapon's holder.
  void DismantleContent(KV_REFERENCE item, intptr_t flag) override;
  void Unmount() override;
  // Shows the weapon's models on the holder's actor.
  void Mount() override;
  // Seconds between shots; the loop length of the holder's firing sound.
  virtual float GetFireInterval() { return fireInterval; }

  // Whether the fire interval has passed since the last shot.
  bool IsReadyToFire() const;
  // One projectile for a shot the server announced (the empty id takes the next client number).
  // A player may not fire a heavy weapon: it asks to drop it instead. `holderPosition` is not read.
  void Shoot(const KV_OBJECT_ID& projectileId, const KV_REFERENCE& holder, const VECTOR4D& launchPoint,
             const VECTOR4D& holderPosition, const VECTOR4D& aim, const KV_OBJECT_ID& target, int8_t givenAccuracy);
  // A volley of `bulletCount` projectiles (one when 0), each with its own spread.
  void ShootVolley(const KV_REFERENCE& holder, const VECTOR4D& launchPoint, const VECTOR4D& aim,
                   const KV_OBJECT_ID& target, int8_t givenAccuracy);

  float fireInterval = 0.0f;
  uint8_t bulletCount = 0;
  int64_t lastFireTime = 0;  // microseconds of the clock below

  // The kernel's microsecond clock, read afresh at every use; tests put their own in.
  static std::function<int64_t()> clock;

 private:
  // Fills a projectile from the shot and puts it in flight.
  void Launch(KV_PROJECTILE& projectile, const KV_REFERENCE& holder, const VECTOR4D& launchPoint,
              const VECTOR4D& aim, const KV_OBJECT_ID& target, int8_t givenAccuracy);
};
