// The TCP link's framing and the sealed link's opener: any byte stream from a peer is cut into
// messages or refused (the link lost), and a sealed link opens or refuses every message. The first
// byte chooses: bit 0 a link that opens sealed messages, bit 1 a pool that recycles nothing.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/socket.h"
#include "shared_datatype/packet_pool.h"
#include "shared_network/secure_connection.h"

namespace {

const uint8_t kKey[] = {0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46};

class Link : public SECURE_CONNECTION {
 public:
  int OnMessage(REF_HANDLE<PACKET>& packet) override {
    uint32_t word;
    packet->GetLong(word);
    return NETWORK_OK;
  }
  int OnEvent(int) override { return NETWORK_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  PACKET_POOL::SetRecycling((data[0] & 2) == 0);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  // The peer's bytes wait whole in the socket, then the peer's end closes.
  int buffer = 1 << 20;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  size_t sent = 0;
  while (sent < size - 1) {
    long n = send(ends[1], data + 1 + sent, size - 1 - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(ends[1]);
  platform::socket_set_nonblocking(ends[0], true);
  REF_HANDLE<Link> link(new Link);
  if (data[0] & 1) link->SetEncryptionKey(SECURE_CONNECTION::kOpenReceived, kKey, sizeof kKey);
  if (link->AttachSocket(ends[0], nullptr) != NETWORK_OK) {
    close(ends[0]);
    return 0;
  }
  for (int i = 0; i < 64 && link->IsOpen(); ++i) link->ReceivePump();
  link->Close();
  return 0;
}
