#pragma once
// SIMULATION: the client's world controller, as far as the shell uses it today: its use count,
// the server links that the keep-alive and the log-out use, the command-input state that the
// window procedure ends, the current region's id and camp lock, the newbie flag and the latency
// handler's stop.
#include <cstdint>

#include "shared_kernel/ref_counted.h"
#include "shared_network/secure_connection.h"

class PACKET;

// What the shell reads and writes of the current region: whether it is resolved, its id's tag and
// number, and its camp-locked byte (sent with the log-out).
struct CURRENT_REGION_INFO {
  bool resolved = false;
  uint8_t tag = 0;
  uint32_t number = 0;
  uint8_t camp_locked = 0;
};

class SIMULATION {
 public:
  // Counted use of the simulation; the first use drops stale state.
  static void Acquire();
  static void Release();
  static int UseCount();
  // Sends the camp-locked byte to the manager when the current region is resolved.
  static void Logout();

  // The server links; empty while there is no link.
  static REF_HANDLE<SECURE_CONNECTION> manager;
  static REF_HANDLE<SECURE_CONNECTION> regionserver;
  // Sends the packet on the region link, then on the manager link, each when it is set. Answers
  // how many links it went to.
  static int SendToServers(PACKET* packet);
  static void ReleaseManager();
  static void ReleaseRegionServer();

  // The command-input state machine: with the continue flag 0 in a patrol (3 to 5) or route (10
  // to 14) state it ends the order with the points collected so far.
  static void HandleCommandInput(const double point[4], int continue_flag);
  static int cursor_mode;
  static int command_input_state;
  // How many orders ended through HandleCommandInput.
  static int ended_orders;

  static CURRENT_REGION_INFO current_region;

  // True when the local player's object and the current region both exist and are resolved.
  static bool IsInWorld();
};

// The newbie flag from the registry value IsANewbieOn.
void ReadNewbieFlag();
extern bool newbie_flag;

// Stops the latency timer handler and clears the server list.
void LATENCY_StopHandler();
