// The choice dialog's layout, its answers to clicks and keys, and its picture.
#include "platform/choice_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/surface.h"

namespace {

using platform::ChoiceDialog;
using platform::Rect;

constexpr int kRow = 13;

platform::ChoiceRequest Request(int entries) {
  platform::ChoiceRequest request;
  request.title = "Choose";
  for (int i = 0; i < entries; ++i) request.entries.push_back("Entry " + std::to_string(i));
  return request;
}

int Middle(int a, int b) { return (a + b) / 2; }

// 186 by 94 dialog units with the list at 17, 14 (151 by 49) and the buttons at 30, 73 and 105, 73
// (50 by 14), at 1.5 pixels a unit across and 1.625 down, rounded to the nearest pixel.
TEST(ChoiceDialog, LaysItsControlsOutInDialogUnits) {
  const ChoiceDialog dialog(Request(2), kRow);
  EXPECT_EQ(dialog.width(), 279);
  EXPECT_EQ(dialog.height(), 153);
  EXPECT_EQ(dialog.list(), (Rect{26, 23, 253, 103}));
  EXPECT_EQ(dialog.ok_button(), (Rect{45, 119, 120, 142}));
  EXPECT_EQ(dialog.cancel_button(), (Rect{158, 119, 233, 142}));
  // Rows of the font's height inside the list's one-pixel border.
  EXPECT_EQ(dialog.row(0), (Rect{27, 24, 252, 37}));
  EXPECT_EQ(dialog.row(1), (Rect{27, 37, 252, 50}));
  EXPECT_EQ(dialog.visible_rows(), 6);
}

TEST(ChoiceDialog, ClicksSelectARowAndTheButtonsAnswer) {
  struct Step {
    enum { Row, Ok, Cancel, Close, Outside } what;
    int row = 0;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int answer;  // -1 Cancel; -9 still open
  };
  const Case cases[] = {
      {"OK without a change answers the first entry", {{Step::Ok}}, 0},
      {"a row then OK answers that row", {{Step::Row, 2}, {Step::Ok}}, 2},
      {"the last row clicked counts", {{Step::Row, 2}, {Step::Row, 1}, {Step::Ok}}, 1},
      {"Cancel answers -1 whatever is selected", {{Step::Row, 2}, {Step::Cancel}}, -1},
      {"the window's close is Cancel", {{Step::Row, 1}, {Step::Close}}, -1},
      {"a click below the entries in the list selects nothing", {{Step::Row, 4}, {Step::Ok}}, 0},
      {"a click beside the controls does nothing", {{Step::Outside}}, -9},
      {"clicks after the answer change nothing", {{Step::Cancel}, {Step::Row, 2}, {Step::Ok}}, -1},
  };
  for (const Case& c : cases) {
    ChoiceDialog dialog(Request(3), kRow);
    for (const Step& s : c.steps) {
      const Rect ok = dialog.ok_button(), cancel = dialog.cancel_button(), list = dialog.list();
      switch (s.what) {
        case Step::Row: {
          const int y = list.top + 1 + s.row * kRow + kRow / 2;
          dialog.Click(Middle(list.left, list.right), y);
          break;
        }
        case Step::Ok: dialog.Click(Middle(ok.left, ok.right), Middle(ok.top, ok.bottom)); break;
        case Step::Cancel: dialog.Click(Middle(cancel.left, cancel.right), Middle(cancel.top, cancel.bottom)); break;
        case Step::Close: dialog.Close(); break;
        case Step::Outside: dialog.Click(5, 5); break;
      }
    }
    EXPECT_EQ(dialog.done() ? dialog.result() : -9, c.answer) << c.what;
  }
}

TEST(ChoiceDialog, KeysMoveTheSelectionAndScrollItIntoView) {
  using Key = ChoiceDialog::Key;
  ChoiceDialog dialog(Request(10), kRow);
  dialog.Press(Key::Up);  // already at the top
  EXPECT_EQ(dialog.selected(), 0);
  dialog.Press(Key::Down);
  dialog.Press(Key::Down);
  EXPECT_EQ(dialog.selected(), 2);
  dialog.Press(Key::End);
  EXPECT_EQ(dialog.selected(), 9);
  EXPECT_EQ(dialog.top(), 4);  // six rows shown: 4 to 9
  EXPECT_TRUE(dialog.row(3).empty());
  EXPECT_FALSE(dialog.row(9).empty());
  // A click on the first row shown selects the entry scrolled there.
  dialog.Click(Middle(dialog.row(4).left, dialog.row(4).right), dialog.row(4).top + 1);
  EXPECT_EQ(dialog.selected(), 4);
  dialog.Press(Key::PageUp);
  EXPECT_EQ(dialog.selected(), 0);
  EXPECT_EQ(dialog.top(), 0);
  dialog.Press(Key::PageDown);
  EXPECT_EQ(dialog.selected(), 5);
  dialog.Scroll(100);  // the wheel stops at the last page
  EXPECT_EQ(dialog.top(), 4);
  dialog.Press(Key::Ok);
  ASSERT_TRUE(dialog.done());
  EXPECT_EQ(dialog.result(), 5);

  ChoiceDialog escaped(Request(2), kRow);
  escaped.Press(Key::Down);
  escaped.Press(Key::Cancel);
  EXPECT_EQ(escaped.result(), -1);
}

// The picture: grey face, white list with the selected row in the selection colour and its text in
// white, the other rows' text in black, and both buttons labelled.
TEST(ChoiceDialog, PaintsTheListWithItsSelectionAndTheButtons) {
  const std::unique_ptr<platform::Font> font = platform::create_font({"MS Sans Serif", 11});
  ASSERT_NE(font, nullptr);
  ChoiceDialog dialog(Request(2), kRow);
  dialog.Press(ChoiceDialog::Key::Down);
  platform::Surface surface(dialog.width(), dialog.height());
  dialog.Paint(surface, font.get());
  auto count = [&](const Rect& r, uint16_t colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += surface.pixel16(x, y) == colour;
    return n;
  };
  const uint16_t face = platform::rgb565(192, 192, 192), white = platform::rgb565(255, 255, 255),
                 black = 0, selection = platform::rgb565(0, 0, 128);
  EXPECT_EQ(surface.pixel16(2, 2), face);
  const Rect first = dialog.row(0), second = dialog.row(1);
  EXPECT_EQ(count(first, selection), 0);
  EXPECT_GT(count(first, black), 20);  // "Entry 0"
  EXPECT_GT(count(second, selection), second.width() * second.height() / 2);
  EXPECT_GT(count(second, white), 20);  // "Entry 1" in white
  for (const Rect& button : {dialog.ok_button(), dialog.cancel_button()}) {
    EXPECT_GT(count(button, face), button.width() * button.height() / 2);
    EXPECT_GT(count(platform::Rect{button.left + 3, button.top + 3, button.right - 3, button.bottom - 3}, black), 10);
  }
  // Below the list the face shows again.
  EXPECT_EQ(surface.pixel16(dialog.list().left + 5, dialog.list().bottom + 3), face);
}

}  // namespace
