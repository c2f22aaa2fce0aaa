#include "korvan_client/simulation/links/manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "korvan_client/simulation/links/latency.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/links/region_messages.h"
#include "korvan_client/simulation/links/regionserver.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/links/world_data.h"
#include "korvan_shared/jitter.h"
#include "platform/crt.h"
#include "platform/resolve.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_network/address.h"

GAME_PARAMETERS game_parameters;

namespace {

// How long the reason of a refused log-in stays on the loading screen before the program ends.
constexpr int64_t kRefusalShownUs = 2000000;

void Send(SECURE_CONNECTION* link, PACKET& packet) {
  packet.FinishMessage();
  link->Send(REF_HANDLE<PACKET>(&packet));
}

// Empties a one-time key, bytes and length.
void ForgetKey(SIMULATION_KEY& key) {
  volatile uint8_t* bytes = key.bytes;
  for (size_t i = 0; i < sizeof key.bytes; ++i) bytes[i] = 0;
  key.length = 0;
}

// Message 2: the log-in was refused. The reason is shown for two seconds, then the program ends
// through the orderly quit; the wait is a dispatcher timer, so the link's handler returns at once.
void OnLoginFailed(PACKET& packet) {
  std::string reason;
  if (!PacketReadString(packet, reason)) reason.clear();
  const std::string text = "Login Failed: " + reason;
  SHELL_HOOKS* shell = SimulationHooks().shell;
  shell->ShowEndingMessage(text);
  KERNEL_LOG(text);
  // The run failed: the terminal and the program's status say so to whatever started it.
  shell->FailRun(reason.empty() ? "Login Failed (the manager refused the log-in without a reason); the client ends"
                                : text + " (the manager refused the log-in); the client ends");
  QuitAfterDelay(kRefusalShownUs);
}

// Message 120: the links go on in clear; the region log-in will set no key.
void OnEncryptionOff(PACKET&) {
  ForgetKey(SIMULATION::manager_key);
  ForgetKey(SIMULATION::region_key);
  if (SIMULATION::manager) SIMULATION::manager->ClearEncryption();
}

// Message 32: the hand-over to a region server.
void OnManagerLogin(PACKET& packet) {
  KV_OBJECT_ID player, ticket;
  uint16_t port = 0;
  uint32_t address = 0;
  uint32_t clock[4] = {};
  // A hand-over cut short is dropped whole: no link is made from half of it.
  if (!PacketReadShortId(packet, player) || !PacketReadShortId(packet, ticket) || !PacketReadShort(packet, port) ||
      !PacketReadLong(packet, address))
    return;
  for (uint32_t& value : clock)
    if (!PacketReadLong(packet, value)) return;
  // The ticket is the key to the region server: it is sent there and nowhere else, never logged.
  KERNEL_LOG("MANAGER_LOGIN " << player << " " << platform::dotted_address(address));
  const platform::SocketAddress server = platform::ipv4_address(address, port);
  SHELL_HOOKS* shell = SimulationHooks().shell;
  if (!IsUsableServerAddress(server)) {
    KERNEL_LOG("MANAGER_LOGIN: refused the region server " << server << ".");
    shell->ShowLoadingMessage("Connection to region failed.");
    return;
  }
  shell->ShowLoadingMessage("connecting to login server...");
  SIMULATION::local_player = FindMessageObject(player, true);
  SetClockOffset(clock[0], clock[1], clock[2], clock[3]);

  KERNEL_LOG("CONNECTING TO REGIONSERVER...");
  SIMULATION::region_server_address = server;
  // A link left from before is closed as well as let go, so that its server can reach the
  // client no more.
  if (SIMULATION::regionserver) SIMULATION::regionserver->Close();
  SIMULATION::regionserver = new REGION_NETWORK_CONNECTION;
  REF_HANDLE<SECURE_CONNECTION> region = SIMULATION::regionserver;
  if (region->Connect(&server) != NETWORK_OK) {
    KERNEL_LOG("CONNECTION TO REGION " << server << " FAILED.");
    shell->ShowLoadingMessage("Connection to region failed.");
    return;
  }
  OnConnectionStatus(KV_CONNECTION_REGION_CONNECTED);
  REF_HANDLE<PACKET> greeting(new PACKET);
  greeting->PutByte(KORVAN_MESSAGE_TYPE_MOVE_OBJECT);
  Send(region.Get(), *greeting);
  REF_HANDLE<PACKET> ticket_message(new PACKET);
  WriteId(*ticket_message, ticket);
  Send(region.Get(), *ticket_message);
}

// Message 239: the server drops the player.
void OnPlayerBounce(PACKET&) {
  KERNEL_LOG("PLAYER BOUNCE MESSAGE RECEIVED.");
  if (SIMULATION::regionserver) SIMULATION::regionserver->Close();
  if (SIMULATION::manager) SIMULATION::manager->Close();
  OnConnectionStatus(KV_CONNECTION_REGION_LOST);
  OnConnectionStatus(KV_CONNECTION_MANAGER_LOST);
}

void IgnoreMessage(PACKET&) {}

// Message 114 on the manager link: one byte, dropped.
void DropOneByte(PACKET& packet) {
  uint8_t dropped = 0;
  PacketReadByte(packet, dropped);
}

// Message 21: the result of a camp claim on the world map.
void OnSelectRegion(PACKET& packet) {
  uint8_t ok = 0;
  KV_OBJECT_ID region;
  if (!PacketReadByte(packet, ok) || !PacketReadShortId(packet, region)) return;
  if (ok != 0) {
    KERNEL_LOG("SELECT_REGION succeeded " << region);
    const auto* player = dynamic_cast<const KV_JITTER*>(SIMULATION::local_player.Get());
    SIMULATION::RequestTeleportChannel(region.number, player ? player->_Corporation : 0, 0);
    return;
  }
  KERNEL_LOG("SELECT_REGION failed");
  SimulationHooks().gameplay->PrintGameMessageText(KERNEL_DEBUG_STREAM()
                                                   << "Stake Claim Failed! Quadrant Data Updated, Please try again.\n");
  SimulationHooks().gameplay->OnStakeClaimResult(ok);
}

// Message 111: the player's market records.
void OnMarketList(PACKET& packet) {
  std::vector<MARKET_RECORD> records;
  if (!PacketReadRecords(packet, records, kMarketRecordMinSize, &PacketReadMarketRecord)) return;
  MARKET_RECORDS by_id;
  for (MARKET_RECORD& record : records) by_id[record.escrow_id] = std::move(record);
  SimulationHooks().gameplay->OnMarketData(by_id);
}

// Message 116: the game parameters, taken whole or not at all.
void OnGameParameters(PACKET& packet) {
  GAME_PARAMETERS p;
  uint32_t promotion_cost = 0, sell_count = 0, pack_price = 0;
  if (!PacketReadLong(packet, pack_price) || !PacketReadFloat(packet, p.buy_rate) ||
      !PacketReadFloat(packet, p.sell_rate_base) || !PacketReadFloat(packet, p.newbie_sell_rate_cap) ||
      !PacketReadLong(packet, promotion_cost) || !PacketReadLong(packet, sell_count) ||
      !PacketReadFloat(packet, p.sell_count_factor) || !PacketReadFloat(packet, p.region_count_factor) ||
      !PacketReadFloat(packet, p.sell_rate_cap) || !PacketReadFloat(packet, p.buy_rate_cap) ||
      !PacketReadShort(packet, p.building_timing))
    return;
  for (const float rate : {p.buy_rate, p.sell_rate_base, p.newbie_sell_rate_cap, p.sell_count_factor,
                           p.region_count_factor, p.sell_rate_cap, p.buy_rate_cap}) {
    if (!std::isfinite(rate)) {
      KERNEL_LOG("GAME_PARAMETERS: a rate is not a finite number; the parameters are refused");
      return;
    }
  }
  p.pack_price = static_cast<int32_t>(pack_price);
  p.promotion_cost = static_cast<float>(promotion_cost);
  p.sell_count = static_cast<int32_t>(sell_count);
  game_parameters = p;
}

// The chat class of the look-up replies: white, no sound.
constexpr int kChatClassWhite = 8;

void PrintLookup(const std::string& sender, const std::string& text) {
  SimulationHooks().gameplay->PrintChatLine(kChatClassWhite, sender, text, false);
}

// Message 140: the player look-up reply.
void OnPlayerInfo(PACKET& packet) {
  uint8_t found = 0, camps = 0;
  std::string name;
  if (!PacketReadByte(packet, found) || !PacketReadString(packet, name)) return;
  if (!found) {
    PrintLookup("PlayerInfo", "Player \"" + name + "\" not found.");
    return;
  }
  if (!PacketReadByte(packet, camps)) return;
  PrintLookup("PlayerInfo", "<b>" + name + " has " + std::to_string(camps) + " camp(s):</b>");
  std::string text;
  for (int i = 0; i < camps; ++i) {
    uint32_t number = 0;
    std::string camp;
    if (!PacketReadLong(packet, number) || !PacketReadString(packet, camp)) return;
    // Wire strings run to 65535 bytes: the lines are built whole, never through a fixed buffer.
    text += "    Camp #" + std::to_string(static_cast<int>(number)) + ": " + camp + "\n";
  }
  std::string mdn, quote;
  uint8_t corporation = 0;
  if (!PacketReadString(packet, mdn) || !PacketReadByte(packet, corporation) || !PacketReadString(packet, quote))
    return;
  text +=
      "    MDN: " + (mdn.empty() ? std::string("None") : mdn) + "\n    Corporation: " + CorporationName(corporation);
  if (quote != "none") text += "\n    \"" + quote + "\".\n";
  PrintLookup("", text);
}

// Message 141: the camp look-up reply.
void OnFindCamp(PACKET& packet) {
  uint8_t not_found = 0;
  uint32_t camp = 0, region = 0;
  if (!PacketReadByte(packet, not_found) || !PacketReadLong(packet, camp)) return;
  if (not_found) {
    PrintLookup("Find Camp: ", "Unable to locate camp #" + std::to_string(static_cast<int>(camp)));
    return;
  }
  std::string owner, name, description;
  if (!PacketReadLong(packet, region) || !PacketReadString(packet, owner) || !PacketReadString(packet, name) ||
      !PacketReadString(packet, description))
    return;
  PrintLookup("Find Camp: ", "#" + std::to_string(static_cast<int>(camp)) + " - \"" + name + "\".\n   Owned by: " + owner +
                                 "\n    " + description + ".\n");
  SimulationHooks().gameplay->ShowFoundCamp(region);
}

// The MDN and buddy replies go to the game-play screen, which hands them to the window that
// asked; while the screen does not exist they are dropped.
template <GAMEPLAY_HOOKS::MDN_REPLY kReply>
void OnMdnReply(PACKET& packet) {
  GAMEPLAY_HOOKS* gameplay = SimulationHooks().gameplay;
  if (gameplay->GamePlayStateExists()) gameplay->OnMdnReply(kReply, packet);
}

void OnMdnAlert(PACKET& packet) {
  if (SimulationHooks().gameplay->GamePlayStateExists()) SimulationHooks().comm->OnMdnAlertReply(packet);
}

void OnMdnStatus(PACKET& packet) {
  if (SimulationHooks().gameplay->GamePlayStateExists()) SimulationHooks().comm->OnMdnMemberStatus(packet);
}

// The world-map replies: a count and that many records, handed over whole or not at all.
template <typename RECORD, int kMinSize, bool (*kRead)(PACKET&, RECORD&),
          void (*kTake)(const std::vector<RECORD>&)>
void OnWorldRecords(PACKET& packet) {
  std::vector<RECORD> records;
  if (PacketReadRecords(packet, records, kMinSize, kRead)) kTake(records);
}

}  // namespace

MANAGER_MESSAGE_HANDLER ManagerMessageHandler(uint8_t type) {
  switch (type) {
    case KORVAN_MESSAGE_TYPE_LOGIN_FAILED:
      return &OnLoginFailed;
    case KORVAN_MESSAGE_TYPE_SELECT_REGION:
      return &OnSelectRegion;
    case KORVAN_MESSAGE_TYPE_MANAGER_LOGIN:
      return &OnManagerLogin;
    case KORVAN_MESSAGE_TYPE_CHAT:
      return &OnManagerChat;
    case KORVAN_MESSAGE_TYPE_REGION_READY:
      return &OnRegionReady;
    case KORVAN_MESSAGE_TYPE_TELEPORT:
      return &OnManagerTeleport;
    case KORVAN_MESSAGE_TYPE_MARKET_LIST:
      return &OnMarketList;
    case KORVAN_MESSAGE_TYPE_KEEPALIVE:
      return &IgnoreMessage;
    case KORVAN_MESSAGE_TYPE_ROVER_ORDERS:
      return &DropOneByte;
    case KORVAN_MESSAGE_TYPE_GAME_PARAMETERS:
      return &OnGameParameters;
    case KORVAN_MESSAGE_TYPE_ENCRYPTION_OFF:
      return &OnEncryptionOff;
    case KORVAN_MESSAGE_TYPE_MDN_CREATE:
      return &OnMdnReply<GAMEPLAY_HOOKS::MDN_CREATE>;
    case KORVAN_MESSAGE_TYPE_MDN_JOIN:
      return &OnMdnReply<GAMEPLAY_HOOKS::MDN_JOIN>;
    case KORVAN_MESSAGE_TYPE_MDN_ACCEPT:
      return &OnMdnReply<GAMEPLAY_HOOKS::MDN_ACCEPT>;
    case KORVAN_MESSAGE_TYPE_MDN_REJECT:
      return &OnMdnReply<GAMEPLAY_HOOKS::MDN_REJECT>;
    case KORVAN_MESSAGE_TYPE_MDN_EJECT:
      return &OnMdnReply<GAMEPLAY_HOOKS::MDN_EJECT>;
    case KORVAN_MESSAGE_TYPE_MDN_PROMOTE:
      return &OnMdnReply<GAMEPLAY_HOOKS::MDN_PROMOTE>;
    case KORVAN_MESSAGE_TYPE_MDN_ALERT:
      return &OnMdnAlert;
    case KORVAN_MESSAGE_TYPE_BUDDY_LIST:
    case KORVAN_MESSAGE_TYPE_MDN_SEARCH:
      return &OnMdnReply<GAMEPLAY_HOOKS::MDN_MEMBERS>;
    case KORVAN_MESSAGE_TYPE_PLAYER_INFO:
      return &OnPlayerInfo;
    case KORVAN_MESSAGE_TYPE_FIND_CAMP:
      return &OnFindCamp;
    case KORVAN_MESSAGE_TYPE_MDN_LIST:
      return &OnMdnReply<GAMEPLAY_HOOKS::MDN_ROSTER>;
    case KORVAN_MESSAGE_TYPE_MDN_STATUS:
      return &OnMdnStatus;
    case KORVAN_MESSAGE_TYPE_MDN_LEAVE:
      return &OnMdnReply<GAMEPLAY_HOOKS::MDN_LEAVE>;
    case KORVAN_MESSAGE_TYPE_PLAYER_BOUNCE:
      return &OnPlayerBounce;
    case KORVAN_MESSAGE_TYPE_REGION_LIST:
      return &OnWorldRecords<REGION_RECORD, kRegionRecordMinSize, &PacketReadRegionRecord,
                             &WORLD_DATA::OnRegionListIgnored>;
    case KORVAN_MESSAGE_TYPE_REGION_DATA:
      return &OnWorldRecords<REGION_RECORD, kRegionRecordMinSize, &PacketReadRegionRecord, &WORLD_DATA::OnRegionList>;
    case KORVAN_MESSAGE_TYPE_REGION_DATA_ALL:
      return &OnWorldRecords<REGION_SUMMARY, kRegionSummaryMinSize, &PacketReadRegionSummary,
                             &WORLD_DATA::OnSectorData>;
    case KORVAN_MESSAGE_TYPE_REGION_DETAIL:
      return &OnWorldRecords<REGION_DETAIL, kRegionDetailSize, &PacketReadRegionDetail, &WORLD_DATA::OnBlockData>;
    case KORVAN_MESSAGE_TYPE_WELCOME:
      return &LATENCY_OnWelcome;
    default:
      return nullptr;
  }
}

const char* CorporationName(uint8_t code) {
  static const char* const kNames[] = {"none", "Ziridor", "Diriv", "ZavavOruzo", "Zeriduvedav"};
  return code < 5 ? kNames[code] : "?????";
}

bool IsUsableServerAddress(const platform::SocketAddress& address) {
  return platform::address_ipv4(address) != 0 && platform::address_port(address) != 0;
}

int MANAGER_CONNECTION::OnMessage(REF_HANDLE<PACKET>& packet) {
  uint8_t type = 0;
  if (!packet || !PacketReadByte(*packet, type)) return NETWORK_OK;
  if (MANAGER_MESSAGE_HANDLER handler = ManagerMessageHandler(type)) {
    handler(*packet);
  } else {
    KERNEL_LOG("UNKNOWN MESSAGE RECEIVED FROM MANAGER.");
  }
  return NETWORK_OK;
}

int MANAGER_CONNECTION::OnConnectionLost(int event) {
  // Only the current manager link's loss counts; a link that was replaced, and the benign
  // progress reports, change nothing.
  if (SIMULATION::manager.Get() != this || !IsLinkLoss(*this, event)) return NETWORK_OK;
  SimulationHooks().gameplay->PrintGameMessageText(KERNEL_DEBUG_STREAM() << "Connection to manager lost.\n");
  KERNEL_LOG("CONNECTION TO MANAGER LOST.");
  OnConnectionStatus(KV_CONNECTION_REGION_LOST);
  OnConnectionStatus(KV_CONNECTION_MANAGER_LOST);
  return NETWORK_OK;
}

// What the log and the box say when no script named a manager.
constexpr const char* kNoManagerNamed =
    "no manager is named: a line korvan_add_manager HOST PORT in ../Korvan.tcl (its procedure Korvan) or in a "
    "script named on the command line names one";
constexpr const char* kNoManagerNamedBox =
    "No manager is named. Name one with a line\nkorvan_add_manager HOST PORT\nin ../Korvan.tcl or in a script\nnamed "
    "on the command line.";

void ShuffleManagerAddresses() {
  std::vector<platform::SocketAddress>& list = SIMULATION::manager_addresses;
  for (size_t i = 1; i < list.size(); ++i) {
    const size_t j = static_cast<size_t>(platform::crt_rand()) % (i + 1);
    std::swap(list[i], list[j]);
  }
}

int KV_Login() {
  // The log-in shows progress and may wait on connects; whatever runs meanwhile (a click on the
  // splash) must not close the link being connected and start over.
  static bool under_way = false;
  if (under_way) return NETWORK_WAITING;
  struct UNDER_WAY {
    UNDER_WAY() { under_way = true; }
    ~UNDER_WAY() { under_way = false; }
  } guard;
  if (SIMULATION::manager) {
    if (SIMULATION::manager->IsOpen()) return 0;
    SIMULATION::manager->Close();
    SIMULATION::manager.Reset();
  }
  SHELL_HOOKS* shell = SimulationHooks().shell;
  shell->ShowLoadingMessage("Logging in...");
  SIMULATION::manager = new MANAGER_CONNECTION;
  REF_HANDLE<SECURE_CONNECTION> manager = SIMULATION::manager;

  ShuffleManagerAddresses();
  int result = NETWORK_ERROR;
  const platform::SocketAddress* connected = nullptr;
  for (const platform::SocketAddress& address : SIMULATION::manager_addresses) {
    result = manager->Connect(&address);
    if (result == NETWORK_OK) {
      connected = &address;
      break;
    }
  }
  if (!connected) {
    shell->ShowLoadingMessage("Connection to manager server failed.");
    KERNEL_LOG("LOGIN: Connection to manager failed.");
    // No script named a manager (the shipped ../Korvan.tcl names none): the box and the log say
    // so, and how to name one, rather than leave the player to wonder which manager failed.
    const bool none_named = SIMULATION::manager_addresses.empty() && SIMULATION::managers_left_out == 0;
    if (none_named) KERNEL_LOG("LOGIN: " << kNoManagerNamed);
    SimulationHooks().options->ShowMessage(
        false, none_named ? std::string("Connection To Manager Failed.\n") + kNoManagerNamedBox : "Connection To Manager Failed.",
        0, 0);
    return result;
  }
  OnConnectionStatus(KV_CONNECTION_MANAGER_CONNECTED);

  REF_HANDLE<PACKET> hello(new PACKET);
  hello->PutByte(KORVAN_MESSAGE_TYPE_CHAT);
  Send(manager.Get(), *hello);
  REF_HANDLE<PACKET> login(new PACKET);
  login->PutByte(KORVAN_MESSAGE_TYPE_LOGIN)
      .PutString(SIMULATION::user_name)
      .PutString(SIMULATION::password)
      .PutLong(SIMULATION::version_change_number)
      .PutLong(SIMULATION::client_value);
  Send(manager.Get(), *login);
  // The two log-in messages travel in clear; everything the client sends after them is sealed
  // (the manager answers in clear).
  if (SIMULATION::manager_key.length > 0)
    manager->SetEncryptionKey(SECURE_CONNECTION::kSealSent, SIMULATION::manager_key.bytes,
                              SIMULATION::manager_key.length);
  KERNEL_LOG("LOGIN: Connected and sent username/password to manager " << *connected
                                                                       << ". Waiting for manager response.");
  return 0;
}
