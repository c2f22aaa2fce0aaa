// The game screen's keys in the real client under Xvfb, pressed as a player on foot in her own camp
// of the scripted world presses them: V puts the camera behind her avatar and back into it; I
// starts the help pick, whose cursor carries a question mark; the item lists' keys open lists
// titled with their own names. The screenshots are kept in the build tree (hud_keys_<step>.ppm).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using app_test::Picture;


uint32_t PixelAt(const Picture& p, int x, int y) { return p[static_cast<size_t>(y * app_test::kWidth + x)]; }
bool Whole(const Picture& p) { return p.size() == static_cast<size_t>(app_test::kWidth * app_test::kHeight); }

// The avatars' purple: red and blue well above green.
bool AvatarPurple(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return r > 50 && b > 50 && r > g + 30 && b > g + 30;
}
// How tall the purple figure in the 3D view stands, in rows (0 when there is none). Bob, 900 units
// ahead of ann, stands some 134 rows tall; ann's own figure, seen from behind at the third-person
// camera's distance, some 175 and in front of him.
int FigureHeight(const Picture& p) {
  if (!Whole(p)) return -1;
  int top = -1, bottom = -1;
  for (int y = 0; y < 360; ++y) {
    int n = 0;
    for (int x = 0; x < app_test::kWidth; ++x) n += AvatarPurple(PixelAt(p, x, y));
    if (n < 3) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  return top < 0 ? 0 : bottom - top + 1;
}

// The help pick's question mark: the cursor's picture is drawn with its hot spot (15, 12) on the
// pointer, and its 5 by 9 mark stands at (26, 0) of the picture, right of the crosshair's arm (which
// ends 10 right of the hot spot): so at the pointer plus (11..15, -12..-4).
int QuestionMarkAt(const Picture& p, int x, int y) {
  if (!Whole(p)) return -1;
  int n = 0;
  for (int dy = -12; dy <= -4; ++dy)
    for (int dx = 11; dx <= 15; ++dx) {
      const uint32_t c = PixelAt(p, x + dx, y + dy);
      n += test_support::Near(c, 0x808080, 12) || test_support::Near(c, 0xFFFFFF, 12);
    }
  return n;
}

// The open list's title: its amber letters, in the list's window right of the 3D view and above
// the strip of list toggles (whose lit toggle is amber too). The title's letters are 6 pixels
// apart, so a title of n letters is 6n - 1 pixels wide.
struct Title {
  int pixels = 0, left = app_test::kWidth, right = -1;
  int Letters() const { return pixels == 0 ? 0 : (right - left + 2) / 6; }
};
Title ListTitle(const Picture& p) {
  Title t;
  if (!Whole(p)) return t;
  for (int y = 28; y < 340; ++y)
    for (int x = 450; x < app_test::kWidth; ++x)
      if (test_support::Near(PixelAt(p, x, y), 0xEEB941, 8)) {
        ++t.pixels;
        t.left = std::min(t.left, x);
        t.right = std::max(t.right, x);
      }
  return t;
}

class HudKeys : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("hud_keys_test_")); }
  // Ann arrived in her camp (carrying the siphon and a modifier case with `kit`), the play view
  // up, the keyboard's focus on the window.
  void Arrive(bool kit) {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript()));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive(false, kit));
    ASSERT_NO_FATAL_FAILURE(Focus());
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  }
  static fs::path Keep(const std::string& step, const Picture& p) {
    const fs::path kept = fs::path(KORVAN_BINARY_DIR) / ("hud_keys_" + step + ".ppm");
    if (Whole(p)) test_support::SavePpm(kept, p, app_test::kWidth, app_test::kHeight);
    return kept;
  }
  // Presses the key until the screen passes the test (a loaded machine may miss a press, and each
  // press is awaited as long as such a machine takes); the last shot.
  Picture PressUntil(const char* key, const std::function<bool(const Picture&)>& test) {
    Picture shot;
    for (int presses = 0; presses < 3 && !test(shot); ++presses) {
      Xdotool({"key", key});
      shot = ShootUntil(test, std::chrono::seconds(30));
    }
    return shot;
  }
};

TEST_F(HudKeys, UnderXvfbVPutsTheCameraBehindTheAvatarAndBack) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(false));
  Picture shot = Shoot();
  Keep("first_person", shot);
  ASSERT_GT(FigureHeight(shot), 100) << "bob is not in view";
  ASSERT_LT(FigureHeight(shot), 150) << "a figure taller than bob in the first-person view";

  // Third person: ann's own figure stands in front of the camera, taller than bob.
  shot = PressUntil("v", [](const Picture& p) { return FigureHeight(p) > 160; });
  fs::path kept = Keep("third_person", shot);
  ASSERT_GT(FigureHeight(shot), 160) << "no avatar seen from behind (picture in " << kept << ")\n" << Log();
  // And back into her eyes: bob alone again.
  shot = PressUntil("v", [](const Picture& p) { return FigureHeight(p) > 100 && FigureHeight(p) < 150; });
  kept = Keep("first_person_again", shot);
  EXPECT_LT(FigureHeight(shot), 150) << "ann's figure stays in view (picture in " << kept << ")";
}

TEST_F(HudKeys, UnderXvfbIStartsTheHelpPickWithAQuestionMarkedCursor) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(false));
  // The pointer over the ground left of bob.
  constexpr int kX = 150, kY = 220;
  ASSERT_NO_FATAL_FAILURE(PointTo(kX, kY));
  Picture shot = ShootUntil(PlayViewUp);
  Keep("pointer", shot);
  ASSERT_EQ(QuestionMarkAt(shot, kX, kY), 0) << "a question mark before the help pick";

  shot = PressUntil("i", [&](const Picture& p) { return QuestionMarkAt(p, kX, kY) >= 10; });
  fs::path kept = Keep("help_pick", shot);
  ASSERT_GE(QuestionMarkAt(shot, kX, kY), 10) << "no help cursor (picture in " << kept << ")\n" << Log();
  // A right click leaves the help pick: the cursor is the pointer's again.
  Xdotool({"click", "3"});
  shot = ShootUntil([&](const Picture& p) { return QuestionMarkAt(p, kX, kY) == 0; });
  kept = Keep("help_pick_left", shot);
  EXPECT_EQ(QuestionMarkAt(shot, kX, kY), 0) << "the help cursor stays (picture in " << kept << ")";
}

// A key action acts once per press, not once per auto-repeat of a held key: Q held for two
// seconds (the keyboard repeats it some 25 times a second after its first 660 ms) changes the
// weapon once. E pressed after it shows that every Q before it was handled.
TEST_F(HudKeys, UnderXvfbAHeldQChangesTheWeaponOnce) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(false));
  const int changes = CountInLog("Select Next Weapon");
  const int gears = CountInLog("Select next gear");
  Xdotool({"keydown", "q"});
  ASSERT_TRUE(WaitForMore("Select Next Weapon", changes, 30000)) << Log();
  // The hold itself: long enough for the keyboard to repeat the key many times.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Xdotool({"keyup", "q"});
  Xdotool({"key", "e"});
  ASSERT_TRUE(WaitForMore("Select next gear", gears, 30000)) << Log();
  EXPECT_EQ(CountInLog("Select Next Weapon"), changes + 1) << Log();
  EXPECT_EQ(CountInLog("Select next gear"), gears + 1) << Log();
}

// A key the player's key file binds twice, "Any-Down" to the list's next row (which walks on while
// held) and "Toggle-Down" to the next weapon: Shift+Down held for two seconds is dispatched to the
// toggle binding, which changes the weapon once however often the keyboard repeats the key.
TEST_F(HudKeys, UnderXvfbAHeldKeyRepeatsAsTheBindingThatActsSays) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  Write(root_ / "keysuser.tcl",
        "#### These are the User's Key Bindings ####\r\n"
        "bind add custom Any-Down NextMenuItem\r\n"
        "bind add custom Toggle-Down NextWeapon\r\n"
        "bind add custom E NextGear\r\n");
  ASSERT_NO_FATAL_FAILURE(Arrive(false));
  EXPECT_EQ(Log().find("keysuser.tcl FAILED"), std::string::npos) << Log();
  const int changes = CountInLog("Select Next Weapon");
  const int gears = CountInLog("Select next gear");
  Xdotool({"keydown", "shift"});
  Xdotool({"keydown", "Down"});
  ASSERT_TRUE(WaitForMore("Select Next Weapon", changes, 30000)) << Log();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Xdotool({"keyup", "Down"});
  Xdotool({"keyup", "shift"});
  Xdotool({"key", "e"});
  ASSERT_TRUE(WaitForMore("Select next gear", gears, 30000)) << Log();
  EXPECT_EQ(CountInLog("Select Next Weapon"), changes + 1) << Log();
}

TEST_F(HudKeys, UnderXvfbEachItemListIsTitledWithItsOwnName) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive(true));
  // Ann carries her blaster, the siphon (gear) and a modifier case: their lists open, each titled
  // with its name.
  const struct {
    const char* key;
    const char* title;
  } lists[] = {{"F7", "WEAPONS"}, {"F9", "GEAR"}, {"F10", "MODIFIERS"}};
  for (const auto& list : lists) {
    const int letters = static_cast<int>(std::string(list.title).size());
    // The list slides open: its title is read once two shots agree.
    Title seen;
    const Picture shot = PressUntil(list.key, [&](const Picture& p) {
      const Title now = ListTitle(p);
      const bool steady = now.pixels > 0 && now.pixels == seen.pixels && now.left == seen.left;
      seen = now;
      return steady && now.Letters() == letters;
    });
    const fs::path kept = Keep(std::string("list_") + list.key, shot);
    const Title title = ListTitle(shot);
    EXPECT_EQ(title.Letters(), letters) << list.key << " is not titled " << list.title << ": its title spans x "
                                        << title.left << ".." << title.right << " (picture in " << kept << ")";
  }
  EXPECT_EQ(MissingArt(), "");
}

}  // namespace
