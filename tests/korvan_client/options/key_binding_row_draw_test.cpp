// The controls page's rows drawn on the screen: the header's black text on its green band (the
// solid black the page's see-through copy keeps), an
// action row's description and key in the rows' green over the page, in the display's 9-point
// interface font.
#include <gtest/gtest.h>

#include <string>

#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "gui/key_chord.h"
#include "gui/key_map.h"
#include "gui/window.h"
#include "korvan_client/app/main_commands.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/options/key_binding_sets.h"
#include "korvan_client/options/option_controls.h"
#include "korvan_client/screen_fixture.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_shared/player_tuning.h"
#include "shared_kernel/tcl_interp.h"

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

// Every row of the shipped controls (the real configuration script, its default keys), drawn as
// the controls page draws it: 338 units wide in a list as wide, which cuts whatever passes its
// right edge. Each row shows its description and its key whole: the same pixels as the row drawn
// in a list so wide that nothing is cut. The longest keys ("Toggle-RightButton"), wider than the
// key column, reach left of it.
TEST_F(KeyBindingRowDraw, EveryShippedRowShowsItsDescriptionAndItsKeyWhole) {
  KEY_BINDINGS::ClearCommandTables();
  DeleteKeyMap("default");
  RegisterKeyActions();
  KV_RegisterPolledActions();
  Tcl_Interp* interp = tcl::CreateInterp();
  KV_RegisterMainCommands(interp);
  ASSERT_EQ(tcl::EvalFile(interp, (std::string(KORVAN_FIXTURES_DIR) + "/../../data/ecl/clientconfig.tcl").c_str()), TCL_OK)
      << tcl::GetResult(interp);
  KEY_MAP* defaults = FindKeyMap("default");
  ASSERT_NE(defaults, nullptr);
  constexpr int kListWidth = 338, kRowHeight = 15, kPageTop = 10, kOpenTop = 40, kLeft = 10;
  auto* page_list = new KEY_BINDING_EDITOR(nullptr, window_, RECT{kLeft, kPageTop, kListWidth, kRowHeight}, nullptr, nullptr, 0);
  auto* open_list = new KEY_BINDING_EDITOR(nullptr, window_, RECT{kLeft, kOpenTop, 600, kRowHeight}, nullptr, nullptr, 0);
  const RECT all{0, 0, 640, 480};
  int rows = 0, wider = 0;
  for (const auto& [index, action] : KEY_BINDINGS::CommandOrder()) {
    const std::string description = KEY_BINDINGS::GetCommandDescription(action.c_str());
    const uint16_t key = defaults->FindCodeForAction(action.c_str());
    auto* cut = new KEY_BINDING_ROW(page_list, RECT{0, 0, kListWidth, kRowHeight}, action.c_str(), description.c_str(),
                                    key, nullptr, 0);
    auto* whole = new KEY_BINDING_ROW(open_list, RECT{0, 0, kListWidth, kRowHeight}, action.c_str(),
                                      description.c_str(), key, nullptr, 0);
    Port()->SetForeColor(0x102030);
    Port()->FillRect(0, 0, 640, 480);
    page_list->Draw(Port(), all);
    open_list->Draw(Port(), all);
    int differ = 0, inked = 0;
    for (int y = 0; y < kRowHeight; ++y)
      for (int x = 0; x < 600; ++x) {
        differ += screen_->pixel(kLeft + x, kPageTop + y) != screen_->pixel(kLeft + x, kOpenTop + y);
        inked += (screen_->pixel(kLeft + x, kOpenTop + y) & 0xFFFFFF) == 0x02BB88;
      }
    EXPECT_EQ(differ, 0) << action << ": \"" << description << "\" / " << FormatKeyChord(key, false);
    if (key && inked == 0) ADD_FAILURE() << action << " shows nothing";
    wider += key && font_.GetTextWidth(FormatKeyChord(key, false), -1, 0) > kListWidth - KEY_BINDING_ROW::kKeyColumn - 1;
    delete cut;
    delete whole;
    ++rows;
  }
  EXPECT_GT(rows, 80) << "the shipped rows";
  EXPECT_GE(wider, 2) << "Toggle-LeftButton and Toggle-RightButton are wider than the key column";
  delete page_list;
  delete open_list;
  tcl::DeleteInterp(interp);
  KEY_BINDINGS::ClearCommandTables();
  DeleteKeyMap("default");
  DeleteKeyMap("custom");
}

}  // namespace
