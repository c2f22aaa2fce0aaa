// The push buttons through the real pointer router: presses, drags out and back, releases,
// auto-repeat, hit areas and hints; the bitmap button's looks read back from the screen, and its
// flashing driven by the real dispatcher with an injected clock.
#include "gui/buttons.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui/event_timer.h"
#include "shared_kernel/kernel.h"
#include "standard_widget_fixture.h"

namespace {

using namespace gui_test;

// Gives the button tests an image strip with one distinct colour per button state, so reading a
// single screen pixel tells which area was drawn.
class ButtonsTest : public StandardWidgetTest {
 protected:
  void SetUp() override {
    StandardWidgetTest::SetUp();
    // The strip: five 10 by 10 areas side by side, normal red, hover green, pressed blue,
    // captured white, disabled yellow.
    strip_.reset(GuiScreenPixelMap().NewPixelMap(50, 10, false, 0));
    std::unique_ptr<DRAW_PORT> p(strip_->NewDrawPort(RECT{0, 0, 50, 10}));
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00};
    for (int i = 0; i < 5; ++i) {
      // Area i covers x from i * 10 to i * 10 + 9; the blue one at 20 to 29 matches the pressed
      // origin passed in Bitmap.
      p->SetForeColor(colours[i]);
      p->FillRect(i * 10, 0, 10, 10);
    }
  }
  void TearDown() override {
    // The strip goes last because the buttons are given only a raw pointer to it.
    StandardWidgetTest::TearDown();
    strip_.reset();
  }
  BitmapButton* Bitmap(WINDOW* w, EVENT_HANDLER* listener, RECT frame = RECT{100, 100, 10, 10},
                       const char* hint = nullptr) {
    // The five points are the upper left corners of the state areas within the strip, in the order
    // normal, hover, pressed, captured, disabled.
    return new BitmapButton(w, frame, strip_.get(), POINT{0, 0}, POINT{10, 0}, POINT{20, 0}, POINT{30, 0},
                            POINT{40, 0}, hint, listener, 7);
  }
  // Counts the reports with value 1 and then empties the trace, so each call covers only what
  // happened since the previous one. Other recorded events are dropped with them.
  int Val0Count() {
    int n = 0;
    for (const WIDGET_EVENT& e : trace.events)
      if (e.code == kEventVAL0 && e.value == 1) ++n;
    trace.Take();
    return n;
  }
  std::unique_ptr<PIXEL_MAP> strip_;
};

TEST_F(ButtonsTest, BothButtonsReportOnlyAReleaseOverThemselves) {
  RecListener l(&trace, "L");
  WINDOW* w = Screen();
  using MAKE = std::function<WIDGET*()>;
  // Both kinds are built on demand with the same frame and listener, so one sequence of pointer
  // moves serves for both.
  const MAKE makers[] = {[&] { return new StaticWidget(w, &StateStyle(), RECT{100, 100, 10, 10}, &l, 7); },
                         [&] { return Bitmap(w, &l); }};
  for (const MAKE& make : makers) {
    WIDGET* button = make();
    MoveTo(105, 105);
    Buttons(1, 0);
    EXPECT_TRUE(button->IsSelected());
    MoveTo(150, 150);
    EXPECT_FALSE(button->IsSelected()) << "shows pressed only while the pointer is over it";
    MoveTo(104, 104);
    EXPECT_TRUE(button->IsSelected());
    Buttons(0, 0);
    EXPECT_EQ(Val0Count(), 1) << "out and back in: one report";
    EXPECT_EQ(GuiGetCaptureWidget(), nullptr);

    Buttons(1, 0);
    MoveTo(150, 150);
    Buttons(0, 0);
    EXPECT_EQ(Val0Count(), 0) << "released outside: nothing";
    EXPECT_FALSE(button->IsSelected());
    EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
    // Deleted before the next one is made, so that two buttons never lie on the same spot.
    delete button;
  }
}

TEST_F(ButtonsTest, StaticWidgetDrawsItsStateWithItsStyle) {
  RecListener l(&trace, "L");
  WINDOW* w = Screen();
  auto* button = new StaticWidget(w, &StateStyle(), RECT{100, 100, 10, 10}, &l, 7);
  auto* other = new StaticWidget(w, &StateStyle(), RECT{200, 100, 10, 10}, &l, 8);
  // The second button is away from the pointer, so its border can only come from the focus
  // highlight.
  other->ShowFocus(true);
  MoveTo(105, 105);
  Buttons(1, 0);
  w->Repaint();
  EXPECT_EQ(Pixel(105, 105), Px(0xFF0000)) << "pressed: the selected fill";
  EXPECT_EQ(Pixel(100, 100), Px(0xFFFFFF)) << "under the pointer: the hover border";
  EXPECT_EQ(Pixel(205, 105), Px(0x0000FF));
  EXPECT_EQ(Pixel(200, 100), Px(0xFFFFFF)) << "the focus highlight draws like hover";
  Buttons(0, 0);
  button->SetVisible(false, true);
  // Green is painted where the button stood; if it survives the repaint, the hidden button drew
  // nothing over it.
  Paint(RECT{100, 100, 10, 10}, 0x00FF00);
  w->Repaint();
  EXPECT_EQ(Pixel(105, 105), Px(0x00FF00)) << "a hidden button draws nothing";
}

TEST_F(ButtonsTest, BitmapButtonPicksItsAreaByState) {
  RecListener l(&trace, "L");
  WINDOW* w = Screen();
  BitmapButton* button = Bitmap(w, &l);
  // Invalidates the whole window before repainting, so the pixel shows the current state whether
  // or not the state change itself marked anything dirty.
  auto look = [&] {
    w->InvalidateSelf();
    w->Repaint();
    return Pixel(105, 105);
  };
  EXPECT_EQ(look(), Px(0xFF0000)) << "normal";
  MoveTo(105, 105);
  EXPECT_EQ(look(), Px(0x00FF00)) << "hover";
  Buttons(1, 0);
  EXPECT_EQ(look(), Px(0x0000FF)) << "pressed";
  MoveTo(300, 300);
  EXPECT_EQ(look(), Px(0x00FF00)) << "captured and off it: the capture widget is the hover widget";
  Buttons(0, 0);
  button->SetCapture(0);
  MoveTo(301, 301);
  // While a widget holds the capture it also stays the hover widget, and hover would win over the
  // captured look. Clearing the field by hand is the way this test reaches that look.
  GuiState().hover = nullptr;
  EXPECT_EQ(look(), Px(0xFFFFFF)) << "holding the capture, not under the pointer";
  button->ReleaseCapture();
  button->SetEnabled(false, true);
  EXPECT_EQ(look(), Px(0xFFFF00)) << "disabled comes first";
}

TEST_F(ButtonsTest, HitInsetsMoveTheEdgesOfTheHitArea) {
  RecListener l(&trace, "L");
  WINDOW* w = Screen();
  BitmapButton* button = Bitmap(w, &l);
  button->SetHitMargin(4);
  // The frame covers 100 to 109 on both axes, so a margin of 4 makes 96 to 113 react and 114 miss.
  EXPECT_EQ(w->WidgetAtPoint(POINT{96, 96}), button) << "reacts 4 units outside its frame";
  EXPECT_EQ(w->WidgetAtPoint(POINT{113, 113}), button);
  EXPECT_EQ(w->WidgetAtPoint(POINT{114, 105}), w);
  ClickAt(97, 112);
  EXPECT_EQ(Val0Count(), 1);
  button->SetHitInsets(-2, -2, 0, 0);  // negative arguments shrink it
  // The left and top edges have moved inwards to 102, while 109 on the right and bottom still
  // hits.
  EXPECT_EQ(w->WidgetAtPoint(POINT{101, 105}), w);
  EXPECT_EQ(w->WidgetAtPoint(POINT{102, 102}), button);
  EXPECT_EQ(w->WidgetAtPoint(POINT{109, 109}), button);
}

TEST_F(ButtonsTest, AutoRepeatReportsEveryTickWhileHeldInsideAndOnceMoreOnRelease) {
  RecListener l(&trace, "L");
  WINDOW* w = Screen();
  BitmapButton* button = Bitmap(w, &l);
  button->SetAutoRepeat(true);
  MoveTo(105, 105);
  Buttons(1, 0);
  Ticks(3);
  EXPECT_EQ(Val0Count(), 3);
  MoveTo(150, 150);
  Ticks(2);
  EXPECT_EQ(Val0Count(), 0) << "not while the pointer is off it";
  MoveTo(105, 105);
  Tick();
  Buttons(0, 0);
  // One report comes from the tick after returning to the button, the other from the release.
  EXPECT_EQ(Val0Count(), 2);
}

// Kept outside the test because the display callback is a lambda that captures nothing.
const char* g_tooltip = nullptr;

TEST_F(ButtonsTest, AHintShowsItsTextAndMarksTheHintShown) {
  RecListener l(&trace, "L");
  WINDOW* w = Screen();
  Bitmap(w, &l, RECT{100, 100, 10, 10}, "Open the map");
  Bitmap(w, &l, RECT{200, 100, 10, 10});
  GUI_TOOLTIP_DISPLAY previous = GuiSetTooltipDisplay([](const char* text) { g_tooltip = text; });
  MoveTo(205, 105);
  // One tick more than the hinted button gets below, so the missing text is not just a matter of
  // waiting too briefly.
  Ticks(10);
  EXPECT_EQ(g_tooltip, nullptr) << "a button without a hint shows none";
  EXPECT_FALSE(GuiState().hint_shown);
  MoveTo(105, 105);
  Ticks(9);
  EXPECT_STREQ(g_tooltip, "Open the map");
  EXPECT_TRUE(GuiState().hint_shown);
  GuiSetTooltipDisplay(previous);
}

// Runs the button tests with a live dispatcher whose clock moves only when a test says so, which
// makes the flashing times exact.
class FlashingTest : public ButtonsTest {
 protected:
  void SetUp() override {
    ButtonsTest::SetUp();
    KERNEL::Init();
    KERNEL::GetDispatcher()->SetClock([this] { return now_; });
  }
  void TearDown() override {
    // The kernel is released last, so a button deleted during the base teardown can still take its
    // timer out of the dispatcher.
    ButtonsTest::TearDown();
    KERNEL::Release();
  }
  // Lets time pass and runs one pass of the dispatcher.
  void After(int64_t us) {
    // The time moves before the pass runs, so timers that have fallen due within the step fire in
    // it.
    now_ += us;
    DISPATCHER* d = KERNEL::GetDispatcher();
    d->Wake();
    d->RunPass();
  }
  int64_t now_ = 1'000'000;
};

TEST_F(FlashingTest, AFlashingButtonAlternatesBetweenItsNormalAndHoverAreas) {
  RecListener l(&trace, "L");
  WINDOW* w = Screen();
  BitmapButton* button = Bitmap(w, &l);
  w->Repaint();
  // The period is given in milliseconds while After takes microseconds: 500 here is 500'000 there.
  button->SetFlashing(true, 500);
  EXPECT_EQ(KERNEL::GetDispatcher()->TimerCount(), 1u);
  After(400'000);
  EXPECT_EQ(Pixel(105, 105), Px(0xFF0000)) << "not before the period";
  // Together with the 400'000 before it, 600'000 microseconds have passed, which is beyond the
  // period.
  After(200'000);
  EXPECT_TRUE(button->FlashState());
  EXPECT_EQ(Pixel(105, 105), Px(0x00FF00)) << "drawn at once in its hover look";
  After(500'000);
  EXPECT_EQ(Pixel(105, 105), Px(0xFF0000));
  After(500'000);
  EXPECT_EQ(Pixel(105, 105), Px(0x00FF00));
  button->SetFlashing(false, 0);
  EXPECT_EQ(KERNEL::GetDispatcher()->TimerCount(), 0u);
  After(2'000'000);
  // Stopping leaves the last drawn look on the screen; it does not go back to the normal one.
  EXPECT_EQ(Pixel(105, 105), Px(0x00FF00)) << "stopped";
}

TEST_F(FlashingTest, ADeletedFlashingButtonLeavesNoTimerBehind) {
  RecListener l(&trace, "L");
  WINDOW* w = Screen();
  BitmapButton* button = Bitmap(w, &l);
  button->SetFlashing(true, 100);
  button->SetFlashing(true, 100);
  EXPECT_EQ(KERNEL::GetDispatcher()->TimerCount(), 1u) << "a second start replaces the first timer";
  delete button;
  EXPECT_EQ(KERNEL::GetDispatcher()->TimerCount(), 0u);
  After(1'000'000);  // nothing fires into the deleted button
}

TEST_F(FlashingTest, AnEventTimerReportsOncePerRegistration) {
  RecListener l(&trace, "L");
  // The handle keeps its own reference, so the timer outlives its spent registration and can be
  // registered again.
  REF_HANDLE<EVENT_TIMER> timer(new EVENT_TIMER(1000, &l, 2));
  KERNEL::GetDispatcher()->Register(timer.Get());
  After(2000);
  // The second pass shows that the timer does not rearm itself: one event is still all there is.
  After(2000);
  ASSERT_EQ(trace.events.size(), 1u);
  EXPECT_EQ(trace.events[0].code, kEventETEX);
  EXPECT_EQ(trace.events[0].value, 2) << "the timer's value tells the timers apart";
  KERNEL::GetDispatcher()->Register(timer.Get());
  After(2000);
  EXPECT_EQ(trace.events.size(), 2u) << "registered again, it reports again";
  EXPECT_EQ(timer->GetCount(), 1) << "spent registrations give their counts back";
}

}  // namespace
