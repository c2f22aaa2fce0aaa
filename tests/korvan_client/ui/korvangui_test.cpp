// The client's own widgets on real pixel maps with the fixed-width font: the pop-up list (its
// height and rows, tracking, stepping with wrap, the blink and its report, Escape and presses
// off the list, game keys), the entry boxes (capacity, the key hook, Escape, the art looks) and
// the prompt of the text box, and the camp-mark handle's drag.
#include "korvan_client/ui/korvangui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui/event_timer.h"
#include "gui/standard_widget_fixture.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_datatype/observable.h"
#include "support/log_capture.h"

namespace {

using namespace gui_test;

// Both toolkit headers that once declared a CommandBinding each build together, with one class.
static_assert(std::is_base_of_v<OBSERVER, CommandBinding>);

class PopupListTest : public EditingTest {
 protected:
  // A list at 100,100, 80 wide, over the screen window, reporting to "L".
  KorvanGuiList* List(std::initializer_list<const char*> texts, const int32_t* data = nullptr, FONT* font = nullptr) {
    auto* list = new KorvanGuiList(window_, RECT{100, 100, 80, 10}, listener_.get(), 0);
    std::vector<const char*> items(texts);
    list->SetItems(items.data(), data, static_cast<int32_t>(items.size()), font ? font : font_.get());
    return list;
  }
  int Row() const { return line_ + 1; }
  // The pixel of the middle of entry i's row (text rows only before it), drawn on the screen.
  uint32_t RowPixel(KorvanGuiList* list, int y) {
    Paint(RECT{0, 0, 640, 480}, 0);
    KorvanGuiList::DrawOpenPopup(port_.get());
    return Pixel(list->GetFrame().x + 75, y);
  }
};

TEST_F(PopupListTest, TheHeightFollowsTheRowsAndSeparatorsAndThePointerNeverSelectsASeparator) {
  KorvanGuiList* list = List({"Trade", nullptr, "Leave"});
  EXPECT_EQ(list->GetRowHeight(), line_ + 1) << "ascent + descent + 1";
  EXPECT_EQ(list->GetFrame().height, 4 + Row() + 4 + Row());
  EXPECT_FALSE(list->IsVisible()) << "closed until opened";
  KorvanGuiList* fontless = List({"a", nullptr, "b"}, nullptr, nullptr);
  fontless->SetItems(std::vector<const char*>{"a", nullptr, "b"}.data(), 3, nullptr);
  EXPECT_EQ(fontless->GetFrame().height, 28) << "rows of 10 without a font: 4 + 10 + 4 + 10";
  FONT thirteen("Arial", 13, kFontKindGdi);
  fontless->SetItems(std::vector<const char*>{"a", nullptr, "b"}.data(), 3, &thirteen);
  ASSERT_EQ(fontless->GetRowHeight(), 14);
  EXPECT_EQ(fontless->GetFrame().height, 36) << "4 + 14 + 4 + 14";

  list->Open();
  EXPECT_TRUE(list->IsOpen());
  EXPECT_EQ(KorvanGuiList::GetOpenPopup(), list);
  EXPECT_EQ(GuiGetCaptureWidget(), list);
  const int inner_top = 102;
  MoveTo(120, inner_top + 2);
  EXPECT_EQ(list->GetSelection(), 0);
  MoveTo(120, inner_top + Row() + 2);
  EXPECT_EQ(list->GetSelection(), -1) << "on the separator";
  MoveTo(120, inner_top + Row() + 4);
  EXPECT_EQ(list->GetSelection(), 2);
  MoveTo(101, inner_top + Row() + 4);
  EXPECT_EQ(list->GetSelection(), -1) << "within the 2-unit edge";
  MoveTo(120, inner_top + 2);
  EXPECT_EQ(RowPixel(list, inner_top + 1), Px(0x00D5B8)) << "the entry under the pointer is highlighted";
  EXPECT_EQ(RowPixel(list, inner_top + Row() + 5), Px(0x4FA189)) << "the others are not";
  EXPECT_EQ(RowPixel(list, 100), Px(0x30C596)) << "the bevel's top line";
  list->Close();
  EXPECT_FALSE(list->IsVisible());
  EXPECT_EQ(KorvanGuiList::GetOpenPopup(), nullptr);
}

// A list that lies in a window standing elsewhere on the screen (an object manager's pop-up in its
// window) is drawn where it lies and where the pointer finds it, not at its frame taken as a
// place on the screen.
TEST_F(PopupListTest, AListInAWindowElsewhereIsDrawnWhereItLies) {
  auto* holder = new CONTAINER_WIDGET(window_, RECT{300, 200, 100, 100}, nullptr, 0);
  auto* list = new KorvanGuiList(holder, RECT{-200, -150, 80, 10}, listener_.get(), 0);
  const std::vector<const char*> items{"a", "b"};
  list->SetItems(items.data(), 2, font_.get());
  list->Open();
  MoveTo(120, 52 + Row() + 2);
  EXPECT_EQ(list->GetSelection(), 1) << "the pointer finds the list at 100, 50 of the screen";
  Paint(RECT{0, 0, 640, 480}, 0);
  // The screen's port keeps the mode it had: the drawings of the next frame stay opaque.
  port_->SetTransferMode(kTransferCopy);
  KorvanGuiList::DrawOpenPopup(port_.get());
  EXPECT_EQ(port_->GetTransferMode(), kTransferCopy) << "the open list left the screen's port keyed";
  EXPECT_EQ(Pixel(100 + 75, 50), Px(0x30C596)) << "the bevel's top line at 100, 50";
  EXPECT_EQ(Pixel(100 + 75, 52 + Row() + 1), Px(0x00D5B8)) << "the entry under the pointer highlighted there";
  EXPECT_EQ(Pixel(0, 0), Px(0)) << "nothing at the frame's own numbers";
  list->Close();
}

TEST_F(PopupListTest, SteppingWrapsOverSeparators) {
  struct Case {
    std::vector<const char*> items;
    int from;
    bool next;
    int expect;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, 2, true, 0},       {{nullptr, "a", "b"}, 2, true, 1},  {{"a", nullptr, "b"}, 0, true, 2},
      {{"a", "b", "c"}, 0, false, 2},      {{"a", "b", nullptr}, 0, false, 1}, {{"a", nullptr, "b"}, 2, false, 0},
      {{"a", "b", "c"}, -1, true, 0},      {{"a", "b", "c"}, -1, false, 2},
  };
  for (const Case& c : cases) {
    KorvanGuiList* list = List({"x"});
    list->SetItems(c.items.data(), static_cast<int32_t>(c.items.size()), font_.get());
    list->Open();
    if (c.from >= 0) {
      // Reach the starting entry the way the keys do: from none, stepping forward.
      while (list->GetSelection() != c.from) list->SelectNext();
    }
    c.next ? list->SelectNext() : list->SelectPrevious();
    EXPECT_EQ(list->GetSelection(), c.expect) << "from " << c.from << (c.next ? " next" : " previous");
    list->Close();
  }
}

TEST_F(PopupListTest, AChoiceBlinksForFourTicksAndReportsItsDataOnTheFifth) {
  const int32_t data[] = {41, 42};
  KorvanGuiList* list = List({"a", "b"}, data);
  list->Open();
  MoveTo(120, 102 + Row() + 2);
  Click();
  EXPECT_EQ(list->GetConfirmCounter(), 0);
  Tick();
  EXPECT_EQ(RowPixel(list, 102 + Row() + 1), Px(0x00D5B8)) << "odd counts highlight";
  Tick();
  EXPECT_EQ(RowPixel(list, 102 + Row() + 1), Px(0x4FA189)) << "even counts do not";
  Ticks(2);
  Reports();
  EXPECT_TRUE(list->IsOpen());
  Tick();
  EXPECT_EQ(Reports(), std::vector<intptr_t>{42});
  EXPECT_FALSE(list->IsVisible());
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);

  KorvanGuiList* plain = List({"a", "b"});
  plain->Open();
  plain->SelectNext();
  plain->Choose();
  Ticks(5);
  EXPECT_EQ(Reports(), std::vector<intptr_t>{0}) << "without user data the index is reported";
}

TEST_F(PopupListTest, EscapeOrAPressElsewhereClosesWithoutAReportAndAPressOffTheEntriesReportsMinusOne) {
  KorvanGuiList* list = List({"a", "b"});
  list->Open();
  list->SelectNext();
  list->Choose();
  Ticks(2);
  Key(27);
  Ticks(5);
  EXPECT_EQ(Reports(), std::vector<intptr_t>{}) << "Escape during the blink";
  EXPECT_FALSE(list->IsVisible());

  list->Open();
  ClickAt(400, 400);
  EXPECT_FALSE(list->IsVisible()) << "a press elsewhere ends the capture";
  EXPECT_EQ(KorvanGuiList::GetOpenPopup(), nullptr);
  Ticks(5);
  EXPECT_EQ(Reports(), std::vector<intptr_t>{});

  list->Open();
  list->Choose();
  EXPECT_EQ(Reports(), std::vector<intptr_t>{-1}) << "a press with nothing selected";
  EXPECT_FALSE(list->IsOpen());
}

class KorvanguiRecordingAction : public KEY_ACTION {
 public:
  void Invoke(uint16_t code, const char* action, const char*, void*) override {
    calls.push_back(std::string(action) + " " + std::to_string(code));
  }
  std::vector<std::string> calls;
};

TEST_F(PopupListTest, OtherKeysReachTheGameKeyMapWhileTheListIsOpen) {
  auto* action = new KorvanguiRecordingAction;
  RegisterKeyAction("ListTestAction", action, kEventKeyAction);
  KEY_MAP* custom = CreateKeyMap("custom");
  custom->Bind(0x46, "ListTestAction", nullptr);
  KorvanGuiList* list = List({"a"});
  list->Open();
  Key('f', 0, 0x46);
  EXPECT_EQ(action->calls, std::vector<std::string>{"ListTestAction 70"});
  EXPECT_TRUE(list->IsOpen());
  DeleteKeyMap("custom");
}

bool TestHook(uint16_t) { return false; }

class EntryBoxTest : public EditingTest {};

TEST_F(EntryBoxTest, ACapacityOfEightTakesSixCharacters) {
  char buffer[8] = "";
  auto* box = new KorvanGuiButton(window_, &StateStyle(), RECT{10, 10, 200, 20}, font_.get(), buffer, 8,
                                  listener_.get(), 0);
  ClickAt(15, 15);
  Type("abcdefgh");
  EXPECT_STREQ(box->GetText(), "abcdef");
}

TEST_F(EntryBoxTest, EditingInstallsTheTextEntryKeyHookAndEscapeGivesTheKeyboardAndTheOldHookBack) {
  test_support::LogCapture log;
  SetGlobalKeyHook(&TestHook);
  char buffer[16] = "";
  auto* box = new KorvanGuiButton(window_, &StateStyle(), RECT{10, 10, 200, 20}, font_.get(), buffer, 16,
                                  listener_.get(), 0);
  ClickAt(15, 15);
  EXPECT_EQ(GuiGetCaptureWidget(), box);
  EXPECT_TRUE(box->IsSelected());
  EXPECT_EQ(GetGlobalKeyHook(), &MovementKeyHook);
  EXPECT_EQ(Notices(), Lines{"L eacq"});
  Key(27);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
  EXPECT_FALSE(box->IsSelected());
  EXPECT_EQ(GetGlobalKeyHook(), &TestHook);
  EXPECT_TRUE(log.Contains("Releasing focus in textbox"));

  ClickAt(15, 15);
  ClickAt(400, 400);
  EXPECT_EQ(GetGlobalKeyHook(), &TestHook) << "a press elsewhere also puts it back";
  SetGlobalKeyHook(nullptr);
}

TEST_F(EntryBoxTest, AnArtBoxShowsItsActiveArtWhileHoveredOrEditing) {
  std::unique_ptr<PIXEL_MAP> art = Picture(100, 40, {{{0, 0, 100, 20}, 0xFF0000}, {{0, 20, 100, 20}, 0x00FF00}});
  char buffer[16] = "";
  auto* box = new KorvanGuiButton(window_, &StateStyle(), RECT{10, 10, 100, 20}, POINT{0, 0}, POINT{0, 20},
                                  font_.get(), buffer, 16, art.get(), listener_.get(), 0);
  auto look = [&] {
    window_->InvalidateSelf();
    window_->Repaint();
    return Pixel(105, 12);
  };
  EXPECT_EQ(look(), Px(0xFF0000));
  MoveTo(50, 15);
  EXPECT_TRUE(box->IsHovered());
  EXPECT_EQ(look(), Px(0x00FF00)) << "hovered, not editing";
  MoveTo(300, 300);
  EXPECT_EQ(look(), Px(0xFF0000));
  ClickAt(50, 15);
  MoveTo(300, 300);
  EXPECT_EQ(look(), Px(0x00FF00)) << "editing";
  Key(27);
  delete box;
}

// Art that lacks the active look (it holds the normal one only): while editing the box shows its
// style's ground there, and letters erased by Backspace are gone from the screen.
TEST_F(EntryBoxTest, AnArtBoxWithoutItsActiveLookShowsOnlyItsText) {
  std::unique_ptr<PIXEL_MAP> art = Picture(100, 20, {{{0, 0, 100, 20}, 0xFF0000}});
  char buffer[16] = "";
  auto* box = new KorvanGuiButton(window_, &StateStyle(), RECT{10, 10, 100, 20}, POINT{0, 0}, POINT{0, 20},
                                  font_.get(), buffer, 16, art.get(), listener_.get(), 0);
  auto letters = [&] {
    window_->InvalidateSelf();
    window_->Repaint();
    int n = 0;
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 110; ++x) n += Pixel(x, y) == Px(0xFFFFFF);
    return n;
  };
  ClickAt(50, 15);
  EXPECT_EQ(letters(), 0);
  Type("WWW");
  EXPECT_GT(letters(), 10);
  for (int i = 0; i < 3; ++i) Key(8);
  EXPECT_EQ(letters(), 0) << "erased letters still shown";
  EXPECT_EQ(Pixel(100, 20), Px(0x404040)) << "the style's ground where the art has no look";
  Key(27);
  delete box;
}

// A dialog's field lets Escape go on to its listener after ending the editing; other boxes keep
// it to themselves.
TEST_F(EntryBoxTest, EscapeGoesOnOnlyFromABoxThatPassesItOn) {
  char buffer[16] = "";
  auto* box = new KorvanGuiButton(window_, &StateStyle(), RECT{10, 10, 100, 20}, font_.get(), buffer, 16,
                                  listener_.get(), 0);
  for (const bool passes_on : {false, true}) {
    box->SetEscapePassesOn(passes_on);
    ClickAt(50, 15);
    Notices();
    Key(27);
    EXPECT_EQ(GuiGetCaptureWidget(), nullptr) << passes_on;
    EXPECT_EQ(Notices(), passes_on ? Lines{"L KEYD"} : Lines{}) << passes_on;
  }
  delete box;
}

TEST_F(EntryBoxTest, ThePromptOfATextBoxCannotBeEdited) {
  char buffer[32] = "";
  auto* box = new KorvanGuiTextBox(window_, &StateStyle(), RECT{10, 10, 200, 20}, POINT{}, POINT{}, font_.get(),
                                   buffer, 32, nullptr, listener_.get(), 0);
  box->SetText("To: ");
  EXPECT_EQ(box->GetPrompt(), "To: ");
  ClickAt(15, 15);
  EXPECT_EQ(box->GetCaret(), 4) << "the caret starts after the prompt";
  Key(8);
  EXPECT_STREQ(box->GetText(), "To: ") << "Backspace at the prompt's end";
  box->SetCaret(2, 1);
  EXPECT_EQ(box->GetCaret(), 4) << "the caret is never put inside the prompt";
  EXPECT_EQ(box->GetAnchor(), 4);
  Key(kGuiKeyDelete);
  EXPECT_STREQ(box->GetText(), "To: ");
  Type("hi");
  Key(8);
  EXPECT_STREQ(box->GetText(), "To: h");
  // Home stops after the prompt, where typing goes in; End goes to the text's end.
  Key(kGuiKeyHome);
  EXPECT_EQ(box->GetCaret(), 4);
  Type("o");
  EXPECT_STREQ(box->GetText(), "To: oh");
  Key(kGuiKeyEnd);
  EXPECT_EQ(box->GetCaret(), 6);
  for (int i = 0; i < 2; ++i) Key(8);
  Notices();
  Key(13);
  EXPECT_EQ(Notices(), Lines{"L VAL0"}) << "Enter still confirms";
}

// Whatever the keys and the mouse do, no edit reaches into the prompt: "To Bob: " (8 letters of
// 10 pixels from x 12, the box's content starting at 11) and "hi" typed after it. A click on the
// prompt, a selection pulled back over it with Shift and Home or Left, or dragged from inside it,
// leaves its ends at the prompt's end; what follows still deletes and takes typing.
TEST_F(EntryBoxTest, NoKeyOrDragSelectsIntoThePrompt) {
  struct Case {
    const char* name;
    std::function<void()> steps;
    const char* text;
  };
  constexpr int kPromptX = 12, kTextX = 12 + 80, kY = 15;
  constexpr int kShift = kGuiShift;
  const Case cases[] = {
      {"click on its first letter, Shift+Home, Delete",
       [&] { ClickAt(kPromptX + 2, kY); Key(kGuiKeyHome, kShift); Key(kGuiKeyDelete); }, "To Bob: i"},
      {"Shift+Home from the end, Delete",
       [&] { Key(kGuiKeyHome, kShift); Key(kGuiKeyDelete); }, "To Bob: "},
      {"Shift+Home from the end, Backspace, then typing",
       [&] { Key(kGuiKeyHome, kShift); Key(8); Type("x"); }, "To Bob: x"},
      {"Shift+Left past the prompt's end, Delete",
       [&] { for (int i = 0; i < 5; ++i) Key(kGuiKeyLeft, kShift); Key(kGuiKeyDelete); }, "To Bob: "},
      {"Left past the prompt's end, then typing",
       [&] { for (int i = 0; i < 5; ++i) Key(kGuiKeyLeft); Type("x"); }, "To Bob: xhi"},
      {"a drag from inside the prompt to after the h, then typing",
       [&] { MoveTo(kPromptX + 25, kY); Buttons(1, 0); MoveTo(kTextX + 12, kY); Buttons(0, 0); Type("x"); },
       "To Bob: xi"},
      {"a drag from after the h back into the prompt, then typing",
       [&] { MoveTo(kTextX + 12, kY); Buttons(1, 0); MoveTo(kPromptX + 5, kY); Buttons(0, 0); Type("x"); },
       "To Bob: xi"},
      {"a click on the prompt, then typing",
       [&] { ClickAt(kPromptX + 25, kY); Type("x"); }, "To Bob: xhi"},
  };
  for (const Case& c : cases) {
    char buffer[32] = "";
    auto* box = new KorvanGuiTextBox(window_, &StateStyle(), RECT{10, 10, 200, 20}, POINT{}, POINT{}, font_.get(),
                                     buffer, 32, nullptr, listener_.get(), 0);
    box->SetText("To Bob: ");
    box->SetCapture(0);
    Type("hi");
    c.steps();
    EXPECT_STREQ(box->GetText(), c.text) << c.name;
    EXPECT_GE(std::min(box->GetCaret(), box->GetAnchor()), 8) << c.name;
    Key(27);
    delete box;
  }
}

// A prompt longer than the box holds (a recipient's name of 253 letters) is cut to half of what the
// box holds and to half of the box's width, so that the line still takes typing, Backspace and
// Return and shows the prompt from its start: letters come out of the name, before the prompt's
// closing ": ".
TEST_F(EntryBoxTest, APromptTooLongForTheBoxLeavesRoomToTypeAndShowsItsStart) {
  const std::string name = "To " + std::string(253, 'n') + ": ";
  struct Case {
    const char* what;
    int32_t width;
    int32_t capacity;
  } cases[] = {{"a box of 30 letters", 2000, 32}, {"a box 200 wide", 200, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> buffer(static_cast<size_t>(c.capacity), '\0');
    auto* box = new KorvanGuiTextBox(window_, &StateStyle(), RECT{10, 10, c.width, 20}, POINT{}, POINT{}, font_.get(),
                                     buffer.data(), c.capacity, nullptr, listener_.get(), 0);
    EXPECT_EQ(box->SetText(name.c_str()), 1);
    const std::string prompt = box->GetPrompt();
    EXPECT_EQ(prompt.rfind("To nn", 0), 0u) << prompt;
    EXPECT_EQ(prompt.substr(prompt.size() - 2), ": ") << prompt;
    EXPECT_LE(static_cast<int32_t>(prompt.size()), (c.capacity - 2) / 2) << prompt;
    EXPECT_LE(font_->GetTextWidth(prompt.c_str(), -1, 0), box->ContentRect().width / 2) << prompt;
    EXPECT_EQ(box->GetText(), prompt);
    EXPECT_EQ(box->GetScrollX(), 0) << "the prompt's start shows";
    delete box;
  }
  char buffer[32] = "";
  auto* box = new KorvanGuiTextBox(window_, &StateStyle(), RECT{10, 10, 2000, 20}, POINT{}, POINT{}, font_.get(),
                                   buffer, 32, nullptr, listener_.get(), 0);
  box->SetText(name.c_str());
  EXPECT_EQ(box->GetPrompt(), "To nnnnnnnnnn: ") << "half of the 30 letters the box holds";
  box->SetCapture(0);
  Type("hello");
  EXPECT_EQ(std::string(box->GetText()), box->GetPrompt() + "hello");
  for (int i = 0; i < 9; ++i) Key(8);
  EXPECT_EQ(std::string(box->GetText()), box->GetPrompt());
  Type(std::string(20, 'x'));
  EXPECT_EQ(std::string(box->GetText()), box->GetPrompt() + std::string(15, 'x')) << "the box's 30 letters";
  Notices();
  Key(13);
  EXPECT_EQ(Notices(), Lines{"L VAL0"});
}

// Escape ends the editing and keeps what was typed; taking the capture again (as Return does for
// the chat line) puts the caret after that text, so typing goes on at its end and Backspace
// takes its last letter.
TEST_F(EntryBoxTest, ATextBoxTakenAgainGoesOnAfterItsText) {
  char buffer[32] = "";
  auto* box = new KorvanGuiTextBox(window_, &StateStyle(), RECT{10, 10, 200, 20}, POINT{}, POINT{}, font_.get(),
                                   buffer, 32, nullptr, listener_.get(), 0);
  box->SetText("To: ");
  box->SetCapture(0);
  Type("hel");
  Key(27);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr) << "Escape ends the editing";
  EXPECT_STREQ(box->GetText(), "To: hel") << "Escape keeps the typed text";
  box->SetCapture(0);
  EXPECT_EQ(box->GetCaret(), 7);
  EXPECT_EQ(box->GetAnchor(), 7);
  Key(8);
  Type("lo");
  EXPECT_STREQ(box->GetText(), "To: helo");
  // The mouse buttons' releases climb to the listener.
  Notices();
  GuiKeyInput(1, 0, 0, 0x8001);
  GuiKeyInput(2, 0, 0, 0x8002);
  EXPECT_STREQ(box->GetText(), "To: helo");
  EXPECT_EQ(Notices(), (Lines{"L KEYD", "L KEYD"}));
  Key(27);
}

TEST_F(EntryBoxTest, TheCampMarkReportsItsNewTopWhileDragged) {
  auto* mark = new KorvanGuiCampMark(window_, RECT{12, 206, 161, 10}, listener_.get(), 0);
  MoveTo(50, 209);
  Buttons(1, 0);
  EXPECT_EQ(GuiGetCaptureWidget(), mark);
  trace.Take();
  MoveTo(50, 230);
  ASSERT_FALSE(trace.events.empty());
  EXPECT_EQ(trace.events.back().code, kEventVAL0);
  EXPECT_EQ(trace.events.back().value, 227) << "pointer y less the grab offset of 3";
  Buttons(0, 0);
  EXPECT_EQ(GuiGetCaptureWidget(), nullptr);
}

}  // namespace
