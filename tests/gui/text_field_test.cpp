// The multi-line text field with the fixed-width font (10 pixels a character): wrapping and
// re-wrapping after edits, the editing keys, the caret's column, its buffer, scrolling with a
// linked bar, and the lines, caret and selection drawn on the screen.
#include "gui/text_field.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "gui/scroll_bar.h"
#include "standard_widget_fixture.h"

namespace {

using namespace gui_test;

// Text white, selected text yellow, ground dark grey and selection ground green: four different
// colours, so a single pixel tells which of them was drawn. Being static, the style outlives every
// field that is given its address.
GUI_STYLE& FieldStyle() {
  static GUI_STYLE style(0xFFFFFF, 0xFFFF00, 0x404040, 0x00FF00);
  return style;
}

// Fields are made on the fixture's screen window and report to its listener, so an edit appears in
// Notices() as a line starting with "L ".
class TextFieldTest : public EditingTest {
 protected:
  // 102 wide: lines wrap at 100 pixels, ten characters.
  TEXT_FIELD* Field(RECT frame = RECT{100, 100, 102, 100}, SCROLL_BAR* bar = nullptr) {
    return new TEXT_FIELD(window_, &FieldStyle(), frame, bar, font_.get(), listener_.get(), 0);
  }
  // Built from pointer and length, so the comparison covers exactly the characters the field
  // counts, line breaks included.
  static std::string Text(const TEXT_FIELD* f) { return std::string(f->GetText(), f->GetLength()); }
};

TEST_F(TextFieldTest, TextWrapsAtTheWidthAndNoLineIsLongerThan256) {
  TEXT_FIELD* field = Field();
  // The space that ends the first line counts in it: "aaaa bbbb " is 10 characters and "cccc" the
  // other 4.
  field->SetText("aaaa bbbb cccc", -1);
  EXPECT_EQ(field->Lines(), (std::vector<int32_t>{10, 4}));
  // Carriage return and newline each end a line, so "\r\n" gives two: "ab\n", "cd\r", a line
  // holding only "\n", then "ef".
  field->SetText("ab\ncd\r\nef", -1);
  EXPECT_EQ(field->Lines(), (std::vector<int32_t>{3, 3, 1, 2})) << "a line keeps the break that ends it";
  // At 10 pixels each the 300 characters need 3000 pixels and would fit, so only the limit of 256
  // can split them, leaving 44.
  TEXT_FIELD* wide = Field(RECT{0, 0, 5000, 100});
  wide->SetText(std::string(300, 'x').c_str(), 300);
  EXPECT_EQ(wide->Lines(), (std::vector<int32_t>{256, 44}));
  wide->SetText(nullptr, -1);
  EXPECT_EQ(wide->GetLength(), 0);
  EXPECT_EQ(wide->Lines(), std::vector<int32_t>{0}) << "an empty text is one empty line";
}

// Every edit re-wraps only from the edited line and stops where the lines come back into step; the
// result must be the lines a fresh wrap of the same text gives.
TEST_F(TextFieldTest, EditsLeaveTheSameLinesAsAFreshWrap) {
  TEXT_FIELD* field = Field();
  TEXT_FIELD* fresh = Field(RECT{300, 100, 102, 100});
  std::string start;
  for (int i = 0; i < 40; ++i) start += (i % 7 == 6) ? "line\n" : "word ";
  field->SetText(start.c_str(), -1);
  // The keys below reach the field only while it holds the capture.
  field->SetCapture(0);
  // A fixed seed repeats the same edits on each run, so a failing step number can be reproduced.
  std::mt19937 random(7);
  const char alphabet[] = "ab \n";
  for (int step = 0; step < 300; ++step) {
    const int length = field->GetLength();
    // The range is 0 to length inclusive, so edits also fall at the very end of the text.
    const int at = length ? static_cast<int>(random() % (length + 1)) : 0;
    const int kind = static_cast<int>(random() % 3);
    // Click-free placement: Home and Right keys would be slow; the selection is set by keys below.
    while (field->GetCaret() > at) Key(kGuiKeyLeft);
    while (field->GetCaret() < at) Key(kGuiKeyRight);
    // Modulo 4 leaves out the array's terminating null, which as key code 0 would be ignored.
    if (kind == 0) Key(static_cast<uint8_t>(alphabet[random() % 4]));
    else if (kind == 1) Key(8);
    else {
      // Selects up to two characters, fewer near the end of the text. The "x" replaces them and
      // "yz" is inserted after it, so one step both removes and adds text.
      Key(kGuiKeyRight, kGuiShift);
      Key(kGuiKeyRight, kGuiShift);
      Type("xyz");
    }
    // SetText wraps the whole text anew, which gives the reference lines.
    fresh->SetText(field->GetText(), field->GetLength());
    // An assertion, not an expectation: after a mismatch the later steps would only edit lines
    // that are already wrong.
    ASSERT_EQ(field->Lines(), fresh->Lines()) << "after step " << step << ": " << Text(field);
  }
}

TEST_F(TextFieldTest, EditingKeys) {
  TEXT_FIELD* field = Field();
  field->SetText("hello", -1);
  field->SetCapture(0);
  // Drops what the setup has traced, so that the first step can expect no notices.
  trace.Take();
  // The steps share one field, and each starts from the text, caret and anchor the one before it
  // left, so their order matters. For example, Right and Shift+Right leave caret 2 and anchor 1
  // with "e" selected, and the next step's "A" replaces it, giving "hAllo".
  struct Step {
    const char* what;
    std::function<void()> keys;
    const char* text;
    int caret, anchor;
    Lines notices;
  } steps[] = {
      {"Backspace at 0", [] { Key(8); }, "hello", 0, 0, {}},
      {"Right, Shift+Right extends", [] { Key(kGuiKeyRight), Key(kGuiKeyRight, kGuiShift); }, "hello", 2, 1, {}},
      {"typing replaces the selection", [] { Key('A'); }, "hAllo", 2, 2, {"L VCHG"}},
      {"Shift+Left, then Left collapses", [] { Key(kGuiKeyLeft, kGuiShift), Key(kGuiKeyLeft); }, "hAllo", 0, 0, {}},
      {"End", [] { Key(kGuiKeyEnd); }, "hAllo", 5, 5, {}},
      {"Delete at the end", [] { Key(kGuiKeyDelete); }, "hAllo", 5, 5, {}},
      {"Enter inserts a carriage return", [] { Key(13); }, "hAllo\r", 6, 6, {"L VCHG"}},
      {"Backspace", [] { Key(8); }, "hAllo", 5, 5, {"L VCHG"}},
      {"Home, Delete", [] { Key(kGuiKeyHome), Key(kGuiKeyDelete); }, "Allo", 0, 0, {"L VCHG"}},
      {"F1, Page Down and Escape climb", [] { Key(kGuiKeyF1), Key(kGuiKeyPageDown), Key(27); }, "Allo", 0, 0,
       {"L KEYD", "L KEYD", "L KEYD"}},
      {"code 0 is ignored", [] { Key(0); }, "Allo", 0, 0, {}},
  };
  for (const Step& s : steps) {
    s.keys();
    EXPECT_EQ(Text(field), s.text) << s.what;
    EXPECT_EQ(field->GetCaret(), s.caret) << s.what;
    EXPECT_EQ(field->GetAnchor(), s.anchor) << s.what;
    // Notices() also empties the trace, so each step is compared with its own notices only.
    EXPECT_EQ(Notices(), s.notices) << s.what;
  }
}

TEST_F(TextFieldTest, UpAndDownKeepTheColumnThroughShortLines) {
  TEXT_FIELD* field = Field();
  // The lines start at offsets 0, 9 and 12; the breaks are at 8 and 11.
  field->SetText("abcdefgh\nab\nabcdefgh", -1);
  field->SetCapture(0);
  Key(kGuiKeyUp);
  EXPECT_EQ(field->GetCaret(), 0) << "Up on the first line";
  for (int i = 0; i < 6; ++i) Key(kGuiKeyRight);
  EXPECT_EQ(field->GetCaretX(), 60);
  Key(kGuiKeyDown);
  EXPECT_EQ(field->GetCaret(), 9 + 2) << "not beyond the short line's last character";
  // The column wanted is still 60 pixels, although the caret stood at 20 on the short line.
  Key(kGuiKeyDown);
  EXPECT_EQ(field->GetCaret(), 12 + 6) << "the first column again";
  Key(kGuiKeyDown);
  EXPECT_EQ(field->GetCaret(), 18) << "Down on the last line";
  Key(kGuiKeyUp, kGuiShift);
  EXPECT_EQ(field->GetCaret(), 11);
  EXPECT_EQ(field->GetAnchor(), 18) << "Shift keeps the anchor";
  Key(kGuiKeyEnd);
  EXPECT_EQ(field->GetCaret(), 11) << "End stops before the line's break";
}

TEST_F(TextFieldTest, AClickIntoAnEmptyFieldStartsTheEditing) {
  TEXT_FIELD* field = Field();
  ClickAt(150, 150);
  EXPECT_EQ(GuiGetCaptureWidget(), field);
  EXPECT_TRUE(field->IsSelected());
  Type("hi");
  EXPECT_EQ(Text(field), "hi");
  // The field ends at x 202 and y 200, so this point lies outside it.
  ClickAt(400, 400);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr) << "a press elsewhere ends the editing";
  EXPECT_FALSE(field->IsSelected());
}

TEST_F(TextFieldTest, ClicksAndDragsPlaceTheCaretAndTheSelection) {
  TEXT_FIELD* field = Field();
  field->SetText("aaaa bbbb cccc dddd", -1);  // lines "aaaa bbbb " and "cccc dddd"
  // One pixel into the second line, which starts at offset 10, and two characters along: caret 12.
  MoveTo(100 + 2 + 20, 100 + line_ + 1);
  // Pressed and not yet released, so the next move is a drag that moves the caret and leaves the
  // anchor.
  Buttons(1, 0);
  EXPECT_EQ(field->GetCaret(), 12);
  MoveTo(100 + 2 + 30, 101);
  Buttons(0, 0);
  EXPECT_EQ(field->GetCaret(), 3);
  EXPECT_EQ(field->GetAnchor(), 12);
  EXPECT_EQ(GuiGetCaptureWidget(), field) << "the capture is kept after the release";
  // Replaces offsets 3 to 11, the selection made backwards across the wrapped line.
  Type("Z");
  EXPECT_EQ(Text(field), "aaaZcc dddd");
}

TEST_F(TextFieldTest, TheBufferGrowsBy256AndShrinksWhenFarTooLarge) {
  TEXT_FIELD* field = Field();
  field->SetCapture(0);
  Key('a');
  EXPECT_EQ(field->GetCapacity(), 256);
  const std::string long_text(1000, 'b');
  field->SetText(long_text.c_str(), -1);
  // SetText takes just the length and one more for the terminator.
  EXPECT_EQ(field->GetCapacity(), 1001);
  // 1000 - 511 = 489 characters, and 489 + 512 is exactly 1001, so the buffer stays.
  for (int i = 0; i < 511; ++i) Key(kGuiKeyDelete);
  EXPECT_EQ(field->GetCapacity(), 1001) << "489 is not more than 512 below";
  // Now 488 + 512 = 1000 is below 1001, and the buffer shrinks to the length plus 128.
  Key(kGuiKeyDelete);
  EXPECT_EQ(field->GetCapacity(), 488 + 128);
  EXPECT_EQ(Text(field), std::string(488, 'b'));
  Type("cc");
  EXPECT_EQ(field->GetCapacity(), 616) << "room enough";
}

TEST_F(TextFieldTest, TheViewFollowsTheCaretAndTheLinkedBar) {
  // Made before the field, which takes it as an argument, and without a listener: the field makes
  // itself the bar's listener.
  auto* bar = new SCROLL_BAR(window_, nullptr, nullptr, nullptr, nullptr, RECT{300, 100, 16, 100}, 10, 8, 1,
                             nullptr, 0);
  TEXT_FIELD* field = Field(RECT{100, 100, 102, 3 * line_}, bar);
  EXPECT_EQ(bar->GetListener(), field->InputFace());
  field->SetText("1\n2\n3\n4\n5\n6\n7\n8", -1);
  EXPECT_EQ(bar->GetMaximum(), 8 * line_);
  EXPECT_EQ(bar->GetPage(), 3 * line_);
  field->SetCapture(0);
  // The caret reaches the sixth line, whose bottom is at 6 lines; a view 3 lines high must then
  // start at 3.
  for (int i = 0; i < 5; ++i) Key(kGuiKeyDown);
  EXPECT_EQ(field->GetScrollY(), 3 * line_) << "the caret's line touches the bottom";
  EXPECT_EQ(bar->GetPosition(), 3 * line_);
  // Scrolling by the bar leaves the caret on the sixth line, now below the view. Four Ups bring it
  // to the second line, whose top is at line_, and the fifth to the first line, at 0.
  bar->SetScrollPos(line_, true, true);
  EXPECT_EQ(field->GetScrollY(), line_) << "the bar scrolls the field";
  Key(kGuiKeyUp);
  Key(kGuiKeyUp);
  Key(kGuiKeyUp);
  Key(kGuiKeyUp);
  EXPECT_EQ(field->GetScrollY(), line_) << "the caret's line at the top";
  Key(kGuiKeyUp);
  EXPECT_EQ(field->GetScrollY(), 0);
}

TEST_F(TextFieldTest, LinesCaretAndSelectionAreDrawn) {
  TEXT_FIELD* field = Field();
  field->SetText("ab\rcd\nef", -1);
  window_->Repaint();
  // The pixel row just above a line's baseline, where the fixed font's characters have ink.
  auto row = [&](int line) { return 100 + line * line_ + ascent_ - 1; };
  EXPECT_EQ(Pixel(102, row(0)), Px(0xFFFFFF)) << "text at x 1";
  EXPECT_EQ(Pixel(122, row(0)), Px(0x404040)) << "the carriage return is not drawn";
  EXPECT_EQ(Pixel(100, row(0)), Px(0x404040)) << "no caret while the field does not take the keys";
  EXPECT_EQ(Pixel(101, row(0)), Px(0xFFFFFF));
  EXPECT_EQ(Pixel(102, row(1)), Px(0xFFFFFF));
  EXPECT_EQ(Pixel(150, row(3)), Px(0x404040)) << "below the last line";
  field->SetCapture(0);
  window_->Repaint();
  EXPECT_EQ(Pixel(100, row(0)), Px(0x00FF00)) << "the caret at 0: two pixels around it";
  EXPECT_EQ(Pixel(101, row(0)), Px(0xFFFF00));
  Key(kGuiKeyRight);
  // Offsets 1 to 3 become selected: "b", the carriage return and "c". Because the break is among
  // them, the ground is filled up to the field's edge.
  Key(kGuiKeyDown, kGuiShift);  // from 1 on the first line to 4 on the second
  window_->Repaint();
  EXPECT_EQ(Pixel(100, row(0)), Px(0x404040)) << "the caret's old place is cleared";
  EXPECT_EQ(Pixel(112, row(0)), Px(0xFFFF00)) << "selected text";
  EXPECT_EQ(Pixel(150, row(0)), Px(0x00FF00)) << "a selection past the line's end runs to the edge";
  EXPECT_EQ(Pixel(102, row(1)), Px(0xFFFF00));
  EXPECT_EQ(Pixel(112, row(1)), Px(0xFFFFFF)) << "the rest of the second line is not selected";
  EXPECT_EQ(Pixel(102, row(2)), Px(0xFFFFFF));
}

// A style whose selection ground is its own ground (white on black, the browser's text areas):
// the caret's bar is drawn in the text colour, after Home and at a line's end alike.
TEST_F(TextFieldTest, TheCaretShowsOnAStyleWhoseSelectionGroundIsItsOwn) {
  // The selected text colour is red, so the white expected below can only come from the normal
  // text colour.
  static GUI_STYLE plain(0xFFFFFF, 0xFF0000, 0, 0);
  auto* field = new TEXT_FIELD(window_, &plain, RECT{100, 100, 102, 100}, nullptr, font_.get(), listener_.get(), 0);
  field->SetText("ab\rcd", -1);
  field->SetCapture(0);
  const int top = 100 + line_;  // the second line's top row
  window_->Repaint();
  EXPECT_EQ(Pixel(100, 100), Px(0xFFFFFF)) << "the caret at 0, after the text was set";
  Key(kGuiKeyDown);
  Key(kGuiKeyEnd);
  window_->Repaint();
  EXPECT_EQ(Pixel(100, 100), Px(0)) << "the old place cleared";
  // The caret's x is 20, after two characters, and its bar covers pixels 120 and 121; 122 is
  // already ground.
  EXPECT_EQ(Pixel(100 + 1 + 20, top), Px(0xFFFFFF)) << "at the end of the last line";
  EXPECT_EQ(Pixel(100 + 2 + 20, top), Px(0));
  Key(kGuiKeyHome);
  window_->Repaint();
  EXPECT_EQ(Pixel(100, top), Px(0xFFFFFF)) << "after Home";
  // Another field takes the keys: this one shows no caret.
  field->ReleaseCapture();
  // The caret has not moved since Home, so the same pixel turns black only because the capture is
  // gone.
  window_->Repaint();
  EXPECT_EQ(Pixel(100, top), Px(0)) << "a caret in a field that does not take the keys";
}

}  // namespace
