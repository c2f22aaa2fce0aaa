#pragma once
// KV_MODIFIER: an item installed in a host (a weapon, an armor or a hoverboard) that adds its own
// values to the host's while it is mounted. A modifier on the weapon or armor an avatar has
// equipped also passes its maximum hit points, firmpoints and movement on to that avatar.
#include <string>

#include "korvan_shared/jitter.h"

class KV_MODIFIER : public KV_JITTER {
 public:
  // Appends "MODIFIER: { }".
  void Print(std::string& text) override;
  // Once: binds the prototype and takes the modifier's own values from it, then lies down on the
  // playfield or goes into its container (mounting itself when installed).
  void OnResolved() override;
  // Its record names its place: on the ground, carried, or installed (and mounted) on its host.
  bool TakesPlaceByRecord() const override { return true; }
  // Resolved in a holder, the load of the avatar that carries its host is counted again (its
  // movement too, which a mount has just raised by the modifier's own); a holder or avatar that is
  // not resolved is logged. Another player's avatar (a ghost) counts it as the local player does.
  void OnPlaceSettled() override;
  // Installed in the host: embedded, contained by the host, mounted; the host's holder carries it.
  void OnEmbedded(const KV_REFERENCE& host) override;
  // Taken from the host: unmounted; the host's holder no longer carries it.
  void OnUnembedded(const KV_REFERENCE& host) override;
  // 0, 27 (not installed) or 7 (the worn armor's holder would lose its weapon's firmpoints).
  uint8_t CanUnembed() override;
  // Takes the values off the host (and off the holder that has the host equipped).
  void Unmount() override;
  // Adds the values to the host (and to the holder that has the host equipped).
  void Mount() override;

  // An object that took its prototype's values again (its data sent again and read as new) has
  // lost what the modifiers mounted on it had added, and an avatar or unit what the modifiers on
  // its equipped items had passed on: each of them adds its values again, once, as its Mount did.
  static void CountMountedAgain(KV_JITTER& object);
  // The share of a mounted modifier goes to the holder that has its host installed (an armor
  // host: only while the armor's own values are on that holder), and to no other: given where it
  // is due now, taken back where it is no more. Hosts call it for their modifiers whenever they
  // are installed on a holder or taken off it.
  void ReShare();
  static void ReShareOf(KV_JITTER& host);
  // The bulk of the resolved modifiers installed in an object: what they add to the load of the
  // holder that holds the object (OnEmbedded).
  static int32_t BulkOfModifiersIn(const KV_JITTER& host);
  // The units an object takes of the load of the holder that stores or carries it: a jitter 1, a
  // built object its bulk byte, and the modifiers installed in it, except on a built rover, whose
  // bulk byte counts what it installs already.
  static int32_t UnitsHeld(const KV_JITTER& object);

  std::string description1;  // "mod1": the first line of the information panel
  std::string description2;  // "mod2": the second line
  uint16_t scopeMask = 0;    // bit n: may be applied to an object of type n
  uint8_t modifierType = 0;  // "modifier_type"

 private:
  // What a mounted modifier adds to its host, and what it passes on to (sign 1) or takes back
  // from (sign -1) the holder that has the host installed.
  void AddToHost(KV_JITTER& host) const;
  // Its part of the host's damage.
  void AddDamageTo(KV_JITTER& host) const;
  void AddToHolder(KV_JITTER& holder, int sign) const;
  // The holder its share is due to now, or null.
  KV_JITTER* ShareHolder();

  KV_OBJECT_ID sharedWith_;  // the holder that has its share
};
