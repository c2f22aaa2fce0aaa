/*
 * Checks the periodic keep-alive from the receiving side, with real loopback connections and a
 * clock that the test moves by hand. Connect opens a client link and stores its accepted server
 * end in peers_, and Received drains that end after a dispatcher pass. The links must be in the
 * SIMULATION globals before a pass, because that is where the handler finds them.
 */
#include <cerrno>

#include "platform/socket.h"
#include "shared_network/link_fixture.h"
#include "korvan_client/shell_fixture.h"

namespace {

using shell_test::ShellTest;

// The server ends of the two links on loopback.
class KeepAliveTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    listener_ = platform::socket_create_tcp();
    ASSERT_GE(listener_, 0);
    ASSERT_TRUE(platform::socket_bind(listener_, platform::ipv4_address(0x7F000001, 0)));
    ASSERT_TRUE(platform::socket_listen(listener_, 4));
    ASSERT_TRUE(platform::socket_local_address(listener_, &address_));
  }
  // The global links are closed and released before the base fixture is torn down, so none of them
  // outlives the test.
  void TearDown() override {
    for (auto* link : {&SIMULATION::regionserver, &SIMULATION::manager}) {
      if (*link) (*link)->Close();
      link->Reset();
    }
    for (int s : peers_) platform::socket_close(s);
    platform::socket_close(listener_);
    ShellTest::TearDown();
  }
  REF_HANDLE<SECURE_CONNECTION> Connect() {
    REF_HANDLE<SECURE_CONNECTION> link(new test_support::TestSecureLink(nullptr));
    EXPECT_EQ(link->Connect(&address_), NETWORK_OK);
    int peer = platform::socket_accept(listener_, nullptr);
    EXPECT_GE(peer, 0);
    // Received reads until nothing is left; on a blocking socket its last read would wait forever.
    platform::socket_set_nonblocking(peer, true);
    peers_.push_back(peer);
    return link;
  }
  // What the server end has received so far.
  std::string Received(int peer) {
    std::string out;
    char buffer[64];
    long n;
    while ((n = platform::socket_recv(peer, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
  }

  int listener_ = -1;
  platform::SocketAddress address_;
  std::vector<int> peers_;
};

TEST_F(KeepAliveTest, SendsItsTwoByteMessageToBothServersEvery120Seconds) {
  SIMULATION::regionserver = Connect();
  SIMULATION::manager = Connect();
  // Server ends are stored in the order of the Connect calls, so index 0 belongs to the region.
  const int region_peer = peers_[0], manager_peer = peers_[1];
  REF_HANDLE<KEEPALIVE_HANDLER> keepalive(new KEEPALIVE_HANDLER);
  dispatcher_->Register(keepalive.Get());
  // Four bytes hold the length 2, high byte first, then come type 112 (0x70) and a zero. The
  // explicit size 6 is needed because the text starts with a zero byte.
  const std::string message("\x00\x00\x00\x02\x70\x00", 6);
  const int64_t second = 1000000;
  const int64_t start = now_;
  struct Step {
    int64_t at;
    bool sends;
  };
  // One second before each multiple of 120 nothing may arrive, which shows that the second
  // interval is as long as the first.
  for (const Step& step : {Step{119 * second, false}, Step{120 * second, true}, Step{239 * second, false},
                           Step{240 * second, true}}) {
    now_ = start + step.at;
    Pass();
    EXPECT_EQ(Received(region_peer), step.sends ? message : "") << step.at;
    EXPECT_EQ(Received(manager_peer), step.sends ? message : "") << step.at;
  }
  // Without links the keep-alive sends nothing and keeps its turn.
  SIMULATION::regionserver->Close();
  SIMULATION::regionserver.Reset();
  now_ = start + 360 * second;
  Pass();
  EXPECT_EQ(Received(manager_peer), message);
  EXPECT_TRUE(dispatcher_->IsTimerQueued(keepalive.Get()));
  dispatcher_->Unregister(keepalive.Get());
  EXPECT_EQ(keepalive->GetCount(), 1);  // every run gave its registration's count back
}

}  // namespace
