#include "shared_network/connection_udp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "shared_kernel/kernel.h"
#include "shared_network/address.h"
#include "support/log_capture.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// Keeps what the receive thread hands over, for the main thread to wait for.
class RecordingUdp : public CONNECTION_UDP {
 public:
  ~RecordingUdp() override { Close(); }  // the thread calls OnReceive: end it while this part lives
  struct Datagram {
    std::string bytes;
    platform::SocketAddress from;
  };

  int OnReceive(const platform::SocketAddress* from, REF_HANDLE<PACKET> packet) override {
    Datagram d;
    d.from = *from;
    d.bytes.resize(static_cast<size_t>(packet->Remaining()));
    packet->Get(d.bytes.data(), packet->Remaining());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(std::move(d));
    }
    cv_.notify_all();
    return NETWORK_OK;
  }

  // The next datagram; fails the test when none comes within the limit.
  bool Next(Datagram* out) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !received_.empty(); })) return false;
    *out = std::move(received_.front());
    received_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Datagram> received_;
};

REF_HANDLE<PACKET> PacketOf(const std::string& bytes) {
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return packet;
}

platform::SocketAddress LoopbackOf(CONNECTION_UDP_BASE& connection) {
  return platform::ipv4_address(kLoopback, platform::address_port(connection.GetAddress()));
}

// Closes from this thread and expects the receive thread to let go at once; a Close that hangs
// is woken by a datagram so that the test ends (and fails) instead of blocking.
void ExpectPromptClose(RecordingUdp& receiver, CONNECTION_UDP_BASE& waker) {
  platform::SocketAddress to = LoopbackOf(receiver);
  auto closed = std::async(std::launch::async, [&] { return receiver.Close(); });
  if (closed.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "Close did not end the receive thread";
    waker.SendTo(&to, PacketOf("wake"));
  }
  EXPECT_EQ(closed.get(), NETWORK_OK);
}

class ConnectionUdpTest : public ::testing::Test {
 protected:
  void SetUp() override { KERNEL::IncludeDebugCategory("NETWORK"); }
  void TearDown() override { KERNEL::ExcludeDebugCategory("NETWORK"); }
  test_support::LogCapture log;
};

TEST_F(ConnectionUdpTest, BindToPortZeroStartsTheReceiveThreadAndDatagramsArriveWhole) {
  RecordingUdp receiver;
  ASSERT_EQ(receiver.BIND(0), NETWORK_OK);
  EXPECT_TRUE(receiver.IsOpen());
  EXPECT_TRUE(receiver.HasAddress());
  EXPECT_TRUE(receiver.IsReceiving());
  const uint16_t port = platform::address_port(receiver.GetAddress());
  EXPECT_NE(port, 0);
  EXPECT_TRUE(log.Contains("CONNECTION_UDP_BASE::BIND: TCPIP ADDR: "));
  EXPECT_TRUE(log.Contains(" PORT: " + std::to_string(port)));

  CONNECTION_UDP_BASE sender;
  ASSERT_EQ(sender.BIND(0), NETWORK_OK);
  const std::string twenty = "0123456789abcdefghij";
  platform::SocketAddress to = LoopbackOf(receiver);
  ASSERT_EQ(sender.SendTo(&to, PacketOf(twenty)), NETWORK_OK);

  RecordingUdp::Datagram got;
  ASSERT_TRUE(receiver.Next(&got));
  EXPECT_EQ(got.bytes, twenty);
  EXPECT_EQ(platform::address_ipv4(got.from), kLoopback);
  EXPECT_EQ(platform::address_port(got.from), platform::address_port(sender.GetAddress()));

  ExpectPromptClose(receiver, sender);
  EXPECT_FALSE(receiver.IsOpen());
  EXPECT_FALSE(receiver.IsReceiving());
}

TEST_F(ConnectionUdpTest, OversizedDatagramIsDroppedAndReceivingGoesOn) {
  RecordingUdp receiver;
  ASSERT_EQ(receiver.BIND(0), NETWORK_OK);
  CONNECTION_UDP_BASE sender;
  ASSERT_EQ(sender.Create(), NETWORK_OK);
  platform::SocketAddress to = LoopbackOf(receiver);

  ASSERT_EQ(sender.SendTo(&to, PacketOf(std::string(CONNECTION_UDP_BASE::kDatagramSize + 1, 'x'))), NETWORK_OK);
  ASSERT_EQ(sender.SendTo(&to, PacketOf(std::string(CONNECTION_UDP_BASE::kDatagramSize, 'y'))), NETWORK_OK);
  ASSERT_EQ(sender.SendTo(&to, PacketOf("after")), NETWORK_OK);

  RecordingUdp::Datagram got;
  ASSERT_TRUE(receiver.Next(&got));
  EXPECT_EQ(got.bytes, std::string(CONNECTION_UDP_BASE::kDatagramSize, 'y'));  // the largest that fits
  ASSERT_TRUE(receiver.Next(&got));
  EXPECT_EQ(got.bytes, "after");
  EXPECT_TRUE(log.Contains("UDP Socket: Receive failed. ERROR: EMSGSIZE"));
  EXPECT_TRUE(receiver.IsReceiving());
  EXPECT_TRUE(receiver.IsOpen());
  ExpectPromptClose(receiver, sender);
}

TEST_F(ConnectionUdpTest, FailedReceiveDoesNotEndTheThread) {
  // The receiver's peer goes away; its next send brings back a refusal that fails one receive.
  RecordingUdp receiver;
  ASSERT_EQ(receiver.BIND(0), NETWORK_OK);
  platform::SocketAddress gone_address;
  {
    CONNECTION_UDP_BASE gone;
    ASSERT_EQ(gone.BIND(0), NETWORK_OK);
    gone_address = LoopbackOf(gone);
  }
  ASSERT_EQ(receiver.Connect(&gone_address), NETWORK_OK);
  receiver.SendTo(nullptr, PacketOf("anyone?"));
  const std::string refused = "UDP Socket: Receive failed. ERROR: ECONNREFUSED";
  for (int i = 0; i < 10000 && !log.Contains(refused); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(log.Contains(refused));

  // The thread is still there to receive from a new peer.
  CONNECTION_UDP_BASE peer;
  ASSERT_EQ(peer.BIND(0), NETWORK_OK);
  platform::SocketAddress peer_address = LoopbackOf(peer);
  ASSERT_EQ(receiver.Connect(&peer_address), NETWORK_OK);
  platform::SocketAddress to = LoopbackOf(receiver);
  ASSERT_EQ(peer.SendTo(&to, PacketOf("still here")), NETWORK_OK);
  RecordingUdp::Datagram got;
  ASSERT_TRUE(receiver.Next(&got));
  EXPECT_EQ(got.bytes, "still here");
  EXPECT_TRUE(receiver.IsReceiving());
  ExpectPromptClose(receiver, peer);
}

TEST_F(ConnectionUdpTest, ConnectedSocketSendsToItsDefaultPeer) {
  CONNECTION_UDP_BASE sender;
  EXPECT_EQ(sender.Connect(nullptr), NETWORK_ERROR);
  RecordingUdp receiver;
  ASSERT_EQ(receiver.BIND(0), NETWORK_OK);
  platform::SocketAddress to = LoopbackOf(receiver);
  EXPECT_EQ(sender.Connect(&to), NETWORK_ERROR);  // not open yet
  ASSERT_EQ(sender.Create(), NETWORK_OK);
  ASSERT_EQ(sender.Connect(&to), NETWORK_OK);
  ASSERT_EQ(sender.SendTo(nullptr, PacketOf("by default")), NETWORK_OK);
  RecordingUdp::Datagram got;
  ASSERT_TRUE(receiver.Next(&got));
  EXPECT_EQ(got.bytes, "by default");
  ExpectPromptClose(receiver, sender);
}

TEST_F(ConnectionUdpTest, CreateGivesAnUnboundSocketWithoutThread) {
  RecordingUdp connection;
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_EQ(connection.SendTo(nullptr, PacketOf("x")), NETWORK_ERROR);
  ASSERT_EQ(connection.Create(), NETWORK_OK);
  EXPECT_TRUE(connection.IsOpen());
  EXPECT_FALSE(connection.HasAddress());
  EXPECT_FALSE(connection.IsReceiving());
  // A second socket is refused and closed; the first stays, and no thread starts.
  EXPECT_EQ(connection.Create(), NETWORK_ERROR);
  EXPECT_EQ(connection.BIND(0), NETWORK_ERROR);
  EXPECT_FALSE(connection.IsReceiving());
  EXPECT_FALSE(connection.HasAddress());
  EXPECT_EQ(connection.Close(), NETWORK_OK);
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_EQ(connection.Close(), NETWORK_OK);
}

TEST_F(ConnectionUdpTest, BindAgainAfterCloseStartsANewThread) {
  RecordingUdp receiver;
  CONNECTION_UDP_BASE sender;
  ASSERT_EQ(sender.Create(), NETWORK_OK);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(receiver.BIND(0), NETWORK_OK);
    platform::SocketAddress to = LoopbackOf(receiver);
    std::string text = "round " + std::to_string(round);
    ASSERT_EQ(sender.SendTo(&to, PacketOf(text)), NETWORK_OK);
    RecordingUdp::Datagram got;
    ASSERT_TRUE(receiver.Next(&got));
    EXPECT_EQ(got.bytes, text);
    ExpectPromptClose(receiver, sender);
    EXPECT_FALSE(receiver.IsReceiving());
  }
}

TEST_F(ConnectionUdpTest, DestroyingAReceivingConnectionEndsItsThread) {
  auto* receiver = new RecordingUdp;
  receiver->AddRef();
  ASSERT_EQ(receiver->BIND(0), NETWORK_OK);
  ASSERT_TRUE(receiver->IsReceiving());
  REF_COUNTED::ReleaseAndDelete(receiver);  // waits for the thread before the object goes
}

// The plain base receives one datagram per call, on the caller's thread.
class OneShot : public CONNECTION_UDP_BASE {
 public:
  int OnReceive(const platform::SocketAddress*, REF_HANDLE<PACKET> packet) override {
    last = std::string(reinterpret_cast<const char*>(packet->At(0)), static_cast<size_t>(packet->End()));
    return NETWORK_OK;
  }
  std::string last;
};

TEST_F(ConnectionUdpTest, BaseReceivesOneDatagramPerCall) {
  OneShot receiver;
  EXPECT_EQ(receiver.Receive(), NETWORK_ERROR);  // no socket
  ASSERT_EQ(receiver.BIND(0), NETWORK_OK);
  CONNECTION_UDP_BASE sender;
  ASSERT_EQ(sender.Create(), NETWORK_OK);
  platform::SocketAddress to = LoopbackOf(receiver);
  ASSERT_EQ(sender.SendTo(&to, PacketOf(std::string(2000, 'z'))), NETWORK_OK);
  ASSERT_EQ(sender.SendTo(&to, PacketOf("short")), NETWORK_OK);
  EXPECT_EQ(receiver.Receive(), NETWORK_ERROR);  // too long: dropped
  EXPECT_EQ(receiver.Receive(), NETWORK_OK);
  EXPECT_EQ(receiver.last, "short");
}

}  // namespace

namespace {

// A connection that closes itself from its receive thread on the word "bye".
class SelfClosing : public RecordingUdp {
 public:
  int OnReceive(const platform::SocketAddress* from, REF_HANDLE<PACKET> packet) override {
    bool bye = packet->Remaining() == 3 && std::memcmp(packet->At(packet->Cursor()), "bye", 3) == 0;
    if (bye) Close();  // on the receive thread: nothing to wait for
    return RecordingUdp::OnReceive(from, packet);
  }
};

TEST_F(ConnectionUdpTest, CloseFromTheReceiveThreadEndsIt) {
  SelfClosing receiver;
  ASSERT_EQ(receiver.BIND(0), NETWORK_OK);
  CONNECTION_UDP_BASE sender;
  ASSERT_EQ(sender.Create(), NETWORK_OK);
  platform::SocketAddress to = LoopbackOf(receiver);
  ASSERT_EQ(sender.SendTo(&to, PacketOf("bye")), NETWORK_OK);
  RecordingUdp::Datagram got;
  ASSERT_TRUE(receiver.Next(&got));
  EXPECT_EQ(got.bytes, "bye");
  for (int i = 0; i < 10000 && receiver.IsReceiving(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(receiver.IsReceiving());
  EXPECT_FALSE(receiver.IsOpen());
  EXPECT_FALSE(log.Contains("Receive failed"));  // the loop saw its socket go, it read no closed socket
  EXPECT_EQ(receiver.Close(), NETWORK_OK);
}

}  // namespace

namespace {

// A connection whose handler throws the kernel's exception on the receive thread.
class ThrowingUdp : public RecordingUdp {
 public:
  int OnReceive(const platform::SocketAddress* from, REF_HANDLE<PACKET> packet) override {
    RecordingUdp::OnReceive(from, packet);
    throw KERNEL_DEBUG_STREAM("handler gave up");
  }
};

TEST_F(ConnectionUdpTest, AReceiveThreadEndedByAnExceptionCanStillBeClosed) {
  // Kept on the heap: when the thread's end goes unnoticed, a Close would wait for it for ever, so
  // the object is then left alone instead of destroyed.
  auto* receiver = new ThrowingUdp;
  ASSERT_EQ(receiver->BIND(0), NETWORK_OK);
  CONNECTION_UDP_BASE sender;
  ASSERT_EQ(sender.Create(), NETWORK_OK);
  platform::SocketAddress to = LoopbackOf(*receiver);
  ASSERT_EQ(sender.SendTo(&to, PacketOf("boom")), NETWORK_OK);
  RecordingUdp::Datagram got;
  ASSERT_TRUE(receiver->Next(&got));
  for (int i = 0; i < 10000 && receiver->IsReceiving(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(receiver->IsReceiving()) << "the thread's end was not noticed";
  // The thread logs the caught line after its receive loop has reported its end.
  for (int i = 0; i < 10000 && !log.Contains("handler gave up"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(log.Contains("handler gave up"));
  EXPECT_TRUE(receiver->IsOpen());
  EXPECT_EQ(receiver->Close(), NETWORK_OK);  // nothing left to wait for
  EXPECT_FALSE(receiver->IsOpen());
  delete receiver;
}

}  // namespace
