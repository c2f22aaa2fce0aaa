// The comm panel of the game-play screen: a typed line becomes a script, a yell or the two parts
// of a chat message (bytes on the region and the manager link); the group menu and the group
// cycle; the MDN alert's 5-second spacing on an injected clock; the manager's member list (145)
// and member status (146); and the emergency teleport's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvan_client/comm_fixture.h"
#include "gui/buttons.h"
#include "gui/draw_port.h"
#include "gui/font.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/comm/chat_recipient_list.h"
#include "korvan_client/comm/gui_console.h"
#include "korvan_client/app/main_commands.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/ui/key_bindings.h"
#include "gui/key_chord.h"
#include "gui/key_map.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/app/main.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/tcl_interp.h"
#include "support/log_capture.h"

namespace {

using namespace comm_test;

const KV_OBJECT_ID kDee(OBJECT_TYPE_PLAYER, 9);
// Bob stands in the camp as a ghost of tag 1: his recipient key is the player id (0x11, 5).
const KV_OBJECT_ID kBobGhost(OBJECT_TYPE_GHOST, 5, 1);

class CommPanelTest : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    KV_InstallCommHooks();
    EnterScreen();
    panel_ = Game()->comm_panel;
    ChatPanel::seconds_clock = [this] { return seconds_; };
  }
  void Camp(const char* name, const KV_OBJECT_ID& id, uint8_t present) {
    panel_->AddEntry("Entire Camp", name, id, "", 0, false, 1, 1, present, 2);
  }
  // The player types the line after the prompt and presses Enter.
  void Type(const std::string& line) {
    const std::string prompt = panel_->GetInputLine()->GetPrompt();
    panel_->GetInputLine()->SetText((prompt + line).c_str(), -1);
    panel_->GetInputLine()->SendEvent(kEventVAL0, 0, kEventNotification);
  }
  // The main interpreter with the client's commands, the key actions and the shipped
  // configuration's scripts ("chat" among them), as at start-up; and its end.
  void StartMainInterpreter() {
    interp = tcl::CreateInterp();
    KV_RegisterMainCommands(interp);
    RegisterKeyActions();
    const std::string config = std::string(KORVAN_FIXTURES_DIR) + "/../../data/ecl/clientconfig.tcl";
    ASSERT_EQ(tcl::EvalFile(interp, config.c_str()), TCL_OK) << tcl::GetResult(interp);
  }
  void StopMainInterpreter() {
    DeleteKeyMap("custom");
    DeleteKeyMap("default");
    KEY_BINDINGS::ClearCommandTables();
    tcl::DeleteInterp(interp);
    interp = nullptr;
  }
  // A notification of one of the panel's widgets.
  static void Notify(WIDGET* widget, intptr_t value) { widget->SendEvent(kEventVAL0, value, kEventNotification); }
  void Clear() {
    link_->sent.clear();
    manager_->sent.clear();
  }
  std::string Shown() {
    std::string text;
    for (const std::string& run : TextsFrom(0)) text += run;
    return text;
  }

  ChatPanel* panel_ = nullptr;
  int64_t seconds_ = 1000;
};

TEST_F(CommPanelTest, TheConstructedPanelAsksForTheMemberListAndShowsTheCamp) {
  // 145 with the local player's id: length 7, type, word 0x0010, number 42.
  ASSERT_FALSE(manager_->sent.empty());
  EXPECT_EQ(manager_->sent.front(), (Bytes{0, 0, 0, 7, 145, 0x00, 0x10, 0, 0, 0, 42}));
  EXPECT_EQ(panel_->GetCurrentGroup(), 200);
  EXPECT_EQ(panel_->GetCurrentList(), panel_->FindList("Entire Camp"));
  EXPECT_EQ(panel_->GetMdnName(), "No MDN");
  EXPECT_EQ(panel_->GetInputLine()->GetText(), std::string("To |camp|: "));
  EXPECT_FALSE(panel_->GetTeleportButton()->IsEnabled());
}

TEST_F(CommPanelTest, AChatLineGoesToTheCampAndTheRemoteRecipientsAsTheirBytes) {
  struct Case {
    const char* name;
    std::vector<std::pair<KV_OBJECT_ID, uint8_t>> camp;  // the rows of "Entire Camp": id, present
    std::vector<KV_OBJECT_ID> chosen;
    Bytes region;
    Bytes manager;
  };
  // Both parts: u8 3, u8 n, "ann", id me (0x0010, 42), colour 2, explicit, "hi</i></b>" (10
  // bytes); the remote part has one zero byte before its ids.
  const Bytes head{3};
  const Case cases[] = {
      {"me, Ann in the camp, Bob's ghost and an absent Dee",
       {{kMe, 1}, {kAnn, 1}, {kBobGhost, 1}, {kDee, 0}},
       {},
       // n 2: Ann (0x0010, 3) then me (0x0010, 42), in id order.
       {0, 0, 0, 39, 3, 2, 0, 3, 'a', 'n', 'n', 0x00, 0x10, 0, 0, 0, 42, 2, 0, 0, 10, 'h', 'i', '<', '/', 'i', '>', '<',
        '/', 'b', '>', 0x00, 0x10, 0, 0, 0, 3, 0x00, 0x10, 0, 0, 0, 42},
       // n 1: Bob's key (0x0011, 5) is no id of the camp list, so he is reached through the manager.
       {0, 0, 0, 34, 3, 1, 0, 3, 'a', 'n', 'n', 0x00, 0x10, 0, 0, 0, 42, 2, 0, 0, 10, 'h', 'i', '<', '/', 'i', '>', '<',
        '/', 'b', '>', 0, 0x00, 0x11, 0, 0, 0, 5}},
      {"nobody present: the camp part carries the player alone",
       {{kMe, 1}, {kDee, 0}},
       {},
       {0, 0, 0, 33, 3, 1, 0, 3, 'a', 'n', 'n', 0x00, 0x10, 0, 0, 0, 42, 2, 0, 0, 10, 'h', 'i', '<', '/', 'i', '>', '<',
        '/', 'b', '>', 0x00, 0x10, 0, 0, 0, 42},
       {}},
      {"a chosen absent row counts as a choice and is not sent to",
       {{kMe, 1}, {kAnn, 1}, {kBobGhost, 1}, {kDee, 0}},
       {kAnn, kDee},
       {0, 0, 0, 39, 3, 2, 0, 3, 'a', 'n', 'n', 0x00, 0x10, 0, 0, 0, 42, 2, 1, 0, 10, 'h', 'i', '<', '/', 'i', '>', '<',
        '/', 'b', '>', 0x00, 0x10, 0, 0, 0, 3, 0x00, 0x10, 0, 0, 0, 42},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_->ClearList("Entire Camp");
    // The rows are named apart: the list keeps one row per name.
    int i = 0;
    for (const auto& [id, present] : c.camp) Camp(("p" + std::to_string(i++)).c_str(), id, present);
    for (ChatRecipientEntry* row : panel_->FindList("Entire Camp")->Entries())
      for (const KV_OBJECT_ID& chosen : c.chosen)
        if (row->GetId() == chosen) row->SetChosen(true);
    Clear();
    Type("hi");
    EXPECT_EQ(link_->sent, c.region.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.region});
    EXPECT_EQ(manager_->sent, c.manager.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.manager});
    EXPECT_EQ(panel_->GetInputLine()->GetText(), panel_->GetInputLine()->GetPrompt()) << "the line is reset";
  }

  // An empty line sends nothing; without the region link the remote part still goes.
  for (ChatRecipientEntry* row : panel_->FindList("Entire Camp")->Entries()) row->SetChosen(false);
  Clear();
  Type("");
  EXPECT_TRUE(link_->sent.empty());
  EXPECT_TRUE(manager_->sent.empty());
  SIMULATION::regionserver.Reset();
  Type("hi");
  EXPECT_EQ(manager_->sent.size(), 1u);
  SIMULATION::regionserver = link_;
}

TEST_F(CommPanelTest, AYellNamesItsTargetAndBadYellsAreLogged) {
  test_support::LogCapture log;
  // 165: "ann", id me, colour 2, target, text with the closing tags.
  const Bytes to_bob{0, 0, 0, 35, 165, 0, 3, 'a', 'n', 'n', 0x00, 0x10, 0, 0, 0, 42, 2, 0, 3, 'b', 'o', 'b', 0,
                     15, 'h', 'e', 'y', ' ', 'y', 'o', 'u', '<', '/', 'i', '>', '<', '/', 'b', '>'};
  Clear();
  Type("%yell bob hey you");
  Type("%me first %yell bob hey you");
  EXPECT_EQ(manager_->sent, (std::vector<Bytes>{to_bob, to_bob})) << "whatever precedes %yell is ignored";
  // Two spaces: an empty name, and the rest is the text.
  Clear();
  Type("%yell  hey");
  EXPECT_EQ(manager_->sent, (std::vector<Bytes>{{0, 0, 0, 28, 165, 0, 3, 'a', 'n', 'n', 0x00, 0x10, 0, 0, 0, 42, 2, 0,
                                                 0, 0, 11, 'h', 'e', 'y', '<', '/', 'i', '>', '<', '/', 'b', '>'}}));
  Clear();
  Type("%yell bob");
  Type("%shout bob hi");
  EXPECT_TRUE(manager_->sent.empty());
  EXPECT_TRUE(link_->sent.empty());
  EXPECT_TRUE(log.Contains("Chat error.2."));
  EXPECT_TRUE(log.Contains("Chat error.1."));
  EXPECT_EQ(panel_->GetInputLine()->GetText(), panel_->GetInputLine()->GetPrompt());
}

TEST_F(CommPanelTest, AnAtLineRunsAsAGlobalScriptAndSendsNothing) {
  interp = tcl::CreateInterp();
  Clear();
  Type("@proc p {} { set ::said [info level] }; p");
  ASSERT_EQ(tcl::GlobalEval(interp, "set ::said"), TCL_OK);
  EXPECT_STREQ(tcl::GetResult(interp), "1");
  Type("@");
  EXPECT_TRUE(link_->sent.empty());
  EXPECT_TRUE(manager_->sent.empty());
  tcl::DeleteInterp(interp);
  interp = nullptr;
}

// A key bound to a chat text (the player's own bind, with ISO 8859-1 letters and markup) runs the
// shipped scripts' "chat" in the main interpreter: the text goes to the current chat group as the
// same line typed and sent from the panel goes, byte for byte.
TEST_F(CommPanelTest, AKeyBoundToAChatTextSendsItAsTheChatLineWould) {
  ASSERT_NO_FATAL_FAILURE(StartMainInterpreter());
  Camp("me", kMe, 1);
  Camp("Ann", kAnn, 1);
  Camp("Bob", kBobGhost, 1);
  const std::string text = "<b>Gr\xFC\xDF" "e</b> \xE0\xE9 {x} [y]";
  ASSERT_EQ(tcl::GlobalEval(interp, "set t \"<b>Gr\\u00FC\\u00DFe</b> \\u00E0\\u00E9 {x} \\[y\\]\"; "
                                    "bind add custom Control-K SendBoundMessage $t"),
            TCL_OK);
  KEY_MAP* custom = FindKeyMap("custom");
  ASSERT_NE(custom, nullptr);
  ASSERT_STREQ(custom->LookupBoundText(ParseKeyChord("Control-K")), text.c_str());
  Clear();
  EXPECT_TRUE(custom->Dispatch(ParseKeyChord("Control-K"), Game()));
  const std::vector<Bytes> by_key_region = link_->sent, by_key_manager = manager_->sent;
  ASSERT_EQ(by_key_region.size(), 1u);
  EXPECT_EQ(by_key_region[0][4], 3) << "message 3";
  EXPECT_NE(std::string(by_key_region[0].begin(), by_key_region[0].end()).find(text + "</i></b>"), std::string::npos);
  Clear();
  Type(text);
  EXPECT_EQ(link_->sent, by_key_region);
  EXPECT_EQ(manager_->sent, by_key_manager);
  // The interface's requests to the script console are taken without an error.
  EXPECT_EQ(GuiConsoleMute(true, "Bob"), TCL_OK);
  EXPECT_EQ(GuiConsoleCommand("avatar info ann groups"), TCL_OK);
  StopMainInterpreter();
}

// A chat text the chat line would not hold is refused, and the log says why: longer than the
// line's 256 characters, a character outside ISO 8859-1 (U+0120 too, whose UTF-8 bytes would be
// two printable ISO 8859-1 characters), a control character. "bind" leaves the key unbound and
// "send_chat_line" sends nothing and fails with the reason; the longest text the line holds goes
// out from the key and from the command alike.
TEST_F(CommPanelTest, AChatTextTheChatLineWouldNotHoldIsNeitherBoundNorSent) {
  ASSERT_NO_FATAL_FAILURE(StartMainInterpreter());
  Camp("me", kMe, 1);
  const std::string longest(256, 'a');
  struct Case {
    const char* name;
    std::string text;  // as a Tcl string between double quotes
    const char* why;   // empty: the line holds it
  };
  const Case cases[] = {
      {"the longest", longest, ""},
      {"one character too long", longest + "a", "it is 257 characters long, and the chat line holds 256"},
      {"Zhe", "\\u0416uk", "it holds the character U+0416, outside ISO 8859-1, the chat line's letters"},
      {"G with a dot above", "a\\u0120b", "it holds the character U+0120, outside ISO 8859-1"},
      {"a tab", "a\\tb", "it holds the character U+0009, which the chat line does not take"},
      {"a C1 control", "a\\u0085b", "it holds the character U+0085, which the chat line does not take"},
  };
  const uint16_t key = ParseKeyChord("Control-K");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::LogCapture log;
    ASSERT_EQ(tcl::GlobalEval(interp, ("bind delete custom Control-K; set t \"" + c.text + "\"").c_str()), TCL_OK);
    ASSERT_EQ(tcl::GlobalEval(interp, "bind add custom Control-K SendBoundMessage $t"), TCL_OK)
        << "a refused text stops no script";
    KEY_MAP* custom = FindKeyMap("custom");
    ASSERT_NE(custom, nullptr);
    Clear();
    const int code = tcl::GlobalEval(interp, "send_chat_line $t");
    if (!*c.why) {
      ASSERT_STREQ(custom->LookupBoundText(key), longest.c_str());
      EXPECT_EQ(code, TCL_OK);
      EXPECT_TRUE(custom->Dispatch(key, Game()));
      ASSERT_EQ(link_->sent.size(), 2u) << "the command's and the key's";
      EXPECT_EQ(link_->sent[0], link_->sent[1]);
      EXPECT_NE(std::string(link_->sent[0].begin(), link_->sent[0].end()).find(longest + "</i></b>"),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(custom->LookupBoundText(key), nullptr) << "bound";
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_NE(std::string(tcl::GetResult(interp)).find(c.why), std::string::npos) << tcl::GetResult(interp);
    EXPECT_TRUE(log.Contains(std::string("BIND: the chat text of Control-K is not bound: ") + c.why));
    EXPECT_TRUE(log.Contains(std::string("CHAT: a chat text was not sent: ") + c.why));
    EXPECT_TRUE(link_->sent.empty());
    EXPECT_TRUE(manager_->sent.empty());
  }
  StopMainInterpreter();
}

// In the panel's 12-point face "Edit Camp Profile..." is 105 pixels wide, more than the menu's 94
// units: the menu widens so that every entry, drawn 4 units in, keeps 4 clear of its right bevel,
// and stays at x 10.
TEST_F(CommPanelTest, TheGroupMenuIsWideEnoughForItsLongestEntry) {
  FONT font("Arial", 12, kFontKindGdi);
  DRAW_PORT* canvas = panel_->GetCanvas();
  ASSERT_NE(canvas, nullptr);
  FONT* before = canvas->GetFont();
  canvas->SetFont(&font);
  panel_->RebuildCampList();
  const RECT menu = panel_->GetGroupMenu()->GetFrame();
  canvas->SetFont(before);
  EXPECT_EQ(menu.x, 10);
  for (const char* entry : {"Entire Camp", "MDN Members", "Recent List", "Edit Camp Profile...", "Edit Buddy List..."})
    EXPECT_LE(font.GetTextWidth(entry, -1, 0) + 8, menu.width) << entry;
  EXPECT_GE(menu.width, 94);
}

TEST_F(CommPanelTest, TheGroupMenuShowsItsListsAndTheBlankRowShowsTheBuddies) {
  KorvanGuiList* menu = panel_->GetGroupMenu();
  ASSERT_EQ(menu->GetCount(), 9);
  Notify(menu, 201);
  EXPECT_EQ(panel_->GetCurrentGroup(), 201);
  EXPECT_EQ(panel_->GetInputLine()->GetText(), std::string("To |MDN|: "));
  EXPECT_TRUE(panel_->FindList("MDN Members")->IsVisible());
  EXPECT_FALSE(panel_->FindList("Entire Camp")->IsVisible());
  // The same group again changes nothing, not even the caption.
  panel_->SetCaption("kept: ");
  Notify(menu, 201);
  EXPECT_EQ(panel_->GetCaption(), "kept: ");

  // The blank row: the buddy list, group 208, the caption as it was, the label "none".
  Notify(menu, 208);
  EXPECT_EQ(panel_->GetCurrentGroup(), 208);
  EXPECT_EQ(panel_->GetCurrentList(), panel_->FindList("Buddy List"));
  EXPECT_TRUE(panel_->FindList("Buddy List")->IsVisible());
  EXPECT_EQ(panel_->GetCaption(), "kept: ");
  EXPECT_EQ(panel_->GetGroupLabel(), "none");
  // The cycle goes from 208 and from 204 to 200.
  panel_->CycleChatGroup();
  EXPECT_EQ(panel_->GetCurrentGroup(), 200);
  EXPECT_EQ(panel_->GetInputLine()->GetText(), std::string("To |camp|: "));
  for (const char* label : {"|MDN|", "|Shout|", "|UN Support Service|", "|Recent Chatters|"}) {
    panel_->CycleChatGroup();
    EXPECT_EQ(panel_->GetGroupLabel(), label);
  }
  panel_->CycleChatGroup();
  EXPECT_EQ(panel_->GetCurrentGroup(), 200);

  // The editors' rows open their dialogs and leave the group.
  Notify(menu, 205);
  Notify(menu, 207);
  EXPECT_TRUE(Game()->dialog_slots.IsOpen(3));
  EXPECT_TRUE(Game()->dialog_slots.IsOpen(2));
  Notify(menu, 206);
  EXPECT_TRUE(Game()->dialog_slots.IsOpen(1));
  EXPECT_EQ(panel_->GetCurrentGroup(), 200);
}

// A received message after its type byte.
PACKET CommPanelPacket(const Bytes& bytes) {
  PACKET packet;
  for (uint8_t b : bytes) packet.PutByte(b);
  packet.FinishMessage();
  packet.SetCursor(0);
  return packet;
}

TEST_F(CommPanelTest, TheMdnAlertIsSentAtMostOnceInFiveSeconds) {
  panel_->AddEntry("MDN Members", "me", kMe, "", 4, false, 0, 1, 1, 2);
  // 137: "me", id me, region 300.
  const Bytes alert{0, 0, 0, 15, 137, 0, 2, 'm', 'e', 0x00, 0x10, 0, 0, 0, 42, 0, 0, 0x01, 0x2C};
  Clear();
  Notify(panel_->GetAlertButton(), 1);
  seconds_ += 4;
  Notify(panel_->GetAlertButton(), 1);
  EXPECT_EQ(manager_->sent, std::vector<Bytes>{alert}) << "4 seconds later: refused";
  EXPECT_NE(Shown().find("MDN already alerted, please standby."), std::string::npos);
  seconds_ += 1;
  Notify(panel_->GetAlertButton(), 1);
  EXPECT_EQ(manager_->sent, (std::vector<Bytes>{alert, alert})) << "5 seconds after the first: sent";
  EXPECT_NE(Shown().find("Defense network alerted for camp(300)."), std::string::npos);

  // A join request (250) is no membership.
  panel_->ClearList("MDN Members");
  panel_->AddEntry("MDN Members", "me", kMe, "", 250, false, 0, 1, 1, 2);
  Clear();
  seconds_ += 10;
  Notify(panel_->GetAlertButton(), 1);
  EXPECT_TRUE(manager_->sent.empty());
  EXPECT_NE(Shown().find("You don't belong to a MDN!"), std::string::npos);

  // The manager's answers, through the comm hooks.
  for (uint8_t result : {0, 1, 7}) {
    PACKET reply = CommPanelPacket({result});
    SimulationHooks().comm->OnMdnAlertReply(reply);
  }
  const std::string shown = Shown();
  EXPECT_NE(shown.find("Alert MDN failed!."), std::string::npos);
  EXPECT_NE(shown.find("No Response."), std::string::npos);
}

std::vector<std::string> Rows(ChatRecipientList* list) {
  std::vector<std::string> rows;
  for (const ChatRecipientEntry* e : list->Entries())
    rows.push_back(e->GetName() + "/" + std::to_string(e->GetStatus()) + "/" + std::to_string(e->IsPresent()));
  return rows;
}

TEST_F(CommPanelTest, TheMemberListReplyFillsTheMdnMembers) {
  ChatRecipientList* members = panel_->FindList("MDN Members");
  // Full flag 0 with a count of 3: one record, a rejected request.
  PACKET single = CommPanelPacket({3, 0, 0, 5, 'W', 'o', 'l', 'f', 's', 0, 5, 'W', 'o', 'l', 'f', 's', 251});
  Game()->OnMdnRoster(single);
  EXPECT_EQ(panel_->GetMdnName(), "Wolfs");
  EXPECT_EQ(Rows(members), std::vector<std::string>{"Wolfs [X]/251/0"});

  // The full list: the rejected one dropped, a request marked, the online ones first.
  PACKET full = CommPanelPacket({4, 1, 0, 4, 'P', 'a', 'c', 'k',                        //
                        0x00, 0x10, 0, 0, 0, 3, 0, 3, 'a', 'n', 'n', 4, 0,      // offline
                        0x00, 0x10, 0, 0, 0, 42, 0, 2, 'm', 'e', 1, 1,          // online
                        0x00, 0x10, 0, 0, 0, 9, 0, 3, 'd', 'e', 'e', 251, 1,    // rejected
                        0x00, 0x10, 0, 0, 0, 7, 0, 3, 'c', 'y', 'd', 250, 1});  // a request
  Game()->OnMdnRoster(full);
  EXPECT_EQ(panel_->GetMdnName(), "Pack");
  EXPECT_EQ(Rows(members), (std::vector<std::string>{"me/1/1", "cyd [?]/250/1", "ann/4/0"}));
  EXPECT_EQ(panel_->IsKnownSender(kAnn), true);

  // 146: Ann comes online and moves up with the present ones.
  PACKET status = CommPanelPacket({0x00, 0x10, 0, 0, 0, 3, 1});
  SimulationHooks().comm->OnMdnMemberStatus(status);
  EXPECT_EQ(Rows(members), (std::vector<std::string>{"me/1/1", "cyd [?]/250/1", "ann/4/1"}));

  // A short reply changes nothing it did not read.
  PACKET short_reply = CommPanelPacket({2});
  Game()->OnMdnRoster(short_reply);
  EXPECT_EQ(Rows(members).size(), 3u);
}

TEST_F(CommPanelTest, AMutedSenderIsFoundInTheListsInTheirOrder) {
  panel_->AddEntry("Recent List", "ann", kAnn, "", 0, true, 1, 0, 1, 2);
  EXPECT_TRUE(panel_->IsMuted(kAnn));
  // An unmuted row of the same id in a list searched earlier does not unmute him.
  panel_->AddEntry("Buddy List", "ann", kAnn, "", 0, false, 1, 0, 1, 2);
  EXPECT_TRUE(panel_->IsMuted(kAnn));
  EXPECT_FALSE(panel_->IsMuted(kDee));
  EXPECT_TRUE(SimulationHooks().comm->ChatPanelExists());
  EXPECT_TRUE(SimulationHooks().comm->IsMuted((uint64_t{0x10} << 32) | 3));
}

// The status line's camp figure: in his own camp the panel watches the camp and takes its stored
// transium at once and then at most once a second, as the camp notifies; in another's camp it
// watches nothing; when that camp becomes his, it watches it and takes its transium at once.
TEST_F(CommPanelTest, InTheOwnCampThePanelTakesTheCampsTransiumAtMostOnceASecond) {
  region_->owner_id = kMe;
  region_->stored_transium = 100;
  panel_->OnRegionEntered();
  EXPECT_FALSE(panel_->InForeignCamp());
  EXPECT_EQ(panel_->GetCampTransium(), 100u);
  region_->stored_transium = 250;
  region_->Notify();
  EXPECT_EQ(panel_->GetCampTransium(), 100u) << "the same second";
  ++seconds_;
  region_->Notify();
  EXPECT_EQ(panel_->GetCampTransium(), 250u);

  region_->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  panel_->OnRegionEntered();
  EXPECT_TRUE(panel_->InForeignCamp());
  region_->stored_transium = 400;
  ++seconds_;
  region_->Notify();
  EXPECT_EQ(panel_->GetCampTransium(), 250u) << "another's camp is not watched";

  region_->owner_id = kMe;
  ++seconds_;
  panel_->OnRegionOwnerChanged();
  EXPECT_FALSE(panel_->InForeignCamp());
  EXPECT_EQ(panel_->GetCampTransium(), 400u);
}

// The camp's rows of the players present at arrival carry ghost ids (type 12), the chat lines the
// players' own ids (type 1): a mute holds for the player whichever form either carries, and for
// no one else (another number, another tag, another type).
TEST_F(CommPanelTest, AMuteHoldsForThePlayerWhicheverIdHisRowCarries) {
  const KV_OBJECT_ID bob(OBJECT_TYPE_PLAYER, 43, 2), bob_ghost(OBJECT_TYPE_GHOST, 43, 2);
  panel_->AddEntry("Entire Camp", "bob", bob_ghost, "", 0, true, 1, 0, 1, 2);
  EXPECT_TRUE(panel_->IsMuted(bob));
  EXPECT_TRUE(panel_->IsMuted(bob_ghost));
  EXPECT_FALSE(panel_->IsMuted(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 43, 3)));
  EXPECT_FALSE(panel_->IsMuted(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 44, 2)));
  EXPECT_FALSE(panel_->IsMuted(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 43, 2)));
  // A row made with the player's id mutes his ghost's id as well.
  panel_->AddEntry("Recent List", "cy", KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 50), "", 0, true, 1, 0, 1, 2);
  EXPECT_TRUE(panel_->IsMuted(KV_OBJECT_ID(OBJECT_TYPE_GHOST, 50)));
}

TEST_F(CommPanelTest, TheEmergencyTeleportWorksOnlyAtThePerimeter) {
  player_->_home_region = Region(77);
  region_->owner_id = KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 99);
  // The key does nothing while the Teleport Back button is disabled.
  SIMULATION::last_teleport_request = SIMULATION::TELEPORT_REQUEST{};
  panel_->EmergencyTeleport();
  EXPECT_EQ(SIMULATION::last_teleport_request.region, 0u);

  panel_->ShowTeleportAlert(true);
  EXPECT_TRUE(panel_->GetTeleportButton()->IsEnabled());
  player_->position = VECTOR4D{100, 100, 0, 1};
  panel_->EmergencyTeleport();
  EXPECT_NE(Shown().find("Corporate emergency teleport system can only be activated at region perimeter."),
            std::string::npos);
  EXPECT_EQ(SIMULATION::last_teleport_request.region, 0u);

  player_->position = VECTOR4D{4100, 0, 0, 1};
  Notify(panel_->GetTeleportButton(), 1);
  EXPECT_EQ(SIMULATION::last_teleport_request.region, 77u);
  EXPECT_EQ(SIMULATION::last_teleport_request.kind, 2) << "the player's corporation";
  EXPECT_EQ(SIMULATION::last_teleport_request.emergency, 0);

  // In his own camp with a nerve center and a transport matrix he is told to use them.
  region_->owner_id = kMe;
  region_->nerve_center = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 500));
  region_->transport_matrix = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 501));
  SIMULATION::last_teleport_request = SIMULATION::TELEPORT_REQUEST{};
  panel_->EmergencyTeleport();
  EXPECT_NE(Shown().find("Corporate emergency teleport is disabled.  Use your nerve center for teleport."),
            std::string::npos);
  EXPECT_EQ(SIMULATION::last_teleport_request.region, 0u);
  // Without the transport matrix the teleport goes, as an emergency.
  region_->transport_matrix = nullptr;
  panel_->EmergencyTeleport();
  EXPECT_EQ(SIMULATION::last_teleport_request.region, 77u);
  EXPECT_EQ(SIMULATION::last_teleport_request.emergency, 1);
  // The requests started the teleport countdown; later tests start without one.
  SIMULATION::teleport_countdown = -1.0f;
  SIMULATION::last_teleport_request = SIMULATION::TELEPORT_REQUEST{};
}

}  // namespace
