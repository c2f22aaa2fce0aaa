// A whole game session with the real client under Xvfb, against the scripted world on the game's
// own data: the steps run in order, each checked on the wire (the exact bytes the client sends)
// and on the screen. Every step's screenshot is kept as a binary PPM in <build>/session_screens
// (step1.ppm, ...) and is compared with the step before; the client's log is kept beside them. A
// failure names the step that broke.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/client_game.h"
#include "peer/scripted_world.h"
#include "support/child_process.h"
#include "support/required_tool.h"
#include "support/shutdown_lines.h"
#include "support/wait_limit.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"


namespace {

namespace fs = std::filesystem;
using test_support::WIRE;

using app_test::kHeight;
using app_test::kWidth;

// A screenshot of the game window, as red, green, blue words, row by row.
using test_support::Differing;
using test_support::Near;
using test_support::Picture;

// The terrain is lit warm (its tiles brown and khaki): more red than blue, unlike the sky, the fog
// and the pages.
bool Ground(uint32_t c) { return static_cast<int>(c >> 16) > static_cast<int>(c & 0xFF) + 10; }
using app_test::Violet;

// The 3D view's rows below the markers' row and the pointer's corner, down to the panels' strip
// along the view's foot; the rows where the ground lies in front of the player, from the middle
// down to the strip.
constexpr int kViewTop = 24, kViewBottom = 332, kGroundRows = 130;
// The body of the game's panels and pages, of their buttons, the audio page's section bars; the
// markers' blue of another player's units.
constexpr uint32_t kPanelBody = 0x1E3A30, kButtonBody = 0x2C5444, kSectionBar = 0x375d92, kOthersMarker = 0x50A0FF;

int Count(const Picture& p, int x0, int y0, int width, int height, const std::function<bool(uint32_t)>& test) {
  int n = 0;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) n += test(p[static_cast<size_t>(y * kWidth + x)]);
  return n;
}
// The mean column of the violet pixels in the 3D view; -1 when there are none (or no screenshot).
double VioletColumn(const Picture& p) {
  if (p.size() != static_cast<size_t>(kWidth * kHeight)) return -1;
  double sum = 0;
  int n = 0;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (Violet(p[static_cast<size_t>(y * kWidth + x)])) sum += x, ++n;
  return n ? sum / n : -1;
}

class Session : public app_test::ClientGame {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeFolders("session_test_"));
    shots_ = fs::path(KORVAN_BINARY_DIR) / screens_;
    fs::remove_all(shots_);
    fs::create_directories(shots_);
  }

  // The client under the X server, with ../Korvan.tcl logging in to the world's manager.
  void StartClient() {
    Write(root_ / "Korvan.tcl", world_.LogInScript(more_lines_));
    StartClientProcess();
  }

  // With KORVAN_SESSION_SHOW=<seconds>, the session is played for a person to watch: the X server
  // is Xephyr, shown in a window on the current display, and each step stays on screen that long.
  static int ShowSeconds() {
    const char* show = std::getenv("KORVAN_SESSION_SHOW");
    return show ? std::atoi(show) : 0;
  }

  int Wait(int limit_ms = 20000) { return Ended(limit_ms); }

  static float WireFloat(const std::string& bytes, size_t at) { return test_support::WireFloat(bytes, at); }

  // Keeps the step's screenshot and checks that the screen changed since the step before.
  void Keep(int step, const Picture& p) { Keep("step" + std::to_string(step), p); }
  // The same for a screenshot of a step's part, kept as <name>.ppm.
  void Keep(const std::string& name, const Picture& p) {
    test_support::SavePpm(shots_ / (name + ".ppm"), p, kWidth, kHeight);
    if (!last_.empty()) {
      EXPECT_GT(Differing(last_, p), 1000) << "the screen did not change since the step before";
    }
    last_ = p;
  }
  // Keeps a further screenshot of the same step, which may look much like the one kept before.
  void Save(const std::string& name, const Picture& p) {
    test_support::SavePpm(shots_ / (name + ".ppm"), p, kWidth, kHeight);
  }

  // The session's steps, in order.
 public:
  // 1: start-up, the loading splash, the log-in to the manager, the latency probe and its report.
  void StartUpAndLogIn() {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    if (ShowSeconds() > 0) {
      const char* shown_on = std::getenv("DISPLAY");
      ASSERT_TRUE(x_.Start("640x480x24", "Xephyr"))
          << "Xephyr could not show its window on the display " << (shown_on ? shown_on : "(DISPLAY unset)")
          << ": no X server answers there";
    } else {
      ASSERT_TRUE(x_.Start("640x480x24", "Xvfb"));
    }
    ASSERT_NO_FATAL_FAILURE(StartClient());
    auto& peer = world_.peer;
    // The peer waits 10 s for a link; a loaded machine may take longer to start the client.
    bool linked = false;
    for (int tries = 0; tries < 4 && !linked; ++tries) linked = peer.Accept("manager");
    ASSERT_TRUE(linked) << Log();
    EXPECT_EQ(peer.Expect("manager"), world_.Hello());
    EXPECT_EQ(peer.Expect("manager"), world_.LogIn());
    ASSERT_TRUE(peer.SendMessage("manager", world_.Welcome()));
    const std::string report = peer.NextOfType("manager", 244);
    ASSERT_EQ(report.size(), world_.ReportHead().size() + 2) << "no latency report\n" << Log();
    EXPECT_EQ(report.substr(0, world_.ReportHead().size()), world_.ReportHead());
    EXPECT_GE(world_.probe.Received().size(), 5u) << "the probe server was pinged for its five samples";
    // The splash fills the window: no black and no 3D view yet.
    auto lit = [](uint32_t c) { return c != 0; };
    const Picture splash =
        ShootUntil([&](const Picture& p) { return Count(p, 0, 0, kWidth, kHeight, lit) > kWidth * kHeight / 2; });
    Keep(1, splash);
    EXPECT_GT(Count(splash, 0, 0, kWidth, kHeight, lit), kWidth * kHeight / 2) << "no loading splash";
    EXPECT_EQ(Count(splash, 0, 0, kWidth, 360, Violet), 0) << "no avatar before the arrival";
  }

  // 2: the hand-over to the region server and the arrival: terrain, bob (his violet suit), his
  // marker, the welcome line in the message window.
  // The manager hands the client over to the region server listening on `link` at `port`; the
  // region server sends its data tree; the client arrives and reports where the player stands,
  // and, on every arrival but the run's first, acknowledges the arrival, in either order.
  void HandOverAndArrive(const std::string& link, uint16_t port, const test_support::WIRE_ID& region,
                         const std::string& tree, bool acknowledged) {
    auto& peer = world_.peer;
    region_link_ = link;
    ASSERT_TRUE(peer.SendMessage("manager", world_.HandOver(port)));
    ASSERT_TRUE(peer.Accept(link)) << Log();
    EXPECT_EQ(peer.Expect(link), std::string(1, '\x05'));
    EXPECT_EQ(peer.Expect(link), std::string(WIRE().Id(world_.ticket)));
    ASSERT_TRUE(peer.SendMessage("manager", world_.RegionReady(region)));
    EXPECT_EQ(peer.Expect(link), world_.RegionLogIn()) << Log();
    ASSERT_TRUE(peer.SendMessage(link, tree));
    // The arrival loads the region's ground and enters the game-play screen first: on a loaded
    // machine that takes many seconds, so the first report is waited for as long as the session's
    // other first events.
    std::string ready, standing = peer.Expect(link, kArrivalMs);
    if (acknowledged) {
      ready = peer.Expect(link, kArrivalMs);
      if (ready.size() > standing.size()) std::swap(ready, standing);
      EXPECT_EQ(ready, std::string(WIRE(41))) << peer.last << Log();
    }
    ASSERT_EQ(standing.size(), 23u) << peer.last;
    EXPECT_EQ(standing.substr(0, 7), std::string(WIRE(4).Id(world_.player)));
  }

  void Arrive() {
    auto& peer = world_.peer;
    ASSERT_NO_FATAL_FAILURE(HandOverAndArrive("region", peer.region_port, world_.region, world_.Tree(), false));
    ASSERT_TRUE(WaitForLog("ARRIVED IN REGION ")) << Log();
    // The comm panel asks for the player's MDN members; the world map about the first quadrant.
    EXPECT_EQ(peer.Expect("manager", kArrivalMs), std::string(WIRE(145).Id(world_.player)));
    EXPECT_EQ(peer.Expect("manager"), std::string(WIRE(85).U32(2601)));
    EXPECT_EQ(peer.Expect("manager"), std::string(WIRE(88)));
    EXPECT_EQ(peer.Expect("manager"), std::string(WIRE(89).U16(2601).U16(2601)));

    // The pointer, which starts in the middle of the frame over bob, out of the way in the
    // corner (the window takes the mouse once it has the focus).
    ASSERT_NO_FATAL_FAILURE(Focus());
    ASSERT_NO_FATAL_FAILURE(PointerToCorner());
    // Bob's marker: the mark of another player's avatar (blue, 17 pixels in its picture) over the
    // view's top edge, straight above his figure.
    auto marker = [](uint32_t c) { return Near(c, kOthersMarker); };
    auto marker_column = [&](const Picture& p) {
      double sum = 0;
      int n = 0;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < kWidth; ++x)
          if (marker(p[static_cast<size_t>(y * kWidth + x)])) sum += x, ++n;
      return n ? sum / n : -1000.0;
    };
    auto welcome = [](uint32_t c) { return Near(c, 0x80b780); };
    auto arrived = [&](const Picture& p) {
      return Count(p, 0, 200, kWidth, kGroundRows, Ground) > kWidth * kGroundRows * 9 / 10 && Count(p, 0, 0, kWidth, 360, Violet) > 50 &&
             Count(p, 0, 0, kWidth, 20, marker) >= 12 && std::abs(marker_column(p) - VioletColumn(p)) < 40 &&
             Count(p, 134, 381, 310, 70, welcome) > 0;
    };
    const Picture p = ShootUntil(arrived);
    Keep(2, p);
    EXPECT_TRUE(arrived(p)) << "ground " << Count(p, 0, 200, kWidth, kGroundRows, Ground) << ", avatar "
                            << Count(p, 0, 0, kWidth, 360, Violet) << " at column " << VioletColumn(p) << ", marker "
                            << Count(p, 0, 0, kWidth, 20, marker) << " at column " << marker_column(p)
                            << ", welcome line " << Count(p, 134, 381, 310, 70, welcome) << "\n" << Log();
  }

  // 3: Up held moves ann forward and her motion reports reach the server; then the server moves
  // bob aside and he is seen to move.
  void Move() {
    auto& peer = world_.peer;
    const Window w = GameWindow();
    ASSERT_NE(w, 0u);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", std::to_string(w)}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", "Up"}));
    const std::string first = peer.NextOfType("region", 5);
    std::vector<std::string> reports{first};
    for (int i = 0; i < 3; ++i)
      if (std::string m = peer.NextOfType("region", 5); !m.empty()) reports.push_back(m);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"keyup", "Up"}));
    ASSERT_EQ(first.size(), 19u) << "no motion report while Up was held\n" << Log();
    const std::string& last = reports.back();
    ASSERT_EQ(last.size(), 19u);
    EXPECT_EQ(first.substr(0, 7), std::string(WIRE(5).Id(world_.player)));
    // Each report: x, y and heading.
    std::string path;
    for (const std::string& r : reports)
      path += " (" + std::to_string(WireFloat(r, 7)) + ", " + std::to_string(WireFloat(r, 11)) + ", heading " +
              std::to_string(WireFloat(r, 15)) + ")";
    // The heading is 0: ann walks along x from where she stood, at the origin (the ground's slope
    // may turn her path a little). Her path is measured from there, not from the first report: a
    // loaded machine's long frames may carry her up to bob before it, and she then slides along him.
    const float dx = WireFloat(last, 7), dy = WireFloat(last, 11);
    EXPECT_GT(dx, 0.0f) << "x grows while Up is held:" << path;
    EXPECT_LT(std::abs(dy), dx) << "ann walks along her heading:" << path;
    const std::string rest = peer.NextOfType("region", 4, test_support::kComeToRestLimitMs);
    ASSERT_EQ(rest.size(), 23u) << "no report of the place where ann stopped\n" << Log();
    const float x = WireFloat(rest, 7);
    ASSERT_LT(x, test_support::ScriptedWorld::kOtherAhead - 200) << "ann walked up to bob";

    // Bob in view before he moves, then stepping aside: his figure moves across the screen.
    const Picture before = ShootUntil([](const Picture& p) { return VioletColumn(p) >= 0; });
    const double column = VioletColumn(before);
    if (column < 0) test_support::SavePpm(shots_ / "step3_no_bob.ppm", before, kWidth, kHeight);
    ASSERT_GE(column, 0) << "bob is not in view (the screen in " << shots_ / "step3_no_bob.ppm" << ")\n" << Log();
    ASSERT_TRUE(peer.SendMessage("region", world_.MoveOther(test_support::ScriptedWorld::kOtherAhead, 250)));
    const Picture after = ShootUntil([&](const Picture& p) {
      const double c = VioletColumn(p);
      return c >= 0 && std::abs(c - column) > 40;
    });
    Keep(3, after);
    EXPECT_GT(std::abs(VioletColumn(after) - column), 40) << "bob was not seen to move (column " << column << " then "
                                                           << VioletColumn(after) << ")";
  }

  // Whether the message window (at 134, 381, 310 by 70) shows the colour.
  static bool InMessages(const Picture& p, uint32_t colour) {
    return Count(p, 134, 381, 310, 70, [colour](uint32_t c) { return Near(c, colour); }) > 0;
  }
  static std::string Hex(const std::string& bytes) {
    std::string out;
    char cell[4];
    for (unsigned char c : bytes) {
      std::snprintf(cell, sizeof cell, "%02x ", c);
      out += cell;
    }
    return out;
  }
  // Waits for the message on the link, skipping others (motion reports come between); what came
  // instead is added to `heard`.
  bool Receive(const std::string& link, const std::string& wanted, std::string& heard, int first_ms = 2000) {
    for (std::string m = world_.peer.Expect(link, first_ms); !m.empty(); m = world_.peer.Expect(link, 500)) {
      if (m == wanted) return true;
      heard += link + ": " + Hex(m) + "\n";
    }
    return false;
  }
  // Presses the key (up to three times, a loaded machine may miss one) until the screen no longer
  // shows what `shown` sees; answers whether it went.
  bool PressUntilGone(const char* key, const std::function<bool(const Picture&)>& shown) {
    Picture p;
    for (int tries = 0; tries < 3 && (p.empty() || shown(p)); ++tries) {
      Xdotool({"key", key});
      p = ShootUntil([&](const Picture& shot) { return !shown(shot); }, std::chrono::seconds(6));
    }
    return !p.empty() && !shown(p);
  }

  // 4: Return opens the comm panel's input line, the typed line and Return send it: the region
  // server gets the camp part, the manager the part for bob; bob's reply shows in his colour.
  void Chat() {
    ASSERT_NO_FATAL_FAILURE(Focus());
    const std::string text = "hi bob</i></b>";
    std::string heard;
    bool camp = false;
    for (int tries = 0; tries < 5 && !camp; ++tries) {
      ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
      ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "30", "hi bob"}));
      ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
      camp = Receive("region", world_.ChatToCamp(text), heard);
      // Escape gives the keys back (when a missed Return left the line open), so that the next
      // try's Return opens the line again.
      if (!camp) {
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
      }
    }
    // Return has closed the input line: the keys are the game's again.
    EXPECT_TRUE(camp) << "expected on the region link: " << Hex(world_.ChatToCamp(text)) << "\n" << heard;
    EXPECT_TRUE(Receive("manager", world_.ChatToOthers(text), heard))
        << "expected on the manager link: " << Hex(world_.ChatToOthers(text)) << "\n" << heard;
    ASSERT_TRUE(world_.peer.SendMessage("region", world_.ChatReply("hello ann")));
    const Picture p = ShootUntil([](const Picture& shot) { return InMessages(shot, 0x2d6b85); });
    Keep(4, p);
    EXPECT_TRUE(InMessages(p, 0x2d6b85)) << "no reply in the message window\n" << Log();
  }

  // 5: the server's pick-up of the transium by ann shows in the message window and its drop puts
  // the transium back; the hall the server places ahead of ann builds up in view; the rover keys
  // select ann's rover and send its hold-position order.
  void ItemsBuildingAndRover() {
    auto& peer = world_.peer;
    ASSERT_TRUE(peer.SendMessage("region", world_.PickUp()));
    const Picture picked = ShootUntil([](const Picture& p) { return InMessages(p, 0xef8f4f); });
    EXPECT_TRUE(InMessages(picked, 0xef8f4f)) << "no pick-up line in the message window\n" << Log();
    ASSERT_TRUE(peer.SendMessage("region", world_.Drop()));

    // The buildings' deep green walls.
    auto green = [](uint32_t c) {
      const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      return g > 30 && g > 2 * r && g > 2 * b;
    };
    EXPECT_EQ(Count(last_, 0, kViewTop, kWidth, kViewBottom - kViewTop, green), 0) << "the hall stands before it is placed";
    ASSERT_TRUE(peer.SendMessage("region", world_.PlaceHall()));
    EXPECT_TRUE(WaitForLog("building is constructed!")) << Log();

    ASSERT_NO_FATAL_FAILURE(Focus());
    std::string heard;
    bool ordered = false;
    for (int tries = 0; tries < 5 && !ordered; ++tries) {
      ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "ctrl+u"}));
      ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "ctrl+h"}));
      ordered = Receive("region", world_.HoldPosition(), heard);
    }
    EXPECT_TRUE(ordered) << "no hold-position order for the rover\n" << heard << Log();

    const Picture p = ShootUntil([&](const Picture& shot) { return Count(shot, 0, kViewTop, kWidth, kViewBottom - kViewTop, green) > 200; });
    Keep(5, p);
    EXPECT_GT(Count(p, 0, kViewTop, kWidth, kViewBottom - kViewTop, green), 200) << "the hall is not in view\n" << Log();
  }

  // 6: the server pulls ann's trigger: her weapon fires, the client reports the trigger and the
  // shot; the server releases it. A hit shows its effect in front of the camera and the vital
  // signs warning in the message window.
  void ShotAndHit() {
    auto& peer = world_.peer;
    ASSERT_TRUE(peer.SendMessage("region", world_.PullTrigger()));
    EXPECT_EQ(peer.NextOfType("region", 129), world_.PullTrigger()) << Log();
    const std::string shot = peer.NextOfType("region", 7);
    ASSERT_EQ(shot.size(), 25u) << Log();
    // The shot names ann, then what it is aimed at: bob (as the client knows him, a ghost) when
    // he stands in her line of fire, else ann herself (a shot at nothing).
    EXPECT_EQ(shot.substr(0, 7), std::string(WIRE(7).Id(world_.player)));
    const std::string target = shot.substr(7, 6);
    EXPECT_TRUE(target == std::string(WIRE().Id(world_.player)) || target == std::string(WIRE().Id(world_.ghost)))
        << Hex(shot);
    ASSERT_TRUE(peer.SendMessage("region", world_.ReleaseTrigger()));
    EXPECT_EQ(peer.NextOfType("region", 22), world_.ReleaseTrigger()) << Log();

    auto red = [](uint32_t c) { return (c >> 16) > 120 && ((c >> 8) & 0xFF) < 50 && (c & 0xFF) < 50; };
    const int red_before = Count(last_, 0, 0, kWidth, 360, red);
    ASSERT_TRUE(peer.SendMessage("region", world_.Hit()));
    // The warning line stays in the message window; the splash lives three seconds of wall clock
    // from the first frame that draws it, and a loaded machine's frames come seconds apart, so
    // the two need not share a screenshot: each is looked for in every shot until both were seen,
    // and the shot that held the splash is kept.
    bool warned = false;
    Picture splash;
    const Picture last = ShootUntil([&](const Picture& p) {
      warned = warned || InMessages(p, 0xffff00);
      if (splash.empty() && Count(p, 0, 0, kWidth, 360, red) > red_before + 500) splash = p;
      return warned && !splash.empty();
    });
    Keep(6, splash.empty() ? last : splash);
    EXPECT_TRUE(warned) << "no vital signs warning\n" << Log();
    EXPECT_FALSE(splash.empty()) << "no hit effect in view (" << Count(last, 0, 0, kWidth, 360, red) << " red pixels, "
                                 << red_before << " before)\n" << Log();
  }

  // 7: Escape opens the options window; on its audio page the effects slider is lowered and
  // Accept writes the lowered volume to the user's audio settings. The world map opens with its
  // key and shows the ownership the manager sent; the help key opens the help page.
  void OptionsMapAndHelp() {
    auto& peer = world_.peer;
    const Window w = GameWindow();
    ASSERT_NE(w, 0u);
    ASSERT_NO_FATAL_FAILURE(Focus());
    for (int pressed = 0; pressed < 3 && CountInLog("Enter Options") == 0; ++pressed) {
      const int seen = CountInLog("ESCAPE KEY PRESSED");
      ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
      ASSERT_TRUE(WaitForMore("ESCAPE KEY PRESSED", seen)) << Log();
    }
    ASSERT_TRUE(WaitForLog("Enter Options", 2000)) << Log();
    // The main page stands in the middle of the screen: the panels' body green and its buttons'
    // lighter green.
    auto main_page = [](const Picture& p) {
      return Count(p, 229, 111, 140, 111, [](uint32_t c) { return Near(c, kPanelBody); }) > 140 * 111 / 3 &&
             Count(p, 229, 111, 140, 111, [](uint32_t c) { return Near(c, kButtonBody); }) > 140 * 111 / 5;
    };
    const Picture options = ShootUntil(main_page);
    Keep(7, options);
    EXPECT_TRUE(main_page(options)) << "the options window's main page is not on screen\n" << Log();
    // Shift-Tab twice: from Log Out to Audio; Return opens the audio page.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "shift+Tab"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "shift+Tab"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
    // The audio page (at 95, 20) shows its sections' blue bars.
    auto audio_page = [](const Picture& p) {
      return Count(p, 95 + 30, 20 + 76, 300, 11, [](uint32_t c) { return Near(c, kSectionBar); }) > 1000;
    };
    ASSERT_TRUE(audio_page(ShootUntil(audio_page))) << "no audio page\n" << Log();
    // The Sound Effects slider's track spans 200 to 400 across at 111 down: the pointer into the
    // corner first, then to its left end.
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", "-1000", "-1000"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", "215", "115"}));
    int value = 100;
    for (int clicks = 0; clicks < 10 && value > 50; ++clicks) {
      const int seen = CountInLog("Got ScrollValue: ");
      ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "1"}));
      ASSERT_TRUE(WaitForMore("Got ScrollValue: ", seen)) << "the slider did not move\n" << Log();
      const std::string log = Log();
      value = std::atoi(log.c_str() + log.rfind("Got ScrollValue: ") + 17);
    }
    ASSERT_LE(value, 50) << Log();
    // Shift-Tab four times from no focus: the Video, Audio and Controls tabs, then Accept.
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "shift+Tab"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
    const fs::path settings = root_ / "audiouser.tcl";
    for (int waited = 0; waited < 10000 && !fs::exists(settings); waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(settings)) << "Accept did not save\n" << Log();
    EXPECT_NE(Read(settings).find("\t{ sound_volume\t" + std::to_string(value) + " }\n"), std::string::npos)
        << Read(settings);
    if (CountInLog("Exit Options") == 0) {
      ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    }
    ASSERT_TRUE(WaitForLog("Exit Options")) << Log();

    // The world map: the manager's answers to the requests of the arrival, then its key; the
    // quadrant level's ownership rows stand in the panel right of the view.
    for (const std::string& answer : world_.WorldMap()) ASSERT_TRUE(peer.SendMessage("manager", answer));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", "-1000", "-1000"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousemove_relative", "--", "200", "200"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
    auto ownership = [](const Picture& p) {
      return Count(p, 447 + 11, 146, 60, 10, [](uint32_t c) { return Near(c, 0x7BC87B); }) > 0;
    };
    const Picture map = ShootUntil(ownership);
    Keep("step7_map", map);
    EXPECT_TRUE(ownership(map)) << "no ownership rows in the world map panel\n" << Log();

    // Escape closes the map; the help key opens the help page: its dark blue background over
    // the view, its light text and blue links.
    EXPECT_TRUE(PressUntilGone("Escape", ownership)) << "the world map did not close\n" << Log();
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "F1"}));
    auto page = [](const Picture& p) {
      return Count(p, 0, 0, 438, 360, [](uint32_t c) { return Near(c, 0x101820); }) > 438 * 360 * 3 / 4 &&
             Count(p, 0, 0, 438, 360, [](uint32_t c) { return Near(c, 0xd0d8e0); }) > 50 &&
             Count(p, 0, 0, 438, 360, [](uint32_t c) { return Near(c, 0x80c0ff); }) > 20;
    };
    const Picture help = ShootUntil(page);
    Keep("step7_help", help);
    EXPECT_TRUE(page(help)) << "no help page\n" << Log();
    // Escape returns to the playfield: the page leaves the view.
    EXPECT_TRUE(PressUntilGone("Escape", page)) << "the help page did not close\n" << Log();
  }

  // 8: a camp claim's answer asks for a channel to the second region; the first region server
  // lets the player go and the manager hands the client over to the second region server, where
  // ann arrives alone: bob is no longer in view.
  void Teleport() {
    auto& peer = world_.peer;
    const Picture before = Shoot();
    ASSERT_TRUE(peer.SendMessage("manager", world_.ClaimAnswer()));
    EXPECT_EQ(peer.NextOfType("region", 30), world_.ChannelRequest()) << peer.last << Log();
    ASSERT_TRUE(peer.SendMessage("region", world_.Release()));
    ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
    const uint16_t port = peer.Listen("region2");
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(HandOverAndArrive("region2", port, world_.second_region, world_.SecondTree(), true));
    const std::string arrived = "ARRIVED IN REGION ID(region:" + std::to_string((uint64_t{1} << 32) + 300) + ")";
    ASSERT_TRUE(WaitForLog(arrived)) << Log();
    // The second region's terrain was made (without it the view would keep what the first
    // region left in the frame). Bob stayed in the first region: his figure leaves the view; the
    // second region's ground fills the lower part of the view.
    EXPECT_EQ(Log().find("Couldn't generate Terrain model!"), std::string::npos) << Log();
    // The view is the second region's: its ground lies elsewhere than the first region's.
    auto moved = [&](const Picture& p) {
      int n = 0;
      for (size_t i = 0; i < static_cast<size_t>(kWidth * 340) && i < before.size() && i < p.size(); ++i)
        n += !Near(before[i], p[i]);
      return n;
    };
    auto there = [&](const Picture& p) {
      return Count(p, 0, 0, kWidth, 360, Violet) == 0 && Count(p, 0, 200, kWidth, kGroundRows, Ground) > kWidth * kGroundRows * 9 / 10 &&
             moved(p) > kWidth * 340 / 4;
    };
    const Picture p = ShootUntil(there);
    Keep(8, p);
    EXPECT_TRUE(there(p)) << "bob " << Count(p, 0, 0, kWidth, 360, Violet) << ", ground "
                          << Count(p, 0, 200, kWidth, kGroundRows, Ground) << ", changed in the view " << moved(p) << "\n"
                          << Log();
  }

  // 9: the window's close ends the session: the client leaves the region on the manager link,
  // closes both links and goes through its orderly shutdown.
  void LogOutAndShutDown() {
    auto& peer = world_.peer;
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    ASSERT_TRUE(x_.CloseWindow("Korvan: "));
    EXPECT_EQ(peer.NextOfType("manager", 10), world_.LogOut()) << Log();
    EXPECT_EQ(peer.Expect("manager"), "");
    EXPECT_EQ(peer.last, "EOF manager");
    // Whatever ann still reported, the region link ends.
    std::string last;
    for (int i = 0; i < 20 && !(last = peer.Expect(region_link_)).empty();) ++i;
    EXPECT_EQ(peer.last, "EOF " + region_link_);
    EXPECT_EQ(Wait(), 0) << Read(root_ / "output.txt");
    const std::string log = Log();
    size_t at = 0;
    for (const std::string& text : test_support::CleanExitLines()) {
      at = log.find(text, at);
      ASSERT_NE(at, std::string::npos) << "missing in order: " << text << "\n" << log;
    }
    // The game's own data held everything the session asked for: no picture, model, texture, tile
    // set, template, animation, collision box, sound or script was missing.
    Write(shots_ / "Korvan.log", log);
    for (const char* missing :
         {"Can't find texture", "TERRAIN: No", "Couldn't generate Terrain model", "Error reading first person mesh",
          "Error constructing animation", "No animations loaded", "Couldn't find sample", "Varnel could not load file",
          "Could not load audio properties", "error loading collision data", "MISSING IN prototype.tcl",
          "missing in prototype.tcl", "NewActor failed", "Unable to load asset", "ReadBmpImage - Failed to load",
          "UI SCRIPT FAILED", "SUPPORTLIST SCRIPT FAILED", "Error opening file"})
      EXPECT_EQ(log.find(missing), std::string::npos) << "the log says: " << missing;
  }


  // Plays the steps in order; a failing step ends the session with its name. Each step stays on
  // screen for the watching person's seconds.
  void Play(const std::vector<std::pair<std::string, std::function<void()>>>& steps) {
    for (const auto& [name, step] : steps) {
      {
        SCOPED_TRACE(name);
        step();
      }
      ASSERT_FALSE(HasFailure()) << "the session broke at " << name << "; screenshots in " << shots_;
      std::this_thread::sleep_for(std::chrono::seconds(ShowSeconds()));
    }
  }

 protected:
  // How long the client may take from the region's data tree to its first reports.
  static constexpr int kArrivalMs = 60000;
  // The screenshots' folder below the build folder, and lines the log-in script adds.
  std::string screens_ = "session_screens";
  std::string more_lines_;
  test_support::ScriptedWorld world_;
  fs::path shots_;
  Picture last_;
  std::string region_link_ = "region";
};

TEST_F(Session, UnderXvfbTheClientPlaysASessionInTheScriptedWorld) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  if (ShowSeconds() > 0) {
    ASSERT_TRUE(test_support::InPath("Xephyr")) << "showing the session needs Xephyr";
  }
  Play({
      {"step 1 (start-up, splash, log-in, latency probe)", [this] { StartUpAndLogIn(); }},
      {"step 2 (hand-over and arrival)", [this] { Arrive(); }},
      {"step 3 (the player moves, the other player moves)", [this] { Move(); }},
      {"step 4 (a chat line out, the reply shown)", [this] { Chat(); }},
      {"step 5 (an item picked up and dropped, a building placed, a rover order)", [this] { ItemsBuildingAndRover(); }},
      {"step 6 (a shot, a hit and its effect)", [this] { ShotAndHit(); }},
      {"step 7 (options and effects volume, world map, help page)", [this] { OptionsMapAndHelp(); }},
      {"step 8 (teleport to the second region server)", [this] { Teleport(); }},
      {"step 9 (log-out and orderly shutdown)", [this] { LogOutAndShutDown(); }},
  });
}

// The same world under the renderer that draws the sky and the see-through effects:
// the arrival shows the ground, the sky over it and bob; the factory hall builds up in its column of
// light; the hit's splash shows; the second region's open ground lies under the sky. The
// screenshots stay in <build>/session_screens_hardware.
class HardwareSession : public Session {
 protected:
  void SetUp() override {
    screens_ = "session_screens_hardware";
    // The construction's column of light is an effect on the wall clock: it lives two seconds
    // and starts as a thin line that widens over them, while the building rises for six seconds
    // of game time, which a frame advances by at most one. A loaded machine's frames come more
    // than two seconds apart, so the light would end before a frame showed it. Here it lives as
    // long as the building rises (its completion takes it down), and so shows in that many frames.
    // The sparks it emits go on for eight seconds (they outlive the column, so not longer: their
    // yellow would pass for the explosion's fire later). Its own picture is the ring alone here,
    // so that the sparks' yellow comes from the sparks.
    more_lines_ =
        "  kv_add_property_set video_user_settings {{level high} {hardware_on true} {start_in_main_device true} "
        "{full_screen_width 640} {full_screen_height 480} {display_device 1000}}\n"
        "  kv_add_property_set build_fx {{lifetime 600} {pics fx_ring_t_.bmp}}\n"
        "  kv_add_property_set build_beam_fx {{lifetime 600}}\n"
        "  kv_add_property_set build_sparks_fx {{lifetime 8}}\n"
        // The explosion's flames and smoke are on the wall clock too: they rise from the ground
        // of the building blown up for a second and three, which frames seconds apart could miss.
        // Here they go on for eight, and each frame shows the flames and puffs newly emitted.
        "  kv_add_property_set boom_flames_fx {{lifetime 8}}\n"
        "  kv_add_property_set boom_smoke_fx {{lifetime 8}}\n";
    Session::SetUp();
  }

 public:
  // The hall placed ahead of ann builds up inside a column of light (cyan, bright), which its
  // completion takes down.
  void Construction() {
    auto glow = [](uint32_t c) {
      const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      return b > 200 && g > 150 && r < 170;
    };
    const int before = Count(last_, 0, 0, kWidth, 360, glow);
    auto lit = [&](const Picture& shot) { return Count(shot, 0, 0, kWidth, 360, glow) > before + 50; };
    ASSERT_TRUE(world_.peer.SendMessage("region", world_.PlaceHall()));
    const Picture p = ShootUntil(lit);
    Keep("construction", p);
    EXPECT_TRUE(lit(p)) << "no construction effect (" << Count(p, 0, 0, kWidth, 360, glow) << " glowing pixels, "
                        << before << " before)\n" << Log();
    // Sparks (yellow to orange) rise over the footprint while it builds up.
    auto spark = [](uint32_t c) {
      const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      return r > 220 && g > 100 && b < 150 && r - b > 100;
    };
    const int unlit = Count(last_, 0, 0, kWidth, 360, spark);
    auto sparks = [&](const Picture& shot) { return Count(shot, 0, 0, kWidth, 360, spark) > unlit + 20; };
    const Picture sparkling = ShootUntil(sparks);
    Keep("construction_sparks", sparkling);
    EXPECT_TRUE(sparks(sparkling)) << "no sparks over the building site (" << Count(sparkling, 0, 0, kWidth, 360, spark)
                                   << " spark pixels, " << unlit << " before)\n" << Log();
    EXPECT_EQ(CountInLog("building is constructed!"), 0) << "the light was caught only after the construction";
    EXPECT_TRUE(WaitForLog("building is constructed!")) << Log();
    const Picture built = ShootUntil([&](const Picture& shot) { return !lit(shot); });
    Keep("constructed", built);
    EXPECT_FALSE(lit(built)) << "the column of light stayed after the construction\n" << Log();
  }

  // The server reports the hall destroyed: the explosion is made where it stood, and the old
  // model goes half a second later, as the prototype says (the building holds it no longer). The
  // fire (yellow to deep orange) bursts up and the smoke (grey) rises where the hall stood, then
  // both die away. Every effect of the game's own explosion is made: the effect limit is never
  // reached.
  void Explosion() {
    // The hall stands on the left of the view, green once built.
    auto hall = [](uint32_t c) {
      const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      return g > r + 20 && g > b + 20;
    };
    auto fire = [](uint32_t c) {
      const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      return r >= 230 && g >= 60 && b <= 110 && r - b >= 150;
    };
    auto smoke = [](uint32_t c) {
      const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      return std::abs(r - g) < 16 && std::abs(g - b) < 16 && r >= 70 && r <= 190;
    };
    // Where the hall stands and the explosion rises: below the sky, left of bob.
    auto site = [](const Picture& p, const std::function<bool(uint32_t)>& test) { return Count(p, 0, 60, 260, 220, test); };
    const Picture built = ShootUntil([&](const Picture& shot) { return Count(shot, 0, 80, 250, 180, hall) > 500; });
    const int standing = Count(built, 0, 80, 250, 180, hall);
    ASSERT_GT(standing, 500) << "the hall is not in view\n" << Log();
    const int fire_before = site(built, fire), smoke_before = site(built, smoke);
    ASSERT_TRUE(world_.peer.SendMessage("region", WIRE(6).U8(0).Id(world_.hall)));
    ASSERT_TRUE(WaitForLog("reporting: i have been destroyed!")) << Log();
    // Fire and smoke are looked for in every shot until both were seen; the shot with the fire is kept.
    Picture burning, smoking;
    const Picture last = ShootUntil([&](const Picture& shot) {
      if (burning.empty() && site(shot, fire) > fire_before + 300) burning = shot;
      if (smoking.empty() && site(shot, smoke) > smoke_before + 300) smoking = shot;
      return !burning.empty() && !smoking.empty();
    });
    Keep("explosion", burning.empty() ? last : burning);
    if (!smoking.empty()) Save("explosion_smoke", smoking);
    EXPECT_FALSE(burning.empty()) << "no fire where the hall stood (" << site(last, fire) << " fire pixels, "
                                  << fire_before << " before)\n" << Log();
    EXPECT_FALSE(smoking.empty()) << "no smoke where the hall stood (" << site(last, smoke) << " smoke pixels, "
                                  << smoke_before << " before)\n" << Log();
    const Picture p = ShootUntil([&](const Picture& shot) { return Count(shot, 0, 80, 250, 180, hall) < 50; });
    Save("exploded", p);
    EXPECT_LT(Count(p, 0, 80, 250, 180, hall), 50) << "the old model stayed (" << standing << " hall pixels before)\n"
                                                         << Log();
    // The explosion dies away: no fire and no smoke are left where the hall stood.
    const Picture after = ShootUntil([&](const Picture& shot) {
      return site(shot, fire) < fire_before + 30 && site(shot, smoke) < smoke_before + 30;
    });
    Save("burnt_out", after);
    EXPECT_LT(site(after, fire), fire_before + 30) << "the fire burns on\n" << Log();
    EXPECT_LT(site(after, smoke), smoke_before + 30) << "the smoke stays\n" << Log();
    EXPECT_EQ(CountInLog("Effect limit"), 0) << Log();
  }
};

TEST_F(HardwareSession, UnderXvfbTheWorldShowsItsSkyAndEffects) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  Play({
      {"start-up and log-in", [this] { StartUpAndLogIn(); }},
      {"arrival", [this] { Arrive(); }},
      {"a building placed", [this] { Construction(); }},
      {"the building blown up", [this] { Explosion(); }},
      {"a shot and a hit", [this] { ShotAndHit(); }},
      {"the second region", [this] { Teleport(); }},
      {"log-out", [this] { LogOutAndShutDown(); }},
  });
}

}  // namespace
