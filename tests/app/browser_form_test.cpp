// The in-game browser's forms in the real client under Xvfb: in the scripted world, the help key
// opens the help view on a page whose form posts to an HTTP server on loopback; a click on the
// form's submit button sends the form's fields with a POST, and the server's answer page is shown
// in the help view in place of the form.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/child_process.h"
#include "support/peer_process.h"
#include "support/required_tool.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// The help view's page covers 438 by 360 pixels at the window's top left.
constexpr int kPageWidth = 438, kPageHeight = 360;

using app_test::Picture;
using test_support::Near;

// The HTTP server that answers the form (tests/peer/http_peer.py): it prints what it received.
class FormServer : public test_support::PeerProcess {
 public:
  explicit FormServer(const std::string& dir)
      : PeerProcess({fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                     (fs::path(KORVAN_SOURCE_DIR) / "tests" / "peer" / "http_peer.py").string(), "serve", dir}) {
    const std::string line = Started() ? ReadLine() : std::string();
    if (line.rfind("PORT ", 0) == 0) port = std::atoi(line.c_str() + 5);
  }
  int port = 0;
};

class BrowserForm : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeFolders("browser_form_test_"));
    fs::create_directories(root_ / "served");
  }

  // The pixels of the page view near a colour.
  static int OnPage(const std::vector<uint32_t>& p, uint32_t colour) {
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return 0;
    int n = 0;
    for (int y = 0; y < kPageHeight; ++y) n += OnPageRow(p, y, colour);
    return n;
  }
  // The pixels of one row of the page view near a colour.
  static int OnPageRow(const std::vector<uint32_t>& p, int y, uint32_t colour) {
    int n = 0;
    for (int x = 0; x < kPageWidth; ++x) n += Near(p[static_cast<size_t>(y * kWidth + x)], colour);
    return n;
  }
  // The screenshot, kept in the build tree for review.
  void Keep(const std::string& name, const std::vector<uint32_t>& p) {
    test_support::SavePpm(fs::path(KORVAN_BINARY_DIR) / (name + ".ppm"), p, kWidth, kHeight);
  }

};

TEST_F(BrowserForm, UnderXvfbAPostedFormShowsTheServersAnswerPage) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  FormServer server((root_ / "served").string());
  ASSERT_GT(server.port, 0) << "the HTTP server did not start";
  // The help view's start page is a form: its submit button first on the page, then a text
  // field and a hidden field, posted to the server on loopback. The page's plum stands apart from
  // the green of the view's frame.
  constexpr uint32_t kFormBackground = 0x602848, kAnswerBackground = 0x203060, kAnswerText = 0xFFFF00;
  Write(Game() / "html" / "corpnet" / "Korvan_help.html",
        "<HTML><BODY BGCOLOR=#602848 TEXT=#ffffff><FORM METHOD=POST ACTION=\"http://127.0.0.1:" +
            std::to_string(server.port) +
            "/post.cgi\"><INPUT TYPE=submit NAME=go VALUE=\"Send the form\"><BR>"
            "<INPUT NAME=q VALUE=\"a b\"><INPUT TYPE=hidden NAME=who VALUE=ann></FORM><P>A form of the help view."
            "</BODY></HTML>");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());

  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "F1"}));
  auto form_shown = [&](const std::vector<uint32_t>& p) { return OnPage(p, kFormBackground) > kPageWidth * kPageHeight / 2; };
  const std::vector<uint32_t> form = ShootUntil(form_shown, std::chrono::seconds(60));
  Keep("app_browser_form", form);
  ASSERT_TRUE(form_shown(form)) << "no form page in the help view\n" << Log();

  // The button stands at the page's top left corner, inside the view's margin of 4 and below the
  // room of 33 the page keeps clear under the mode panel. The game's pointer follows the mouse's
  // motion. A loaded machine draws few frames a second and may miss a press: the press is tried
  // again until the server has the form.
  ASSERT_NO_FATAL_FAILURE(PointTo(14, 43));
  std::string received;
  for (int tries = 0; tries < 8 && received.empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousedown", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mouseup", "1"}));
    received = server.ReadLine(5000);
  }
  // The server read the form's fields from the POST's body, in the form's order.
  EXPECT_EQ(received, "FORM POST /post.cgi go=Send the form;q=a b;who=ann") << Log();
  auto answer_shown = [&](const std::vector<uint32_t>& p) {
    return OnPage(p, kAnswerBackground) > kPageWidth * kPageHeight / 2 && OnPage(p, kAnswerText) > 50;
  };
  const std::vector<uint32_t> answer = ShootUntil(answer_shown, std::chrono::seconds(60));
  Keep("app_browser_answer", answer);
  EXPECT_TRUE(answer_shown(answer)) << "answer background " << OnPage(answer, kAnswerBackground) << ", text "
                                    << OnPage(answer, kAnswerText) << ", form " << OnPage(answer, kFormBackground)
                                    << " (pictures in " << KORVAN_BINARY_DIR << ")\n" << Log();
  EXPECT_EQ(OnPage(answer, kFormBackground), 0) << "the form's page is gone";
  EXPECT_EQ(MissingArt(), "") << "pictures the built data does not hold";
  kill(pid_, SIGTERM);
}

// The browser's errors in the message window, one a line: a link to a page the server does not
// have prints its error; a link to a server that refuses the connection then prints its own
// message on a line of its own, and the earlier page's error is not printed again.
TEST_F(BrowserForm, UnderXvfbEachBrowserErrorIsPrintedOnceOnALineOfItsOwn) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  FormServer server((root_ / "served").string());
  ASSERT_GT(server.port, 0) << "the HTTP server did not start";
  // Two links in large cyan letters on black, one under the other: a page the server lacks, and
  // a server on a port where nothing listens.
  constexpr uint32_t kLink = 0x00FFFF;
  Write(Game() / "html" / "corpnet" / "Korvan_help.html",
        "<HTML><BODY BGCOLOR=#000000 LINK=#00ffff TEXT=#ffffff><P><A HREF=\"http://127.0.0.1:" +
            std::to_string(server.port) +
            "/missing.html\"><FONT SIZE=7>MISSING</FONT></A><P><A HREF=\"http://127.0.0.1:1/x.html\">"
            "<FONT SIZE=7>REFUSED</FONT></A></BODY></HTML>");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "F1"}));
  // The rows of the page where the links' letters are, as two bands.
  int first_top = -1, first_bottom = -1, second_top = -1, second_bottom = -1;
  auto links = [&](const std::vector<uint32_t>& p) {
    first_top = first_bottom = second_top = second_bottom = -1;
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return false;
    for (int y = 0; y < kPageHeight; ++y) {
      int n = 0;
      for (int x = 0; x < kPageWidth; ++x) n += Near(p[static_cast<size_t>(y * kWidth + x)], kLink);
      if (n == 0) continue;
      // A gap of more than 8 rows parts the two links (a link's underline lies closer).
      if (first_top < 0) first_top = y;
      if (second_top < 0 && (first_bottom < 0 || y <= first_bottom + 8)) first_bottom = y;
      else if (second_top < 0) second_top = second_bottom = y;
      else second_bottom = y;
    }
    return second_top > 0;
  };
  const std::vector<uint32_t> page = ShootUntil(links, std::chrono::seconds(60));
  Keep("app_browser_errors_page", page);
  ASSERT_TRUE(links(page)) << "no two links in the help view\n" << Log();
  // The message window's white (the browser's notices, each the text alone in bold white) and its
  // orange (the game's warnings): their pixels.
  auto in_messages = [&](const std::vector<uint32_t>& p, uint32_t colour) {
    int n = 0;
    for (int y = 381; y < 451; ++y)
      for (int x = 134; x < 444; ++x) n += Near(p[static_cast<size_t>(y * kWidth + x)], colour);
    return n;
  };
  auto white = [&](const std::vector<uint32_t>& p) { return in_messages(p, 0xFFFFFF); };
  auto orange = [&](const std::vector<uint32_t>& p) { return in_messages(p, 0xEF8F4F); };
  // A press on a link, held a moment (a loaded machine draws few frames a second).
  auto press = [&](int y) {
    ASSERT_NO_FATAL_FAILURE(PointTo(40, y));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousedown", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mouseup", "1"}));
  };
  const int before = white(page), orange_before = orange(page);
  ASSERT_NO_FATAL_FAILURE(press((first_top + first_bottom) / 2));
  const std::vector<uint32_t> missing =
      ShootUntil([&](const std::vector<uint32_t>& p) { return white(p) > before + 50; });
  Keep("app_browser_errors_missing", missing);
  const int page_error = white(missing) - before;
  ASSERT_GT(page_error, 50) << "no error for the missing page\n" << Log();
  ASSERT_NO_FATAL_FAILURE(press((second_top + second_bottom) / 2));
  ShootUntil([&](const std::vector<uint32_t>& p) { return white(p) > before + page_error + 20; });
  // Whatever else comes, it comes within a few frames.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::vector<uint32_t> settled = Shoot();
  Keep("app_browser_errors_refused", settled);
  const int refusal = white(settled) - before - page_error;
  EXPECT_GT(refusal, 20) << "no word of the refused server\n" << Log();
  // "NULL Stream...why?" is shorter than "HTTP Error: Page not found.": printed alone it adds fewer
  // white pixels than the first error did.
  EXPECT_LT(refusal, page_error) << "the missing page's error was printed again\n" << Log();
  EXPECT_LE(orange(settled), orange_before) << "a notice printed in the warnings' orange\n" << Log();
  kill(pid_, SIGTERM);
}

// What the display shows of a colour: its 5-6-5 bits, widened again.
uint32_t OnDisplay(uint32_t rgb) {
  const uint32_t r = (rgb >> 19) & 0x1F, g = (rgb >> 10) & 0x3F, b = (rgb >> 3) & 0x1F;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// A help page's rule and its links as the page gives them. The rule's sunken bevel takes its
// shades from the page's ground through the colour's HSV value, raised and lowered by 0x2000:
// on #fffcf9 (hue 5461, saturation 1542, value 65280) the dark shade is #dfdcd9 and the light one
// #fffbf8 (value 65535 kept at its top). A link's address is resolved against the page's own
// address part by part: on a page fetched with a query holding a "/", a link to next.html leads to
// the server's next.html, not to a path cut inside the query.
TEST_F(BrowserForm, UnderXvfbAPagesBevelsAndLinksFollowItsGroundAndItsAddress) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  FormServer server((root_ / "served").string());
  ASSERT_GT(server.port, 0) << "the HTTP server did not start";
  constexpr uint32_t kGround = 0xfffcf9, kDark = 0xdfdcd9, kLight = 0xfffbf8, kLink = 0x0000ff;
  constexpr uint32_t kListGround = 0x406020, kNextGround = 0x602040;
  Write(Game() / "html" / "corpnet" / "Korvan_help.html",
        "<HTML><BODY BGCOLOR=#fffcf9 LINK=#0000ff TEXT=#000000><P><A HREF=\"http://127.0.0.1:" +
            std::to_string(server.port) +
            "/list.html?dir=a/b\"><FONT SIZE=7>LIST</FONT></A><HR></BODY></HTML>");
  Write(root_ / "served" / "list.html",
        "<HTML><BODY BGCOLOR=#406020 LINK=#00ffff><P><A HREF=\"next.html\"><FONT SIZE=7>NEXT</FONT></A></BODY></HTML>");
  Write(root_ / "served" / "next.html", "<HTML><BODY BGCOLOR=#602040><P>the next page</BODY></HTML>");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "F1"}));
  auto page_up = [&](const Picture& p) { return OnPage(p, OnDisplay(kGround)) > kPageWidth * kPageHeight / 2; };
  const Picture help = ShootUntil(page_up, std::chrono::seconds(60));
  Keep("app_browser_bevel", help);
  ASSERT_TRUE(page_up(help)) << "no help page\n" << Log();

  // The rule: a row of the dark shade, and a few rows below it a row of the light one, which
  // differs from the page's ground (the shades differ from the ground by one step of green).
  auto in_row = [&](const Picture& p, int y, uint32_t colour) {
    int n = 0;
    for (int x = 0; x < kPageWidth; ++x) n += Near(p[static_cast<size_t>(y * kWidth + x)], colour, 2);
    return n;
  };
  int rule = -1;
  for (int y = 0; y + 4 < kPageHeight && rule < 0; ++y)
    if (in_row(help, y, OnDisplay(kDark)) > kPageWidth / 2) rule = y;
  ASSERT_GE(rule, 0) << "no rule in the page's dark shade (app_browser_bevel.ppm in " << KORVAN_BINARY_DIR << ")";
  int lower_edge = -1;
  for (int y = rule + 1; y <= rule + 4 && lower_edge < 0; ++y)
    if (in_row(help, y, OnDisplay(kLight)) > kPageWidth / 2) lower_edge = y;
  ASSERT_GE(lower_edge, 0) << "the rule's lower edge is not the page's light shade";
  const uint32_t ground_shown = help[static_cast<size_t>((rule - 2) * kWidth + kPageWidth / 2)];
  EXPECT_NE(help[static_cast<size_t>(lower_edge * kWidth + kPageWidth / 2)], ground_shown)
      << "the light shade shows as the page's own ground";

  // The list page, fetched with its query, then its link.
  int link_top = -1, link_bottom = -1;
  for (int y = 0; y < kPageHeight; ++y)
    if (OnPageRow(help, y, kLink) > 0) {
      if (link_top < 0) link_top = y;
      link_bottom = y;
    }
  ASSERT_GE(link_top, 0) << "no link on the help page";
  auto shown = [&](uint32_t ground) {
    return [=](const Picture& p) { return OnPage(p, ground) > kPageWidth * kPageHeight / 2; };
  };
  const Picture list = ClickUntil(20, (link_top + link_bottom) / 2, shown(kListGround));
  Keep("app_browser_list", list);
  ASSERT_TRUE(shown(kListGround)(list)) << "the list page did not open\n" << Log();
  link_top = link_bottom = -1;
  for (int y = 0; y < kPageHeight; ++y)
    if (OnPageRow(list, y, 0x00ffff) > 0) {
      if (link_top < 0) link_top = y;
      link_bottom = y;
    }
  ASSERT_GE(link_top, 0) << "no link on the list page";
  const Picture next = ClickUntil(20, (link_top + link_bottom) / 2, shown(kNextGround));
  Keep("app_browser_next", next);
  EXPECT_TRUE(shown(kNextGround)(next)) << "the list page's link did not lead to next.html (app_browser_next.ppm in "
                                        << KORVAN_BINARY_DIR << ")\n" << Log();
  kill(pid_, SIGTERM);
}

}  // namespace
