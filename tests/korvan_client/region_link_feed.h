#pragma once
// One whole region message (its type byte first) handed to a fresh region link, as the link hands
// each message it receives to its handlers.
#include <string>

#include "korvan_client/simulation/links/regionserver.h"
#include "shared_datatype/packet.h"

namespace test_support {

inline void FeedRegionLink(const std::string& bytes) {
  REF_HANDLE<REGION_NETWORK_CONNECTION> link(new REGION_NETWORK_CONNECTION);
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  packet->SetCursor(0);
  link->OnMessage(packet);
}

}  // namespace test_support
