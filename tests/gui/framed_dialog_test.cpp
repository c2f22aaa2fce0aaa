// Framed dialogs draw into their own image and are copied to the screen as a whole; the slot table
// keeps at most one per slot and closes them by the toolkit's deletion rule, also from their own
// buttons (run under AddressSanitizer with the real dispatcher making the next pass).
#include "gui/framed_dialog.h"

#include <gtest/gtest.h>

#include "gui/buttons.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "standard_widget_fixture.h"

namespace {

using namespace gui_test;

// A plain widget that fills its frame with one colour.
class Swatch : public WIDGET {
 public:
  // No listener and a value of 0: a swatch reports nothing to the test and shows up only through
  // its pixels and the deletion count.
  Swatch(CHILD_OWNER* owner, RECT frame, uint32_t colour) : WIDGET(owner, frame, nullptr, 0), colour_(colour) {}
  // Fills the whole frame whatever rectangle is asked for. `frame_` is in the owner's space, so
  // the caller must have set the port's origin to the owner's place.
  void Draw(DRAW_PORT* port, RECT) override {
    port->SetForeColor(colour_);
    port->FillRect(frame_.x, frame_.y, frame_.width, frame_.height);
  }
  ~Swatch() override { ++deleted; }
  // Static, so it outlives each test; SetUp sets it back to 0.
  static inline int deleted = 0;

 private:
  uint32_t colour_;
};

class Dialog : public FramedDialog {
 public:
  using FramedDialog::FramedDialog;
  ~Dialog() override { ++deleted; }
  static inline int deleted = 0;
};

class FramedDialogTest : public StandardWidgetTest {
 protected:
  // The base teardown runs before KERNEL::Release, so whatever it deletes still goes while the
  // kernel exists.
  void SetUp() override {
    StandardWidgetTest::SetUp();
    KERNEL::Init();
    Dialog::deleted = 0;
    Swatch::deleted = 0;
  }
  void TearDown() override {
    // The loader is set through a free function and would otherwise stay in place for the tests
    // that follow.
    GuiSetAssetLoader(nullptr);
    StandardWidgetTest::TearDown();
    KERNEL::Release();
  }
  // Makes the dispatcher pass on which closed dialogs are deleted. Tests read the deletion counts
  // after it, and a pointer to a closed dialog is no longer valid once it returns.
  void Pass() {
    DISPATCHER* d = KERNEL::GetDispatcher();
    d->Wake();
    d->RunPass();
  }
  Dialog* Make(WINDOW* owner, RECT frame, const char* background = nullptr) {
    return new Dialog(owner, nullptr, frame, nullptr, 0, background);
  }
};

TEST_F(FramedDialogTest, ChildrenLandOnTheScreenShiftedByTheDialogsPlace) {
  WINDOW* w = Screen();
  Dialog* dialog = Make(w, RECT{100, 50, 40, 30});
  new Swatch(dialog, RECT{0, 0, 5, 5}, 0xFF0000);
  // Ends exactly at the image's lower right corner (35 + 5 = 40, 25 + 5 = 30), so its last pixel
  // is at 100 + 39, 50 + 29 = (139, 79) on the screen.
  new Swatch(dialog, RECT{35, 25, 5, 5}, 0x00FF00);
  dialog->InvalidateSelf();  // a new dialog has nothing dirty
  dialog->Repaint();
  EXPECT_TRUE(dialog->GetDirtyRect().IsEmpty());
  // The screen is painted blue only after the dialog has drawn its image, so any other colour
  // found later came from PaintTo.
  Paint(RECT{0, 0, 640, 480}, 0x0000FF);
  dialog->PaintTo(port_.get());
  EXPECT_EQ(Pixel(100, 50), Px(0xFF0000));
  EXPECT_EQ(Pixel(104, 54), Px(0xFF0000));
  EXPECT_EQ(Pixel(139, 79), Px(0x00FF00));
  EXPECT_EQ(Pixel(110, 60), Px(0x0000FF)) << "black pixels of the image (the key colour) stay transparent";
  EXPECT_EQ(Pixel(99, 50), Px(0x0000FF));
  EXPECT_EQ(Pixel(140, 79), Px(0x0000FF));
}

TEST_F(FramedDialogTest, AChildDrawnAtOnceLandsInTheDialogsImage) {
  WINDOW* w = Screen();
  Dialog* dialog = Make(w, RECT{100, 50, 40, 30});
  auto* panel = new CONTAINER_WIDGET(dialog, RECT{10, 5, 30, 25}, nullptr, 0);
  WIDGET* swatch = new Swatch(panel, RECT{2, 3, 4, 4}, 0x00FF00);
  // The dialog itself is never repainted here, so the green can reach its image only through this
  // call.
  swatch->DrawNow();  // as a flashing button draws itself between repaints
  Paint(RECT{0, 0, 640, 480}, 0x0000FF);
  dialog->PaintTo(port_.get());
  // The offsets of all levels add up: 10 + 2 = 12 across and 5 + 3 = 8 down. The swatch covers 12
  // to 15 and 8 to 11 in the image; 11 is the column just left of it.
  EXPECT_EQ(Pixel(100 + 12, 50 + 8), Px(0x00FF00));
  EXPECT_EQ(Pixel(100 + 11, 50 + 8), Px(0x0000FF));
  EXPECT_EQ(Pixel(100 + 15, 50 + 11), Px(0x00FF00));
}

TEST_F(FramedDialogTest, InvalidationsStopAtTheDialogAndItDrawsOnlyOntoItsOwnPort) {
  RecWindow* w = Screen();
  // Empties the window's own dirty rectangle first, so that anything found in it later would have
  // come from the dialog.
  w->Repaint();
  Dialog* dialog = Make(w, RECT{100, 50, 40, 30});
  WIDGET* swatch = new Swatch(dialog, RECT{10, 10, 5, 5}, 0xFF0000);
  dialog->Repaint();
  swatch->InvalidateSelf();
  EXPECT_EQ(dialog->GetDirtyRect(), (RECT{110, 60, 5, 5})) << "in the owner's space";
  EXPECT_TRUE(w->GetDirtyRect().IsEmpty()) << "not passed on to the window";
  dialog->InvalidateRect(RECT{0, 0, 1000, 1000});
  EXPECT_EQ(dialog->GetDirtyRect(), (RECT{100, 50, 40, 30})) << "clipped to the frame";
  Paint(RECT{0, 0, 640, 480}, 0x0000FF);
  w->InvalidateSelf();
  w->Repaint();  // the window's drawing passes the dialog the screen's port
  // The pixel lies inside the swatch, which covers 110 to 114 by 60 to 64, so a dialog that did
  // draw here would turn it red.
  EXPECT_EQ(Pixel(112, 62), Px(0x0000FF)) << "a dialog drawn onto another port draws nothing";
}

TEST_F(FramedDialogTest, TheBackgroundComesFromTheAssetLoaderAndIsKeyed) {
  WINDOW* w = Screen();
  GuiSetAssetLoader([](CRendererDrawPort* port, const char* name) -> PIXEL_MAP* {
    if (std::string(name) != "art\\dialog.bmp") return nullptr;
    PIXEL_MAP* map = port->NewPixelMap(40, 30, false, 0);
    // Released when the loader returns, before the caller gets the map.
    std::unique_ptr<DRAW_PORT> p(map->NewDrawPort(RECT{0, 0, 40, 30}));
    p->SetForeColor(0x00FFFF);
    p->FillRect(0, 0, 40, 30);
    p->SetForeColor(0);
    p->FillRect(20, 0, 20, 30);  // the right half is transparent
    return map;
  });
  Dialog* dialog = Make(w, RECT{100, 50, 40, 30}, "art\\dialog.bmp");
  Dialog* bare = Make(w, RECT{300, 50, 40, 30}, "art\\missing.bmp");
  ASSERT_NE(dialog->GetBackground(), nullptr);
  EXPECT_EQ(bare->GetBackground(), nullptr) << "no background when it cannot be loaded";
  new Swatch(dialog, RECT{0, 20, 40, 10}, 0xFF0000);
  dialog->InvalidateSelf();
  dialog->Repaint();
  Paint(RECT{0, 0, 640, 480}, 0x0000FF);
  dialog->PaintTo(port_.get());
  EXPECT_EQ(Pixel(105, 55), Px(0x00FFFF));
  // Column 25 of the image is in the transparent half and row 5 is above the swatch, so the screen
  // shows through. At row 25, checked next, the swatch covers that same half.
  EXPECT_EQ(Pixel(125, 55), Px(0x0000FF));
  EXPECT_EQ(Pixel(125, 75), Px(0xFF0000)) << "children over the background";
}

TEST_F(FramedDialogTest, SlotsOutsideTheTableChangeNothing) {
  WINDOW* w = Screen();
  DialogSlots slots;
  Dialog* dialog = Make(w, RECT{0, 0, 10, 10});
  // The valid slots are 0 to 11, so 12 and -1 lie just outside. A refused Set leaves the dialog
  // alone, and it can still be put into slot 11 below.
  slots.Set(12, dialog);
  slots.Set(-1, dialog);
  for (int n = 0; n < DialogSlots::kSlotCount; ++n) EXPECT_FALSE(slots.IsOpen(n));
  EXPECT_FALSE(slots.IsOpen(12));
  EXPECT_FALSE(slots.IsOpen(-1));
  EXPECT_FALSE(slots.Close(12));
  EXPECT_EQ(slots.Get(12), nullptr);
  slots.Set(11, dialog);
  EXPECT_TRUE(slots.IsOpen(11));
  EXPECT_EQ(slots.Get(11), dialog);
  EXPECT_FALSE(slots.Close(3)) << "an empty slot";
  EXPECT_TRUE(slots.Close(11));
  EXPECT_FALSE(slots.IsOpen(11));
  Pass();
  EXPECT_EQ(Dialog::deleted, 1);
}

TEST_F(FramedDialogTest, ADialogPutOverAnotherDeletesItOnce) {
  WINDOW* w = Screen();
  {
    // The inner block ends the table's life before the last check, while the window and its
    // dialogs live on.
    DialogSlots slots;
    Dialog* first = Make(w, RECT{0, 0, 10, 10});
    new Swatch(first, RECT{0, 0, 2, 2}, 1);
    Dialog* second = Make(w, RECT{0, 0, 10, 10});
    slots.Set(4, first);
    slots.Set(4, second);
    // Were this treated as a replacement, the table would close the very dialog it keeps, and the
    // count after the pass would be 2.
    slots.Set(4, second);  // the same dialog again is kept
    EXPECT_EQ(slots.Get(4), second);
    Pass();
    EXPECT_EQ(Dialog::deleted, 1);
    EXPECT_EQ(Swatch::deleted, 1) << "with its children";
    slots.Set(0, Make(w, RECT{0, 0, 10, 10}));
    slots.CloseAll();
    EXPECT_FALSE(slots.IsOpen(0) || slots.IsOpen(4));
    Pass();
    // One from the replacement and two from CloseAll, which emptied slots 0 and 4.
    EXPECT_EQ(Dialog::deleted, 3);
    slots.Set(1, Make(w, RECT{0, 0, 10, 10}));
  }
  EXPECT_EQ(Dialog::deleted, 3) << "the table goes without deleting its dialogs";
}

TEST_F(FramedDialogTest, RepaintAllSkipsHiddenDialogsWhilePaintAllCopiesEveryImage) {
  WINDOW* w = Screen();
  DialogSlots slots;
  Dialog* low = Make(w, RECT{100, 100, 20, 20});
  // Overlaps the low dialog from x 110 to 119, so x 115 shows which is on top and x 105 shows the
  // low one alone.
  Dialog* high = Make(w, RECT{110, 100, 20, 20});
  auto* low_swatch = new Swatch(low, RECT{0, 0, 20, 20}, 0xFF0000);
  new Swatch(high, RECT{0, 0, 20, 20}, 0x00FF00);
  slots.Set(2, low);
  slots.Set(9, high);
  low->InvalidateSelf();
  high->InvalidateSelf();
  slots.RepaintAll();
  low->SetVisible(false, true);
  // Changes the hidden dialog's content from red to yellow, so a repaint that failed to skip it
  // would show in the pixel at x 105.
  delete low_swatch;
  new Swatch(low, RECT{0, 0, 20, 20}, 0xFFFF00);
  low->InvalidateSelf();
  slots.RepaintAll();
  Paint(RECT{0, 0, 640, 480}, 0x0000FF);
  slots.PaintAll(port_.get());
  EXPECT_EQ(Pixel(105, 105), Px(0xFF0000)) << "the hidden dialog keeps showing its last image";
  EXPECT_EQ(Pixel(115, 105), Px(0x00FF00)) << "the higher slot lies on top";
  // Once visible, the dialog is drawn by the next RepaintAll without another InvalidateSelf from
  // the test.
  low->SetVisible(true, true);
  slots.RepaintAll();
  slots.PaintAll(port_.get());
  EXPECT_EQ(Pixel(105, 105), Px(0xFFFF00));
}

// The screen closes the dialog when its OK button reports; the button goes on using itself after
// its report, so the dialog must outlive the notice.
TEST_F(FramedDialogTest, ADialogClosedFromItsOwnButtonGoesOnTheNextPass) {
  DialogSlots slots;
  RecListener screen(&trace, "screen");
  // Runs inside the button's own handling of the release, so Close may only empty the slot and
  // hide the dialog at this point; the deletion has to wait for the pass.
  screen.hook = [&](WIDGET_EVENT* e) {
    if (e->code == kEventVAL0) slots.Close(5);
  };
  WINDOW* w = Screen(&screen);
  Dialog* dialog = Make(w, RECT{100, 100, 100, 100});
  // Lies at 110 to 129 both ways on the screen, so the click at (115, 115) hits it.
  new StaticWidget(dialog, &StateStyle(), RECT{10, 10, 20, 20}, &screen, 1);
  slots.Set(5, dialog);
  ClickAt(115, 115);
  EXPECT_EQ(trace.Take(), (Lines{"screen VAL0", "W ENTR"})) << "the pointer is over the window once the dialog hides";
  EXPECT_FALSE(slots.IsOpen(5));
  EXPECT_EQ(Dialog::deleted, 0) << "not while its button is handling the release";
  EXPECT_FALSE(dialog->IsVisible());
  Pass();
  EXPECT_EQ(Dialog::deleted, 1);
  // The capture must not be left pointing at the button that went with its dialog.
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
}

}  // namespace
