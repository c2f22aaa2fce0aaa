// The world-map data cache: the requests as the scripted manager receives them, the replies as
// the manager dispatcher reads them, the view events and the look-ups.
#include "korvan_client/simulation/links/world_data.h"

#include "peer/game_peer.h"
#include "korvan_client/server_links.h"

namespace {

using link_test::MESSAGE;
using test_support::GamePeer;

// A view's listener: keeps every event it is given.
class VIEW : public EVENT_HANDLER {
 public:
  struct SEEN {
    uint32_t code;
    intptr_t value;
    EVENT_HANDLER* receiver;
  };
  int32_t HandleEvent(WIDGET_EVENT* event) override {
    seen.push_back(SEEN{event->code, event->value, event->receiver});
    // Copied while the event lasts, as a view does.
    if (event->code == WORLD_DATA::kEventRecord && event->value != 0)
      records.push_back(*reinterpret_cast<const REGION_RECORD*>(event->value));
    return 0;
  }
  std::vector<SEEN> seen;
  std::vector<REGION_RECORD> records;
};

MESSAGE& Record(MESSAGE& m, uint32_t region, uint32_t camp, uint8_t corporation, const std::string& owner,
                uint8_t locked) {
  return m.U32(region).U32(camp).U32(30).U8(corporation).Str(owner).U8(locked);
}

std::string RegionReply(uint8_t type, const std::vector<uint32_t>& regions) {
  MESSAGE m(type);
  m.U16(static_cast<uint16_t>(regions.size()));
  for (uint32_t r : regions) Record(m, r, r + 7, 1, "own" + std::to_string(r), 1);
  return m;
}

std::string Summaries(const std::vector<std::pair<uint16_t, std::vector<float>>>& sectors, uint8_t flag = 1) {
  MESSAGE m(88);
  m.U16(static_cast<uint16_t>(sectors.size()));
  for (const auto& [sector, shares] : sectors) {
    m.U16(sector);
    for (float f : shares) m.F32(f);
    m.U8(flag);
  }
  return m;
}

std::vector<float> Shares(int sector, int block) {
  float out[5] = {-1, -1, -1, -1, -1};
  WORLD_DATA::GetRegionInfo(sector, block, out);
  return std::vector<float>(out, out + 5);
}

class WorldDataTest : public link_test::ServerLinkTest {
 protected:
  void SetUp() override {
    ServerLinkTest::SetUp();
    // No records, summaries or details, nothing waiting, nothing answered.
    WORLD_DATA::Reset();
    WORLD_DATA::Init();
  }
  void TearDown() override {
    WORLD_DATA::Release();
    ServerLinkTest::TearDown();
  }

  // Logs in to the scripted manager, which takes the two log-in messages.
  void LogIn(GamePeer& peer) {
    ASSERT_TRUE(peer.Up());
    SIMULATION::manager_addresses = {platform::ipv4_address(0x7F000001, peer.manager_port)};
    ASSERT_EQ(KV_Login(), 0);
    ASSERT_TRUE(peer.Accept("manager"));
    ASSERT_FALSE(peer.Expect("manager").empty());
    ASSERT_FALSE(peer.Expect("manager").empty());
  }
  // The reply 85 that the scripted manager sends, once the client has read it.
  void Answer(GamePeer& peer, const std::vector<uint32_t>& regions, const VIEW& view, size_t events) {
    ASSERT_TRUE(peer.SendMessage("manager", RegionReply(85, regions)));
    ASSERT_TRUE(PumpUntil([&] { return view.seen.size() == events; }));
  }
};

TEST_F(WorldDataTest, RequestsReachTheManagerAsTheirBytes) {
  GamePeer peer;
  LogIn(peer);
  VIEW view;
  WORLD_DATA::RequestRegion(0x01020304, &view, true);
  EXPECT_EQ(peer.Expect("manager"), std::string("\x55\x01\x02\x03\x04", 5));
  WORLD_DATA::RequestAll();
  EXPECT_EQ(peer.Expect("manager"), std::string("\x58", 1));
  WORLD_DATA::RequestDetail(3, 7);
  EXPECT_EQ(peer.Expect("manager"), std::string("\x59\x00\x03\x00\x07", 5));
  EXPECT_TRUE(peer.Quiet("manager", 100)) << peer.last;
}

TEST_F(WorldDataTest, TheLastAnsweredRegionIsSkippedUnlessForcedAndIsWhatRequestCurrentAsksFor) {
  GamePeer peer;
  LogIn(peer);
  VIEW first, second;
  WORLD_DATA::RequestCurrent();
  EXPECT_TRUE(peer.Quiet("manager", 100)) << "nothing has been answered yet";

  const uint32_t region = 2 * 2500 + 3 * 100 + 4;  // 5304, sector 2
  WORLD_DATA::RequestRegion(region, &first, false);
  EXPECT_EQ(peer.Expect("manager"), std::string(MESSAGE(85).U32(region)));
  Manager(RegionReply(20, {region, 8888}));  // read and dropped: the request still waits
  ASSERT_NO_FATAL_FAILURE(Answer(peer, {region}, first, 1));
  EXPECT_EQ(first.seen[0].code, WORLD_DATA::kEventRegionList);
  EXPECT_EQ(first.seen[0].value, static_cast<intptr_t>(region)) << "the value is the region number asked for";
  EXPECT_EQ(first.seen[0].receiver, &first);

  // A repeat of the answered region: nothing is sent and the target stays.
  WORLD_DATA::RequestRegion(region, &second, false);
  EXPECT_TRUE(peer.Quiet("manager", 100)) << peer.last;
  // Another region of the same sector is no repeat.
  WORLD_DATA::RequestRegion(region + 1, &first, false);
  EXPECT_EQ(peer.Expect("manager"), std::string(MESSAGE(85).U32(region + 1)));
  ASSERT_NO_FATAL_FAILURE(Answer(peer, {region + 1}, first, 2));
  EXPECT_EQ(first.seen[1].value, static_cast<intptr_t>(region + 1));
  EXPECT_TRUE(second.seen.empty());

  // RequestCurrent asks for the answered region itself and changes neither the target nor what
  // is waiting; a forced request always goes.
  WORLD_DATA::RequestCurrent();
  EXPECT_EQ(peer.Expect("manager"), std::string(MESSAGE(85).U32(region + 1)));
  WORLD_DATA::RequestRegion(region + 1, &second, true);
  EXPECT_EQ(peer.Expect("manager"), std::string(MESSAGE(85).U32(region + 1)));
  ASSERT_NO_FATAL_FAILURE(Answer(peer, {region + 1}, second, 1));
  EXPECT_EQ(first.seen.size(), 2u);

  // A view that asks for another region while it is told of an answer keeps that request waiting.
  struct ASKING_VIEW : VIEW {
    int32_t HandleEvent(WIDGET_EVENT* event) override {
      VIEW::HandleEvent(event);
      if (seen.size() == 1) WORLD_DATA::RequestRegion(9001, this, false);
      return 0;
    }
  } asking;
  WORLD_DATA::RequestRegion(9000, &asking, false);
  EXPECT_EQ(peer.Expect("manager"), std::string(MESSAGE(85).U32(9000)));
  ASSERT_NO_FATAL_FAILURE(Answer(peer, {9000}, asking, 1));
  EXPECT_EQ(peer.Expect("manager"), std::string(MESSAGE(85).U32(9001)));
  ASSERT_NO_FATAL_FAILURE(Answer(peer, {9001}, asking, 2));
  EXPECT_EQ(asking.seen[1].value, 9001);
}

TEST_F(WorldDataTest, Reply85ReplacesEveryRecordAndAnswersWhatWasWaiting) {
  VIEW view;
  WORLD_DATA::NotifyRecord(0, &view);
  Manager(RegionReply(85, {5301, 5302, 9999 * 2500 + 101}));
  ASSERT_FALSE(view.seen.empty());
  EXPECT_EQ(view.seen.back().value, 0) << "a reply with nothing waiting answers 0";
  EXPECT_EQ(WORLD_DATA::RecordState(9999 * 2500 + 101), 1);

  MESSAGE m(85);
  m.U16(2);
  Record(m, 5301, 11, 2, "ann", 1);
  Record(m, 5301, 12, 3, "bob", 0);
  Manager(m);
  EXPECT_EQ(WORLD_DATA::RecordState(5302), 0) << "records not in the reply are gone";
  EXPECT_EQ(WORLD_DATA::RecordState(9999 * 2500 + 101), 0) << "also those of other sectors";
  WORLD_DATA::NotifyRecord(5301, &view);
  ASSERT_EQ(view.records.size(), 1u);
  EXPECT_EQ(view.records[0].owner, "bob") << "a number given twice keeps the later record";
  EXPECT_EQ(view.records[0].camp_number, 12u);
  ASSERT_FALSE(view.seen.empty());
  EXPECT_EQ(view.seen.back().code, WORLD_DATA::kEventRecord);

  // A reply cut short changes nothing.
  Manager(MESSAGE(85).U16(1).U32(5301));
  EXPECT_EQ(WORLD_DATA::RecordState(5301), 3);
  // Reply 20 is read and dropped: the records stay. Without a link a request neither goes nor
  // waits.
  WORLD_DATA::RequestRegion(7777, &view, true);
  Manager(RegionReply(20, {5302, 8888}));
  EXPECT_EQ(WORLD_DATA::RecordState(5302), 0);
  EXPECT_EQ(WORLD_DATA::RecordState(5301), 3);
  const size_t events = view.seen.size();
  Manager(RegionReply(85, {}));
  ASSERT_EQ(view.seen.size(), events + 1);
  EXPECT_EQ(view.seen.back().value, 0);
}

TEST_F(WorldDataTest, SummariesAndDetailsMergeAndGiveTheSharesVisitorFirst) {
  Manager(Summaries({{2, {10, 20, 30, 15, 25}}, {3, {1, 2, 3, 4, 5}}}));
  Manager(Summaries({{4, {0, 0, 0, 0, 100}}}, 2));
  EXPECT_EQ(Shares(2, 0), (std::vector<float>{25, 10, 20, 30, 15}));
  EXPECT_EQ(Shares(3, 0), (std::vector<float>{5, 1, 2, 3, 4})) << "a later reply leaves other sectors";
  EXPECT_EQ(WORLD_DATA::RegionFlag(2), 1);
  EXPECT_EQ(WORLD_DATA::RegionFlag(4), 0) << "only the byte 1 sets the flag";
  EXPECT_EQ(WORLD_DATA::RegionFlag(5), 0);
  Manager(Summaries({{3, {9, 9, 9, 9, 9}}}, 0));
  EXPECT_EQ(Shares(3, 0), (std::vector<float>{9, 9, 9, 9, 9}));
  EXPECT_EQ(WORLD_DATA::RegionFlag(3), 0) << "an overwrite takes the flag too";

  Manager(MESSAGE(89).U16(1).U16(2).U16(3).U16(1).U16(2).U16(3).U16(4).U16(90));
  Manager(MESSAGE(89).U16(1).U16(7).U16(1).U16(40).U16(30).U16(20).U16(10).U16(0));
  EXPECT_EQ(WORLD_DATA::BlockKey(2, 3), 5301u);
  EXPECT_EQ(Shares(2, 3), (std::vector<float>{90, 1, 2, 3, 4}));
  EXPECT_EQ(Shares(7, 1), (std::vector<float>{0, 40, 30, 20, 10}));
  EXPECT_EQ(Shares(2, 0), (std::vector<float>{25, 10, 20, 30, 15})) << "block 0 reads the sector's summary";

  const std::vector<float> all_visitor{100, 0, 0, 0, 0};
  for (auto [sector, block] : {std::pair{2, 4}, {6, 0}, {-1, 0}, {2, -3}, {70000, 1}})
    EXPECT_EQ(Shares(sector, block), all_visitor) << sector << " " << block;

  // Sectors outside 1..400 and blocks outside 1..25 name nothing in the world and are not kept:
  // any sector and block the manager sends cannot grow the tables past the world's size.
  Manager(Summaries({{0, {1, 1, 1, 1, 1}}, {401, {1, 1, 1, 1, 1}}, {65535, {1, 1, 1, 1, 1}}, {400, {5, 5, 5, 5, 5}}}));
  for (int sector : {0, 401, 65535}) EXPECT_EQ(WORLD_DATA::RegionFlag(static_cast<uint16_t>(sector)), 0) << sector;
  EXPECT_EQ(WORLD_DATA::RegionFlag(400), 1);
  MESSAGE outside(89);
  outside.U16(4);
  for (auto [sector, block] : {std::pair{401, 1}, {0, 1}, {5, 26}, {5, 0}})
    outside.U16(static_cast<uint16_t>(sector)).U16(static_cast<uint16_t>(block)).U16(7).U16(7).U16(7).U16(7).U16(7);
  Manager(outside);
  for (auto [sector, block] : {std::pair{401, 1}, {5, 26}}) EXPECT_EQ(Shares(sector, block), all_visitor);
  // Block 26 of sector 5 would have taken the key of sector 6's block 1.
  EXPECT_EQ(Shares(6, 1), all_visitor);
  EXPECT_EQ(Shares(0, 1), all_visitor);
  Manager(MESSAGE(89).U16(1).U16(400).U16(25).U16(1).U16(1).U16(1).U16(1).U16(96));
  EXPECT_EQ(Shares(400, 25), (std::vector<float>{96, 1, 1, 1, 1})) << "the last block of the world";

  // A count that the message cannot hold is refused whole.
  Manager(MESSAGE(89).U16(3).U16(2).U16(3).U16(5).U16(5).U16(5).U16(5).U16(5));
  EXPECT_EQ(Shares(2, 3), (std::vector<float>{90, 1, 2, 3, 4}));
}

TEST_F(WorldDataTest, RecordLookUpsFollowTheRecordsFields) {
  struct Case {
    const char* name;
    uint32_t camp;
    uint8_t corporation;
    uint8_t locked;
    bool empty;
    bool special;
  };
  const Case cases[] = {
      {"an ordinary locked camp", 1000000, 4, 1, false, false},
      {"a camp number above 1,000,000", 1000001, 0, 1, false, true},
      {"corporation 5", 12, 5, 0, true, true},
      {"corporation 7", 12, 7, 1, false, true},
      {"a locked byte of 2 is not locked", 12, 2, 2, true, false},
  };
  MESSAGE m(85);
  m.U16(static_cast<uint16_t>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i)
    Record(m, static_cast<uint32_t>(100 + i), cases[i].camp, cases[i].corporation, "x", cases[i].locked);
  Manager(m);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const uint32_t region = static_cast<uint32_t>(100 + i);
    EXPECT_EQ(WORLD_DATA::IsEmpty(region), cases[i].empty) << cases[i].name;
    EXPECT_EQ(WORLD_DATA::IsSpecial(region), cases[i].special) << cases[i].name;
    EXPECT_EQ(WORLD_DATA::RecordState(region), cases[i].corporation) << cases[i].name;
  }
  EXPECT_TRUE(WORLD_DATA::IsEmpty(99));
  EXPECT_FALSE(WORLD_DATA::IsSpecial(99));
  EXPECT_EQ(WORLD_DATA::RecordState(99), 0);
}

TEST_F(WorldDataTest, TheNotifierSendsToTheLastViewAndDropsWhatHasNoTarget) {
  VIEW view;
  WORLD_DATA::NotifyRecord(4242, &view);
  ASSERT_EQ(view.seen.size(), 1u);
  EXPECT_EQ(view.seen[0].code, WORLD_DATA::kEventRecord);
  EXPECT_EQ(view.seen[0].value, 0) << "an uncached number comes with no record";
  EXPECT_EQ(view.seen[0].receiver, &view);

  WORLD_DATA::NotifyRecord(4242, nullptr);  // no target: the event is dropped
  Manager(RegionReply(85, {4242}));
  EXPECT_EQ(view.seen.size(), 1u);

  // Without the notifier (the world-map view is gone) nothing is told, and nothing breaks.
  WORLD_DATA::Release();
  WORLD_DATA::NotifyRecord(4242, &view);
  Manager(RegionReply(85, {4242}));
  EXPECT_EQ(view.seen.size(), 1u);
  EXPECT_EQ(WORLD_DATA::RecordState(4242), 1) << "the tables are kept";
  WORLD_DATA::Init();
  EXPECT_EQ(WORLD_DATA::RecordState(4242), 0) << "a new view starts without region records";
}

}  // namespace
