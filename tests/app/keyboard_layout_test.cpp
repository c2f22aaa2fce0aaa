// The real client under Xvfb with the X server's keyboard on a German layout, then switched to a
// French one while it runs (setxkbmap), typed on as a German and a French player type: keys are
// pressed by their places (X key codes), so that a key types what its cap shows on that layout.
// The chat line sends the letters of the keys (Z and Y where a German keyboard has them, umlauts,
// a dead accent on the next letter); AltGr and Q opens the console with its "@"; the MDN window's
// name field and the camp profile's signature send their accented letters. The screenshots are
// kept in the build tree (keyboard_layout_<step>.ppm).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

// A namespace of its own: the unity build compiles this file with the other session tests.
namespace keyboard_layout {

namespace fs = std::filesystem;
using app_test::Picture;
using test_support::WIRE;

// The X key codes of the keys' places (a US keyboard's caps in the comments).
const std::string kY = "29", kZ = "52", kX = "53", kSpace = "65", kQ = "24", kW = "25", kE = "26", kR = "27",
                  kG = "42", kJ = "44", kB = "56", kTwo = "11", kSemicolon = "47", kApostrophe = "48",
                  kLeftBracket = "34", kEquals = "21", kRightAlt = "108";

// The camp profile editor (at 80, 50): its signature field and its APPLY button. The MDN window
// (at 50, 50): its search field.
constexpr int kSignatureX = 80 + 23 + 100, kSignatureY = 50 + 139 + 7;
constexpr int kApplyX = 80 + 250 + 21, kApplyY = 50 + 138 + 11;
constexpr int kMdnSearchX = 50 + 22 + 50, kMdnSearchY = 50 + 38 + 7;
constexpr int kCampEditorRow = 6, kMdnWindowRow = 7;

bool Whole(const Picture& p) { return p.size() == static_cast<size_t>(app_test::kWidth * app_test::kHeight); }

class KeyboardLayout : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("keyboard_layout_test_")); }

  static fs::path Keep(const std::string& step, const Picture& p) {
    const fs::path kept = fs::path(KORVAN_BINARY_DIR) / ("keyboard_layout_" + step + ".ppm");
    if (Whole(p)) test_support::SavePpm(kept, p, app_test::kWidth, app_test::kHeight);
    return kept;
  }
  // Keys by their X key codes, one after the other.
  static void Press(const std::vector<std::string>& codes) {
    std::vector<std::string> words = {"key", "--delay", "40"};
    words.insert(words.end(), codes.begin(), codes.end());
    Xdotool(words);
  }
  // AltGr (the right Alt) held while the key is pressed.
  static void AltGr(const std::string& code) { Xdotool({"keydown", kRightAlt, "key", code, "keyup", kRightAlt}); }
  // The next message of the type on the link, passing over the others (her motion reports).
  std::string Next(const std::string& link, uint8_t type) { return world_.peer.NextOfType(link, type, 30000); }
  // The chat line: Return opens it, the keys type, a shot shows the line, Return sends it.
  void ChatLine(const std::vector<std::string>& codes, const std::string& step) {
    Xdotool({"key", "Return"});
    Press(codes);
    Keep(step, ShootStill(Shoot(), 132, 453, 324, 12));
    Xdotool({"key", "Return"});
  }
};

TEST_F(KeyboardLayout, UnderXvfbGermanAndFrenchPlayersTypeWhatTheirKeysShow) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  ASSERT_TRUE(x_.Start("640x480x24"));
  ASSERT_TRUE(x_.SetKeyboardLayout("de"));
  Write(root_ / "Korvan.tcl", world_.LogInScript());
  ASSERT_NO_FATAL_FAILURE(StartClientProcess());
  ASSERT_NO_FATAL_FAILURE(LogInAndArrive());
  ASSERT_NO_FATAL_FAILURE(Focus());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();

  // The keys at a US keyboard's Y, Z and X type "zyx" on a German one; the umlaut keys their
  // umlauts; the dead acute and E an "é".
  ChatLine({kY, kZ, kX, kSpace, kApostrophe, kSemicolon, kLeftBracket, kEquals, kE}, "chat_de");
  EXPECT_EQ(Next("region", 3), world_.ChatToCamp("zyx \xE4\xF6\xFC\xE9</i></b>")) << Log();

  // AltGr and Q type the console's "@": the line is a command (renaming her camp), not a chat line.
  Xdotool({"key", "Return"});
  AltGr(kQ);
  Xdotool({"type", "--delay", "40", "regionname hi"});
  Xdotool({"key", "Return"});
  EXPECT_EQ(Next("manager", 87), std::string(WIRE(87).Str("hi"))) << Log();

  // The MDN window's search field: an MDN's name with an umlaut, searched for with Return.
  const Picture playfield = Shoot();
  auto covers = [&playfield](int x, int y, int width, int height) {
    return [&playfield, x, y, width, height](const Picture& p) {
      return test_support::DifferingIn(p, playfield, app_test::kWidth, x, y, width, height) > width * height / 2;
    };
  };
  Keep("mdn", ChooseFromGroupMenu(kMdnWindowRow, covers(50, 50, 375, 236)));
  ASSERT_NO_FATAL_FAILURE(ClickAt(kMdnSearchX, kMdnSearchY));
  Press({kB, kApostrophe, kR});
  Keep("mdn_typed", ShootStill(Shoot(), 50, 50, 375, 236));
  Xdotool({"key", "Return"});
  EXPECT_EQ(Next("manager", 144), std::string(WIRE(144).Str("b\xE4r").Str("b\xE4r").U8(0))) << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(50 + 5 + 19, 50 + 210 + 11));  // the window's close button

  // The camp profile's signature: emptied, then "jörg" typed and applied.
  const Picture closed = ShootStill(Shoot(), 50, 50, 375, 236);
  Keep("camp_editor", ChooseFromGroupMenu(kCampEditorRow, [&closed](const Picture& p) {
    return test_support::DifferingIn(p, closed, app_test::kWidth, 80, 50, 318, 243) > 318 * 243 / 2;
  }));
  ASSERT_NO_FATAL_FAILURE(ClickAt(kSignatureX, kSignatureY));
  Xdotool({"key", "End"});
  for (int i = 0; i < 40; ++i) Xdotool({"key", "BackSpace"});
  Press({kJ, kSemicolon, kR, kG});
  Keep("signature_typed", ShootStill(Shoot(), 80, 50, 318, 243));
  ASSERT_NO_FATAL_FAILURE(ClickAt(kApplyX, kApplyY));
  EXPECT_EQ(Next("region", 151), std::string(WIRE(151).Str("j\xF6rg"))) << Log();

  // The player switches his keyboard to French while the client runs: the keys follow at once.
  // The keys at a US keyboard's Q and W type "az", the 2 key an "é", the dead circumflex and E an
  // "ê".
  ASSERT_TRUE(x_.SetKeyboardLayout("fr"));
  ChatLine({kQ, kW, kTwo, kLeftBracket, kE}, "chat_fr");
  EXPECT_EQ(Next("region", 3), world_.ChatToCamp("az\xE9\xEA</i></b>")) << Log();
}

}  // namespace keyboard_layout
