/*
 * Checks which actions count as polled, how the "custom" key map is made from "default", which
 * keys the movement hook claims, and what the two Tcl commands store. Key maps are found by name
 * in a registry that outlives a test, so the binding tests delete both names before and after each
 * run. The command order and descriptions are also kept outside the interpreter, in KEY_BINDINGS,
 * and deleting the interpreter does not reset them in these tests.
 */
#include "korvan_client/ui/key_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/key_map.h"
#include "shared_kernel/tcl_interp.h"
#include "support/log_capture.h"

namespace {

TEST(PolledActions, TheTwentyOneNamesAreRegisteredAsPolled) {
  KV_RegisterPolledActions();
  const std::vector<std::string> names = {
      "AltMoveForward", "AltMoveBackward", "AltTurnRight", "AltTurnLeft", "AltStrafeRight", "AltStrafeLeft",
      "MoveForward",    "MoveBackward",    "TurnRight",    "TurnLeft",    "StrafeRight",    "StrafeLeft",
      "LookUp",         "LookDown",        "ZoomIn",       "ZoomOut",     "Jump",           "NCDown",
      "MouseLook",      "AttackModeToggle", "Zoom"};
  for (const std::string& name : names) EXPECT_EQ(GetKeyActionKind(name.c_str()), kPolledKeyAction) << name;
  // A name that was not registered gives -1, which keeps it apart from the registered kinds.
  EXPECT_EQ(GetKeyActionKind("Chat"), -1);
}

class BindingSets : public ::testing::Test {
 protected:
  // Each test starts with neither set: a test of another suite may have left its own behind.
  void SetUp() override {
    // Deleting must work for a name that has no map, as is usual here at the start of a test.
    DeleteKeyMap("default");
    DeleteKeyMap("custom");
  }
  void TearDown() override {
    DeleteKeyMap("default");
    DeleteKeyMap("custom");
  }
};

TEST_F(BindingSets, CustomIsCopiedFromDefaultOnlyWhenMissing) {
  KEY_MAP* defaults = CreateKeyMap("default");
  defaults->Bind('W', "MoveForward", nullptr);
  // The 0x100 bit makes this a different code from plain 'Z' (0x15A against 0x5A). The copy has to
  // keep the full code and the bound text.
  defaults->Bind(0x100 | 'Z', "Zoom", "zoom text");
  KV_EnsureCustomBindings();
  KEY_MAP* custom = FindKeyMap("custom");
  ASSERT_NE(custom, nullptr);
  EXPECT_NE(custom, defaults);
  EXPECT_EQ(custom->FindCodeForAction("MoveForward"), 'W');
  ASSERT_NE(custom->LookupBoundText(0x100 | 'Z'), nullptr);
  EXPECT_STREQ(custom->LookupBoundText(0x100 | 'Z'), "zoom text");

  // An existing custom set is left as the user made it.
  custom->Unbind('W');
  // The action moves from 'W' to 'I' in "custom", and "default" gains a key afterwards. A second
  // copy or a merge would bring 'W' back or add 'Q'.
  custom->Bind('I', "MoveForward", nullptr);
  defaults->Bind('Q', "TurnLeft", nullptr);
  KV_EnsureCustomBindings();
  EXPECT_EQ(FindKeyMap("custom"), custom);
  EXPECT_EQ(custom->FindCodeForAction("MoveForward"), 'I');
  // 0 means that no key is bound to the action.
  EXPECT_EQ(custom->FindCodeForAction("TurnLeft"), 0);
}

TEST_F(BindingSets, MovementKeyHookClaimsOnlyKeysThatCustomBindsToPolledActions) {
  EXPECT_FALSE(MovementKeyHook('W'));  // no custom map: nothing is claimed
  KEY_MAP* defaults = CreateKeyMap("default");
  defaults->Bind('X', "StrafeLeft", nullptr);
  KEY_MAP* custom = CreateKeyMap("custom");
  custom->Bind(0x100 | 'Z', "Zoom", nullptr);
  custom->Bind('T', "Chat", nullptr);  // not a polled action
  // The whole code has to match: 0x100 | 'Z' is claimed, while 'Z' alone is not.
  EXPECT_TRUE(MovementKeyHook(0x100 | 'Z'));
  EXPECT_FALSE(MovementKeyHook('Z'));
  EXPECT_FALSE(MovementKeyHook('X'));  // bound only in "default"
  EXPECT_FALSE(MovementKeyHook('T'));
  custom->Bind(0x26, "MoveForward", nullptr);
  custom->Bind('W', "MoveForward", nullptr);
  // FindCodeForAction gives one code for an action, so a hook that compared against it would miss
  // one of these two keys. The hook has to go from the key to its action.
  EXPECT_TRUE(MovementKeyHook(0x26));
  EXPECT_TRUE(MovementKeyHook('W')) << "the action's second key too";
}

// The two commands in a real interpreter: the order keeps entries past a shorter list, the
// descriptions stop at the first malformed member with the earlier ones kept.
class CommandDescriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    interp_ = tcl::CreateInterp();
    // A failed assertion here skips the test body, but TearDown still runs and deletes the
    // interpreter.
    ASSERT_EQ(RegisterCommandDescriptionCommands(interp_), 0);
  }
  void TearDown() override { tcl::DeleteInterp(interp_); }
  int Eval(const char* script) { return tcl::Eval(interp_, script); }
  // Holds the outcome of the latest Eval only, so read it before the next one.
  std::string Result() { return tcl::GetResult(interp_); }
  Tcl_Interp* interp_ = nullptr;
};

TEST_F(CommandDescriptions, SetCommandOrderReplacesByIndexAndKeepsLaterEntries) {
  ASSERT_EQ(Eval("set_command_order {a b c d e}"), TCL_OK);
  ASSERT_EQ(Eval("set_command_order {x y z}"), TCL_OK);
  std::vector<std::string> order;
  for (const auto& [index, name] : KEY_BINDINGS::CommandOrder()) order.push_back(name);
  // Indexes 0 to 2 are overwritten and 3 and 4 keep "d" and "e". This expects that no list longer
  // than five was set earlier in the process.
  EXPECT_EQ(order, (std::vector<std::string>{"x", "y", "z", "d", "e"}));
  EXPECT_EQ(Eval("set_command_order"), TCL_ERROR);
  // The "c" directly after a closing brace makes the list malformed, and the message of Tcl's list
  // parser is left as the result.
  EXPECT_EQ(Eval("set_command_order {a {b}c}"), TCL_ERROR);
  EXPECT_NE(Result().find("list element in braces"), std::string::npos) << Result();
}

TEST_F(CommandDescriptions, SetCommandDescriptionsStoresDescriptionsAndExtrasUntilAMalformedMember) {
  const struct {
    const char* script;
    int code;
    const char* result;
  } cases[] = {
      {"set_command_descriptions", TCL_ERROR, "too few args in set_command_descriptions"},
      {"set_command_descriptions {{Jump {Jump up}} {Fire}}", TCL_ERROR,
       "wrong # args for member in set_command_descriptions"},
      {"set_command_descriptions {{Quit {Quit game} Alt-F4} {SendBoundMessage {My chat}}}", TCL_OK, ""},
      {"set_command_descriptions {{a b c d}}", TCL_ERROR, "wrong # args for member in set_command_descriptions"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(c.script), c.code) << c.script;
    EXPECT_EQ(Result(), c.result) << c.script;
  }
  EXPECT_EQ(KEY_BINDINGS::GetCommandDescription("Jump"), "Jump up") << "stored before the bad member";
  EXPECT_EQ(KEY_BINDINGS::GetCommandDescription("Fire"), "");
  EXPECT_EQ(KEY_BINDINGS::GetCommandDescription("Quit"), "Quit game");
  EXPECT_EQ(KEY_BINDINGS::GetCommandExtra("Quit"), "Alt-F4");
  EXPECT_EQ(KEY_BINDINGS::GetCommandExtra("Jump"), "");
  // The script passed "My chat" for this command, but its description is a fixed text.
  EXPECT_EQ(KEY_BINDINGS::GetCommandDescription("SendBoundMessage"), "Chat Script");
}

TEST_F(BindingSets, CopySetLogsMissingSetsAndLeavesTheTargetWhenTheSourceIsMissing) {
  test_support::LogCapture log;
  // Neither set exists at this point. The target is created before the source is found missing, so
  // both messages are logged and "custom" stays behind.
  KEY_BINDINGS::CopySet("nothing", "custom");
  EXPECT_TRUE(log.Contains("Missing bindings custom...Creating it."));
  EXPECT_TRUE(log.Contains("Missing bindings nothing"));
  ASSERT_NE(FindKeyMap("custom"), nullptr);
}

}  // namespace
