#pragma once
// What the game model asks of the simulation around it: the region link for the firing messages,
// the set of projectiles in flight, the drop request, the force-field hit at the playfield edge and
// the view state of the local player. The client installs its implementation when it registers the
// object factories; until then the base stands in and does nothing, so that the game model runs
// headless and in tests.
#include <cstdint>
#include <memory>

#include "korvan_datatype/object_id.h"
#include "korvan_shared/physics.h"
#include "shared_kernel/ref_counted.h"
#include "shared_kernel/vector4d.h"

class KV_REFERENCE;
class PACKET;

class GAME_SERVICES {
 public:
  virtual ~GAME_SERVICES() = default;

  // Queues a finished message on the region-server link; nothing while there is no link.
  virtual void SendToRegionServer(REF_HANDLE<PACKET> /*packet*/) {}
  // Puts a projectile into the set of projectiles in flight, updated every frame from then on.
  virtual void AddProjectile(const KV_REFERENCE& /*projectile*/) {}
  // An object command for the region server; kind 0 is the drop request.
  virtual void SendObjectCommand(int /*kind*/, const KV_OBJECT_ID& /*container*/, const KV_OBJECT_ID& /*object*/,
                                 const VECTOR4D& /*position*/) {}
  // A result code's console text and voice line, for the game model's own refusals.
  virtual void PlayErrorCode(uint8_t /*code*/, int /*priority*/) {}
  // The force field's answer to a projectile that reached the playfield edge.
  virtual void PlayForceFieldHit(const LIMITED_POSITION& /*at*/) {}
  // The view-mode flag that the ToggleView key action switches.
  virtual bool ViewToggled() { return false; }
  // The local player's view orientation, kept in the scene's camera record.
  virtual VECTOR4D ViewOrientation() { return VECTOR4D(0.0, 0.0, 0.0, 1.0); }
  // A recorded computer voice line.
  virtual void PlayVoiceOver(const char* /*voice*/, int /*priority*/) {}
  // A line of markup in the game-play message window, in the colour of the index.
  virtual void PrintGameMessage(const char* /*text*/, int /*colour*/) {}
  // The id of the object under the pointer while that reference is resolved; empty otherwise.
  virtual KV_OBJECT_ID PointerObjectId() { return KV_OBJECT_ID(); }
  // Seconds left of the weapon change the next-weapon key started; 0 while none runs.
  virtual float WeaponChangeDelay() { return 0.0f; }
  // Whether the local player stands in the current region's teleport perimeter.
  virtual bool InTeleportPerimeter() { return false; }
  // Offers an item in the control panel, to be aimed with the pointer.
  virtual void OfferForAiming(const KV_REFERENCE& /*item*/) {}
  // The picture of an item's icon by its name (under the art's icon folder), kept alive by the
  // pointer; none when it cannot be loaded.
  virtual std::shared_ptr<void> LoadIconPicture(const char* /*name*/) { return nullptr; }
  // The player's part of the control panel is brought up to date (his own lists read again).
  virtual void RefreshPlayerPanel() {}
};

// The installed services (the stand-in while none is installed).
GAME_SERVICES& GameServices();
// Installs the services (null restores the stand-in); the caller keeps them alive meanwhile.
void SetGameServices(GAME_SERVICES* services);
