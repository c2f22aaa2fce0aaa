// Play ended with each window open, in the real client under Xvfb, in ann's own camp of the
// scripted world: a trade with the siphon offered, the market with a jitter offered in the recycle
// dialog, the MDN window, the buddy list editor and the camp profile editor, and the options
// window; ended by the loss of both server links (answered with Return, after which the client
// logs in again), by the window's close asked twice ten seconds apart (the camp's exit delay), by
// two Ctrl+C, by two SIGTERM, and by EXIT in the options window. Each end is clean: the client
// goes on after a lost link and logs in again, and it ends through its orderly shutdown with
// status 0, no crash and no sanitizer report. A teleport, which ends play in the camp left, takes
// the camp profile editor with it and shows the other dialogs over its status window; a trade the
// server opens during a teleport shows no window and ends at the server, and the view keys then
// show no mode panel over its status window. CANCEL ends a trade whose partner is not found. The
// screenshots are kept in the build tree (play_endings_<step>.ppm).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/built_art.h"
#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

// A namespace of its own: the unity build compiles this file with the other session tests.
namespace play_endings {

using app_test::Picture;
using test_support::Near;
using test_support::WIRE;

constexpr int kW = app_test::kWidth;

struct AREA {
  int x, y, width, height;
};

bool WholeShot(const Picture& p) { return p.size() == static_cast<size_t>(kW * app_test::kHeight); }
int Count(const Picture& p, const AREA& a, const std::function<bool(uint32_t)>& test) {
  if (!WholeShot(p)) return 0;
  int n = 0;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x) n += test(p[static_cast<size_t>(y * kW + x)]);
  return n;
}
int RedOf(uint32_t c) { return static_cast<int>(c >> 16); }
int GreenOf(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int BlueOf(uint32_t c) { return static_cast<int>(c & 0xFF); }
// The siphon's teal and the modifier case's blue violet, as the lists show their pictures.
bool Teal(uint32_t c) { return GreenOf(c) > 150 && BlueOf(c) > 120 && RedOf(c) < 100; }
bool BlueViolet(uint32_t c) { return BlueOf(c) > 150 && RedOf(c) > 50 && GreenOf(c) < RedOf(c) && RedOf(c) < BlueOf(c) - 40; }

// An item list's first row's picture (the list open above the control panel), the trade window's
// own offer and the recycle dialog's list; the trade window's own header (ann's name in blue), the
// market's amber SELL label.
constexpr AREA kFirstRowPicture{565, 282, 48, 38};
constexpr AREA kOwnOffer{274, 170, 150, 150};
constexpr AREA kRecycleList{145, 56, 161, 227};
constexpr AREA kOwnNameStart{283, 154, 6, 14};
constexpr AREA kSellLabel{497, 103, 72, 7};
// The options window's main page.
constexpr AREA kOptionsMainPage{229, 111, 140, 111};
bool TradeShown(const Picture& p) { return Count(p, kOwnNameStart, [](uint32_t c) { return Near(c, 0x516BD6, 24); }) > 5; }
bool MarketShown(const Picture& p) { return Count(p, kSellLabel, [](uint32_t c) { return Near(c, 0xE8B840, 24); }) > 40; }

// The comm panel's dialogs, each the row of the group menu that opens it and its frame.
struct COMM_DIALOG {
  const char* name;
  int row;
  AREA frame;
};
constexpr COMM_DIALOG kCampEditor{"camp_editor", 6, {80, 50, 318, 243}};
constexpr COMM_DIALOG kMdnWindow{"mdn_window", 7, {50, 50, 375, 236}};
constexpr COMM_DIALOG kBuddyEditor{"buddy_editor", 8, {50, 50, 309, 235}};

class PlayEndings : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("play_endings_")); }

  static Picture Keep(const std::string& step, const Picture& p) {
    app_test::ClientGame::KeepShot("play_endings_" + step, p);
    return p;
  }
  // Ann, carrying the siphon, a modifier case and a jitter, arrived in her camp; the play view up.
  void Arrive() {
    world_.jitter_carried = true;
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript()));
    ASSERT_NO_FATAL_FAILURE(LogInAndArrive(false, true));
    ASSERT_NO_FATAL_FAILURE(Focus());
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  }
  // Presses the key, again until the picture passes (a loaded machine may miss a press).
  Picture PressUntil(const char* key, const std::function<bool(const Picture&)>& up) {
    Picture shot;
    for (int presses = 0; presses < 4 && !up(shot); ++presses) {
      Xdotool({"key", key});
      shot = ShootUntil(up, std::chrono::seconds(20));
    }
    return shot;
  }

  // The region server opens a trade with bob; the siphon, dragged from the gear list, goes into
  // ann's offer (76).
  void OfferInTrade() {
    ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(70).Id(world_.other)));
    Picture shot = ShootUntil(TradeShown);
    ASSERT_TRUE(TradeShown(Keep("trade", shot))) << "no trade window\n" << Log();
    shot = PressUntil("F9", [](const Picture& p) { return Count(p, kFirstRowPicture, Teal) > 100; });
    std::string offered;
    for (int tries = 0; tries < 3 && offered.empty(); ++tries) {
      ASSERT_NO_FATAL_FAILURE(Drag(kFirstRowPicture.x + 24, kFirstRowPicture.y + 18, 350, 250));
      offered = world_.peer.NextOfType("region", 76, 10000);
    }
    ASSERT_EQ(offered, std::string(WIRE(76).Id(world_.siphon))) << "no siphon offered\n" << Log();
    shot = ShootUntil([](const Picture& p) { return Count(p, kOwnOffer, Teal) > 100; });
    ASSERT_GT(Count(Keep("trade_offer", shot), kOwnOffer, Teal), 100) << "no siphon in the offer";
  }

  // The market (B) and its SELL, which opens the recycle dialog at the price the region server
  // gives (128); the jitter, dragged from the list beside it, goes into the dialog's list.
  void OfferForSale() {
    ASSERT_TRUE(MarketShown(Keep("market", PressUntil("b", MarketShown)))) << "B opened no market\n" << Log();
    std::string asked;
    for (int tries = 0; tries < 3 && asked.empty(); ++tries) {
      ASSERT_NO_FATAL_FAILURE(ClickAt(532, 123));
      asked = world_.peer.NextOfType("region", 128, 10000);
    }
    ASSERT_EQ(asked, std::string(WIRE(128).Id(world_.player))) << "SELL opened no recycle dialog\n" << Log();
    ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(128).Id(world_.player).U32(15)));
    auto offered = [](const Picture& p) { return Count(p, kRecycleList, BlueViolet) > 100; };
    Picture shot = ShootUntil([](const Picture& p) { return Count(p, kFirstRowPicture, BlueViolet) > 100; });
    for (int tries = 0; tries < 3 && !offered(shot); ++tries) {
      ASSERT_NO_FATAL_FAILURE(Drag(kFirstRowPicture.x + 24, kFirstRowPicture.y + 18, 225, 150));
      shot = ShootUntil(offered, std::chrono::seconds(10));
    }
    ASSERT_TRUE(offered(Keep("sale_offer", shot))) << "the jitter is not in the recycle dialog's list\n" << Log();
  }
  // The comm panel's dialog, opened from its group menu: its frame changes (over another comm
  // dialog of a like look, by a good part).
  void OpenCommDialog(const COMM_DIALOG& dialog) {
    const Picture before = Shoot();
    const AREA& f = dialog.frame;
    auto covers = [&](const Picture& p) {
      return test_support::DifferingIn(p, before, kW, f.x, f.y, f.width, f.height) > f.width * f.height / 4;
    };
    ASSERT_TRUE(covers(Keep(dialog.name, ChooseFromGroupMenu(dialog.row, covers)))) << "no " << dialog.name << "\n"
                                                                                   << Log();
  }
  // Escape on the playfield: the options window.
  void OpenOptions() {
    const int opened = CountInLog("Enter Options");
    for (int presses = 0; presses < 3 && CountInLog("Enter Options") == opened; ++presses) {
      Xdotool({"key", "Escape"});
      WaitForMore("Enter Options", opened, 10000);
    }
    ASSERT_GT(CountInLog("Enter Options"), opened) << "Escape opened no options window\n" << Log();
  }
  // The windows of one case, opened in turn: a trade with the siphon offered and the buddy and
  // camp editors over it; the market with the jitter offered in the recycle dialog (which covers
  // the view: a dialog of a lower slot would open unseen under it); the MDN window with the two
  // editors over it; the options window.
  void OpenWindows(const std::string& windows) {
    if (windows == "trade") {
      ASSERT_NO_FATAL_FAILURE(OfferInTrade());
      ASSERT_NO_FATAL_FAILURE(OpenCommDialog(kBuddyEditor));
      ASSERT_NO_FATAL_FAILURE(OpenCommDialog(kCampEditor));
    } else if (windows == "sale") {
      ASSERT_NO_FATAL_FAILURE(OfferForSale());
    } else if (windows == "comm") {
      // The MDN window first: it closes the other dialogs as it opens.
      ASSERT_NO_FATAL_FAILURE(OpenCommDialog(kMdnWindow));
      ASSERT_NO_FATAL_FAILURE(OpenCommDialog(kBuddyEditor));
      ASSERT_NO_FATAL_FAILURE(OpenCommDialog(kCampEditor));
    } else if (windows == "options") {
      ASSERT_NO_FATAL_FAILURE(OpenOptions());
    } else {
      FAIL() << "no windows named " << windows;
    }
  }

  // Both server links lost: the connection-lost box, answered with Return, and the loading splash
  // (its blue sky, where the box stood), the client still running; a click there logs in again, and ann arrives in her camp again.
  void LoseLinksAndComeBack(const std::string& step) {
    auto& peer = world_.peer;
    // The box shows in the options window, which may be open already.
    const int lost = CountInLog("KV_CONNECTION_MANAGER_LOST");
    const int connected = CountInLog("KV_CONNECTION_MANAGER_CONNECTED");
    ASSERT_TRUE(peer.Close("region"));
    ASSERT_TRUE(peer.Close("manager"));
    ASSERT_TRUE(WaitForMore("KV_CONNECTION_MANAGER_LOST", lost)) << Log();
    // Return answers the box: the loading splash shows (a loaded machine may miss a press).
    const auto splash_shown = [](const Picture& p) {
      return Count(p, AREA{0, 200, kW, 80}, [](uint32_t c) { return BlueOf(c) > RedOf(c) + 40; }) > kW * 80 * 9 / 10;
    };
    const Picture splash = Keep(step + "_splash", PressUntil("Return", splash_shown));
    ASSERT_TRUE(splash_shown(splash)) << "no loading splash after the lost links\n" << Log();
    // The options window went with play: its main page's dark green shows nowhere over the splash.
    EXPECT_LT(Count(splash, kOptionsMainPage, [](uint32_t c) { return Near(c, 0x183831, 8); }), 100)
        << "the options window stands over the splash\n" << Log();
    ASSERT_EQ(Ended(200), -1) << Read(root_ / "output.txt") << Log();
    ExpectNoFault(step);
    const int arrived = CountInLog("ARRIVED IN REGION ");
    for (int clicks = 0; clicks < 3 && CountInLog("KV_CONNECTION_MANAGER_CONNECTED") <= connected; ++clicks) {
      ASSERT_NO_FATAL_FAILURE(ClickAt(320, 240));
      WaitForMore("KV_CONNECTION_MANAGER_CONNECTED", connected, 20000);
    }
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(peer.SendMessage("manager", world_.Welcome()));
    ASSERT_NO_FATAL_FAILURE(HandOver("region", peer.region_port, world_.region));
    ASSERT_TRUE(peer.SendMessage("region", world_.Tree(false, true, true)));
    ASSERT_TRUE(WaitForMore("ARRIVED IN REGION ", arrived, 60000)) << Log();
    ASSERT_TRUE(PlayViewUp(Keep(step + "_back", ShootUntil(PlayViewUp)))) << "no play view again\n" << Log();
  }

  // The client's end: status 0 through the orderly shutdown, without a crash or a sanitizer's
  // report.
  void ExpectCleanEnd(const std::string& how) {
    const int status = Ended(90000);
    EXPECT_EQ(status, 0) << how << "\n" << Read(root_ / "output.txt") << Log();
    const std::string log = Log();
    for (const char* line :
         {"ENTERING CLEAN EXIT PATH.", "SHUTDOWN: STATES::Release()", "SHUTDOWN: Destroying debug handler."})
      EXPECT_NE(log.find(line), std::string::npos) << how << ": no \"" << line << "\"\n" << log;
    ExpectNoFault(how);
  }
  void ExpectNoFault(const std::string& how) {
    const std::string log = Log(), output = Read(root_ / "output.txt");
    EXPECT_EQ(log.find("EXCEPTION"), std::string::npos) << how << "\n" << log;
    for (const char* report : {"Sanitizer", "runtime error"})
      EXPECT_EQ(output.find(report), std::string::npos) << how << "\n" << output;
  }
};

// One run: the windows of each case in turn, each left by the loss of both links and the log-in
// again; then the options window's EXIT, whose question is answered OK.
TEST_F(PlayEndings, UnderXvfbLostLinksWithEachWindowOpenAndExitEndPlayCleanly) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  for (const char* windows : {"trade", "sale", "comm", "options"}) {
    SCOPED_TRACE(windows);
    ASSERT_NO_FATAL_FAILURE(OpenWindows(windows));
    ASSERT_NO_FATAL_FAILURE(LoseLinksAndComeBack(std::string("lost_") + windows));
  }
  // EXIT on the options window's main page (at 229, 111), and OK to its question.
  ASSERT_NO_FATAL_FAILURE(OpenOptions());
  ASSERT_NO_FATAL_FAILURE(ClickAt(kOptionsMainPage.x + 10 + 19, kOptionsMainPage.y + 85 + 10));
  ASSERT_NO_FATAL_FAILURE(ClickAt(214 + 50 + 20, 111 + 117 + 10));
  ExpectCleanEnd("EXIT");
}

// The ways that end the client, each with the windows of each case open: the window's close
// asked twice (the second 10.5 seconds after the first, within the camp's exit delay's window), and
// two Ctrl+C or two SIGTERM from the terminal (the first held back by the delay, as the terminal is
// told).
struct WAY {
  const char* name;
  int signal;  // 0: the window's close
};
void PrintTo(const WAY& way, std::ostream* os) { *os << way.name; }

class PlayEndsWithWindowsOpen : public PlayEndings,
                                public ::testing::WithParamInterface<std::tuple<WAY, const char*>> {};

TEST_P(PlayEndsWithWindowsOpen, UnderXvfbTheClientEndsCleanly) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const auto& [way, windows] = GetParam();
  const std::string name = std::string(way.name) + "_" + windows;
  ASSERT_NO_FATAL_FAILURE(Arrive());
  ASSERT_NO_FATAL_FAILURE(OpenWindows(windows));
  Keep(name + "_open", Shoot());
  if (way.signal == 0) {
    ASSERT_TRUE(x_.CloseWindow("Korvan: "));
    ASSERT_TRUE(WaitForLog("MAIN: Processing Alt-F4")) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(10500));
    ASSERT_EQ(Ended(0), -1) << "the first close ended the client\n" << Log();
    ASSERT_TRUE(x_.CloseWindow("Korvan: "));
  } else {
    const auto terminal = [&] { return Read(root_ / "output.txt"); };
    ASSERT_EQ(kill(pid_, way.signal), 0);
    ASSERT_TRUE(test_support::WaitUntil([&] { return terminal().find("interrupt again") != std::string::npos; }))
        << terminal() << Log();
    ASSERT_EQ(kill(pid_, way.signal), 0);
  }
  ExpectCleanEnd(name);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PlayEndsWithWindowsOpen,
    ::testing::Combine(::testing::Values(WAY{"close", 0}, WAY{"interrupt", SIGINT}, WAY{"terminate", SIGTERM}),
                       ::testing::Values("trade", "sale", "comm", "options")),
    [](const ::testing::TestParamInfo<std::tuple<WAY, const char*>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

// The points of an area (x, y, width, height) of the screen at which the teleport's status window
// shows its cover art as it stands: all but the rows of its status line and progress bar, which
// change as it goes (art/teleportcover.bmp covers the view from the screen's top-left corner).
std::vector<std::pair<int, int>> CoverPoints(const AREA& a) {
  std::vector<std::pair<int, int>> points;
  for (int y = a.y; y < a.y + a.height; ++y)
    for (int x = a.x; x < a.x + a.width; ++x)
      if (y < 129 || y > 150) points.emplace_back(x, y);
  return points;
}

// A teleport ends play in the camp left. Ann opens the buddy list editor, then the camp profile
// editor over it, in her camp; the region server lets her go to the second region. While the
// teleport's status window covers the view, the buddy list editor stays drawn over it as it was,
// and the camp profile editor is gone with the camp it would rename (message 87 names none): the
// status window's cover shows where it stood beside the buddy list editor. The buddy list
// editor's CLOSE, pressed there, shows the cover where the editor stood. After the arrival a press
// where the camp editor's OK stood sends the manager no 87. The pictures are the client's own
// repaint.
TEST_F(PlayEndings, UnderXvfbATeleportClosesTheCampEditorAndShowsTheOtherDialogsOverItsStatusWindow) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const app_test::Art cover = app_test::Art::Read("teleportcover.bmp", 640, 360);
  ASSERT_NO_FATAL_FAILURE(Arrive());
  const AREA& buddy = kBuddyEditor.frame;
  const AREA& camp = kCampEditor.frame;
  const AREA beside{buddy.x + buddy.width, camp.y, camp.x + camp.width - buddy.x - buddy.width, camp.height};
  // The pointer rests beside the dialogs in every picture compared.
  constexpr int kRestX = 600, kRestY = 300;
  ASSERT_NO_FATAL_FAILURE(OpenCommDialog(kBuddyEditor));
  ASSERT_NO_FATAL_FAILURE(PointTo(kRestX, kRestY));
  const Picture buddy_alone = Keep("teleport_buddy", ShootStill(Shoot(), buddy.x, buddy.y, buddy.width, buddy.height));
  ASSERT_NO_FATAL_FAILURE(OpenCommDialog(kCampEditor));
  ASSERT_NO_FATAL_FAILURE(PointTo(kRestX, kRestY));

  ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  auto buddy_shown = [&](const Picture& p) {
    return test_support::DifferingIn(p, buddy_alone, kW, buddy.x, buddy.y, buddy.width, buddy.height) == 0;
  };
  auto cover_shown = [&](const Picture& p, const AREA& a) { return cover.ShownIn100(p, 0, 0, CoverPoints(a)) >= 95; };
  const Picture teleporting = Keep("teleport_status", ShootUntil([&](const Picture& p) {
    return WholeShot(p) && buddy_shown(p) && cover_shown(p, beside);
  }));
  ASSERT_TRUE(WholeShot(teleporting));
  EXPECT_TRUE(buddy_shown(teleporting))
      << "the buddy list editor does not show whole over the status window (play_endings_teleport_status.ppm)";
  EXPECT_TRUE(cover_shown(teleporting, beside))
      << "the camp profile editor outlives its camp (play_endings_teleport_status.ppm)";

  // The buddy list editor's CLOSE (at 12, 210 in it) takes the click over the status window.
  ASSERT_NO_FATAL_FAILURE(ClickAt(buddy.x + 12 + 21, buddy.y + 210 + 11));
  ASSERT_NO_FATAL_FAILURE(PointTo(kRestX, kRestY));
  const Picture closed = Keep("teleport_buddy_closed", ShootUntil([&](const Picture& p) { return cover_shown(p, buddy); }));
  EXPECT_TRUE(cover_shown(closed, buddy)) << "the status window does not show where the buddy list editor stood "
                                             "(play_endings_teleport_buddy_closed.ppm)";

  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  ASSERT_TRUE(PlayViewUp(Keep("teleport_arrived", ShootUntil(PlayViewUp)))) << "no play view\n" << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(camp.x + 250 + 21, camp.y + 138 + 11));
  EXPECT_EQ(world_.peer.NextOfType("manager", 87, 5000), "") << "the camp of the arrival renamed\n" << Log();
}

// While a teleport has no region and no player (its status window up, from the lock to the
// arrival), the comm panel's group menu shows over the status window as it opens, and none of its
// three editors opens from it: where the camp profile editor, the MDN window and the buddy list
// editor would stand, the status window's cover shows. After the arrival a click where the camp
// editor's OK would have stood sends no signature (151), the one the arrival's tree gave ann
// stays, and the menu opens the camp editor again, over the camp of the arrival.
TEST_F(PlayEndings, UnderXvfbDuringATeleportTheGroupMenuShowsAndOpensNoEditor) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const app_test::Art cover = app_test::Art::Read("teleportcover.bmp", 640, 360);
  ASSERT_NO_FATAL_FAILURE(Arrive());
  ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  auto cover_shown = [&](const Picture& p, const AREA& a) { return cover.ShownIn100(p, 0, 0, CoverPoints(a)) >= 95; };
  // The menu's fill down its left edge, over the comm panel.
  auto menu_shown = [](const Picture& p) { return Count(p, AREA{13, 300, 1, 180}, [](uint32_t c) { return Near(c, 0x4FA189); }) > 40; };
  for (const COMM_DIALOG& dialog : {kCampEditor, kMdnWindow, kBuddyEditor}) {
    SCOPED_TRACE(dialog.name);
    Picture opened;
    const Picture chosen = Keep(std::string("teleport_menu_") + dialog.name,
                                ChooseFromGroupMenu(dialog.row,
                                                    [&](const Picture& p) {
                                                      return !menu_shown(p) && cover_shown(p, dialog.frame);
                                                    },
                                                    &opened));
    Keep(std::string("teleport_menu_") + dialog.name + "_open", opened);
    EXPECT_TRUE(menu_shown(opened)) << "the menu took the clicks unseen (play_endings_teleport_menu_" << dialog.name
                                    << "_open.ppm)";
    EXPECT_TRUE(cover_shown(chosen, dialog.frame)) << dialog.name << " opened during the teleport\n" << Log();
  }
  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  ASSERT_TRUE(PlayViewUp(Keep("teleport_menu_arrived", ShootUntil(PlayViewUp)))) << "no play view\n" << Log();
  const AREA& camp = kCampEditor.frame;
  ASSERT_NO_FATAL_FAILURE(ClickAt(camp.x + 250 + 21, camp.y + 138 + 11));
  EXPECT_EQ(world_.peer.NextOfType("region2", 151, 5000), "") << "the signature wiped\n" << Log();
  ASSERT_NO_FATAL_FAILURE(OpenCommDialog(kCampEditor));
}

// The loading screen's line, right-aligned at its bottom (the splash's reddish text), and how far
// left its ink reaches: a longer text reaches further.
constexpr AREA kLoadingLine{0, 460, 640, 20};
int LoadingLineStart(const Picture& p) {
  for (int x = 0; x < kW; ++x)
    if (Count(p, AREA{x, kLoadingLine.y, 1, kLoadingLine.height}, [](uint32_t c) { return Near(c, 0xA05050, 24); }) > 0)
      return x;
  return kW;
}

// The manager closes its link while ann logs in (after her log-in, 2, before its answer): the
// connection-lost box shows, and the loading screen's line under it no longer says "Logging
// in..." (a longer text stands there, reaching further left); Return answers the box and the next
// click logs in again.
TEST_F(PlayEndings, UnderXvfbALinkLostWhileLoggingInLeavesNoLoggingInUnderTheBox) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
  ASSERT_NO_FATAL_FAILURE(StartClient(world_.LogInScript()));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_NO_FATAL_FAILURE(Focus());
  const Picture logging_in = Keep("login_logging_in", ShootUntil([](const Picture& p) { return LoadingLineStart(p) < kW; }));
  const int logging_in_start = LoadingLineStart(logging_in);
  ASSERT_LT(logging_in_start, kW) << "no \"Logging in...\" (play_endings_login_logging_in.ppm)";
  const int opened = CountInLog("Enter Options");
  ASSERT_TRUE(world_.peer.Close("manager"));
  ASSERT_TRUE(WaitForMore("Enter Options", opened, 30000)) << "no connection-lost box\n" << Log();
  const Picture lost = Keep("login_lost", ShootUntil([&](const Picture& p) { return LoadingLineStart(p) < logging_in_start - 40; }));
  EXPECT_LT(LoadingLineStart(lost), logging_in_start - 40)
      << "the line under the box still says \"Logging in...\" (play_endings_login_lost.ppm)";
  const int closed = CountInLog("Exit Options");
  for (int presses = 0; presses < 3 && CountInLog("Exit Options") == closed; ++presses) {
    Xdotool({"key", "Return"});
    WaitForMore("Exit Options", closed, 10000);
  }
  ASSERT_GT(CountInLog("Exit Options"), closed) << "Return left the box open\n" << Log();
  ASSERT_NO_FATAL_FAILURE(ClickAt(320, 240));
  ASSERT_NO_FATAL_FAILURE(LogIn());
}

// The mode panel's strip across the top of the view.
constexpr AREA kModePanelStrip{0, 0, 440, 30};

// The region server lets ann go; while the teleport's status window covers the view it opens a
// trade with bob (70): no trade window shows over the status window (its cover shows where the
// window's own offer would stand), and the trade ends at the server (72, one 32-bit 0) as at once.
// After the arrival in the second region no trade window shows, presses where its lock and CANCEL
// stood send nothing of a trade there (71, 72), and the jump key (held) makes her jump (54).
TEST_F(PlayEndings, UnderXvfbATradeOfferedDuringATeleportShowsNoWindowAndEndsAtTheServer) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const app_test::Art cover = app_test::Art::Read("teleportcover.bmp", 640, 360);
  auto cover_shown = [&](const Picture& p, const AREA& a) { return cover.ShownIn100(p, 0, 0, CoverPoints(a)) >= 95; };
  constexpr AREA kTradeOffer{274, 154, 163, 170};
  ASSERT_NO_FATAL_FAILURE(Arrive());
  auto& peer = world_.peer;
  ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  ASSERT_TRUE(cover_shown(Keep("trade_status", ShootUntil([&](const Picture& p) { return cover_shown(p, kTradeOffer); })),
                          kTradeOffer))
      << "no status window (play_endings_trade_status.ppm)";
  ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(world_.other)));
  EXPECT_EQ(peer.NextOfType("region", 72), std::string(WIRE(72).U32(0))) << "the trade stays open at the server\n"
                                                                       << Log();
  // Any window the 70 opened would have shown by now: the 72 went out as it was handled.
  const Picture offered = Keep("trade_offered", Shoot());
  EXPECT_FALSE(TradeShown(offered)) << "a trade window over the teleport (play_endings_trade_offered.ppm)";
  EXPECT_TRUE(cover_shown(offered, kTradeOffer)) << "play_endings_trade_offered.ppm";

  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  const Picture arrived = Keep("trade_arrived", ShootUntil(PlayViewUp));
  ASSERT_TRUE(PlayViewUp(arrived)) << "no play view\n" << Log();
  EXPECT_FALSE(TradeShown(arrived)) << "a trade window in the new region (play_endings_trade_arrived.ppm)";
  ASSERT_NO_FATAL_FAILURE(ExpectNoTradeButTheJump("region2"));
}

// The region server opens a trade with a player the client does not know (no object of that id in
// the region): the window shows, its lock sends nothing, and its CANCEL ends the trade (72) and
// closes it; the keys move ann again (the jump key, held, sends 54).
TEST_F(PlayEndings, UnderXvfbCancelEndsATradeWithAPartnerNotFound) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  ASSERT_NO_FATAL_FAILURE(Arrive());
  auto& peer = world_.peer;
  ASSERT_TRUE(peer.SendMessage("region", WIRE(70).Id(test_support::WIRE_ID{1, 77})));
  Picture shot = ShootUntil(TradeShown);
  ASSERT_TRUE(TradeShown(Keep("unknown_trade", shot))) << "no trade window (play_endings_unknown_trade.ppm)\n"
                                                        << Log();
  // Held until the window has taken its place (the slide in): the lock and CANCEL stand still.
  shot = ShootStill(shot, 180, 210, 100, 60);
  ASSERT_NO_FATAL_FAILURE(ClickAt(201, 232));
  std::string cancelled;
  const std::string before_cancel = [&] {
    std::string said;
    for (int tries = 0; tries < 3 && cancelled.empty(); ++tries) {
      ClickAt(211, 254);
      said += peer.TypesUntil("region", 72, cancelled, 10000);
    }
    return said;
  }();
  EXPECT_EQ(cancelled, std::string(WIRE(72))) << "CANCEL ended no trade\n" << Log();
  EXPECT_EQ(before_cancel.find('\x47'), std::string::npos) << "the lock of a trade without a partner was sent";
  shot = ShootUntil([](const Picture& p) { return !TradeShown(p) && PlayViewUp(p); });
  EXPECT_FALSE(TradeShown(Keep("unknown_trade_ended", shot))) << "the trade window stays "
                                                                 "(play_endings_unknown_trade_ended.ppm)";
  std::string jump;
  HoldJumpUntilSent("region", jump);
  EXPECT_EQ(jump, std::string(WIRE(54))) << "the keys stay held back\n" << Log();
}

// During the teleport ann presses the view keys (camp view, nerve center, world map, market,
// help, inventory, playfield): the teleport's status window stays, with no mode panel over it.
// After the arrival the pointer is as free as it was before: a move of the mouse to the right moves
// the pointer's cross there, where mouse look would put it back in the view's middle (the client
// fills the screen).
TEST_F(PlayEndings, UnderXvfbTheViewKeysShowNoModePanelDuringATeleportAndThePointerStaysFree) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  const app_test::Art cover = app_test::Art::Read("teleportcover.bmp", 640, 360);
  auto cover_shown = [&](const Picture& p, const AREA& a) { return cover.ShownIn100(p, 0, 0, CoverPoints(a)) >= 95; };
  ASSERT_NO_FATAL_FAILURE(Arrive());
  ASSERT_TRUE(world_.peer.SendMessage("region", world_.Release()));
  ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
  ASSERT_TRUE(cover_shown(ShootUntil([&](const Picture& p) { return cover_shown(p, kModePanelStrip); }), kModePanelStrip));
  for (const char* key : {"F3", "F4", "m", "b", "F1", "i", "F2", "F3"}) {
    SCOPED_TRACE(key);
    Xdotool({"key", key});
    // A panel shown would show within the wait; the cover shot last is the one compared.
    const Picture shot = ShootUntil([&](const Picture& p) { return !cover_shown(p, kModePanelStrip); },
                                    std::chrono::seconds(3));
    EXPECT_TRUE(cover_shown(Keep(std::string("key_") + key, shot), kModePanelStrip))
        << "a mode panel over the teleport (play_endings_key_" << key << ".ppm)";
  }
  ASSERT_NO_FATAL_FAILURE(ArriveInSecondRegion());
  ASSERT_TRUE(PlayViewUp(Keep("keys_arrived", ShootUntil(PlayViewUp)))) << "no play view\n" << Log();
  // The pointer's green cross around a point.
  auto cross_at = [](const Picture& p, int x, int y) {
    return Count(p, AREA{x - 10, y - 10, 21, 21}, [](uint32_t c) { return Near(c, 0x00FE00, 8); }) > 40;
  };
  ASSERT_NO_FATAL_FAILURE(PointTo(320, 240));
  ASSERT_TRUE(cross_at(Keep("keys_pointer", ShootUntil([&](const Picture& p) { return cross_at(p, 320, 240); })), 320,
                       240))
      << "no pointer in the view's middle (play_endings_keys_pointer.ppm)";
  Xdotool({"mousemove_relative", "--", "150", "0"});
  const Picture moved = Keep("keys_pointer_moved", ShootUntil([&](const Picture& p) { return cross_at(p, 470, 240); }));
  EXPECT_TRUE(cross_at(moved, 470, 240) && !cross_at(moved, 320, 240))
      << "the pointer stays in the view's middle: mouse look after the arrival (play_endings_keys_pointer_moved.ppm)";
}

}  // namespace play_endings

