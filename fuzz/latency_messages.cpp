// The latency probe's outside input: the manager's welcome (message 245, its server records run
// to the end of the message) and the probe servers' reply datagrams, which are read and then
// taken on the loop's thread against a probe that waits for a ping. The first byte chooses which;
// the rest is the message body or the datagram.
#include <cstddef>
#include <cstdint>

#include "korvan_client/simulation/links/latency.h"
#include "korvan_client/simulation/links/ping_connection.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  // A still clock, so that a reply can echo the ping's send time: 10,000,000 us.
  static DISPATCHER* dispatcher = [] {
    KERNEL::Init();
    KERNEL::GetDispatcher()->SetClock([] { return int64_t{10000000}; });
    return KERNEL::GetDispatcher();
  }();
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(data + 1, static_cast<int>(size - 1));
  packet->SetCursor(0);
  LATENCY_Reset();
  if (data[0] & 1) {
    LATENCY_OnWelcome(*packet);
    if (LATENCY_Servers().size() > kMaxLatencyServers) __builtin_trap();
  } else {
    // One server, pinged once: the reply may or may not be its answer.
    const platform::SocketAddress from = platform::ipv4_address(0x7F000001, static_cast<uint16_t>(7 + (data[0] >> 7)));
    LATENCY_AddServer(platform::ipv4_address(0x7F000001, 7));
    LATENCY_Start();
    LATENCY_SendPing();
    REF_HANDLE<PING_CONNECTION> probe(new PING_CONNECTION);
    probe->OnReceive(&from, packet);
    dispatcher->Wake();
    dispatcher->RunPass();
  }
  return 0;
}
