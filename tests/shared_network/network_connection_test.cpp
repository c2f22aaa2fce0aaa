// The framed TCP link over real sockets on 127.0.0.1, driven by real dispatcher passes.
#include "shared_network/network_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "link_fixture.h"
#include "shared_kernel/kernel.h"

namespace {

using test_support::LinkFixture;
using test_support::TestLink;

// Each test starts with an unopened link on the fixture's dispatcher. TearDown closes it before
// dropping the handle, because an open link's registration holds a count of its own and would keep
// it alive.
class NetworkConnectionTest : public LinkFixture {
 protected:
  void TearDown() override {
    if (link) link->Close();
    link.Reset();
    LinkFixture::TearDown();
  }
  REF_HANDLE<TestLink> link = new TestLink(&dispatcher);
};

TEST_F(NetworkConnectionTest, TwoMessagesInOneSegmentAreDeliveredInOrderOnOneNotice) {
  int peer = Open(*link);
  // The literals are split because a, b, c, d and e are hex digits and would otherwise be read as
  // part of the escape. Both frames, 8 and 7 bytes, go out in one send, so a single notice has to
  // deliver both.
  PeerSend(peer, Frame("\x07" "abc") + Frame("\x08" "de"));
  ASSERT_TRUE(pump.Until([&] { return link->messages.size() == 2; }));
  EXPECT_EQ(link->messages, (std::vector<std::string>{"\x07" "abc", "\x08" "de"}));
  EXPECT_EQ(link->notices, 1);
  EXPECT_TRUE(link->events.empty());
}

TEST_F(NetworkConnectionTest, LengthSplitAcrossSegmentsIsCompletedOnTheNextNotice) {
  int peer = Open(*link);
  const std::string frame = Frame("\x05" "hello");
  // Only half of the four length bytes arrive. The link has to keep them and wait, neither taking
  // them for a length nor dropping them.
  PeerSend(peer, frame.substr(0, 2));
  ASSERT_TRUE(pump.Until([&] { return link->notices == 1; }));
  pump.Passes(2);
  EXPECT_TRUE(link->messages.empty());
  PeerSend(peer, frame.substr(2));
  ASSERT_TRUE(pump.Until([&] { return link->messages.size() == 1; }));
  EXPECT_EQ(link->messages[0], "\x05" "hello");
}

TEST_F(NetworkConnectionTest, MessageInManyPiecesIsDeliveredOnceWhole) {
  int peer = Open(*link);
  std::string body(300, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  const std::string frame = Frame(body);
  // The frame is 304 bytes, so it goes out as eight pieces of 37 and a last one of 8. Waiting for
  // a notice after each piece keeps the pieces from being read together.
  for (size_t at = 0; at < frame.size(); at += 37) {
    const int before = link->notices;
    PeerSend(peer, frame.substr(at, 37));
    ASSERT_TRUE(pump.Until([&] { return link->notices > before; }));
    if (at + 37 < frame.size()) {
      EXPECT_TRUE(link->messages.empty()) << at;
    }
  }
  ASSERT_EQ(link->messages.size(), 1u);
  EXPECT_EQ(link->messages[0], body);
}

TEST_F(NetworkConnectionTest, SentPacketGoesOutAsLengthAndBody) {
  int peer = Open(*link);
  EXPECT_EQ(link->Send(Message("\x70" "ping")), NETWORK_OK);
  // 9 bytes are 4 of length and 5 of body.
  EXPECT_EQ(PeerRead(peer, 9), Frame("\x70" "ping"));
  EXPECT_EQ(link->QueuedPackets(), 0u);
}

TEST_F(NetworkConnectionTest, PartialWriteSetsWriteInterestUntilTheQueueDrains) {
  int peer = Open(*link);
  REF_HANDLE<PACKET> big = new PACKET;
  // Two chunks of 4 MiB are meant to be more than the socket buffers take while the peer reads
  // nothing, so Send has to stop part way and answer NETWORK_WAITING.
  std::string chunk(4 << 20, 'b');
  big->PutByte(9).PutBytes(chunk.data(), static_cast<int>(chunk.size())).PutBytes(chunk.data(),
                                                                                   static_cast<int>(chunk.size()));
  big->FinishMessage();
  const size_t total = static_cast<size_t>(big->End() - big->Low());
  ASSERT_EQ(link->Send(big), NETWORK_WAITING);
  EXPECT_TRUE(link->GetInterest() & SOCKET_HANDLER::kWrite);
  EXPECT_EQ(link->QueuedPackets(), 1u);
  // The peer is drained on the thread that also runs the dispatcher. A blocking read would stop
  // the passes that send the rest; a non-blocking one returns when the buffer is empty and lets
  // the next pass write more.
  ASSERT_TRUE(platform::socket_set_nonblocking(peer, true));
  size_t got = 0;
  std::vector<char> buffer(1 << 20);
  ASSERT_TRUE(pump.Until([&] {
    long n;
    while ((n = platform::socket_recv(peer, buffer.data(), buffer.size())) > 0) got += static_cast<size_t>(n);
    return got == total && link->QueuedPackets() == 0;
  }));
  EXPECT_EQ(link->GetInterest() & SOCKET_HANDLER::kWrite, 0u);
  // Write interest has to go once the queue is empty, since a socket with buffer space polls
  // writable on every pass.
  EXPECT_EQ(link->GetInterest(), SOCKET_HANDLER::kRead);
}

TEST_F(NetworkConnectionTest, ClosingPeerGivesExactlyOneLostAfterTheLinkIsClosed) {
  test_support::LogCapture log;
  int peer = Open(*link);
  bool open_at_event = true;
  PeerSend(peer, Frame("\x01" "x"));
  PeerClose(peer);
  ASSERT_TRUE(pump.Until([&] { return !link->events.empty(); }));
  open_at_event = link->IsOpen();
  // Extra passes give a second, unwanted event the chance to show up.
  pump.Passes(3);
  EXPECT_EQ(link->events, std::vector<int>{NETWORK_LOST});
  EXPECT_FALSE(open_at_event);
  EXPECT_EQ(link->messages.size(), 1u);  // what came before the end is still delivered
  EXPECT_TRUE(log.Contains("NETWORK_CONNECTION::_recv_msg_handler() - recv rval == 0 => LOST CONNECTION"));
}

TEST_F(NetworkConnectionTest, ResetByPeerGivesOneLost) {
  test_support::LogCapture log;
  // Here the receive fails with an error instead of returning 0 as after an orderly close, yet the
  // owner is told the same.
  PeerReset(Open(*link));
  ASSERT_TRUE(pump.Until([&] { return !link->events.empty(); }));
  pump.Passes(2);
  EXPECT_EQ(link->events, std::vector<int>{NETWORK_LOST});
  EXPECT_TRUE(log.Contains("NETWORK_CONNECTION::_recv_msg_handler() - WSAECONNRESET => LOST CONNECTION"));
}

TEST_F(NetworkConnectionTest, SendErrorIsLoggedAndLeavesThePacketQueued) {
  test_support::LogCapture log;
  PeerReset(Open(*link));
  // A failed write is answered like a full socket: the packet stays queued with write interest
  // set, and the result is not NETWORK_LOST.
  EXPECT_EQ(link->Send(Message("\x01" "late")), NETWORK_WAITING);
  EXPECT_EQ(link->QueuedPackets(), 1u);
  EXPECT_TRUE(link->GetInterest() & SOCKET_HANDLER::kWrite);
  EXPECT_TRUE(log.Contains("NETWORK_CONNECTION::_send_msg_handler() - ERROR: ECONNRESET"));
  // The end is then seen on the read side: one loss, and the queued packet goes with the link.
  ASSERT_TRUE(pump.Until([&] { return !link->events.empty(); }));
  pump.Passes(2);
  EXPECT_EQ(link->events, std::vector<int>{NETWORK_LOST});
  EXPECT_EQ(link->QueuedPackets(), 0u);
}

TEST_F(NetworkConnectionTest, HardReceiveErrorLosesTheLink) {
  test_support::LogCapture log;
  Open(*link);
  // The link's descriptor is made a pipe with a byte waiting: it polls readable, and every
  // receive on it fails with an error that does not go away.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // dup2 swaps the file behind the same descriptor number, so the link and its registration go on
  // using that number without noticing.
  ASSERT_GE(dup2(pipe_ends[0], link->GetSocket()), 0);
  close(pipe_ends[0]);
  ASSERT_EQ(write(pipe_ends[1], "x", 1), 1);
  ASSERT_TRUE(pump.Until([&] { return !link->events.empty(); }));
  pump.Passes(2);
  // The write end stays open until the loss has been seen, so that the waiting byte, not a
  // hang-up, is what wakes the link.
  close(pipe_ends[1]);
  EXPECT_EQ(link->events, std::vector<int>{NETWORK_LOST});
  EXPECT_FALSE(link->IsOpen());
  EXPECT_TRUE(log.Contains("NETWORK_CONNECTION::_recv_msg_handler() - ERROR: ENOTSOCK"));
}

TEST_F(NetworkConnectionTest, SendingOnAClosedLinkAnswersLost) {
  EXPECT_EQ(link->Send(Message("\x01")), NETWORK_LOST);  // never opened
  Open(*link);
  link->Close();
  EXPECT_EQ(link->Send(Message("\x01")), NETWORK_LOST);
  EXPECT_EQ(link->QueuedPackets(), 0u);
  EXPECT_TRUE(link->events.empty());  // closing by the owner raises no event
}

TEST_F(NetworkConnectionTest, BadFrameLengthsLoseTheLink) {
  // The explicit size is needed because a plain literal would end at its first zero byte. The
  // second head reads as 0x800000, one more than the largest length accepted below.
  const std::string zero("\0\0\0\0", 4);
  const std::string too_long("\x00\x80\x00\x00", 4);
  for (const std::string& head : {zero, too_long}) {
    // A log for each round, so that the second length cannot pass on the line logged for the
    // first.
    test_support::LogCapture log;
    REF_HANDLE<TestLink> l = new TestLink(&dispatcher);
    int peer = Open(*l);
    PeerSend(peer, head + "payload");
    ASSERT_TRUE(pump.Until([&] { return !l->events.empty(); }));
    EXPECT_EQ(l->events, std::vector<int>{NETWORK_LOST});
    EXPECT_FALSE(l->IsOpen());
    EXPECT_TRUE(l->messages.empty());
    EXPECT_TRUE(log.Contains("LOST CONNECTION"));
  }
  // The largest allowed length is read as a message.
  REF_HANDLE<TestLink> l = new TestLink(&dispatcher);
  int peer = Open(*l);
  std::string body(0x7FFFFF, 'm');
  ASSERT_TRUE(platform::socket_set_nonblocking(peer, true));
  std::string frame = Frame(body);
  size_t sent = 0;
  // The frame is fed in as space allows, between passes that let the link read. Once all of it is
  // sent, the call has 0 bytes left to send and adds nothing.
  ASSERT_TRUE(pump.Until([&] {
    long n = platform::socket_send(peer, frame.data() + sent, frame.size() - sent);
    if (n > 0) sent += static_cast<size_t>(n);
    return l->messages.size() == 1;
  }, 10000));
  EXPECT_EQ(l->messages[0].size(), body.size());
  // The registration still holds a count, so dropping the handle alone would leave the link open.
  l->Close();
}

TEST_F(NetworkConnectionTest, HandlerClosingTheLinkStopsThePump) {
  int peer = Open(*link);
  link->on_message = [](TestLink& l) { l.Close(); };
  // Both frames are sent together, so the second may already be waiting when the handler closes
  // the link; it must not be delivered.
  PeerSend(peer, Frame("\x01" "a") + Frame("\x02" "b"));
  ASSERT_TRUE(pump.Until([&] { return !link->messages.empty(); }));
  pump.Passes(2);
  EXPECT_EQ(link->messages, std::vector<std::string>{"\x01" "a"});
  EXPECT_TRUE(link->events.empty());
  EXPECT_FALSE(link->IsOpen());
}

TEST_F(NetworkConnectionTest, HandlerDroppingTheLastHandleFreesTheLinkAfterThePump) {
  bool deleted = false;
  REF_HANDLE<TestLink> owned = new TestLink(&dispatcher, &deleted);
  int peer = Open(*owned);
  owned->on_message = [&](TestLink& l) {
    l.Close();
    owned.Reset();  // the owner lets go while the message is being delivered
    // Close gave back the registration's count and Reset the owner's, so the delivery itself must
    // hold the link until the handler returns. Otherwise the function now running would be
    // destroyed along with it.
    EXPECT_FALSE(deleted);
  };
  PeerSend(peer, Frame("\x01" "a") + Frame("\x02" "b"));
  ASSERT_TRUE(pump.Until([&] { return deleted; }));
}

TEST_F(NetworkConnectionTest, AttachingToAnOpenLinkKeepsItsSocket) {
  Open(*link);
  const int socket = link->GetSocket();
  platform::SocketAddress other = platform::ipv4_address(0x7F000001, 1);
  // The number need not be a real socket: an open link answers NETWORK_CONNECTED without taking it
  // over. An invalid number is an error even then.
  EXPECT_EQ(link->AttachSocket(socket + 100, &other), NETWORK_CONNECTED);
  EXPECT_EQ(link->GetSocket(), socket);
  EXPECT_EQ(link->AttachSocket(-1, &other), NETWORK_ERROR);
  // The peer is still the listener, not port 1 from the refused calls.
  EXPECT_EQ(platform::address_port(link->GetPeerAddress()), platform::address_port(address_));
}

TEST_F(NetworkConnectionTest, RefusedConnectIsLoggedUnderNetwork) {
  test_support::LogCapture log;
  KERNEL::IncludeDebugCategory("NETWORK");
  // Bound but not listening: the port is kept from other programs while connections to it are
  // refused.
  int closed = platform::socket_create_tcp();
  ASSERT_TRUE(platform::socket_bind(closed, platform::ipv4_address(0x7F000001, 0)));
  platform::SocketAddress target;
  ASSERT_TRUE(platform::socket_local_address(closed, &target));
  EXPECT_EQ(link->Connect(&target), NETWORK_ERROR);
  EXPECT_FALSE(link->IsOpen());
  EXPECT_EQ(dispatcher.SocketHandler(link->GetSocket()), nullptr);
  EXPECT_TRUE(log.Contains("CONNECTION FAILED: ECONNREFUSED"));
  // The category is switched through the kernel class, not through the link, so it is put back for
  // the tests that follow.
  KERNEL::ExcludeDebugCategory("NETWORK");
  platform::socket_close(closed);
}

TEST_F(NetworkConnectionTest, OpenLinkIsRegisteredAndClosingGivesTheCountBack) {
  Open(*link);
  // The dispatcher finds the link by its socket number, and its registration is the second count.
  EXPECT_EQ(dispatcher.SocketHandler(link->GetSocket()), link.Get());
  EXPECT_EQ(link->GetCount(), 2);  // the test's handle and the registration
  link->Close();
  EXPECT_EQ(link->GetCount(), 1);
  EXPECT_EQ(link->GetSocket(), SOCKET_HANDLER::kInvalidSocket);
}

TEST(NetworkResult, NamesAndOther) {
  EXPECT_STREQ(GetNetworkResultName(NETWORK_OK), "NETWORK_OK");
  EXPECT_STREQ(GetNetworkResultName(NETWORK_LOST), "NETWORK_LOST");
  EXPECT_STREQ(GetNetworkResultName(NETWORK_CLOSE), "NETWORK_CLOSE");
  // A value without a name of its own, negative ones included, gives the fallback text and not a
  // null pointer.
  EXPECT_STREQ(GetNetworkResultName(11), "NETWORK_OTHER");
  EXPECT_STREQ(GetNetworkResultName(-1), "NETWORK_OTHER");
}

}  // namespace
