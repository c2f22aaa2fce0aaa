// The scroll bar: its geometry, clamping and notices, stepping and auto-repeat through the real
// pointer router and interface ticks, dragging the thumb, and its parts drawn on a pixel map.
#include "gui/scroll_bar.h"

#include <gtest/gtest.h>

#include <functional>

#include "gui/list_widget.h"
#include "gui/text_field.h"
#include "standard_widget_fixture.h"

namespace {

using namespace gui_test;

class ScrollBarTest : public StandardWidgetTest {
 protected:
  // A vertical bar at 10,20, 16 wide and 100 long, arrows of 10: its track is 80 long.
  SCROLL_BAR* Bar(EVENT_HANDLER* listener, int16_t minimum_thumb = 8) {
    WINDOW* w = Screen();
    return new SCROLL_BAR(w, &StateStyle(), &StateStyle(), &StateStyle(), &StateStyle(), RECT{10, 20, 16, 100}, 10,
                          minimum_thumb, 1, listener, 0);
  }
};

TEST_F(ScrollBarTest, ThumbLengthAndOffsetFollowRangePageAndPosition) {
  RecListener l(&trace, "L");
  SCROLL_BAR* bar = Bar(&l);
  struct Case {
    int32_t minimum, maximum, page, position;
    int32_t thumb, offset;
  } cases[] = {
      {0, 0, 0, 0, 80, 0},           // range 0: the whole track
      {0, 100, 25, 0, 20, 0},        // 80 x 25 / 100
      {0, 100, 25, 75, 20, 60},      // at the end the thumb touches the far arrow
      {0, 100, 25, 37, 20, 30},      // (37 x 60 + 37) / 75, rounded as integer division
      {-50, 50, 50, 0, 40, 40},      // a minimum below 0
      {0, 1000, 1, 0, 8, 0},         // never shorter than the minimum thumb
      {0, 100, 100, 0, 80, 0},       // page = range: the thumb fills the track
  };
  for (const Case& c : cases) {
    bar->SetScrollRange(c.minimum, c.maximum, c.page, false, false);
    bar->SetScrollPos(c.position, false, false);
    EXPECT_EQ(bar->ThumbLength(), c.thumb) << c.maximum << "/" << c.page;
    EXPECT_EQ(bar->ThumbOffset(), c.offset) << c.maximum << "/" << c.page << " at " << c.position;
  }
}

TEST_F(ScrollBarTest, AMinimumThumbLongerThanTheTrackIsLoweredAndStaysLowered) {
  RecListener l(&trace, "L");
  SCROLL_BAR* bar = Bar(&l, 30);
  bar->SetFrame(RECT{10, 20, 16, 40});  // track 20
  bar->SetScrollRange(0, 1000, 1, false, false);
  EXPECT_EQ(bar->ThumbLength(), 20);
  bar->SetFrame(RECT{10, 20, 16, 100});
  EXPECT_EQ(bar->ThumbLength(), 20) << "kept lowered";
  bar->SetFrame(RECT{10, 20, 16, 10});  // shorter than its two arrows: an empty track
  EXPECT_EQ(bar->TrackLength(), 0);
  EXPECT_EQ(bar->ThumbLength(), 0);
}

TEST_F(ScrollBarTest, PositionsAreClampedAndOnlyChangesAreReported) {
  RecListener l(&trace, "L");
  SCROLL_BAR* bar = Bar(&l);
  bar->SetScrollRange(10, 110, 20, false, true);
  EXPECT_EQ(bar->GetPosition(), 10) << "clamped into the range";
  EXPECT_EQ(Reports(), std::vector<intptr_t>{10});
  bar->SetScrollPos(500, false, true);
  EXPECT_EQ(bar->GetPosition(), 90) << "stops at maximum - page";
  bar->SetScrollPos(-5, false, true);
  EXPECT_EQ(bar->GetPosition(), 10) << "stops at minimum";
  bar->SetScrollPos(10, false, true);
  bar->SetScrollPos(40, false, false);
  EXPECT_EQ(Reports(), (std::vector<intptr_t>{90, 10})) << "no notice without a change or without notify";
  bar->SetScrollRange(10, 50, 100, false, true);
  EXPECT_EQ(bar->GetPage(), 40) << "page clamped to the range";
  EXPECT_EQ(bar->GetPosition(), 10);
  bar->SetScrollRange(10, 5, 0, false, false);
  EXPECT_EQ(bar->GetMaximum(), 10) << "maximum raised to minimum";
}

TEST_F(ScrollBarTest, AHeldArrowStepsAtOnceOnTheNinthTickThenEveryTickWhileThePointerStaysOnIt) {
  RecListener l(&trace, "L");
  SCROLL_BAR* bar = Bar(&l);
  bar->SetScrollRange(0, 100, 10, false, false);
  Reports();
  MoveTo(15, 115);  // the second arrow: 110..119
  Buttons(1, 0);
  EXPECT_EQ(Reports(), std::vector<intptr_t>{1}) << "one step at once";
  EXPECT_EQ(GuiGetCaptureWidget(), bar);
  Ticks(8);
  EXPECT_TRUE(Reports().empty());
  Tick();
  EXPECT_EQ(Reports(), std::vector<intptr_t>{2}) << "the ninth tick";
  Ticks(2);
  EXPECT_EQ(Reports(), (std::vector<intptr_t>{3, 4}));
  MoveTo(15, 60);  // off the arrow: repetition pauses
  Ticks(3);
  EXPECT_TRUE(Reports().empty());
  MoveTo(15, 112);
  Tick();
  EXPECT_EQ(Reports(), std::vector<intptr_t>{5}) << "back on the arrow it resumes";
  Buttons(0, 0);
  EXPECT_EQ(Reports(), std::vector<intptr_t>{5}) << "the release reports the position";
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
}

TEST_F(ScrollBarTest, PageStepsOverlapByOneLineAndAReleaseWithoutChangeStillReports) {
  RecListener l(&trace, "L");
  SCROLL_BAR* bar = Bar(&l);
  bar->SetScrollRange(0, 100, 10, false, false);
  bar->SetLineStep(2);
  ClickAt(15, 100);  // the track after the thumb
  EXPECT_EQ(Reports(), (std::vector<intptr_t>{8, 8})) << "page - line step, then the release";
  ClickAt(15, 25);  // the first arrow
  EXPECT_EQ(Reports(), (std::vector<intptr_t>{6, 6}));
  bar->SetScrollPos(0, false, false);
  ClickAt(15, 25);
  EXPECT_EQ(Reports(), std::vector<intptr_t>{0}) << "no step at the minimum, but the release reports";
}

TEST_F(ScrollBarTest, DraggingTheThumbToTheTrackEndsReachesBothEndsOfTheRange) {
  RecListener l(&trace, "L");
  SCROLL_BAR* bar = Bar(&l);
  bar->SetScrollRange(-30, 70, 20, false, false);  // thumb 16, room 64
  bar->SetScrollPos(10, false, false);
  const int thumb_top = 20 + 10 + bar->ThumbOffset();
  MoveTo(15, thumb_top + 3);
  Buttons(1, 0);
  EXPECT_EQ(SCROLL_BAR::PressedPart(), SCROLL_BAR::kPartThumb);
  EXPECT_TRUE(Reports().empty()) << "pressing the thumb does not step";
  MoveTo(15, 0);
  EXPECT_EQ(bar->GetPosition(), -30);
  MoveTo(15, 300);
  EXPECT_EQ(bar->GetPosition(), 50) << "maximum - page";
  MoveTo(15, 20 + 10 + 32 + 3);  // the thumb's top at half the room
  EXPECT_EQ(bar->GetPosition(), 10);
  Buttons(0, 0);
  EXPECT_EQ(Reports(), (std::vector<intptr_t>{-30, 50, 10, 10}));
}

TEST_F(ScrollBarTest, HitPartsAlongAHorizontalBar) {
  RecListener l(&trace, "L");
  WINDOW* w = Screen();
  auto* bar = new SCROLL_BAR(w, nullptr, nullptr, nullptr, nullptr, RECT{0, 0, 100, 10}, 10, 8, 0, &l, 0);
  bar->SetScrollRange(0, 100, 25, false, false);
  bar->SetScrollPos(40, false, false);  // offset 32, thumb 20: 42..61 along the bar
  int32_t grab = -1;
  struct Case {
    int x;
    int32_t part;
  } cases[] = {{0, 4}, {9, 4}, {10, 3}, {41, 3}, {42, 1}, {61, 1}, {62, 2}, {89, 2}, {90, 5}, {99, 5}, {100, 0}};
  for (const Case& c : cases) EXPECT_EQ(bar->HitPart(POINT{c.x, 5}, &grab), c.part) << c.x;
  bar->HitPart(POINT{50, 5}, &grab);
  EXPECT_EQ(grab, 8);
  EXPECT_EQ(bar->HitPart(POINT{50, 10}, &grab), 0) << "below the frame";
}

TEST_F(ScrollBarTest, PartsAreDrawnInPlaceWithThePressedAndHoverStates) {
  RecListener l(&trace, "L");
  SCROLL_BAR* bar = Bar(&l);
  bar->SetScrollRange(0, 100, 25, false, false);
  bar->SetScrollPos(50, false, false);  // thumb 20 long at offset 40: y 70..89
  WINDOW* w = bar->GetWindow();
  MoveTo(15, 115);
  Buttons(1, 0);  // the second arrow pressed: position 51, offset 41
  w->Repaint();
  EXPECT_EQ(Pixel(15, 115), Px(0xFF0000)) << "the pressed arrow is drawn selected";
  EXPECT_EQ(Pixel(10, 115), Px(0xFFFFFF)) << "and with the hover border";
  EXPECT_EQ(Pixel(15, 25), Px(0x0000FF)) << "the first arrow is not";
  EXPECT_EQ(Pixel(10, 25), Px(0x000000));
  EXPECT_EQ(Pixel(10, 20 + 10 + 41), Px(0x000000)) << "the thumb's border at its offset";
  EXPECT_EQ(Pixel(15, 20 + 10 + 41 + 10), Px(0x0000FF));
  Buttons(0, 0);
  bar->SetEnabled(false, true);
  w->Repaint();
  EXPECT_EQ(Pixel(15, 115), Px(0x0000FF)) << "released";
}

// A bar linked to a list or a text field: whichever goes first unhooks the other, so a bar that
// outlives its widget reports to nobody, and a widget that outlives its bar stops moving it.
TEST_F(ScrollBarTest, ABarAndTheWidgetItScrollsUnhookEachOtherWhicheverIsDeletedFirst) {
  for (int kind = 0; kind < 2; ++kind) {
    for (bool bar_first : {false, true}) {
      SCOPED_TRACE(std::string(kind ? "text field" : "list") + (bar_first ? ", bar deleted first" : ""));
      SCROLL_BAR* bar = Bar(nullptr);
      WIDGET* scrolled = kind ? static_cast<WIDGET*>(new TEXT_FIELD(bar->GetWindow(), &StateStyle(),
                                                                    RECT{100, 20, 100, 40}, bar, font_.get(), nullptr, 0))
                              : new LIST_WIDGET(bar->GetWindow(), &StateStyle(), RECT{100, 20, 100, 40}, bar,
                                                font_.get(), nullptr, 0);
      EXPECT_EQ(bar->GetScrolled(), scrolled);
      auto append = [&] {
        if (kind) static_cast<TEXT_FIELD*>(scrolled)->SetText("1\n2\n3\n4\n5\n6\n7\n8\n9", -1);
        else static_cast<LIST_WIDGET*>(scrolled)->AppendMarkup("1\n2\n3\n4\n5\n6\n7\n8\n9\n", -1, true);
      };
      if (bar_first) {
        delete bar;
        append();  // would move the deleted bar
        delete scrolled;
      } else {
        append();
        EXPECT_GT(bar->GetMaximum(), 0);
        delete scrolled;
        EXPECT_EQ(bar->GetListener(), nullptr);
        EXPECT_EQ(bar->GetScrolled(), nullptr);
        bar->SetScrollPos(0, true, true);  // would report into the deleted widget
        delete bar;
      }
      for (WINDOW* w : windows_) delete w;
      windows_.clear();
    }
  }
}

// The bar counts the scrolled widget's pixels: linked to a text list or a text field, its arrows
// step one line of text and its track a page less one line, through the real pointer.
TEST_F(ScrollBarTest, ALinkedBarStepsTheWidgetsLinesNotItsPixels) {
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind ? "text field" : "list");
    SCROLL_BAR* bar = Bar(nullptr);
    const RECT frame{100, 20, 100, 4 * line_};
    std::function<int32_t()> view;
    if (kind) {
      auto* field = new TEXT_FIELD(bar->GetWindow(), &StateStyle(), frame, bar, font_.get(), nullptr, 0);
      field->SetText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", -1);
      view = [field] { return field->GetScrollY(); };
    } else {
      auto* list = new LIST_WIDGET(bar->GetWindow(), &StateStyle(), frame, bar, font_.get(), nullptr, 0);
      list->AppendMarkup("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", -1, true);
      view = [list] { return list->GetScrollPosition(); };
    }
    EXPECT_EQ(bar->GetLineStep(), line_);
    bar->SetScrollPos(0, true, true);
    ASSERT_EQ(view(), 0);
    ClickAt(15, 115);  // the second arrow
    EXPECT_EQ(view(), line_) << "one line down";
    ClickAt(15, 115);
    EXPECT_EQ(view(), 2 * line_);
    ClickAt(15, 25);  // the first arrow
    EXPECT_EQ(view(), line_) << "one line up";
    ClickAt(15, 100);  // the track after the thumb
    // The page is the view's height inside the style's frame.
    EXPECT_EQ(view(), line_ + (bar->GetPage() - line_)) << "a page step keeps one line of the page before";
    for (WINDOW* w : windows_) delete w;
    windows_.clear();
  }
}

// The framed style draws every state alike but for selection and hover, so a disabled bar is told
// apart by the states its parts are drawn with: a style that keeps them shows every part drawn
// disabled once the bar is, and enabled again after.
class STATE_STYLE : public FRAMED_STYLE {
 public:
  STATE_STYLE() : FRAMED_STYLE(StateStyle()) {}
  void DrawFrame(DRAW_PORT* port, const RECT& rect, int32_t state) override {
    states.push_back(state);
    FRAMED_STYLE::DrawFrame(port, rect, state);
  }
  std::vector<int32_t> states;
};

TEST_F(ScrollBarTest, ADisabledBarDrawsEveryPartDisabled) {
  RecListener l(&trace, "L");
  STATE_STYLE arrows, track, thumb, frame;
  SCROLL_BAR* bar = new SCROLL_BAR(Screen(), &arrows, &track, &thumb, &frame, RECT{10, 20, 16, 100}, 10, 8, 1, &l, 0);
  bar->SetScrollRange(0, 100, 25, false, false);
  WINDOW* w = bar->GetWindow();
  auto drawn = [&] {
    std::vector<int32_t> all;
    for (STATE_STYLE* style : {&arrows, &track, &thumb, &frame}) {
      all.insert(all.end(), style->states.begin(), style->states.end());
      style->states.clear();
    }
    return all;
  };
  w->Repaint();
  std::vector<int32_t> states = drawn();
  ASSERT_FALSE(states.empty());
  for (int32_t state : states) EXPECT_EQ(state & kStyleDisabled, 0);
  bar->SetEnabled(false, true);
  w->Repaint();
  states = drawn();
  ASSERT_FALSE(states.empty());
  for (int32_t state : states) EXPECT_NE(state & kStyleDisabled, 0);
  bar->SetEnabled(true, true);
  w->Repaint();
  for (int32_t state : drawn()) EXPECT_EQ(state & kStyleDisabled, 0);
}

}  // namespace
