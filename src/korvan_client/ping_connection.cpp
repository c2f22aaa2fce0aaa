/*
 * Takes ping replies from a socket of its own and hands the sender and two 64-bit values to the
 * latency code. Opening closes any earlier socket first, and the shared handle is set only once
 * the new one is bound and receiving.
 */
#include "korvan_client/ping_connection.h"

#include "korvan_client/latency.h"
#include "korvan_client/simulation.h"
#include "shared_kernel/kernel.h"

int PING_CONNECTION::OnReceive(const platform::SocketAddress* from, REF_HANDLE<PACKET> packet) {
  if (!from || !packet) return NETWORK_OK;
  uint32_t words[4] = {};
  bool whole = true;
  // GetLong stands before the && so that it still runs after a failed read.
  for (uint32_t& word : words) whole = packet->GetLong(word) && whole;
  if (!whole) return NETWORK_OK;
  // High word first: 1 and 2 give 0x100000002.
  const auto join = [](uint32_t high, uint32_t low) {
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  };
  LATENCY_OnPingReply(*from, join(words[0], words[1]), join(words[2], words[3]));
  return NETWORK_OK;
}

void KV_OpenLatencySocket() {
  KV_CloseLatencySocket();
  REF_HANDLE<PING_CONNECTION> probe(new PING_CONNECTION);
  if (probe->BIND(0) != NETWORK_OK || !probe->IsReceiving()) {
    KERNEL_LOG("LATENCY: Could not open the ping socket.");
    probe->Close();
    return;
  }
  SIMULATION::latency_probe = probe;
}

void KV_CloseLatencySocket() {
  if (SIMULATION::latency_probe) SIMULATION::latency_probe->Close();
  SIMULATION::latency_probe.Reset();
}
