// The controls page's rows drawn on the screen: the header's black text on its green band (the
// solid black the page's see-through copy keeps), an
// action row's description and key in the rows' green over the page, in the display's 9-point
// interface font.
#include <gtest/gtest.h>

#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "gui/key_chord.h"
#include "gui/window.h"
#include "korvan_client/options/key_binding_sets.h"
#include "korvan_client/options/option_controls.h"
#include "korvan_client/screen_fixture.h"

namespace {

class KeyBindingRowDraw : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InterfaceFonts().arial9 = &font_;
    window_ = new WINDOW(Port(), RECT{0, 0, 640, 480}, nullptr, 0);
    window_->SetVisible(true, false);
  }
  void TearDown() override {
    delete window_;
    InterfaceFonts().arial9 = nullptr;
    ScreenTest::TearDown();
  }
  // The pixels of the colour in the row's frame.
  int InRow(KEY_BINDING_ROW* row, uint32_t colour) {
    const RECT f = row->GetFrame();
    int n = 0;
    for (int y = f.y; y < f.y + f.height; ++y)
      for (int x = f.x; x < f.x + f.width; ++x) n += (screen_->pixel(x, y) & 0xFFFFFF) == colour;
    return n;
  }
  static int Area(KEY_BINDING_ROW* row) { return row->GetFrame().width * row->GetFrame().height; }

  FONT font_{"Arial", 9, kFontKindGdi};
  WINDOW* window_ = nullptr;
};

TEST_F(KeyBindingRowDraw, TheHeaderAndAnActionRowShowTheirTextInTheInterfaceFont) {
  auto* editor = new KEY_BINDING_EDITOR(nullptr, window_, RECT{10, 10, 400, 300}, nullptr, nullptr, 0);
  auto* header = new KEY_BINDING_ROW(editor, RECT{0, 0, 400, 15}, "MovingSection", "Moving", 0, nullptr, 0);
  auto* row = new KEY_BINDING_ROW(editor, RECT{0, 15, 400, 15}, "Attack", "Attack", ParseKeyChord("F"), nullptr, 0);
  Port()->SetForeColor(0x102030);
  Port()->FillRect(0, 0, 640, 480);
  const RECT all{0, 0, 640, 480};
  header->Draw(Port(), all);
  row->Draw(Port(), all);
  // The header: its band green, its description black on it.
  EXPECT_GT(InRow(header, kSolidBlack), 10) << "the header's text";
  // The action row: its description and its key in the rows' green.
  EXPECT_GT(InRow(row, 0x02BB88), 20) << "the row's description and key";
  // The text stands on what lies behind it: no box of another colour around the letters.
  EXPECT_EQ(InRow(header, 0x00FF00) + InRow(header, kSolidBlack), Area(header));
  EXPECT_EQ(InRow(row, 0x102030) + InRow(row, 0x02BB88), Area(row));
  delete editor;
}

}  // namespace
