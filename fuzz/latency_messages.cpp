// The latency probe's outside input: the manager's welcome (message 245, its server records run
// to the end of the message) and the probe servers' reply datagrams. The first byte chooses
// which; the rest is the message body or the datagram.
#include <cstddef>
#include <cstdint>

#include "korvan_client/latency.h"
#include "korvan_client/ping_connection.h"
#include "shared_datatype/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(data + 1, static_cast<int>(size - 1));
  packet->SetCursor(0);
  LATENCY_Reset();
  if (data[0] & 1) {
    LATENCY_OnWelcome(*packet);
    if (LATENCY_Servers().size() > kMaxLatencyServers) __builtin_trap();
  } else {
    REF_HANDLE<PING_CONNECTION> probe(new PING_CONNECTION);
    const platform::SocketAddress from = platform::ipv4_address(0x7F000001, 7);
    probe->OnReceive(&from, packet);
  }
  return 0;
}
