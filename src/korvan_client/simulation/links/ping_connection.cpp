#include "korvan_client/simulation/links/ping_connection.h"

#include <cstdlib>
#include <string>

#include "korvan_client/simulation/links/latency.h"
#include "korvan_client/simulation/simulation.h"
#include "shared_kernel/kernel.h"
#include "shared_network/address.h"

// Defined beside its type, so that the simulation holds the probe without knowing it.
REF_HANDLE<PING_CONNECTION> SIMULATION::latency_probe;

int PING_CONNECTION::OnReceive(const platform::SocketAddress* from, REF_HANDLE<PACKET> packet) {
  if (!from || !packet) return NETWORK_OK;
  // A word the datagram lacks stays 0 (the reader logs its absence).
  uint32_t words[4] = {};
  for (uint32_t& word : words) {
    if (!packet->GetLong(word)) word = 0;
  }
  const auto join = [](uint32_t high, uint32_t low) {
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  };
  LATENCY_OnPingReply(*from, join(words[0], words[1]), join(words[2], words[3]));
  return NETWORK_OK;
}

void KV_ParseAddress(const char* text, platform::SocketAddress& address) {
  std::string host = text ? text : "";
  const size_t separator = host.find_first_of(":/");
  uint16_t port = platform::address_port(address);
  if (separator != std::string::npos) {
    port = static_cast<uint16_t>(std::atoi(host.c_str() + separator + 1));
    host.resize(separator);
  }
  const platform::SocketAddress filled = platform::ipv4_address(ResolveHostAddress(host.c_str()), port);
  address.port = filled.port;
  address.address = filled.address;
}

void KV_OpenLatencySocket() {
  KV_CloseLatencySocket();
  REF_HANDLE<PING_CONNECTION> probe(new PING_CONNECTION);
  if (probe->BIND(0) != NETWORK_OK || !probe->IsReceiving()) {
    KERNEL_LOG("LATENCY: Could not open the ping socket.");
    probe->Close();
    return;
  }
  // The replies are timed on the receive thread: it runs above normal, as the main thread does.
  probe->SetReceivePriority(platform::kThreadPriorityHighest);
  SIMULATION::latency_probe = probe;
}

void KV_CloseLatencySocket() {
  if (SIMULATION::latency_probe) SIMULATION::latency_probe->Close();
  SIMULATION::latency_probe.Reset();
}
