// Key input, window activation and the keyboard focus, told as traces on recording widgets.
#include "gui_fixture.h"

namespace {

using namespace gui_test;

// Four routes for a key are tried on one pair of windows, then the fields of a single key event
// are checked from inside the listener. The two listeners, L and M, differ so that the last line
// of a trace tells whose listener the key ended at.
TEST_F(GuiTest, KeysGoToTheCaptureElseToTheClaimingWidgetElseToTheWindowListener) {
  RecListener screen(&trace, "L");
  RecListener other_screen(&trace, "M");
  RecWindow* back = Window("B", RECT{0, 0, 100, 100}, &other_screen);
  RecWidget* box = Child(back, "box", RECT{0, 0, 10, 10});
  RecWindow* w = Window("W", RECT{0, 0, 100, 100}, &screen);
  RecContainer* panel = Child<RecContainer>(w, "panel", RECT{0, 0, 50, 50});
  // The field sits inside a panel, so a claiming widget has to be found below the window's direct
  // children.
  RecWidget* field = Child(panel, "field", RECT{0, 0, 10, 10});
  // The order of showing matters: W is shown last and becomes the active window, which leaves box
  // in a window that is not active.
  back->SetVisible(true, false);
  w->SetVisible(true, false);
  struct Step {
    const char* what;
    std::function<void()> setup;
    // Holds what the setup sends as well as what the key sends, which is why the capture step
    // begins with "box +CAP".
    Lines trace;
  };
  // The steps build on each other and can't be reordered: field still claims keys, and still has
  // its own listener, when box takes the capture, so the last step shows the capture winning over
  // a claim.
  const Step steps[] = {
      {"nothing claims it: the window, then its listener", [] {}, {"W KEYD", "L KEYD"}},
      {"a claiming widget gets it and lets it climb",
       [&] { field->claims_keys = true; },
       {"field KEYD", "L KEYD"}},
      {"a claiming widget with its own listener", [&] { field->SetListener(&other_screen); }, {"field KEYD", "M KEYD"}},
      {"the capture takes it first, even in a window that is not active",
       [&] { box->SetCapture(0); },
       {"box +CAP", "box KEYD", "M KEYD"}},
  };
  for (const Step& s : steps) {
    s.setup();
    GuiKeyInput('q', kGuiShift | kGuiControl, 0, 0x351);
    EXPECT_EQ(trace.Take(), s.trace) << s.what;
  }
  // The capture and the claim must both go, or the next key would not reach W and the hook on L
  // would not run. The Take afterwards discards the lines of the release.
  box->ReleaseCapture();
  field->claims_keys = false;
  trace.Take();

  // The event: value = code + modifiers * 65536, flag 8 for a non-zero repeat count, source none;
  // the key-map form is kept for the key maps.
  screen.hook = [&](WIDGET_EVENT* e) {
    // Shift and Control together make 5, so the expected value is 0xE000 + 0x50000 = 0x5E000.
    EXPECT_EQ(e->value, 0xE000 + 5 * 65536);
    EXPECT_EQ(e->flags & kEventDoubleClick, kEventDoubleClick);
    EXPECT_EQ(e->source, nullptr);
    EXPECT_EQ(e->receiver, &screen);
    EXPECT_EQ(GuiLastKeyMapCode(), 0x8325);
  };
  // The repeat count of 3 is what puts "dbl" in both trace lines; the keys in the steps above pass
  // 0 and show none.
  GuiKeyInput(kGuiKeyLeft, kGuiShift | kGuiControl, 3, 0x8325);
  EXPECT_EQ(trace.Take(), (Lines{"W KEYD dbl", "L KEYD dbl"}));
  screen.hook = nullptr;
  (void)panel;
}

// W is created but not shown at first, so there is no active window even though its child lies
// under the pointer.
TEST_F(GuiTest, WithoutAnActiveWindowKeysAndPointerInputAreDropped) {
  RecListener screen(&trace, "L");
  RecWindow* w = Window("W", RECT{0, 0, 100, 100}, &screen);
  Child(w, "a", RECT{0, 0, 100, 100});
  GuiKeyInput('a', 0, 0, 'A');
  MoveTo(5, 5);
  Click();
  Ticks(20);
  EXPECT_EQ(trace.Take(), Lines{});
  // The key-map code and the pointer are kept all the same.
  EXPECT_EQ(GuiLastKeyMapCode(), 'A');
  EXPECT_EQ(GetMousePosition(), (POINT{5, 5}));
  // Hiding the last window leaves none active.
  w->SetVisible(true, false);
  w->SetVisible(false, false);
  EXPECT_EQ(GuiGetActiveWindow(), nullptr);
  GuiKeyInput('a', 0, 0, 'A');
  MoveTo(6, 6);
  // The one line comes from hiding W; the key and the move after it add nothing.
  EXPECT_EQ(trace.Take(), (Lines{"W -CAP"}));
}

// One sequence of steps in which each starts from the activation, hover, focus and capture that
// the previous one left. When a window loses the activation, the order checked is capture first,
// then hover, then focus.
TEST_F(GuiTest, ShowingAndHidingWindowsMovesTheActivationHoverFocusAndCapture) {
  RecWindow* w1 = Window("W1", RECT{0, 0, 100, 100});
  RecWidget* a1 = Child(w1, "a1", RECT{0, 0, 50, 50});
  RecWindow* w2 = Window("W2", RECT{0, 0, 100, 100});
  RecWidget* a2 = Child(w2, "a2", RECT{0, 0, 50, 50});
  RecWidget* b2 = Child(w2, "b2", RECT{60, 60, 20, 20});
  struct Step {
    const char* what;
    std::function<void()> act;
    Lines trace;
    WINDOW* active;
  };
  const Step steps[] = {
      {"show W1: active", [&] { w1->SetVisible(true, true); }, {}, w1},
      {"hover and focus in W1", [&] { MoveTo(5, 5); GuiSetFocusWidget(a1); }, {"a1 ENTR", "a1 TENT"}, w1},
      {"a1 takes the capture", [&] { a1->SetCapture(0); }, {"a1 +CAP"}, w1},
      {"show W2: W1's capture, hover and focus let go",
       [&] { w2->SetVisible(true, true); },
       {"a1 -CAP", "a1 MOVE", "a1 LEAV", "a1 TLEA"},
       w2},
      {"showing a shown window does nothing", [&] { w2->SetVisible(true, true); }, {}, w2},
      {"hover, focus and capture in W2", [&] { MoveTo(6, 6); GuiSetFocusWidget(b2); a2->SetCapture(0); },
       {"a2 ENTR", "b2 TENT", "a2 +CAP"}, w2},
      {"hide W2: W1, behind it, becomes active",
       [&] { w2->SetVisible(false, true); },
       {"a2 -CAP", "a2 MOVE", "a2 LEAV", "b2 TLEA", "W2 -CAP", "W1 +CAP"},
       w1},
      {"hiding a hidden window does nothing", [&] { w2->SetVisible(false, true); }, {}, w1},
      {"the pointer finds W1 again", [&] { MoveTo(7, 7); }, {"a1 ENTR"}, w1},
      {"hide W1, the last: nothing is active", [&] { w1->SetVisible(false, true); }, {"a1 LEAV", "W1 -CAP"}, nullptr},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(trace.Take(), s.trace) << s.what;
    EXPECT_EQ(GuiGetActiveWindow(), s.active) << s.what;
  }
  // These three outlive a change of window, so each must end up null rather than point into a
  // window that is now hidden.
  EXPECT_EQ(GuiGetHoverWidget(), nullptr);
  EXPECT_EQ(GuiGetFocusWidget(), nullptr);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
}

// Showing a window takes capture, hover and focus from the one before it, while hiding a window
// clears only what lies inside it. Both halves are checked with the same widget.
TEST_F(GuiTest, HidingTheActiveWindowKeepsWhatLivesInTheNextWindow) {
  RecWindow* w1 = Window("W1", RECT{0, 0, 100, 100});
  RecWidget* a1 = Child(w1, "a1", RECT{0, 0, 50, 50});
  RecWindow* w2 = Window("W2", RECT{200, 0, 100, 100});
  w1->SetVisible(true, false);
  GuiSetFocusWidget(a1);
  a1->SetCapture(0);  // a text box of W1 keeps typing while a window above it comes and goes
  w2->SetVisible(true, false);
  // The released capture hands the hover to a1 under the pointer, which then leaves as W2 shows.
  EXPECT_EQ(trace.Take(), (Lines{"a1 TENT", "a1 +CAP", "a1 -CAP", "a1 ENTR", "a1 LEAV", "a1 TLEA"}));
  // W2 is active here, yet a widget of W1 can take the capture and the focus; that is the state
  // the hiding must leave alone.
  a1->SetCapture(0);
  GuiSetFocusWidget(a1);
  trace.Take();
  w2->SetVisible(false, false);
  // No line of a1 appears. The CAP lines of the windows tell of the change of activation, not of
  // who holds the capture: a1 still has it after "W1 +CAP".
  EXPECT_EQ(trace.Take(), (Lines{"W2 -CAP", "W1 +CAP"}));
  EXPECT_EQ(GuiGetCaptureWidget(), a1);
  EXPECT_EQ(GuiGetFocusWidget(), a1);
  a1->ReleaseCapture();
  GuiSetFocusWidget(nullptr);
}

TEST_F(GuiTest, HidingAWindowThatIsNotActiveOnlyHidesIt) {
  RecWindow* w1 = Window("W1", RECT{0, 0, 100, 100});
  RecWindow* w2 = Window("W2", RECT{0, 0, 100, 100});
  w1->SetVisible(true, false);
  w2->SetVisible(true, false);
  w1->SetVisible(false, false);
  // Hiding an active window would have given a "-CAP" line for it; the empty trace shows that W1
  // went without one.
  EXPECT_EQ(trace.Take(), Lines{});
  EXPECT_EQ(GuiGetActiveWindow(), w2);
  EXPECT_FALSE(w1->IsVisible());
}

// The successor is chosen by desktop order alone. Hiding W3 passes over W1, which is visible but
// stands in front of it, and takes W2, which was never shown.
TEST_F(GuiTest, TheNextActiveWindowIsTheOneBehindOnTheDesktop) {
  // Windows stand on the desktop newest first; BringToFront changes the order.
  RecWindow* w1 = Window("W1", RECT{0, 0, 10, 10});
  RecWindow* w2 = Window("W2", RECT{0, 0, 10, 10});
  RecWindow* w3 = Window("W3", RECT{0, 0, 10, 10});
  w1->SetVisible(true, false);
  w3->SetVisible(true, false);
  w1->BringToFront();  // desktop: W1, W3, W2
  w1->SetVisible(true, false);
  EXPECT_EQ(GuiGetActiveWindow(), w3) << "showing a shown window does not activate it";
  w3->SetVisible(false, false);
  EXPECT_EQ(GuiGetActiveWindow(), w2) << "the window behind W3 takes over, although hidden";
  (void)w2;
}

TEST_F(GuiTest, TheFocusMovesWithTleaAndTent) {
  RecWindow* w = Window("W", RECT{0, 0, 100, 100});
  RecWidget* a = Child(w, "a", RECT{0, 0, 10, 10});
  RecWidget* b = Child(w, "b", RECT{20, 0, 10, 10});
  RecWidget* label = Child(w, "label", RECT{40, 0, 10, 10});
  label->SetFocusable(false);
  w->SetVisible(true, false);
  struct Step {
    const char* what;
    // Null is allowed and clears the focus.
    WIDGET* to;
    Lines trace;
    WIDGET* focus;
  };
  // The refused move to label depends on b having the focus from the step before. The old holder
  // hears TLEA before the refusal takes effect, so it needs a fresh TENT to get the focus back.
  const Step steps[] = {
      {"to a", a, {"a TENT"}, a},
      {"to a again: nothing", a, {}, a},
      {"to b", b, {"a TLEA", "b TENT"}, b},
      {"to a widget that takes no focus: b keeps it, hearing both", label, {"b TLEA", "b TENT"}, b},
      {"to none", nullptr, {"b TLEA"}, nullptr},
  };
  for (const Step& s : steps) {
    GuiSetFocusWidget(s.to);
    EXPECT_EQ(trace.Take(), s.trace) << s.what;
    EXPECT_EQ(GuiGetFocusWidget(), s.focus) << s.what;
  }
}

// Both children cover (5, 5), and over, the later one, gets the hover.
TEST_F(GuiTest, HidingTheHoverWidgetHandsTheHoverOnButDisablingDoesNot) {
  RecWindow* w = Window("W", RECT{0, 0, 100, 100});
  RecWidget* under = Child(w, "under", RECT{0, 0, 50, 50});
  RecWidget* over = Child(w, "over", RECT{0, 0, 20, 20});
  w->SetVisible(true, false);
  MoveTo(5, 5);
  EXPECT_EQ(trace.Take(), (Lines{"over ENTR"}));
  over->SetEnabled(false, false);
  EXPECT_EQ(trace.Take(), Lines{});
  EXPECT_EQ(GuiGetHoverWidget(), over);
  // Enabled again first, so that the hand-over below can only come from the hiding.
  over->SetEnabled(true, false);
  over->SetVisible(false, false);
  // The hover reaches under without another move of the pointer, unlike the hiding of a whole
  // window, after which the next window's widget is entered only once the pointer moves.
  EXPECT_EQ(trace.Take(), (Lines{"over LEAV", "under ENTR"}));
  (void)under;
}

}  // namespace
