#pragma once
// KV_CLIENT_GAME_SERVICES: the client's answers to what the game model asks of the simulation
// (GAME_SERVICES): the region link, the projectiles in flight, the drop request, the force-field
// hit and the view state. Installed by the client's assembly.
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/player_control.h"

class KV_CLIENT_GAME_SERVICES : public GAME_SERVICES {
 public:
  // Queued on SIMULATION::regionserver when there is a link.
  void SendToRegionServer(REF_HANDLE<PACKET> packet) override;
  // Into SIMULATION::tracked, which the per-frame step updates.
  void AddProjectile(const KV_REFERENCE& projectile) override;
  // Kind 0: the drop request (message 27 with the container's and the object's id); kind 6: the
  // equip request (message 25, the holder's and the item's id); kind 12: the gear use (message 108,
  // the gear's and the target's id and the point). Drop and gear use go only from an ordinary camp.
  void SendObjectCommand(int kind, const KV_OBJECT_ID& container, const KV_OBJECT_ID& object,
                         const VECTOR4D& position) override;
  // SIMULATION::pointer_object's id while it is resolved.
  KV_OBJECT_ID PointerObjectId() override;
  float WeaponChangeDelay() override;
  // The game-play screen's target test.
  bool InTeleportPerimeter() override;
  // The control panel's current object.
  void OfferForAiming(const KV_REFERENCE& item) override;
  std::shared_ptr<void> LoadIconPicture(const char* name) override;
  // The game-play screen's control panel.
  void RefreshPlayerPanel() override;
  // The scene's "force_field_hit_fx" at the point, and the force field's pulse.
  void PlayForceFieldHit(const LIMITED_POSITION& at) override;
  // The local player's view: 0 first person, 1 third person (the ToggleView key switches it).
  bool ViewToggled() override { return PlayerControl().view_toggle != 0; }
  // The scene's camera record, which the player's camera places every frame: where the player
  // looks (pitch, heading, roll, w).
  VECTOR4D ViewOrientation() override;
  // Through the shell's sound manager and the game-play screen's message window.
  void PlayErrorCode(uint8_t code, int priority) override;
  void PlayVoiceOver(const char* voice, int priority) override;
  void PrintGameMessage(const char* text, int colour) override;
};
