/*
 * Passes what the game model asks for on to the simulation's shared state, the scene and the hooks
 * that SimulationHooks() returns. Requests go outward to the region link, the tracked projectiles,
 * the panel or the sound player; questions are answered from current state at the moment of the
 * call. The object keeps no state of its own, so the hooks must be installed before a method that
 * uses them is called.
 */
#include "korvan_client/app/client_game_services.h"

#include "gui/pixel_map.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_scene/scene.h"
#include "shared_datatype/packet.h"


// Without a region server the packet is dropped silently, and the caller is not told.
void KV_CLIENT_GAME_SERVICES::SendToRegionServer(REF_HANDLE<PACKET> packet) {
  if (SIMULATION::regionserver) SIMULATION::regionserver->Send(packet);
}

void KV_CLIENT_GAME_SERVICES::AddProjectile(const KV_REFERENCE& projectile) {
  if (projectile) SIMULATION::tracked.Insert(projectile);
}

void KV_CLIENT_GAME_SERVICES::SendObjectCommand(int kind, const KV_OBJECT_ID& container, const KV_OBJECT_ID& object,
                                                const VECTOR4D& point) {
  SIMULATION::SendObjectCommand(static_cast<uint8_t>(kind), container, object, point);
}

VECTOR4D KV_CLIENT_GAME_SERVICES::ViewOrientation() {
  const double* angles = SCENE::Global().Camera().angles;
  return VECTOR4D(angles[0], angles[1], angles[2], angles[3]);
}

// A pointed object that is not resolved yet gives a default-constructed id, so callers never get
// the id of a pending reference.
KV_OBJECT_ID KV_CLIENT_GAME_SERVICES::PointerObjectId() {
  const KV_REFERENCE& pointed = SIMULATION::pointer_object;
  return pointed.GetState() == KV_OBJECT_BASE::kResolved ? pointed.GetId() : KV_OBJECT_ID();
}

float KV_CLIENT_GAME_SERVICES::WeaponChangeDelay() { return weapon_change_countdown; }

bool KV_CLIENT_GAME_SERVICES::InTeleportPerimeter() { return SimulationHooks().gameplay->UpdateTarget() == 1; }

void KV_CLIENT_GAME_SERVICES::OfferForAiming(const KV_REFERENCE& item) { SimulationHooks().gameplay->SetCurrentObject(item); }

// The caller owns the picture through a type-erased pointer. The deleter casts back to the real
// class, because deleting through a void pointer would not run its destructor. A null name or a
// failed load gives an empty pointer.
std::shared_ptr<void> KV_CLIENT_GAME_SERVICES::LoadIconPicture(const char* name) {
  CRendererPixelMap* icon = name ? LoadIconByName(name) : nullptr;
  if (!icon) return nullptr;
  return std::shared_ptr<void>(icon, [](void* picture) { delete static_cast<CRendererPixelMap*>(picture); });
}

void KV_CLIENT_GAME_SERVICES::RefreshPlayerPanel() { SimulationHooks().gameplay->RefreshPlayerPanel(); }

void KV_CLIENT_GAME_SERVICES::PlayForceFieldHit(const LIMITED_POSITION& at) {
  FX_BASE* effect = SCENE::Global().CreateFx("force_field_hit_fx", nullptr, at.position, nullptr);
  if (!effect) return;
  // The effect faces back into the playfield from the edge that was crossed.
  static const VECTOR4D kInward[5] = {{0, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {-1, 0, 0, 1}, {1, 0, 0, 1}};
  // Codes 1 to 4 index the table directly, and entry 0 only fills the unused slot: code 3 picks
  // (-1, 0, 0). With another code the effect keeps the direction it was created with.
  if (at.limitCode >= 1 && at.limitCode <= 4) effect->SetDirection(kInward[at.limitCode]);
  SimulationHooks().scene->RestartPulse();
}

void KV_CLIENT_GAME_SERVICES::PlayErrorCode(uint8_t code, int priority) {
  SimulationHooks().shell->PlayErrorCode(code, priority);
}

void KV_CLIENT_GAME_SERVICES::PlayVoiceOver(const char* voice, int priority) {
  SimulationHooks().shell->PlayVoiceOver(voice ? voice : "", priority);
}

void KV_CLIENT_GAME_SERVICES::PrintGameMessage(const char* text, int colour) {
  SimulationHooks().gameplay->PrintGameMessage(text ? text : "", colour);
}
