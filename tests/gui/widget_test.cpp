// The widget base: notifications climbing to the first listener, the input face, event dispatch,
// child order, the GUI key table, and the rule for deleting widgets from their own event handling
// (run under AddressSanitizer, with the real dispatcher making the next pass).
#include <gtest/gtest.h>

#include "gui/canvas_state.h"
#include "gui_fixture.h"
#include "platform/keys.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"

namespace {

using namespace gui_test;

TEST_F(GuiTest, NotificationsClimbToTheFirstListener) {
  RecListener screen(&trace, "L");
  RecListener panel_listener(&trace, "M");
  RecWindow* w = Window("W", RECT{0, 0, 100, 100}, &screen);
  RecContainer* panel = Child<RecContainer>(w, "panel", RECT{0, 0, 50, 50});
  RecContainer* row = Child<RecContainer>(panel, "row", RECT{0, 0, 50, 10});
  RecWidget* button = Child(row, "button", RECT{0, 0, 10, 10}, nullptr, 77);
  RecWindow* lonely = Window("lonely", RECT{0, 0, 10, 10});
  RecWidget* orphan = Child(lonely, "orphan", RECT{0, 0, 10, 10});
  struct Case {
    const char* what;
    std::function<void()> setup;
    WIDGET* sender;
    Lines trace;
    EVENT_HANDLER* receiver;
  };
  const Case cases[] = {
      {"up two containers to the window's listener", [] {}, button, {"L VAL0"}, &screen},
      {"the first container with a listener takes it", [&] { panel->SetListener(&panel_listener); }, button,
       {"M VAL0"}, &panel_listener},
      {"the widget's own listener first", [&] { button->SetListener(&screen); }, button, {"L VAL0"}, &screen},
      {"no listener up to the window: dropped", [] {}, orphan, {}, nullptr},
  };
  for (const Case& c : cases) {
    c.setup();
    WIDGET_EVENT seen;
    screen.hook = panel_listener.hook = [&](WIDGET_EVENT* e) { seen = *e; };
    c.sender->SendEvent(kEventVAL0, 1, kEventNotification);
    EXPECT_EQ(trace.Take(), c.trace) << c.what;
    if (!c.receiver) continue;
    EXPECT_EQ(seen.source, c.sender) << c.what;
    EXPECT_EQ(seen.receiver, c.receiver) << c.what;
    EXPECT_EQ(seen.value, 1);
    EXPECT_EQ(seen.flags, kEventNotification);
    EXPECT_EQ(static_cast<RecWidget*>(seen.source)->GetValue(), 77) << "the listener tells senders apart";
  }
  (void)row;
}

TEST_F(GuiTest, AWidgetsInputFaceDispatchesAnotherWidgetsNotifications) {
  RecWindow* w = Window("W", RECT{0, 0, 100, 100});
  RecWidget* field = Child(w, "field", RECT{0, 0, 50, 50});
  RecWidget* bar = Child(w, "bar", RECT{50, 0, 10, 50}, field->InputFace());
  const uint32_t kErrO = GuiFourCC("errO");
  bar->SendEvent(kEventVAL0, 12, kEventNotification);
  bar->SendEvent(kErrO, 0, kEventNotification);
  EXPECT_EQ(trace.Take(), (Lines{"field VAL0", "field errO"}));
}

// Counts the handler calls; everything else is the base's.
class Counting : public WIDGET {
 public:
  using WIDGET::WIDGET;
  void OnLBTD(WIDGET_EVENT*) override { ++calls; }
  void OnDROP(WIDGET_EVENT*) override { ++calls; }
  void OnTLEA(WIDGET_EVENT*) override { ++calls; }
  void OnKEYD(WIDGET_EVENT*) override { ++calls; }
  int calls = 0;
};

TEST_F(GuiTest, DispatchCallsTheHandlerOfTheCodeOnly) {
  RecWindow* w = Window("W", RECT{0, 0, 100, 100});
  auto* c = new Counting(w, RECT{0, 0, 10, 10}, nullptr, 0);
  struct Case {
    uint32_t code;
    int calls;
  };
  const Case cases[] = {{kEventLBTD, 1}, {kEventDROP, 1}, {kEventTLEA, 1}, {kEventKEYD, 1},
                        {kEventVAL0, 0}, {kEventVCHG, 0}, {kEventLBTU, 0}, {GuiFourCC("zzzz"), 0}};
  for (const Case& k : cases) {
    c->calls = 0;
    PostEvent(k.code, c, 0, 0);
    EXPECT_EQ(c->calls, k.calls) << CodeText(k.code);
  }
}

TEST_F(GuiTest, ChildOrderDecidesHitsAndDrawing) {
  TestDrawPort port;
  RecWindow* w = Window("W", RECT{0, 0, 100, 100}, nullptr, &port);
  RecWidget* a = Child(w, "a", RECT{0, 0, 50, 50});
  RecWidget* b = Child(w, "b", RECT{0, 0, 50, 50});
  RecWidget* c = Child(w, "c", RECT{0, 0, 50, 50});
  Lines drawn;
  for (RecWidget* x : {a, b, c}) x->on_draw = [&drawn, x](DRAW_PORT*, RECT) { drawn.push_back(x->Name()); };
  auto order = [&] {
    drawn.clear();
    w->SetVisible(true, false);
    w->InvalidateSelf();
    w->Repaint();
    return std::make_pair(NameOf(w->WidgetAtPoint(POINT{1, 1})), drawn);
  };
  using Result = std::pair<std::string, Lines>;
  EXPECT_EQ(order(), (Result{"c", {"a", "b", "c"}})) << "the newest child is in front";
  a->BringToFront();
  EXPECT_EQ(order(), (Result{"a", {"b", "c", "a"}}));
  a->SendToBack();
  EXPECT_EQ(order(), (Result{"c", {"a", "b", "c"}}));
  a->MoveAbove(b);
  EXPECT_EQ(order(), (Result{"c", {"b", "a", "c"}}));
  c->MoveBelow(b);
  EXPECT_EQ(order(), (Result{"a", {"c", "b", "a"}}));
  c->MoveAbove(c);  // itself: nothing
  EXPECT_EQ(order(), (Result{"a", {"c", "b", "a"}}));
}

TEST_F(GuiTest, SetVisibleOnAHiddenWidgetDoesNothingAndFramesInvalidateOldAndNew) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  RecWidget* a = Child(w, "a", RECT{10, 10, 10, 10});
  a->SetVisible(false, true);
  EXPECT_EQ(w->GetDirtyRect(), (RECT{10, 10, 10, 10}));
  WINDOW* w2 = Window("W2", RECT{0, 0, 200, 200});
  RecWidget* b = Child(w2, "b", RECT{10, 10, 10, 10});
  b->SetVisible(false, false);
  b->SetVisible(false, true);
  EXPECT_TRUE(w2->GetDirtyRect().IsEmpty()) << "hiding a hidden widget invalidates nothing";
  b->SetFrame(RECT{50, 50, 10, 10});
  EXPECT_EQ(w2->GetDirtyRect(), (RECT{10, 10, 50, 50}));
  // A resize of the screen makes every widget invalidate itself.
  RecWindow* w3 = Window("W3", RECT{0, 0, 200, 200});
  Child(w3, "c", RECT{70, 80, 5, 5});
  GuiInvalidateAllWidgets(RECT{0, 0, 800, 600});
  EXPECT_EQ(w3->GetDirtyRect(), (RECT{0, 0, 200, 200})) << "the window itself too";
}

// A widget disabled or enabled repaints itself, even when its caller asks for no repaint: a
// control that takes no click never goes on looking as if it took one. Setting the flag it
// already has repaints only when asked to.
TEST_F(GuiTest, AWidgetEnabledOrDisabledRepaintsItself) {
  const struct {
    const char* what;
    bool start, set, invalidate;
    bool dirty;
  } cases[] = {
      {"disabled, no repaint asked", true, false, false, true},
      {"enabled, no repaint asked", false, true, false, true},
      {"disabled, repaint asked", true, false, true, true},
      {"left enabled, no repaint asked", true, true, false, false},
      {"left disabled, no repaint asked", false, false, false, false},
      {"left enabled, repaint asked", true, true, true, true},
  };
  TestDrawPort port;
  for (const auto& c : cases) {
    RecWindow* w = Window(c.what, RECT{0, 0, 200, 200}, nullptr, &port);
    RecWidget* a = Child(w, "a", RECT{10, 20, 30, 40});
    a->SetEnabled(c.start, false);
    w->SetVisible(true, false);
    w->Repaint();
    ASSERT_TRUE(w->GetDirtyRect().IsEmpty()) << c.what;
    a->SetEnabled(c.set, c.invalidate);
    EXPECT_EQ(a->IsEnabled(), c.set) << c.what;
    EXPECT_EQ(w->GetDirtyRect(), c.dirty ? (RECT{10, 20, 30, 40}) : RECT{}) << c.what;
    w->SetVisible(false, false);
  }
}

TEST_F(GuiTest, ACanvasStatePutsBackEverySetting) {
  TestDrawPort port;
  port.SetOrigin(5, 6);
  port.SetClip(RECT{1, 2, 30, 40});
  port.SetForeColor(1);
  port.SetBackColor(2);
  port.SetKeyColor(3);
  port.SetTransferMode(1);
  port.SetTextStyle(3);
  port.MoveTo(7, 8);
  const TestDrawPort before = port;
  {
    CANVAS_STATE saved(&port);
    port.SetOrigin(0, 0);
    port.SetClip(RECT{0, 0, 1, 1});
    port.SetForeColor(9);
    port.SetBackColor(9);
    port.SetKeyColor(9);
    port.SetTransferMode(3);
    port.SetTextStyle(7);
    port.MoveTo(0, 0);
  }
  EXPECT_EQ(port.origin, before.origin);
  EXPECT_EQ(port.clip, before.clip);
  EXPECT_EQ(port.fore, 1u);
  EXPECT_EQ(port.back, 2u);
  EXPECT_EQ(port.key, 3u);
  EXPECT_EQ(port.mode, 1);
  EXPECT_EQ(port.style, 3);
  EXPECT_EQ(port.pen, (POINT{7, 8}));
}

// A child that changes the port's settings and leaves them (an icon row keyed on its own colour)
// does not change what its later siblings draw with: each child starts from the container's.
TEST_F(GuiTest, EachChildDrawsOnTheSettingsItsContainerGaveIt) {
  RecWindow* w = Window("W", RECT{0, 0, 100, 100});
  RecContainer* panel = Child<RecContainer>(w, "panel", RECT{10, 10, 80, 80});
  auto* careless = Child(panel, "careless", RECT{0, 0, 10, 10});
  auto* later = Child(panel, "later", RECT{0, 20, 10, 10});
  careless->on_draw = [](DRAW_PORT* port, RECT) {
    port->SetKeyColor(0x121B17);
    port->SetTransferMode(3);
    port->SetForeColor(9);
    port->SetOrigin(50, 50);
    port->SetClip(RECT{0, 0, 1, 1});
  };
  TestDrawPort port;
  port.SetKeyColor(0);
  port.SetTransferMode(1);
  port.SetForeColor(4);
  port.SetClip(RECT{0, 0, 100, 100});
  TestDrawPort seen;
  later->on_draw = [&](DRAW_PORT* p, RECT) { seen = *static_cast<TestDrawPort*>(p); };
  panel->Draw(&port, RECT{0, 0, 100, 100});
  EXPECT_EQ(seen.key, 0u);
  EXPECT_EQ(seen.mode, 1);
  EXPECT_EQ(seen.fore, 4u);
  EXPECT_EQ(seen.origin, (POINT{10, 10})) << "the container's own origin for its children";
  EXPECT_EQ(seen.clip, (RECT{0, 0, 100, 100}));
}

TEST(GuiKeys, VirtualKeysWithoutACharacterHaveGuiCodes) {
  using namespace platform;
  struct Case {
    int vk;
    int gui;
  };
  const Case cases[] = {
      {VK_ESCAPE, 27},       {VK_LEFT, 0xE000},    {VK_RIGHT, 0xE001},     {VK_UP, 0xE002},
      {VK_DOWN, 0xE003},     {VK_HOME, 0xE004},    {VK_END, 0xE005},       {VK_INSERT, 0xE006},
      {VK_DELETE, 0xE007},   {VK_PRIOR, 0xE008},   {VK_NEXT, 0xE009},      {VK_F1, 0xE00A},
      {VK_F1 + 19, 0xE01D},  {VK_F1 + 20, 0},      {VK_CAPITAL, 0},        {VK_PAUSE, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyToGuiKey(c.vk), c.gui) << c.vk;
}

// The deletion rule: widgets close themselves with DeleteLater; the dispatcher deletes them on
// its next pass.
class GuiDeletionTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    KERNEL::Init();
  }
  void TearDown() override {
    GuiTest::TearDown();
    KERNEL::Release();
  }
  void Pass() {
    DISPATCHER* d = KERNEL::GetDispatcher();
    d->Wake();
    d->RunPass();
  }
};

TEST_F(GuiDeletionTest, ADialogClosedFromItsOwnButtonIsDeletedOnTheNextPass) {
  RecListener screen(&trace, "L");
  RecWindow* main_window = Window("main", RECT{0, 0, 640, 480}, &screen);
  main_window->SetVisible(true, false);
  // The dialog is the screen's to close: it is not deleted with the test's windows.
  auto* dialog = new RecWindow(&trace, "dialog", nullptr, RECT{100, 100, 200, 100}, &screen, 0);
  auto* ok = new RecWidget(&trace, "ok", dialog, RECT{10, 10, 50, 20}, nullptr, 1);
  // The button as buttons work: capture on the press; on the release it reports, then it goes
  // on using itself.
  ok->hook = [ok](WIDGET_EVENT* e) {
    if (e->code == kEventLBTD) ok->SetCapture(0);
    if (e->code == kEventLBTU) {
      ok->SendEvent(kEventVAL0, 1, kEventNotification);
      ok->SetSelected(false, true);
      ok->ReleaseCapture();
    }
  };
  screen.hook = [dialog](WIDGET_EVENT* e) {
    if (e->code == kEventVAL0) dialog->DeleteLater();
  };
  dialog->SetVisible(true, true);
  MoveTo(115, 115);
  trace.Take();
  const int widgets = GuiWidgetCount();
  Click();
  // Hiding the dialog, the screen's answer to VAL0, takes the capture and the hover from the
  // button and activates the main window; the button then finishes its release undisturbed.
  EXPECT_EQ(trace.Take(), (Lines{"ok MOVE", "ok LBTD", "ok +CAP", "ok LBTU", "L VAL0", "ok -CAP", "ok MOVE", "ok LEAV",
                                 "dialog -CAP", "main +CAP"}));
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(GuiGetActiveWindow(), main_window);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
  EXPECT_EQ(GuiGetHoverWidget(), nullptr);
  MoveTo(116, 116);
  EXPECT_EQ(trace.Take(), (Lines{"main ENTR"}));
  // ... and deleted on the next pass.
  EXPECT_EQ(GuiWidgetCount(), widgets);
  Pass();
  EXPECT_EQ(GuiWidgetCount(), widgets - 2);
  EXPECT_EQ(GuiWindowCount(), 1);
}

TEST_F(GuiDeletionTest, DeleteLaterTakesTheSubtreeOutOfCaptureFocusAndDropAtOnce) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  auto* panel = Child<RecContainer>(w, "panel", RECT{0, 0, 100, 100});
  RecWidget* text = Child(panel, "text", RECT{0, 0, 50, 50});
  RecWidget* slot = Child(panel, "slot", RECT{50, 50, 50, 50});
  slot->accepts = [](void*, intptr_t, POINT) { return true; };
  w->SetVisible(true, false);
  MoveTo(60, 60);
  int payload = 0;
  GuiBeginDrag(&payload, 3);
  GuiSetFocusWidget(text);
  text->SetCapture(0);
  trace.Take();
  panel->DeleteLater();
  EXPECT_EQ(trace.Take(), (Lines{"text -CAP", "slot LEAV", "W ENTR", "text TLEA", "slot DLEA"}));
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
  EXPECT_EQ(GuiGetFocusWidget(), nullptr);
  EXPECT_EQ(GuiGetDropTarget(), nullptr);
  EXPECT_EQ(GuiGetHoverWidget(), w);
  // Asking twice queues it once.
  panel->DeleteLater();
  GuiEndDrag();
  Pass();
  EXPECT_EQ(GuiWidgetCount(), 1);
  EXPECT_EQ(trace.Take(), (Lines{}));
}

TEST_F(GuiDeletionTest, AWidgetWaitingForDeletionGoesWithItsDeletedOwner) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  RecWidget* a = Child(w, "a", RECT{0, 0, 50, 50});
  a->DeleteLater();
  delete w;  // outside event handling: deleting directly is allowed
  Forget(w);
  Pass();  // the pass finds nothing left to delete
  EXPECT_EQ(GuiWidgetCount(), 0);
}

TEST_F(GuiDeletionTest, DestroyingTheCaptureWidgetHandsTheHoverToTheWidgetUnderThePointer) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  RecWidget* under = Child(w, "under", RECT{0, 0, 100, 100});
  RecWidget* dragger = Child(w, "dragger", RECT{0, 0, 20, 20});
  w->SetVisible(true, false);
  MoveTo(5, 5);
  dragger->SetCapture(0);
  MoveTo(50, 50);
  trace.Take();
  delete dragger;
  EXPECT_EQ(trace.Take(), (Lines{"under ENTR"}));
  EXPECT_EQ(GuiGetHoverWidget(), under);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
  // Even over the dying widget itself, the hover lands on what lies beneath it.
  RecWidget* top = Child(w, "top", RECT{40, 40, 20, 20});
  MoveTo(51, 51);
  top->SetCapture(0);
  trace.Take();
  delete top;
  EXPECT_EQ(GuiGetHoverWidget(), under);
  EXPECT_EQ(trace.Take(), (Lines{"under ENTR"}));
}

TEST_F(GuiDeletionTest, ADropTargetDeletedDuringADragReceivesNoDrop) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  RecWidget* slot = Child(w, "slot", RECT{0, 0, 50, 50});
  slot->accepts = [](void*, intptr_t, POINT) { return true; };
  w->SetVisible(true, false);
  MoveTo(5, 5);
  int payload = 0;
  GuiBeginDrag(&payload, 3);
  ASSERT_EQ(GuiGetDropTarget(), slot);
  delete slot;
  EXPECT_EQ(GuiGetDropTarget(), nullptr);
  GuiEndDrag();  // would reach freed memory if the target were kept
}

using GuiDeletionDeathTest = GuiDeletionTest;

TEST_F(GuiDeletionDeathTest, DeletingAWidgetInsideItsOwnEventHandlingStopsTheClient) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        RecListener screen(&trace, "L");
        auto* dialog = new RecWindow(&trace, "dialog", nullptr, RECT{0, 0, 100, 100}, &screen, 0);
        auto* ok = new RecWidget(&trace, "ok", dialog, RECT{0, 0, 10, 10}, nullptr, 1);
        screen.hook = [dialog](WIDGET_EVENT*) { delete dialog; };  // breaks the rule
        ok->SendEvent(kEventVAL0, 1, kEventNotification);
      },
      "");
}

}  // namespace
