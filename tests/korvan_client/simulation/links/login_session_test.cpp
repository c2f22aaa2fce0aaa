// The log-in road over loopback against the scripted game server: the manager link's log-in and
// sealing, the refusal, the hand-over to a region server, the keys' end, the bounce and the
// loss of the links.
#include <poll.h>

#include <utility>
#include <vector>

#include "korvan_datatype/object_dictionary.h"
#include "peer/game_peer.h"
#include "platform/crt.h"
#include "platform/socket.h"
#include "korvan_client/server_links.h"
#include "support/silent_listener.h"
#include "shared_network/address.h"

namespace {

using link_test::MESSAGE;
using link_test::ServerLinkTest;
using test_support::GamePeer;

// The id named in the hand-over. The tests look for it again as the id of SIMULATION::local_player
// and in the MANAGER_LOGIN log line.
const KV_OBJECT_ID kPlayer(OBJECT_TYPE_PLAYER, 77);
// A ticket whose type/tag word and number are unlike anything else in the messages.
KV_OBJECT_ID Ticket() {
  KV_OBJECT_ID ticket;
  // The two fields are 16 and 32 bits wide and go out high byte first, so the region server must
  // read exactly the six bytes 01 23 45 67 89 AB.
  ticket.word = 0x0123;
  ticket.number = 0x456789AB;
  return ticket;
}

// A port on loopback that nothing listens on.
uint16_t ClosedPort() {
  // The socket is bound but never put into listening, so once it is closed a connect to its port
  // is refused at once instead of running into a time limit.
  int s = platform::socket_create_tcp();
  platform::SocketAddress a;
  // Port 0 lets the system pick a free port. The number it picked has to be read back before the
  // close, while the descriptor still names the socket.
  platform::socket_bind(s, platform::ipv4_address(0x7F000001, 0));
  platform::socket_local_address(s, &a);
  platform::socket_close(s);
  return platform::address_port(a);
}

// Fixture for the whole road. It fills in the log-in data, lets a scripted peer play the manager
// and the region server, and offers helpers that bring the client to a known stage: LogIn() for
// the manager link alone, EnterRegion() for both links.
class LoginSessionTest : public ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    // The peer has to be running before its manager_port is put into the address list below. A
    // fatal failure here keeps the test body from running.
    ASSERT_TRUE(peer_.Up()) << "the scripted game server did not start";
    SIMULATION::user_name = "ann";
    SIMULATION::password = "s3cret";
    SIMULATION::version_change_number = 2869;
    SIMULATION::client_value = 1;
    SIMULATION::manager_addresses = {platform::ipv4_address(0x7F000001, peer_.manager_port)};
  }

  // The log-in up to the manager's answer: both log-in messages taken by the peer.
  void LogIn() {
    // ASSERT_ macros return from the function they stand in, so these helpers are void. KV_Login()
    // returns 0 before the peer has accepted, because the system completes a loopback connect in
    // the listener's queue.
    ASSERT_EQ(KV_Login(), 0);
    ASSERT_TRUE(peer_.Accept("manager"));
    // Both messages are taken off the link here, so the next Expect("manager") in a test sees only
    // what the client sent after the log-in.
    ASSERT_EQ(peer_.Expect("manager"), std::string(1, '\x03'));
    ASSERT_FALSE(peer_.Expect("manager").empty());
  }
  // Builds message 32: player id, ticket, port and then address, followed by four 32-bit numbers.
  // The port stands before the address, the reverse of this function's own parameters. Of the four
  // numbers, 1000 and 5000 enter the expected clock offset as their difference, 4000.
  static std::string HandOver(uint16_t port, uint32_t address = 0x7F000001) {
    return MESSAGE(32).Id(kPlayer).Id(Ticket()).U16(port).U32(address).U32(1000).U32(5000).U32(7).U32(8);
  }
  // The log-in and the hand-over to the peer's region server, both links up.
  void EnterRegion() {
    LogIn();
    ASSERT_TRUE(peer_.SendMessage("manager", HandOver(peer_.region_port)));
    // The client works only while it is pumped, so the flag is awaited first. The peer can accept
    // afterwards, as the finished connection waits in its listening queue.
    ASSERT_TRUE(PumpUntil([] { return SIMULATION::region_up; }));
    ASSERT_TRUE(peer_.Accept("region"));
    ASSERT_EQ(peer_.Expect("region"), std::string(1, '\x05'));
    // Six bytes are the ticket alone: two for its word and four for its number.
    ASSERT_EQ(peer_.Expect("region").size(), 6u);
  }

  // Plays the servers. Each link is addressed by a name, "manager" or "region", and a test can add
  // further listeners under names of its own.
  GamePeer peer_;
};

TEST_F(LoginSessionTest, LogInSendsChatThenCredentialsInClearAndSealsOnlyWhatFollows) {
  // The keyed round runs first and the unkeyed one second. The key is built with an explicit
  // length, so its size does not depend on a terminating zero.
  for (const std::string& key : {std::string("\x11\x22\x33\x44\x55\x66", 6), std::string()}) {
    // Drops the link and the flags of the round before. Without it the second KV_Login() would
    // find the manager link open and send nothing. The log-in data is then filled in again.
    ResetSimulation();
    SIMULATION::user_name = "ann";
    SIMULATION::password = "s3cret";
    SIMULATION::manager_addresses = {platform::ipv4_address(0x7F000001, peer_.manager_port)};
    // The key has to be in place before KV_Login(), since the link is expected to be keyed as soon
    // as that call returns.
    std::memcpy(SIMULATION::manager_key.bytes, key.data(), key.size());
    SIMULATION::manager_key.length = static_cast<int>(key.size());
    hooks_.calls.clear();

    ASSERT_EQ(KV_Login(), 0);
    ASSERT_TRUE(peer_.Accept("manager"));
    EXPECT_EQ(peer_.Expect("manager"), std::string(1, '\x03')) << "the first message is the bare byte 3";
    EXPECT_EQ(peer_.Expect("manager"), std::string(MESSAGE(31).Str("ann").Str("s3cret").U32(2869).U32(1)));
    EXPECT_EQ(SIMULATION::manager->IsKeyed(), !key.empty());
    EXPECT_TRUE(SIMULATION::manager_up);
    EXPECT_EQ(hooks_.calls, std::vector<std::string>{"ShowLoadingMessage Logging in..."});
    // The log is not emptied between the rounds, so the same line is found once after the first
    // round and twice after the second.
    EXPECT_EQ(LogLines("LOGIN: Connected and sent username/password to manager TCPIP ADDR: 127.0.0.1 PORT: " +
                       std::to_string(peer_.manager_port) + ". Waiting for manager response.")
                  .size(),
              key.empty() ? 2u : 1u);

    // What the client sends next is sealed with the key, when there is one.
    if (!key.empty()) {
      // The peer gets the key only now. The two log-in messages came in clear, and a peer that was
      // already unsealing would have garbled them.
      ASSERT_TRUE(peer_.Key("manager", key));
    }
    REF_HANDLE<PACKET> keepalive(new PACKET);
    // Type byte 112 and one zero byte make the two bytes 70 00 expected below. The packet is
    // finished before it is handed to Send().
    keepalive->PutByte(112).PutByte(0);
    keepalive->FinishMessage();
    SIMULATION::manager->Send(keepalive);
    EXPECT_EQ(peer_.Expect("manager"), std::string("\x70\x00", 2)) << peer_.last;

    // A second log-in while the link is open sends nothing.
    EXPECT_EQ(KV_Login(), 0);
    // Both halves matter: the repeated call reports success, yet the peer hears nothing and the
    // loading text is not shown a second time.
    EXPECT_TRUE(peer_.Quiet("manager", 200)) << peer_.last;
    EXPECT_EQ(Count("ShowLoadingMessage Logging in..."), 1);
  }
  // Runs over the log of both rounds, so the password may appear neither with a key nor without
  // one.
  for (const std::string& line : log_->Lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

// No manager named at all (the shipped ../Korvan.tcl names none): the box and the log say so and
// how to name one. One named whose name did not resolve, or one that does not answer, gives the
// box alone.
TEST_F(LoginSessionTest, NoReachableManagerGivesTheThreeReportsAndTheNextLogInStartsAfresh) {
  SIMULATION::manager_addresses.clear();
  // This count separates two kinds of empty list. At 0 nobody named a manager and the advice is
  // shown; above 0 a name was given but left out, and the advice would mislead.
  SIMULATION::managers_left_out = 0;
  EXPECT_EQ(KV_Login(), 2) << "an empty list";
  EXPECT_EQ(hooks_.calls,
            (std::vector<std::string>{"ShowLoadingMessage Logging in...",
                                      "ShowLoadingMessage Connection to manager server failed.",
                                      "ShowMessage Connection To Manager Failed.\nNo manager is named. Name one with a "
                                      "line\nkorvan_add_manager HOST PORT\nin ../Korvan.tcl or in a script\nnamed on the "
                                      "command line. 0 0"}));
  EXPECT_EQ(LogLines("LOGIN: Connection to manager failed.").size(), 1u);
  EXPECT_EQ(LogLines("LOGIN: no manager is named: a line korvan_add_manager HOST PORT in ../Korvan.tcl (its procedure "
                     "Korvan) or in a script named on the command line names one")
                .size(),
            1u);

  hooks_.calls.clear();
  SIMULATION::managers_left_out = 1;
  EXPECT_EQ(KV_Login(), 2) << "a name left out";
  EXPECT_EQ(hooks_.calls.back(), "ShowMessage Connection To Manager Failed. 0 0");
  SIMULATION::managers_left_out = 0;

  hooks_.calls.clear();
  // Both addresses refuse the connect, so whichever order the shuffle gives, the log-in ends with
  // the last attempt's network error and not with the 2 of an empty list.
  SIMULATION::manager_addresses = {platform::ipv4_address(0x7F000001, ClosedPort()),
                                   platform::ipv4_address(0x7F000001, ClosedPort())};
  EXPECT_EQ(KV_Login(), NETWORK_ERROR) << "the last attempt's result";
  EXPECT_EQ(hooks_.calls.back(), "ShowMessage Connection To Manager Failed. 0 0");
  // Still the single line from the first case. The log runs on through the test, so a second one
  // would mean that a later case had logged the advice too.
  EXPECT_EQ(LogLines("LOGIN: no manager is named").size(), 1u) << "only for the empty list";
  EXPECT_FALSE(SIMULATION::manager_up);
  // Kept to compare with the link that a later log-in puts in its place.
  REF_HANDLE<SECURE_CONNECTION> failed = SIMULATION::manager;

  SIMULATION::manager_addresses.push_back(platform::ipv4_address(0x7F000001, peer_.manager_port));
  // Only one of the three listed addresses answers, and one log-in is not relied on to reach it.
  // Up to four are made, and the loop ends as soon as the link is up.
  for (int i = 0; i < 4 && !SIMULATION::manager_up; ++i) KV_Login();
  ASSERT_TRUE(SIMULATION::manager_up) << "one of the attempts reaches the listed manager";
  EXPECT_NE(SIMULATION::manager.Get(), failed.Get()) << "a closed link is replaced";
  EXPECT_TRUE(peer_.Accept("manager"));
}

TEST_F(LoginSessionTest, ShuffleSwapsEachPlaceWithOneDrawnFromThePlacesUpToIt) {
  const platform::SocketAddress a = platform::ipv4_address(1, 1), b = platform::ipv4_address(2, 2),
                                c = platform::ipv4_address(3, 3);
  for (unsigned seed : {1u, 7u, 12345u}) {
    platform::crt_srand(seed);
    // Draws the same two numbers the shuffle will get and repeats its steps by hand. If the first
    // is odd, place 1 swaps with itself and nothing moves; if the second is then a multiple of 3,
    // c and a change places, giving c, b, a.
    const int first = platform::crt_rand(), second = platform::crt_rand();
    std::vector<platform::SocketAddress> expected{a, b, c};
    std::swap(expected[1], expected[static_cast<size_t>(first % 2)]);
    std::swap(expected[2], expected[static_cast<size_t>(second % 3)]);

    // Seeding again rewinds the generator, so the shuffle starts from the numbers just used for
    // the expected order.
    platform::crt_srand(seed);
    SIMULATION::manager_addresses = {a, b, c};
    ShuffleManagerAddresses();
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(SockAddrCompare(SIMULATION::manager_addresses[i], expected[i]), 0) << seed << " " << i;
    // The next number has to be the third of the sequence. That catches a shuffle which gives the
    // right order but draws once too often, for instance for place 0.
    const int after_shuffle = platform::crt_rand();
    platform::crt_srand(seed);
    platform::crt_rand();
    platform::crt_rand();
    EXPECT_EQ(after_shuffle, platform::crt_rand()) << "two numbers drawn for three addresses";
  }
  platform::crt_srand(5);
  const int untouched = platform::crt_rand();
  platform::crt_srand(5);
  SIMULATION::manager_addresses = {a};
  ShuffleManagerAddresses();
  // The first number after the seed is still unused, so a list of one address leaves the generator
  // where it was.
  EXPECT_EQ(platform::crt_rand(), untouched) << "nothing drawn for one address";
}

TEST_F(LoginSessionTest, RefusalShowsTheReasonAndQuitsTwoSecondsLaterThroughTheDispatcher) {
  int64_t now = 5000000;
  // The dispatcher reads this variable through the reference, in microseconds. Time moves only
  // when the test adds to it, so the two seconds can be checked to the edge without waiting.
  dispatcher_->SetClock([&now] { return now; });
  LogIn();
  hooks_.calls.clear();
  ASSERT_TRUE(peer_.SendMessage("manager", MESSAGE(2).Str("no such player")));
  ASSERT_TRUE(PumpUntil([&] { return Count("ShowEndingMessage Login Failed: no such player") == 1; }));
  EXPECT_EQ(LogLines("Login Failed: no such player").size(), 1u);
  EXPECT_EQ(Count("FailRun Login Failed: no such player (the manager refused the log-in); the client ends"), 1)
      << "the run failed, and the terminal is told why";
  EXPECT_EQ(Count("RequestQuit"), 0) << "the reason stays on the screen first";

  // 1.99 seconds after the refusal, 10 ms short of the limit. The step below adds those 10 ms and
  // reaches exactly 2 seconds, where the quit is due.
  now += 1990000;
  Passes(2);
  EXPECT_EQ(Count("RequestQuit"), 0);
  now += 10000;
  Passes(1);
  EXPECT_EQ(Count("RequestQuit"), 1);
  // Ten more seconds would bring out a repeating timer or a second one.
  now += 10000000;
  Passes(1);
  EXPECT_EQ(Count("RequestQuit"), 1) << "the quit is asked for once";

  // A refusal whose reason is cut short shows the bare text.
  hooks_.calls.clear();
  // The text announces 10 bytes and only 3 follow, so it cannot be read. None of "abc" may be
  // shown, and the terminal gets a wording of its own that says no reason was given.
  Manager(MESSAGE(2).U16(10).Raw("abc"));
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"ShowEndingMessage Login Failed: ",
                                                    "FailRun Login Failed (the manager refused the log-in "
                                                    "without a reason); the client ends"}));
}

TEST_F(LoginSessionTest, HandOverConnectsTheRegionServerAndSendsTheGreetingAndTheTicketAlone) {
  // A fixed calendar clock makes the offset computable: the hand-over's 5000 less its 1000 is
  // 4000, and 4000 - 100000 gives -96000.
  SIMULATION::calendar_clock = [] { return std::time_t{100000}; };
  LogIn();
  hooks_.calls.clear();
  ASSERT_TRUE(peer_.SendMessage("manager", HandOver(peer_.region_port)));
  ASSERT_TRUE(PumpUntil([] { return SIMULATION::region_up; }));
  ASSERT_TRUE(peer_.Accept("region"));
  EXPECT_EQ(peer_.Expect("region"), std::string(1, '\x05')) << "the greeting is the single byte 5";
  EXPECT_EQ(peer_.Expect("region"), std::string("\x01\x23\x45\x67\x89\xAB", 6)) << "the ticket, no type byte";
  // Greeting and ticket are all the client says by itself; anything further would show up here.
  EXPECT_TRUE(peer_.Quiet("region", 100));

  EXPECT_EQ(SIMULATION::local_player.GetId(), kPlayer);
  EXPECT_EQ(SIMULATION::clock_offset, 4000 - 100000);
  EXPECT_EQ(SockAddrCompare(SIMULATION::region_server_address, platform::ipv4_address(0x7F000001, peer_.region_port)),
            0);
  EXPECT_EQ(hooks_.calls, std::vector<std::string>{"ShowLoadingMessage connecting to login server..."});
  EXPECT_GE(LogIndex("MANAGER_LOGIN " + ToString(kPlayer) + " 127.0.0.1"), 0);
  // Checks the order of the steps by their places in the log: hand-over read, connect begun, link
  // up.
  EXPECT_LT(LogIndex("MANAGER_LOGIN"), LogIndex("CONNECTING TO REGIONSERVER..."));
  EXPECT_LT(LogIndex("CONNECTING TO REGIONSERVER..."), LogIndex("KV_CONNECTION_REGION_CONNECTED"));
  for (const std::string& line : log_->Lines()) {
    // The ticket is looked for in two forms, as a printed id and as its bare number, so logging
    // just the number would be noticed as well.
    EXPECT_EQ(line.find(ToString(Ticket())), std::string::npos) << "the ticket is never logged: " << line;
    EXPECT_EQ(line.find(std::to_string(Ticket().number)), std::string::npos) << line;
  }

  // The region link dispatches what its server sends.
  ASSERT_TRUE(peer_.SendMessage("region", MESSAGE(50).U8(1)));
  // The text names the region server as the sender, which shows that the message went through the
  // region link's dispatcher and not through the manager's.
  EXPECT_TRUE(PumpUntil([&] { return LogIndex("UNKNOWN SIMULATION MESSAGE RECEIVED FROM REGION SERVER: 50") >= 0; }));
}

TEST_F(LoginSessionTest, RegionServersThatCannotBeReachedOrAreNotAddressesAreReported) {
  struct Case {
    const char* name;
    uint32_t address;
    uint16_t port;
    std::string logged;
  };
  const uint16_t closed = ClosedPort();
  const Case cases[] = {
      {"nothing listens", 0x7F000001, closed,
       "CONNECTION TO REGION TCPIP ADDR: 127.0.0.1 PORT: " + std::to_string(closed) + " FAILED."},
      {"address 0.0.0.0", 0, 4000, "MANAGER_LOGIN: refused the region server TCPIP ADDR: 0.0.0.0 PORT: 4000."},
      {"port 0", 0x7F000001, 0, "MANAGER_LOGIN: refused the region server TCPIP ADDR: 127.0.0.1 PORT: 0."},
  };
  for (const Case& c : cases) {
    hooks_.calls.clear();
    // The message is handed straight to the manager's dispatcher. No log-in is needed, since these
    // cases concern only what the client does with the address.
    Manager(HandOver(c.port, c.address));
    EXPECT_EQ(LogLines(c.logged).size(), 1u) << c.name;
    ASSERT_FALSE(hooks_.calls.empty()) << c.name << ": the splash was told nothing";
    EXPECT_EQ(hooks_.calls.back(), "ShowLoadingMessage Connection to region failed.") << c.name;
    EXPECT_FALSE(SIMULATION::region_up) << c.name;
    // No link event may be logged, neither a connect nor a loss: a link that never came up has
    // nothing to lose.
    EXPECT_TRUE(LogLines("KV_CONNECTION_").empty()) << c.name;
  }
  // The calls left over are those of the last case, port 0. Its only line is the failure, without
  // the "connecting to login server..." that a real attempt shows first.
  EXPECT_EQ(hooks_.calls.size(), 1u) << "a refused address is not tried at all";
  EXPECT_FALSE(SIMULATION::regionserver && SIMULATION::regionserver->IsOpen());

  // A hand-over cut short is dropped whole.
  hooks_.calls.clear();
  // Cleared because the cases above have set it. A truncated message that was acted on halfway
  // would set it again.
  SIMULATION::local_player = nullptr;
  const std::string whole = HandOver(peer_.region_port);
  // Just the last byte of the last number is missing. Player, ticket and address could all be
  // read, and still none of them may be used.
  Manager(whole.substr(0, whole.size() - 1));
  EXPECT_TRUE(hooks_.calls.empty());
  EXPECT_FALSE(SIMULATION::local_player);
  EXPECT_EQ(LogLines("MANAGER_LOGIN " + ToString(kPlayer)).size(), 3u) << "only the three hand-overs above";
}

TEST_F(LoginSessionTest, EncryptionOffClearsBothKeysAndTheManagerLinksCipher) {
  const std::string key("\x0A\x0B\x0C\x0D", 4);
  // Both keys are filled although only the manager link is opened, so that message 120 can be seen
  // to clear the region key before any region link exists.
  std::memcpy(SIMULATION::manager_key.bytes, key.data(), 4);
  SIMULATION::manager_key.length = 4;
  std::memcpy(SIMULATION::region_key.bytes, "\x01\x02\x03", 3);
  SIMULATION::region_key.length = 3;
  LogIn();
  ASSERT_TRUE(SIMULATION::manager->IsKeyed());
  ASSERT_TRUE(peer_.SendMessage("manager", MESSAGE(120)));
  ASSERT_TRUE(PumpUntil([] { return !SIMULATION::manager->IsKeyed(); }));
  EXPECT_EQ(SIMULATION::manager_key.length, 0);
  EXPECT_EQ(SIMULATION::region_key.length, 0);
  // The whole array is checked, not just the four bytes in use. Setting the length to 0 alone
  // would leave the key in memory.
  for (uint8_t byte : SIMULATION::manager_key.bytes) EXPECT_EQ(byte, 0) << "the key's bytes are wiped";
  for (uint8_t byte : SIMULATION::region_key.bytes) EXPECT_EQ(byte, 0);

  // The peer was never given the key in this test, so it can read 70 00 only if the client really
  // sent it unsealed.
  REF_HANDLE<PACKET> keepalive(new PACKET);
  keepalive->PutByte(112).PutByte(0);
  keepalive->FinishMessage();
  SIMULATION::manager->Send(keepalive);
  EXPECT_EQ(peer_.Expect("manager"), std::string("\x70\x00", 2)) << "in clear from then on: " << peer_.last;
}

TEST_F(LoginSessionTest, BounceAndManagerLossReportRegionThenManagerThenClearTheWorldUnderOneBox) {
  struct Case {
    const char* name;
    // What the peer does to end the session: it sends message 239, closes its end in order, or
    // resets the connection. All three have to lead to the same clean-up.
    std::function<void(GamePeer&)> cause;
    std::string first_line;
  };
  const Case cases[] = {
      {"bounce", [](GamePeer& peer) { peer.SendMessage("manager", MESSAGE(239)); }, "PLAYER BOUNCE MESSAGE RECEIVED."},
      {"manager closes", [](GamePeer& peer) { peer.Close("manager"); }, "CONNECTION TO MANAGER LOST."},
      {"manager resets", [](GamePeer& peer) { peer.Reset("manager"); }, "CONNECTION TO MANAGER LOST."},
  };
  const std::string box = "ShowMessage splash Your connection to the server has been lost! 0 10";
  for (const Case& c : cases) {
    // Each case needs a fresh session, since the one before ended with both links down and no
    // player.
    ResetSimulation();
    SIMULATION::manager_addresses = {platform::ipv4_address(0x7F000001, peer_.manager_port)};
    EnterRegion();
    ASSERT_TRUE(SIMULATION::manager_up && SIMULATION::region_up) << c.name;
    ASSERT_TRUE(SIMULATION::local_player) << c.name;
    hooks_.calls.clear();
    // Marks where this case begins in the log, which also holds the lines of the earlier cases.
    const size_t lines = log_->Count();

    c.cause(peer_);
    ASSERT_TRUE(PumpUntil([&] { return Count(box) > 0; })) << c.name;
    // The extra passes give late events of the two closed links a chance to arrive. Each of them
    // could otherwise raise a box of its own.
    Passes(3);
    EXPECT_EQ(Count(box), 1) << c.name;
    EXPECT_EQ(Count("ClearScene"), 1) << c.name;
    EXPECT_FALSE(SIMULATION::local_player) << c.name;
    EXPECT_FALSE(SIMULATION::manager_up || SIMULATION::region_up) << c.name;

    const std::vector<std::string> all = log_->Lines();
    const std::vector<std::string> after(all.begin() + static_cast<long>(lines), all.end());
    // Collects every hit of the three texts in log order. The comparison below therefore fails on
    // a wrong order, on a missing line and on one logged twice.
    std::vector<std::string> order;
    for (const std::string& line : after)
      for (const std::string& text :
           {c.first_line, std::string("KV_CONNECTION_REGION_LOST"), std::string("KV_CONNECTION_MANAGER_LOST")})
        if (line.find(text) != std::string::npos) order.push_back(text);
    EXPECT_EQ(order,
              (std::vector<std::string>{c.first_line, "KV_CONNECTION_REGION_LOST", "KV_CONNECTION_MANAGER_LOST"}))
        << c.name;
    // Here the client itself ends both links, so the peer has to see the end of each stream. In
    // the other cases the peer has already given up its manager end.
    if (std::string(c.name) == "bounce") {
      EXPECT_EQ(peer_.Expect("region"), "") << "the bounce closes the region link";
      EXPECT_EQ(peer_.last, "EOF region");
      EXPECT_EQ(peer_.Expect("manager"), "");
      EXPECT_EQ(peer_.last, "EOF manager");
    } else {
      EXPECT_EQ(hooks_.calls.front(), "PrintGameMessageText Connection to manager lost.\n") << c.name;
    }
  }
}

TEST_F(LoginSessionTest, RegionLossAloneOnlyDropsItsFlagAndALaterHandOverTakesOver) {
  EnterRegion();
  // Keeps the old link within reach after its replacement, so that a late event can be delivered
  // to it below.
  REF_HANDLE<SECURE_CONNECTION> first = SIMULATION::regionserver;
  hooks_.calls.clear();
  ASSERT_TRUE(peer_.Close("region"));
  ASSERT_TRUE(PumpUntil([] { return !SIMULATION::region_up; }));
  EXPECT_TRUE(SIMULATION::manager_up);
  // The region link alone is no reason to end the session: no box, no cleared scene, and the
  // player stays.
  EXPECT_TRUE(hooks_.calls.empty()) << "a closed stream prints nothing and the world stays";
  EXPECT_TRUE(SIMULATION::local_player);

  // A second hand-over, to another region server, replaces the link; the first one's late
  // events no longer count.
  const uint16_t second_port = peer_.Listen("second");
  ASSERT_NE(second_port, 0);
  ASSERT_TRUE(peer_.SendMessage("manager", HandOver(second_port)));
  // The flag was down after the loss, so its rise can come only from the new link.
  ASSERT_TRUE(PumpUntil([] { return SIMULATION::region_up; }));
  ASSERT_TRUE(peer_.Accept("second"));
  EXPECT_EQ(peer_.Expect("second"), std::string(1, '\x05'));
  EXPECT_NE(SIMULATION::regionserver.Get(), first.Get());
  // A loss reported by the replaced link must not lower the flag, which now belongs to its
  // successor.
  first->OnEvent(NETWORK_LOST);
  EXPECT_TRUE(SIMULATION::region_up);
  EXPECT_TRUE(hooks_.calls.empty() || hooks_.calls.back() == "ShowLoadingMessage connecting to login server...");
}

}  // namespace

namespace {

// Hooks that press the splash again while the log-in shows its first line, as a click that comes
// in during the log-in does.
class ImpatientHooks : public link_test::HOOKS {
 public:
  void ShowLoadingMessage(const std::string& text) override {
    // The base records the text first, then the nested call is made from inside the outer
    // KV_Login(). That call has to return before showing the same text, or this method would call
    // itself again.
    link_test::HOOKS::ShowLoadingMessage(text);
    if (text == "Logging in...") inner_results.push_back(KV_Login());
  }
  // Holds one result for each nested call, so its size also tells how often the first line was
  // shown.
  std::vector<int> inner_results;
};

TEST_F(LoginSessionTest, ALogInUnderWayIsNotStartedAgainAndAnUnansweringManagerIsLeftAfterItsLimit) {
  test_support::SilentListener silent;
  // The queue has to be full. With room left, the system would complete the connect by itself and
  // the silent manager would seem to answer.
  ASSERT_TRUE(silent.Full()) << "the listener's queue did not fill";
  // The silent manager is tried first: the shuffle of two swaps them when its draw is 0.
  platform::crt_srand(1);
  // Looks ahead at the number the shuffle will draw, and the seed is then set again so that
  // KV_Login() draws the same one. An even number swaps the pair, so the answering manager is
  // listed first and the silent one ends up in front.
  const bool swaps = platform::crt_rand() % 2 == 0;
  platform::crt_srand(1);
  const platform::SocketAddress answering = platform::ipv4_address(0x7F000001, peer_.manager_port);
  SIMULATION::manager_addresses = {swaps ? answering : silent.Address(), swaps ? silent.Address() : answering};

  // The connects wait on a clock of the test's own: a wait is over at once, its whole time spent
  // when the socket is not writable yet (the silent manager), or as soon as the socket is.
  static std::vector<std::pair<int64_t, int>> waits;
  // The list is static so that the lambda can use it without a capture, and static storage
  // outlives one run of the test.
  waits.clear();
  const platform::ConnectWait system_wait = platform::set_connect_wait([](int socket, int64_t left_ms) {
    // A full queue never makes the socket writable, so poll gives 0 after half a second and the
    // connect takes its whole limit as spent. The answering manager's socket turns writable, which
    // gives a positive result at once.
    pollfd writable{socket, POLLOUT, 0};
    const int rc = ::poll(&writable, 1, 500);
    waits.emplace_back(left_ms, rc);
    return rc;
  });
  ImpatientHooks impatient;
  EXPECT_EQ(KV_Login(), 0);
  // Put back before the checks, so that a fatal failure below cannot leave the test's wait in
  // place for later tests.
  platform::set_connect_wait(system_wait);
  EXPECT_EQ(impatient.inner_results, std::vector<int>{NETWORK_WAITING}) << "the second request started nothing";
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.front().second, 0) << "the silent manager was tried first, and given up";
  EXPECT_LE(waits.front().first, MANAGER_CONNECTION::kConnectLimitMs);
  // The time left at the first wait lies between the limit less 100 ms and the limit. The margin
  // covers what passes between starting the connect and waiting for it.
  EXPECT_GE(waits.front().first, MANAGER_CONNECTION::kConnectLimitMs - 100) << "after the whole limit";
  for (size_t i = 1; i < waits.size(); ++i) EXPECT_GT(waits[i].second, 0) << "the answering manager connects";
  EXPECT_TRUE(SIMULATION::manager_up);
  ASSERT_TRUE(peer_.Accept("manager"));
  EXPECT_EQ(peer_.Expect("manager"), std::string(1, '\x03'));
  EXPECT_FALSE(peer_.Expect("manager").empty());
  EXPECT_TRUE(peer_.Quiet("manager", 200)) << "one log-in only: " << peer_.last;
}

}  // namespace
