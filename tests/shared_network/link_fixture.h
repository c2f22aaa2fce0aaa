/*
 * Lets one thread play both ends of a TCP link: the test writes to or closes the server's socket,
 * then runs dispatcher passes until the link under test has reacted. The recording template wraps
 * a link class, passes each notice on to it and stores what comes back as messages and events,
 * with optional hooks that run inside the delivery. The fixture opens the listener before each
 * test and keeps the accepted sockets in a list, so that those still open are closed afterwards.
 */
#pragma once
// A listener on 127.0.0.1 that plays the server's side with plain sockets, and links that record
// what they are told.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "shared_network/secure_connection.h"
#include "support/dispatcher_pump.h"
#include "support/log_capture.h"

namespace test_support {

// A link that keeps its deliveries (the bytes of each message) and events.
template <typename BASE>
class RecordingLink : public BASE {
 public:
  // The flag behind `deleted` is written by the destructor, so it must outlive the link.
  explicit RecordingLink(DISPATCHER* dispatcher, bool* deleted = nullptr) : BASE(dispatcher), deleted_(deleted) {}
  ~RecordingLink() override {
    if (deleted_) *deleted_ = true;
  }
  bool operator()(DISPATCHER* dispatcher, int mask) override {
    // Counted before the base class runs, so a notice that completes no message counts too; tests
    // use this to see that a partial read took place.
    ++notices;
    return BASE::operator()(dispatcher, mask);
  }
  int OnMessage(REF_HANDLE<PACKET>& packet) override {
    messages.emplace_back(reinterpret_cast<const char*>(packet->At(0)), static_cast<size_t>(packet->End()));
    // The message is stored first, so the hook can look at it. The hook may close the link or drop
    // the owner's handle.
    if (on_message) on_message(*this);
    return NETWORK_OK;
  }
  int OnEvent(int event) override {
    events.push_back(event);
    if (on_event) on_event(*this);
    return NETWORK_OK;
  }

  std::vector<std::string> messages;
  std::vector<int> events;
  int notices = 0;
  std::function<void(RecordingLink&)> on_message;
  std::function<void(RecordingLink&)> on_event;

 private:
  bool* deleted_;
};

using TestLink = RecordingLink<NETWORK_CONNECTION>;
using TestSecureLink = RecordingLink<SECURE_CONNECTION>;

class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = platform::socket_create_tcp();
    ASSERT_GE(listener_, 0);
    // Port 0 lets the system pick a free port; the address is read back below for Open to use.
    ASSERT_TRUE(platform::socket_bind(listener_, platform::ipv4_address(0x7F000001, 0)));
    ASSERT_TRUE(platform::socket_listen(listener_, 8));
    ASSERT_TRUE(platform::socket_local_address(listener_, &address_));
  }
  void TearDown() override {
    for (int s : peers_) platform::socket_close(s);
    platform::socket_close(listener_);
  }

  // Connects `link` to the listener and answers the server's end (blocking).
  template <typename LINK>
  int Open(LINK& link) {
    // The kernel completes the handshake from the listen backlog, so the same thread can connect
    // first and accept afterwards.
    EXPECT_EQ(link.Connect(&address_), NETWORK_OK);
    int peer = platform::socket_accept(listener_, nullptr);
    EXPECT_GE(peer, 0);
    peers_.push_back(peer);
    return peer;
  }
  void PeerSend(int peer, const std::string& bytes) {
    ASSERT_EQ(platform::socket_send(peer, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  }
  // Reads exactly n bytes from the peer's end.
  std::string PeerRead(int peer, size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      long r = platform::socket_recv(peer, out.data() + got, n - got);
      // An end or error leaves the result short, and the caller's comparison then fails.
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
  void PeerClose(int peer) {
    platform::socket_close(peer);
    // Taken off the list so that TearDown does not close the same number twice.
    std::erase(peers_, peer);
  }
  // Closes the server's end with a reset instead of an orderly end.
  void PeerReset(int peer) {
    // Lingering for zero seconds makes close send a reset.
    linger hard{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    PeerClose(peer);
  }
  static std::string Frame(const std::string& body) {
    uint32_t n = static_cast<uint32_t>(body.size());
    // The length goes first, high byte first, and does not count itself: a body of 300 bytes gets
    // 00 00 01 2C.
    std::string f = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)};
    return f + body;
  }
  static REF_HANDLE<PACKET> Message(const std::string& body) {
    REF_HANDLE<PACKET> p = new PACKET;
    p->PutBytes(body.data(), static_cast<int>(body.size()));
    p->FinishMessage();
    return p;
  }

  DISPATCHER dispatcher;
  // Declared after the dispatcher because it is built on a reference to it.
  DispatcherPump pump{dispatcher};
  int listener_ = -1;
  platform::SocketAddress address_;
  std::vector<int> peers_;
};

}  // namespace test_support
