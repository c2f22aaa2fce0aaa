// The comm panel's dialogs in the real client under Xvfb, used as a player on foot in her own camp
// of the scripted world uses them, seen through the client's own repaint: each text field shows
// exactly what it holds after every key (letters erased by BackSpace leave nothing behind, a text
// scrolled past the field's width leaves no smear, Home and End move the caret); Escape in a field
// reaches the game; a buddy added in the buddy list editor stays when Escape closes it; a search
// without a result says so; the MDN window names the MDN the manager's member list gives; the
// editors keep their clicks over the help pages and the market opened behind them; the UN Support
// list's names show whole. The
// screenshots are kept in the build tree (comm_dialogs_<step>.ppm).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

// A namespace of its own: the unity build compiles this file with the other session tests.
namespace comm_dialogs_play {

namespace fs = std::filesystem;
using app_test::Picture;
using test_support::Near;
using test_support::WIRE;
using test_support::WIRE_ID;

bool WholeShot(const Picture& p) { return p.size() == static_cast<size_t>(app_test::kWidth * app_test::kHeight); }

// A rectangle of the screen.
struct AREA {
  int x, y, width, height;
  int MiddleX() const { return x + width / 2; }
  int MiddleY() const { return y + height / 2; }
};

// How many pixels of the area have the colour (-1 for a shot that is not whole).
int Pixels(const Picture& p, const AREA& a, uint32_t colour) {
  if (!WholeShot(p)) return -1;
  int n = 0;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x) n += Near(p[static_cast<size_t>(y * app_test::kWidth + x)], colour);
  return n;
}

// The colour most of the area's pixels have: a button's face (-1 for a shot that is not whole).
int64_t Face(const Picture& p, const AREA& a) {
  if (!WholeShot(p)) return -1;
  std::map<uint32_t, int> counts;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x) ++counts[p[static_cast<size_t>(y * app_test::kWidth + x)]];
  auto most = counts.begin();
  for (auto c = counts.begin(); c != counts.end(); ++c)
    if (c->second > most->second) most = c;
  return most->first;
}

// How many pixels of the area differ between two shots (-1 when one is not whole).
int Differing(const Picture& a, const Picture& b, const AREA& area) {
  if (!WholeShot(a) || !WholeShot(b)) return -1;
  int n = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      const size_t i = static_cast<size_t>(y * app_test::kWidth + x);
      n += !Near(a[i], b[i]);
    }
  return n;
}

// The dialogs' texts are green; a player of corporation 3 (bob) is listed in his corporation's
// green; a button's label is light, a disabled control's label and arrow are dim.
constexpr uint32_t kText = 0x00FF00, kCorporationThree = 0x2E9C00, kLabel = 0xA8ECC4, kDim = 0x54685E;

// The buddy list editor (at 50, 50): its search field, results, buddies, ADD, status line.
constexpr AREA kBuddyEditor{50, 50, 309, 235};
constexpr AREA kBuddySearch{50 + 21, 50 + 38, 107, 14};
constexpr AREA kResults{50 + 21, 50 + 54, 99, 11};
constexpr AREA kBuddies{50 + 192, 50 + 34, 99, 11};
constexpr AREA kAdd{50 + 134, 50 + 69, 38, 22};
constexpr AREA kBuddyStatus{50 + 58, 50 + 208, 214, 17};
constexpr AREA kBuddyPrevious{50 + 23, 50 + 186, 8, 6};
constexpr AREA kBuddyNext{50 + 76, 50 + 186, 8, 6};
constexpr AREA kBuddyClose{50 + 12, 50 + 210, 42, 22};
// The camp profile editor (at 80, 50): its camp name field and close button.
constexpr AREA kCampEditor{80, 50, 318, 243};
constexpr AREA kCampName{80 + 23, 50 + 55, 108, 14};
constexpr AREA kCampClose{80 + 247, 50 + 168, 42, 22};
constexpr AREA kCampHome{80 + 237, 50 + 16, 60, 38};
// The camp profile editor's status line: two lines of its letters.
constexpr AREA kCampStatus{80 + 26, 50 + 171, 150, 28};
// The MDN window (at 50, 50): its search field, name label and close button.
constexpr AREA kMdnWindow{50, 50, 375, 236};
constexpr AREA kMdnSearch{50 + 22, 50 + 38, 107, 14};
constexpr AREA kMdnLabel{50 + 251, 50 + 16, 100, 14};
constexpr AREA kMdnClose{50 + 5, 50 + 210, 38, 22};
// Its member list's first row, its promote button and its status line (two lines of its letters).
constexpr AREA kMdnMembers{50 + 249, 50 + 36, 95, 11};
constexpr AREA kMdnPromote{50 + 196, 50 + 154, 38, 22};
constexpr AREA kMdnStatus{50 + 57, 50 + 202, 298, 28};
// The MDN window's join, leave and create buttons.
constexpr AREA kMdnJoin{50 + 140, 50 + 60, 38, 22};
constexpr AREA kMdnLeave{50 + 196, 50 + 60, 38, 22};
constexpr AREA kMdnCreate{50 + 140, 50 + 176, 38, 22};
// The comm panel's Teleport Back button.
constexpr AREA kTeleportBack{9, 360, 31, 20};
// The first selected rover's label and icon, at the view's left.
constexpr AREA kRoverLabel{0, 220, 60, 60};

// The lines of text of a colour in the area, top to bottom (rows of ink apart by `gap` empty rows
// or more; an i's dot stands closer to its letter than three): for each, its first row, how many
// rows and which columns (first and last) its ink takes.
struct INK_LINE {
  int top, rows, left, right;
};
std::vector<INK_LINE> InkLines(const Picture& p, const AREA& a, uint32_t colour, int gap) {
  std::vector<INK_LINE> lines;
  if (!WholeShot(p)) return lines;
  int empty = gap;
  for (int y = a.y; y < a.y + a.height; ++y) {
    int left = -1, right = -1;
    for (int x = a.x; x < a.x + a.width; ++x)
      if (Near(p[static_cast<size_t>(y * app_test::kWidth + x)], colour)) {
        if (left < 0) left = x;
        right = x;
      }
    if (left < 0) {
      ++empty;
      continue;
    }
    if (empty >= gap) lines.push_back(INK_LINE{y, 0, left, right});
    INK_LINE& line = lines.back();
    line.rows += empty < gap ? empty + 1 : 1;
    line.left = std::min(line.left, left);
    line.right = std::max(line.right, right);
    empty = 0;
  }
  return lines;
}
std::vector<INK_LINE> GreenLines(const Picture& p, const AREA& a) { return InkLines(p, a, kText, 3); }

// Whether the area shows two lines of green text, each as tall as the letters' body: a status text
// of two lines, whole.
std::function<bool(const Picture&)> TwoWholeLines(const AREA& area) {
  return [area](const Picture& p) {
    const std::vector<INK_LINE> lines = GreenLines(p, area);
    return lines.size() == 2 && lines[0].rows >= 6 && lines[1].rows >= 6;
  };
}

// The columns of a comm field whose rows inside the art's frame line are all green: a caret's bar
// (letters never fill a column from the frame's top line to its bottom one).
std::vector<int> GreenBars(const Picture& p, const AREA& field) {
  std::vector<int> bars;
  if (!WholeShot(p)) return bars;
  for (int x = field.x; x < field.x + field.width; ++x) {
    bool bar = true;
    for (int y = field.y + 1; y < field.y + field.height - 1 && bar; ++y)
      bar = Near(p[static_cast<size_t>(y * app_test::kWidth + x)], kText);
    if (bar) bars.push_back(x);
  }
  return bars;
}

class CommDialogsPlay : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("comm_dialogs_play_")); }

  void ArriveInView() {
    ASSERT_NO_FATAL_FAILURE(StartAndArrive());
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  }
  static Picture Keep(const std::string& step, const Picture& p) {
    if (WholeShot(p))
      test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / ("comm_dialogs_" + step + ".ppm"), p, app_test::kWidth,
                            app_test::kHeight);
    return p;
  }
  // Screenshots until the test passes; the last one, kept.
  Picture Until(const std::string& step, const std::function<bool(const Picture&)>& test) {
    return Keep(step, ShootUntil(test));
  }
  // Whether a dialog covers its area: most of its pixels differ from the shot before it opened.
  static std::function<bool(const Picture&)> Covers(const Picture& before, const AREA& a) {
    return [&before, a](const Picture& p) { return Differing(p, before, a) > a.width * a.height / 2; };
  }
  // The dialog of the group menu's row, open over the playfield shot `before`.
  void Open(int row, const AREA& dialog, const Picture& before, const std::string& step) {
    const Picture p = Keep(step, ChooseFromGroupMenu(row, Covers(before, dialog)));
    ASSERT_TRUE(Covers(before, dialog)(p)) << "no " << step << "\n" << Log();
  }
  // A click into a field gives it the keys: its look changes to the focused one.
  void FocusField(const AREA& field, const std::string& step) {
    const Picture before = Shoot();
    auto changed = [&](const Picture& p) { return Differing(p, before, field) > 20; };
    ASSERT_TRUE(changed(Keep(step, ClickUntil(field.MiddleX(), field.MiddleY(), changed))))
        << "the field took no focus\n" << Log();
  }
  // Keys, one xdotool call each, so that each is a key of its own.
  static void Keys(const std::string& key, int times) {
    for (int i = 0; i < times; ++i) ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "--delay", "30", key}));
  }
  // The field's letters: the green pixels in it beside the caret's bar.
  static std::function<bool(const Picture&)> Letters(const AREA& field, bool some) {
    return [field, some](const Picture& p) {
      int n = Pixels(p, field, kText);
      for (int x : GreenBars(p, field)) n -= Pixels(p, AREA{x, field.y, 1, field.height}, kText);
      return some ? n > 10 : n == 0;
    };
  }
  // Typed text appears, and BackSpace, pressed once for each letter, leaves the field as empty
  // as it was.
  void TypeAndErase(const AREA& field, const std::string& text, const std::string& step) {
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "40", text}));
    ASSERT_TRUE(Letters(field, true)(Until(step + "_typed", Letters(field, true)))) << "nothing typed\n" << Log();
    ASSERT_NO_FATAL_FAILURE(Keys("BackSpace", static_cast<int>(text.size())));
    EXPECT_TRUE(Letters(field, false)(Until(step + "_erased", Letters(field, false))))
        << "erased letters still shown in " << step << "\n" << Log();
  }
  // Whether the region server or the manager got `wanted` on `link`.
  bool Receive(const std::string& link, const std::string& wanted) {
    for (std::string m = world_.peer.Expect(link, 10000); !m.empty(); m = world_.peer.Expect(link, 1000))
      if (m == wanted) return true;
    return false;
  }
};

// The buddy list editor's search field, then a search without a result, bob found and added, and
// Escape pressed in the field: the Escape reaches the game (the editor closes, the options window
// opens as Escape on the playfield opens it), and bob is still a buddy when the editor opens again.
TEST_F(CommDialogsPlay, UnderXvfbTheBuddyEditorShowsWhatIsTypedAndKeepsABuddyThroughEscape) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const Picture playfield = Shoot();
  ASSERT_NO_FATAL_FAILURE(Open(8, kBuddyEditor, playfield, "buddy_editor"));
  // The page arrows start disabled, and are seen so: each is drawn in its dim look.
  auto dim_arrows = [](const Picture& p) {
    return Pixels(p, kBuddyPrevious, kDim) > 5 && Pixels(p, kBuddyNext, kDim) > 5;
  };
  EXPECT_TRUE(dim_arrows(Until("buddy_arrows", dim_arrows))) << "a disabled page arrow is not drawn\n" << Log();
  ASSERT_NO_FATAL_FAILURE(FocusField(kBuddySearch, "buddy_focused"));
  EXPECT_TRUE(Letters(kBuddySearch, false)(Shoot())) << "an empty field shows letters";
  ASSERT_NO_FATAL_FAILURE(TypeAndErase(kBuddySearch, "cyayer", "buddy_short"));
  // A text longer than the field scrolls; Home and End move the caret to either end, where
  // BackSpace erases it all.
  ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "40", "WWWWWWWWWWWWWWWWWWWW"}));
  ASSERT_TRUE(Letters(kBuddySearch, true)(Until("buddy_long", Letters(kBuddySearch, true)))) << Log();
  ASSERT_NO_FATAL_FAILURE(Keys("Home", 1));
  ASSERT_NO_FATAL_FAILURE(Keys("BackSpace", 3));
  ASSERT_NO_FATAL_FAILURE(Keys("End", 1));
  ASSERT_NO_FATAL_FAILURE(Keys("BackSpace", 20));
  EXPECT_TRUE(Letters(kBuddySearch, false)(Until("buddy_long_erased", Letters(kBuddySearch, false))))
      << "the long text left letters (or End did not reach its end)\n" << Log();

  // A search that finds nobody says so in the status line.
  ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "40", "zed"}));
  ASSERT_NO_FATAL_FAILURE(Keys("Return", 1));
  ASSERT_TRUE(Receive("manager", WIRE(138).Str("zed").Str("zed").U8(0))) << Log();
  ASSERT_TRUE(world_.peer.SendMessage("manager", WIRE(138).U8(0).U8(0)));
  auto status = [](const Picture& p) { return Pixels(p, kBuddyStatus, kText) > 20; };
  EXPECT_TRUE(status(Until("buddy_nobody", status))) << "no word of an empty result\n" << Log();

  // bob found, selected and added.
  ASSERT_NO_FATAL_FAILURE(FocusField(kBuddySearch, "buddy_refocused"));
  ASSERT_NO_FATAL_FAILURE(Keys("BackSpace", 3));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "40", "bob"}));
  ASSERT_NO_FATAL_FAILURE(Keys("Return", 1));
  ASSERT_TRUE(Receive("manager", WIRE(138).Str("bob").Str("bob").U8(0))) << Log();
  ASSERT_TRUE(world_.peer.SendMessage("manager", WIRE(138).U8(0).U8(1).Id(world_.other).Str("bob").U8(3).U8(1)));
  auto found = [](const Picture& p) { return Pixels(p, kResults, kCorporationThree) > 10; };
  ASSERT_TRUE(found(Until("buddy_found", found))) << "bob is not among the results\n" << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kResults.x + 20, kResults.y + 5));
  auto added = [](const Picture& p) { return Pixels(p, kBuddies, kCorporationThree) > 10; };
  ASSERT_TRUE(added(Keep("buddy_added", ClickUntil(kAdd.MiddleX(), kAdd.MiddleY(), added)))) << Log();

  // Escape with the keys in the search field: the game hears it at once.
  ASSERT_NO_FATAL_FAILURE(FocusField(kBuddySearch, "buddy_escape_focus"));
  const int escapes = CountInLog("ESCAPE KEY PRESSED"), options = CountInLog("Enter Options");
  ASSERT_NO_FATAL_FAILURE(Keys("Escape", 1));
  EXPECT_TRUE(WaitForMore("ESCAPE KEY PRESSED", escapes)) << "the field swallowed the Escape\n" << Log();
  EXPECT_TRUE(WaitForMore("Enter Options", options)) << Log();
  const Picture closed = Until("buddy_escaped", [&](const Picture& p) { return !Covers(playfield, kBuddyEditor)(p); });
  // The options window closes with a second Escape; the keys are the game's again.
  const int left = CountInLog("Exit Options");
  ASSERT_NO_FATAL_FAILURE(Keys("Escape", 1));
  ASSERT_TRUE(WaitForMore("Exit Options", left)) << Log();

  // Opened again, the editor lists bob among the buddies.
  const Picture back = Until("buddy_back", [&](const Picture& p) { return WholeShot(p); });
  ASSERT_NO_FATAL_FAILURE(Open(8, kBuddyEditor, back, "buddy_reopened"));
  EXPECT_TRUE(added(Until("buddy_kept", added))) << "bob was lost with the Escape\n" << Log();
}

// The camp profile editor's camp name field and the MDN window's search field show exactly what
// they hold; HOME in the player's own home camp says so in the editor's status line, whole; the
// MDN window's name label names the MDN of the manager's member list from its start, and its
// buttons show which of them act: for ann, who leads an MDN, leave acts and shows the face every
// button at rest shows (the close button's), while join and create, which a member cannot use,
// show their disabled look.
TEST_F(CommDialogsPlay, UnderXvfbTheCampAndMdnFieldsEraseAndTheMdnWindowNamesTheMdnAndShowsWhichButtonsAct) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  // The manager's member list: ann leads MyMDNLongName1234, bob is its member of rank 3.
  ASSERT_TRUE(world_.peer.SendMessage("manager", WIRE(145).U8(2).U8(1).Str("MyMDNLongName1234").Id(world_.player).Str("ann")
                                                     .U8(1).U8(1).Id(world_.other).Str("bob").U8(3).U8(1)));
  const Picture playfield = Shoot();

  // The camp name: End, then BackSpace for every letter, empties it; what is typed is sent.
  ASSERT_NO_FATAL_FAILURE(Open(6, kCampEditor, playfield, "camp_editor"));
  ASSERT_TRUE(Letters(kCampName, true)(Shoot())) << "the camp's name is not in its field";
  ASSERT_NO_FATAL_FAILURE(FocusField(kCampName, "camp_focused"));
  ASSERT_NO_FATAL_FAILURE(Keys("End", 1));
  ASSERT_NO_FATAL_FAILURE(Keys("BackSpace", 21));
  EXPECT_TRUE(Letters(kCampName, false)(Until("camp_erased", Letters(kCampName, false))))
      << "the camp's old name is still shown\n" << Log();
  ASSERT_NO_FATAL_FAILURE(TypeAndErase(kCampName, "ground", "camp_ground"));
  // HOME in ann's own home camp: the reason shows whole, "This is already your home region." on
  // the status line's two lines.
  const Picture home =
      Keep("camp_home", ClickUntil(kCampHome.MiddleX(), kCampHome.MiddleY(), TwoWholeLines(kCampStatus)));
  EXPECT_TRUE(TwoWholeLines(kCampStatus)(home))
      << "the reason does not show whole (" << GreenLines(home, kCampStatus).size() << " lines of text)\n" << Log();
  const Picture camp_open = Shoot();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kCampClose.MiddleX(), kCampClose.MiddleY()));
  ASSERT_TRUE(Covers(camp_open, kCampEditor)(Until("camp_closed", Covers(camp_open, kCampEditor)))) << Log();

  // The MDN window: its label names the MDN from its first letter in whole letters, the name wider
  // than the label cut at the label's end (not its last wrapped letters, "e1234"); the member list
  // shows ann and bob.
  const Picture before_mdn = Shoot();
  ASSERT_NO_FATAL_FAILURE(Open(7, kMdnWindow, before_mdn, "mdn"));
  auto named = [](const Picture& p) {
    const std::vector<INK_LINE> lines = GreenLines(p, kMdnLabel);
    // Whole letters: "My" and "Long" reach below the line, 11 rows of ink and more.
    return lines.size() == 1 && lines[0].rows >= 11 && lines[0].left < kMdnLabel.x + 5 &&
           lines[0].right > kMdnLabel.x + 80;
  };
  const Picture mdn_named = Until("mdn_named", named);
  EXPECT_TRUE(named(mdn_named)) << "the MDN's name label does not show the name's start across it\n" << Log();
  // The pointer rests on the group menu's row, outside the window: no button is hovered.
  auto same_face = [&](const AREA& a, const AREA& b) {
    return Face(mdn_named, a) >= 0 && Near(static_cast<uint32_t>(Face(mdn_named, a)), static_cast<uint32_t>(Face(mdn_named, b)), 4);
  };
  EXPECT_TRUE(same_face(kMdnLeave, kMdnClose)) << "leave, which acts, does not look as a button at rest";
  EXPECT_FALSE(same_face(kMdnJoin, kMdnClose)) << "join looks as if it acted for a member";
  EXPECT_FALSE(same_face(kMdnCreate, kMdnClose)) << "create looks as if it acted for a member";
  // ann's own row and PROMO: the leader cannot be promoted, and the reason, which takes two lines,
  // shows whole in the status line.
  ASSERT_NO_FATAL_FAILURE(ClickAt(kMdnMembers.x + 10, kMdnMembers.y + 5));
  const Picture promoted =
      Keep("mdn_promote", ClickUntil(kMdnPromote.MiddleX(), kMdnPromote.MiddleY(), TwoWholeLines(kMdnStatus)));
  EXPECT_TRUE(TwoWholeLines(kMdnStatus)(promoted))
      << "the reason does not show whole (" << GreenLines(promoted, kMdnStatus).size() << " lines of text)\n"
      << Log();
  ASSERT_NO_FATAL_FAILURE(FocusField(kMdnSearch, "mdn_focused"));
  ASSERT_NO_FATAL_FAILURE(TypeAndErase(kMdnSearch, "guard", "mdn_search"));
  const Picture mdn_open = Shoot();
  ASSERT_NO_FATAL_FAILURE(ClickAt(kMdnClose.MiddleX(), kMdnClose.MiddleY()));
  EXPECT_TRUE(Covers(mdn_open, kMdnWindow)(Until("mdn_closed", Covers(mdn_open, kMdnWindow)))) << Log();
}

// The buddy editor's search field and the camp editor's name field, typed into: a green bar as
// tall as the field inside its frame stands after the letters, and at the field's left after
// Home; Shift+End then selects the letters and the selection shows, green to the field's end with
// the letters cut out of it. Neither the caret nor the selection crosses the art's frame line
// above and below the field.
TEST_F(CommDialogsPlay, UnderXvfbTheCommFieldsShowTheirCaretAndTheirSelection) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  struct FIELD {
    const char* step;
    int row;  // of the group menu
    AREA dialog, field, close;
  } const fields[] = {{"buddy_search", 8, kBuddyEditor, kBuddySearch, kBuddyClose},
                      {"camp_name", 6, kCampEditor, kCampName, kCampClose}};
  for (const FIELD& f : fields) {
    SCOPED_TRACE(f.step);
    const std::string step = f.step;
    const Picture playfield = Shoot();
    ASSERT_NO_FATAL_FAILURE(Open(f.row, f.dialog, playfield, step));
    ASSERT_NO_FATAL_FAILURE(FocusField(f.field, step + "_focused"));
    ASSERT_NO_FATAL_FAILURE(Keys("End", 1));
    ASSERT_NO_FATAL_FAILURE(Keys("BackSpace", 21));
    ASSERT_TRUE(Letters(f.field, false)(Until(step + "_empty", Letters(f.field, false)))) << Log();
    // The pointer away from the dialog, where it hides nothing of the field.
    ASSERT_NO_FATAL_FAILURE(PointTo(4, 470));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "40", "xyz"}));
    const AREA frame_lines[] = {AREA{f.field.x, f.field.y, f.field.width, 1},
                                AREA{f.field.x, f.field.y + f.field.height - 1, f.field.width, 1}};
    auto frame_whole = [&](const Picture& p) {
      return Pixels(p, frame_lines[0], kText) == 0 && Pixels(p, frame_lines[1], kText) == 0;
    };
    auto caret_after = [&](const Picture& p) {
      const std::vector<int> bars = GreenBars(p, f.field);
      return !bars.empty() && bars.front() > f.field.x + 12 && bars.back() < f.field.x + 30;
    };
    Picture p = Until(step + "_typed", caret_after);
    EXPECT_TRUE(caret_after(p)) << "no caret after the letters\n" << Log();
    EXPECT_TRUE(frame_whole(p)) << "the caret crosses the field's frame";
    // At the left the bar crosses the first letter, which is cut out of it: the field's first
    // column inside the frame is green but for that letter, and no bar stands after the letters.
    auto caret_left = [&](const Picture& q) {
      const int rows = f.field.height - 2;
      return Pixels(q, AREA{f.field.x + 1, f.field.y + 1, 1, rows}, kText) >= rows * 2 / 3 &&
             GreenBars(q, f.field).empty();
    };
    ASSERT_NO_FATAL_FAILURE(Keys("Home", 1));
    p = Until(step + "_home", caret_left);
    EXPECT_TRUE(caret_left(p)) << "no caret at the field's left after Home";
    EXPECT_TRUE(frame_whole(p)) << "the caret crosses the field's frame";
    // The selection from the first letter to the end: green over most of the field inside its frame.
    const AREA inside{f.field.x + 1, f.field.y + 1, f.field.width - 2, f.field.height - 2};
    auto selected = [&](const Picture& q) { return Pixels(q, inside, kText) > inside.width * inside.height * 2 / 3; };
    ASSERT_NO_FATAL_FAILURE(Keys("shift+End", 1));
    p = Until(step + "_selected", selected);
    EXPECT_TRUE(selected(p)) << "the selection does not show\n" << Log();
    EXPECT_TRUE(frame_whole(p)) << "the selection crosses the field's frame";
    const Picture open = Shoot();
    ASSERT_NO_FATAL_FAILURE(ClickAt(f.close.MiddleX(), f.close.MiddleY()));
    ASSERT_TRUE(Covers(open, f.dialog)(Until(step + "_closed", Covers(open, f.dialog)))) << Log();
  }
}

// A view the player opens while a comm panel dialog is open (its keys reach the game): its key, the
// area of its own picture that holds still, and the test that it shows (with the dialog over it).
struct VIEW_UNDER {
  const char* key;
  AREA still;
  std::function<bool(const Picture&)> shown;
};

// The buddy list editor and the camp profile editor, open on the playfield, stay in front of the
// help pages (F1) and the market (B) opened behind them: their close buttons take the click (the
// page under them does not follow a link there, the market takes nothing), and what they covered
// then shows the view as it shows itself alone.
TEST_F(CommDialogsPlay, UnderXvfbTheCommEditorsKeepTheirClicksOverTheViewsOpenedBehindThem) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  // The help page's dark blue below the dialogs; the market's amber SELL JITTERS caption.
  const VIEW_UNDER views[] = {
      {"F1", AREA{0, 0, 438, 320}, [](const Picture& p) { return Pixels(p, AREA{0, 290, 430, 30}, 0x101820) > 9000; }},
      {"b", AREA{0, 40, 640, 290}, [](const Picture& p) { return Pixels(p, AREA{497, 103, 72, 7}, 0xE8B840) > 40; }},
  };
  struct EDITOR {
    const char* name;
    int row;
    AREA frame, close;
  };
  const EDITOR editors[] = {{"buddy", 8, kBuddyEditor, kBuddyClose},
                            {"camp", 6, kCampEditor, kCampClose}};
  constexpr int kRestX = 4, kRestY = 470;
  for (const VIEW_UNDER& view : views) {
    SCOPED_TRACE(view.key);
    // The view alone, holding still with the pointer at rest; then back to the playfield.
    Picture alone;
    for (int tries = 0; tries < 3 && !view.shown(alone); ++tries) {
      ASSERT_NO_FATAL_FAILURE(Keys(view.key, 1));
      alone = ShootUntil(view.shown, std::chrono::seconds(20));
    }
    ASSERT_TRUE(view.shown(alone)) << "no view\n" << Log();
    ASSERT_NO_FATAL_FAILURE(PointTo(kRestX, kRestY));
    alone = Keep(std::string("editors_") + view.key + "_alone",
                 ShootStill(alone, view.still.x, view.still.y, view.still.width, view.still.height));
    for (const EDITOR& editor : editors) {
      SCOPED_TRACE(editor.name);
      const std::string step = std::string("editors_") + view.key + "_" + editor.name;
      ASSERT_NO_FATAL_FAILURE(Keys("Escape", 1));
      const Picture playfield = Until(step + "_playfield", [](const Picture& p) { return PlayViewUp(p); });
      ASSERT_TRUE(PlayViewUp(playfield)) << "no playfield\n" << Log();
      ASSERT_NO_FATAL_FAILURE(Open(editor.row, editor.frame, playfield, step));
      // The view's key reaches the game: the view opens behind the editor.
      ASSERT_NO_FATAL_FAILURE(Keys(view.key, 1));
      const Picture behind = Until(step + "_behind", view.shown);
      ASSERT_TRUE(view.shown(behind) && Covers(playfield, editor.frame)(behind)) << "no view behind the editor\n"
                                                                                  << Log();
      ASSERT_NO_FATAL_FAILURE(ClickAt(editor.close.MiddleX(), editor.close.MiddleY()));
      ASSERT_NO_FATAL_FAILURE(PointTo(kRestX, kRestY));
      const Picture closed =
          Until(step + "_closed", [&](const Picture& p) { return Differing(p, alone, view.still) == 0; });
      EXPECT_EQ(Differing(closed, alone, view.still), 0)
          << "the editor stays, or the view under it took the click (comm_dialogs_" << step << "_closed.ppm)\n"
          << Log();
    }
  }
}

// The comm panel's recipient list shown below its group header, with its scroll bar at its right:
// the shipped "UN Support" list (row 3 of the group menu) names its two players, in the red of
// players of no corporation, each name whole: it ends before the bar instead of being cut at it.
TEST_F(CommDialogsPlay, UnderXvfbTheUnSupportListShowsItsNamesWhole) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const AREA list{7, 403, 119, 69};
  constexpr uint32_t kNoCorporation = 0xC40C06, kBarEdge = 0x000C08;
  auto names = [&](const Picture& p) { return Pixels(p, list, kNoCorporation) > 80; };
  const Picture shown = Keep("un_support", ChooseFromGroupMenu(3, names));
  ASSERT_TRUE(names(shown)) << "no names in the UN Support list\n" << Log();
  ASSERT_NO_FATAL_FAILURE(PointTo(300, 200));
  const Picture p = Until("un_support_names", [&](const Picture& q) { return names(q); });
  // The bar's left edge: its dark outline beside the upper arrow. The names' right end.
  int bar = list.x + list.width, right = -1;
  for (int y = list.y + 1; y < list.y + 8; ++y)
    for (int x = list.x + 60; x < list.x + list.width; ++x)
      if (Near(p[static_cast<size_t>(y * app_test::kWidth + x)], kBarEdge, 4)) bar = std::min(bar, x);
  for (int y = list.y; y < list.y + 26; ++y)
    for (int x = list.x; x < list.x + list.width; ++x)
      if (Near(p[static_cast<size_t>(y * app_test::kWidth + x)], kNoCorporation)) right = std::max(right, x);
  ASSERT_LT(bar, list.x + list.width) << "no scroll bar beside the list";
  EXPECT_GE(bar - 1 - right, 2) << "a name runs to the bar at " << bar << " (comm_dialogs_un_support_names.ppm)";
}

// The selected rovers' labels and icons at the view's left stand on black; opening the comm
// panel's group menu (and closing it again) leaves them so.
TEST_F(CommDialogsPlay, UnderXvfbTheSelectedRoversLabelKeepsItsBlackGroundAfterTheGroupMenu) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  const Picture before = Shoot();
  auto black = [](const Picture& p) { return Pixels(p, kRoverLabel, 0x000000); };
  const int ground = black(before);
  ASSERT_NO_FATAL_FAILURE(Keys("ctrl+u", 1));
  const Picture selected = Until("rover_selected", [&](const Picture& p) { return black(p) > ground + 100; });
  const int labelled = black(selected);
  ASSERT_GT(labelled, ground + 100) << "no label of the selected rover\n" << Log();
  // The group menu, opened from its header and closed by Escape.
  auto menu_open = [](const Picture& p) { return Pixels(p, AREA{13, 300, 1, 180}, 0x4FA189) > 40; };
  ASSERT_TRUE(menu_open(Keep("rover_menu", ClickUntil(58, 396, menu_open)))) << "no group menu\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Keys("Escape", 1));
  ASSERT_FALSE(menu_open(Until("rover_menu_closed", [&](const Picture& p) { return !menu_open(p); }))) << Log();
  const Picture after = Until("rover_after_menu", [&](const Picture& p) { return black(p) >= labelled - 20; });
  EXPECT_GE(black(after), labelled - 20) << "the label lost its black ground\n" << Log();
}

// Where ann arrives in her camp (which has no teleport matrix), and whether the teleport alert is
// up there: only out at the camp's edge, beyond 71000 from its centre.
struct TELEPORT_PLACE {
  const char* name;
  float x;
  bool alert;
};

class CommTeleportBack : public CommDialogsPlay, public ::testing::WithParamInterface<TELEPORT_PLACE> {};

// The comm panel's Teleport Back acts only while the teleport alert is up, and is seen so: its
// label is lit at the camp's edge and dim in the middle of the camp.
TEST_P(CommTeleportBack, UnderXvfbTeleportBackShowsWhetherItActs) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  world_.ann_at[0] = GetParam().x;
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  auto lit = [](const Picture& p) { return Pixels(p, kTeleportBack, kLabel) > 10; };
  auto dim = [](const Picture& p) {
    return Pixels(p, kTeleportBack, kDim) > 10 && Pixels(p, kTeleportBack, kLabel) == 0;
  };
  const std::function<bool(const Picture&)> shown = GetParam().alert ? std::function<bool(const Picture&)>(lit) : dim;
  EXPECT_TRUE(shown(Until(std::string("teleport_back_") + GetParam().name, shown)))
      << (GetParam().alert ? "Teleport Back looks disabled during the alert" : "Teleport Back looks as if it acted")
      << "\n" << Log();
}

INSTANTIATE_TEST_SUITE_P(Places, CommTeleportBack,
                         ::testing::Values(TELEPORT_PLACE{"centre", 0, false}, TELEPORT_PLACE{"edge", 72000, true}),
                         [](const ::testing::TestParamInfo<TELEPORT_PLACE>& info) { return std::string(info.param.name); });

// Muting a player of the camp list who was in the camp when ann arrived (his row made with his
// ghost's id): bob's line shows in the message window (his name in his colour code, 4), and a
// line of cy's shows its bold and italic, not its tags; the
// speaker beside his name in the camp group ("Test ground") is clicked and shows him muted; his
// next lines, on the region link (colour 7) and through the manager (colour 1), are not printed,
// while a later line of cy's (colour 3), who is not muted, is.
TEST_F(CommDialogsPlay, UnderXvfbAPlayerPresentAtArrivalMutedInTheCampListIsNotPrintedOnEitherLink) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  constexpr AREA kMessages{134, 381, 310, 70};
  constexpr AREA kBobsSpeaker{7, 415, 14, 9}, kBobsWaves{14, 415, 7, 9};
  auto line = [&](uint8_t colour, const WIRE_ID& from, const char* name, const char* text) {
    return std::string(WIRE(3).Str(name).Id(from).U8(colour).U8(0).Str(text));
  };
  auto shows = [&](uint32_t colour) { return [=](const Picture& p) { return Pixels(p, kMessages, colour) > 10; }; };
  ASSERT_TRUE(world_.peer.SendMessage("region", line(4, world_.other, "bob", "before")));
  ASSERT_TRUE(shows(0x2D6B85)(Until("mute_before", shows(0x2D6B85)))) << "bob's line is not shown\n" << Log();

  // cy's line with bold and italic and an entity, as his client sends it, and the same words
  // without markup (colour 2): the first shows "bold" in bold, "x" in italic and "&" for the
  // entity, not its tags as letters: it is as wide as the second give or take the bold letters,
  // and its letters are drawn otherwise.
  const WIRE_ID cy{1, 44, 0};
  ASSERT_TRUE(world_.peer.SendMessage("region", line(2, cy, "cy", "<b>bold</b> <i>x</i> &amp;</i></b>")));
  ASSERT_TRUE(world_.peer.SendMessage("region", line(2, cy, "cy", "bold x &amp;</i></b>")));
  constexpr uint32_t kAmber = 0xE6B711;
  auto two_amber = [&](const Picture& p) { return InkLines(p, kMessages, kAmber, 1).size() == 2; };
  const Picture marked = Until("chat_markup", two_amber);
  const std::vector<INK_LINE> amber = InkLines(marked, kMessages, kAmber, 1);
  ASSERT_EQ(amber.size(), 2u) << "cy's two lines are not shown\n" << Log();
  const int marked_width = amber[0].right - amber[0].left, plain_width = amber[1].right - amber[1].left;
  EXPECT_LE(std::abs(marked_width - plain_width), 10)
      << "the line with markup is " << marked_width << " wide, the plain one " << plain_width;
  int restyled = 0;
  for (int dy = 0; dy < amber[0].rows; ++dy)
    for (int x = kMessages.x; x < kMessages.x + kMessages.width; ++x) {
      auto inked = [&](int y) { return Near(marked[static_cast<size_t>(y * app_test::kWidth + x)], kAmber); };
      restyled += inked(amber[0].top + dy) != inked(amber[1].top + dy);
    }
  EXPECT_GT(restyled, 20) << "the line with markup is drawn as the plain one";

  // The speaker's sound waves (light, right of its body) go when it is clicked; the pointer is
  // moved away from it to see.
  auto light = [](uint32_t c) { return (c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF) > 300; };
  auto waves = [&](const Picture& p) {
    int n = 0;
    for (int y = kBobsWaves.y; WholeShot(p) && y < kBobsWaves.y + kBobsWaves.height; ++y)
      for (int x = kBobsWaves.x; x < kBobsWaves.x + kBobsWaves.width; ++x)
        n += light(p[static_cast<size_t>(y * app_test::kWidth + x)]);
    return n;
  };
  ASSERT_GT(waves(Shoot()), 3) << "no speaker beside bob";
  ASSERT_NO_FATAL_FAILURE(ClickAt(kBobsSpeaker.x + 4, kBobsSpeaker.MiddleY()));
  ASSERT_NO_FATAL_FAILURE(PointTo(320, 200));
  const Picture muted = Until("mute_clicked", [&](const Picture& p) { return WholeShot(p) && waves(p) == 0; });
  ASSERT_EQ(waves(muted), 0) << "the speaker beside bob still sounds\n" << Log();

  ASSERT_TRUE(world_.peer.SendMessage("region", line(7, world_.other, "bob", "muted in the camp")));
  ASSERT_TRUE(world_.peer.SendMessage("manager", line(1, world_.other, "bob", "muted from afar")));
  ASSERT_TRUE(world_.peer.SendMessage("manager", line(3, cy, "cy", "not muted")));
  const Picture after = Until("mute_after", shows(0x2E9C00));
  ASSERT_TRUE(shows(0x2E9C00)(after)) << "cy's line is not shown\n" << Log();
  EXPECT_EQ(Pixels(after, kMessages, 0xC800C8), 0) << "bob's line on the region link was printed";
  EXPECT_EQ(Pixels(after, kMessages, 0x9D0F0F), 0) << "bob's line through the manager was printed";
}

// The comm panel's group caption (the camp's name in the camp group) shows from its first letter,
// within the header's box: a camp renamed (87) to 20 letters shows its first 17, exactly as the
// camp named with those 17 alone does, beginning at the box's left edge and ending inside it;
// nothing of it lies beside the box. Seen through the panel's own repaint (its 0.8 s tick).
TEST_F(CommDialogsPlay, UnderXvfbTheGroupCaptionShowsFromItsFirstLetter) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(ArriveInView());
  ASSERT_NO_FATAL_FAILURE(PointTo(320, 200));
  // The header's box in the panel (at 0, 360), and the strip right of it to the list's frame.
  constexpr AREA kCaption{10, 360 + 31, 113, 10}, kBeside{123, 360 + 31, 4, 10};
  // The camp renamed, and the caption once the panel's tick has repainted it (it differs from the
  // caption shown before) and it holds still.
  auto caption_of = [&](const std::string& name, const Picture& before) {
    const int named = CountInLog("KORVAN_MESSAGE_TYPE_REGION_NAME");
    EXPECT_TRUE(world_.peer.SendMessage("region", WIRE(87).Str(name)));
    EXPECT_TRUE(WaitForMore("KORVAN_MESSAGE_TYPE_REGION_NAME", named, 30000)) << Log();
    const Picture shot = ShootUntil([&](const Picture& p) { return Differing(p, before, kCaption) > 20; });
    EXPECT_GT(Differing(shot, before, kCaption), 20) << "the caption did not follow the camp's name " << name;
    return ShootStill(shot, kCaption.x, kCaption.y, kCaption.width, kCaption.height);
  };
  // Each caption follows a short one, so that its repaint shows.
  const Picture shortest = Keep("caption_two", caption_of("Zz", Shoot()));
  const Picture whole = Keep("caption_17", caption_of("Mammoth Mountain ", shortest));
  const Picture cut = Keep("caption_20", caption_of("Mammoth Mountain Cmp", caption_of("Zz", whole)));
  EXPECT_EQ(Differing(cut, whole, kCaption), 0) << "twenty letters do not show their first 17 (comm_dialogs_caption_20.ppm)";
  const std::vector<INK_LINE> lines = GreenLines(cut, kCaption);
  ASSERT_EQ(lines.size(), 1u) << "comm_dialogs_caption_20.ppm";
  EXPECT_LE(lines[0].left, kCaption.x + 2) << "the first letter is cut or set in";
  EXPECT_GT(lines[0].right, kCaption.x + kCaption.width / 2) << "the caption is not the camp's";
  EXPECT_LT(lines[0].right, kCaption.x + kCaption.width - 1) << "the 17 letters do not fit the box";
  EXPECT_EQ(Pixels(cut, kBeside, kText), 0) << "letters beside the header's box";
}

}  // namespace comm_dialogs_play
