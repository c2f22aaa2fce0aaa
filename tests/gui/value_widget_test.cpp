// The one-line edit box through the real router and key input, with the fixed-width font (10
// pixels a character): its capacity, read-only mode, selection, Enter, the keys it lets climb,
// horizontal scrolling and its image on the screen.
#include "gui/value_widget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/font.h"
#include "standard_widget_fixture.h"

namespace {

using namespace gui_test;

GUI_STYLE& Editing() {
  static GUI_STYLE style(0xFFFFFF, 0xFFFF00, 0x404040, 0x00FF00);
  return style;
}

class ValueWidgetTest : public EditingTest {
 protected:
  VALUE_WIDGET* Box(int capacity, const char* text = "", RECT frame = RECT{100, 100, 200, 20}) {
    std::strcpy(buffer_, text);
    return new VALUE_WIDGET(window_, &Editing(), frame, font_.get(), buffer_, capacity, listener_.get(), 3);
  }
  char buffer_[64] = {};
};

TEST_F(ValueWidgetTest, ABoxOfCapacityEightTakesSixCharacters) {
  VALUE_WIDGET* box = Box(8);
  ClickAt(150, 110);
  EXPECT_EQ(GuiGetCaptureWidget(), box) << "a click starts the editing";
  trace.Take();
  Type("abcdefgh");
  EXPECT_STREQ(buffer_, "abcdef");
  EXPECT_EQ(Notices(), Lines(6, "L VCHG")) << "a full box accepts nothing and says nothing";
  EXPECT_EQ(box->SetText("1234567", -1), 0);
  EXPECT_STREQ(buffer_, "abcdef") << "a refused text changes nothing";
  EXPECT_EQ(box->SetText("123456", -1), 1);
  EXPECT_EQ(box->GetCaret(), 0);
}

TEST_F(ValueWidgetTest, EditingKeysWorkOnTheCaretAndTheSelection) {
  VALUE_WIDGET* box = Box(32, "hello");
  box->SetCapture(0);
  box->SetCaret(5, 5);
  trace.Take();
  struct Step {
    const char* what;
    std::function<void()> keys;
    const char* text;
    int caret, anchor;
    Lines notices;
  } steps[] = {
      {"Backspace", [] { Key(8); }, "hell", 4, 4, {"L VCHG"}},
      {"Left twice", [] { Key(kGuiKeyLeft), Key(kGuiKeyLeft); }, "hell", 2, 2, {}},
      {"Shift+Right extends", [] { Key(kGuiKeyRight, kGuiShift); }, "hell", 3, 2, {}},
      {"typing replaces the selection", [] { Type("XY"); }, "heXYl", 4, 4, {"L VCHG", "L VCHG"}},
      {"Delete at the caret", [] { Key(kGuiKeyDelete); }, "heXY", 4, 4, {"L VCHG"}},
      {"Delete at the end", [] { Key(kGuiKeyDelete); }, "heXY", 4, 4, {}},
      {"Right at the end", [] { Key(kGuiKeyRight); }, "heXY", 4, 4, {}},
      {"Shift+Left, Backspace", [] { Key(kGuiKeyLeft, kGuiShift), Key(8); }, "heX", 3, 3, {"L VCHG"}},
      {"Home goes to the start", [] { Key(kGuiKeyHome); }, "heX", 0, 0, {}},
      {"Shift+End selects to the end", [] { Key(kGuiKeyEnd, kGuiShift); }, "heX", 3, 0, {}},
      {"End goes to the end", [] { Key(kGuiKeyHome), Key(kGuiKeyEnd); }, "heX", 3, 3, {}},
      {"releases are ignored", [] { GuiKeyInput('z', 0, 0, 0x805A); }, "heX", 3, 3, {}},
      {"the mouse buttons' releases climb",
       [] { GuiKeyInput(1, 0, 0, 0x8001), GuiKeyInput(2, 0, 0, 0x8002), GuiKeyInput(4, 0, 0, 0x8004); }, "heX", 3, 3,
       {"L KEYD", "L KEYD", "L KEYD"}},
      {"Escape and F1 climb", [] { Key(27), Key(kGuiKeyF1); }, "heX", 3, 3, {"L KEYD", "L KEYD"}},
  };
  for (const Step& s : steps) {
    s.keys();
    EXPECT_STREQ(buffer_, s.text) << s.what;
    EXPECT_EQ(box->GetCaret(), s.caret) << s.what;
    EXPECT_EQ(box->GetAnchor(), s.anchor) << s.what;
    EXPECT_EQ(Notices(), s.notices) << s.what;
  }
  box->SetCaret(0, 0);
  Key(8);
  EXPECT_EQ(Notices(), Lines{}) << "Backspace at the start says nothing";
}

TEST_F(ValueWidgetTest, EnterConfirmsAndEndsTheEditing) {
  VALUE_WIDGET* box = Box(32, "go");
  ClickAt(150, 110);
  EXPECT_TRUE(box->IsSelected());
  trace.Take();
  Key(13);
  EXPECT_EQ(Notices(), Lines{"L VAL0"});
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
  EXPECT_FALSE(box->IsSelected());
  Key('x');
  EXPECT_STREQ(buffer_, "go") << "keys now go past it";
  EXPECT_EQ(Notices(), Lines{"L KEYD"});
}

TEST_F(ValueWidgetTest, AReadOnlyBoxOnlyMovesItsCaret) {
  VALUE_WIDGET* box = Box(32, "fixed");
  box->SetReadOnly(true);
  ClickAt(150, 110);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr) << "clicks are ignored";
  box->SetCapture(0);
  trace.Take();
  Type("ab");
  Key(8);
  Key(kGuiKeyDelete);
  Key(13);
  Key(27);
  EXPECT_STREQ(buffer_, "fixed");
  EXPECT_EQ(Notices(), Lines{}) << "nothing reported, nothing climbs";
  EXPECT_EQ(GuiGetCaptureWidget(), box) << "Enter does not end it";
  Key(kGuiKeyRight);
  Key(kGuiKeyRight);
  EXPECT_EQ(box->GetCaret(), 2);
  Key(kGuiKeyLeft);
  EXPECT_EQ(box->GetCaret(), 1);
}

TEST_F(ValueWidgetTest, TheCaretIsKeptInViewAndClicksHitCharacters) {
  VALUE_WIDGET* box = Box(64, "", RECT{100, 100, 50, 20});
  ClickAt(120, 110);
  Type("abcdefghij");  // 100 pixels in a 50 pixel box
  EXPECT_EQ(box->GetScrollX(), 100 - 50 + 2);
  Key(kGuiKeyLeft);
  EXPECT_EQ(box->GetScrollX(), 52) << "still visible";
  for (int i = 0; i < 9; ++i) Key(kGuiKeyLeft);
  EXPECT_EQ(box->GetScrollX(), 0);
  MoveTo(100 + 1 + 30, 110);
  Buttons(1, 0);
  EXPECT_EQ(box->GetCaret(), 3);
  MoveTo(100 + 1 + 10, 110);
  Buttons(0, 0);
  EXPECT_EQ(box->GetCaret(), 1) << "dragging moves the caret";
  EXPECT_EQ(box->GetAnchor(), 3);
}

TEST_F(ValueWidgetTest, TheImageShowsTheTextAndWhileEditingTheSelection) {
  VALUE_WIDGET* box = Box(32, "abc", RECT{100, 100, 100, 20});
  window_->Repaint();
  const int baseline = 100 + (20 - line_) / 2 + ascent_;
  EXPECT_EQ(Pixel(102, baseline - 1), Px(0xFFFFFF)) << "text at x 1";
  EXPECT_EQ(Pixel(150, baseline - 1), Px(0x404040));
  box->SetCapture(0);
  box->SetCaret(3, 1);  // "bc" selected to the end of the text
  window_->Repaint();
  EXPECT_EQ(Pixel(102, baseline - 1), Px(0xFFFFFF));
  EXPECT_EQ(Pixel(112, baseline - 1), Px(0xFFFF00)) << "selected text";
  EXPECT_EQ(Pixel(119, baseline - 1), Px(0x00FF00)) << "selection background between characters";
  EXPECT_EQ(Pixel(190, baseline - 1), Px(0x00FF00)) << "a selection at the end runs to the edge";
  box->ReleaseCapture();
  window_->Repaint();
  EXPECT_EQ(Pixel(190, baseline - 1), Px(0x404040)) << "no selection when not editing";
}

// A style whose selection ground is its own ground (white on black, the browser's fields): the
// caret's bar is drawn in the text colour, so it shows where the next letter goes, at the text's
// end, after Home and between letters; a selection keeps the style's colours.
TEST_F(ValueWidgetTest, TheCaretShowsWhereTheNextLetterGoesOnAStyleWhoseSelectionGroundIsItsOwn) {
  static GUI_STYLE plain(0xFFFFFF, 0xFF0000, 0, 0);
  std::strcpy(buffer_, "abc");
  auto* box = new VALUE_WIDGET(window_, &plain, RECT{100, 100, 100, 20}, font_.get(), buffer_, 32, listener_.get(), 3);
  const int top = 100;  // the bar runs the box's height, above the letters too
  // The caret between offsets: its bar covers the two pixels around x 1 + 10 * offset.
  auto bar_at = [&](int offset) {
    window_->Repaint();
    return Pixel(100 + 1 + 10 * offset, top) == Px(0xFFFFFF) && Pixel(100 + 10 * offset, top) == Px(0xFFFFFF) &&
           Pixel(100 + 2 + 10 * offset, top) == Px(0);
  };
  box->SetCapture(0);
  box->SetCaret(3, 3);
  EXPECT_TRUE(bar_at(3)) << "at the text's end";
  Key(kGuiKeyHome);
  EXPECT_TRUE(bar_at(0)) << "after Home";
  EXPECT_FALSE(bar_at(3)) << "the old place cleared";
  Key(kGuiKeyRight);
  EXPECT_TRUE(bar_at(1)) << "between letters";
  box->SetCaret(3, 1);
  window_->Repaint();
  EXPECT_EQ(Pixel(100 + 1 + 15, top), Px(0)) << "a selection keeps the style's ground";
  box->ReleaseCapture();
  EXPECT_FALSE(bar_at(1)) << "no caret when not editing";
}

// A see-through box whose selection would be a gap in the key colour with letters like the others
// (green on green over 0, the comm dialogs' fields and the chat line): over a plum ground, its
// caret is a bar of the text colour, and a selection shows inverted: a ground of the text colour
// with the letters as gaps to the plum under the box. Letters outside the selection keep their
// colour on the plum.
TEST_F(ValueWidgetTest, ASeeThroughBoxShowsItsCaretAndItsSelectionOverWhatLiesUnderIt) {
  static GUI_STYLE green(0x00FF00, 0x00FF00, 0, 0);
  constexpr uint32_t kPlum = 0x602848;
  std::strcpy(buffer_, "abc");
  auto* box = new VALUE_WIDGET(window_, &green, RECT{100, 100, 100, 20}, font_.get(), buffer_, 32, listener_.get(), 3);
  box->SetTransparent(true);
  const int top = 100;  // the bar and the selection run the box's height, above the letters too
  const int letter = 100 + (20 - line_) / 2 + ascent_ - 1;  // a row of the fixed font's boxes
  auto repaint = [&] {
    Paint(RECT{0, 0, 640, 480}, kPlum);
    window_->InvalidateSelf();
    window_->Repaint();
  };
  box->SetCapture(0);
  box->SetCaret(3, 3);
  repaint();
  EXPECT_EQ(Pixel(100 + 31, top), Px(0x00FF00)) << "the caret after the text";
  EXPECT_EQ(Pixel(100 + 30, top), Px(0x00FF00));
  EXPECT_EQ(Pixel(100 + 33, top), Px(kPlum)) << "the plum beside the caret";
  box->SetCaret(3, 1);
  repaint();
  EXPECT_EQ(Pixel(100 + 1 + 12, letter), Px(kPlum)) << "a selected letter shows the plum through it";
  EXPECT_EQ(Pixel(100 + 1 + 19, letter), Px(0x00FF00)) << "between selected letters the ground is green";
  EXPECT_EQ(Pixel(100 + 1 + 40, top), Px(0x00FF00)) << "the selection runs to the box's end";
  EXPECT_EQ(Pixel(100 + 1 + 2, letter), Px(0x00FF00)) << "the letter before the selection";
  EXPECT_EQ(Pixel(100 + 1 + 9, letter), Px(kPlum)) << "the plum beside it";
  box->ReleaseCapture();
  repaint();
  EXPECT_EQ(Pixel(100 + 1 + 12, letter), Px(0x00FF00)) << "no selection when not editing";
  EXPECT_EQ(Pixel(100 + 1 + 19, letter), Px(kPlum));
}

TEST_F(ValueWidgetTest, InWholeFrameModeTheImageCoversTheFrameAndTheTextKeepsToTheContent) {
  char text[16] = "abc";
  auto* plain = new VALUE_WIDGET(window_, &StateStyle(), RECT{100, 200, 100, 30}, font_.get(), text, 16, nullptr, 0);
  auto* whole = new VALUE_WIDGET(window_, &StateStyle(), RECT{100, 100, 100, 30}, font_.get(), text, 16, nullptr, 0);
  whole->SetWholeFrame(true);
  window_->Repaint();
  EXPECT_EQ(Pixel(100, 200), Px(0x000000)) << "the style's border around the content";
  EXPECT_EQ(Pixel(100, 100), Px(0x404040)) << "the image over the border";
  const int baseline = 100 + (30 - line_) / 2 + 1 + ascent_;
  EXPECT_EQ(Pixel(101, baseline - 1), Px(0xFFFFFF)) << "text placed for the whole frame, moved down to the content";
  EXPECT_EQ(Pixel(102, 200 + 1 + (28 - line_) / 2 + ascent_ - 1), Px(0xFFFFFF)) << "at x 1 of the content";
  EXPECT_EQ(Pixel(101, 200 + 1 + (28 - line_) / 2 + ascent_ - 1), Px(0x404040));
  EXPECT_EQ(plain->ImageRect(), (RECT{101, 201, 98, 28}));
  EXPECT_EQ(whole->ImageRect(), (RECT{100, 100, 100, 30}));
}

// The fixed font, keeping the characters it draws.
class RecordingFont : public FixedFont {
 public:
  using FixedFont::FixedFont;
  static std::string& Drawn() {
    static std::string drawn;
    return drawn;
  }

 protected:
  void draw_glyph(platform::Surface& s, int x, int baseline, uint8_t character, uint32_t colour,
                  const platform::Rect& clip) const override {
    Drawn() += static_cast<char>(character);
    FixedFont::draw_glyph(s, x, baseline, character, colour, clip);
  }
};

TEST_F(ValueWidgetTest, AMaskedBoxDrawsAStarPerCharacterAndKeepsTheRealText) {
  const platform::FontFactory previous =
      platform::set_font_factory([](const platform::FontRequest& r) -> std::unique_ptr<platform::Font> {
        return std::make_unique<RecordingFont>(r);
      });
  FONT font("Arial", 13, kFontKindGdi);
  std::strcpy(buffer_, "pw");
  auto* box = new VALUE_WIDGET(window_, &Editing(), RECT{100, 100, 200, 20}, &font, buffer_, 32, listener_.get(), 3);
  box->SetMasked(true);
  ClickAt(150, 110);
  box->SetCaret(2, 2);
  Type("d!");
  Key(kGuiKeyLeft, kGuiShift);  // "!" selected: the selection is drawn over the stars too
  window_->Repaint();
  RecordingFont::Drawn().clear();
  box->Render();
  EXPECT_STREQ(buffer_, "pwd!") << "the box edits the real text";
  EXPECT_STREQ(box->GetText(), "pwd!");
  EXPECT_EQ(RecordingFont::Drawn(), "********") << "the text and its selected copy, masked";
  box->SetMasked(false);
  RecordingFont::Drawn().clear();
  box->Render();
  EXPECT_EQ(RecordingFont::Drawn(), "pwd!pwd!");
  delete box;
  platform::set_font_factory(previous);
}

}  // namespace
