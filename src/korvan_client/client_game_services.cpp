/*
 * Carries the simulation's requests out to the client: packets for the region server, projectiles
 * for the simulation's tracked set, and effects, sounds and messages for the scene, shell and
 * gameplay hooks. A packet handed to SendToRegionServer is silently dropped while there is no
 * region server link.
 */
#include "korvan_client/client_game_services.h"

#include "korvan_client/message_types.h"
#include "korvan_client/simulation.h"
#include "korvan_client/simulation_hooks.h"
#include "korvan_scene/scene.h"
#include "shared_datatype/packet.h"

int viewToggled = 0;

void KV_CLIENT_GAME_SERVICES::SendToRegionServer(REF_HANDLE<PACKET> packet) {
  if (SIMULATION::regionserver) SIMULATION::regionserver->Send(packet);
}

void KV_CLIENT_GAME_SERVICES::AddProjectile(const KV_REFERENCE& projectile) {
  if (projectile) SIMULATION::tracked.Insert(projectile);
}

void KV_CLIENT_GAME_SERVICES::SendObjectCommand(int kind, const KV_OBJECT_ID& container, const KV_OBJECT_ID& object,
                                                const VECTOR4D&) {
  // Kinds other than 0, and special regions, send nothing. The packet carries the container's id
  // before the object's, with each id's word narrowed to 16 bits.
  if (kind != 0 || IsSpecialRegion()) return;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_DROP)
      .PutObjectId(static_cast<uint16_t>(container.word), container.number)
      .PutObjectId(static_cast<uint16_t>(object.word), object.number);
  packet->FinishMessage();
  SendToRegionServer(packet);
}

void KV_CLIENT_GAME_SERVICES::PlayForceFieldHit(const LIMITED_POSITION& at) {
  // The pulse restarts only when the effect was really created.
  if (SCENE::Global().CreateFx("force_field_hit_fx", nullptr, at.position, nullptr))
    SimulationHooks().scene->RestartPulse();
}

void KV_CLIENT_GAME_SERVICES::PlayErrorCode(uint8_t code, int priority) {
  SimulationHooks().shell->PlayErrorCode(code, priority);
}

void KV_CLIENT_GAME_SERVICES::PlayVoiceOver(const char* voice, int priority) {
  // A null voice name reaches the shell as an empty string.
  SimulationHooks().shell->PlayVoiceOver(voice ? voice : "", priority);
}

void KV_CLIENT_GAME_SERVICES::PrintGameMessage(const char* text, int colour) {
  SimulationHooks().gameplay->PrintGameMessage(text ? text : "", colour);
}
