/*
 * Keeps the client's world state in static members, so callers share one region, one pair of
 * server links and one command state. Acquire and Release count the users and reset the region at
 * the first and the last. The links have release calls of their own, and sending skips a link that
 * is not set.
 */
#include "korvan_client/simulation.h"

#include "korvan_client/world.h"
#include "korvan_shared/local_player.h"
#include "platform/registry.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

int SIMULATION::cursor_mode = 0;
int SIMULATION::command_input_state = 0;
int SIMULATION::ended_orders = 0;
CURRENT_REGION_INFO SIMULATION::current_region;
REF_HANDLE<SECURE_CONNECTION> SIMULATION::manager;
REF_HANDLE<SECURE_CONNECTION> SIMULATION::regionserver;
bool newbie_flag = false;

namespace {
int g_uses = 0;
}

void SIMULATION::Acquire() {
  // Only the step from 0 to 1 resets; later users keep the state in place.
  if (g_uses++ == 0) {
    current_region = CURRENT_REGION_INFO{};
    local_player = KV_REFERENCE();
  }
}

void SIMULATION::Release() {
  // The first test keeps an extra Release from taking the count to -1, which would make the next
  // Acquire skip its reset.
  if (g_uses > 0 && --g_uses == 0) {
    current_region = CURRENT_REGION_INFO{};
    ReleaseWorldReferences();
  }
}

int SIMULATION::UseCount() { return g_uses; }

void SIMULATION::Logout() {
  if (!current_region.resolved) return;
  REF_HANDLE<PACKET> packet(new PACKET);
  // With the newbie flag set, the second byte is 1 whatever the camp lock holds.
  packet->PutByte(10).PutByte(newbie_flag ? 1 : current_region.camp_locked);
  packet->FinishMessage();
  if (manager) manager->Send(packet);
}

int SIMULATION::SendToServers(PACKET* packet) {
  int links = 0;
  if (regionserver) {
    regionserver->Send(REF_HANDLE<PACKET>(packet));
    ++links;
  }
  if (manager) {
    manager->Send(REF_HANDLE<PACKET>(packet));
    ++links;
  }
  return links;
}

void SIMULATION::ReleaseManager() { manager.Reset(); }
void SIMULATION::ReleaseRegionServer() { regionserver.Reset(); }

void SIMULATION::HandleCommandInput(const double*, int continue_flag) {
  const int s = command_input_state;
  // State 4 with flag 0 counts one ended order and returns to 0; state 7 stays as it is.
  if (continue_flag == 0 && ((s >= 3 && s <= 5) || (s >= 10 && s <= 14))) {
    ++ended_orders;
    command_input_state = 0;
  }
}

void ReadNewbieFlag() {
  uint32_t value = 0;
  // A failed read and a stored zero both give false.
  newbie_flag = platform::registry_get_dword(platform::RegistryRoot::LocalMachine, "Software\\Halvorn\\Korvan",
                                             "IsANewbieOn", value) &&
                value != 0;
}

void LATENCY_StopHandler() { KERNEL_LOG("LATENCY: Stopping timer handler."); }
