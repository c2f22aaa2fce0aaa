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
  uint8_t type = 0;
  switch (kind) {
    case 0:
      if (IsSpecialRegion()) return;
      type = KORVAN_MESSAGE_TYPE_DROP;
      break;
    case 1: type = KORVAN_MESSAGE_TYPE_CONTAINER_MOVE; break;
    case 2: type = KORVAN_MESSAGE_TYPE_CONTAINER_MOVE_BACK; break;
    case 5: type = KORVAN_MESSAGE_TYPE_OBJECT_MOVE_BACK; break;
    case 6: type = KORVAN_MESSAGE_TYPE_OBJECT_MOVE; break;
    default: return;
  }
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(type)
      .PutObjectId(static_cast<uint16_t>(container.word), container.number)
      .PutObjectId(static_cast<uint16_t>(object.word), object.number);
  packet->FinishMessage();
  SendToRegionServer(packet);
}

void KV_CLIENT_GAME_SERVICES::PlayForceFieldHit(const LIMITED_POSITION& at) {
  if (SCENE::Global().CreateFx("force_field_hit_fx", nullptr, at.position, nullptr))
    SimulationHooks().scene->RestartPulse();
}
