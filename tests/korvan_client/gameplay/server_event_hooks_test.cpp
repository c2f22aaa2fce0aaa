// The server's events as the game-play hooks hand them to the comm panel: players arriving and
// leaving the camp, chat senders put on "Recent List" unless known, the transium count, the
// defences' expiry; the recipient caption; and the browser's bold notices, printed whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvan_client/gameplay_fixture.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/comm/chat_recipient_list.h"
#include "korvan_client/ui/game_screen.h"

namespace {

using namespace gameplay_test;

// An id in the hooks' 64-bit form.
uint64_t Wire(const KV_OBJECT_ID& id) { return (static_cast<uint64_t>(id.word) << 32) | id.number; }

std::vector<std::string> Names(const ChatPanel* panel, const char* list) {
  std::vector<std::string> names;
  for (const ChatRecipientEntry* entry : panel->FindList(list)->Entries()) names.push_back(entry->GetName());
  return names;
}

class ServerEventHooksTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    Player("me", 0);
    Enter();
    Pass();
  }
};

TEST_F(ServerEventHooksTest, CampPlayersAndChatSendersReachTheCommPanelsLists) {
  GAMEPLAY_HOOKS* hooks = SimulationHooks().gameplay;
  ChatPanel* panel = Game()->comm_panel;
  const KV_OBJECT_ID ann(OBJECT_TYPE_PLAYER, 3), bob(OBJECT_TYPE_PLAYER, 4), cid(OBJECT_TYPE_PLAYER, 5, 2);
  hooks->AddChatPlayer("Entire Camp", Wire(ann), "Ann", 2, true);
  hooks->AddChatPlayer("Entire Camp", Wire(cid), "Cid", 3, false);
  const ChatRecipientEntry& added = *panel->FindList("Entire Camp")->Entries().at(1);
  EXPECT_EQ(added.GetId(), cid);
  EXPECT_EQ(added.GetCorporation(), 3);
  EXPECT_EQ(added.GetSameCorporation(), 0);
  EXPECT_EQ(added.IsPresent(), 1);
  hooks->RemoveChatPlayer("Entire Camp", "Ann");
  EXPECT_EQ(Names(panel, "Entire Camp"), std::vector<std::string>{"Cid"});

  // A buddy is known and not added; a buddy with status 128, and a stranger, are.
  panel->AddEntry("Buddy List", "Ann", ann, "", 0, false, 1, 1, 1, 2);
  panel->AddEntry("Buddy List", "Bob", bob, "", 128, false, 1, 1, 1, 2);
  hooks->ShowChatToGroup("Recent List", "Ann", Wire(ann));
  hooks->ShowChatToGroup("Recent List", "Bob", Wire(bob));
  hooks->ShowChatToGroup("Recent List", "Cid", Wire(cid));
  EXPECT_EQ(Names(panel, "Recent List"), (std::vector<std::string>{"Bob", "Cid"}));
  // A member of the MDN list with status 128 is known through the buddy list all the same.
  panel->AddEntry("MDN Members", "Dee", KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 6), "", 128, false, 1, 1, 1, 2);
  panel->AddEntry("Buddy List", "Dee", KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 6), "", 0, false, 1, 1, 1, 2);
  hooks->ShowChatToGroup("Recent List", "Dee", Wire(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 6)));
  EXPECT_EQ(Names(panel, "Recent List"), (std::vector<std::string>{"Bob", "Cid"}));

  hooks->SetTransiumDisplay(640);
  EXPECT_EQ(panel->GetTransiumCount(), 640u);
  hooks->OnCorporateDefenseExpired(7);
  EXPECT_TRUE(Game()->defenses_expired);
  EXPECT_EQ(Game()->defenses_expired_value, 7);
}

// A comm panel whose recipient summary the test sets.
class SUMMARY_PANEL : public ChatPanel {
 public:
  std::string GetRecipientSummary() const override { return summary; }
  std::string summary = "none";
};

TEST_F(ServerEventHooksTest, TheCaptionNamesTheRecipientsOrTheGroup) {
  GamePlayState* game = Game();
  EXPECT_EQ(game->comm_panel->GetCaption(), "To |camp|: ") << "set as the screen starts";
  ChatPanel* hud_panel = game->comm_panel;
  SUMMARY_PANEL panel;
  game->comm_panel = &panel;
  for (const auto& [summary, caption] : {std::pair{"multiple", "To |Multiple|: "}, {"none", "To |camp|: "},
                                         {"Ann", "To Ann: "}, {"Multiple", "To Multiple: "}}) {
    panel.summary = summary;
    game->UpdateChatHeader();
    EXPECT_EQ(panel.GetCaption(), caption) << summary;
  }
  game->comm_panel = hud_panel;
}

TEST_F(ServerEventHooksTest, ABoldNoticeIsPrintedWholeHoweverLong) {
  const std::string long_text(3000, 'x');
  const size_t before = Shown().size();
  PrintBoldMessage("%s and %d", long_text.c_str(), 42);
  std::string shown;
  for (const std::string& text : TextsFrom(before)) shown += text;
  EXPECT_NE(shown.find(long_text + " and 42"), std::string::npos);

  // Without a registered game-play state nothing is printed and nothing fails.
  REF_HANDLE<REF_COUNTED> registered = NAMED_OBJECT_REGISTRY::Find("GamePlayState");
  NAMED_OBJECT_REGISTRY::Register("GamePlayState", REF_HANDLE<REF_COUNTED>());
  PrintBoldMessage("%s", "gone");
  NAMED_OBJECT_REGISTRY::Register("GamePlayState", registered);
  shown.clear();
  for (const std::string& text : TextsFrom(before)) shown += text;
  EXPECT_EQ(shown.find("gone"), std::string::npos);
}

}  // namespace
