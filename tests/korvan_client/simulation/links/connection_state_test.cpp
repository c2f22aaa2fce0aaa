// The connection-state rule of the two links, the links' events, and the region dispatch frame.
#include "platform/socket.h"
#include "korvan_client/server_links.h"

namespace {

using link_test::MESSAGE;
using link_test::ServerLinkTest;

// Backs the links with a real loopback listener, so a link under test is open because a connection
// exists, and closing it produces the closed state that some of the event rules depend on.
class ConnectionStateTest : public ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    listener_ = platform::socket_create_tcp();
    // Port 0 lets the system pick a free port; the address read back below carries the port that
    // Connect needs.
    ASSERT_TRUE(platform::socket_bind(listener_, platform::ipv4_address(0x7F000001, 0)));
    ASSERT_TRUE(platform::socket_listen(listener_, 8));
    ASSERT_TRUE(platform::socket_local_address(listener_, &address_));
  }
  void TearDown() override {
    ServerLinkTest::TearDown();
    for (int s : peers_) platform::socket_close(s);
    platform::socket_close(listener_);
  }
  // An open link to the listener.
  template <typename LINK>
  REF_HANDLE<LINK> Open() {
    REF_HANDLE<LINK> link(new LINK);
    EXPECT_EQ(link->Connect(&address_), NETWORK_OK);
    // Accepting at once pairs each link with its own server end. Holding that socket in peers_
    // until TearDown keeps the server from hanging up in the middle of a test.
    peers_.push_back(platform::socket_accept(listener_, nullptr));
    return link;
  }

  int listener_ = -1;
  platform::SocketAddress address_;
  std::vector<int> peers_;
};

// Reports 1 and 4 bring the manager and the region up, 2 and 8 take them down. The box needs a
// loss that leaves neither up when one was up before. In {1, 4, 8, 2} the 8 still leaves the
// manager, so the box opens at index 3; {2, 8} starts with nothing up and opens none.
TEST_F(ConnectionStateTest, TheWorldIsDroppedOnlyWhenALossReportBringsTheLastLinkDown) {
  struct Case {
    std::vector<int> reports;
    int box_after;  // the report after which the box opened, or -1
  };
  // Rows with a repeated loss, such as {1, 4, 8, 2, 8}, check that no second box opens. In {1, 3,
  // 2} the 3 is not taken as 1 and 2 combined: the box waits for the 2 at index 2.
  const Case cases[] = {
      {{1, 4, 8}, -1}, {{1, 4, 8, 2}, 3}, {{1, 4, 2, 8}, 3}, {{1, 4, 8, 2, 8}, 3}, {{1, 4, 8, 2, 2}, 3},
      {{1, 2}, 1},     {{4, 4, 8}, 2},    {{2, 8}, -1},      {{1, 4, 4}, -1},      {{1, 3, 2}, 2},
  };
  const std::string box = "ShowMessage splash Your connection to the server has been lost! 0 10";
  for (const Case& c : cases) {
    SIMULATION::manager_up = SIMULATION::region_up = false;
    // A non-null player stands for the world: dropping the world clears this handle, and rows
    // without a box must keep it.
    SIMULATION::local_player = object_dictionary->FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9));
    hooks_.calls.clear();
    int opened_after = -1;
    for (size_t i = 0; i < c.reports.size(); ++i) {
      OnConnectionStatus(c.reports[i]);
      // Keeps the index of the first report that shows the box; the count checked after the loop
      // catches a second one.
      if (Count(box) > 0 && opened_after < 0) opened_after = static_cast<int>(i);
    }
    std::string name;
    for (int r : c.reports) name += std::to_string(r) + " ";
    EXPECT_EQ(opened_after, c.box_after) << name;
    EXPECT_EQ(Count(box), c.box_after < 0 ? 0 : 1) << name;
    EXPECT_EQ(Count("ClearScene"), c.box_after < 0 ? 0 : 1) << name << ": the world is cleared with the box";
    EXPECT_EQ(static_cast<bool>(SIMULATION::local_player), c.box_after < 0) << name;
  }
  // The handle is global, so it is emptied here instead of being left for whatever runs next.
  SIMULATION::local_player = nullptr;
}

TEST_F(ConnectionStateTest, EachReportIsLoggedByItsName) {
  for (int status : {1, 4, 8, 2, 16}) OnConnectionStatus(status);
  const std::vector<std::string> lines = log_->Lines();
  const char* const names[] = {"KV_CONNECTION_MANAGER_CONNECTED", "KV_CONNECTION_REGION_CONNECTED",
                               "KV_CONNECTION_REGION_LOST", "KV_CONNECTION_MANAGER_LOST"};
  int at = -1;
  for (const char* name : names) {
    // Each index must be greater than the one before, which proves that the names were logged in
    // the order of the reports.
    const int next = LogIndex(name);
    EXPECT_GT(next, at) << name;
    at = next;
  }
  EXPECT_EQ(LogLines("KV_CONNECTION_").size(), 4u) << "status 16 has no name";
}

TEST_F(ConnectionStateTest, LossWithTheGamePlayScreenReleasesItsPanelsBeforeTheBox) {
  // With this flag set, two panel calls come between ClearScene and the loading text. The manager
  // loss test further down does not set it and expects neither.
  hooks_.game_play = true;
  OnConnectionStatus(KV_CONNECTION_MANAGER_CONNECTED);
  OnConnectionStatus(KV_CONNECTION_MANAGER_LOST);
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{
                              "GamePlayStateExists", "ClearScene", "ReleasePanelReferences", "CloseTeleportInfo",
                              "ShowLoadingMessage Connection to the server lost.",
                              "ShowMessage splash Your connection to the server has been lost! 0 10"}));
}

TEST_F(ConnectionStateTest, RegionLinkEventsPrintTheirNamesExceptTheLossOfTheStream) {
  struct Case {
    int event;
    const char* printed;  // null: nothing printed
  };
  // These events count as a loss even though the link is still open when they arrive. 42 and -1
  // stand for codes that have no name of their own.
  const Case cases[] = {
      {NETWORK_LOST, nullptr},
      {NETWORK_ERROR, "NETWORK_ERROR"},
      {NETWORK_DELETE, "NETWORK_DELETE"},
      {NETWORK_CLOSE, "NETWORK_CLOSE"},
      {42, "NETWORK_OTHER"},
      {-1, "NETWORK_OTHER"},
  };
  for (const Case& c : cases) {
    SIMULATION::regionserver = Open<REGION_NETWORK_CONNECTION>();
    SIMULATION::manager_up = SIMULATION::region_up = true;
    hooks_.calls.clear();
    const std::string logged = std::string("CONNECTION TO REGION LOST: ") + (c.printed ? c.printed : "");
    // The log is shared by all cases, so the check is on growth: 42 and -1 log the same text, and
    // the second of them starts from a count of 1 and must reach 2.
    const size_t before = LogLines(logged).size();
    SIMULATION::regionserver->OnEvent(c.event);
    if (c.printed) {
      EXPECT_EQ(hooks_.calls, std::vector<std::string>{std::string("PrintGameMessageText Connection to region lost: ") +
                                                       c.printed + "\n"})
          << c.event;
      EXPECT_EQ(LogLines(logged).size(), before + 1) << c.event;
    } else {
      EXPECT_TRUE(hooks_.calls.empty()) << c.event;
    }
    EXPECT_FALSE(SIMULATION::region_up) << c.event;
    EXPECT_TRUE(SIMULATION::manager_up) << c.event << ": the region link alone leaves the world as it is";
    SIMULATION::regionserver->Close();
  }
  EXPECT_TRUE(LogLines("CONNECTION TO REGION LOST: NETWORK_LOST").empty());
}

TEST_F(ConnectionStateTest, BenignEventsOfAnOpenLinkChangeNothing) {
  SIMULATION::regionserver = Open<REGION_NETWORK_CONNECTION>();
  SIMULATION::manager = Open<MANAGER_CONNECTION>();
  SIMULATION::manager_up = SIMULATION::region_up = true;
  for (int event : {NETWORK_OK, NETWORK_MESSAGE, NETWORK_WAITING, NETWORK_IDLE, NETWORK_CONNECTING, NETWORK_CONNECTED,
                    NETWORK_CONNECT}) {
    SIMULATION::regionserver->OnEvent(event);
    SIMULATION::manager->OnEvent(event);
  }
  EXPECT_TRUE(SIMULATION::region_up);
  EXPECT_TRUE(SIMULATION::manager_up);
  EXPECT_TRUE(hooks_.calls.empty());

  // The same report from a link that is no longer open is its loss.
  SIMULATION::regionserver->Close();
  // Here the state of the link decides, not the event: NETWORK_OK left the region up while the
  // link was open, and now takes it down and is printed under its own name.
  SIMULATION::regionserver->OnEvent(NETWORK_OK);
  EXPECT_FALSE(SIMULATION::region_up);
  EXPECT_EQ(hooks_.calls, std::vector<std::string>{"PrintGameMessageText Connection to region lost: NETWORK_OK\n"});
}

TEST_F(ConnectionStateTest, ALinkThatWasReplacedCannotDropTheStateOfItsSuccessor) {
  // These local handles keep the replaced links alive after the globals point to their successors,
  // so that late events can still be delivered to them.
  REF_HANDLE<REGION_NETWORK_CONNECTION> old_region = Open<REGION_NETWORK_CONNECTION>();
  REF_HANDLE<MANAGER_CONNECTION> old_manager = Open<MANAGER_CONNECTION>();
  SIMULATION::regionserver = Open<REGION_NETWORK_CONNECTION>();
  SIMULATION::manager = Open<MANAGER_CONNECTION>();
  SIMULATION::manager_up = SIMULATION::region_up = true;
  // Closing first makes the event a real loss, so the flags can survive only because the link is
  // no longer the current one.
  old_region->Close();
  old_region->OnEvent(NETWORK_LOST);
  old_manager->Close();
  old_manager->OnEvent(NETWORK_LOST);
  EXPECT_TRUE(SIMULATION::region_up);
  EXPECT_TRUE(SIMULATION::manager_up);
  EXPECT_TRUE(hooks_.calls.empty());
}

TEST_F(ConnectionStateTest, ManagerLinkLossReportsRegionThenManagerAndOpensOneBox) {
  SIMULATION::regionserver = Open<REGION_NETWORK_CONNECTION>();
  SIMULATION::manager = Open<MANAGER_CONNECTION>();
  SIMULATION::manager_up = SIMULATION::region_up = true;
  // Losing the manager also takes the region down. The region is reported first, while the manager
  // still counts as up, so only the second report finds nothing left and opens the box.
  SIMULATION::manager->Close();
  SIMULATION::manager->OnEvent(NETWORK_LOST);
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{
                              "PrintGameMessageText Connection to manager lost.\n", "GamePlayStateExists", "ClearScene",
                              "ShowLoadingMessage Connection to the server lost.",
                              "ShowMessage splash Your connection to the server has been lost! 0 10"}));
  const int lost = LogIndex("CONNECTION TO MANAGER LOST.");
  const int region = LogIndex("KV_CONNECTION_REGION_LOST");
  const int manager = LogIndex("KV_CONNECTION_MANAGER_LOST");
  EXPECT_TRUE(lost >= 0 && lost < region && region < manager);
  EXPECT_TRUE(SIMULATION::regionserver->IsOpen()) << "the region link itself stays as it is";
}

TEST_F(ServerLinkTest, RegionDispatchLogsUnknownTypesAndIgnoresThirteenAndTheKeepAlive) {
  // 2 has to come before 255: log lines are matched by partial text, and the line for 255 also
  // contains the text searched for 2, which would make its count 2.
  for (uint8_t type : {2, 9, 10, 50, 171, 255}) {
    REF_HANDLE<PACKET> packet = Region(MESSAGE(type).U8(1).U8(2));
    EXPECT_EQ(LogLines("UNKNOWN SIMULATION MESSAGE RECEIVED FROM REGION SERVER: " + std::to_string(type)).size(), 1u)
        << int{type};
    EXPECT_EQ(packet->Remaining(), 2) << "the rest of an unknown message is not read";
  }
  // The total number of log lines is compared, so a message of any wording from these types would
  // fail the test.
  const size_t lines = log_->Count();
  Region(MESSAGE(13).U8(1).U8(2).U8(3));
  Region(MESSAGE(112).U8(0));
  Region(MESSAGE(112));
  EXPECT_EQ(log_->Count(), lines) << "13 and 112 are accepted whatever follows";
  EXPECT_TRUE(hooks_.calls.empty());
  // Both types share one handler, which is why neither depends on the payload.
  EXPECT_EQ(RegionMessageHandler(13), RegionMessageHandler(112));
}

}  // namespace
