// The socket layer and its asynchronous notices, over real sockets on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/socket.h"
#include "platform/socket_notice.h"
#include "platform/window.h"
#include "support/silent_listener.h"
#include "support/wait_limit.h"

namespace {

using platform::SocketAddress;

constexpr uint32_t kLoopback = 0x7F000001;

// One recorded notice, already unpacked: the socket number travels in wparam, the event bits and
// the error both in lparam.
struct Notice {
  int socket;
  uint32_t events;
  uint32_t error;
};

// The window procedure is a plain function with no way to reach the fixture, so it finds the
// running test's vector here. Null between tests, and notices are then dropped.
std::vector<Notice>* g_notices = nullptr;

// Called by dispatch_message while a test pumps, so a posted notice isn't in the vector until Pump
// has run. Messages other than WM_USER, the one Select asks for, are ignored.
intptr_t RecordNotice(platform::WindowHandle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == platform::WM_USER && g_notices)
    g_notices->push_back(Notice{static_cast<int>(wparam), platform::socket_notice_events(lparam),
                                platform::socket_notice_error(lparam)});
  return 0;
}

// A window that records the notices posted to it, and a listener on 127.0.0.1 with a port of its own.
class SocketNoticeTest : public ::testing::Test {
 protected:
  // The class has to exist before its window, and the recorder is set before any test selects
  // events. An ASSERT that fails here ends the set-up, and the test body is then skipped.
  void SetUp() override {
    platform::register_window_class("test.sockets", &RecordNotice);
    window = platform::create_window("test.sockets", nullptr);
    g_notices = &notices;
    listener = platform::socket_create_tcp();
    ASSERT_GE(listener, 0);
    // Port 0 lets the system pick a free port, so tests running side by side don't collide. That
    // is why the address is read back after the bind: listener_address holds the real port.
    ASSERT_TRUE(platform::socket_bind(listener, platform::ipv4_address(kLoopback, 0)));
    ASSERT_TRUE(platform::socket_listen(listener, 8));
    ASSERT_TRUE(platform::socket_local_address(listener, &listener_address));
  }
  void TearDown() override {
    // Sockets go first, while the window and the recorder still exist to take a late notice. The
    // recorder is unhooked before the fixture's vector dies, and the window goes before its class.
    for (int s : open_sockets) platform::socket_close(s);
    platform::socket_close(listener);
    g_notices = nullptr;
    platform::destroy_window(window);
    platform::unregister_window_class("test.sockets");
  }

  // A blocking client connected to the listener, and the server's end of it.
  // The tests take the pair into named locals (std::tie), not a structured binding: their lambdas
  // capture them, which clang 14 does not allow for a structured binding.
  std::pair<int, int> ConnectedPair() {
    // One thread can play both ends because the kernel completes the handshake into the listener's
    // queue: the blocking connect returns before anyone accepts, and the accept then finds the
    // connection waiting.
    int client = Track(platform::socket_create_tcp());
    EXPECT_TRUE(platform::socket_connect(client, listener_address));
    int server = Track(platform::socket_accept(listener, nullptr));
    EXPECT_GE(server, 0);
    return {client, server};
  }
  // Hands the number back so that it can wrap the call that creates the socket. A failed creation
  // is tracked as well, which is harmless: closing -1 just returns false.
  int Track(int s) {
    open_sockets.push_back(s);
    return s;
  }
  // A test that closes a socket itself must call this. Otherwise TearDown would close the number a
  // second time, when the system may already have given it to another socket.
  void Forget(int s) { std::erase(open_sockets, s); }

  // Runs message waits (each at most 20 ms) until `done` holds or the loaded machine's limit has
  // passed.
  bool PumpUntil(const std::function<bool()>& done) {
    // The condition is tested before the first wait, so one that already holds costs nothing. The
    // deadline is checked between waits and can be overrun by about one Pump. Running out of time
    // returns false instead of failing, so callers wrap the call in ASSERT_TRUE.
    const int64_t deadline = platform::monotonic_ms() + test_support::kLoadedMachineLimitMs;
    while (!done()) {
      if (platform::monotonic_ms() > deadline) return false;
      Pump(20);
    }
    return true;
  }
  // One bounded wait and the dispatch of what it brought.
  void Pump(int64_t timeout_ms) {
    // A timeout dispatches nothing. On input the whole queue is emptied, so a single call may
    // record several notices.
    if (platform::wait_for_input(nullptr, timeout_ms) != platform::WaitResult::Input) return;
    platform::Message m;
    while (platform::peek_message(m)) platform::dispatch_message(m);
  }
  // Notices for `socket` that carry `event`.
  int CountOf(int socket, uint32_t event) {
    // Notices pile up for the whole test and are not cleared, so the tests compare running totals:
    // 1 after the first notice, 2 after the next. A notice carrying several of the asked events
    // counts once.
    int n = 0;
    for (const Notice& x : notices)
      if (x.socket == socket && (x.events & event)) ++n;
    return n;
  }
  // An event mask of 0 cancels the selection.
  void Select(int socket, uint32_t events) { platform::async_select(socket, window, platform::WM_USER, events); }

  platform::WindowHandle window = nullptr;
  std::vector<Notice> notices;
  int listener = -1;
  SocketAddress listener_address;
  // Closed by TearDown. The listener is kept apart and closed on its own.
  std::vector<int> open_sockets;
};

// Serves both as a selection of all six events and as a mask for CountOf when no notice of any
// kind may have come.
constexpr uint32_t kAll = platform::FD_READ | platform::FD_WRITE | platform::FD_OOB | platform::FD_ACCEPT |
                          platform::FD_CONNECT | platform::FD_CLOSE;

// The record is compared as raw bytes because it has to match what the kernel reads: the family 2
// in little-endian host order, then port 0x1234 as 12 34, the address as 7F 00 00 01 and eight
// zero bytes. The accessors must undo the swap.
TEST(SocketLayer, AddressRecordIsSixteenBytesInNetworkOrder) {
  SocketAddress a = platform::ipv4_address(kLoopback, 0x1234);
  uint8_t bytes[16];
  std::memcpy(bytes, &a, sizeof bytes);
  const uint8_t expected[16] = {2, 0, 0x12, 0x34, 0x7F, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
  EXPECT_EQ(platform::address_port(a), 0x1234);
  EXPECT_EQ(platform::address_ipv4(a), kLoopback);
}

// The codes are the Winsock numbers. ECONNRESET and EPIPE share 10054, so a send to a dropped peer
// reports the same error whether it is the first to meet the reset or a later one.
TEST(SocketLayer, ErrorsAreSocketErrorNumbers) {
  const struct {
    int errno_value;
    int code;
  } cases[] = {{EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {ENOTSOCK, 10038}, {ECONNRESET, 10054},
               {EPIPE, 10054},       {ENOTCONN, 10057},    {ECONNREFUSED, 10061}, {EADDRINUSE, 10048},
               {ETIMEDOUT, 10060},   {EHOSTUNREACH, 10065}, {EINVAL, 10022}};
  for (const auto& c : cases) EXPECT_EQ(platform::network_error_from_errno(c.errno_value), c.code) << c.errno_value;
  // Closing -1 is the simplest failing call, and shows that a failure leaves its code behind for
  // last_network_error.
  EXPECT_FALSE(platform::socket_close(-1));
  EXPECT_EQ(platform::last_network_error(), 10038);
}

TEST_F(SocketNoticeTest, RefusedConnectReportsConnectionRefused) {
  // A bound socket that does not listen refuses connections.
  int closed_port = Track(platform::socket_create_tcp());
  // Holding the port keeps another program from listening on it during the test, which could turn
  // the refusal into a connection.
  ASSERT_TRUE(platform::socket_bind(closed_port, platform::ipv4_address(kLoopback, 0)));
  SocketAddress target;
  ASSERT_TRUE(platform::socket_local_address(closed_port, &target));
  int s = Track(platform::socket_create_tcp());
  EXPECT_FALSE(platform::socket_connect(s, target));
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorConnectionRefused);
}

TEST_F(SocketNoticeTest, TheUnspecifiedAddressIsNoDestination) {
  // 0.0.0.0 is what an unknown host name resolves to: it must not reach the local host's ports.
  const SocketAddress nowhere = platform::ipv4_address(0, platform::address_port(listener_address));
  int tcp = Track(platform::socket_create_tcp());
  EXPECT_FALSE(platform::socket_connect(tcp, nowhere));
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorAddressNotAvailable);

  // The same for datagrams: a live receiver sits on the port, and both ways of naming a
  // destination, send_to and connect, have to refuse the address.
  int receiver = Track(platform::socket_create_udp());
  ASSERT_TRUE(platform::socket_bind(receiver, platform::ipv4_address(kLoopback, 0)));
  SocketAddress bound;
  ASSERT_TRUE(platform::socket_local_address(receiver, &bound));
  const SocketAddress nowhere_udp = platform::ipv4_address(0, platform::address_port(bound));
  int sender = Track(platform::socket_create_udp());
  EXPECT_EQ(platform::socket_send_to(sender, "x", 1, &nowhere_udp), -1);
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorAddressNotAvailable);
  EXPECT_FALSE(platform::socket_connect(sender, nowhere_udp));
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorAddressNotAvailable);
  // Nothing arrived.
  ASSERT_TRUE(platform::socket_set_nonblocking(receiver, true));
  // The receiver no longer blocks, so an empty queue answers would-block at once; in blocking mode
  // the test would hang here.
  char byte;
  EXPECT_EQ(platform::socket_recv_from(receiver, &byte, 1, nullptr), -1);
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorWouldBlock);
}

TEST_F(SocketNoticeTest, DataTravelsAndNonBlockingReceiveWouldBlock) {
  int client, server;
  std::tie(client, server) = ConnectedPair();
  ASSERT_TRUE(platform::socket_set_nonblocking(server, true));
  char buffer[8];
  EXPECT_EQ(platform::socket_recv(server, buffer, sizeof buffer), -1);
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorWouldBlock);
  EXPECT_EQ(platform::socket_send(client, "hello", 5), 5);
  // No socket is selected in this test, so the pump merely passes the time. MSG_PEEK leaves the
  // bytes queued, and waiting for all five lets the one receive below return the whole word.
  ASSERT_TRUE(PumpUntil([&] { return recv(server, buffer, 5, MSG_PEEK | MSG_DONTWAIT) == 5; }));
  EXPECT_EQ(platform::socket_recv(server, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  platform::socket_shutdown(client, platform::ShutdownHow::Send);
  // Blocking again, so the receive waits for the end of stream if it is still on its way, where a
  // non-blocking one could answer would-block.
  ASSERT_TRUE(platform::socket_set_nonblocking(server, false));
  EXPECT_EQ(platform::socket_recv(server, buffer, sizeof buffer), 0);  // the peer's end of stream
}

TEST_F(SocketNoticeTest, SendingToADroppedPeerFailsWithoutASignal) {
  int client, server;
  std::tie(client, server) = ConnectedPair();
  // Linger switched on with a time of zero makes the close send a reset instead of an orderly end.
  linger hard{1, 0};
  setsockopt(server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  platform::socket_close(server);
  Forget(server);
  long result = 0;
  // The first sends can succeed, because they are merely queued until the reset arrives. The loop
  // stops at the first failure and gives up after 100 tries. A SIGPIPE would end the whole test
  // program, so getting past this line shows that none was raised.
  for (int i = 0; i < 100 && result >= 0; ++i) result = platform::socket_send(client, "x", 1);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorConnectionReset);
}

TEST_F(SocketNoticeTest, WriteNoticeOnceAfterSelectingAndAgainAfterWouldBlock) {
  int client, server;
  std::tie(client, server) = ConnectedPair();
  // The pair starts out blocking and nothing here calls socket_set_nonblocking. The filling loop
  // below ends with would-block because selecting events makes the socket non-blocking.
  Select(client, platform::FD_WRITE | platform::FD_READ | platform::FD_CLOSE);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(client, platform::FD_WRITE) == 1; }));
  // Two more waits give a repeated notice the time to show up before the count is checked.
  Pump(20);
  Pump(20);
  EXPECT_EQ(CountOf(client, platform::FD_WRITE), 1);  // writable all along, but told once

  // Fill the link until a send would block; the notice comes back once the peer has drained it.
  std::vector<char> chunk(65536, 'z');
  while (platform::socket_send(client, chunk.data(), chunk.size()) > 0) {
  }
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorWouldBlock);
  Pump(20);
  // With the buffer full there is nothing to tell, so the total stays at 1 until the peer reads.
  EXPECT_EQ(CountOf(client, platform::FD_WRITE), 1);
  // The server end has no selection and still blocks; MSG_DONTWAIT ends the loop once the queue is
  // empty.
  while (recv(server, chunk.data(), chunk.size(), MSG_DONTWAIT) > 0) {
  }
  ASSERT_TRUE(PumpUntil([&] { return CountOf(client, platform::FD_WRITE) == 2; }));

  // Selecting again arms it again.
  Select(client, platform::FD_WRITE | platform::FD_READ | platform::FD_CLOSE);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(client, platform::FD_WRITE) == 3; }));
}

TEST_F(SocketNoticeTest, WriteNoticeAgainAfterAShortWrite) {
  int client, server;
  std::tie(client, server) = ConnectedPair();
  Select(client, platform::FD_WRITE | platform::FD_READ | platform::FD_CLOSE);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(client, platform::FD_WRITE) == 1; }));
  // One send larger than the link can take writes part of it and reports no error: the buffer is
  // full all the same, so the next write notice must come when the peer drains it.
  std::vector<char> big(32 << 20, 'q');
  // 32 << 20 is 33,554,432 bytes, meant to be far more than the buffers at both ends hold, so the
  // send returns a count between 0 and the full size. The two assertions below make sure that this
  // case was really reached.
  long n = platform::socket_send(client, big.data(), big.size());
  ASSERT_GT(n, 0);
  ASSERT_LT(static_cast<size_t>(n), big.size());
  // The draining sits inside the condition because bytes keep arriving from the client's buffer as
  // the server makes room: one pass may find the queue empty for a moment while more is on the
  // way. The big vector is reused as the receive buffer.
  ASSERT_TRUE(PumpUntil([&] {
    while (recv(server, big.data(), big.size(), MSG_DONTWAIT) > 0) {
    }
    return CountOf(client, platform::FD_WRITE) == 2;
  }));
}

TEST_F(SocketNoticeTest, ReadNoticeStaysSingleUntilAReceive) {
  int client, server;
  std::tie(client, server) = ConnectedPair();
  Select(server, platform::FD_READ | platform::FD_CLOSE);
  EXPECT_EQ(platform::socket_send(client, "0123456789", 10), 10);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server, platform::FD_READ) == 1; }));
  Pump(20);
  Pump(20);
  EXPECT_EQ(CountOf(server, platform::FD_READ), 1);  // not read yet: no second notice
  // The queue is checked too, so a second notice can't be hiding there undispatched.
  EXPECT_EQ(platform::queued_message_count(), 0u);

  char buffer[16];
  // Reading 4 of the 10 bytes arms the notice again, and as 6 are left it comes at once. The next
  // receive takes those 6, and with nothing left the total stays at 2.
  EXPECT_EQ(platform::socket_recv(server, buffer, 4), 4);  // part of it: told again
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server, platform::FD_READ) == 2; }));
  EXPECT_EQ(platform::socket_recv(server, buffer, sizeof buffer), 6);  // all of it: quiet
  Pump(20);
  EXPECT_EQ(CountOf(server, platform::FD_READ), 2);
  EXPECT_EQ(CountOf(server, platform::FD_CLOSE), 0);
}

TEST_F(SocketNoticeTest, CloseNoticeOnceWhenThePeerCloses) {
  int client, server;
  std::tie(client, server) = ConnectedPair();
  Select(server, platform::FD_READ | platform::FD_CLOSE);
  // Data and close are sent back to back: the two bytes must still be announced and readable
  // although the peer has already gone.
  platform::socket_send(client, "ab", 2);
  platform::socket_close(client);
  Forget(client);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server, platform::FD_READ) == 1; }));
  char buffer[4];
  EXPECT_EQ(platform::socket_recv(server, buffer, sizeof buffer), 2);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server, platform::FD_CLOSE) == 1; }));
  Pump(20);
  Pump(20);
  EXPECT_EQ(CountOf(server, platform::FD_CLOSE), 1);
  // An orderly close carries no error. The close notice is the last one recorded, so back() is it.
  EXPECT_EQ(notices.back().error, 0u);
}

TEST_F(SocketNoticeTest, CloseNoticeCarriesTheResetError) {
  int client, server;
  std::tie(client, server) = ConnectedPair();
  Select(server, platform::FD_READ | platform::FD_CLOSE);
  linger hard{1, 0};
  // A zero linger turns the close into a reset, the one difference from the orderly close in the
  // test before.
  setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  platform::socket_close(client);
  Forget(client);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server, platform::FD_CLOSE) == 1; }));
  EXPECT_EQ(notices.back().error, static_cast<uint32_t>(platform::kNetErrorConnectionReset));
  Pump(20);
  EXPECT_EQ(CountOf(server, platform::FD_CLOSE), 1);
  // The receive after the notice reports the reset too.
  char buffer[4];
  EXPECT_EQ(platform::socket_recv(server, buffer, sizeof buffer), -1);
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorConnectionReset);
}

TEST_F(SocketNoticeTest, AcceptNoticeUntilAccepted) {
  Select(listener, platform::FD_READ | platform::FD_ACCEPT | platform::FD_CLOSE);
  int a = Track(platform::socket_create_tcp());
  int b = Track(platform::socket_create_tcp());
  // Both clients connect before anything is accepted, which the listener's queue of 8 allows. Two
  // connections wait, yet one notice is expected: an accept arms the next, as a receive does for
  // FD_READ.
  ASSERT_TRUE(platform::socket_connect(a, listener_address));
  ASSERT_TRUE(platform::socket_connect(b, listener_address));
  ASSERT_TRUE(PumpUntil([&] { return CountOf(listener, platform::FD_ACCEPT) == 1; }));
  Pump(20);
  EXPECT_EQ(CountOf(listener, platform::FD_ACCEPT), 1);
  // The kernel reports a listener with a waiting connection as readable; that must come out as
  // FD_ACCEPT and not as FD_READ.
  EXPECT_EQ(CountOf(listener, platform::FD_READ), 0);
  SocketAddress peer;
  Track(platform::socket_accept(listener, &peer));
  EXPECT_EQ(platform::address_ipv4(peer), kLoopback);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(listener, platform::FD_ACCEPT) == 2; }));  // the second one waits
  Track(platform::socket_accept(listener, nullptr));
  // Nobody is waiting after the second accept, so the total must stay at 2.
  Pump(20);
  EXPECT_EQ(CountOf(listener, platform::FD_ACCEPT), 2);
  Select(listener, 0);
}

TEST_F(SocketNoticeTest, ConnectNoticeWhenANonBlockingConnectEnds) {
  int s = Track(platform::socket_create_tcp());
  // Selecting comes before the connect, which makes the connect non-blocking and has the events
  // armed when it ends.
  Select(s, kAll);
  // A loopback connect may end at once; otherwise it is in progress and ends with the notice.
  if (!platform::socket_connect(s, listener_address)) {
    EXPECT_EQ(platform::last_network_error(), platform::kNetErrorInProgress);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(s, platform::FD_CONNECT) == 1; }));
    // front() is the first notice recorded, so this also expects no failed event ahead of the
    // connect notice.
    EXPECT_EQ(notices.front().error, 0u);
  }
  Pump(20);
  // At most 1 rather than exactly 1, because a connect that ended at once need not have sent a
  // notice.
  EXPECT_LE(CountOf(s, platform::FD_CONNECT), 1);

  // Refused: the notice carries the error.
  int closed_port = Track(platform::socket_create_tcp());
  ASSERT_TRUE(platform::socket_bind(closed_port, platform::ipv4_address(kLoopback, 0)));
  SocketAddress target;
  ASSERT_TRUE(platform::socket_local_address(closed_port, &target));
  int r = Track(platform::socket_create_tcp());
  Select(r, kAll);
  if (!platform::socket_connect(r, target) && platform::last_network_error() == platform::kNetErrorInProgress) {
    ASSERT_TRUE(PumpUntil([&] { return CountOf(r, platform::FD_CONNECT) == 1; }));
    // The vector still holds the notices of the first socket, so the connect notice for `r` is
    // picked out by number and event.
    for (const Notice& n : notices) {
      if (n.socket == r && (n.events & platform::FD_CONNECT)) {
        EXPECT_EQ(n.error, static_cast<uint32_t>(platform::kNetErrorConnectionRefused));
      }
    }
  } else {
    EXPECT_EQ(platform::last_network_error(), platform::kNetErrorConnectionRefused);
  }
}

TEST_F(SocketNoticeTest, OutOfBandNoticeForUrgentData) {
  int client, server;
  std::tie(client, server) = ConnectedPair();
  Select(server, platform::FD_READ | platform::FD_OOB | platform::FD_CLOSE);
  // Sent with the system's own call, as the test needs the MSG_OOB flag.
  ASSERT_EQ(send(client, "!", 1, MSG_OOB), 1);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server, platform::FD_OOB) == 1; }));
}

TEST_F(SocketNoticeTest, CancelledAndClosedSocketsAreQuiet) {
  int client, server;
  std::tie(client, server) = ConnectedPair();
  Select(server, platform::FD_READ | platform::FD_WRITE | platform::FD_CLOSE);
  // Nothing is pumped between the two selections, so even the write notice that the first one
  // calls for must not be delivered after the cancel.
  Select(server, 0);
  platform::socket_send(client, "x", 1);
  Pump(20);
  Pump(20);
  EXPECT_EQ(CountOf(server, kAll), 0);
  // Closing cancels the selection, so the number can be reused by a new socket without notices.
  Select(client, platform::FD_READ | platform::FD_CLOSE);
  platform::socket_close(client);
  Forget(client);
  // `client` is just a number by now. The byte sent towards it must not produce a notice under
  // that number.
  platform::socket_send(server, "y", 1);
  Pump(20);
  EXPECT_EQ(CountOf(client, kAll), 0);
}

}  // namespace

// A bounded connect gives up on a peer that never answers, and still connects to one that does.
TEST(BoundedConnect, GivesUpOnASilentPeerWithinItsLimit) {
  test_support::SilentListener silent;
  // A listener with room in its queue would complete the handshake, and the connect would succeed
  // instead of timing out.
  ASSERT_TRUE(silent.Full()) << "the listener's queue did not fill";
  const int s = platform::socket_create_tcp();
  const int64_t start = platform::monotonic_ms();
  EXPECT_FALSE(platform::socket_connect_within(s, silent.Address(), 300));
  const int64_t waited = platform::monotonic_ms() - start;
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorTimedOut);
  // The lower bound shows that the connect really waited and did not fail at once; it sits 50 ms
  // under the 300 ms limit to leave some slack for timing.
  EXPECT_GE(waited, 250);
  EXPECT_LT(waited, 5000) << "bounded, not the system's minutes";
  platform::socket_close(s);

  // The other half: the same limit against a listener that answers. The later send shows that the
  // connection is usable afterwards.
  const int listener = platform::socket_create_tcp();
  platform::SocketAddress address;
  ASSERT_TRUE(platform::socket_bind(listener, platform::ipv4_address(0x7F000001, 0)));
  ASSERT_TRUE(platform::socket_listen(listener, 4));
  platform::socket_local_address(listener, &address);
  const int client = platform::socket_create_tcp();
  EXPECT_TRUE(platform::socket_connect_within(client, address, 300));
  EXPECT_EQ(platform::socket_send(client, "x", 1), 1) << "connected and blocking again";
  EXPECT_FALSE(platform::socket_connect_within(platform::socket_create_tcp(), platform::ipv4_address(0, 1), 300));
  EXPECT_EQ(platform::last_network_error(), platform::kNetErrorAddressNotAvailable);
  platform::socket_close(client);
  platform::socket_close(listener);
}
