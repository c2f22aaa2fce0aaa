#pragma once
// The manager link: the client's log-in (KV_Login), the manager's hand-over to a region server,
// and the dispatch of every message the manager sends. Main thread only.
#include <cstdint>
#include <map>
#include <string>

#include "korvan_client/simulation/wire/packet_fields.h"
#include "shared_network/secure_connection.h"

class MANAGER_CONNECTION : public SECURE_CONNECTION {
 public:
  // How long the log-in waits for one manager address before it tries the next.
  static constexpr int kConnectLimitMs = 4000;

  explicit MANAGER_CONNECTION(DISPATCHER* dispatcher = nullptr) : SECURE_CONNECTION(dispatcher) {
    SetConnectTimeLimit(kConnectLimitMs);
  }
  // The link's events: a loss of the current manager link drops the connection state.
  int OnEvent(int event) override { return OnConnectionLost(event); }
  int OnConnectionLost(int event);
  // The manager dispatcher: reads the type byte and runs its handler.
  int OnMessage(REF_HANDLE<PACKET>& packet) override;
};

// Connects to a manager from the shuffled address list and sends the log-in. Answers 0 when the
// log-in went out (or the manager link is already open), NETWORK_WAITING when a log-in is under
// way already (a call from inside it starts nothing), otherwise the last connect result (2 for
// an empty list). Each address gets at most MANAGER_CONNECTION::kConnectLimitMs.
int KV_Login();

// Shuffles the manager addresses in place: for i = 1 .. n-1, j = rand() % (i + 1), swap i and j.
void ShuffleManagerAddresses();

// Whether an address names a server the client may connect to: not 0.0.0.0 and not port 0.
bool IsUsableServerAddress(const platform::SocketAddress& address);

// The game parameters of manager message 116; all zero until it arrives except the building
// timing value, 30.
struct GAME_PARAMETERS {
  int32_t pack_price = 0;
  float buy_rate = 0;
  float sell_rate_base = 0;
  float newbie_sell_rate_cap = 0;
  float promotion_cost = 0;
  int32_t sell_count = 0;
  float sell_count_factor = 0;
  float region_count_factor = 0;
  float sell_rate_cap = 0;
  float buy_rate_cap = 0;
  uint16_t building_timing = 30;
};
extern GAME_PARAMETERS game_parameters;

// The market records of manager message 111, by escrow id.
using MARKET_RECORDS = std::map<uint64_t, MARKET_RECORD>;

// The name of a corporation code in the player look-up: 0 "none", 1 to 4 the corporations, any
// other "?????".
const char* CorporationName(uint8_t code);

// The handler of one manager message type, given the packet after the type byte.
using MANAGER_MESSAGE_HANDLER = void (*)(PACKET& packet);
// The handler of a type, or null for a type the manager dispatcher does not know.
MANAGER_MESSAGE_HANDLER ManagerMessageHandler(uint8_t type);
