#pragma once
// The region link, the rule that decides from the events of both links when the client has lost
// its connection to the game, and the frame of the region message dispatch. Main thread only.
#include <cstdint>

#include "shared_network/secure_connection.h"

class REGION_NETWORK_CONNECTION : public SECURE_CONNECTION {
 public:
  explicit REGION_NETWORK_CONNECTION(DISPATCHER* dispatcher = nullptr) : SECURE_CONNECTION(dispatcher) {}
  // A loss of the current region link reports status 8; other events are ignored.
  int OnEvent(int event) override;
  // The region dispatcher: reads the type byte and runs its handler.
  int OnMessage(REF_HANDLE<PACKET>& packet) override;
};

// The connection-state reports.
enum KV_CONNECTION_STATUS : int {
  KV_CONNECTION_MANAGER_CONNECTED = 1,
  KV_CONNECTION_MANAGER_LOST = 2,
  KV_CONNECTION_REGION_CONNECTED = 4,
  KV_CONNECTION_REGION_LOST = 8,
};
// The logged name of a status code, or null for another value.
const char* ConnectionStatusName(int status);

// Keeps the two connection flags; when a loss report brings down the last link that was up, it
// clears the world and opens the connection-lost box.
void OnConnectionStatus(int status);

// Whether a link event means the link is gone: every event but the benign progress reports (OK,
// message, waiting, idle, connecting, connected, connect) of a link that is still open.
bool IsLinkLoss(const NETWORK_CONNECTION& link, int event);

// The handler of one region message type, given the packet after the type byte.
using REGION_MESSAGE_HANDLER = void (*)(PACKET& packet);
// The handler of a type, or null for a type the region dispatcher does not know.
REGION_MESSAGE_HANDLER RegionMessageHandler(uint8_t type);
