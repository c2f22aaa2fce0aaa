// Every message a server sends goes through its link's dispatcher: the type byte picks the
// handler and the handler reads the rest as outside input. The first input byte picks the link
// (bit 0: the region link), the rest is one message body. Nothing here reaches the network: a
// hand-over (32) names the address 0.0.0.0, which the client refuses before any connect.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvan_client/simulation/links/manager.h"
#include "korvan_client/simulation/links/regionserver.h"
#include "shared_datatype/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  std::vector<uint8_t> body(data + 1, data + size);
  const bool region = data[0] & 1;
  if (!region && body[0] == 32) {
    for (size_t i = 15; i < 19 && i < body.size(); ++i) body[i] = 0;
  }
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(body.data(), static_cast<int>(body.size()));
  packet->SetCursor(0);
  if (region) {
    REF_HANDLE<REGION_NETWORK_CONNECTION> link(new REGION_NETWORK_CONNECTION);
    link->OnMessage(packet);
  } else {
    REF_HANDLE<MANAGER_CONNECTION> link(new MANAGER_CONNECTION);
    link->OnMessage(packet);
  }
  return 0;
}
