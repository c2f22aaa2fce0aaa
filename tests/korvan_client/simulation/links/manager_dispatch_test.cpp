// The manager dispatcher's own messages: the camp claim, the market list, the game parameters,
// the look-ups, the MDN replies, the ignored and the unknown types.
#include "korvan_client/simulation/links/latency.h"
#include "korvan_shared/avatar.h"
#include "korvan_client/server_links.h"

namespace {

using link_test::MESSAGE;
using link_test::ServerLinkTest;
using ManagerDispatchTest = ServerLinkTest;

TEST_F(ManagerDispatchTest, UnknownTypesAreLoggedAndNotRead) {
  // 31 is among them on purpose: the client sends that type at log-in, but does not know it as a
  // message from the manager.
  for (uint8_t type : {0, 1, 4, 9, 31, 200, 255}) {
    const size_t before = LogLines("UNKNOWN MESSAGE RECEIVED FROM MANAGER.").size();
    REF_HANDLE<PACKET> packet = Manager(MESSAGE(type).U8(7).U8(8));
    EXPECT_EQ(LogLines("UNKNOWN MESSAGE RECEIVED FROM MANAGER.").size(), before + 1) << int{type};
    // Both bytes after the type are still there, so the dispatcher took the type and left the rest
    // alone.
    EXPECT_EQ(packet->Remaining(), 2) << int{type};
  }
  EXPECT_TRUE(hooks_.calls.empty());
}

TEST_F(ManagerDispatchTest, KeepAliveReadsNothingAndRoverOrdersDropExactlyOneByte) {
  // The unread bytes show how much each type takes: 112 leaves both of its two, 114 leaves two of
  // its three.
  EXPECT_EQ(Manager(MESSAGE(112).U8(1).U8(2))->Remaining(), 2);
  EXPECT_EQ(Manager(MESSAGE(114).U8(9).U8(9).U8(9))->Remaining(), 2);
  EXPECT_EQ(Manager(MESSAGE(114))->Remaining(), 0) << "a 114 without its byte is only the reader's error";
  EXPECT_TRUE(hooks_.calls.empty());
  EXPECT_TRUE(LogLines("UNKNOWN").empty());
}

TEST_F(ManagerDispatchTest, CampClaimSuccessAsksForATeleportChannelWithThePlayersCorporation) {
  // The request takes its kind from the local player, so one has to exist, with a corporation set,
  // before the answer arrives.
  SIMULATION::local_player = object_dictionary->FindOrCreate(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 40));
  dynamic_cast<KV_JITTER*>(SIMULATION::local_player.Get())->_Corporation = 3;
  Manager(MESSAGE(21).U8(1).Id(KV_OBJECT_ID(OBJECT_TYPE_REGION, 2501)));
  EXPECT_EQ(SIMULATION::last_teleport_request.region, 2501u);
  // This is the player's corporation, 3, set above; the message itself carries only the result
  // byte and the region.
  EXPECT_EQ(SIMULATION::last_teleport_request.kind, 3);
  EXPECT_EQ(SIMULATION::last_teleport_request.emergency, 0);
  EXPECT_EQ(LogLines("SELECT_REGION succeeded " + ToString(KV_OBJECT_ID(OBJECT_TYPE_REGION, 2501))).size(), 1u);
  EXPECT_TRUE(hooks_.calls.empty());
}

TEST_F(ManagerDispatchTest, CampClaimFailurePrintsAndReenablesTheClaimOnTheMap) {
  Manager(MESSAGE(21).U8(0).Id(KV_OBJECT_ID(OBJECT_TYPE_REGION, 2501)));
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{
                              "PrintGameMessageText Stake Claim Failed! Quadrant Data Updated, Please try again.\n",
                              "OnStakeClaimResult 0"}));
  EXPECT_EQ(LogLines("SELECT_REGION failed").size(), 1u);
  // The region id in a failed answer must not turn into a teleport request.
  EXPECT_EQ(SIMULATION::last_teleport_request.region, 0u);
}

TEST_F(ManagerDispatchTest, MarketListIsHandedOnOrderedByEscrowIdAndOnlyWhole) {
  MESSAGE list(111);
  list.U16(3);
  // The id comes as two 32-bit halves, high half first: 1 and 5 make 4294967296 + 5 = 4294967301.
  // This entry has to sort last although its low half is smaller than 9, so an order by the low
  // half alone would be noticed.
  list.U32(1).U32(5).Str("rover").Str("t1");
  list.U32(0).U32(9).Str("silo").Str("t2");
  list.U32(0).U32(2).Str("well").Str("");
  Manager(list);
  EXPECT_EQ(hooks_.calls, std::vector<std::string>{"OnMarketData 2:well@ 9:silo@t2 4294967301:rover@t1"});

  hooks_.calls.clear();
  // Two ways to be short: a count of 2 with one entry, and a single entry without its second text.
  // Neither may hand on the part that could be read.
  Manager(MESSAGE(111).U16(2).U32(0).U32(1).Str("a").Str("b"));
  Manager(MESSAGE(111).U16(1).U32(0).U32(1).Str("a"));
  EXPECT_TRUE(hooks_.calls.empty()) << "a list shorter than its count is dropped";
  // A count of 0 is a complete list, so the hook is called with no entries. That is different from
  // a dropped list, where it is not called.
  Manager(MESSAGE(111).U16(0));
  EXPECT_EQ(hooks_.calls, std::vector<std::string>{"OnMarketData"});
}

TEST_F(ManagerDispatchTest, GameParametersAreStoredInWireOrderAndOnlyWhenComplete) {
  // The values before the message. They are looked at again after the cut one, to show that
  // nothing was stored.
  EXPECT_EQ(game_parameters.building_timing, 30);
  EXPECT_EQ(game_parameters.pack_price, 0);
  MESSAGE full(116);
  // The values differ from one another, so two fields stored in each other's place would fail.
  // 4000000000 lies above the signed 32-bit maximum of 2147483647; read as signed it would become
  // -294967296.
  full.U32(250).F32(1.5f).F32(0.25f).F32(0.75f).U32(4000000000u).U32(7);
  full.F32(0.5f).F32(0.125f).F32(3.0f).F32(9.0f).U16(45);
  // Loses only the second byte of the closing 45. Every earlier field is whole, so storing them
  // one by one while reading would change pack_price.
  const std::string cut = full.Bytes().substr(0, full.Bytes().size() - 1);
  Manager(cut);
  EXPECT_EQ(game_parameters.building_timing, 30) << "a short message changes nothing";
  EXPECT_EQ(game_parameters.pack_price, 0);

  Manager(full);
  const GAME_PARAMETERS& p = game_parameters;
  EXPECT_EQ(p.pack_price, 250);
  EXPECT_FLOAT_EQ(p.buy_rate, 1.5f);
  EXPECT_FLOAT_EQ(p.sell_rate_base, 0.25f);
  EXPECT_FLOAT_EQ(p.newbie_sell_rate_cap, 0.75f);
  EXPECT_FLOAT_EQ(p.promotion_cost, 4000000000.0f) << "the promotion cost is the unsigned value";
  EXPECT_EQ(p.sell_count, 7);
  EXPECT_FLOAT_EQ(p.sell_count_factor, 0.5f);
  EXPECT_FLOAT_EQ(p.region_count_factor, 0.125f);
  EXPECT_FLOAT_EQ(p.sell_rate_cap, 3.0f);
  EXPECT_FLOAT_EQ(p.buy_rate_cap, 9.0f);
  EXPECT_EQ(p.building_timing, 45);
  EXPECT_TRUE(hooks_.calls.empty()) << "no screen is told";
}

TEST_F(ManagerDispatchTest, PlayerLookUpPrintsItsLinesInWhite) {
  struct Case {
    const char* name;
    std::string message;
    std::vector<std::string> printed;
  };
  // Message 140 holds a found flag and the name, then the camp count with a number and a name for
  // each camp, the MDN, the corporation byte and the quote. An empty MDN prints as "None", and a
  // quote of "none" is left out along with its line. The header goes out before the camps are
  // read, which is why the cut message still prints it.
  const Case cases[] = {
      {"not found", MESSAGE(140).U8(0).Str("Zed"), {"PrintChatLine 8 PlayerInfo Player \"Zed\" not found."}},
      {"two camps, an MDN and a quote",
       MESSAGE(140).U8(1).Str("Ann").U8(2).U32(250).Str("Home").U32(77).Str("Outpost").Str("Wolves").U8(2).Str(
           "hi there"),
       {"PrintChatLine 8 PlayerInfo <b>Ann has 2 camp(s):</b>",
        "PrintChatLine 8  "
        "    Camp #250: Home\n    Camp #77: Outpost\n    MDN: Wolves\n    Corporation: Diriv\n    \"hi there\".\n"}},
      {"no camps, no MDN, the quote none",
       MESSAGE(140).U8(1).Str("Bo").U8(0).Str("").U8(1).Str("none"),
       {"PrintChatLine 8 PlayerInfo <b>Bo has 0 camp(s):</b>",
        "PrintChatLine 8      MDN: None\n    Corporation: Ziridor"}},
      {"unknown corporation",
       MESSAGE(140).U8(1).Str("Cy").U8(0).Str("").U8(7).Str("none"),
       {"PrintChatLine 8 PlayerInfo <b>Cy has 0 camp(s):</b>",
        "PrintChatLine 8      MDN: None\n    Corporation: ?????"}},
      {"names and camps as long as the wire allows, printed whole",
       MESSAGE(140).U8(1).Str(std::string(65535, 'n')).U8(1).U32(3).Str(std::string(65535, 'c')).Str("").U8(1).Str(
           std::string(3000, 'q')),
       {"PrintChatLine 8 PlayerInfo <b>" + std::string(65535, 'n') + " has 1 camp(s):</b>",
        "PrintChatLine 8      Camp #3: " + std::string(65535, 'c') + "\n    MDN: None\n    Corporation: Ziridor\n    \"" +
            std::string(3000, 'q') + "\".\n"}},
      {"camps cut short: the header only",
       MESSAGE(140).U8(1).Str("Di").U8(3).U32(1).Str("One"),
       {"PrintChatLine 8 PlayerInfo <b>Di has 3 camp(s):</b>"}},
  };
  for (const Case& c : cases) {
    hooks_.calls.clear();
    Manager(c.message);
    EXPECT_EQ(hooks_.calls, c.printed) << c.name;
  }
  // Numbers 1 and 2 are covered by the look-ups above, as Ziridor and Diriv. 5 is the first number
  // without a name, and it gives the same question marks as the 7 above.
  EXPECT_STREQ(CorporationName(0), "none");
  EXPECT_STREQ(CorporationName(3), "ZavavOruzo");
  EXPECT_STREQ(CorporationName(4), "Zeriduvedav");
  EXPECT_STREQ(CorporationName(5), "?????");
}

TEST_F(ManagerDispatchTest, CampLookUpPrintsTheCampAndShowsItOnTheMap) {
  // The flag has the opposite sense to message 140: here 1 means not found and 0 is followed by a
  // camp.
  Manager(MESSAGE(141).U8(1).U32(4711));
  EXPECT_EQ(hooks_.calls, std::vector<std::string>{"PrintChatLine 8 Find Camp:  Unable to locate camp #4711"});

  hooks_.calls.clear();
  // 250 is the camp number that is printed, and 9250 is a separate number that goes to the map.
  // They differ so that a mix-up of the two shows.
  Manager(MESSAGE(141).U8(0).U32(250).U32(9250).Str("Ann").Str("Home").Str("A quiet place"));
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{
                              "PrintChatLine 8 Find Camp:  #250 - \"Home\".\n   Owned by: Ann\n    A quiet place.\n",
                              "ShowFoundCamp 9250"}));

  // Names and descriptions run to 65535 bytes on the wire and are printed whole.
  hooks_.calls.clear();
  // A text's length is sent in 16 bits, which makes 65535 the longest one possible.
  const std::string owner(3000, 'o'), name(65535, 'h'), description(65535, 'd');
  Manager(MESSAGE(141).U8(0).U32(7).U32(9250).Str(owner).Str(name).Str(description));
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"PrintChatLine 8 Find Camp:  #7 - \"" + name + "\".\n   Owned by: " +
                                                        owner + "\n    " + description + ".\n",
                                                    "ShowFoundCamp 9250"}));
}

TEST_F(ManagerDispatchTest, MdnRepliesReachTheirHooksOnlyWhileTheGamePlayScreenExists) {
  struct Case {
    uint8_t type;
    std::string hook;
  };
  // The hook's number does not follow from the type alone: 131 to 136 give 0 to 5, but 150 gives
  // 6, and 138 and 144 both give 7. Types 137 and 146 have hooks of their own.
  const Case cases[] = {
      {131, "OnMdnReply 0"}, {132, "OnMdnReply 1"}, {133, "OnMdnReply 2"},      {134, "OnMdnReply 3"},
      {135, "OnMdnReply 4"}, {136, "OnMdnReply 5"}, {137, "OnMdnAlertReply"},   {138, "OnMdnReply 7"},
      {144, "OnMdnReply 7"}, {145, "OnMdnReply 8"}, {146, "OnMdnMemberStatus"}, {150, "OnMdnReply 6"},
  };
  for (const Case& c : cases) {
    // Without the screen the hook must not run. The dispatcher asks for the screen first and then
    // leaves the message unread, so its one byte remains.
    hooks_.game_play = false;
    hooks_.calls.clear();
    REF_HANDLE<PACKET> dropped = Manager(MESSAGE(c.type).U8(1));
    EXPECT_EQ(hooks_.calls, std::vector<std::string>{"GamePlayStateExists"}) << int{c.type};
    EXPECT_EQ(dropped->Remaining(), 1) << int{c.type};

    hooks_.game_play = true;
    hooks_.calls.clear();
    Manager(MESSAGE(c.type).U8(1));
    // The question has to come before the hook, so the order of the two calls is checked as well.
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"GamePlayStateExists", c.hook})) << int{c.type};
  }
  EXPECT_TRUE(LogLines("UNKNOWN").empty());
}

}  // namespace

namespace {

using link_test::MESSAGE;
using WelcomeTest = link_test::ServerLinkTest;

TEST_F(WelcomeTest, AWelcomeWithoutAServerEndsTheProgramFiveSecondsLaterThroughTheDispatcher) {
  struct Case {
    const char* name;
    std::string message;
    bool ends;
  };
  // A record is a 16-bit port and a 32-bit address, 6 bytes in all. The remnant has 2 + 2 + 1 = 5
  // bytes, one too few. Port 0 does not count as a server, and the last case puts such a record
  // before a good one to show that the reading goes on past it.
  const Case cases[] = {
      {"no records", MESSAGE(245), true},
      {"a remnant shorter than a record", MESSAGE(245).U16(4000).U16(0x7F00).U8(1), true},
      {"a server without a port", MESSAGE(245).U16(0).U32(0x7F000001), true},
      {"one server", MESSAGE(245).U16(0).U32(0x7F000001).U16(4000).U32(0x7F000001), false},
  };
  for (const Case& c : cases) {
    int64_t now = 1000000;
    // A new kernel drops the quit that the case before may have scheduled. The dispatcher goes
    // with it, so the pointer is fetched again and the test's clock set once more.
    KERNEL::Release();
    KERNEL::Init();
    dispatcher_ = KERNEL::GetDispatcher();
    dispatcher_->SetClock([&now] { return now; });
    hooks_.calls.clear();
    LATENCY_Reset();
    Manager(c.message);
    // Both lines are shown in every case, even when no server is found, since they come before the
    // result is known.
    std::vector<std::string> shown{"ShowLoadingMessage Welcome to Korvan!", "ShowLoadingMessage pinging servers..."};
    if (c.ends) {
      shown.push_back("ShowEndingMessage No Servers Detected!!!!!!");
      shown.push_back("FailRun No Servers Detected: the manager's welcome named no server; the client ends");
    }
    EXPECT_EQ(hooks_.calls, shown) << c.name;
    // 4.99 seconds, just short of the limit. The next 10 ms complete the five seconds, and only
    // then may the quit be asked for, and only in the cases that end.
    now += 4990000;
    Passes(1);
    EXPECT_EQ(Count("RequestQuit"), 0) << c.name << ": the text stays on the screen first";
    now += 10000;
    Passes(1);
    EXPECT_EQ(Count("RequestQuit"), c.ends ? 1 : 0) << c.name;
  }
  // The log keeps the lines of all four cases: one from each of the three that end, none from the
  // one with a server.
  EXPECT_EQ(LogLines("No Servers Detected!!!!!!!!!").size(), 3u);
  // The last case had a usable server, so the latency state is cleared before another test runs.
  LATENCY_Reset();
}

}  // namespace
