// The comm panel in the real client under Xvfb, used as a player on foot in her own camp of the
// scripted world uses it: a click on each of its small buttons (TELE, MDN and the two marker
// switches) leaves the keyboard to the game, so a line typed between two Returns is sent and
// Escape still opens the options window. The screenshots are kept in the build tree
// (comm_panel_<step>.ppm).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using app_test::Picture;
using test_support::WIRE;

bool WholeShot(const Picture& p) { return p.size() == static_cast<size_t>(app_test::kWidth * app_test::kHeight); }

class CommPanelKeys : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("comm_panel_keys_test_")); }

  // Ann arrived in her camp, the play view up and the keyboard's focus on the window.
  void ArriveInView() {
    ASSERT_NO_FATAL_FAILURE(StartAndArrive());
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  }
  static fs::path Keep(const std::string& step, const Picture& p) {
    const fs::path kept = fs::path(KORVAN_BINARY_DIR) / ("comm_panel_" + step + ".ppm");
    if (WholeShot(p)) test_support::SavePpm(kept, p, app_test::kWidth, app_test::kHeight);
    return kept;
  }
  // The message's bytes, those outside printable ASCII as \xNN.
  static std::string Printable(const std::string& m) {
    std::string out;
    for (const char c : m) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x20 && b < 0x7F) out += c;
      else {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        out += hex;
      }
    }
    return out;
  }
  // Whether the region server got `wanted`; what it got instead goes to `heard`.
  bool Receive(const std::string& link, const std::string& wanted, std::string& heard, int first_ms = 5000) {
    for (std::string m = world_.peer.Expect(link, first_ms); !m.empty(); m = world_.peer.Expect(link, 500)) {
      if (m == wanted) return true;
      heard += link + ": " + std::to_string(m.size()) + " bytes, type " +
               std::to_string(m.empty() ? -1 : static_cast<unsigned char>(m[0])) + ": " + Printable(m) + "\n";
    }
    return false;
  }
  // Return, the text, Return: the line reaches the region server (a loaded machine may miss a
  // key: the whole line is typed again, at most three times).
  bool SendLine(const std::string& text, std::string& heard) {
    for (int tries = 0; tries < 3; ++tries) {
      Xdotool({"key", "Return"});
      Xdotool({"type", "--delay", "30", text});
      Xdotool({"key", "Return"});
      if (Receive("region", world_.ChatToCamp(text + "</i></b>"), heard)) return true;
    }
    return false;
  }
  // Escape opens the options window (its log line); a second Escape closes it again.
  bool EscapeOpensOptions() {
    const int opened = CountInLog("Enter Options");
    for (int pressed = 0; pressed < 3 && CountInLog("Enter Options") == opened; ++pressed) {
      const int seen = CountInLog("ESCAPE KEY PRESSED");
      Xdotool({"key", "Escape"});
      WaitForMore("ESCAPE KEY PRESSED", seen, 10000);
    }
    if (!WaitForMore("Enter Options", opened, 5000)) return false;
    const int closed = CountInLog("Exit Options");
    for (int pressed = 0; pressed < 3 && CountInLog("Exit Options") == closed; ++pressed) {
      Xdotool({"key", "Escape"});
      WaitForMore("Exit Options", closed, 5000);
    }
    return CountInLog("Exit Options") > closed;
  }
};

// The mean colour of a rectangle of the screen as red + green + blue, for telling a button's looks
// apart (the art's pressed face is darker than its normal one, its hover face lighter).
int Brightness(const Picture& p, int x0, int y0, int width, int height) {
  if (!WholeShot(p)) return -1;
  long sum = 0;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) {
      const uint32_t c = p[static_cast<size_t>(y * app_test::kWidth + x)];
      sum += static_cast<long>((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    }
  return static_cast<int>(sum / (width * height));
}
// How many pixels of a rectangle of the screen differ between two shots.
int Changed(const Picture& a, const Picture& b, int x0, int y0, int width, int height) {
  if (!WholeShot(a) || !WholeShot(b)) return -1;
  int n = 0;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) n += a[static_cast<size_t>(y * app_test::kWidth + x)] !=
                                               b[static_cast<size_t>(y * app_test::kWidth + x)];
  return n;
}
// The same for the message window and for the chat input line.
int MessagesChanged(const Picture& a, const Picture& b) { return Changed(a, b, 134, 381, 310, 70); }
int InputLineChanged(const Picture& a, const Picture& b) { return Changed(a, b, 132, 453, 324, 12); }

// How many pixels of the message window have the colour.
int MessagesIn(const Picture& p, uint32_t colour) {
  if (!WholeShot(p)) return 0;
  int n = 0;
  for (int y = 381; y < 451; ++y)
    for (int x = 134; x < 444; ++x) n += test_support::Near(p[static_cast<size_t>(y * app_test::kWidth + x)], colour, 8);
  return n;
}

// The panel stands at (0, 360): the buttons' rectangles on the screen.
struct BUTTON {
  const char* name;
  int x, y, width, height;
  int MiddleX() const { return x + width / 2; }
  int MiddleY() const { return y + height / 2; }
};
constexpr BUTTON kTele{"tele", 9, 360, 31, 20}, kMdn{"mdn", 41, 360, 31, 20}, kEnemy{"enemy", 72, 360, 17, 18},
    kAlly{"ally", 89, 360, 17, 18};
// The message window's scroll bar.
constexpr BUTTON kScroll{"scroll", 446, 381, 9, 70};

// MDN prints its refusal (ann belongs to no defense network); each marker switch, lit at the start
// as the markers are shown, goes out. After each click a typed line is sent and Escape opens the
// options window.
TEST_F(CommPanelKeys, UnderXvfbAClickOnMdnOrAMarkerSwitchLeavesTheKeysToTheGame) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const Picture before = Shoot();
  Keep("before", before);

  int line = 0;
  for (const BUTTON& button : {kMdn, kEnemy, kAlly}) {
    SCOPED_TRACE(button.name);
    const Picture earlier = Shoot();
    if (std::string(button.name) == kMdn.name) {
      // Clicked again while nothing is printed: a loaded machine may miss a click.
      const Picture shot = ClickUntil(button.MiddleX(), button.MiddleY(),
                                      [&](const Picture& p) { return MessagesChanged(earlier, p) > 200; });
      const fs::path kept = Keep("after_mdn", shot);
      EXPECT_GT(MessagesChanged(earlier, shot), 200) << "MDN printed nothing (picture in " << kept << ")";
    } else {
      ASSERT_NO_FATAL_FAILURE(ClickAt(button.MiddleX(), button.MiddleY()));
    }
    std::string heard;
    EXPECT_TRUE(SendLine("line " + std::to_string(++line), heard)) << heard << Log();
    EXPECT_TRUE(EscapeOpensOptions()) << Log();
  }
  // The pointer away from the switches: both are out (lighter than the pressed face they had).
  ASSERT_NO_FATAL_FAILURE(PointTo(300, 200));
  auto out = [&](const Picture& p) {
    return Brightness(p, kEnemy.x + 2, kEnemy.y + 2, 13, 14) > Brightness(before, kEnemy.x + 2, kEnemy.y + 2, 13, 14) &&
           Brightness(p, kAlly.x + 2, kAlly.y + 2, 13, 14) > Brightness(before, kAlly.x + 2, kAlly.y + 2, 13, 14);
  };
  const Picture after = ShootUntil(out);
  const fs::path kept = Keep("switches_out", after);
  EXPECT_TRUE(out(after)) << "a marker switch still shows pressed (picture in " << kept << ")";
}

// At the camp's perimeter TELE lights; a click on it asks for the emergency teleport home, and the
// keys stay the game's.
TEST_F(CommPanelKeys, UnderXvfbAClickOnTeleAtThePerimeterLeavesTheKeysToTheGame) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript()));
  world_.ann_at[0] = 56500;
  ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
  ASSERT_NO_FATAL_FAILURE(Focus());
  // TELE shows the same face enabled and disabled: it is clicked until it answers (it lights once
  // the first frames have seen ann at the perimeter).
  bool asked = false;
  for (int clicks = 0; clicks < 5 && !asked; ++clicks) {
    ASSERT_NO_FATAL_FAILURE(ClickAt(kTele.MiddleX(), kTele.MiddleY()));
    asked = WaitForLog("Emergency teleporting...", 6000);
  }
  Keep("tele_clicked", Shoot());
  ASSERT_TRUE(asked) << "TELE asked for no teleport\n" << Log();
  std::string heard;
  EXPECT_TRUE(SendLine("after tele", heard)) << heard << Log();
  EXPECT_TRUE(EscapeOpensOptions()) << Log();
}

// A click into the chat line's prompt while typing puts the caret at the prompt's end (the prompt
// is never edited), and the click still ends: after Escape, the very next click on MDN prints its
// refusal.
TEST_F(CommPanelKeys, UnderXvfbAClickIntoThePromptOfTheChatLineEnds) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const int opened = CountInLog("Releasing focus in textbox");
  Xdotool({"key", "Return"});
  // The prompt "To |camp|: " starts at the line's left end (132, 453).
  ASSERT_NO_FATAL_FAILURE(ClickAt(140, 459));
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(WaitForMore("Releasing focus in textbox", opened)) << "the chat line was not open\n" << Log();
  const Picture earlier = Shoot();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kMdn.MiddleX(), kMdn.MiddleY()));
  const Picture shot = ShootUntil([&](const Picture& p) { return MessagesChanged(earlier, p) > 200; });
  const fs::path kept = Keep("prompt_click_then_mdn", shot);
  EXPECT_GT(MessagesChanged(earlier, shot), 200) << "the click on MDN was lost (picture in " << kept << ")";
}

// No key and no drag edits the chat line's prompt ("To |camp|: " from the line's left end at 132):
// a click on its first letter, Shift+Home and Delete take the first typed letter, not the prompt;
// a drag from inside the prompt to the line's end selects what was typed, which "x" replaces. Each
// line reaches the region server whole, with none of its letters cut as the prompt's.
TEST_F(CommPanelKeys, UnderXvfbNoKeyOrDragEditsTheChatLinesPrompt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const Picture before = Shoot();
  // Return opens the line; what is typed shows in it before the pointer is used.
  auto typed = [&](const std::string& text) {
    Xdotool({"key", "Return"});
    Xdotool({"type", "--delay", "30", text});
    const Picture shot = ShootUntil([&](const Picture& p) { return InputLineChanged(before, p) > 20; });
    return InputLineChanged(before, shot) > 20;
  };
  ASSERT_TRUE(typed("hi")) << "nothing typed\n" << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(134, 459));
  Xdotool({"key", "shift+Home"});
  Xdotool({"key", "Delete"});
  Xdotool({"key", "Return"});
  std::string heard;
  EXPECT_TRUE(Receive("region", world_.ChatToCamp("i</i></b>"), heard, 30000)) << heard << Log();
  Keep("prompt_shift_home_delete", Shoot());

  // The pointer off the line (which shows its hovered look under it): the line is back to its
  // prompt alone before the next one is typed.
  ASSERT_NO_FATAL_FAILURE(PointTo(300, 200));
  auto reset = [&](const Picture& p) { return InputLineChanged(before, p) == 0; };
  ASSERT_TRUE(reset(ShootUntil(reset))) << "the line is not back to its prompt\n" << Log();
  ASSERT_TRUE(typed("hello")) << "nothing typed\n" << Log();
  ASSERT_NO_FATAL_FAILURE(PointTo(137, 459));
  Xdotool({"mousedown", "1"});
  for (int step = 0; step < 5; ++step) Xdotool({"mousemove_relative", "--", "60", "0"});
  Xdotool({"mouseup", "1"});
  Xdotool({"type", "--delay", "30", "x"});
  Keep("prompt_drag_typed", Shoot());
  Xdotool({"key", "Return"});
  heard.clear();
  EXPECT_TRUE(Receive("region", world_.ChatToCamp("x</i></b>"), heard, 30000)) << heard << Log();
}

// A player on a slow machine clicks or drags in the chat line and types on before the client has
// drawn a frame: the client takes the keys and the mouse in one pass (it is held still while they
// are given), and each acts in the order it was given. A drag from inside the prompt to the line's
// end selects what was typed, which "x" replaces; letters typed before a click on the prompt stay
// before it, and "x" typed after it goes before them.
TEST_F(CommPanelKeys, UnderXvfbKeysTypedAfterAClickOrDragWithinOneFrameActAfterIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const Picture before = Shoot();
  struct Case {
    const char* name;
    std::function<void()> actions;
    const char* sent;
  };
  const Case cases[] = {
      {"drag",
       [&] {
         Xdotool({"key", "Return"});
         Xdotool({"type", "--delay", "30", "hello"});
         PointTo(137, 459);
         Xdotool({"mousedown", "1"});
         for (int step = 0; step < 5; ++step) Xdotool({"mousemove_relative", "--", "60", "0"});
         Xdotool({"mouseup", "1"});
         Xdotool({"type", "--delay", "30", "x"});
         Xdotool({"key", "Return"});
       },
       "x"},
      {"click",
       [&] {
         Xdotool({"key", "Return"});
         Xdotool({"type", "--delay", "30", "hi"});
         ClickAt(134, 459);
         Xdotool({"type", "--delay", "30", "x"});
         Xdotool({"key", "Return"});
       },
       "xhi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer off the line, which shows its prompt alone.
    ASSERT_NO_FATAL_FAILURE(PointTo(300, 200));
    auto reset = [&](const Picture& p) { return InputLineChanged(before, p) == 0; };
    ASSERT_TRUE(reset(ShootUntil(reset))) << "the line is not back to its prompt\n" << Log();
    ASSERT_NO_FATAL_FAILURE(InOnePass(c.actions));
    std::string heard;
    EXPECT_TRUE(Receive("region", world_.ChatToCamp(std::string(c.sent) + "</i></b>"), heard, 30000))
        << heard << Log();
  }
}

// A recipient whose name is longer than the chat line holds (253 letters): chosen in the comm
// panel's list (his row under ann's, at 40, 417), the line's prompt names him from its start ("To "
// where the camp's prompt has it) as far as half the line, and a line typed after it is sent to him
// whole.
TEST_F(CommPanelKeys, UnderXvfbALineToARecipientWithAVeryLongNameIsTypedAndSent) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.other_name = std::string(253, 'b');
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const Picture before = Shoot();
  ASSERT_NO_FATAL_FAILURE(ClickAt(40, 417));
  ASSERT_NO_FATAL_FAILURE(PointTo(300, 200));
  // The prompt changes to his name.
  const Picture chosen = ShootUntil([&](const Picture& p) { return InputLineChanged(before, p) > 20; });
  Keep("long_name_chosen", chosen);
  EXPECT_EQ(Changed(before, chosen, 132, 453, 12, 12), 0) << "the prompt does not start with \"To \"";
  EXPECT_EQ(Changed(before, chosen, 132 + 324 / 2, 453, 324 / 2, 12), 0) << "the prompt takes more than half the line";
  Xdotool({"key", "Return"});
  Xdotool({"type", "--delay", "30", "hi there"});
  Keep("long_name_typed", ShootUntil([&](const Picture& p) { return InputLineChanged(chosen, p) > 20; }));
  Xdotool({"key", "Return"});
  // The chat message (type 3) that carries the line, on either link.
  const std::string text = "hi there</i></b>";
  bool sent = false;
  std::string heard;
  for (const char* link : {"region", "manager"}) {
    for (std::string m = world_.peer.Expect(link, 10000); !m.empty() && !sent; m = world_.peer.Expect(link, 1000)) {
      sent = m[0] == 3 && m.find(text) != std::string::npos;
      if (sent) break;
      heard += std::string(link) + ": " + std::to_string(m.size()) + " bytes, type " +
               std::to_string(static_cast<unsigned char>(m[0])) + "\n";
    }
    if (sent) break;
  }
  EXPECT_TRUE(sent) << "the line was not sent\n" << heard << Log();
}

// Escape closes the chat line and keeps what was typed; Return opens it again with the caret after
// that text, so Backspace takes its last letter and typing goes on at its end.
TEST_F(CommPanelKeys, UnderXvfbALineLeftByEscapeGoesOnWhereItStopped) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const Picture before = Shoot();
  const int closed = CountInLog("Releasing focus in textbox");
  Xdotool({"key", "Return"});
  Xdotool({"type", "--delay", "30", "helpx"});
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(WaitForMore("Releasing focus in textbox", closed)) << Log();
  Xdotool({"key", "Return"});
  Xdotool({"key", "BackSpace"});
  Xdotool({"type", "--delay", "30", "!"});
  Xdotool({"key", "Return"});
  std::string heard;
  EXPECT_TRUE(Receive("region", world_.ChatToCamp("help!</i></b>"), heard)) << heard << Log();
  // The line shows its prompt alone again, in the look of a closed line.
  auto reset = [&](const Picture& p) { return InputLineChanged(before, p) == 0; };
  const Picture shot = ShootUntil(reset);
  const fs::path kept = Keep("line_sent", shot);
  EXPECT_TRUE(reset(shot)) << "the chat line is not back to its prompt (picture in " << kept << ")";
  // The line is closed again: Escape opens the options window.
  EXPECT_TRUE(EscapeOpensOptions()) << Log();
}

// The message window keeps its lines: twelve chat lines push the first (in red) out of view; the
// scroll bar's up arrow brings it back, and so does dragging the thumb to the top after the view
// went back to the bottom.
TEST_F(CommPanelKeys, UnderXvfbTheMessageWindowScrollsBackByArrowAndThumb) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  // Bob's lines: the first in the colour of corporation 1, the others in that of corporation 4.
  auto line = [&](int n, uint8_t colour) {
    return std::string(WIRE(3).Str("bob").Id(world_.other).U8(colour).U8(0).Str("line " + std::to_string(n)));
  };
  auto first_shown = [](const Picture& p) { return MessagesIn(p, 0x9d0f0f) > 20; };
  ASSERT_TRUE(world_.peer.SendMessage("region", line(1, 1)));
  ASSERT_TRUE(first_shown(ShootUntil(first_shown))) << "the first line is not shown\n" << Log();
  for (int n = 2; n <= 12; ++n) ASSERT_TRUE(world_.peer.SendMessage("region", line(n, 4)));
  Picture shot = ShootUntil([&](const Picture& p) { return !first_shown(p) && MessagesIn(p, 0x2d6b85) > 100; });
  fs::path kept = Keep("twelve_lines", shot);
  ASSERT_FALSE(first_shown(shot)) << "the first line is still in view (picture in " << kept << ")";

  // The up arrow, clicked until the first line shows (each click scrolls a little).
  ASSERT_NO_FATAL_FAILURE(PointTo(kScroll.x + 4, kScroll.y + 4));
  for (int clicks = 0; clicks < 40 && !first_shown(shot); ++clicks) {
    Xdotool({"click", "1"});
    shot = ShootUntil(first_shown, std::chrono::milliseconds(300));
  }
  kept = Keep("arrow_back", shot);
  EXPECT_TRUE(first_shown(shot)) << "the up arrow does not bring the first line back (picture in " << kept << ")";

  // The down arrow back to the bottom; then the thumb, at the foot of the track, dragged to the top.
  ASSERT_NO_FATAL_FAILURE(PointTo(kScroll.x + 4, kScroll.y + kScroll.height - 4));
  for (int clicks = 0; clicks < 40 && first_shown(shot); ++clicks) {
    Xdotool({"click", "1"});
    shot = ShootUntil([&](const Picture& p) { return !first_shown(p); }, std::chrono::milliseconds(300));
  }
  for (int clicks = 0; clicks < 20; ++clicks) Xdotool({"click", "1"});
  shot = ShootUntil([&](const Picture& p) { return !first_shown(p); });
  kept = Keep("arrow_down", shot);
  ASSERT_FALSE(first_shown(shot)) << "the down arrow does not scroll (picture in " << kept << ")";
  // The thumb: the rows of the bar's middle column in the thumb's fill.
  int top = -1, bottom = -1;
  for (int y = kScroll.y + 9; y < kScroll.y + kScroll.height - 9; ++y)
    if (test_support::Near(shot[static_cast<size_t>(y * app_test::kWidth + kScroll.x + 4)], 0x003422, 8)) {
      if (top < 0) top = y;
      bottom = y;
    }
  ASSERT_GE(top, 0) << "no thumb (picture in " << kept << ")";
  ASSERT_NO_FATAL_FAILURE(PointTo(kScroll.x + 4, (top + bottom) / 2));
  Xdotool({"mousedown", "1"});
  // Pressed, the thumb lights up.
  auto pressed = [&](const Picture& p) {
    int n = 0;
    for (int y = kScroll.y + 9; y < kScroll.y + kScroll.height - 9; ++y)
      n += test_support::Near(p[static_cast<size_t>(y * app_test::kWidth + kScroll.x + 4)], 0x04ED9F, 8);
    return n > 0;
  };
  EXPECT_TRUE(pressed(ShootUntil(pressed))) << "the thumb is not pressed";
  for (int step = 0; step < 8; ++step) Xdotool({"mousemove_relative", "--", "0", "-10"});
  Xdotool({"mouseup", "1"});
  shot = ShootUntil(first_shown);
  kept = Keep("thumb_back", shot);
  EXPECT_TRUE(first_shown(shot)) << "dragging the thumb does not bring the first line back (picture in " << kept
                                 << ")";
  // A new line (red again) takes the view back to the bottom: it shows below the last blue lines
  // (the top of the list, where the view stood, holds one blue line at most).
  ASSERT_TRUE(world_.peer.SendMessage("region", line(13, 1)));
  auto at_bottom = [](const Picture& p) { return MessagesIn(p, 0x9d0f0f) > 20 && MessagesIn(p, 0x2d6b85) > 300; };
  shot = ShootUntil(at_bottom);
  kept = Keep("new_line", shot);
  EXPECT_TRUE(at_bottom(shot)) << "the view stays scrolled back after a new line (picture in " << kept << ")";
}

// Keys bound to chat texts in the player's message bindings file (../scriptbind.tcl): a text one
// character longer than the chat line holds (Control-J) and one with a Russian letter (Control-Y)
// are not bound, and the log says why; pressed, they send nothing. The longest text the line holds
// (Control-K, its last letter an ISO 8859-1 one) goes out as message 3, as the line would send it.
TEST_F(CommPanelKeys, UnderXvfbAChatTextTheChatLineWouldNotHoldIsNotBoundAndSendsNothing) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const std::string longest = std::string(255, 'x') + "\xE9";
  // The file as the client writes it: a character outside printable ASCII as Tcl's escape.
  Write(root_ / "scriptbind.tcl", "#### These are the User's Message Bindings ####\r\n"
                                  "bind add custom Control-J SendBoundMessage " + std::string(257, 'y') + "\r\n"
                                  "bind add custom Control-Y SendBoundMessage \\u0416uk\r\n"
                                  "bind add custom Control-K SendBoundMessage " + std::string(255, 'x') + "\\u00E9\r\n");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const std::string log = Log();
  EXPECT_NE(log.find("BIND: the chat text of Control-J is not bound: it is 257 characters long, and the chat line "
                     "holds 256"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("BIND: the chat text of Control-Y is not bound: it holds the character U+0416, outside ISO "
                     "8859-1"),
            std::string::npos)
      << log;
  std::string heard;
  bool sent = false;
  for (int tries = 0; tries < 3 && !sent; ++tries) {
    Xdotool({"key", "ctrl+j", "ctrl+y", "ctrl+k"});
    sent = Receive("region", world_.ChatToCamp(longest + "</i></b>"), heard);
  }
  EXPECT_TRUE(sent) << heard << Log();
  EXPECT_EQ(heard.find("type 3:"), std::string::npos) << "Control-J or Control-Y sent a chat line\n" << heard;
}

// The comm panel's transium figure after ann arrives in the second region (a common area, not her
// own camp): the count its data tree gives her (1999) stands after "TU: " from the arrival on, the
// same figure a later count of 1999 from the region server (104) shows, and not the figure of none.
TEST_F(CommPanelKeys, UnderXvfbInAnotherCampTheFigureIsTheDataTreesCountFromTheArrival) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  ASSERT_NO_FATAL_FAILURE(ArriveOver("region2", world_.second_region, world_.SecondTree(1999)));
  // The figure's band on the status line (the panel at 0, 360): its green letters, and the screen
  // once they have changed from `before` (when given) and then hold still.
  constexpr int kLeft = 324, kTop = 366, kRight = 480, kBottom = 381;
  const auto differing = [&](const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = kTop; y < kBottom; ++y)
      for (int x = kLeft; x < kRight; ++x)
        n += !test_support::Near(a[static_cast<size_t>(y * app_test::kWidth + x)],
                                 b[static_cast<size_t>(y * app_test::kWidth + x)]);
    return n;
  };
  const auto letters = [&](const Picture& p) {
    int n = 0;
    for (int y = kTop; y < kBottom; ++y)
      for (int x = kLeft; x < kRight; ++x) n += test_support::Near(p[static_cast<size_t>(y * app_test::kWidth + x)], 0x00FF00);
    return n;
  };
  const auto settled = [&](const Picture* before) {
    Picture previous;
    return ShootUntil([&](const Picture& p) {
      const bool still = WholeShot(p) && letters(p) > 0 && (!before || differing(*before, p) > 0) &&
                         previous.size() == p.size() && differing(previous, p) == 0;
      previous = p;
      return still;
    });
  };
  const Picture arrived = settled(nullptr);
  const fs::path kept_arrived = Keep("figure_arrived_1999", arrived);
  ASSERT_GT(letters(arrived), 0) << "no figure (" << kept_arrived << ")\n" << Log();
  ASSERT_TRUE(world_.peer.SendMessage("region2", WIRE(104).Id(world_.player).U32(0)));
  const Picture none = settled(&arrived);
  const fs::path kept_none = Keep("figure_none", none);
  EXPECT_GT(differing(none, arrived), 0) << "the arrival shows the figure of none (" << kept_arrived << ")";
  ASSERT_TRUE(world_.peer.SendMessage("region2", WIRE(104).Id(world_.player).U32(1999)));
  const Picture again = settled(&none);
  const fs::path kept_again = Keep("figure_1999", again);
  EXPECT_EQ(differing(again, arrived), 0)
      << "the arrival's figure is not 1999's (" << kept_arrived << ", " << kept_again << ")";
}

}  // namespace
