// The communication dialogs in the game-play screen's slots: the MDN window (its buttons by the
// player's rank, its requests as bytes, its local refusals, the promotion cost and the replies),
// the promotion dialog, the buddy list editor (search, the 20-buddy limit, the copy back to the
// comm panel) and the camp profile editor (Apply's messages, the home-region rules, no region).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "korvan_client/comm_fixture.h"
#include "gui/buttons.h"
#include "gui/font.h"
#include "gui/list_widget.h"
#include "korvan_client/comm/buddy_list_editor.h"
#include "korvan_client/comm/camp_profile_editor.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/comm/chat_recipient_list.h"
#include "korvan_client/comm/comm_dialog_parts.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/simulation/links/manager.h"
#include "korvan_client/comm/mdn_window.h"
#include "korvan_client/comm/member_list.h"
#include "korvan_client/comm/promote_dialog.h"
#include "shared_datatype/packet.h"

namespace {

using namespace comm_test;

// A received message after its type byte.
PACKET Packet(const Bytes& bytes) {
  PACKET packet;
  for (uint8_t b : bytes) packet.PutByte(b);
  packet.FinishMessage();
  packet.SetCursor(0);
  return packet;
}

// Selects a row of a member list as a click on it does.
void Select(UI_MemberList* list, int32_t row) {
  WIDGET_EVENT event;
  event.code = kEventLBTD;
  event.x = list->GetFrame().x + 2;
  event.y = list->GetFrame().y + list->GetTopOffset() + UI_ListWidget::kRowHeight * row + 2;
  list->OnLBTD(&event);
}

void Press(WIDGET* widget) { widget->SendEvent(kEventVAL0, 1, kEventNotification); }

// The text a markup line shows: its runs on the lines its height shows from its scroll position,
// without the spaces around them.
std::string InView(const LIST_WIDGET* line) {
  FONT* font = comm_dialog::GuiFont();
  if (!font) return "";
  const int32_t top = line->GetScrollPosition(), bottom = top + line->GetFrame().height;
  std::string shown;
  for (const auto& run : line->Runs())
    if (run.y - font->GetAscent() < bottom && run.y + font->GetDescent() > top) shown += run.text;
  const size_t start = shown.find_first_not_of(' ');
  return start == std::string::npos ? "" : shown.substr(start, shown.find_last_not_of(' ') + 1 - start);
}

class CommDialogsTest : public CommTest {
 protected:
  void SetUp() override {
    CommTest::SetUp();
    region_->signature = "Hold fast";
    region_->corporation = 2;
    player_->_extra_text = "me of Haven";
    EnterScreen();
    manager_->sent.clear();
    link_->sent.clear();
  }
  MdnWindow* OpenMdn() {
    Game()->OpenMdnWindow();
    auto* window = dynamic_cast<MdnWindow*>(Game()->dialog_slots.Get(1));
    EXPECT_NE(window, nullptr);
    return window;
  }
  // The member rows, by name and rank; the player's own row is "me".
  static void Members(MdnWindow* window, const std::vector<std::pair<std::string, uint8_t>>& rows) {
    window->Forward();
    uint32_t number = 100;
    for (const auto& [name, rank] : rows)
      window->FillRow(name.c_str(), rank, name == "me" ? kMe : KV_OBJECT_ID(OBJECT_TYPE_PLAYER, number++), 1, 2);
  }
  static int32_t RowOf(UI_MemberList* list, const std::string& text) {
    for (int32_t i = 0; i < list->GetCount(); ++i)
      if (list->GetRow(i).text == text) return i;
    return -1;
  }
};

TEST_F(CommDialogsTest, TheMdnButtonsFollowThePlayersRank) {
  MdnWindow* window = OpenMdn();
  using W = MdnWindow;
  const intptr_t order[] = {W::kSearch, W::kCreate, W::kJoin, W::kLeave, W::kAccept, W::kReject, W::kPromote, W::kEject};
  struct Case {
    int rank;  // 0: no own row
    const char* enabled;  // search, create, join, leave, accept, reject, promote, eject
  };
  const Case cases[] = {{1, "10011111"}, {2, "10011111"}, {3, "10011100"}, {4, "10010000"}, {249, "10010000"},
                        {250, "10010000"}, {251, "10010000"}, {252, "11100000"}, {0, "11100000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    if (c.rank) Members(window, {{"me", static_cast<uint8_t>(c.rank)}, {"ann", 5}});
    else Members(window, {{"ann", 5}, {"bob", 6}});
    window->UpdateButtonStates();
    std::string states;
    for (intptr_t command : order) states += window->GetButton(command)->IsEnabled() ? '1' : '0';
    EXPECT_EQ(states, c.enabled);
  }
  // A pending request is the only row: it counts as the player's own.
  Members(window, {{"Pack [?]", 250}});
  window->UpdateButtonStates();
  EXPECT_TRUE(window->GetButton(W::kLeave)->IsEnabled());
  EXPECT_FALSE(window->GetButton(W::kCreate)->IsEnabled());
  EXPECT_FALSE(window->GetButton(W::kJoin)->IsEnabled());
  window->RequestLeave();
  EXPECT_EQ(window->GetStatusTexts(), "Attempting to revoke request from MDN.\n");

  // 20 members: the leader may not accept.
  std::vector<std::pair<std::string, uint8_t>> twenty{{"me", 1}};
  for (int i = 1; i < 20; ++i) twenty.push_back({"m" + std::to_string(i), 5});
  Members(window, twenty);
  window->UpdateButtonStates();
  EXPECT_FALSE(window->GetButton(W::kAccept)->IsEnabled());
  EXPECT_TRUE(window->GetButton(W::kReject)->IsEnabled());
}

TEST_F(CommDialogsTest, TheMdnRequestsAsTheirBytes) {
  MdnWindow* window = OpenMdn();
  // 144 with an empty search field: two empty strings, forwards.
  Press(window->GetButton(MdnWindow::kSearch));
  // The reply: a further page, "Pack" of the player's corporation, "Foes" of another.
  PACKET page = Packet({1, 2, 0, 4, 'P', 'a', 'c', 'k', 2, 0, 4, 'F', 'o', 'e', 's', 3});
  Game()->OnMdnMemberList(page);
  EXPECT_TRUE(window->GetButton(MdnWindow::kNext)->IsEnabled());
  Press(window->GetButton(MdnWindow::kNext));
  PACKET second_page = Packet({0, 1, 0, 4, 'W', 'o', 'l', 'f', 2});
  Game()->OnMdnMemberList(second_page);
  EXPECT_TRUE(window->GetButton(MdnWindow::kPrevious)->IsEnabled());
  Press(window->GetButton(MdnWindow::kPrevious));
  EXPECT_FALSE(window->GetButton(MdnWindow::kPrevious)->IsEnabled()) << "back at page 0";
  EXPECT_EQ(manager_->sent, (std::vector<Bytes>{{0, 0, 0, 6, 144, 0, 0, 0, 0, 0},
                                                {0, 0, 0, 10, 144, 0, 0, 0, 4, 'F', 'o', 'e', 's', 0},
                                                {0, 0, 0, 10, 144, 0, 0, 0, 4, 'W', 'o', 'l', 'f', 1}}));

  // Join: an MDN of another corporation cannot be selected; "Pack" can.
  PACKET again = Packet({0, 2, 0, 4, 'P', 'a', 'c', 'k', 2, 0, 4, 'F', 'o', 'e', 's', 3});
  Game()->OnMdnMemberList(again);
  manager_->sent.clear();
  Select(window->GetMdnList(), RowOf(window->GetMdnList(), "Foes"));
  window->RequestJoin();
  EXPECT_TRUE(manager_->sent.empty());
  Select(window->GetMdnList(), RowOf(window->GetMdnList(), "Pack"));
  Press(window->GetButton(MdnWindow::kJoin));
  EXPECT_EQ(manager_->sent, (std::vector<Bytes>{{0, 0, 0, 18, 132, 0x00, 0x10, 0, 0, 0, 42, 0, 2, 'm', 'e', 2, 0, 4,
                                                 'P', 'a', 'c', 'k'}}));

  // Create: only letters and digits of the new name go.
  manager_->sent.clear();
  window->GetNewNameField()->SetText("My MDN!", -1);
  Press(window->GetButton(MdnWindow::kCreate));
  EXPECT_EQ(manager_->sent, (std::vector<Bytes>{{0, 0, 0, 20, 131, 0x00, 0x10, 0, 0, 0, 42, 0, 3, 'a', 'n', 'n', 2, 0,
                                                 5, 'M', 'y', 'M', 'D', 'N'}}));
  manager_->sent.clear();
  window->GetNewNameField()->SetText(" !? ", -1);
  window->RequestCreate();
  EXPECT_TRUE(manager_->sent.empty());

  // Accept, reject and eject as the leader; leave as a member.
  Members(window, {{"me", 1}, {"ann", 4}, {"cyd", 250}});
  manager_->sent.clear();
  const int32_t cyd = RowOf(window->GetMemberList(), "cyd");
  const Bytes cyd_id{0x00, 0x10, 0, 0, 0, static_cast<uint8_t>(window->GetMemberList()->GetRow(cyd).id.number)};
  Select(window->GetMemberList(), cyd);
  Press(window->GetButton(MdnWindow::kAccept));
  Press(window->GetButton(MdnWindow::kReject));
  Select(window->GetMemberList(), RowOf(window->GetMemberList(), "ann"));
  Press(window->GetButton(MdnWindow::kEject));
  Members(window, {{"me", 4}});
  Press(window->GetButton(MdnWindow::kLeave));
  window->RequestPromote(MdnPromotion{400, "ann", kMe, "me", 1});
  auto answer = [&](uint8_t type) {
    Bytes b{0, 0, 0, 22, type, 0x00, 0x10, 0, 0, 0, 42, 0, 2, 'm', 'e'};
    b.insert(b.end(), cyd_id.begin(), cyd_id.end());
    b.insert(b.end(), {0, 3, 'c', 'y', 'd'});
    return b;
  };
  EXPECT_EQ(manager_->sent, (std::vector<Bytes>{
                                answer(133),
                                answer(134),
                                {0, 0, 0, 17, 135, 0x00, 0x10, 0, 0, 0, 42, 0, 2, 'm', 'e', 1, 0, 3, 'a', 'n', 'n'},
                                {0, 0, 0, 11, 150, 0x00, 0x10, 0, 0, 0, 42, 0, 2, 'm', 'e'},
                                {0, 0, 0, 21, 136, 0x00, 0x10, 0, 0, 0, 42, 0, 2, 'm', 'e', 1, 0, 3, 'a', 'n', 'n', 0,
                                 0, 0x01, 0x90},
                            }));
}

TEST_F(CommDialogsTest, ThePromotionCostsItsStepsAndNeedsTheDollars) {
  MdnWindow* window = OpenMdn();
  game_parameters.promotion_cost = 100.9f;  // truncated to 100
  std::vector<std::pair<std::string, uint8_t>> ten{{"me", 1}, {"ann", 7}};
  for (int i = 0; i < 8; ++i) ten.push_back({"m" + std::to_string(i), 9});
  ten.push_back({"cyd", 250});  // a request is no member
  Members(window, ten);
  player_->_visitor_dollars = 399;
  Select(window->GetMemberList(), RowOf(window->GetMemberList(), "ann"));
  Press(window->GetButton(MdnWindow::kPromote));
  EXPECT_EQ(window->GetStatusTexts(), "You do not have 400 visitor dollars required to promote this player!\n");
  EXPECT_FALSE(Game()->dialog_slots.IsOpen(6));
  EXPECT_TRUE(manager_->sent.empty());

  player_->_visitor_dollars = 400;
  Press(window->GetButton(MdnWindow::kPromote));
  auto* dialog = dynamic_cast<PromoteDialog*>(Game()->dialog_slots.Get(6));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetRecord().cost, 400u);
  EXPECT_EQ(dialog->GetRecord().target_name, "ann");
  EXPECT_EQ(dialog->GetRecord().own_rank, 1);
  EXPECT_EQ(std::string(dialog->CostText()), "                    400");
  EXPECT_EQ(std::string(dialog->NameText()), "          ann");
  EXPECT_TRUE(dialog->NameField()->IsReadOnly());
  EXPECT_TRUE(dialog->CostField()->IsReadOnly());
  Press(dialog->AcceptButton());
  EXPECT_FALSE(Game()->dialog_slots.IsOpen(6));
  ASSERT_EQ(manager_->sent.size(), 1u);
  EXPECT_EQ(manager_->sent[0][4], 136);

  // The reply lowers the dollars, not below 0.
  PACKET paid = Packet({1, 0, 0, 0x01, 0x90});
  Game()->OnMdnPromoteResult(paid);
  EXPECT_EQ(player_->_visitor_dollars, 0u);

  // The local refusals, in their order.
  struct Case {
    uint8_t own, target;
    const char* status;
  };
  const Case cases[] = {
      {4, 7, "You do not have enough privileges to promote a player.\n"},
      {2, 3, "You can not promote an already privileged player!\n"},
      {1, 2, "You can not promote someone to your #1 position!\n"},
      {2, 4, "You can not promote someone to a privileged position!\n"},
      {1, 1, "Um, master, you are already number one, no higher positions :)\n"},
      {1, 250, "You can not promote a non-member!\n"},
  };
  for (const Case& c : cases) {
    Members(window, {{"me", c.own}, {"ann", c.target}});
    Select(window->GetMemberList(), RowOf(window->GetMemberList(), "ann"));
    const size_t before = window->GetStatusTexts().size();
    window->PromoteSelected();
    EXPECT_EQ(window->GetStatusTexts().substr(before), c.status) << int(c.own) << " " << int(c.target);
  }
  // The leader may promote rank 3: the dialog opens.
  Members(window, {{"me", 1}, {"ann", 3}});
  Select(window->GetMemberList(), RowOf(window->GetMemberList(), "ann"));
  window->PromoteSelected();
  EXPECT_TRUE(Game()->dialog_slots.IsOpen(6));
  // Declining sends nothing and closes it.
  manager_->sent.clear();
  Press(dynamic_cast<PromoteDialog*>(Game()->dialog_slots.Get(6))->DeclineButton());
  EXPECT_FALSE(Game()->dialog_slots.IsOpen(6));
  EXPECT_TRUE(manager_->sent.empty());
}

TEST_F(CommDialogsTest, EjectComparesRanksAndTheRepliesUpdateTheWindow) {
  MdnWindow* window = OpenMdn();
  struct Case {
    uint8_t own, target;
    const char* status;
  };
  const Case cases[] = {{1, 1, "You can not eject yourself!\n"},
                        {2, 2, "You can not eject a privileged player!\n"},
                        {3, 5, "You do not have enough privileges to eject a player.\n"},
                        {1, 250, "You can not eject a non-member!\n"}};
  for (const Case& c : cases) {
    Members(window, {{"me", c.own}, {"ann", c.target}});
    Select(window->GetMemberList(), RowOf(window->GetMemberList(), "ann"));
    const size_t before = window->GetStatusTexts().size();
    window->RequestEject();
    EXPECT_EQ(window->GetStatusTexts().substr(before), c.status);
  }
  EXPECT_TRUE(manager_->sent.empty());

  // Join accepted: the request row and the MDN name, also on the comm panel.
  Members(window, {});
  PACKET joined = Packet({1, 0, 4, 'P', 'a', 'c', 'k'});
  Game()->OnMdnJoinResult(joined);
  EXPECT_EQ(window->GetMemberList()->GetRow(0).text, "Pack [?]");
  EXPECT_EQ(window->GetMemberList()->GetRow(0).number, 250);
  EXPECT_EQ(Game()->comm_panel->GetMdnName(), "Pack");
  // A refusal's text from the manager is shown as text.
  const size_t before = window->GetStatusTexts().size();
  PACKET refused = Packet({4, 0, 3, '<', 'b', '>'});
  Game()->OnMdnJoinResult(refused);
  EXPECT_EQ(window->GetStatusTexts().substr(before), "&lt;b&gt;");
  // Left: the list empties and the name is "No MDN" again.
  PACKET left = Packet({1});
  Game()->OnMdnLeaveResult(left);
  EXPECT_EQ(window->GetMemberList()->GetCount(), 0);
  EXPECT_EQ(Game()->comm_panel->GetMdnName(), "No MDN");
  EXPECT_EQ(window->GetNameLabelText(), "          No MDN        ");

  // A name of 25 characters gets no leading spaces in the label.
  Game()->comm_panel->SetMdnName(std::string(25, 'n'));
  window->RefreshMdnName();
  EXPECT_EQ(window->GetNameLabelText(), std::string(25, 'n'));
}

// The label's one line shows the name whole when it fits, centred, and otherwise from its first
// letter up to the label's end: never the last piece of the name wrapped ("e1234" of
// "MyMDNLongName1234") nor a blank line (a name of 29 bytes of UTF-8).
TEST_F(CommDialogsTest, TheMdnNameLabelShowsTheNameFromItsStart) {
  const std::string utf8 = "\xC3\x84rger \xC3\x9C" "ber \xC3\x96sterreich \xC3\xA9\xC3\xA9";
  ASSERT_EQ(utf8.size(), 29u);
  const struct {
    std::string name;
    bool whole;
  } cases[] = {{"AnnGuard", true},        {"No MDN", true},   {"W", true},
               {"IronWardens", true},     {"MyMDNLongName1234", false}, {utf8, false},
               {std::string(40, 'W'), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Game()->comm_panel->SetMdnName(c.name);
    Game()->dialog_slots.CloseAll();
    Pass();
    MdnWindow* window = OpenMdn();
    ASSERT_NE(window, nullptr);
    LIST_WIDGET* label = window->GetNameLabel();
    FONT* font = comm_dialog::GuiFont();
    ASSERT_NE(font, nullptr);
    const std::string shown = InView(label);
    ASSERT_FALSE(shown.empty()) << "the label shows no letter";
    if (c.whole) {
      EXPECT_EQ(shown, c.name);
    } else {
      EXPECT_EQ(c.name.rfind(shown, 0), 0u) << "not the name's start: \"" << shown << "\"";
      EXPECT_GE(shown.size(), 5u) << shown;
    }
    EXPECT_LE(font->GetTextWidth(shown.c_str(), -1, 0), label->GetFrame().width) << shown;
  }
}

// The MDN window's status line shows each message whole and alone, the longest ones too, after a
// message of one line and after one of two.
TEST_F(CommDialogsTest, TheMdnStatusShowsEachMessageWhole) {
  MdnWindow* window = OpenMdn();
  ASSERT_NE(window, nullptr);
  const struct {
    Bytes reply;  // to the join request
    const char* shown;
  } cases[] = {
      {{2}, "You do not belong to the same corporation as selected MDN!"},
      {{6}, "You already belong to a MDN or have an outstanding request!"},
      {{3}, "MDN is FULL!"},
      {{0}, "Request to join a MDN failed!!"},
  };
  for (const auto& c : cases) {
    PACKET reply = Packet(c.reply);
    Game()->OnMdnJoinResult(reply);
    EXPECT_EQ(InView(window->GetStatusLine()), c.shown);
  }
}

TEST_F(CommDialogsTest, APromotionOfALongNameIsCutToItsField) {
  Game()->OpenPromoteDialog(MdnPromotion{4'000'000'000u, std::string(300, 'x'), kMe, "me", 1});
  auto* dialog = dynamic_cast<PromoteDialog*>(Game()->dialog_slots.Get(6));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::string(dialog->NameText()), std::string(10, ' ') + std::string(53, 'x'));
  EXPECT_EQ(dialog->GetRecord().target_name.size(), 300u) << "the request keeps the whole name";
}

TEST_F(CommDialogsTest, TheBuddyEditorSearchesAddsAtMostTwentyAndGivesEveryBuddyBack) {
  ChatPanel* panel = Game()->comm_panel;
  // 35 buddies from the shout list: more than the editor's 30 rows.
  for (int i = 0; i < 35; ++i)
    panel->AddEntry("Buddy List", ("b" + std::to_string(i)).c_str(), KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 500 + i), "", 0,
                    false, 1, 1, 0, 2);
  Game()->OpenBuddyList();
  auto* editor = dynamic_cast<BuddyListEditor*>(Game()->dialog_slots.Get(2));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetList()->GetCount(), 30);

  // The search: 138 with the text twice, forwards.
  editor->GetSearchField()->SetText("an", -1);
  Press(editor->GetButton(BuddyListEditor::kSearch));
  EXPECT_EQ(manager_->sent, (std::vector<Bytes>{{0, 0, 0, 10, 138, 0, 2, 'a', 'n', 0, 2, 'a', 'n', 0}}));
  // A player of another corporation can be selected and added; the 21st buddy is refused.
  PACKET found = Packet({0, 2, 0x00, 0x10, 0, 0, 0, 3, 0, 3, 'a', 'n', 'n', 3, 1,  //
                         0x00, 0x10, 0, 0, 0, 8, 0, 4, 'd', 'a', 'n', 'a', 2, 0});
  Game()->OnMdnMemberList(found);
  ASSERT_EQ(editor->GetResults()->GetCount(), 2);
  Select(editor->GetResults(), 0);
  Press(editor->GetButton(BuddyListEditor::kAdd));
  EXPECT_EQ(editor->GetStatusTexts(), "\n\nBuddy List is full.\n");
  // Below 20 rows he is added, once.
  for (int i = 0; i < 11; ++i) {
    Select(editor->GetList(), 0);
    Press(editor->GetButton(BuddyListEditor::kRemove));
  }
  ASSERT_EQ(editor->GetList()->GetCount(), 19);
  Select(editor->GetResults(), 0);
  Press(editor->GetButton(BuddyListEditor::kAdd));
  Press(editor->GetButton(BuddyListEditor::kAdd));
  EXPECT_EQ(editor->GetList()->GetCount(), 20);
  const UI_MemberList::ROW& ann = editor->GetList()->GetRow(19);
  EXPECT_EQ(ann.text, "ann");
  EXPECT_EQ(ann.id, kAnn);
  EXPECT_EQ(ann.colour_class, 3);
  EXPECT_EQ(ann.kind, 1);

  // Closing gives the comm panel 20 rows and the 5 kept aside: all shown, status 0.
  Press(editor->GetButton(BuddyListEditor::kClose));
  EXPECT_FALSE(Game()->dialog_slots.IsOpen(2));
  const std::vector<ChatRecipientEntry*> buddies = panel->FindList("Buddy List")->Entries();
  ASSERT_EQ(buddies.size(), 25u);
  for (const ChatRecipientEntry* buddy : buddies) {
    EXPECT_EQ(buddy->GetStatus(), 0) << buddy->GetName();
    EXPECT_TRUE(buddy->IsVisible()) << buddy->GetName();
  }
  EXPECT_EQ(buddies[19]->GetName(), "ann");
  EXPECT_EQ(buddies[19]->GetCorporation(), 3);
  EXPECT_EQ(buddies[24]->GetName(), "b34");
}

TEST_F(CommDialogsTest, ApplySendsTheQuoteTheNameThenTheSignature) {
  region_->owner_id = kMe;
  Game()->OpenCampProfileEditor();
  auto* editor = dynamic_cast<CampProfileEditor*>(Game()->dialog_slots.Get(3));
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->NameField()->IsReadOnly());
  editor->NameField()->SetText("Fort", -1);
  editor->QuoteField()->SetText("Hi", -1);
  link_->sent.clear();
  manager_->sent.clear();
  // Apply: the first 87 carries the old name with the new quote, the second both new ones.
  Press(editor->ApplyButton());
  EXPECT_EQ(manager_->sent, (std::vector<Bytes>{{0, 0, 0, 12, 87, 0, 5, 'H', 'a', 'v', 'e', 'n', 0, 2, 'H', 'i'},
                                                {0, 0, 0, 11, 87, 0, 4, 'F', 'o', 'r', 't', 0, 2, 'H', 'i'}}));
  EXPECT_EQ(link_->sent, (std::vector<Bytes>{{0, 0, 0, 14, 151, 0, 11, 'm', 'e', ' ', 'o', 'f', ' ', 'H', 'a', 'v',
                                              'e', 'n'}}));
  EXPECT_EQ(region_->name, "Fort");
  EXPECT_EQ(region_->signature, "Hi");
  EXPECT_EQ(editor->GetStatusTexts(),
            "Changed camp quote.\nRenamed camp to Fort.\nChanged player signature.\nDone.\n");
  Pass();
  EXPECT_FALSE(Game()->dialog_slots.IsOpen(3));

  // Another's camp: the name and quote are read-only, Apply still sends both 87s as they are.
  region_->owner_id = kAnn;
  Game()->OpenCampProfileEditor();
  editor = dynamic_cast<CampProfileEditor*>(Game()->dialog_slots.Get(3));
  EXPECT_TRUE(editor->NameField()->IsReadOnly());
  EXPECT_TRUE(editor->QuoteField()->IsReadOnly());
  EXPECT_FALSE(editor->SignatureField()->IsReadOnly());
  manager_->sent.clear();
  Press(editor->ApplyButton());
  EXPECT_EQ(manager_->sent.size(), 2u);
}

TEST_F(CommDialogsTest, TheHomeRegionRulesDecideInTheirOrder) {
  struct Case {
    const char* name;
    KV_OBJECT_ID region;
    uint8_t region_corporation;
    uint8_t newbie;
    KV_OBJECT_ID owner;
    bool already_home;
    const char* status;
  };
  const Case cases[] = {
      {"already home", Region(300), 2, 0, kMe, true, "This is already your home region.\n"},
      {"a tagged region", Region(300, 1), 2, 0, kMe, false, "Error - in a common area!\n"},
      {"number 1,000,000", Region(1'000'000), 2, 0, kMe, false, "Error - in a common area!\n"},
      {"a newbie in another corporation", Region(300), 3, 1, kMe, false, "Error - wrong corporation!\n"},
      {"a newbie", Region(300), 2, 1, kMe, false, "Error - you are a newbie.\n"},
      {"another's camp", Region(300), 2, 0, kAnn, false, "Error - don't own this region.\n"},
      {"his own camp", Region(300), 2, 0, kMe, false, "Changed your home region.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    region_ = sim_test::EnterRegion(c.region);
    region_->corporation = c.region_corporation;
    region_->owner_id = c.owner;
    player_->_newbie = c.newbie;
    player_->_home_region = c.already_home ? c.region : Region(77);
    region_->home_owner_id = c.already_home ? kMe : KV_OBJECT_ID();
    Game()->dialog_slots.CloseAll();
    Game()->OpenCampProfileEditor();
    auto* editor = dynamic_cast<CampProfileEditor*>(Game()->dialog_slots.Get(3));
    ASSERT_NE(editor, nullptr);
    link_->sent.clear();
    editor->SetHomeRegion();
    EXPECT_EQ(editor->GetStatusTexts(), c.status);
    // The reason shows whole, alone, in the status line.
    const std::string reason(c.status, std::strlen(c.status) - 1);
    EXPECT_EQ(InView(editor->GetStatusLine()), reason);
    if (std::string(c.status) == "Changed your home region.\n") {
      EXPECT_EQ(link_->sent, (std::vector<Bytes>{{0, 0, 0, 13, 162, 0x00, 0x80, 0, 0, 0x01, 0x2C, 0x00, 0x10, 0, 0, 0,
                                                  42}}));
      EXPECT_EQ(player_->_home_region, Region(300));
      EXPECT_EQ(region_->home_owner_id, kMe);
      EXPECT_EQ(editor->Caption(), "Region #300 (Your Home Region)");
    } else {
      EXPECT_TRUE(link_->sent.empty());
    }
  }
}

// Message 87 names no camp: the editor renames only the camp it was opened in. A teleport's lock
// closes it (a buddy list editor open beside it stays); and should the current region change under
// an open editor some other way (a new data tree), its camp steps send nothing to the new one,
// which keeps its name, quote and home owner. The player's own signature still goes.
TEST_F(CommDialogsTest, TheCampEditorRenamesOnlyTheCampItWasOpenedIn) {
  region_->owner_id = kMe;
  Game()->OpenBuddyList();
  Game()->OpenCampProfileEditor();
  ASSERT_TRUE(Game()->dialog_slots.IsOpen(3));
  Game()->OnTeleportLock(0);
  EXPECT_FALSE(Game()->dialog_slots.IsOpen(3)) << "the editor outlives the camp it was opened in";
  EXPECT_TRUE(Game()->dialog_slots.IsOpen(2)) << "the buddy list names no camp";
  Game()->ReturnToPlayfield();

  Game()->OpenCampProfileEditor();
  auto* editor = dynamic_cast<CampProfileEditor*>(Game()->dialog_slots.Get(3));
  ASSERT_NE(editor, nullptr);
  editor->NameField()->SetText("Fort", -1);
  KV_REGION* next = sim_test::EnterRegion(Region(301));
  next->name = "Keep";
  next->signature = "Stay out";
  next->owner_id = kMe;
  next->corporation = 2;
  manager_->sent.clear();
  link_->sent.clear();
  editor->SetHomeRegion();
  Press(editor->ApplyButton());
  EXPECT_TRUE(manager_->sent.empty()) << "message 87 reached the manager for the camp of the arrival";
  EXPECT_EQ(link_->sent, (std::vector<Bytes>{{0, 0, 0, 14, 151, 0, 11, 'm', 'e', ' ', 'o', 'f', ' ', 'H', 'a', 'v',
                                              'e', 'n'}}));
  EXPECT_EQ(next->name, "Keep");
  EXPECT_EQ(next->signature, "Stay out");
  EXPECT_TRUE(next->home_owner_id.IsEmpty());
  EXPECT_EQ(editor->GetStatusTexts(), "Changed player signature.\nDone.\n");
}

// The game-play state opens no editor while there is no region or no player (a teleport under
// way). An editor made without them sends nothing, not even once the player is back: its empty
// signature field is not his signature, and sending it would wipe the one his arrival gave him.
TEST_F(CommDialogsTest, WithoutARegionOrPlayerTheEditorSendsNothing) {
  const KV_REFERENCE region = SIMULATION::current_region, player = SIMULATION::local_player;
  SIMULATION::current_region = nullptr;
  SIMULATION::local_player = nullptr;
  Game()->OpenCampProfileEditor();
  EXPECT_FALSE(Game()->dialog_slots.IsOpen(3)) << "the editor opened without a camp";
  auto* editor = new CampProfileEditor(Game()->hud_window, nullptr, RECT{80, 50, 318, 243}, Game(), 0,
                                       "art\\campedit.bmp");
  Game()->dialog_slots.Set(3, editor);
  EXPECT_TRUE(editor->NameField()->IsReadOnly());
  EXPECT_EQ(editor->Caption(), "Region #0");
  EXPECT_EQ(editor->Signature(), "");
  SIMULATION::current_region = region;
  SIMULATION::local_player = player;
  editor->ApplyCampQuote();
  editor->ApplyCampName();
  editor->ApplySignature();
  editor->SetHomeRegion();
  EXPECT_TRUE(manager_->sent.empty());
  EXPECT_TRUE(link_->sent.empty()) << "the signature wiped";
  EXPECT_EQ(player_->_extra_text, "me of Haven");
  EXPECT_EQ(editor->GetStatusTexts(), "");
}

}  // namespace
