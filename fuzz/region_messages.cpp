// The region link's messages against a world: the input is a run of region messages, each a
// 16-bit big-endian length and the message body, that a fresh client world receives in order (the
// data tree first makes the region, its players and objects for the messages after it to act on).
// The handlers read everything after the type byte as outside input. Nothing reaches the network:
// no link is set, so what the client would send goes nowhere.
#include <cstddef>
#include <cstdint>

#include "korvan_client/app/object_factories.h"
#include "korvan_client/simulation/links/regionserver.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_datatype/object_dictionary.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    KERNEL::Init();
    KV_RegisterObjectFactories();
    return true;
  }();
  (void)started;
  if (size > 65536) return 0;
  SIMULATION::Clear();
  SIMULATION::local_player = FindMessageObject(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 77), true);
  REF_HANDLE<REGION_NETWORK_CONNECTION> link(new REGION_NETWORK_CONNECTION);
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
    at += 2;
    if (length == 0 || length > size - at) break;
    REF_HANDLE<PACKET> packet(new PACKET);
    packet->PutBytes(data + at, static_cast<int>(length));
    packet->SetCursor(0);
    link->OnMessage(packet);
    at += length;
  }
  SIMULATION::Clear();
  return 0;
}
