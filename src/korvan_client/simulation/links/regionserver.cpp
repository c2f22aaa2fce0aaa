/*
 * Routes region server messages to their handlers and decides when the client has lost its
 * connection to the game. OnMessage reads the type byte, RegionMessageHandler finds a function for
 * it, and that function gets the rest of the packet. Link events go from OnEvent through
 * IsLinkLoss to OnConnectionStatus. The flags region_up and manager_up in SIMULATION hold the
 * state of the two links between reports. When a loss leaves both flags down, the world is cleared
 * and the player is told.
 */
#include "korvan_client/simulation/links/regionserver.h"

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

// Messages 13 and 112 are accepted and ignored, whatever follows their type byte.
void RegionserverIgnoreMessage(PACKET&) {}

}  // namespace

REGION_MESSAGE_HANDLER RegionMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_IGNORED:
    case KORVAN_MESSAGE_TYPE_KEEPALIVE:
      return &RegionserverIgnoreMessage;
    case KORVAN_MESSAGE_TYPE_DATA_TREE:
      return &OnDataTree;
    default:
      // Each group is asked in turn and the first non-null answer wins, so a type claimed by two
      // groups would reach just the earlier one. The last group's null is passed on as unknown.
      if (REGION_MESSAGE_HANDLER handler = RegionObjectMessageHandler(type)) return handler;
      if (REGION_MESSAGE_HANDLER handler = RegionTeleportMessageHandler(type)) return handler;
      if (REGION_MESSAGE_HANDLER handler = RegionCombatMessageHandler(type)) return handler;
      if (REGION_MESSAGE_HANDLER handler = RegionItemMessageHandler(type)) return handler;
      if (REGION_MESSAGE_HANDLER handler = RegionTransiumMessageHandler(type)) return handler;
      if (REGION_MESSAGE_HANDLER handler = RegionTradeMessageHandler(type)) return handler;
      if (REGION_MESSAGE_HANDLER handler = RegionOrderMessageHandler(type)) return handler;
      if (REGION_MESSAGE_HANDLER handler = RegionBuildingMessageHandler(type)) return handler;
      if (REGION_MESSAGE_HANDLER handler = RegionRoverMessageHandler(type)) return handler;
      if (REGION_MESSAGE_HANDLER handler = RegionMaintainMessageHandler(type)) return handler;
      return RegionEventMessageHandler(type);
  }
}

// Returns NETWORK_OK in every case, so an empty, unknown or badly formed message is not reported
// as a fault of the link.
int REGION_NETWORK_CONNECTION::OnMessage(REF_HANDLE<PACKET>& packet) {
  uint8_t type = 0;
  if (!packet || !PacketReadByte(*packet, type)) return NETWORK_OK;
  if (REGION_MESSAGE_HANDLER handler = RegionMessageHandler(type)) {
    handler(*packet);
  } else {
    KERNEL_LOG("UNKNOWN SIMULATION MESSAGE RECEIVED FROM REGION SERVER: " << static_cast<unsigned>(type));
  }
  return NETWORK_OK;
}

bool IsLinkLoss(const NETWORK_CONNECTION& link, int event) {
  // A closed link counts as lost even when the event itself is harmless, such as NETWORK_OK.
  if (!link.IsOpen()) return true;
  switch (event) {
    case NETWORK_OK:
    case NETWORK_MESSAGE:
    case NETWORK_WAITING:
    case NETWORK_IDLE:
    case NETWORK_CONNECTING:
    case NETWORK_CONNECTED:
    case NETWORK_CONNECT:
      return false;
    // An event code not listed above is taken as a loss, so a new harmless code has to be added to
    // the list.
    default:
      return true;
  }
}

int REGION_NETWORK_CONNECTION::OnEvent(int event) {
  // A link replaced by a hand-over or a teleport is not the client's connection any more: what
  // happens to it must not touch the state of the link that took its place.
  if (SIMULATION::regionserver.Get() != this) return NETWORK_OK;
  if (!IsLinkLoss(*this, event)) return NETWORK_OK;
  // NETWORK_LOST skips the message and the log line, but the loss is still reported below.
  if (event != NETWORK_LOST) {
    const std::string name = GetNetworkResultName(event);
    SimulationHooks().gameplay->PrintGameMessageText(KERNEL_DEBUG_STREAM() << "Connection to region lost: " << name << "\n");
    KERNEL_LOG("CONNECTION TO REGION LOST: " << name);
  }
  OnConnectionStatus(KV_CONNECTION_REGION_LOST);
  return NETWORK_OK;
}

// Null for an unlisted value lets OnConnectionStatus skip the log line.
const char* ConnectionStatusName(int status) {
  switch (status) {
    case KV_CONNECTION_MANAGER_CONNECTED:
      return "KV_CONNECTION_MANAGER_CONNECTED";
    case KV_CONNECTION_MANAGER_LOST:
      return "KV_CONNECTION_MANAGER_LOST";
    case KV_CONNECTION_REGION_CONNECTED:
      return "KV_CONNECTION_REGION_CONNECTED";
    case KV_CONNECTION_REGION_LOST:
      return "KV_CONNECTION_REGION_LOST";
    default:
      return nullptr;
  }
}

void OnConnectionStatus(int status) {
  bool changed = false;
  if (const char* name = ConnectionStatusName(status)) KERNEL_LOG(name);
  switch (status) {
    case KV_CONNECTION_MANAGER_CONNECTED:
      // A change is noted just when the flag really moves, so repeating a report has no effect.
      if (!SIMULATION::manager_up) SIMULATION::manager_up = changed = true;
      break;
    case KV_CONNECTION_MANAGER_LOST:
      if (SIMULATION::manager_up) {
        SIMULATION::manager_up = false;
        changed = true;
      }
      break;
    case KV_CONNECTION_REGION_CONNECTED:
      SIMULATION::region_up = true;
      // With the region link up there is no loss to judge, so the test after the switch is not
      // needed.
      return;
    case KV_CONNECTION_REGION_LOST:
      if (SIMULATION::region_up) {
        SIMULATION::region_up = false;
        changed = true;
      }
      break;
    default:
      break;
  }
  // If the region link drops while the manager is up, the world stays. If the manager then drops
  // too, the code below runs. A further loss report finds both flags already down, leaves changed
  // false and returns here.
  if (SIMULATION::region_up || SIMULATION::manager_up || !changed) return;

  // Both links are down and this report brought the last one down.
  SIMULATION_HOOKS& hooks = SimulationHooks();
  // Asked before Clear, so the answer describes the screen as it was when the link was lost.
  const bool game_play = hooks.gameplay->GamePlayStateExists();
  SIMULATION::Clear();
  if (game_play) {
    hooks.gameplay->ReleasePanelReferences();
    hooks.gameplay->CloseTeleportInfo();
  }
  // The loading screen's line under the box says so too, not the step the loss broke off (a link
  // lost while logging in leaves no "Logging in..." under the box).
  hooks.shell->ShowLoadingMessage("Connection to the server lost.");
  hooks.options->ShowMessage(true, "Your connection to the server has been lost!", 0, 10);
  // The player and region references are dropped last, so nothing from the lost session is
  // reachable through them afterwards.
  SIMULATION::local_player = nullptr;
  SIMULATION::current_region = nullptr;
}
