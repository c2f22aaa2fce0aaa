// The member list: rows by position under the pointer, selection rules and notices, unique rows
// up to 30, removal, the row labels and colours as drawn, and the copy into the comm panel; the
// comm panel's recipient rows as drawn.
#include "korvan_client/comm/member_list.h"

#include <gtest/gtest.h>

#include "gui/interface_fonts.h"
#include "gui/scroll_bar.h"
#include "gui/standard_widget_fixture.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/comm/chat_recipient_list.h"

namespace {

using namespace gui_test;

using ROW = UI_MemberList::ROW;

// Builds a row for the tests below. Every row gets the same id, so rows that differ only in text
// show that uniqueness goes by text and not by id. The default number 999 is the one that RowLabel
// shows without a prefix.
ROW Member(const char* text, int32_t number = 999, uint8_t selectable = 1, int32_t colour_class = 0) {
  ROW row;
  row.text = text;
  row.selectable = selectable;
  row.id = KV_OBJECT_ID(1, 7);
  row.kind = 2;
  row.number = number;
  row.colour_class = colour_class;
  return row;
}

class MemberListTest : public EditingTest {
 protected:
  // The label test points the shared arial9 at the fixture's own font. The pointer is cleared
  // before the base class tears down, so that it does not outlive that font.
  void TearDown() override {
    InterfaceFonts().arial9 = nullptr;
    EditingTest::TearDown();
  }
  UI_MemberList* List(SCROLL_BAR* bar = nullptr) {
    return new UI_MemberList(window_, RECT{100, 100, 120, 60}, bar, listener_.get(), 0);
  }
};

// Rows are 11 units high from the list's top at 100: row 0 covers 100 to 110, row 1 covers 111 to
// 121 and row 2 covers 122 to 132. So 112 and 120 both hit Beta, 123 hits Gamma, and 150 falls
// past the third row.
TEST_F(MemberListTest, PressesSelectRowsByTheirBandsAndReportOnlyChanges) {
  UI_MemberList* list = List();
  list->AddUniqueRow(Member("Alpha"));
  list->AddUniqueRow(Member("Beta"));
  list->AddUniqueRow(Member("Gamma", 999, 0));
  // Takes whatever was reported while the rows were added, so that the steps below see only the
  // notices of their own clicks.
  Notices();
  Run({
      {"a press 12 below the top: row 1", [&] { ClickAt(110, 112); }, {"L VAL0"}},
      {"the selected row again: nothing", [&] { ClickAt(110, 120); }, {}},
      {"a row that is not selectable: nothing", [&] { ClickAt(110, 123); }, {}},
      {"below the last row: no selection", [&] { ClickAt(110, 150); }, {"L VAL0"}},
  });
  EXPECT_EQ(list->GetSelectedIndex(), -1);
  EXPECT_EQ(list->GetSelectedText(), nullptr);
  ClickAt(110, 101);
  EXPECT_STREQ(list->GetSelectedText(), "Alpha");
  EXPECT_EQ(list->GetSelectedId(), KV_OBJECT_ID(1, 7));
  // The pointer leaves the list and the trace is emptied first, so the one notice read next can
  // only come from the right press. That press is given no event, so clearing cannot depend on
  // where the pointer is.
  MoveTo(300, 300);
  trace.Take();
  list->OnRBTD(nullptr);
  EXPECT_EQ(Notices(), Lines{"L VAL0"}) << "a right press clears the selection";
  EXPECT_EQ(list->GetSelectedIndex(), -1);
  list->OnRBTD(nullptr);
  EXPECT_EQ(Notices(), Lines{}) << "nothing to clear";
  // Moving without a press sets the hover row by the same bands: (112 - 100) / 11 is row 1.
  MoveTo(110, 112);
  EXPECT_EQ(list->GetHoverIndex(), 1);
}

TEST_F(MemberListTest, RowsAreUniqueByTextUpToThirty) {
  auto* bar = new SCROLL_BAR(window_, nullptr, nullptr, nullptr, nullptr, RECT{220, 100, 9, 60}, 9, 6, 1, nullptr, 0);
  UI_MemberList* list = List(bar);
  EXPECT_TRUE(list->AddUniqueRow(Member("Alpha", 7)));
  // The refused duplicate must not overwrite the row that is there: the number stays 7.
  EXPECT_FALSE(list->AddUniqueRow(Member("Alpha", 8)));
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->FindRowByText("Alpha").number, 7);
  // An unknown text yields a row with an empty text, which is how a caller tells that nothing was
  // found.
  EXPECT_EQ(list->FindRowByText("Omega").text, "");
  // Adds m1 to m29 behind Alpha, which makes exactly 30 rows. Their numbers are 1 to 29 and
  // Alpha's is 7, so all 30 count as below 250 further down.
  for (int i = 1; i < 30; ++i) list->AddUniqueRow(Member(("m" + std::to_string(i)).c_str(), i));
  EXPECT_EQ(list->GetCount(), 30);
  EXPECT_EQ(bar->GetMaximum(), 330) << "11 units a row";
  EXPECT_FALSE(list->AddUniqueRow(Member("one too many"))) << "the 31st row is refused";
  EXPECT_EQ(list->GetCount(), 30);
  EXPECT_EQ(list->GetLastRowText(), "m29");
  EXPECT_EQ(list->CountRowsBelow250(), 30);
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetFirstRowText(), "none");
  EXPECT_EQ(list->GetLastRowText(), "none");
  // With no rows the bar's maximum is 60, the height of the list, and not 0.
  EXPECT_EQ(bar->GetMaximum(), 60);
}

TEST_F(MemberListTest, RemovingMovesTheLaterRowsUpAndClearsTheSelection) {
  UI_MemberList* list = List();
  list->AddUniqueRow(Member("Alpha"));
  // Selects the only row, so that its removal would leave a selected index past the end if the
  // selection were not cleared.
  ClickAt(110, 101);
  list->RemoveRowByText("Alpha");
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetSelectedIndex(), -1);
  list->AddUniqueRow(Member("a"));
  // 250 itself does not count as below 250, and c has the default 999, so the count after the
  // removal is 0.
  list->AddUniqueRow(Member("b", 250));
  list->AddUniqueRow(Member("c"));
  list->RemoveRowByText("a");
  EXPECT_EQ(list->GetFirstRowText(), "b");
  EXPECT_EQ(list->GetLastRowText(), "c");
  EXPECT_EQ(list->CountRowsBelow250(), 0);
  list->RemoveRowByText("nobody");
  EXPECT_EQ(list->GetCount(), 2);
}

TEST_F(MemberListTest, LabelsAndColoursOfTheRows) {
  struct Case {
    int32_t number;
    const char* label;
  };
  // Any number goes in front of the text, negative ones too, except for three: 250 shows as a
  // question mark, 251 as an X, and 999 adds nothing.
  for (const Case& c : {Case{7, "7 Alpha"}, Case{250, "? Alpha"}, Case{251, "X Alpha"}, Case{999, "Alpha"},
                        Case{-3, "-3 Alpha"}})
    EXPECT_EQ(UI_MemberList::RowLabel(Member("Alpha", c.number)), c.label);
  EXPECT_EQ(UI_MemberList::ClassColour(3), 0x2E9C00u);
  EXPECT_EQ(UI_MemberList::ClassColour(5), 0xC40C06u);

  UI_MemberList* list = List();
  InterfaceFonts().arial9 = font_.get();
  list->AddUniqueUnnumberedRow(Member("Alpha", 3));
  EXPECT_EQ(list->FindRowByText("Alpha").number, 999);
  EXPECT_EQ(list->FindRowByText("Alpha").colour_class, 3) << "the given number becomes the colour class";
  list->AddUniqueRow(Member("Beta", 7, 1, 8));
  // Selects row 1 and then moves the pointer away, so the pixels are read with a selected row but
  // none under the pointer.
  ClickAt(150, 112);
  MoveTo(300, 300);
  window_->InvalidateSelf();
  window_->Repaint();
  // The text is centred in the 11 units of its row. A line height of 9, for example, puts its top
  // at 100 + (11 - 9) / 2 = 101.
  const int text_top = 100 + (11 - line_) / 2;
  EXPECT_EQ(Pixel(103, text_top + 1), Px(0x2E9C00)) << "\"Alpha\" from x 102 in class 3's colour";
  EXPECT_EQ(Pixel(103, 11 + text_top + 1), Px(0xFFFFFF)) << "\"7 Beta\" in class 8's colour";
  EXPECT_EQ(Pixel(200, 111), Px(0x002628)) << "the selected row's band";
  EXPECT_EQ(Pixel(200, 101), Pixel(300, 300)) << "an unselected band is not filled";
}

TEST_F(MemberListTest, AllRowsGoIntoTheCommPanelsNamedList) {
  UI_MemberList* list = List();
  list->AddUniqueRow(Member("Alpha", 0x105, 1, 4));
  list->AddUniqueRow(Member("Beta", 2, 0, 1));
  ChatPanel panel;
  panel.AddList("MDN Members");
  // This entry must be gone afterwards: AddAllRowsTo replaces what the named list holds and does
  // not append to it.
  panel.AddEntry("MDN Members", "stale", KV_OBJECT_ID{}, "", 0, false, 1, 0, 0, 0);
  list->AddAllRowsTo("MDN Members", &panel);
  ASSERT_NE(panel.FindList("MDN Members"), nullptr);
  const auto entries = panel.FindList("MDN Members")->Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->GetName(), "Alpha");
  EXPECT_EQ(entries[0]->GetStatus(), 5) << "the low byte of the number";
  EXPECT_EQ(entries[0]->GetSameCorporation(), 1) << "the selectable byte";
  EXPECT_EQ(entries[0]->IsPresent(), 2) << "the kind";
  EXPECT_EQ(entries[0]->GetCorporation(), 4) << "the colour class";
  EXPECT_EQ(entries[1]->GetName(), "Beta");
  // A name the panel does not know is ignored, and no list is created for it.
  list->AddAllRowsTo("No Such List", &panel);
  EXPECT_EQ(panel.FindList("No Such List"), nullptr);
}

}  // namespace

namespace {

// A recipient row draws its name inside its own 12 units, from 15 right of its left edge: the
// first row's name shows under the list's top edge, the second's under the first's.
class RecipientRowTest : public gui_test::EditingTest {};

TEST_F(RecipientRowTest, ARecipientRowsNameStandsInTheRow) {
  constexpr RECT kFrame{7, 43, 101, 69};
  auto* list = new ChatRecipientList(window_, kFrame, "Buddy List", 1, nullptr, 202);
  list->AddEntry("bob", KV_OBJECT_ID(1, 43), "", 0, false, 0, 0, 1, 3);
  list->AddEntry("cy", KV_OBJECT_ID(1, 44), "", 0, false, 0, 0, 1, 4);
  port_->SetFont(font_.get());
  window_->InvalidateSelf();
  window_->Repaint();
  // Counts the pixels of exactly one colour in a 12-unit row, from x 22 up to but not including
  // 99. The two names have different colours, so a count tells whose name was drawn there.
  auto inked = [&](int top, uint32_t rgb) {
    int n = 0;
    for (int y = top; y < top + 12; ++y)
      for (int x = kFrame.x + 15; x < kFrame.x + kFrame.width - 9; ++x) n += Pixel(x, y) == Px(rgb);
    return n;
  };
  EXPECT_GT(inked(kFrame.y, 0x2E9C00), 0) << "bob's name (corporation 3) in the first row";
  EXPECT_GT(inked(kFrame.y + 12, 0x2D6B85), 0) << "cy's name (corporation 4) in the second row";
  EXPECT_EQ(inked(kFrame.y, 0x2D6B85), 0) << "cy's name is not drawn over the first row";
}

}  // namespace
