/*
 * Checks how key bindings reach the polled actions: registration gives each action name its kind,
 * "custom" starts as a copy of "default", and the movement hook claims a key by what "custom"
 * binds it to. The maps are found by name in shared state, so they outlive the pointers a test
 * holds.
 */
#include "korvan_client/key_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/key_map.h"

namespace {

TEST(PolledActions, TheTwentyOneNamesAreRegisteredAsPolled) {
  KV_RegisterPolledActions();
  const std::vector<std::string> names = {
      "AltMoveForward", "AltMoveBackward", "AltTurnRight", "AltTurnLeft", "AltStrafeRight", "AltStrafeLeft",
      "MoveForward",    "MoveBackward",    "TurnRight",    "TurnLeft",    "StrafeRight",    "StrafeLeft",
      "LookUp",         "LookDown",        "ZoomIn",       "ZoomOut",     "Jump",           "NCDown",
      "MouseLook",      "AttackModeToggle", "Zoom"};
  for (const std::string& name : names) EXPECT_EQ(GetKeyActionKind(name.c_str()), kPolledKeyAction) << name;
  EXPECT_EQ(GetKeyActionKind("Chat"), -1);
}

class BindingSets : public ::testing::Test {
 protected:
  // A "custom" map left behind would stop the next copy from "default" and break the check that
  // nothing is claimed without one.
  void TearDown() override {
    DeleteKeyMap("default");
    DeleteKeyMap("custom");
  }
};

TEST_F(BindingSets, CustomIsCopiedFromDefaultOnlyWhenMissing) {
  KEY_MAP* defaults = CreateKeyMap("default");
  defaults->Bind('W', "MoveForward", nullptr);
  defaults->Bind(0x100 | 'Z', "Zoom", "zoom text");
  KV_EnsureCustomBindings();
  KEY_MAP* custom = FindKeyMap("custom");
  ASSERT_NE(custom, nullptr);
  // A separate map is needed, or the later edits to one set would show up in the other.
  EXPECT_NE(custom, defaults);
  EXPECT_EQ(custom->FindCodeForAction("MoveForward"), 'W');
  ASSERT_NE(custom->LookupBoundText(0x100 | 'Z'), nullptr);
  EXPECT_STREQ(custom->LookupBoundText(0x100 | 'Z'), "zoom text");

  // An existing custom set is left as the user made it.
  custom->Unbind('W');
  custom->Bind('I', "MoveForward", nullptr);
  defaults->Bind('Q', "TurnLeft", nullptr);
  KV_EnsureCustomBindings();
  EXPECT_EQ(FindKeyMap("custom"), custom);
  EXPECT_EQ(custom->FindCodeForAction("MoveForward"), 'I');
  // 0 means no key is bound: Q, added to "default" after the copy, doesn't reach "custom".
  EXPECT_EQ(custom->FindCodeForAction("TurnLeft"), 0);
}

TEST_F(BindingSets, MovementKeyHookClaimsOnlyKeysThatCustomBindsToPolledActions) {
  EXPECT_FALSE(MovementKeyHook('W'));  // no custom map: nothing is claimed
  KEY_MAP* defaults = CreateKeyMap("default");
  defaults->Bind('X', "StrafeLeft", nullptr);
  KEY_MAP* custom = CreateKeyMap("custom");
  custom->Bind(0x100 | 'Z', "Zoom", nullptr);
  custom->Bind('T', "Chat", nullptr);  // not a polled action
  EXPECT_TRUE(MovementKeyHook(0x100 | 'Z'));
  // The 0x100 bit is part of the key code, so binding 0x100 | 'Z' leaves plain 'Z' unclaimed.
  EXPECT_FALSE(MovementKeyHook('Z'));
  EXPECT_FALSE(MovementKeyHook('X'));  // bound only in "default"
  EXPECT_FALSE(MovementKeyHook('T'));
  custom->Bind(0x26, "MoveForward", nullptr);
  custom->Bind('W', "MoveForward", nullptr);
  EXPECT_TRUE(MovementKeyHook(0x26));
  EXPECT_TRUE(MovementKeyHook('W')) << "the action's second key too";
}

}  // namespace
