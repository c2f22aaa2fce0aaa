#pragma once
// A TCP listener on 127.0.0.1 that never answers a further connect: its backlog of one is filled
// at once, so the system drops the handshakes that follow, as a server that is unreachable does.
#include <vector>

#include "platform/socket.h"
#include "platform/socket_notice.h"

namespace test_support {

class SilentListener {
 public:
  SilentListener() {
    listener_ = platform::socket_create_tcp();
    platform::socket_bind(listener_, platform::ipv4_address(0x7F000001, 0));
    platform::socket_listen(listener_, 0);
    platform::socket_local_address(listener_, &address_);
    // Connect until one attempt is left hanging: from then on the queue is full.
    for (int i = 0; i < 8; ++i) {
      const int s = platform::socket_create_tcp();
      fillers_.push_back(s);
      if (!platform::socket_connect_within(s, address_, 200)) {
        full_ = platform::last_network_error() == platform::kNetErrorTimedOut;
        break;
      }
    }
  }
  ~SilentListener() {
    for (int s : fillers_) platform::socket_close(s);
    platform::socket_close(listener_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // Whether connects to it now go unanswered.
  bool Full() const { return full_; }
  const platform::SocketAddress& Address() const { return address_; }

 private:
  int listener_ = platform::kInvalidSocketHandle;
  platform::SocketAddress address_;
  std::vector<int> fillers_;
  bool full_ = false;
};

}  // namespace test_support
