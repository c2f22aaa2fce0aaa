// Key maps and key actions: binding, matching for dispatch and for look-ups, the action index,
// polled actions against the live key and button state, and the key hook.
#include "gui/key_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui_input.h"
#include "gui/gui_state.h"
#include "gui/widget.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace {

struct Call {
  std::string action;
  uint16_t code;
  std::string text;  // "(none)" for no bound text
  void* context;
  bool operator==(const Call& o) const {
    return action == o.action && code == o.code && text == o.text && context == o.context;
  }
};

// Records each call; counts its deletions.
class RecordingAction : public KEY_ACTION {
 public:
  RecordingAction(std::vector<Call>* calls, int* deletions = nullptr) : calls_(calls), deletions_(deletions) {}
  ~RecordingAction() override {
    if (deletions_) ++*deletions_;
  }
  void Invoke(uint16_t code, const char* action, const char* text, void* context) override {
    calls_->push_back(Call{action, code, text ? text : "(none)", context});
    if (then) then();
  }
  std::function<void()> then;

 private:
  std::vector<Call>* calls_;
  int* deletions_;
};

class KeyMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map_ = CreateKeyMap("test");
    for (const char* name : {"ActA", "ActB", "ActC"}) RegisterKeyAction(name, new RecordingAction(&calls_), 0);
    for (const char* name : {"MoveForward", "Jump"}) RegisterPolledKeyAction(name);
  }
  void TearDown() override {
    DeleteKeyMap("test");
    for (int vk : held_) platform::set_key_down(static_cast<uint8_t>(vk), false);
    SetGlobalKeyHook(nullptr);
    for (int b : {kMouseLeft, kMouseRight, kMouseMiddle}) SetMouseButtonState(b, 0);
    SetMouseButtonsSwapped(false);
  }
  void Hold(std::initializer_list<int> keys) {
    for (int vk : held_) platform::set_key_down(static_cast<uint8_t>(vk), false);
    held_.assign(keys.begin(), keys.end());
    for (int vk : held_) platform::set_key_down(static_cast<uint8_t>(vk), true);
  }
  std::vector<Call> Take() { return std::exchange(calls_, {}); }

  KEY_MAP* map_ = nullptr;
  std::vector<Call> calls_;
  std::vector<int> held_;
  int context_ = 0;
};

TEST_F(KeyMapTest, DispatchMatchesReleaseAndModifiersExactlyExceptForToggleBindings) {
  map_->Bind(0x141, "ActA", nullptr);          // Shift-A
  map_->Bind(0x41, "ActB", "b text");          // A
  map_->Bind(0x105A, "ActC", nullptr);         // Toggle-Z
  struct Case {
    uint16_t code;
    bool dispatched;
    std::vector<Call> calls;
  };
  const Case cases[] = {
      {0x141, true, {{"ActA", 0x141, "(none)", &context_}}},
      {0x41, true, {{"ActB", 0x41, "b text", &context_}}},
      {0x8041, false, {}},  // A released: neither
      {0x241, false, {}},   // Control-A: neither
      // The toggle binding takes press and release with any modifiers, and sees the real code.
      {0x5A, true, {{"ActC", 0x5A, "(none)", &context_}}},
      {0x15A, true, {{"ActC", 0x15A, "(none)", &context_}}},
      {0x85A, true, {{"ActC", 0x85A, "(none)", &context_}}},
      {0x805A, true, {{"ActC", 0x805A, "(none)", &context_}}},
      {0x5B, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_->Dispatch(c.code, &context_), c.dispatched) << std::hex << c.code;
    EXPECT_EQ(Take(), c.calls) << std::hex << c.code;
  }
  // Look-ups do not treat toggle bindings as any-modifier bindings of the release.
  EXPECT_EQ(map_->LookupAction(0x805A), nullptr);
  EXPECT_STREQ(map_->LookupAction(0x41), "ActB");
  EXPECT_STREQ(map_->LookupBoundText(0x41), "b text");
  EXPECT_EQ(map_->LookupBoundText(0x141), nullptr);  // bound without text
}

TEST_F(KeyMapTest, AnyBindingsMatchEveryModifierForLookUpsButOnlyThePlainKeyForDispatch) {
  map_->Bind(0x4051, "ActA", "q");  // Any-Q
  EXPECT_STREQ(map_->LookupAction(0x151), "ActA");
  EXPECT_STREQ(map_->LookupAction(0x51), "ActA");
  EXPECT_STREQ(map_->LookupBoundText(0x651), "q");
  EXPECT_EQ(map_->LookupAction(0x8051), nullptr);  // the release bit still counts
  EXPECT_FALSE(map_->Dispatch(0x151, nullptr));
  EXPECT_TRUE(map_->Dispatch(0x51, nullptr));
  EXPECT_EQ(Take().size(), 1u);
  // The action that a dispatch takes can differ from the one a look-up finds: with Toggle-Q bound
  // too, Shift+Q is looked up as the any binding's and dispatched to the toggle binding's.
  EXPECT_EQ(map_->DispatchedAction(0x151), nullptr);
  map_->Bind(0x1051, "ActB", nullptr);  // Toggle-Q
  EXPECT_STREQ(map_->LookupAction(0x151), "ActA");
  EXPECT_STREQ(map_->DispatchedAction(0x151), "ActB");
  EXPECT_TRUE(map_->Dispatch(0x151, nullptr));
  EXPECT_EQ(Take()[0].action, "ActB");
}

TEST_F(KeyMapTest, TheNewestBindingOfAChainDecidesAndNoOtherIsTried) {
  map_->Bind(0x15A, "ActA", nullptr);  // Shift-Z
  map_->Bind(0x105A, "ActB", nullptr); // Toggle-Z, newer
  EXPECT_TRUE(map_->Dispatch(0x15A, nullptr));
  EXPECT_EQ(Take()[0].action, "ActB");
  // A first match whose action cannot be called ends the dispatch: the older binding is not tried.
  map_->Bind(0x105A, "Unknown", nullptr);
  EXPECT_FALSE(map_->Dispatch(0x15A, nullptr));
  map_->Bind(0x105A, "Jump", nullptr);  // a polled action has no handler
  EXPECT_FALSE(map_->Dispatch(0x15A, nullptr));
  EXPECT_TRUE(Take().empty());
  map_->Unbind(0x105A);
  EXPECT_TRUE(map_->Dispatch(0x15A, nullptr));
  EXPECT_EQ(Take()[0].action, "ActA");
}

TEST_F(KeyMapTest, RebindingACodeMovesItInTheActionIndex) {
  map_->Bind('W', "ActA", nullptr);
  map_->Bind('E', "ActA", nullptr);
  map_->Bind('W', "ActB", "second");
  // One binding for the code, the second.
  EXPECT_STREQ(map_->LookupAction('W'), "ActB");
  EXPECT_STREQ(map_->LookupBoundText('W'), "second");
  const KEY_MAP::SLOTS* a = map_->FindBindingForAction("ActA");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, (KEY_MAP::SLOTS{0, 'E', 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(map_->FindCodeForAction("ActA"), 'E');
  EXPECT_EQ(map_->FindCodeForAction("ActB"), 'W');
  // The action whose last code is bound elsewhere leaves the index.
  map_->Bind('E', "ActC", nullptr);
  EXPECT_EQ(map_->FindBindingForAction("ActA"), nullptr);
  EXPECT_EQ(map_->FindCodeForAction("ActA"), 0);
  // A freed slot is the first to be taken again.
  map_->Bind('R', "ActB", nullptr);
  map_->Unbind('W');
  map_->Bind('T', "ActB", nullptr);
  EXPECT_EQ(*map_->FindBindingForAction("ActB"), (KEY_MAP::SLOTS{'T', 'R', 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(map_->LookupAction('W'), nullptr);
}

TEST_F(KeyMapTest, ANinthCodeIsBoundButNotRecordedForItsAction) {
  const uint16_t codes[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  for (uint16_t c : codes) map_->Bind(c, "MoveForward", nullptr);
  EXPECT_STREQ(map_->LookupAction('9'), "MoveForward");
  EXPECT_EQ(*map_->FindBindingForAction("MoveForward"), (KEY_MAP::SLOTS{'1', '2', '3', '4', '5', '6', '7', '8'}));
  Hold({'9'});
  EXPECT_FALSE(map_->IsActionKeyDown("MoveForward"));
  Hold({'8'});
  EXPECT_TRUE(map_->IsActionKeyDown("MoveForward"));
}

TEST_F(KeyMapTest, PolledActionsReadTheLiveKeysAsTheirBindingsAsk) {
  struct Case {
    const char* what;
    uint16_t bound;
    std::initializer_list<int> held;
    bool down;
  };
  using platform::VK_CONTROL;
  using platform::VK_MENU;
  using platform::VK_SHIFT;
  const Case cases[] = {
      {"W held", 'W', {'W'}, true},
      {"W not held", 'W', {}, false},
      {"W with Control held", 'W', {'W', VK_CONTROL}, false},
      {"W with Alt held", 'W', {'W', VK_MENU}, false},
      {"Control-W held", 0x200 | 'W', {'W', VK_CONTROL}, true},
      {"Control-W with Shift too", 0x200 | 'W', {'W', VK_CONTROL, VK_SHIFT}, true},
      {"Control-W without Control", 0x200 | 'W', {'W'}, false},
      {"Up-W while W is up", 0x8000 | 'W', {}, true},
      {"Up-W while W is down", 0x8000 | 'W', {'W'}, false},
      {"Any-W with Alt held", 0x4000 | 'W', {'W', VK_MENU}, true},
      {"Toggle-W with Shift held", 0x1000 | 'W', {'W', VK_SHIFT}, true},
  };
  for (const Case& c : cases) {
    map_->Bind(c.bound, "MoveForward", nullptr);
    Hold(c.held);
    EXPECT_EQ(map_->IsActionKeyDown("MoveForward"), c.down) << c.what;
    map_->Unbind(c.bound);
  }
}

TEST_F(KeyMapTest, OnlyPolledActionsArePolledAndAClaimingHookSilencesThem) {
  map_->Bind('W', "MoveForward", nullptr);
  map_->Bind('J', "Jump", nullptr);
  map_->Bind('A', "ActA", nullptr);
  Hold({'W', 'J', 'A'});
  EXPECT_TRUE(map_->IsActionKeyDown("MoveForward"));
  EXPECT_FALSE(map_->IsActionKeyDown("ActA"));   // an event action
  EXPECT_FALSE(map_->IsActionKeyDown("Unknown"));
  SetGlobalKeyHook([](uint16_t code) { return code == 'W'; });
  EXPECT_FALSE(map_->IsActionKeyDown("MoveForward"));
  EXPECT_TRUE(map_->IsActionKeyDown("Jump"));
  SetGlobalKeyHook(&ClaimAllKeysHook);
  EXPECT_FALSE(map_->IsActionKeyDown("MoveForward"));
  EXPECT_FALSE(map_->IsActionKeyDown("Jump"));
}

TEST_F(KeyMapTest, MouseButtonKeysReadTheMouseStoreWhateverTheirOtherBits) {
  struct Case {
    uint16_t code;
    int button;
  };
  for (const Case& c : {Case{1, kMouseLeft}, Case{0x302, kMouseRight}, Case{0x8004, kMouseMiddle}}) {
    EXPECT_FALSE(IsKeyCodeHeld(c.code)) << c.code;
    SetMouseButtonState(c.button, 1);
    EXPECT_TRUE(IsKeyCodeHeld(c.code)) << c.code;
    SetMouseButtonState(c.button, 0);
  }
  // Left-handed: the physical first button is the right button.
  SetMouseButtonsSwapped(true);
  SetPhysicalMouseButton(0, true);
  EXPECT_TRUE(IsKeyCodeHeld(2));
  EXPECT_FALSE(IsKeyCodeHeld(1));
  SetPhysicalMouseButton(0, false);
}

TEST_F(KeyMapTest, CopiesAreExactAndIndependent) {
  map_->Bind(0x141, "ActA", "a");
  map_->Bind(0x41, "ActB", nullptr);
  map_->Bind(0x241, "ActB", nullptr);
  KEY_MAP* copy = CreateKeyMap("copy");
  copy->Bind('Q', "ActC", nullptr);
  copy->CopyFrom(*map_);
  EXPECT_EQ(copy->LookupAction('Q'), nullptr);  // what the copy held before is gone
  EXPECT_STREQ(copy->LookupBoundText(0x141), "a");
  EXPECT_EQ(*copy->FindBindingForAction("ActB"), *map_->FindBindingForAction("ActB"));
  // The copy keeps its bindings when the original changes, and copying itself changes nothing.
  map_->Unbind(0x41);
  EXPECT_STREQ(copy->LookupAction(0x41), "ActB");
  copy->CopyFrom(*copy);
  EXPECT_STREQ(copy->LookupAction(0x41), "ActB");
  DeleteKeyMap("copy");
  EXPECT_EQ(FindKeyMap("copy"), nullptr);
}

TEST_F(KeyMapTest, RegistriesIgnoreNullNamesAndReplaceActionsByName) {
  EXPECT_EQ(CreateKeyMap(nullptr), nullptr);
  EXPECT_EQ(FindKeyMap(nullptr), nullptr);
  DeleteKeyMap(nullptr);
  DeleteKeyMap("no such map");
  map_->Bind('Z', nullptr, nullptr);
  EXPECT_EQ(map_->LookupAction('Z'), nullptr);

  int deletions = 0;
  RegisterKeyAction("Replaced", new RecordingAction(&calls_, &deletions), 0);
  RegisterKeyAction("Replaced", new RecordingAction(&calls_, &deletions), 0);
  EXPECT_EQ(deletions, 1);  // the first one's only reference was the registry's
  RegisterKeyAction("Replaced", nullptr, 1);
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(GetKeyActionKind("Replaced"), 1);
}

TEST_F(KeyMapTest, AHandlerMayRebindItsOwnKeyAndReplaceItself) {
  int deletions = 0;
  auto* action = new RecordingAction(&calls_, &deletions);
  RegisterKeyAction("SelfEditing", action, 0);
  map_->Bind('K', "SelfEditing", "text");
  action->then = [&] {
    map_->Unbind('K');  // frees the binding whose names the handler was given
    RegisterKeyAction("SelfEditing", nullptr, 0);  // drops the registry's reference
    EXPECT_EQ(deletions, 0);  // still held while it runs
  };
  EXPECT_TRUE(map_->Dispatch('K', nullptr));
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(Take(), (std::vector<Call>{{"SelfEditing", 'K', "text", nullptr}}));
}

TEST_F(KeyMapTest, EventsGiveTheirKeyCodes) {
  GuiState().last_key_map_code = 0x8325;
  struct Case {
    uint32_t event;
    uint16_t code;
  };
  for (const Case& c : {Case{kEventKEYD, 0x8325}, Case{kEventLBTD, 1}, Case{kEventLBTU, 0x8001},
                        Case{kEventRBTD, 2}, Case{kEventRBTU, 0x8002}, Case{kEventMOVE, 0}, Case{kEventVAL0, 0}}) {
    WIDGET_EVENT e;
    e.code = c.event;
    EXPECT_EQ(EventToKeyCode(e), c.code) << c.event;
  }
  GuiState().last_key_map_code = 0;
}

}  // namespace
