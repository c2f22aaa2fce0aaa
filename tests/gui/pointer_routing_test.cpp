// The pointer router: hit tests, hover, the mouse capture, presses and releases, double clicks and
// hints, told as traces of the events that the recording widgets receive.
#include "gui_fixture.h"

namespace {

using namespace gui_test;

TEST_F(GuiTest, HitTestsIgnoreHiddenAndDisabledWidgetsAndTheRightAndBottomEdges) {
  RecWindow* w = Window("W", RECT{0, 0, 300, 300});
  Child(w, "a", RECT{10, 10, 20, 20});
  Child(w, "hidden", RECT{40, 10, 20, 20})->SetVisible(false, false);
  Child(w, "off", RECT{70, 10, 20, 20})->SetEnabled(false, false);
  RecContainer* c = Child<RecContainer>(w, "c", RECT{100, 100, 50, 50});
  Child(c, "e", RECT{5, 5, 10, 10});
  Child(c, "out", RECT{60, 0, 10, 10});  // outside c's frame: a plain container still finds it
  RecClip* k = Child<RecClip>(w, "k", RECT{200, 100, 50, 50});
  Child(k, "kout", RECT{60, 0, 10, 10});  // outside k's frame: clipped away
  Child(k, "kin", RECT{0, 0, 10, 10});
  RecContainer* off = Child<RecContainer>(w, "offbox", RECT{100, 200, 50, 50});
  Child(off, "inoff", RECT{0, 0, 10, 10});
  off->SetEnabled(false, false);
  // Front children are hit first: "top" was added last and covers "a"'s corner.
  Child(w, "top", RECT{25, 25, 10, 10});
  w->SetVisible(true, false);

  struct Case {
    POINT point;
    const char* hit;
  };
  const Case cases[] = {
      {{10, 10}, "a"},     {{24, 24}, "a"},          {{29, 24}, "a"},      {{30, 24}, "W"},
      {{24, 30}, "W"},     {{25, 25}, "top"},        {{45, 15}, "W"},      {{75, 15}, "W"},
      {{105, 105}, "e"},   {{115, 105}, "c"},        {{160, 100}, "out"},  {{260, 100}, "W"},
      {{200, 100}, "kin"}, {{249, 149}, "k"},        {{100, 200}, "W"},    {{299, 299}, "W"},
      {{300, 10}, nullptr}, {{-1, 10}, nullptr},
  };
  for (const Case& c : cases) {
    const std::string name = NameOf(w->WidgetAtPoint(c.point));
    EXPECT_EQ(name, c.hit ? c.hit : "none") << c.point.x << "," << c.point.y;
  }
  // A hidden window is hit nowhere.
  w->SetVisible(false, false);
  EXPECT_EQ(w->WidgetAtPoint(POINT{10, 10}), nullptr);
}

TEST_F(GuiTest, HoverFollowsThePointerWithLeaveEnterAndMove) {
  RecWindow* w = Window("W", RECT{0, 0, 100, 100});
  Child(w, "a", RECT{0, 0, 10, 10});
  Child(w, "b", RECT{20, 0, 10, 10});
  w->SetVisible(true, false);
  Run({
      {"onto a", [&] { MoveTo(5, 5); }, {"a ENTR"}},
      {"within a", [&] { MoveTo(6, 5); }, {"a MOVE"}},
      {"the same position again still moves", [&] { MoveTo(6, 5); }, {"a MOVE"}},
      {"onto b", [&] { MoveTo(25, 5); }, {"a LEAV", "b ENTR"}},
      {"onto the window", [&] { MoveTo(50, 50); }, {"b LEAV", "W ENTR"}},
      {"off every window", [&] { MoveTo(500, 50); }, {"W LEAV"}},
      {"nothing under the pointer twice", [&] { MoveTo(501, 50); }, {}},
  });
}

TEST_F(GuiTest, EventsCarryThePointerInTheTargetsFrameSpace) {
  RecWindow* w = Window("W", RECT{100, 50, 200, 200});
  RecContainer* c = Child<RecContainer>(w, "c", RECT{10, 20, 100, 100});
  RecWidget* e = Child(c, "e", RECT{5, 5, 20, 20});
  w->SetVisible(true, false);
  MoveTo(100 + 10 + 7, 50 + 20 + 9);
  ASSERT_EQ(trace.Take(), (Lines{"e ENTR"}));
  WIDGET_EVENT ev;
  GuiInitEvent(&ev, kEventMOVE, e);
  // The GUI position minus the origins of w and c, not of e itself.
  EXPECT_EQ(ev.x, 7);
  EXPECT_EQ(ev.y, 9);
  EXPECT_EQ(ev.flags, kEventInside);
  GuiInitEvent(&ev, kEventMOVE, c);
  EXPECT_EQ(ev.x, 17);
  EXPECT_EQ(ev.y, 29);
  // Scaled: pixels times the inverse scale, truncated toward zero; the frame space follows.
  GuiSetScreenScale(2.0, 2.0);
  MoveTo(2 * (100 + 10 + 7) + 1, 2 * (50 + 20 + 9) + 1);
  EXPECT_EQ(GetMousePosition(), (POINT{117, 79}));
  GuiInitEvent(&ev, kEventMOVE, e);
  EXPECT_EQ(ev.x, 7);
  EXPECT_EQ(ev.y, 9);
  GuiSetScreenScale(1.0, 1.0);
}

// A widget that takes the capture on its press and lets it go on the release, as buttons do.
void TakeCaptureOnPress(RecWidget* w) {
  w->hook = [w](WIDGET_EVENT* e) {
    if (e->code == kEventLBTD || e->code == kEventRBTD) w->SetCapture(0);
    if (e->code == kEventLBTU || e->code == kEventRBTU) w->ReleaseCapture();
  };
}

TEST_F(GuiTest, TheCaptureGetsDragReleaseAndTickOnly) {
  RecWindow* w = Window("W", RECT{0, 0, 100, 100});
  RecWidget* a = Child(w, "a", RECT{0, 0, 10, 10});
  Child(w, "b", RECT{20, 0, 10, 10});
  TakeCaptureOnPress(a);
  w->SetVisible(true, false);
  Run({
      {"onto a", [&] { MoveTo(5, 5); }, {"a ENTR"}},
      {"press: a takes the capture", [&] { Buttons(1, 0); }, {"a MOVE", "a LBTD", "a +CAP"}},
      {"drag over b: b hears nothing", [&] { MoveTo(25, 5); }, {"a DRAG"}},
      {"a tick goes to the capture only", [&] { Tick(); }, {"a TICK"}},
      {"a key goes to the capture", [&] { GuiKeyInput('x', 0, 0, 'X'); }, {"a KEYD"}},
      {"release over b: only a hears it; the hover then moves to b",
       [&] { Buttons(0, 0); },
       {"a LBTU", "a -CAP", "a LEAV", "b ENTR"}},
      {"a tick without capture is no event", [&] { Tick(); }, {}},
  });
}

TEST_F(GuiTest, ACaptureWidgetIsTheHoverAndAClickElsewhereEndsTheCapture) {
  RecWindow* w = Window("W", RECT{0, 0, 100, 100});
  RecWidget* a = Child(w, "a", RECT{0, 0, 10, 10});
  Child(w, "b", RECT{20, 0, 10, 10});
  w->SetVisible(true, false);
  MoveTo(25, 5);
  ASSERT_EQ(trace.Take(), (Lines{"b ENTR"}));
  Run({
      // A text box takes the capture without a press.
      {"a takes the capture", [&] { a->SetCapture(7); }, {"a +CAP 7"}},
      {"the next pointer input makes a the hover", [&] { MoveTo(26, 5); }, {"b LEAV", "a ENTR", "a MOVE"}},
      {"moving over others sends them nothing", [&] { MoveTo(55, 55); }, {"a MOVE"}},
      {"a press on a itself keeps the capture", [&] { MoveTo(5, 5); Click(); }, {"a MOVE", "a LBTD", "a LBTU"}},
      {"a click elsewhere ends it; b, now under the pointer, gets the press",
       [&] { MoveTo(25, 5); Buttons(1, 0); },
       {"a MOVE", "a -CAP", "a LEAV", "b ENTR", "b MOVE", "b LBTD"}},
      {"b took no capture: its release reaches nobody", [&] { Buttons(0, 0); }, {"b MOVE"}},
  });
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
}

TEST_F(GuiTest, ALeftDeliveredWidgetIgnoresTheRightButton) {
  RecWindow* w = Window("W", RECT{0, 0, 100, 100});
  RecWidget* a = Child(w, "a", RECT{0, 0, 50, 50});
  TakeCaptureOnPress(a);
  w->SetVisible(true, false);
  MoveTo(5, 5);
  trace.Take();
  struct Step {
    const char* what;
    int left, right;
    Lines trace;
  };
  // Without movement the capture widget hears no MOVE, so while a holds it only button events show.
  const Step steps[] = {
      {"left down", 1, 0, {"a MOVE", "a LBTD", "a +CAP"}},
      {"right down as well: nothing", 1, 1, {}},
      {"right up again: nothing", 1, 0, {}},
      {"right down again", 1, 1, {}},
      {"left up with right held: only the left release", 0, 1, {"a LBTU", "a -CAP", "a MOVE"}},
      // Within the interval of the left press and at its place: a double click.
      {"the held right button is a press at the next routing", 0, 1, {"a MOVE", "a RBTD dbl", "a +CAP"}},
      {"right up", 0, 0, {"a RBTU", "a -CAP", "a MOVE"}},
  };
  for (const Step& s : steps) {
    Buttons(s.left, s.right);
    EXPECT_EQ(trace.Take(), s.trace) << s.what;
  }
}

TEST_F(GuiTest, DoubleClicksByTicksAndPixels) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  Child(w, "a", RECT{0, 0, 200, 200});
  w->SetVisible(true, false);
  struct Case {
    uint32_t ticks;
    POINT offset;
    int held;  // the state passed with the second press
    bool double_click;
  };
  const Case cases[] = {
      {4, {5, 0}, 1, true},    {4, {3, 2}, 1, true},   {4, {-2, -3}, 1, true}, {0, {0, 0}, 1, true},
      {5, {0, 0}, 1, false},   {4, {6, 0}, 1, false},  {4, {3, 3}, 1, false},  {4, {0, -6}, 1, false},
      {30, {5, 0}, 2, true},   {30, {6, 0}, 2, false},
  };
  for (const Case& c : cases) {
    MoveTo(50, 50);
    Click();
    Ticks(static_cast<int>(c.ticks));
    MoveTo(50 + c.offset.x, 50 + c.offset.y);
    trace.Take();
    held_[0] = c.held;
    GuiRoutePointerEvent(GuiState().pointer, c.held, 0);
    const Lines expected{"a MOVE", c.double_click ? "a LBTD dbl" : "a LBTD"};
    EXPECT_EQ(trace.Take(), expected) << c.ticks << " ticks, offset " << c.offset.x << "," << c.offset.y;
    Buttons(0, 0);
    Ticks(10);  // the next case starts apart from this one
  }
  // The interval is the screens' to change.
  GuiSetDoubleClickInterval(100);
  MoveTo(60, 60);
  Click();
  Ticks(50);
  trace.Take();
  Buttons(1, 0);
  EXPECT_EQ(trace.Take(), (Lines{"a MOVE", "a LBTD dbl"}));
  Buttons(0, 0);
}

TEST_F(GuiTest, TheFirstPressIsNeverADoubleClick) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  Child(w, "a", RECT{0, 0, 200, 200});
  w->SetVisible(true, false);
  MoveTo(1, 1);  // near the zero position, at tick 0
  trace.Take();
  Buttons(1, 0);
  EXPECT_EQ(trace.Take(), (Lines{"a MOVE", "a LBTD"}));
  Buttons(0, 0);
}

// Ticks until the hover widget receives HINT; 0 when none comes within 30.
int TicksToHint(GuiTest*, Trace& trace, const std::function<uint32_t()>& tick) {
  trace.Take();
  for (int n = 1; n <= 30; ++n) {
    tick();
    for (const std::string& line : trace.Take())
      if (line.ends_with(" HINT")) return n;
  }
  return 0;
}

TEST_F(GuiTest, HintsComeOnTheNinthQuietTickAndJitterUpToTwoPixelsKeepsTheCount) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  Child(w, "a", RECT{0, 0, 200, 200});
  w->SetVisible(true, false);
  auto tick = [this] { return Tick(); };

  MoveTo(100, 100);
  EXPECT_EQ(TicksToHint(this, trace, tick), 9);
  // HINT repeats every tick until the widget shows its hint.
  Tick();
  EXPECT_EQ(trace.Take(), (Lines{"a HINT"}));

  struct Case {
    POINT jitter;
    bool resets;
  };
  const Case cases[] = {
      {{1, 1}, false}, {{2, 0}, false}, {{0, -2}, false}, {{-1, 1}, false},
      {{2, 1}, true},  {{3, 0}, true},  {{0, -3}, true},  {{-2, -2}, true},
  };
  for (const Case& c : cases) {
    MoveTo(100, 100);
    Ticks(12);  // the counter stands at the delay
    MoveBy(c.jitter.x, c.jitter.y);
    // A kept counter gives HINT at once; a reset one after nine quiet ticks.
    EXPECT_EQ(TicksToHint(this, trace, tick), c.resets ? 9 : 1) << c.jitter.x << "," << c.jitter.y;
    MoveTo(150, 150);  // far away, so the next case starts from a reset counter
  }
}

TEST_F(GuiTest, NoHintAfterAPressUntilThePointerMoves) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  Child(w, "a", RECT{0, 0, 200, 200});
  w->SetVisible(true, false);
  auto tick = [this] { return Tick(); };
  MoveTo(100, 100);
  Click();
  EXPECT_EQ(TicksToHint(this, trace, tick), 0);
  MoveBy(2, 0);
  EXPECT_EQ(TicksToHint(this, trace, tick), 0) << "a 2-pixel jitter does not re-arm";
  MoveBy(3, 0);
  EXPECT_EQ(TicksToHint(this, trace, tick), 9);
  // While a button is held no hint comes either.
  MoveBy(10, 0);
  held_[0] = 1;
  GuiRoutePointerEvent(GuiState().pointer, 1, 0);
  MoveBy(10, 0);
  EXPECT_EQ(TicksToHint(this, trace, tick), 0);
  Buttons(0, 0);
}

TEST_F(GuiTest, AShownHintStopsHintsUntilThePointerMovesOrTheWidgetRearms) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  RecWidget* a = Child(w, "a", RECT{0, 0, 200, 200});
  a->hook = [w](WIDGET_EVENT* e) {
    if (e->code == kEventHINT) w->SetHintShown();
  };
  w->SetVisible(true, false);
  auto tick = [this] { return Tick(); };
  MoveTo(100, 100);
  EXPECT_EQ(TicksToHint(this, trace, tick), 9);
  EXPECT_TRUE(GuiState().hint_shown);
  EXPECT_EQ(TicksToHint(this, trace, tick), 0);
  // The widget asks to hear HINT again (to replace the hint's text).
  GuiRearmHint(a);
  EXPECT_EQ(TicksToHint(this, trace, tick), 1);
  // Moving more than 2 pixels takes the hint down and starts counting again.
  MoveBy(3, 0);
  EXPECT_FALSE(GuiState().hint_shown);
  EXPECT_EQ(TicksToHint(this, trace, tick), 9);
  // A press takes it down too.
  Click();
  EXPECT_FALSE(GuiState().hint_shown);
}

TEST_F(GuiTest, ARepeatedTickNumberIsIgnored) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  RecWidget* a = Child(w, "a", RECT{0, 0, 200, 200});
  w->SetVisible(true, false);
  a->SetCapture(0);
  trace.Take();
  GuiTimerTick(5);
  GuiTimerTick(5);
  GuiTimerTick(6);
  EXPECT_EQ(trace.Take(), (Lines{"a TICK", "a TICK"}));
  EXPECT_EQ(GuiCurrentTick(), 6u);
  a->ReleaseCapture();
}

}  // namespace
