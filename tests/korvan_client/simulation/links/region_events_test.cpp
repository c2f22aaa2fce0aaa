// Chat lines on both links and the region's events, in the scripted camp: who is shown, who goes
// on "Recent List", which alerts sound, the presence notices, the camp's name, its opening and
// conquest, and what a short message leaves alone.
#include "korvan_shared/building.h"
#include "korvan_client/scripted_camp.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;

const KV_OBJECT_ID kRegionEventsOtherAsPlayer(OBJECT_TYPE_PLAYER, 78, 2);
const KV_OBJECT_ID kServerPlayer(OBJECT_TYPE_PLAYER, 1, 0);
const KV_OBJECT_ID kMutedPlayer(OBJECT_TYPE_PLAYER, 79, 2);
const WIRE_ID kBuildingWire{OBJECT_TYPE_BUILDING, 300};

class RegionEventsTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    // The camp has a built building of the local player's.
    TREE tree;
    tree.region.objects.push_back(kBuildingWire);
    test_support::BUILDING_DATA building;
    building.base.container = kRegionWire;
    building.base.owner = kPlayerWire;
    tree.first.push_back({kBuildingWire, building.Bytes()});
    Arrive(tree);
    hooks_.game_play = true;
    hooks_.game_play_current = true;
    hooks_.chat_panel = true;
  }
  static std::string Chat(const std::string& sender, const KV_OBJECT_ID& id, const std::string& text) {
    return MESSAGE(3).Str(sender).Id(id).U8(2).U8(1).Str(text);
  }
  KV_BUILDING* Building() const { return ObjectOf<KV_BUILDING>(Id(kBuildingWire)); }
};

// A player's chat text as the message window gets it: its bold and italic switches and the four
// entities the window reads stay markup; its font tags go; every other '<' and '&' is the
// player's own letter, written so that the window shows it; a style the text leaves on is turned
// off at its end.
TEST_F(RegionEventsTest, AChatTextKeepsItsBoldAndItalicAndShowsItsOtherLetters) {
  const struct {
    const char* sent;
    const char* shown;
  } cases[] = {
      {"<b>bold</b> <i>x</i> &amp;</i></b>", "<b>bold</b> <i>x</i> &amp;"},
      {"<B>up</B> <em>e</em> <strong class=a>s</strong>", "<b>up</b> <em>e</em> <strong>s</strong>"},
      {"<b>left on</i></b>", "<b>left on</i></b>"},
      {"<b>no tail", "<b>no tail</i></b>"},
      {"<i>open", "<i>open</i></b>"},
      {"I <3 you, a<b", "I &lt;3 you, a&lt;b"},
      {"AT&T &nbsp; &lt;b&gt; &quot;", "AT&amp;T &amp;nbsp; &lt;b&gt; &quot;"},
      {"<font color=#ff0000>red</font></font> <big>x</big> <img src=y>", "red &lt;big&gt;x&lt;/big&gt; &lt;img src=y&gt;"},
      {"a > b \"q\"", "a &gt; b &quot;q&quot;"},
  };
  for (const auto& c : cases) {
    hooks_.calls.clear();
    Region(Chat("cy", kRegionEventsOtherAsPlayer, c.sent));
    EXPECT_EQ(Count(std::string("PrintChatLine 2 cy ") + c.shown + " *"), 1) << c.sent << "\n" << testing::PrintToString(hooks_.calls);
  }
}

TEST_F(RegionEventsTest, ChatLinesAreShownListedAndSoundedByTheRulesOfTheirLink) {
  hooks_.muted = {(uint64_t{0x12} << 32) | 79};
  struct Case {
    const char* name;
    bool manager;
    std::string message;
    std::vector<std::string> calls;  // the calls that show, list and sound, in order
  };
  const std::string bob = std::to_string((uint64_t{0x12} << 32) | 78);
  const Case cases[] = {
      {"a muted player in the camp is not shown", false, Chat("bob", kMutedPlayer, "hi</i></b>"), {}},
      {"a muted player through the manager is not", true, Chat("bob", kMutedPlayer, "hi</i></b>"), {}},
      {"a text of exactly ALERT through the manager is shown but not listed", true,
       Chat("cy", kRegionEventsOtherAsPlayer, "ALERT"), {"PrintChatLine 2 cy ALERT *"}},
      {"a longer text that begins with ALERT is listed", true, Chat("cy", kRegionEventsOtherAsPlayer, "ALERT now"),
       {"PrintChatLine 2 cy ALERT now *", "ShowChatToGroup Recent List cy " + bob}},
      {"another case of the word is not the alert text", true, Chat("cy", kRegionEventsOtherAsPlayer, "Alert"),
       {"PrintChatLine 2 cy Alert *", "ShowChatToGroup Recent List cy " + bob}},
      {"on the region link a text of exactly ALERT is listed", false, Chat("cy", kRegionEventsOtherAsPlayer, "ALERT"),
       {"PrintChatLine 2 cy ALERT *", "ShowChatToGroup Recent List cy " + bob}},
      {"a sender named ALERT is an ordinary sender", true, Chat("ALERT", kRegionEventsOtherAsPlayer, "raid"),
       {"PrintChatLine 2 ALERT raid *", "ShowChatToGroup Recent List ALERT " + bob}},
      {"a lower-case alert of the game, region", false, Chat("", KV_OBJECT_ID(), "alert: attack"),
       {"PrintChatLine 2  alert: attack *", "PlayVoiceOver comp_33 3"}},
      {"a lower-case alert of the game, manager", true, Chat("", KV_OBJECT_ID(), "alert: attack"),
       {"PrintChatLine 2  alert: attack *", "PlayVoiceOver comp_33 3"}},
      {"the local player's own alert is silent", false, Chat("ann", kPlayer, "alert"),
       {"PrintChatLine 2 ann alert *"}},
      {"the server's player's alert", false, Chat("srv", kServerPlayer, "Alert!"),
       {"PrintChatLine 2 srv Alert! *", "ShowChatToGroup Recent List srv " + std::to_string((uint64_t{0x10} << 32) | 1),
        "PlayEffect 80"}},
      // The text's font tags go (the line keeps the sender's colour); the sender's name goes on as
      // the server sent it, and the message window shows it as text.
      {"a font tag goes", false, Chat("<b>x</b>", kRegionEventsOtherAsPlayer, "<font color =#ff0000>red</i></b>"),
       {"PrintChatLine 2 <b>x</b> red *", "ShowChatToGroup Recent List <b>x</b> " + bob}},
  };
  for (const Case& c : cases) {
    hooks_.calls.clear();
    if (c.manager) {
      Manager(c.message);
    } else {
      Region(c.message);
    }
    std::vector<std::string> made;
    for (const std::string& call : hooks_.calls)
      if (call.rfind("Print", 0) == 0 || call.rfind("ShowChat", 0) == 0 || call.rfind("Play", 0) == 0)
        made.push_back(call);
    EXPECT_EQ(made, c.calls) << c.name;
  }

  // A muted sender's alert still sounds.
  hooks_.muted.insert((uint64_t{0x10} << 32) | 1);
  hooks_.calls.clear();
  Manager(Chat("srv", kServerPlayer, "alert"));
  EXPECT_EQ(Count("PrintChatLine 2 srv alert *"), 0);
  EXPECT_EQ(Count("PlayEffect 80"), 1);

  // Without the game-play screen nothing is shown or sounded; without the comm panel the manager
  // shows only the game's own lines.
  hooks_.game_play = false;
  hooks_.calls.clear();
  Region(Chat("", KV_OBJECT_ID(), "ALERT"));
  Manager(Chat("", KV_OBJECT_ID(), "ALERT"));
  EXPECT_EQ(Count("PlayVoiceOver comp_33 3") + Count("PrintChatLine 2  ALERT *"), 0);
  hooks_.game_play = true;
  hooks_.chat_panel = false;
  hooks_.calls.clear();
  Manager(Chat("cy", kRegionEventsOtherAsPlayer, "hello"));
  Manager(Chat("", KV_OBJECT_ID(), "news"));
  EXPECT_EQ(Count("PrintChatLine 2 cy hello *"), 0);
  EXPECT_EQ(Count("PrintChatLine 2  news *"), 1);
}

TEST_F(RegionEventsTest, PresenceNoticesNeedTheCurrentGamePlayScreen) {
  Region(MESSAGE(15).Str("dan"));
  Region(MESSAGE(16).Str("<i>eve</i>"));
  EXPECT_EQ(Count("PrintPresenceNotice dan is here."), 1);
  EXPECT_EQ(Count("PrintPresenceNotice <i>eve</i> has been nixed."), 1) << "the message window shows the name as text";
  hooks_.game_play_current = false;
  hooks_.calls.clear();
  Region(MESSAGE(15).Str("dan"));
  EXPECT_EQ(Count("PrintPresenceNotice dan is here."), 0);
}

TEST_F(RegionEventsTest, TheCampsNameComesFromTheServer) {
  Region(MESSAGE(87).Str("Fort Ann"));
  EXPECT_EQ(CurrentRegion()->name, "Fort Ann");
  EXPECT_EQ(LogLines("KORVAN_MESSAGE_TYPE_REGION_NAME").size(), 1u);
}

TEST_F(RegionEventsTest, AnOpenedCampLosesItsOperatorsLockAndBuildings) {
  for (uint8_t kind_before : {uint8_t{1}, uint8_t{6}}) {
    CurrentRegion()->corporation = kind_before;
    CurrentRegion()->camp_locked = 1;
    CurrentRegion()->co_owner_present = 1;
    Building()->_Corporation = 1;
    Building()->changed = 0;
    hooks_.calls.clear();
    Region(MESSAGE(97).U8(1));
    EXPECT_EQ(Count("PrintGameMessage 0 The region is now open to be conquered!\n"), kind_before == 6 ? 0 : 1);
    EXPECT_EQ(CurrentRegion()->corporation, 6);
    EXPECT_TRUE(CurrentRegion()->open_for_conquest);
    EXPECT_EQ(CurrentRegion()->owner_id, KV_OBJECT_ID(0, 0, 0));
    EXPECT_TRUE(CurrentRegion()->co_owner_id.IsEmpty());
    EXPECT_FALSE(CurrentRegion()->co_owner_present);
    EXPECT_FALSE(CurrentRegion()->camp_locked);
    EXPECT_EQ(Building()->GetOwnerId(), KV_OBJECT_ID(0, 0, 0));
    EXPECT_EQ(Building()->_Corporation, 6);
    EXPECT_TRUE(Building()->changed);
  }
}

TEST_F(RegionEventsTest, AConquestChangesTheLocalPlayersDeedAndNewbieFlagOnlyWhenHeIsTheOwner) {
  // Another player conquers: the local newbie stays a newbie.
  ObjectOf<KV_GHOST>(kOtherGhost)->_Corporation = 3;
  Region(MESSAGE(97).U8(0).Id(kRegionEventsOtherAsPlayer));
  EXPECT_EQ(CurrentRegion()->owner_id, kOtherGhost);
  EXPECT_EQ(CurrentRegion()->corporation, 3);
  EXPECT_EQ(Building()->GetOwnerId(), kOtherGhost);
  EXPECT_EQ(Building()->_Corporation, 3);
  EXPECT_EQ(Count("PrintGameMessage 0 The region has been conquered by bob!\n"), 1);
  EXPECT_TRUE(Player()->_newbie);
  EXPECT_EQ(Count("OnRegionConquered"), 0);

  // Naming the current operator again changes nothing.
  hooks_.calls.clear();
  Region(MESSAGE(97).U8(0).Id(kRegionEventsOtherAsPlayer));
  EXPECT_TRUE(hooks_.calls.empty());

  // The local newbie conquers: defenses off. With a land deed: the deed goes, the camp is home.
  Region(MESSAGE(97).U8(0).Id(kPlayer));
  EXPECT_EQ(Count("OnRegionConquered"), 1);
  EXPECT_FALSE(Player()->_newbie);
  EXPECT_EQ(Count("PrintGameMessage 0 \n  Corporate defenses are now disabled.  Good luck!  \n"), 1);
  Region(MESSAGE(97).U8(0).Id(kRegionEventsOtherAsPlayer));
  Player()->_land_deed = 1;
  Player()->_home_region = KV_OBJECT_ID(OBJECT_TYPE_REGION, 9);
  Region(MESSAGE(97).U8(0).Id(kPlayer));
  EXPECT_FALSE(Player()->_land_deed);
  EXPECT_EQ(Player()->_home_region, Id(kRegionWire));

  // An owner who is no player, or is not here, is logged.
  Region(MESSAGE(97).U8(0).Id(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 5)));
  EXPECT_EQ(LogLines("ERROR! the new owner of this camp isn't a player!").size(), 1u);
  Region(MESSAGE(97).U8(0).Id(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 400)));
  EXPECT_EQ(LogLines("ERROR! the new owner of the camp is unresolved").size(), 2u);
}

TEST_F(RegionEventsTest, DefensesVisitorDollarsAndShortMessages) {
  Region(MESSAGE(160).U8(7));
  EXPECT_EQ(Count("OnCorporateDefenseExpired 7"), 1);
  Region(MESSAGE(170).U32(0xFFFFFF9C));
  EXPECT_EQ(Player()->_visitor_dollars, 100u) << "the amount's magnitude";
  Region(MESSAGE(170).U32(2500));
  EXPECT_EQ(Player()->_visitor_dollars, 2500u);

  struct Case {
    std::string whole;
    const char* logged;
  };
  const Case cases[] = {
      {Chat("bob", kRegionEventsOtherAsPlayer, "hi"), "CHAT"},
      {MESSAGE(15).Str("dan"), "PLAYER_HERE"},
      {MESSAGE(87).Str("Elsewhere"), "REGION_NAME"},
      {MESSAGE(97).U8(0).Id(kRegionEventsOtherAsPlayer), "REGION_OWNER"},
      {MESSAGE(160).U8(9), "DEFENSES_EXPIRED"},
      {MESSAGE(167).Id(kOtherGhost).U32(5), "OBJECT_VALUE"},
      {MESSAGE(170).U32(9), "SET_VISITOR_DOLLARS"},
  };
  for (const Case& c : cases) {
    hooks_.calls.clear();
    Region(c.whole.substr(0, c.whole.size() - 1));
    Manager(c.whole.substr(0, c.whole.size() - 1));
    EXPECT_EQ(Count("PrintChatLine 2 bob hi *") + Count("OnCorporateDefenseExpired 9") +
                  Count("PrintPresenceNotice dan is here."),
              0)
        << c.logged;
    EXPECT_FALSE(LogLines(std::string(c.logged) + ": the message ended early; ignored").empty()) << c.logged;
  }
  EXPECT_EQ(CurrentRegion()->name, "Camp");
  EXPECT_EQ(CurrentRegion()->owner_id, Id(kPlayerWire));
  EXPECT_EQ(Player()->_visitor_dollars, 2500u);
}

}  // namespace
