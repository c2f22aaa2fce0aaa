// Socket notices reach a registered SOCKET_HANDLER through real dispatcher passes, as event masks.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <vector>

#include "platform/socket.h"
#include "shared_kernel/dispatcher.h"
#include "support/dispatcher_pump.h"

namespace {

// Stores the masks the dispatcher delivers, in order, so the tests can check both what arrived and
// how often.
class MaskRecorder : public SOCKET_HANDLER {
 public:
  bool operator()(DISPATCHER*, int mask) override {
    masks.push_back(mask);
    if ((mask & kRead) && drain) {
      char buffer[64];
      // Ends only when no positive count comes back, so it relies on a receive that does not wait
      // for more data.
      while (platform::socket_recv(GetSocket(), buffer, sizeof buffer) > 0) {
      }
    }
    return false;
  }
  std::vector<int> masks;
  bool drain = true;
};

class SocketHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int listener = platform::socket_create_tcp();
    // Port 0 on the loopback address lets the system choose a free port, which is read back below
    // for the client to connect to.
    ASSERT_TRUE(platform::socket_bind(listener, platform::ipv4_address(0x7F000001, 0)));
    ASSERT_TRUE(platform::socket_listen(listener, 1));
    platform::SocketAddress address;
    ASSERT_TRUE(platform::socket_local_address(listener, &address));
    client = platform::socket_create_tcp();
    ASSERT_TRUE(platform::socket_connect(client, address));
    server = platform::socket_accept(listener, nullptr);
    platform::socket_close(listener);
    handler->SetSocket(server);
  }
  void TearDown() override {
    // Unregister comes before the close, so the dispatcher is not left watching a closed socket.
    dispatcher.Unregister(handler.Get());
    platform::socket_close(client);
    platform::socket_close(server);
  }
  int Count(int mask) {
    int n = 0;
    // Counts exact matches: a notice combining kRead and kWrite would count for neither.
    for (int m : handler->masks) n += m == mask;
    return n;
  }

  // Declared before pump, which is built from it and destroyed first.
  DISPATCHER dispatcher;
  test_support::DispatcherPump pump{dispatcher};
  REF_HANDLE<MaskRecorder> handler{new MaskRecorder};
  int client = -1, server = -1;
};

TEST_F(SocketHandlerTest, ReadWriteAndUrgentNoticesArriveAsMasks) {
  handler->SetInterest(SOCKET_HANDLER::kRead);
  dispatcher.Register(handler.Get());
  platform::socket_send(client, "abc", 3);
  ASSERT_TRUE(pump.Until([&] { return Count(SOCKET_HANDLER::kRead) == 1; }));
  EXPECT_EQ(Count(SOCKET_HANDLER::kWrite), 0);  // no write interest, no write notice

  handler->SetInterest(SOCKET_HANDLER::kRead | SOCKET_HANDLER::kWrite);
  dispatcher.Update(handler.Get());
  ASSERT_TRUE(pump.Until([&] { return Count(SOCKET_HANDLER::kWrite) == 1; }));
  pump.Passes(2);
  EXPECT_EQ(Count(SOCKET_HANDLER::kWrite), 1);  // told once, not on every pass

  handler->SetInterest(SOCKET_HANDLER::kRead | SOCKET_HANDLER::kOutOfBand);
  dispatcher.Update(handler.Get());
  ASSERT_EQ(send(client, "!", 1, MSG_OOB), 1);
  ASSERT_TRUE(pump.Until([&] { return Count(SOCKET_HANDLER::kOutOfBand) == 1; }));
}

TEST_F(SocketHandlerTest, PeerCloseArrivesAsReadAndUnregisteringSilencesTheSocket) {
  handler->SetInterest(SOCKET_HANDLER::kRead);
  // The end of the stream stays unread, so the single mask checked below shows that the close is
  // not reported again on later passes.
  handler->drain = false;
  dispatcher.Register(handler.Get());
  platform::socket_close(client);
  // Keeps TearDown from closing a descriptor number that may be in use again.
  client = -1;
  ASSERT_TRUE(pump.Until([&] { return Count(SOCKET_HANDLER::kRead) == 1; }));
  pump.Passes(2);
  EXPECT_EQ(handler->masks, std::vector<int>{SOCKET_HANDLER::kRead});  // the close is told once
  // TearDown unregisters the handler once more, so a repeated Unregister has to be harmless.
  dispatcher.Unregister(handler.Get());
  EXPECT_EQ(dispatcher.SocketHandler(server), nullptr);
}

}  // namespace
