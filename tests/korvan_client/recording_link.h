#pragma once
// A region link that keeps every message sent on it, framed as it would go out (the 4-byte
// length first), and receives nothing.
#include <cstdint>
#include <vector>

#include "shared_datatype/packet.h"
#include "shared_network/secure_connection.h"

namespace sim_test {

class RECORDING_LINK : public SECURE_CONNECTION {
 public:
  int Send(REF_HANDLE<PACKET> packet) override {
    std::vector<uint8_t> bytes;
    for (int i = -4; i < packet->End(); ++i) bytes.push_back(*packet->At(i));
    sent.push_back(bytes);
    return 0;
  }
  int OnMessage(REF_HANDLE<PACKET>&) override { return NETWORK_OK; }
  int OnEvent(int) override { return NETWORK_OK; }
  std::vector<std::vector<uint8_t>> sent;
};

}  // namespace sim_test
