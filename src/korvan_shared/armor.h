#pragma once
// KV_ARMOR: armor that an avatar wears or a rover carries. While mounted it adds its maximum hit
// points and its firmpoints to its host; it holds at most one modifier, whose values add to the
// armor's own. Its checks refuse any change that would leave the host with fewer firmpoints than
// its weapon needs.
#include "korvan_datatype/observable.h"
#include "korvan_shared/content_item.h"

class KV_ARMOR : public KV_CONTENT_ITEM {
 public:
  KV_ARMOR();
  ~KV_ARMOR() override;

  // An armor lying in a region always belongs to the region on the wire.
  void DataOut(PACKET& packet) override;
  // Also stops waiting for an unresolved host.
  void Clear() override;
  // Once: binds the prototype, then lies down on the playfield or goes into its container.
  void OnResolved() override;
  // Its record names its place: on the ground, carried, or worn by its holder.
  bool TakesPlaceByRecord() const override { return true; }
  // Its holder's observers are told when it enters the holder its record names.
  bool NotifiesOnEntry() const override { return true; }
  // Whether the candidate may be installed: 0, or 11 (not built), 27, 12 (wrong owner),
  // 9 (not an armor modifier), 7 (the weapon would lose its firmpoints), 5 (no room).
  uint8_t CanEmbed(const KV_REFERENCE& candidate, intptr_t flag) override;
  // Whether the armor may be taken off its host: 0, 27 (not worn) or 7 (the weapon needs its
  // firmpoints).
  uint8_t CanUnembed() override;
  // Takes the installed modifier out, back to the armor's holder, unbuilt. Nothing with the flag.
  void DismantleContent(KV_REFERENCE item, intptr_t flag) override;
  void Unmount() override;
  // Mounts the contents, then adds the armor's own maximum hit points and firmpoints to its host
  // (its modifiers pass theirs on as shares), only while the host has it installed. A host that is
  // not resolved yet gets them as soon as it resolves.
  void Mount() override;

  // A host that took its prototype's values again (its data sent again and read as new) has lost
  // what the armor it wears had added: each armor mounted on it, whose values the host had, adds
  // them again, once (its modifiers add their shares themselves).
  static void CountMountedAgain(KV_JITTER& host);
  // Whether the armor's values are in the host: mounted on it, and not waiting for it to resolve.
  bool InHost(const KV_JITTER& host) const;

 private:
  // Watches a host that was not resolved when the armor was mounted.
  class HOST_WATCH : public OBSERVER {
   public:
    explicit HOST_WATCH(KV_ARMOR* armor) : armor_(armor) {}
    void OnNotify() override;

   private:
    KV_ARMOR* armor_;
  };

  // Adds the armor's values to the resolved host.
  void ApplyToHost(KV_JITTER* host);
  // Adds the amounts (negative: takes them off) to an avatar's or rover's maximum hit points,
  // keeping its share of hit points, and to its firmpoints; other hosts take nothing.
  static void AddTo(KV_JITTER& host, int32_t hitPoints, int32_t firm);
  void StopWatchingHost();

  HOST_WATCH hostWatch_{this};
  bool mountPending_ = false;  // mounted, with the values not yet in the host
  // What its mount added to the host (its own values, without its modifiers' shares).
  int32_t addedHitPoints_ = 0;
  uint8_t addedFirmpoints_ = 0;
};
