// The markup text list with the fixed-width font (10 pixels a character): the markup read into
// runs, wrapping, the kept lines, the view following new text with and without a linked scroll
// bar, and the runs rendered onto the screen.
#include "gui/list_widget.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/scroll_bar.h"
#include "standard_widget_fixture.h"

namespace {

using namespace gui_test;

// Each test makes a list through List(), feeds it with AppendMarkup and judges it by the runs, the
// scroll position or the screen's pixels. Style, colour and the unfinished line carry over from
// one append to the next, so the order of the calls is part of what is tested. At 10 pixels a
// character, a list 100 pixels wide holds ten characters a line. Vertical values are multiples of
// line_, and a run's y is its baseline, ascent_ for the first line.
GUI_STYLE& Grey() {
  // Static, because lists are given its address. The third colour, 0x404040, is the background the
  // rendering test finds where there is no text.
  static GUI_STYLE style(0xFFFFFF, 0xFF0000, 0x404040, 0);
  return style;
}

class ListWidgetTest : public StandardWidgetTest {
 protected:
  LIST_WIDGET* List(RECT frame, SCROLL_BAR* bar = nullptr) {
    // A test that needs a scroll bar sets window_ first, so that the bar and the list share one
    // window; otherwise the first list makes it and later ones reuse it.
    if (!window_) window_ = Screen();
    return new LIST_WIDGET(window_, &Grey(), frame, bar, font_.get(), nullptr, 0);
  }
  // The runs as "text/style/colour" (colour in hex), one per run.
  static std::vector<std::string> Runs(const LIST_WIDGET* list) {
    std::vector<std::string> runs;
    for (const LIST_WIDGET::RUN& r : list->Runs()) {
      char colour[16];
      // No padding: 0x00FF00 reads "ff00", 0x0000FF reads "ff" and black reads "0".
      std::snprintf(colour, sizeof colour, "%x", r.colour);
      runs.push_back(r.text + "/" + std::to_string(r.style) + "/" + colour);
    }
    return runs;
  }
  WINDOW* window_ = nullptr;
};

TEST_F(ListWidgetTest, MarkupBecomesRunsOfStyleAndColour) {
  // Style is a sum of bits, 1 from the b and strong tags and 2 from i and em. Each closing tag
  // takes away only its own bit, so "<i><b>x</i>y</b>z" goes 3, 1, 0 although the tags overlap.
  struct Case {
    const char* markup;
    std::vector<std::string> runs;
  } cases[] = {
      {"<big>x", {"x/1/0"}},  // tag names are matched by prefix
      {"<img src=a>x", {"x/2/0"}},
      {"<br>x", {"x/1/0"}},
      {"<b>a</b>b", {"a/1/0", "b/0/0"}},
      {"<strong>s</strong><em>e</em>n", {"s/1/0", "e/2/0", "n/0/0"}},
      {"<i><b>x</i>y</b>z", {"x/3/0", "y/1/0", "z/0/0"}},
      {"&lt;b&gt;", {"<b>/0/0"}},  // entities do not open tags
      {"&nbsp;", {"nbsp;/0/0"}},   // an unknown entity loses its ampersand only
      {"a&amp;b&quot;c&", {"a&b\"c/0/0"}},
      {"<unknown>x<>y", {"x/0/0", "y/0/0"}},
      {"<b", {}},  // a tag without its end
  };
  for (const Case& c : cases) {
    // A new list for each case, since a tag left open, as in "<big>x", would style the next case's
    // text.
    LIST_WIDGET* list = List(RECT{0, 0, 600, 200});
    list->AppendMarkup(c.markup, -1, true);
    EXPECT_EQ(Runs(list), c.runs) << c.markup;
    delete list;
  }
}

TEST_F(ListWidgetTest, FontColoursAreAHistoryOfThree) {
  LIST_WIDGET* list = List(RECT{0, 0, 600, 200});
  list->AppendMarkup("<font color=#ff0000>r<font color=\"#00ff00\">A</font>B", -1, true);
  // Starts with red still current from the first append. "00ff00" is read as 0ff00, which is the
  // same green. At D the history holds black, red and blue; the two closing tags step back to red,
  // then to black for E.
  list->AppendMarkup("<font color=00ff00>C</font><font face=x color=#0000ff size=2>D</font></font>E", -1, true);
  EXPECT_EQ(Runs(list), (std::vector<std::string>{"r/0/ff0000", "A/0/ff00", "B/0/ff0000", "C/0/ff00", "D/0/ff",
                                                  "E/0/0"}))
      << "a value without '#' loses its first digit; closing tags go back through the history";
}

TEST_F(ListWidgetTest, TextThatMayNotChangeColoursCannotRestoreThemEither) {
  LIST_WIDGET* list = List(RECT{0, 0, 600, 200});
  list->AppendMarkup("<font color=#ff0000>", -1, true);
  list->AppendMarkup("<font color=#00ff00>A</font>B</font>C", -1, false);
  // D is the proof that the history was left alone: had either closing tag in the barred text
  // counted, red would have given way to black here.
  list->AppendMarkup("D", -1, true);
  EXPECT_EQ(Runs(list), (std::vector<std::string>{"A/0/ff0000", "B/0/ff0000", "C/0/ff0000", "D/0/ff0000"}));
}

TEST_F(ListWidgetTest, LongTagNamesAreCutAndStillSkipped) {
  LIST_WIDGET* list = List(RECT{0, 0, 600, 200});
  // Attributes of the unknown tag are skipped up to its '>', so x stays plain. The second tag
  // still begins with b, so y gets style 1.
  list->AppendMarkup(("<" + std::string(200, 'z') + " a=b>x<b" + std::string(300, 'q') + ">y").c_str(), -1, true);
  EXPECT_EQ(Runs(list), (std::vector<std::string>{"x/0/0", "y/1/0"}));
}

TEST_F(ListWidgetTest, TextWrapsToTheWidthAndLineBreaksStartNewLines) {
  LIST_WIDGET* list = List(RECT{0, 0, 100, 200});
  list->AppendMarkup("aaaa bbbb cccc\nd", -1, true);
  std::string all;
  for (const auto& run : list->Runs()) {
    // A space that ends a line may overhang the width, so its 10 pixels are taken off before
    // comparing.
    EXPECT_LE(run.x + font_->GetTextWidth(run.text.c_str(), -1, 0) - (run.text.back() == ' ' ? 10 : 0), 100)
        << run.text;
    all += run.text;
  }
  // The line break ends a line but leaves no character in any run.
  EXPECT_EQ(all, "aaaa bbbb ccccd");
  const auto& runs = list->Runs();
  // Stops the test before size() - 2 below could wrap around.
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs.back().text, "d");
  EXPECT_EQ(runs.back().x, 0);
  EXPECT_EQ(runs.back().y, ascent_ + 2 * line_);
  EXPECT_EQ(runs[runs.size() - 2].text, "cccc");
  EXPECT_EQ(runs[runs.size() - 2].y, ascent_ + line_);
}

TEST_F(ListWidgetTest, LongWordsAreBrokenAndNarrowListsStillEnd) {
  LIST_WIDGET* list = List(RECT{0, 0, 100, 400});
  // The word needs at least 30 lines of ten characters; the room for 100 keeps any from being
  // dropped before the text is compared.
  list->SetCapacity(100);
  const std::string word(300, 'w');
  list->AppendMarkup(word.c_str(), -1, true);
  std::string all;
  for (const auto& run : list->Runs()) {
    EXPECT_LE(run.text.size(), 10u);
    all += run.text;
  }
  EXPECT_EQ(all, word) << "nothing lost across the full gathering buffer";
  // Narrower than one character: a line must take one all the same, or wrapping would never
  // advance.
  LIST_WIDGET* narrow = List(RECT{200, 0, 5, 400});
  narrow->AppendMarkup("abc", -1, true);
  EXPECT_EQ(Runs(narrow), (std::vector<std::string>{"a/0/0", "b/0/0", "c/0/0"})) << "one character a line";
}

TEST_F(ListWidgetTest, OnlyTheLastCapacityLinesAreKept) {
  LIST_WIDGET* list = List(RECT{0, 0, 200, 40});
  for (int i = 0; i < 40; ++i) list->AppendMarkup(("line " + std::to_string(i) + "\n").c_str(), -1, true);
  const auto& runs = list->Runs();
  ASSERT_EQ(runs.size(), 32u);
  EXPECT_EQ(runs.front().text, "line 8");
  EXPECT_EQ(runs.front().y, ascent_);
  EXPECT_EQ(runs.back().text, "line 39");
  EXPECT_EQ(list->PenPosition().y, ascent_ + 32 * line_);
  list->SetCapacity(4);
  list->AppendMarkup("", 0, true);
  EXPECT_EQ(list->Runs().size(), 4u);
  EXPECT_EQ(list->Runs().front().text, "line 36");
}

TEST_F(ListWidgetTest, WithALinkedBarNewTextBringsTheViewDownUnlessItAddsMoreThanFourLines) {
  WINDOW* w = Screen();
  window_ = w;
  auto* bar = new SCROLL_BAR(w, nullptr, nullptr, nullptr, nullptr, RECT{300, 0, 16, 100}, 10, 8, 1, nullptr, 0);
  LIST_WIDGET* list = List(RECT{0, 0, 200, 4 * line_}, bar);
  EXPECT_EQ(bar->GetListener(), list->InputFace());
  // 20 lines in a view of four put the bottom at 16. The last line break adds no height of its
  // own.
  for (int i = 0; i < 20; ++i) list->AppendMarkup("L\n", -1, true);
  EXPECT_EQ(list->GetScrollPosition(), 16 * line_) << "follows the text";
  EXPECT_EQ(bar->GetMaximum(), 20 * line_);
  EXPECT_EQ(bar->GetPage(), 4 * line_);
  bar->SetScrollPos(0, true, true);
  EXPECT_EQ(list->GetScrollPosition(), 0) << "the bar scrolls the list";
  list->AppendMarkup("L\n", -1, true);
  EXPECT_EQ(list->GetScrollPosition(), 17 * line_) << "brought to the previous bottom, then on to the new one";
  // Now 27 lines, with the bottom at 23: six lines past 17, over the limit of four.
  list->AppendMarkup("L\nL\nL\nL\nL\nL\n", -1, true);
  EXPECT_EQ(list->GetScrollPosition(), 17 * line_) << "six new lines: the view stays at their start";
  EXPECT_EQ(bar->GetPosition(), 17 * line_);
}

TEST_F(ListWidgetTest, WithoutABarTheViewFollowsTheText) {
  LIST_WIDGET* list = List(RECT{0, 0, 200, 4 * line_});
  list->AppendMarkup("1\n2\n3\n", -1, true);
  EXPECT_EQ(list->GetScrollPosition(), 0) << "never below 0";
  // Nine lines put the bottom at 5, five below the view. The single lines that follow only widen
  // the gap to 6, 7 and 8, so the view never catches up.
  list->AppendMarkup("4\n5\n6\n7\n8\n9\n", -1, true);
  EXPECT_EQ(list->GetScrollPosition(), 0) << "more than four lines below the view: it stays";
  for (int i = 0; i < 3; ++i) list->AppendMarkup("x\n", -1, true);
  EXPECT_EQ(list->GetScrollPosition(), 0);
  LIST_WIDGET* follower = List(RECT{0, 0, 200, 4 * line_});
  // From the fifth line on, each append moves the bottom by one line, within the limit, ending at
  // 9 - 4 = 5.
  for (int i = 0; i < 9; ++i) follower->AppendMarkup("y\n", -1, true);
  EXPECT_EQ(follower->GetScrollPosition(), 5 * line_) << "a line at a time, the view keeps to the bottom";
}

// A status line's view starts where its newest text begins: a text wrapped onto more lines than the
// view holds shows its first ones (here "aaaa bbbb" of "aaaa bbbb cccc"), never its last; a short
// text after a long one shows alone at the top; line breaks alone leave the view blank. A list
// without the status view shows the last lines.
TEST_F(ListWidgetTest, AStatusViewShowsTheNewestTextFromItsStart) {
  const struct {
    int lines;                           // of the view
    std::vector<const char*> appended;   // in order
    std::string shown;                   // the text of the runs in view, lines joined by '|'
  } cases[] = {
      {1, {"<font color=#00ff00>", "aaaa bbbb cccc\n"}, "aaaa bbbb "},
      {1, {"first\n", "aaaa bbbb cccc\n", "second\n"}, "second"},
      {2, {"aaaa bbbb cccc dddd\n", "short\n"}, "short"},
      {2, {"x\n", "aaaa bbbb cccc\n"}, "aaaa bbbb |cccc"},
      {2, {"x\n", "\n\n"}, ""},
      {1, {"one ", "two"}, "one two"},
  };
  for (const auto& c : cases) {
    LIST_WIDGET* list = List(RECT{0, 0, 100, c.lines * line_});
    list->SetStatusView(true);
    for (const char* text : c.appended) list->AppendMarkup(text, -1, true);
    const int32_t top = list->GetScrollPosition();
    std::string shown;
    int32_t line = -1;
    for (const auto& run : list->Runs()) {
      // From the baseline back to the top of the line, to compare with the scroll position; only
      // lines that start within the view count.
      const int32_t run_top = run.y - ascent_;
      if (run_top < top || run_top >= top + c.lines * line_) continue;
      // Runs on the same baseline are joined directly, so a line held in several runs reads as
      // one.
      if (line >= 0 && run.y != line) shown += "|";
      line = run.y;
      shown += run.text;
    }
    EXPECT_EQ(shown, c.shown) << c.appended.back();
    delete list;
  }
  LIST_WIDGET* plain = List(RECT{0, 0, 100, line_});
  plain->AppendMarkup("aaaa bbbb cccc\n", -1, true);
  EXPECT_EQ(plain->GetScrollPosition(), line_) << "without the status view the last line shows";
}

TEST_F(ListWidgetTest, RunsAreRenderedInTheirColoursFromTheScrollPositionDown) {
  WINDOW* w = Screen();
  window_ = w;
  auto* bar = new SCROLL_BAR(w, nullptr, nullptr, nullptr, nullptr, RECT{300, 0, 16, 100}, 10, 8, 1, nullptr, 0);
  LIST_WIDGET* list = List(RECT{50, 50, 200, 3 * line_}, bar);
  list->AppendMarkup("<font color=#ff0000>AB</font>\n<font color=#00ff00>C</font>\n\n\n<b>D</b>", -1, true);
  w->InvalidateSelf();
  w->Repaint();
  // The fixed font fills 8 pixels of each 10 from the top of the line to the baseline.
  const int top = 50 + ascent_ - 1;
  EXPECT_EQ(list->GetScrollPosition(), 2 * line_);
  EXPECT_EQ(Pixel(51, top + 4 * line_ - list->GetScrollPosition()), Px(0)) << "D, black, at the bottom";
  EXPECT_EQ(Pixel(51, top + 3 * line_ - list->GetScrollPosition()), Px(0x404040));
  bar->SetScrollPos(0, true, true);
  // No InvalidateSelf this time: scrolling by the bar must itself have marked the list for
  // repainting.
  w->Repaint();
  EXPECT_EQ(Pixel(51, top), Px(0xFF0000));
  EXPECT_EQ(Pixel(61, top), Px(0xFF0000));
  EXPECT_EQ(Pixel(75, top), Px(0x404040)) << "the background after the text";
  EXPECT_EQ(Pixel(51, top + line_), Px(0x00FF00));
}

}  // namespace
