// The latency probe: the welcome message's server list, the ending when no server is named, the
// one-server-at-a-time order under an injected clock, replies over loopback from probe servers of
// the tests' own (tests/peer/udp_echo_peer.h), time-outs, and the report that reaches the
// scripted manager.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "korvan_client/simulation/links/latency.h"
#include "korvan_client/app/main_commands.h"
#include "korvan_client/simulation/links/ping_connection.h"
#include "peer/game_peer.h"
#include "peer/udp_echo_peer.h"
#include "platform/clock.h"
#include "korvan_client/server_links.h"
#include "shared_network/address.h"
#include "shared_kernel/tcl_interp.h"

namespace {

using link_test::MESSAGE;
using test_support::GamePeer;
using test_support::PingBook;
using test_support::UdpEchoPeer;

// Hooks that also note the thread every loading-screen line was shown on.
class ProbeHooks : public link_test::HOOKS {
 public:
  void ShowLoadingMessage(const std::string& text) override {
    shown_on.push_back(std::this_thread::get_id());
    link_test::HOOKS::ShowLoadingMessage(text);
  }
  std::vector<std::thread::id> shown_on;
};

// The record of one server in message 245.
MESSAGE& Server(MESSAGE& message, uint16_t port, uint32_t address) { return message.U16(port).U32(address); }

std::string Welcome(const std::vector<platform::SocketAddress>& servers) {
  MESSAGE message(245);
  for (const platform::SocketAddress& s : servers) Server(message, platform::address_port(s), platform::address_ipv4(s));
  return message;
}

// One record of a report: port and address as numbers, delay in milliseconds.
struct REPORTED {
  uint16_t port;
  uint32_t address;
  uint16_t delay;
};

// Reads message 244 into its records, by port; false when its form is wrong.
bool ReadReport(const std::string& bytes, std::map<uint16_t, REPORTED>& out) {
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]));
  };
  if (bytes.size() < 3 || static_cast<uint8_t>(bytes[0]) != 244) return false;
  const size_t n = u16(1);
  if (bytes.size() != 3 + n * 8) return false;
  for (size_t i = 0; i < n; ++i) {
    const size_t at = 3 + i * 8;
    const REPORTED r{u16(at), static_cast<uint32_t>(u16(at + 2)) << 16 | u16(at + 4), u16(at + 6)};
    out[r.port] = r;
  }
  return true;
}

bool WaitFor(const std::function<bool()>& done) {
  const int64_t deadline = platform::monotonic_ms() + 10000;
  while (!done()) {
    if (platform::monotonic_ms() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class LatencyTest : public link_test::ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    LATENCY_Reset();
    dispatcher_->SetClock([this] { return now_.load(); });
    KV_OpenLatencySocket();
    ASSERT_TRUE(SIMULATION::latency_probe) << "the ping socket did not open";
  }
  void TearDown() override {
    KV_CloseLatencySocket();
    LATENCY_Reset();
    ServerLinkTest::TearDown();
  }

  int Calls(const std::string& call) const {
    return static_cast<int>(std::count(probe_hooks_.calls.begin(), probe_hooks_.calls.end(), call));
  }
  int Shown(const std::string& text) const { return Calls("ShowLoadingMessage " + text); }
  int ProgressLines() const {
    return static_cast<int>(std::count_if(probe_hooks_.calls.begin(), probe_hooks_.calls.end(), [](const std::string& c) {
      return c.rfind("ShowLoadingMessage ping server... : ", 0) == 0;
    }));
  }
  void ClearLog() {
    log_.reset();
    log_ = std::make_unique<test_support::LogCapture>();
  }
  // The client's ping socket as a peer on loopback reaches it.
  static platform::SocketAddress ClientAddress() {
    return platform::ipv4_address(0x7F000001, platform::address_port(SIMULATION::latency_probe->GetAddress()));
  }
  static std::vector<int64_t> SamplesOf(const platform::SocketAddress& address) {
    for (const LATENCY_SERVER& server : LATENCY_Servers())
      if (SockAddrCompare(server.address, address) == 0) return server.samples;
    return {};
  }
  // Moves the clock to `when` and runs one pass, in which a tick that is due runs once.
  void TickAt(int64_t when) {
    now_ = when;
    Passes(1);
  }

  std::atomic<int64_t> now_{10'000'000};
  ProbeHooks probe_hooks_;
};

TEST_F(LatencyTest, WelcomeKeepsEachUsableServerOnceAndReadsOnlyWholeRecords) {
  const uint32_t kTen = 0x0A000001;
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::pair<uint16_t, uint32_t>> servers;  // port, address
    bool null_assert;
  };
  const Case cases[] = {
      {"one", MESSAGE(245).U16(0x1F90).U32(kTen), {{0x1F90, kTen}}, false},
      {"the same server twice", MESSAGE(245).U16(7).U32(kTen).U16(7).U32(kTen), {{7, kTen}}, false},
      {"a four-byte tail", MESSAGE(245).U16(7).U32(kTen).U32(0x11223344), {{7, kTen}}, false},
      {"a five-byte tail", MESSAGE(245).U16(7).U32(kTen).U32(0x11223344).U8(1), {{7, kTen}}, false},
      {"port 0 is dropped silently", MESSAGE(245).U16(0).U32(kTen).U16(8).U32(kTen), {{8, kTen}}, false},
      {"the empty address is asserted and dropped", MESSAGE(245).U16(0).U32(0).U16(8).U32(kTen), {{8, kTen}}, true},
  };
  for (const Case& c : cases) {
    LATENCY_Reset();
    ClearLog();
    probe_hooks_.calls.clear();
    Manager(c.body);
    std::vector<std::pair<uint16_t, uint32_t>> got;
    for (const LATENCY_SERVER& s : LATENCY_Servers()) {
      got.emplace_back(platform::address_port(s.address), platform::address_ipv4(s.address));
      EXPECT_TRUE(s.samples.empty() && s.last_ping_time == 0) << c.name;
    }
    EXPECT_EQ(got, c.servers) << c.name;
    EXPECT_EQ(LogLines("ASSERT FAILED: address != ATCPIP() - LATENCY ADDRESS NULL").size(), c.null_assert ? 1u : 0u)
        << c.name;
    EXPECT_EQ(probe_hooks_.calls, (std::vector<std::string>{"ShowLoadingMessage Welcome to Korvan!",
                                                      "ShowLoadingMessage pinging servers..."}))
        << c.name;
    EXPECT_TRUE(LATENCY_IsActive() && LATENCY_IsAccepting()) << c.name;
  }
}

TEST_F(LatencyTest, AWelcomeWithoutUsableServersShowsItAndQuitsFiveSecondsLaterThroughTheOrderlyExit) {
  for (const std::string& body : {std::string(MESSAGE(245)),
                                  std::string(MESSAGE(245).U16(0).U32(0x0A000001).U16(0).U32(0).U32(5))}) {
    LATENCY_Reset();
    probe_hooks_.calls.clear();
    ClearLog();
    const int64_t start = now_ += 60'000'000;
    Manager(body);
    EXPECT_EQ(probe_hooks_.calls, (std::vector<std::string>{"ShowLoadingMessage Welcome to Korvan!",
                                                      "ShowLoadingMessage pinging servers...",
                                                      "ShowEndingMessage No Servers Detected!!!!!!",
                                                      "FailRun No Servers Detected: the manager's welcome named "
                                                      "no server; the client ends"}));
    EXPECT_EQ(LogLines("No Servers Detected!!!!!!!!!").size(), 1u);
    EXPECT_EQ(LogLines("No Servers Detected!!!!!!!!!!").size(), 0u) << "nine marks in the log";

    TickAt(start + 4'990'000);
    EXPECT_EQ(Calls("RequestQuit"), 0) << "the text stays on the screen for five seconds first";
    EXPECT_TRUE(LATENCY_PendingPings().empty()) << "nothing is pinged meanwhile";
    TickAt(start + 5'000'000);
    EXPECT_EQ(Calls("RequestQuit"), 1);
    TickAt(start + 20'000'000);
    EXPECT_EQ(Calls("RequestQuit"), 1);
  }
}

TEST_F(LatencyTest, TheProbeListIsCappedAndTheDroppedServersAreLogged) {
  MESSAGE first(245);
  for (uint16_t i = 1; i <= 40; ++i) Server(first, i, 0x0A000001);
  Manager(first);
  EXPECT_EQ(LATENCY_Servers().size(), kMaxLatencyServers);
  EXPECT_EQ(LogLines("LATENCY: Probe server list full (32 servers); 8 more dropped.").size(), 1u);

  // A later welcome adds to the full list: servers already listed are no news, new ones are dropped.
  MESSAGE second(245);
  Server(second, 1, 0x0A000001);
  Server(second, 500, 0x0A000002);
  Manager(second);
  EXPECT_EQ(LATENCY_Servers().size(), kMaxLatencyServers);
  EXPECT_EQ(LogLines("LATENCY: Probe server list full (32 servers); 1 more dropped.").size(), 1u);
}

TEST_F(LatencyTest, NextServerTakesTheGreatestAddressFirstAndKeepsTheOnePingedLast) {
  EXPECT_EQ(SockAddrCompare(LATENCY_NextServer(), ATCPIP()), 0) << "an empty list";
  // The address counts before the port.
  const ATCPIP low = platform::ipv4_address(0x0A000001, 9), high = platform::ipv4_address(0x0A000002, 1),
               low_more = platform::ipv4_address(0x0A000001, 10);
  for (const ATCPIP& a : {low, high, low_more}) LATENCY_AddServer(a);
  for (int64_t t : {5'000'000, 5'025'000, 5'050'000}) {
    now_ = t;
    EXPECT_EQ(SockAddrCompare(LATENCY_NextServer(), high), 0) << t << ": the latest ping time is the greatest";
  }
  for (const LATENCY_SERVER& s : LATENCY_Servers())
    EXPECT_EQ(s.last_ping_time, SockAddrCompare(s.address, high) == 0 ? 5'050'000 : 0);
}

TEST_F(LatencyTest, ServersArePingedOneAtATimeAndTheReportCarriesEachMeanToTheManager) {
  GamePeer manager;
  ASSERT_TRUE(manager.Up());
  PingBook book;
  UdpEchoPeer p1(UdpEchoPeer::Mode::kHold, "x", &book), p2(UdpEchoPeer::Mode::kHold, "y", &book),
      p3(UdpEchoPeer::Mode::kHold, "z", &book);
  std::vector<UdpEchoPeer*> peers{&p1, &p2, &p3};
  for (UdpEchoPeer* p : peers) ASSERT_TRUE(p->Up());
  // The server with the greatest address (here: port) goes first; the last one never answers.
  std::sort(peers.begin(), peers.end(), [](UdpEchoPeer* a, UdpEchoPeer* b) { return a->port > b->port; });
  UdpEchoPeer& fast = *peers[0];
  UdpEchoPeer& slow = *peers[1];
  UdpEchoPeer& silent = *peers[2];
  silent.SetMode(UdpEchoPeer::Mode::kSilent);
  const std::map<UdpEchoPeer*, int64_t> round_trip{{&fast, 3998}, {&slow, 20000}};

  SIMULATION::manager_addresses = {platform::ipv4_address(0x7F000001, manager.manager_port)};
  ASSERT_EQ(KV_Login(), 0);
  ASSERT_TRUE(manager.Accept("manager"));
  ASSERT_FALSE(manager.Expect("manager").empty());
  ASSERT_FALSE(manager.Expect("manager").empty());
  int64_t tick = now_;
  const int64_t first_tick = tick + kLatencyTickUs;
  ASSERT_TRUE(manager.SendMessage("manager", Welcome({silent.Address(), fast.Address(), slow.Address()})));
  ASSERT_TRUE(PumpUntil([] { return LATENCY_IsActive(); }));

  // Each tick: which server got a ping, if any; a ping to an answering server is answered after
  // its round trip, before the next tick.
  std::string pinged;
  for (int i = 0; i < 80 && LATENCY_IsAccepting(); ++i) {
    TickAt(tick += kLatencyTickUs);
    const std::map<int64_t, ATCPIP> pending = LATENCY_PendingPings();
    auto sent = pending.find(tick);
    if (sent == pending.end()) {
      pinged += LATENCY_IsAccepting() ? "-" : "";
      continue;
    }
    for (UdpEchoPeer* p : peers) {
      if (SockAddrCompare(sent->second, p->Address()) != 0) continue;
      pinged += p == &fast ? "F" : p == &slow ? "S" : "Q";
      if (p == &silent) break;
      ASSERT_TRUE(WaitFor([p] { return p->HeldCount() == 1; }));
      now_ = tick + round_trip.at(p);
      p->Release();
      ASSERT_TRUE(PumpUntil([&] { return LATENCY_PendingPings().count(tick) == 0; }));
    }
  }
  // The silent server's pings time out 750 ms after they were sent; its fifth time-out (the ping
  // of its fifth tick, 31 ticks later) ends the probe on the tick of its 36th ping, which the stop
  // forgets at once.
  EXPECT_EQ(pinged, "FFFFF-SSSSS-" + std::string(35, 'Q'));
  EXPECT_TRUE(WaitFor([&] { return silent.Received().size() == 36; }))
      << "the last tick pinged before its time-out ended the probe";
  EXPECT_FALSE(LATENCY_IsActive());
  EXPECT_TRUE(LATENCY_PendingPings().empty());
  EXPECT_EQ(LogLines("LATENCY: Stopping timer handler.").size(), 1u);

  std::map<uint16_t, REPORTED> report;
  const std::string bytes = manager.Expect("manager");
  ASSERT_TRUE(ReadReport(bytes, report)) << manager.last;
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report.at(fast.port).delay, 1) << "five samples of 1,999 us: the truncated mean";
  EXPECT_EQ(report.at(slow.port).delay, 10);
  EXPECT_EQ(report.at(silent.port).delay, 750) << "a server that never answers";
  for (const auto& [port, r] : report) EXPECT_EQ(r.address, 0x7F000001u);
  for (const LATENCY_SERVER& s : LATENCY_Servers()) EXPECT_TRUE(s.samples.empty());

  EXPECT_EQ(Shown("ping server... : 1ms"), 5);
  EXPECT_EQ(Shown("ping server... : 10ms"), 5);
  for (std::thread::id id : probe_hooks_.shown_on) EXPECT_EQ(id, std::this_thread::get_id());
  // The pings are 8 bytes: the send time, high word first.
  const std::vector<std::string> got = fast.Received();
  ASSERT_FALSE(got.empty());
  const uint64_t first_ping = static_cast<uint64_t>(first_tick);
  std::string expected_ping;
  for (int shift = 56; shift >= 0; shift -= 8) expected_ping += static_cast<char>(first_ping >> shift);
  EXPECT_EQ(got[0], expected_ping);

  // After the report: a late reply shows nothing, and the probe sends no second report.
  const size_t lines = probe_hooks_.calls.size();
  silent.Send(ClientAddress(), UdpEchoPeer::Reply(got[0]));
  Passes(5);
  TickAt(tick + 10 * kLatencyTickUs);
  EXPECT_EQ(probe_hooks_.calls.size(), lines);
  EXPECT_TRUE(manager.Quiet("manager", 100)) << manager.last;
}

TEST_F(LatencyTest, AReplyCountsOnlyFromTheServerPingedForAPingStillWaitingAndOnlyOnce) {
  UdpEchoPeer server(UdpEchoPeer::Mode::kHold), stranger(UdpEchoPeer::Mode::kSilent);
  ASSERT_TRUE(server.Up() && stranger.Up());
  const platform::SocketAddress client = ClientAddress();
  const int64_t t1 = now_;
  Manager(Welcome({server.Address()}));
  TickAt(t1 + kLatencyTickUs);
  const int64_t sent = t1 + kLatencyTickUs;
  ASSERT_TRUE(WaitFor([&] { return server.HeldCount() == 1; }));
  const std::string ping = server.Received().at(0);
  std::string other_time = ping;
  other_time[7] = static_cast<char>(other_time[7] + 1);
  const std::string far_time("\x80\0\0\0\0\0\0\0", 8);

  now_ = sent + 100001;
  struct Case {
    const char* name;
    UdpEchoPeer* from;
    std::string reply;
    std::vector<int64_t> samples;
  };
  const Case cases[] = {
      {"another address echoing the send time", &stranger, UdpEchoPeer::Reply(ping), {}},
      {"the server with a send time never sent", &server, UdpEchoPeer::Reply(other_time), {}},
      {"the server with the most negative send time", &server, UdpEchoPeer::Reply(far_time), {}},
      {"the server's answer: a round trip of 100,001 us", &server, UdpEchoPeer::Reply(ping), {50000}},
      {"the same answer again", &server, UdpEchoPeer::Reply(ping), {50000}},
  };
  for (const Case& c : cases) {
    const int before = ProgressLines();
    c.from->Send(client, c.reply);
    ASSERT_TRUE(PumpUntil([&] { return ProgressLines() == before + 1; })) << c.name;
    EXPECT_EQ(SamplesOf(server.Address()), c.samples) << c.name;
  }
  EXPECT_EQ(Shown("ping server... : 50ms"), 4) << "every reply shows its line while replies are taken";
  EXPECT_EQ(ProgressLines(), 5);
  EXPECT_EQ(LATENCY_PendingPings().count(sent), 0u) << "the answer took its ping out of the waiting ones";

  // Well past 750 ms the answered ping adds no time-out; the unanswered ones still do.
  const std::map<int64_t, ATCPIP> waiting = LATENCY_PendingPings();
  ASSERT_EQ(waiting.size(), 1u) << "the tick run in the reply's pass pinged once more";
  const int64_t second = waiting.begin()->first;
  TickAt(second + kLatencyTimeoutUs);
  EXPECT_EQ(SamplesOf(server.Address()), std::vector<int64_t>{50000}) << "a ping is late only below the limit";
  TickAt(second + kLatencyTimeoutUs + kLatencyTickUs);
  EXPECT_EQ(SamplesOf(server.Address()), (std::vector<int64_t>{50000, kLatencyTimeoutUs}));

  // A datagram too short for a reply: the reader's error for each missing word, which counts as
  // 0; the reply is taken (its line shows) and, its ping answered already, adds no sample.
  const int before = ProgressLines();
  server.Send(client, ping);
  ASSERT_TRUE(PumpUntil([&] { return LogLines("ERROR: Packet does not contain enough data!!!").size() == 2; }));
  ASSERT_TRUE(PumpUntil([&] { return ProgressLines() == before + 1; }));
  EXPECT_EQ(SamplesOf(server.Address()), (std::vector<int64_t>{50000, kLatencyTimeoutUs}));
}

TEST_F(LatencyTest, ThePingCommandSendsAnEightByteProbeWhoseReplyReachesTheProbe) {
  UdpEchoPeer listed(UdpEchoPeer::Mode::kSilent), answering(UdpEchoPeer::Mode::kEcho);
  ASSERT_TRUE(listed.Up() && answering.Up());
  Manager(Welcome({listed.Address()}));  // replies are taken from now on
  Tcl_Interp* interp = tcl::CreateInterp();
  KV_RegisterMainCommands(interp);
  const uint16_t port = platform::address_port(answering.Address());
  now_ = 0x0000000123456789;
  for (const char* separator : {":", "/"}) {
    const int before = ProgressLines();
    const size_t received = answering.Received().size();
    const std::string command = std::string("ping 127.0.0.1") + separator + std::to_string(port);
    ASSERT_EQ(tcl::Eval(interp, command.c_str()), TCL_OK) << command;
    ASSERT_TRUE(WaitFor([&] { return answering.Received().size() == received + 1; })) << command;
    EXPECT_EQ(answering.Received().back(), std::string("\x00\x00\x00\x01\x23\x45\x67\x89", 8))
        << "the clock, high word first, no type byte";
    ASSERT_TRUE(PumpUntil([&] { return ProgressLines() == before + 1; })) << "the 16-byte reply reached the probe";
  }
  EXPECT_TRUE(SamplesOf(listed.Address()).empty()) << "a reply to the console's ping is no sample";
  EXPECT_EQ(tcl::Eval(interp, "ping"), TCL_ERROR);
  EXPECT_STREQ(tcl::GetResult(interp), "usage: @ping address/port");
  tcl::DeleteInterp(interp);
}

// A probe let go while replies are still arriving: its receive thread ends before the probe's
// own part is destroyed, so no reply reaches a half-destroyed probe (the sanitizers watch).
TEST_F(LatencyTest, AProbeLetGoWhileRepliesArriveEndsItsThreadFirst) {
  REF_HANDLE<PING_CONNECTION> sender(new PING_CONNECTION);
  ASSERT_EQ(sender->BIND(0), NETWORK_OK);
  for (int round = 0; round < 20; ++round) {
    REF_HANDLE<PING_CONNECTION> probe(new PING_CONNECTION);
    ASSERT_EQ(probe->BIND(0), NETWORK_OK);
    ASSERT_TRUE(probe->IsReceiving());
    const platform::SocketAddress to = platform::ipv4_address(0x7F000001, platform::address_port(probe->GetAddress()));
    for (int i = 0; i < 50; ++i) {
      REF_HANDLE<PACKET> reply(new PACKET);
      reply->PutLong(0).PutLong(static_cast<uint32_t>(i)).PutLong(0).PutLong(0);
      sender->SendTo(&to, reply);
    }
    probe.Reset();  // the last reference: the destructor closes while datagrams are queued
  }
  sender->Close();
}

// The threads of this process, by id.
std::set<int> ProcessThreads() {
  std::set<int> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(std::atoi(entry.path().filename().c_str()));
  return ids;
}

// The ping socket's receive thread runs above normal: opened from a thread whose nice value was
// raised by three, its receive thread (which starts with the opener's) is given a lower one where
// the system lets the process raise a thread's priority, and keeps the opener's elsewhere.
TEST_F(LatencyTest, ThePingSocketsReceiveThreadRunsAboveNormal) {
  KV_CloseLatencySocket();
  int opener = 0, receiver = 0;
  bool may_raise = false, found = false;
  std::thread([&] {
    opener = getpriority(PRIO_PROCESS, 0) + 3;
    ASSERT_EQ(setpriority(PRIO_PROCESS, 0, opener), 0);
    // Whether a thread may go below the opener's nice, tried on one that ends with it.
    std::thread([&] { may_raise = setpriority(PRIO_PROCESS, 0, opener - 1) == 0; }).join();
    const std::set<int> before = ProcessThreads();
    KV_OpenLatencySocket();
    ASSERT_TRUE(SIMULATION::latency_probe && SIMULATION::latency_probe->IsReceiving());
    for (int id : ProcessThreads())
      if (!before.count(id)) {
        ASSERT_FALSE(found) << "one new thread, the receive thread";
        found = true;
        receiver = getpriority(PRIO_PROCESS, static_cast<id_t>(id));
      }
  }).join();
  ASSERT_TRUE(found) << "no receive thread";
  if (may_raise)
    EXPECT_LT(receiver, opener);
  else
    EXPECT_EQ(receiver, opener);
}

TEST(ParseAddress, HostThenColonOrSlashThenPort) {
  struct Case {
    const char* text;
    uint32_t address;
    uint16_t port;
  };
  const Case cases[] = {
      {"10.1.2.3:8080", 0x0A010203, 8080},
      {"10.1.2.3/4000", 0x0A010203, 4000},
      {"127.0.0.1", 0x7F000001, 99},  // without a separator the port stays
      {"10.0.0.1:80/90", 0x0A000001, 80},  // the first separator
  };
  for (const Case& c : cases) {
    platform::SocketAddress address = platform::ipv4_address(0, 99);
    address.family = 77;
    KV_ParseAddress(c.text, address);
    EXPECT_EQ(platform::address_ipv4(address), c.address) << c.text;
    EXPECT_EQ(platform::address_port(address), c.port) << c.text;
    EXPECT_EQ(address.family, 77) << "the family is not touched";
  }
}

TEST_F(LatencyTest, StoppingDuringAProbeEndsThePingsAndSendsNoReport) {
  UdpEchoPeer server(UdpEchoPeer::Mode::kSilent);
  ASSERT_TRUE(server.Up());
  int64_t tick = now_;
  Manager(Welcome({server.Address()}));
  TickAt(tick += kLatencyTickUs);
  TickAt(tick += kLatencyTickUs);
  ASSERT_EQ(LATENCY_PendingPings().size(), 2u);

  LATENCY_StopHandler();  // as the clean exit path does
  EXPECT_FALSE(LATENCY_IsActive());
  EXPECT_TRUE(LATENCY_IsAccepting()) << "the stop leaves the accepting flag";
  EXPECT_TRUE(LATENCY_PendingPings().empty());
  for (int i = 0; i < 40; ++i) TickAt(tick += kLatencyTickUs);
  EXPECT_TRUE(LATENCY_PendingPings().empty()) << "no tick runs any more";
  EXPECT_TRUE(SamplesOf(server.Address()).empty()) << "the forgotten pings never time out";
  EXPECT_TRUE(LogLines("report").empty());
}

}  // namespace
