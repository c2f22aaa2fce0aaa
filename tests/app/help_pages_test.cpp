// The game's manual in the real client under Xvfb, on the built pages: in the scripted world the
// help key opens the help index, whose links are drawn in the pages' link blue; a click on each
// link shows its page in place of the index, its lines (list items' too) within its right margin,
// and the inventory page's link back shows the index again. Each page's screenshot is kept in the
// build tree (help_pages_<name>.ppm).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using app_test::Picture;
using app_test::Violet;
using test_support::Near;

// The help view's page covers 438 by 360 pixels at the window's top left; the mode panel's
// buttons cover its top rows.
constexpr int kPageLeft = 0, kPageRight = 438, kPageTop = 30, kPageBottom = 360;
// The pages' own colours: their ground and their links.
constexpr uint32_t kGround = 0x101820, kLink = 0x80c0ff;

// A line of link text on the page: its rows and the left end of its first run.
struct LinkLine {
  int top = 0, bottom = 0, left = 0;
};

class HelpPages : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("help_pages_test_")); }

  static int Count(const Picture& p, uint32_t colour, int within) {
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return 0;
    int n = 0;
    for (int y = kPageTop; y < kPageBottom; ++y)
      for (int x = kPageLeft; x < kPageRight; ++x) n += Near(p[static_cast<size_t>(y * kWidth + x)], colour, within);
    return n;
  }
  // The page's ground fills most of the page.
  static bool PageUp(const Picture& p) { return Count(p, kGround, 8) > (kPageRight - kPageLeft) * (kPageBottom - kPageTop) / 2; }
  // The lines of link text, top to bottom: rows holding link-blue pixels, joined while they touch
  // or lie at most two rows apart (a link's underline below its letters).
  static std::vector<LinkLine> Links(const Picture& p) {
    std::vector<LinkLine> lines;
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return lines;
    for (int y = kPageTop; y < kPageBottom; ++y) {
      int left = -1;
      for (int x = kPageLeft; x < kPageRight && left < 0; ++x)
        if (Near(p[static_cast<size_t>(y * kWidth + x)], kLink, 24)) left = x;
      if (left < 0) continue;
      if (!lines.empty() && lines.back().bottom >= y - 3) {
        lines.back().bottom = y;
        lines.back().left = std::min(lines.back().left, left);
      } else {
        lines.push_back({y, y, left});
      }
    }
    return lines;
  }
  // The pixels of the page's light letters (text and links) in the columns [left, right).
  static int LettersIn(const Picture& p, int left, int right) {
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return -1;
    int n = 0;
    for (int y = kPageTop; y < kPageBottom; ++y)
      for (int x = left; x < right; ++x) {
        const uint32_t c = p[static_cast<size_t>(y * kWidth + x)];
        n += (c >> 16) > 150 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) > 150;
      }
    return n;
  }
  void Keep(const std::string& name, const Picture& p) {
    test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / ("help_pages_" + name + ".ppm"), p, kWidth, kHeight);
  }
  // The help index: a list of links, one line each, down the page.
  static bool IndexUp(const Picture& p) { return PageUp(p) && Links(p).size() >= 8; }
  // The help key opens the index from the playfield (pressed again while a loaded machine has not
  // shown it yet); the last screenshot.
  Picture OpenIndex() {
    Picture shot;
    for (int presses = 0; presses < 8 && !IndexUp(shot); ++presses) {
      Xdotool({"key", "F1"});
      shot = ShootUntil(IndexUp, std::chrono::seconds(10));
    }
    return shot;
  }
  // Clicks at (x, y) of the window: the game's pointer follows the mouse's motion, so it is first
  // pushed against the window's top left corner and then moved by (x, y). A loaded machine draws
  // few frames a second and may miss a press: the click is tried again until `shown` holds.
  Picture ClickUntil(int x, int y, const std::function<bool(const Picture&)>& shown) {
    Picture shot;
    for (int tries = 0; tries < 6 && !shown(shot); ++tries) {
      Xdotool({"mousemove_relative", "--", "-2000", "-2000"});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdotool({"mousemove_relative", "--", std::to_string(x), std::to_string(y)});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdotool({"mousedown", "1"});
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Xdotool({"mouseup", "1"});
      shot = ShootUntil(shown, std::chrono::seconds(10));
    }
    return shot;
  }
};

TEST_F(HelpPages, UnderXvfbEveryLinkOfTheIndexOpensItsPageAndTheInventoryPageLinksBack) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();

  // The index; Escape goes back to the playfield.
  auto index_up = [](const Picture& p) { return IndexUp(p); };
  auto open_index = [&] { return OpenIndex(); };
  const Picture index = open_index();
  Keep("index", index);
  ASSERT_TRUE(index_up(index)) << "no help index (picture in " << KORVAN_BINARY_DIR << ")\n" << Log();
  const std::vector<LinkLine> links = Links(index);

  // Each link opens a page of its own in place of the index: the page's ground, and text that
  // differs from the index's all over (a visited link's colour alone changes a few pixels).
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE("link " + std::to_string(i));
    if (i > 0) {
      for (int presses = 0; presses < 8 && PageUp(Shoot()); ++presses) {
        Xdotool({"key", "Escape"});
        ShootUntil([](const Picture& p) { return !PageUp(p); }, std::chrono::seconds(10));
      }
      ASSERT_TRUE(index_up(open_index())) << "no help index again\n" << Log();
    }
    auto opened = [&](const Picture& p) { return PageUp(p) && test_support::Differing(p, index) > 4000; };
    const Picture page = ClickUntil(links[i].left + 4, (links[i].top + links[i].bottom) / 2, opened);
    Keep("link" + std::to_string(i), page);
    ASSERT_TRUE(opened(page)) << "the link did not open its page (pictures in " << KORVAN_BINARY_DIR << ")\n" << Log();
    // Every line, a list item's too, ends at the page's right margin: the four columns past it, at
    // the page's right edge (438, where the scroll bar stands beside a long page), hold no letter
    // cut there.
    EXPECT_EQ(LettersIn(page, 434, 438), 0) << "a line runs past the page's right margin (help_pages_link" << i
                                            << ".ppm in " << KORVAN_BINARY_DIR << ")";
  }

  // The last link led to the inventory pages, in a folder of their own: their link back (their
  // last) shows the index again.
  const std::vector<LinkLine> inventory_links = Links(Shoot());
  ASSERT_FALSE(inventory_links.empty());
  const LinkLine back = inventory_links.back();
  const Picture again = ClickUntil(back.left + 4, (back.top + back.bottom) / 2, index_up);
  Keep("index_again", again);
  EXPECT_TRUE(index_up(again)) << "the link back did not open the index (pictures in " << KORVAN_BINARY_DIR << ")\n"
                               << Log();
  EXPECT_EQ(MissingArt(), "");
  kill(pid_, SIGTERM);
}

// The pointer over a link is the hand (the crosshair of art\hcursor.bmp, its hot spot in its
// middle), elsewhere the arrow (its hot spot at its tip): it comes onto the index's first link from
// the mode panel in one motion and shows the hand there at once, and one motion on to the page's
// ground beside the link gives the arrow back.
TEST_F(HelpPages, UnderXvfbTheHandShowsAtTheFirstMotionOntoALink) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  const Picture index = OpenIndex();
  ASSERT_TRUE(IndexUp(index)) << "no help index\n" << Log();
  const LinkLine link = Links(index).front();
  const int x = link.left + 6, y = (link.top + link.bottom) / 2;
  // The hand's left and upper arms, five pixels long, end three pixels short of its hot spot.
  auto hand_at = [](const Picture& p, int px, int py) {
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return false;
    int white = 0;
    for (int d = 4; d <= 8; ++d) {
      white += Near(p[static_cast<size_t>(py * kWidth + px - d)], 0xFFFFFF, 24);
      white += Near(p[static_cast<size_t>((py - d) * kWidth + px)], 0xFFFFFF, 24);
    }
    return white >= 8;
  };
  Xdotool({"mousemove_relative", "--", "-2000", "-2000"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Xdotool({"mousemove_relative", "--", std::to_string(x), std::to_string(y)});
  const Picture on_link = ShootUntil([&](const Picture& p) { return hand_at(p, x, y); }, std::chrono::seconds(10));
  Keep("hand_on_link", on_link);
  EXPECT_TRUE(hand_at(on_link, x, y)) << "no hand over the link after the motion onto it (help_pages_hand_on_link.ppm in "
                                      << KORVAN_BINARY_DIR << ")";
  // On to the ground left of the link's line: the arrow.
  Xdotool({"mousemove_relative", "--", "-24", "0"});
  const Picture off_link =
      ShootUntil([&](const Picture& p) { return !hand_at(p, x - 24, y) && !hand_at(p, x, y); }, std::chrono::seconds(10));
  Keep("hand_off_link", off_link);
  EXPECT_FALSE(hand_at(off_link, x - 24, y)) << "the hand stays off the link";
  kill(pid_, SIGTERM);
}

// The inventory key, then a click on bob standing ahead: the inventory view opens on the page the
// avatar's prototype names (the player's page, a few links), in place of the inventory's first
// page (its list of pages, many links).
TEST_F(HelpPages, UnderXvfbTheInventoryKeyAndAClickOnAPlayerShowThePlayersPage) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  auto bob_in_view = [](const Picture& p) {
    if (!PlayViewUp(p)) return false;
    int n = 0;
    for (int y = kPageTop; y < 330; ++y)
      for (int x = 0; x < kWidth; ++x) n += Violet(p[static_cast<size_t>(y * kWidth + x)]);
    return n > 30;
  };
  const Picture play = ShootUntil(bob_in_view);
  ASSERT_TRUE(bob_in_view(play)) << "bob is not in view\n" << Log();
  // Bob's middle: the mean of his violet pixels.
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = kPageTop; y < 330; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (Violet(play[static_cast<size_t>(y * kWidth + x)])) sx += x, sy += y, ++n;
  const int bob_x = static_cast<int>(sx / n), bob_y = static_cast<int>(sy / n);

  auto players_page = [](const Picture& p) {
    const size_t lines = Links(p).size();
    return PageUp(p) && lines >= 1 && lines <= 4;
  };
  Picture page;
  for (int tries = 0; tries < 6 && !players_page(page); ++tries) {
    Xdotool({"key", "i"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    page = ClickUntil(bob_x, bob_y, players_page);
  }
  Keep("inventory_player", page);
  EXPECT_TRUE(players_page(page)) << "no player's page after a click on bob at " << bob_x << ", " << bob_y
                                  << " (pictures in " << KORVAN_BINARY_DIR << ")\n" << Log();
  EXPECT_EQ(MissingArt(), "");
  kill(pid_, SIGTERM);
}

}  // namespace
