#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/key_chord.h"
#include "gui/key_map.h"
#include "korvan_client/options/key_binding_sets.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_client/shell_fixture.h"
#include "support/child_process.h"
#include "support/required_tool.h"
#include "support/temp_folder.h"

namespace {

using shell_test::ShellTest;

constexpr uint32_t kErrO = GuiFourCC("errO");
constexpr uint32_t kErrC = GuiFourCC("errC");

// An editor over "temporary" with a header, four action rows and a reserved row, each 15 high,
// as the controls page builds it.
class EditorTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    DeleteKeyMap("temporary");
    temporary_ = CreateKeyMap("temporary");
    temporary_->Bind(ParseKeyChord("F"), "Attack", nullptr);
    temporary_->Bind(ParseKeyChord("D"), "Defend", nullptr);
    temporary_->Bind(ParseKeyChord("Toggle-LeftButton"), "PrimaryButton", nullptr);
    temporary_->Bind(ParseKeyChord("Toggle-Z"), "Zoom", nullptr);
    editor_ = new KEY_BINDING_EDITOR(nullptr, window_, RECT{10, 10, 400, 300}, nullptr, nullptr, 0);
    int32_t y = 0;
    for (const char* action : {"Section Combat", "Attack", "Defend", "PrimaryButton", "Zoom", "ReservedTab"}) {
      rows_.push_back(new KEY_BINDING_ROW(editor_, RECT{0, y, 400, 15}, action, action,
                                          temporary_->FindCodeForAction(action), nullptr, 0));
      y += 15;
    }
  }
  void TearDown() override {
    delete editor_;
    DeleteKeyMap("temporary");
    DeleteKeyMap("custom");
    ShellTest::TearDown();
  }
  // The bindings in force, "custom", made a copy of "temporary".
  KEY_MAP* Custom() {
    DeleteKeyMap("custom");
    KEY_MAP* custom = CreateKeyMap("custom");
    custom->CopyFrom(*temporary_);
    return custom;
  }
  KEY_BINDING_ROW* Row(const char* action) {
    for (KEY_BINDING_ROW* row : rows_)
      if (row->GetAction() == action) return row;
    return nullptr;
  }
  // A click on the row: it takes the focus and waits for a key.
  void Click(KEY_BINDING_ROW* row) {
    PostEvent(kEventLBTD, row, 0, 0);
    PostEvent(kEventLBTU, row, 0, 0);
  }
  void Key(uint8_t vk, std::initializer_list<uint8_t> held = {}) {
    for (uint8_t h : held) Hold(h, true);
    Send(platform::WM_KEYDOWN, vk, 1);
    for (uint8_t h : held) Hold(h, false);
    Send(platform::WM_KEYUP, vk, 1);
  }
  void Answer(KEY_BINDING_ROW* row, uint32_t code) { PostEvent(code, row, 0, 0); }
  bool Waiting(KEY_BINDING_ROW* row) { return row->IsSelected() && GuiGetCaptureWidget() == row; }

  KEY_MAP* temporary_ = nullptr;
  KEY_BINDING_EDITOR* editor_ = nullptr;
  std::vector<KEY_BINDING_ROW*> rows_;
};

TEST_F(EditorTest, RowsAreMadeHeaderReservedOrIndented) {
  EXPECT_TRUE(Row("Section Combat")->IsHeader());
  EXPECT_FALSE(Row("Section Combat")->IsFocusable());
  EXPECT_EQ(Row("Section Combat")->GetFrame().x, 0);
  EXPECT_TRUE(Row("ReservedTab")->IsReserved());
  EXPECT_FALSE(Row("ReservedTab")->IsFocusable());
  EXPECT_EQ(Row("Attack")->GetFrame().x, 24);
  EXPECT_EQ(Row("Attack")->GetFrame().Right(), 400);
  EXPECT_EQ(editor_->FirstRow(), Row("Section Combat"));
  EXPECT_EQ(editor_->LastRow(), Row("ReservedTab"));
  Click(Row("Section Combat"));
  EXPECT_FALSE(Row("Section Combat")->IsSelected()) << "a header never waits for a key";
}

TEST_F(EditorTest, AReservedKeyIsRefusedAndTheRowWaitsAgainAfterOk) {
  KEY_BINDING_ROW* defend = Row("Defend");
  Click(defend);
  ASSERT_TRUE(Waiting(defend));
  Key('1', {platform::VK_LCONTROL});
  EXPECT_EQ(defend->GetShownKey(), 0x231);
  Key(platform::VK_RETURN);
  EXPECT_EQ(defend->GetRowState(), KEY_BINDING_ROW::STATE::kReservedNotice);
  EXPECT_EQ(defend->GetMessageText(), "Control-1 is a reserved key and cannot be rebound.");
  EXPECT_EQ(defend->GetShownKey(), ParseKeyChord("D")) << "back to the saved key";
  EXPECT_TRUE(Waiting(defend)) << "the row keeps its selection while the notice is open";
  EXPECT_EQ(temporary_->LookupAction(0x231), nullptr);
  Answer(defend, kErrO);
  EXPECT_EQ(defend->GetRowState(), KEY_BINDING_ROW::STATE::kIdle);
  EXPECT_TRUE(Waiting(defend));
}

TEST_F(EditorTest, ControlReturnCanBeBoundAndReturnCommits) {
  KEY_BINDING_ROW* defend = Row("Defend");
  Click(defend);
  Key(platform::VK_RETURN, {platform::VK_LCONTROL});
  EXPECT_EQ(defend->GetShownKey(), 0x20D);
  Key(platform::VK_RETURN);
  EXPECT_STREQ(temporary_->LookupAction(0x20D), "Defend");
  EXPECT_EQ(temporary_->LookupAction(ParseKeyChord("D")), nullptr) << "the old key is unbound";
  EXPECT_EQ(defend->GetSavedKey(), 0x20D);
  EXPECT_FALSE(defend->IsSelected());
}

// Keys whose presses the game-play screen keeps for itself are refused like the reserved chords,
// so that no row shows a key that would not act: Tab, Return and Escape by what the key types
// (Control-I is a Tab, Control-M and Shift-Return a Return), and a toggle row's key when one of
// its chords is kept, which the notice names. Keys the screen lets through are bound.
TEST_F(EditorTest, KeysTheGameScreenKeepsAreRefusedAndTheRowWaitsAgain) {
  const struct {
    const char* row;
    uint8_t vk;
    uint8_t held;
    const char* refused;  // the chord the notice names, or null when the key is bound
  } cases[] = {
      {"Defend", 'I', platform::VK_LCONTROL, "Control-I"},
      {"Defend", 'M', platform::VK_LCONTROL, "Control-M"},
      {"Defend", platform::VK_RETURN, platform::VK_LSHIFT, "Shift-Return"},
      {"Defend", platform::VK_ESCAPE, platform::VK_LSHIFT, "Shift-Escape"},
      // A mouse button's row takes its key under every modifier: the notice names the chord the
      // screen keeps (Control-I types a Tab, Control-M a Return, Control-[ an Escape).
      {"PrimaryButton", platform::VK_TAB, 0, "Tab"},
      {"PrimaryButton", '3', platform::VK_LSHIFT, "3"},
      {"Zoom", 'I', 0, "Control-I"},
      {"Zoom", 'M', platform::VK_LSHIFT, "Control-M"},
      {"Zoom", 0xDB, 0, "Control-["},
      {"Defend", '3', platform::VK_LSHIFT, nullptr},
      {"Defend", platform::VK_TAB, platform::VK_LCONTROL, nullptr},
      {"Defend", 'K', platform::VK_LCONTROL, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused ? c.refused : c.row);
    KEY_BINDING_ROW* row = Row(c.row);
    const uint16_t saved = row->GetSavedKey();
    Click(row);
    if (c.held) Key(c.vk, {c.held});
    else Key(c.vk);
    const uint16_t pressed = row->GetShownKey();
    Key(platform::VK_RETURN);
    if (!c.refused) {
      EXPECT_EQ(row->GetRowState(), KEY_BINDING_ROW::STATE::kIdle);
      EXPECT_STREQ(temporary_->LookupAction(pressed), c.row);
      continue;
    }
    EXPECT_EQ(row->GetRowState(), KEY_BINDING_ROW::STATE::kReservedNotice);
    EXPECT_EQ(row->GetMessageText(), std::string(c.refused) + " is a reserved key and cannot be rebound.");
    EXPECT_EQ(row->GetShownKey(), saved);
    EXPECT_EQ(temporary_->FindCodeForAction(c.row), saved) << "nothing was bound";
    Answer(row, kErrO);
    EXPECT_TRUE(Waiting(row));
    Key(platform::VK_ESCAPE);
  }
}

TEST_F(EditorTest, TakingAnotherActionsKeyAsksAndOkMovesTheBinding) {
  KEY_BINDING_ROW* defend = Row("Defend");
  KEY_BINDING_ROW* attack = Row("Attack");
  Click(defend);
  Key('F');
  Key(platform::VK_RETURN);
  EXPECT_EQ(defend->GetRowState(), KEY_BINDING_ROW::STATE::kOverrideQuestion);
  // The display name of "Attack" comes from the scripts' descriptions; none are given here.
  EXPECT_EQ(defend->GetMessageText(), "\"\" is already bound to F\nChoose OK to override this binding.");
  Answer(defend, kErrO);
  EXPECT_EQ(attack->GetShownKey(), 0);
  EXPECT_STREQ(temporary_->LookupAction(ParseKeyChord("F")), "Defend");
  EXPECT_EQ(temporary_->FindCodeForAction("Attack"), 0);
  EXPECT_EQ(temporary_->LookupAction(ParseKeyChord("D")), nullptr);
  EXPECT_EQ(defend->GetSavedKey(), ParseKeyChord("F"));
  EXPECT_FALSE(defend->IsSelected()) << "not waiting again";
  EXPECT_EQ(defend->GetRowState(), KEY_BINDING_ROW::STATE::kIdle);
}

TEST_F(EditorTest, CancellingTheQuestionRestoresTheSavedKeyAndWaits) {
  KEY_BINDING_ROW* defend = Row("Defend");
  Click(defend);
  Key('F');
  Key(platform::VK_RETURN);
  Answer(defend, kErrC);
  EXPECT_EQ(defend->GetShownKey(), ParseKeyChord("D"));
  EXPECT_TRUE(Waiting(defend));
  EXPECT_STREQ(temporary_->LookupAction(ParseKeyChord("F")), "Attack");
  EXPECT_STREQ(temporary_->LookupAction(ParseKeyChord("D")), "Defend");
  EXPECT_EQ(Row("Attack")->GetShownKey(), ParseKeyChord("F"));
}

TEST_F(EditorTest, TheKeyOfPrimaryButtonCannotBeTaken) {
  KEY_BINDING_ROW* attack = Row("Attack");
  Click(attack);
  Send(platform::WM_LBUTTONDOWN, 0, platform::make_point_lparam(1, 1));
  EXPECT_EQ(attack->GetShownKey(), 1);
  Key(platform::VK_RETURN);
  EXPECT_EQ(attack->GetRowState(), KEY_BINDING_ROW::STATE::kPrimaryNotice);
  // The notice names the key as the primary click's row shows it.
  EXPECT_NE(attack->GetMessageText().find("\"Toggle-LeftButton\" is already bound to Primary Mouse Click."),
            std::string::npos)
      << attack->GetMessageText();
  Answer(attack, kErrO);
  EXPECT_EQ(attack->GetShownKey(), ParseKeyChord("F"));
  EXPECT_TRUE(Waiting(attack));
  // A chord of the primary click's toggle key is its too: Control-J after the click moved to J.
  Key(platform::VK_ESCAPE);
  temporary_->Unbind(ParseKeyChord("Toggle-LeftButton"));
  temporary_->Bind(ParseKeyChord("Toggle-J"), "PrimaryButton", nullptr);
  Click(attack);
  Key('J', {platform::VK_LCONTROL});
  Key(platform::VK_RETURN);
  EXPECT_EQ(attack->GetRowState(), KEY_BINDING_ROW::STATE::kPrimaryNotice) << attack->GetMessageText();
  EXPECT_STREQ(temporary_->DispatchedAction(ParseKeyChord("Control-J")), "PrimaryButton");
}

// The primary click moved to Control-J, where J is one action's and Control-J another's: the
// row keeps its toggle form (the click needs the key's release too), so it takes J under every
// modifier. Each action that had a chord of J is asked about in turn, the newest binding first,
// with the key as its row shows it; each OK takes the key from that action, whose row then shows
// none, and the last binds the click. What the rows show is then what each key does.
TEST_F(EditorTest, AToggleKeyTakesEveryChordOfItsKeyAfterAQuestionForEachAction) {
  temporary_->Unbind(ParseKeyChord("D"));
  temporary_->Bind(ParseKeyChord("J"), "Attack", nullptr);
  temporary_->Unbind(ParseKeyChord("F"));
  temporary_->Bind(ParseKeyChord("Control-J"), "Defend", nullptr);
  editor_->RefreshFromTemporary();
  KEY_BINDING_ROW* primary = Row("PrimaryButton");
  Click(primary);
  Key('J', {platform::VK_LCONTROL});
  EXPECT_EQ(primary->GetShownKey(), ParseKeyChord("Toggle-J"));
  Key(platform::VK_RETURN);
  ASSERT_EQ(primary->GetRowState(), KEY_BINDING_ROW::STATE::kOverrideQuestion);
  EXPECT_EQ(primary->GetMessageText(), "\"\" is already bound to Control-J\nChoose OK to override this binding.");
  Answer(primary, kErrO);
  EXPECT_EQ(Row("Defend")->GetShownKey(), 0);
  EXPECT_EQ(temporary_->FindCodeForAction("Defend"), 0);
  ASSERT_EQ(primary->GetRowState(), KEY_BINDING_ROW::STATE::kOverrideQuestion) << "the next action is asked";
  EXPECT_EQ(primary->GetMessageText(), "\"\" is already bound to J\nChoose OK to override this binding.");
  EXPECT_TRUE(Waiting(primary));
  Answer(primary, kErrO);
  EXPECT_EQ(primary->GetRowState(), KEY_BINDING_ROW::STATE::kIdle);
  EXPECT_FALSE(primary->IsSelected());
  EXPECT_EQ(Row("Attack")->GetShownKey(), 0);
  EXPECT_EQ(primary->GetShownKey(), ParseKeyChord("Toggle-J"));
  EXPECT_EQ(primary->GetSavedKey(), ParseKeyChord("Toggle-J"));
  for (const char* chord : {"J", "Control-J", "Shift-J", "Up-J"})
    EXPECT_STREQ(temporary_->DispatchedAction(ParseKeyChord(chord)), "PrimaryButton") << chord;
  EXPECT_EQ(temporary_->DispatchedAction(1), nullptr) << "the left button is no longer the click";
  EXPECT_EQ(temporary_->FindCodeForAction("Attack"), 0);
}

// A toggle key that two actions have chords of: OK to the first question, then CANCEL to the
// second (or a key the primary click has, whose notice comes after the OK) leaves every binding
// and every row as it was before Return; the row waits again on its key.
TEST_F(EditorTest, ARefusalAfterAnOkGivesBackWhatTheOkTook) {
  for (const bool primary : {false, true}) {
    SCOPED_TRACE(primary ? "the primary click's key" : "cancel");
    if (primary) {
      temporary_->Unbind(ParseKeyChord("F"));
      temporary_->Bind(ParseKeyChord("F"), "PrimaryButton", nullptr);
    }
    temporary_->Bind(ParseKeyChord("Control-F"), "Defend", nullptr);
    temporary_->Unbind(ParseKeyChord("D"));
    editor_->RefreshFromTemporary();
    KEY_MAP before;
    before.CopyFrom(*temporary_);
    std::vector<std::pair<uint16_t, uint16_t>> rows;
    for (KEY_BINDING_ROW* row : rows_) rows.emplace_back(row->GetShownKey(), row->GetSavedKey());
    KEY_BINDING_ROW* zoom = Row("Zoom");
    Click(zoom);
    Key('F');
    Key(platform::VK_RETURN);
    Answer(zoom, kErrO);
    if (primary) {
      ASSERT_EQ(zoom->GetRowState(), KEY_BINDING_ROW::STATE::kPrimaryNotice);
      Answer(zoom, kErrO);
    } else {
      EXPECT_EQ(Row("Defend")->GetShownKey(), 0) << "the first OK took Control-F";
      ASSERT_EQ(zoom->GetRowState(), KEY_BINDING_ROW::STATE::kOverrideQuestion);
      Answer(zoom, kErrC);
    }
    EXPECT_TRUE(Waiting(zoom));
    EXPECT_EQ(zoom->GetShownKey(), ParseKeyChord("Toggle-Z"));
    for (const char* chord : {"F", "Control-F", "Shift-F", "Z", "Control-Z"}) {
      const char* was = before.DispatchedAction(ParseKeyChord(chord));
      const char* is = temporary_->DispatchedAction(ParseKeyChord(chord));
      EXPECT_EQ(std::string(was ? was : ""), std::string(is ? is : "")) << chord;
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
      EXPECT_EQ(rows_[i]->GetShownKey(), rows[i].first) << rows_[i]->GetAction();
      EXPECT_EQ(rows_[i]->GetSavedKey(), rows[i].second) << rows_[i]->GetAction();
    }
    EXPECT_EQ(temporary_->FindCodeForAction("Defend"), ParseKeyChord("Control-F"));
    Key(platform::VK_ESCAPE);
  }
}

// The Zoom row's toggle key taken by another row's OK: the Zoom row shows and keeps " --- ", so
// Escape there shows no key that no set holds; a key given to it afterwards is bound in its toggle
// form, as a mouse button's row binds every key.
TEST_F(EditorTest, AToggleRowWhoseKeyWasTakenShowsNoneAndBindsTheToggleFormOfItsNextKey) {
  KEY_BINDING_ROW* defend = Row("Defend");
  KEY_BINDING_ROW* zoom = Row("Zoom");
  Click(defend);
  Key('Z');
  Key(platform::VK_RETURN);
  ASSERT_EQ(defend->GetRowState(), KEY_BINDING_ROW::STATE::kOverrideQuestion);
  Answer(defend, kErrO);
  EXPECT_EQ(zoom->GetShownKey(), 0);
  EXPECT_EQ(zoom->GetSavedKey(), 0);
  Click(zoom);
  Key('Q');
  EXPECT_EQ(zoom->GetShownKey(), ParseKeyChord("Toggle-Q"));
  Key(platform::VK_ESCAPE);
  EXPECT_EQ(zoom->GetShownKey(), 0) << "Escape shows the key the row has: none";
  Click(zoom);
  Key('J', {platform::VK_LMENU});
  EXPECT_EQ(zoom->GetShownKey(), ParseKeyChord("Toggle-J"));
  Key(platform::VK_RETURN);
  EXPECT_EQ(temporary_->FindCodeForAction("Zoom"), ParseKeyChord("Toggle-J"));
  EXPECT_EQ(zoom->GetSavedKey(), ParseKeyChord("Toggle-J"));
  EXPECT_STREQ(temporary_->DispatchedAction(ParseKeyChord("Up-J")), "Zoom") << "its release acts too";
}

// A plain key that another action's toggle binding answers is that action's: the question names
// it as its row shows it, and OK moves the key.
TEST_F(EditorTest, AChordOfAnotherActionsToggleKeyAsksAboutThatAction) {
  KEY_BINDING_ROW* defend = Row("Defend");
  Click(defend);
  Key('Z', {platform::VK_LCONTROL});
  Key(platform::VK_RETURN);
  ASSERT_EQ(defend->GetRowState(), KEY_BINDING_ROW::STATE::kOverrideQuestion);
  EXPECT_EQ(defend->GetMessageText(), "\"\" is already bound to Toggle-Z\nChoose OK to override this binding.");
  Answer(defend, kErrO);
  EXPECT_EQ(Row("Zoom")->GetShownKey(), 0);
  EXPECT_STREQ(temporary_->DispatchedAction(ParseKeyChord("Control-Z")), "Defend");
  EXPECT_EQ(temporary_->DispatchedAction(ParseKeyChord("Z")), nullptr);
}

TEST_F(EditorTest, AToggleBindingKeepsItsToggleForm) {
  KEY_BINDING_ROW* zoom = Row("Zoom");
  Click(zoom);
  Key('Q', {platform::VK_LSHIFT});
  EXPECT_EQ(zoom->GetShownKey(), 0x1051);
  EXPECT_STREQ(FormatKeyChord(zoom->GetShownKey(), false), "Toggle-Q");
  Key(platform::VK_RETURN);
  EXPECT_STREQ(temporary_->LookupAction(0x1051), "Zoom");
  EXPECT_EQ(temporary_->FindCodeForAction("Zoom"), 0x1051);
}

TEST_F(EditorTest, EscapeRestoresTheSavedKeyNotTheWorkingSets) {
  KEY_BINDING_ROW* defend = Row("Defend");
  temporary_->Bind(ParseKeyChord("K"), "Defend", nullptr);  // the set changed behind the row
  Click(defend);
  Key('G');
  EXPECT_EQ(defend->GetShownKey(), ParseKeyChord("G"));
  Key(platform::VK_ESCAPE);
  EXPECT_EQ(defend->GetShownKey(), ParseKeyChord("D"));
  EXPECT_FALSE(defend->IsSelected());
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
}

TEST_F(EditorTest, FocusStepsOverHeadersAndReservedRowsWithoutWrapping) {
  EXPECT_TRUE(editor_->StepFocus(false));
  EXPECT_EQ(editor_->GetFocusedRow(), Row("Attack"));
  EXPECT_TRUE(Row("Attack")->IsHighlighted());
  for (const char* next : {"Defend", "PrimaryButton", "Zoom"}) {
    EXPECT_TRUE(editor_->StepFocus(false));
    EXPECT_EQ(editor_->GetFocusedRow(), Row(next));
  }
  EXPECT_FALSE(Row("PrimaryButton")->IsHighlighted());
  EXPECT_FALSE(editor_->StepFocus(false)) << "past the last focusable row";
  EXPECT_EQ(editor_->GetFocusedRow(), Row("Zoom"));
  EXPECT_TRUE(editor_->StepFocus(true));
  EXPECT_EQ(editor_->GetFocusedRow(), Row("PrimaryButton"));
}

TEST_F(EditorTest, RowsScrollIntoViewAndReReadTheWorkingSet) {
  EXPECT_EQ(editor_->LayoutRows(-30), 60);
  EXPECT_EQ(Row("Attack")->GetFrame().y, -15);
  editor_->EnsureVisible(Row("Attack"));
  EXPECT_EQ(Row("Attack")->GetFrame().y, 0);
  temporary_->Bind(ParseKeyChord("K"), "Attack", nullptr);
  temporary_->Unbind(ParseKeyChord("F"));
  editor_->RefreshFromTemporary();
  EXPECT_EQ(Row("Attack")->GetShownKey(), ParseKeyChord("K"));
  EXPECT_EQ(Row("Attack")->GetSavedKey(), ParseKeyChord("F")) << "saved keys are not touched";
  DeleteKeyMap("temporary");
  test_support::LogCapture log;
  editor_->RefreshFromTemporary();
  EXPECT_TRUE(log.Contains("Missing temporary bindings set!!"));
}

// What a real tclsh prints when it defines the procedures and then sources the user key file
// written in the folder's "game" working folder.
std::string SourcedKeyFile(test_support::TempWorkingFolder& folder, const std::string& procedures) {
  folder.Write("game/read.tcl", procedures + "source ../keysuser.tcl\n");
  test_support::ChildOptions tclsh;
  tclsh.argv = {"tclsh", "read.tcl"};
  tclsh.directory = folder.Path("game").string();
  return test_support::CaptureChild(tclsh);
}

// The key file holds the bindings in force ("custom") of the rows' actions, not what the rows
// show: every key of each action, in the set's order; a row showing a key typed but not committed
// writes the key its action has.
TEST_F(EditorTest, TheUserKeyFileIsAScriptThatTclReadsBackExactly) {
  KORVAN_REQUIRE_TOOL(test_support::InPath("tclsh"), "tclsh");
  test_support::TempWorkingFolder folder;
  std::filesystem::create_directories(folder.Path("game"));
  ASSERT_TRUE(platform::set_working_directory(folder.Path("game").c_str()));
  KEY_MAP* custom = Custom();
  custom->Unbind(ParseKeyChord("D"));
  custom->Unbind(ParseKeyChord("Toggle-LeftButton"));
  custom->Bind(ParseKeyChord("["), "PrimaryButton", nullptr);
  custom->Unbind(ParseKeyChord("Toggle-Z"));
  custom->Bind(ParseKeyChord("Control-PageUp"), "Zoom", nullptr);
  custom->Bind(ParseKeyChord("Toggle-Q"), "Zoom", nullptr);
  Row("Attack")->SetShownKey(ParseKeyChord("G"));
  const float sensitivity = player_tuning.mouse_sensitivity;
  const int32_t sign = player_tuning.mouse_y_sign;
  player_tuning.mouse_sensitivity = 1.5f;
  player_tuning.mouse_y_sign = -1;
  KV_SaveUserKeyBindings(editor_);
  player_tuning.mouse_sensitivity = sensitivity;
  player_tuning.mouse_y_sign = sign;

  std::ifstream in(folder.Path("keysuser.tcl"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(),
            "#### These are the User's Key Bindings ####\r\n"
            "bind add custom F Attack\r\n"
            "bind add custom \\[ PrimaryButton\r\n"
            "bind add custom Control-PageUp Zoom\r\n"
            "bind add custom Toggle-Q Zoom\r\n"
            "inverse_mouse\t-1\r\n"
            "mouse_sensitivity\t1.5\r\n");

  // A real tclsh with stand-ins of the three commands reads each line as the words written.
  EXPECT_EQ(SourcedKeyFile(folder,
                           "proc bind {args} { puts \"bind [llength $args]: $args\" }\n"
                           "proc inverse_mouse {v} { puts \"inverse_mouse $v\" }\n"
                           "proc mouse_sensitivity {v} { puts \"mouse_sensitivity $v\" }\n"),
            "bind 4: add custom F Attack\n"
            "bind 4: add custom {[} PrimaryButton\n"
            "bind 4: add custom Control-PageUp Zoom\n"
            "bind 4: add custom Toggle-Q Zoom\n"
            "inverse_mouse -1\n"
            "mouse_sensitivity 1.5\n");
}

// Keys no key of the layout has, whose codes as characters would be a raw line feed, vertical tab
// or semicolon in the file, alone and after a modifier: each is written as its number, one word of
// printable ASCII, and reads back as its code.
TEST_F(EditorTest, KeysWithoutANameAreWrittenByTheirNumbers) {
  KORVAN_REQUIRE_TOOL(test_support::InPath("tclsh"), "tclsh");
  test_support::TempWorkingFolder folder;
  std::filesystem::create_directories(folder.Path("game"));
  ASSERT_TRUE(platform::set_working_directory(folder.Path("game").c_str()));
  KEY_MAP* custom = Custom();
  custom->Unbind(ParseKeyChord("D"));
  custom->Unbind(ParseKeyChord("Toggle-Z"));
  custom->Unbind(ParseKeyChord("Toggle-LeftButton"));
  const struct {
    uint16_t code;
    const char* word;
  } cases[] = {{0x0A, "Code-10"},
               {0x0B, "Code-11"},
               {0x3B, "Code-59"},
               {static_cast<uint16_t>(kKeyShift | 0x3B), "Shift-Code-59"},
               {static_cast<uint16_t>(kKeyControl | 0x0A), "Control-Code-10"},
               {0xE9, "Code-233"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    custom->Bind(c.code, "PrimaryButton", nullptr);
    KV_SaveUserKeyBindings(editor_);
    custom->Unbind(c.code);
    // A stand-in of bind that prints its word count and the key's word.
    EXPECT_EQ(SourcedKeyFile(folder, "proc bind {args} { puts \"[llength $args] [lindex $args 2] [lindex $args 3]\" }\n"
                                     "proc inverse_mouse {v} {}\nproc mouse_sensitivity {v} {}\n"),
              "4 F Attack\n4 " + std::string(c.word) + " PrimaryButton\n");
    EXPECT_EQ(ParseKeyChord(c.word), c.code);
  }
}

TEST_F(EditorTest, WithoutAnEditorTheKeyFileHoldsTheHeaderAndTheMouseSettings) {
  test_support::TempWorkingFolder folder;
  std::filesystem::create_directories(folder.Path("game"));
  ASSERT_TRUE(platform::set_working_directory(folder.Path("game").c_str()));
  KV_SaveUserKeyBindings(nullptr);
  std::ifstream in(folder.Path("keysuser.tcl"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str().rfind("#### These are the User's Key Bindings ####\r\ninverse_mouse\t", 0), 0u) << bytes.str();
  EXPECT_NE(bytes.str().find("\r\nmouse_sensitivity\t"), std::string::npos);
}

}  // namespace
