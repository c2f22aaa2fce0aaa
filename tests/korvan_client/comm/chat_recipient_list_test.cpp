// The comm panel's recipient lists: rows, look-ups, the click selection, scrolling and the shout
// list file read back by a real tclsh and by the game-play state's own reader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "korvan_client/comm/chat_recipient_list.h"
#include "korvan_client/ui/ui_scroll_list.h"
#include "korvan_client/object_screen_fixture.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/messages.h"

namespace {

using object_screen_test::ObjectScreenTest;

// Drives a recipient list through its public calls and checks what it then reports: look-ups,
// choice, scroll geometry and shout list text. Each test builds its list in the base fixture's
// window and fills it by way of AddEntry. Clicks go straight to a row's OnLBTD, so no pointer
// routing takes part. Whether a click counts as a Control-click depends on the key state that
// Control feeds to the platform beforehand, and that state lasts until the key-up message. The
// last tests hand the list's text to a string comparison and then to a child process.
class ChatRecipientListTest : public ObjectScreenTest {
 protected:
  // The default height of 69 is the page that the scrolling test expects of the bar, so its
  // offsets of 51 and 69 rest on it. The tests do not delete the list they get.
  ChatRecipientList* List(int height = 69) {
    return new ChatRecipientList(window_, RECT{7, 43, 101, height}, "Buddy List", 1, nullptr, 202);
  }
  // The result is null when the name is already in the list, so a test that presses the returned
  // row needs a distinct name for it.
  static ChatRecipientEntry* Add(ChatRecipientList* list, const char* name, uint32_t number, uint8_t status = 0,
                                 uint8_t present = 1) {
    return list->AddEntry(name, KV_OBJECT_ID(OBJECT_TYPE_PLAYER, number), "", status, false, 0, 0, present, 1);
  }
  // The key stays down for every later press until Control(false) is sent; a test that leaves it
  // down would turn its next plain clicks into toggles.
  static void Control(bool down) {
    platform::Message m;
    m.message = down ? platform::WM_KEYDOWN : platform::WM_KEYUP;
    m.wparam = platform::VK_CONTROL;
    platform::note_taken_message(m);
  }
  // A press on the row's name (or its mute box), in the row's owner space.
  static void Press(ChatRecipientEntry* row, int local_x = 40) {
    // The event's x picks the part of the row that is hit: 40 lands on the name, while 5 and 12
    // land in the mute box. The y offset of 4 stays inside a row 12 high.
    WIDGET_EVENT event;
    event.code = kEventLBTD;
    event.x = row->GetFrame().x + local_x;
    event.y = row->GetFrame().y + 4;
    row->OnLBTD(&event);
  }
  // Names come in the order of the rows, not of the clicks, so the expected vectors must follow
  // the order of adding.
  static std::vector<std::string> Chosen(ChatRecipientList* list) {
    std::vector<std::string> names;
    for (ChatRecipientEntry* row : list->Entries())
      if (row->IsChosen()) names.push_back(row->GetName());
    return names;
  }
};

TEST_F(ChatRecipientListTest, StatusCountAndContainsFollowTheRows) {
  ChatRecipientList* list = List();
  Add(list, "zero", 1, 0);
  Add(list, "officer", 2, 3);
  Add(list, "asking", 3, 250);
  EXPECT_EQ(list->GetStatus(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1)), 0);
  EXPECT_EQ(list->GetStatus(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 2)), 3);
  EXPECT_EQ(list->GetStatus(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 9)), 128) << "no row";
  EXPECT_EQ(list->CountMembers(), 2) << "status 250 is a request, not a member";
  EXPECT_TRUE(list->Contains(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 3)));
  EXPECT_FALSE(list->Contains(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 3, 1))) << "the tag differs";
  // The request is kept (looked up, counted out) but not shown.
  EXPECT_FALSE(list->Entries()[2]->IsVisible());
  // Two shown rows of 12 each make 24; the hidden third takes up no height.
  EXPECT_EQ(list->GetEntryContainer()->GetFrame().height, 24);
  // A second row of the same name changes nothing.
  EXPECT_EQ(list->AddEntry("zero", KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 7), "", 9, true, 0, 1, 1, 2), nullptr);
  EXPECT_EQ(list->Entries().size(), 3u);
  EXPECT_EQ(list->GetStatus(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1)), 0);
}

TEST_F(ChatRecipientListTest, PlainClickChoosesOneControlClickToggles) {
  ChatRecipientList* list = List();
  ChatRecipientEntry* a = Add(list, "a", 1);
  ChatRecipientEntry* b = Add(list, "b", 2);
  ChatRecipientEntry* c = Add(list, "c", 3);
  ChatRecipientEntry* away = Add(list, "away", 4, 0, 0);
  Press(a);
  EXPECT_EQ(Chosen(list), (std::vector<std::string>{"a"}));
  EXPECT_EQ(list->Summary(), "a");
  Press(b);
  EXPECT_EQ(Chosen(list), (std::vector<std::string>{"b"})) << "a plain click leaves one";
  Control(true);
  Press(c);
  EXPECT_EQ(Chosen(list), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(list->Summary(), "multiple");
  Press(b);
  EXPECT_EQ(Chosen(list), (std::vector<std::string>{"c"})) << "Control-click takes one off";
  Press(away);
  EXPECT_EQ(Chosen(list), (std::vector<std::string>{"c"})) << "an absent row cannot be chosen";
  Control(false);
  Press(c);
  EXPECT_TRUE(Chosen(list).empty()) << "a plain click on the chosen row clears the choice";
  EXPECT_EQ(list->Summary(), "none");
  // The choice is empty at this point, so "a" has to be chosen again for the next press to have
  // something to clear.
  Press(a);
  Press(away);
  EXPECT_TRUE(Chosen(list).empty()) << "a plain click on an absent row clears the present rows";
}

TEST_F(ChatRecipientListTest, TheMuteBoxTogglesTheMuteAndKeepsTheChoice) {
  ChatRecipientList* list = List();
  ChatRecipientEntry* a = Add(list, "a", 1);
  // Both presses fall within the mute box, at 5 and at 12, and the second undoes the first.
  Press(a, 5);
  EXPECT_TRUE(a->IsMuted());
  EXPECT_FALSE(a->IsChosen());
  Press(a, 12);
  EXPECT_FALSE(a->IsMuted());
}

TEST_F(ChatRecipientListTest, TenRowsScrollAndTheEndLeavesTheLastRowAtTheBottom) {
  ChatRecipientList* list = List();
  for (int i = 0; i < 10; ++i) Add(list, ("p" + std::to_string(i)).c_str(), static_cast<uint32_t>(i + 1));
  // Ten rows of 12 give 120, and the bar's page is the list's height, so the furthest useful
  // offset is 120 - 69 = 51.
  EXPECT_EQ(list->GetScrollBar()->GetMaximum(), 120);
  EXPECT_EQ(list->GetScrollBar()->GetPage(), 69);
  list->GetScrollBar()->SetScrollPos(120 - 69, false, true);
  const RECT container = list->GetEntryContainer()->GetFrame();
  EXPECT_EQ(container.y, -51);
  const RECT last = list->Entries().back()->GetFrame();
  // The last row ends at 120 within the container; moved up by 51, it ends at 69, exactly the
  // list's lower edge.
  EXPECT_EQ(container.y + last.y + last.height, 69);
  // Rows deleted from the end pull the offset back within the rows.
  for (int i = 9; i >= 3; --i) list->RemoveByName(("p" + std::to_string(i)).c_str());
  EXPECT_EQ(list->GetEntryContainer()->GetFrame().y, 0);
}

TEST_F(ChatRecipientListTest, SnapshotPutsThePresentRowsFirst) {
  ChatRecipientList* list = List();
  // The absent row is added first, so a snapshot in plain row order would fail the comparison.
  Add(list, "gone", 1, 5, 0);
  Add(list, "here", 2, 7, 1);
  list->SetPresent(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 1), false);
  std::vector<std::string> names;
  for (const auto& row : list->SnapshotByPresence()) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"here", "gone"}));
}

// The file, by hand: header without a space before the name, one line per row (hidden ones
// too), the number unsigned, a space before each CR LF.
TEST_F(ChatRecipientListTest, TheShoutListTextLineByLine) {
  ChatRecipientList* list = List();
  // The largest 32-bit number: printed as signed it would come out as -1.
  list->AddEntry("Ann", KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 4294967295u), "", 0, false, 0, 1, 1, 3);
  list->AddEntry("Hidden", KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 12), "", 251, false, 0, 0, 0, 8);
  EXPECT_EQ(list->ShoutListText("bob"),
            " #shout list for playerbob\r\n"
            "add_shoutlist_member Ann 1 4294967295 3 \r\n"
            "add_shoutlist_member Hidden 0 12 8 \r\n");
  // A line feed ends a Tcl comment, so this name left as it is would make "exit 3" a command. The
  // expected header has a space in its place and no backslash.
  const std::string odd = list->ShoutListText("a\nexit 3\\");
  EXPECT_EQ(odd.substr(0, odd.find("add_")), " #shout list for playera exit 3 \r\n")
      << "the log-in name cannot end the comment";
}

// Names that are Tcl syntax read back unchanged by a real tclsh, and run nothing.
TEST_F(ChatRecipientListTest, ARealTclshReadsEveryNameBackAndRunsNothing) {
  if (!test_support::InPath("tclsh")) GTEST_SKIP() << "no tclsh";
  // The folder must be in place before the list is written, as the file names here and in the
  // script are relative.
  test_support::TempWorkingFolder folder;
  // Each name holds something Tcl treats specially, such as command or variable substitution, a
  // lone brace, a separator or a quote. If "[exit 7]" were evaluated, tclsh would end with code 7
  // and the check for 0 would fail.
  const std::vector<std::string> names = {"two words", "[exit 7]", "{open", "close}", "a;b", "$env(HOME)",
                                          "line\nbreak", "back\\slash", "\"quoted\"", "#hash"};
  ChatRecipientList* list = List();
  // The numbers start at 2147483648, one past the signed 32-bit range, so a signed conversion
  // anywhere on the way shows up.
  for (size_t i = 0; i < names.size(); ++i)
    list->AddEntry(names[i].c_str(), KV_OBJECT_ID(OBJECT_TYPE_PLAYER, static_cast<uint32_t>(2147483648u + i)), "",
                   0, false, 0, 1, 1, 2);
  ASSERT_TRUE(list->WriteShoutList("shoutlist.tcl"));
  // The procedure has to exist before the list is sourced, since each line of the list calls it.
  // Binary translation keeps the line feed in a name as one byte, and the length before each name
  // shows where it ends even if it holds spaces.
  folder.Write("read.tcl",
               "set out [open names.txt w]\n"
               "fconfigure $out -translation binary\n"
               "proc add_shoutlist_member {name flag number corporation} {\n"
               "  puts -nonewline $::out \"[string length $name]:$name $flag $number $corporation|\"\n"
               "}\n"
               "source shoutlist.tcl\nclose $out\n");
  test_support::ChildOptions options;
  options.argv = {"tclsh", "read.tcl"};
  ASSERT_EQ(test_support::RunChild(options), 0) << "the script ran to its end";
  std::ifstream in(folder.Path("names.txt"), std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  std::string expected;
  // The first name gives "9:two words 1 2147483648 2|". The names are plain ASCII, so their size
  // in bytes equals the character count from Tcl's string length.
  for (size_t i = 0; i < names.size(); ++i)
    expected += std::to_string(names[i].size()) + ":" + names[i] + " 1 " + std::to_string(2147483648u + i) + " 2|";
  EXPECT_EQ(read.str(), expected);
}

}  // namespace
