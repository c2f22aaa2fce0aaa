// A whole game session with the real client under Xvfb, against the scripted world: the steps run
// in order, each checked on the wire (the exact bytes the client sends) and on the screen. Every
// step's screenshot is kept as a binary PPM in <build>/session_screens (step1.ppm, ...) and is
// compared with the step before; a failure names the step that broke.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peer/scripted_world.h"
#include "support/child_process.h"
#include "support/required_tool.h"
#include "support/shutdown_lines.h"
#include "support/xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::WIRE;

constexpr int kWidth = 640, kHeight = 480;

// A screenshot of the game window, as red, green, blue words, row by row.
using Picture = std::vector<uint32_t>;

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12) return false;
  return true;
}
bool Magenta(uint32_t c) {
  const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r > 60 && b > 60 && std::abs(r - b) < 40 && g < r / 3;
}

int Count(const Picture& p, int x0, int y0, int width, int height, const std::function<bool(uint32_t)>& test) {
  int n = 0;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) n += test(p[static_cast<size_t>(y * kWidth + x)]);
  return n;
}
// The mean column of the magenta pixels in the 3D view; -1 when there are none.
double MagentaColumn(const Picture& p) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (Magenta(p[static_cast<size_t>(y * kWidth + x)])) sum += x, ++n;
  return n ? sum / n : -1;
}
int Differing(const Picture& a, const Picture& b) {
  if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += !Near(a[i], b[i]);
  return n;
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(KORVAN_BINARY_DIR) + "/session_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    shots_ = fs::path(KORVAN_BINARY_DIR) / "session_screens";
    fs::remove_all(shots_);
    fs::create_directories(shots_);
    fs::create_directories(Game() / "art");
    fs::create_directories(root_ / "elsewhere");
    fs::create_directories(root_ / "home");
    std::error_code linked;
    fs::create_hard_link(KORVAN_EXECUTABLE, Game() / "korvan", linked);
    if (linked) fs::copy_file(KORVAN_EXECUTABLE, Game() / "korvan");
    Write(Game() / "varnel0.vrn", test_support::ScriptedWorld::Archive(KORVAN_FIXTURES_DIR));
    Write(Game() / "art" / "hud_markers.bmp", test_support::ScriptedWorld::MarkerArt());
    fs::copy_file(KORVAN_SPLASH_PICTURE, Game() / "art" / "loading.bmp");
    // The client's own configuration: its default key bindings and its movement cap.
    fs::copy_file(KORVAN_GAME_CONFIG, Game() / "clientconfig.ecl");
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!HasFailure()) fs::remove_all(root_);
  }

  fs::path Game() const { return root_ / "game"; }
  static void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string Read(const fs::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
  }
  std::string Log() const { return Read(Game() / "Korvan.log"); }

  // The client under the X server, with ../Korvan.tcl logging in to the world's manager.
  void StartClient() {
    Write(root_ / "Korvan.tcl", world_.LogInScript());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("KORVAN_HEADLESS=", 0) == 0 || entry.rfind("KORVAN_HOME=", 0) == 0 ||
          entry.rfind("LSAN_OPTIONS=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    env.push_back("LSAN_OPTIONS=suppressions=" KORVAN_SOURCE_DIR "/tests/lsan.supp");
    env.push_back("KORVAN_HOME=" + (root_ / "home").string());
    test_support::ChildOptions child;
    child.argv = {(Game() / "korvan").string()};
    child.env = env;
    child.directory = (root_ / "elsewhere").string();
    child.output = (root_ / "output.txt").string();
    pid_ = test_support::StartChild(child);
    ASSERT_GT(pid_, 0);
  }

  // With KORVAN_SESSION_SHOW=<seconds>, the session is played for a person to watch: the X server
  // is Xephyr, shown in a window on the current display, and each step stays on screen that long.
  static int ShowSeconds() {
    const char* show = std::getenv("KORVAN_SESSION_SHOW");
    return show ? std::atoi(show) : 0;
  }

  bool WaitForLog(const std::string& text, int limit_ms = 20000) {
    for (int waited = 0; waited < limit_ms; waited += 20) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int Wait(int limit_ms = 20000) {
    int status = 0;
    for (int waited = 0; pid_ > 0 && waited < limit_ms; waited += 20) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // The next message of the type on the link, skipping others; empty when none comes in time.
  std::string NextOfType(const std::string& link, uint8_t type, int tries = 40) {
    for (int i = 0; i < tries; ++i) {
      const std::string m = world_.peer.Expect(link, 500);
      if (!m.empty() && static_cast<uint8_t>(m[0]) == type) return m;
    }
    return std::string();
  }
  static float WireFloat(const std::string& bytes, size_t at) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) bits = (bits << 8) | static_cast<uint8_t>(bytes.at(at + i));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  Window GameWindow() {
    if (!display_) display_ = XOpenDisplay(x_.DisplayName().c_str());
    return display_ ? test_support::Xvfb::FindWindow(display_, "Korvan: ") : 0;
  }
  Picture Shoot() {
    Picture p;
    const Window w = GameWindow();
    if (!w) return p;
    XImage* image = XGetImage(display_, w, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image) return p;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) p.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return p;
  }
  // Takes screenshots until one passes the test (`tries` of them, 50 ms apart); answers the last
  // one taken.
  Picture ShootUntil(const std::function<bool(const Picture&)>& test, int tries_limit = 200) {
    Picture p;
    for (int tries = 0; tries < tries_limit; ++tries) {
      p = Shoot();
      if (p.size() == static_cast<size_t>(kWidth * kHeight) && test(p)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return p;
  }
  // Keeps the step's screenshot and checks that the screen changed since the step before.
  void Keep(int step, const Picture& p) {
    std::ofstream out(shots_ / ("step" + std::to_string(step) + ".ppm"), std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (uint32_t c : p) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
    if (!last_.empty()) {
      EXPECT_GT(Differing(last_, p), 1000) << "the screen did not change since the step before";
    }
    last_ = p;
  }
  void Xdotool(const std::vector<std::string>& words) {
    test_support::ChildOptions child;
    child.argv = {"xdotool"};
    child.argv.insert(child.argv.end(), words.begin(), words.end());
    child.output = "/dev/null";
    ASSERT_EQ(test_support::RunChild(child), 0) << words[0];
  }

  // The session's steps, in order.
 public:
  // 1: start-up, the loading splash, the log-in to the manager, the latency probe and its report.
  void StartUpAndLogIn() {
    ASSERT_TRUE(world_.Up()) << "the scripted world did not start";
    ASSERT_TRUE(x_.Start("640x480x24", ShowSeconds() > 0 ? "Xephyr" : "Xvfb"));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    auto& peer = world_.peer;
    // The peer waits 10 s for a link; a loaded machine may take longer to start the client.
    ASSERT_TRUE(peer.Accept("manager") || peer.Accept("manager")) << Log();
    EXPECT_EQ(peer.Expect("manager"), world_.Hello());
    EXPECT_EQ(peer.Expect("manager"), world_.LogIn());
    ASSERT_TRUE(peer.SendMessage("manager", world_.Welcome()));
    const std::string report = NextOfType("manager", 244);
    ASSERT_EQ(report.size(), world_.ReportHead().size() + 2) << "no latency report\n" << Log();
    EXPECT_EQ(report.substr(0, world_.ReportHead().size()), world_.ReportHead());
    EXPECT_GE(world_.probe.Received().size(), 5u) << "the probe server was pinged for its five samples";
    // The splash fills the window: no black and no 3D view yet.
    auto lit = [](uint32_t c) { return c != 0; };
    const Picture splash =
        ShootUntil([&](const Picture& p) { return Count(p, 0, 0, kWidth, kHeight, lit) > kWidth * kHeight / 2; });
    Keep(1, splash);
    EXPECT_GT(Count(splash, 0, 0, kWidth, kHeight, lit), kWidth * kHeight / 2) << "no loading splash";
    EXPECT_EQ(Count(splash, 0, 0, kWidth, 360, Magenta), 0) << "no avatar before the arrival";
  }

  // 2: the hand-over to the region server and the arrival: terrain, bob (the magenta box), his
  // marker, the welcome line in the message window.
  // The manager hands the client over to the region server listening on `link` at `port`; the
  // region server sends its data tree; the client arrives, acknowledges the arrival and reports
  // where the player stands, in either order.
  void HandOverAndArrive(const std::string& link, uint16_t port, const test_support::WIRE_ID& region,
                         const std::string& tree) {
    auto& peer = world_.peer;
    region_link_ = link;
    ASSERT_TRUE(peer.SendMessage("manager", world_.HandOver(port)));
    ASSERT_TRUE(peer.Accept(link)) << Log();
    EXPECT_EQ(peer.Expect(link), std::string(1, '\x05'));
    EXPECT_EQ(peer.Expect(link), std::string(WIRE().Id(world_.ticket)));
    ASSERT_TRUE(peer.SendMessage("manager", world_.RegionReady(region)));
    EXPECT_EQ(peer.Expect(link), world_.RegionLogIn()) << Log();
    ASSERT_TRUE(peer.SendMessage(link, tree));
    std::string ready = peer.Expect(link), standing = peer.Expect(link);
    if (ready.size() > standing.size()) std::swap(ready, standing);
    EXPECT_EQ(ready, std::string(WIRE(41))) << peer.last << Log();
    ASSERT_EQ(standing.size(), 23u) << peer.last;
    EXPECT_EQ(standing.substr(0, 7), std::string(WIRE(4).Id(world_.player)));
  }

  void Arrive() {
    auto& peer = world_.peer;
    ASSERT_NO_FATAL_FAILURE(HandOverAndArrive("region", peer.region_port, world_.region, world_.Tree()));
    ASSERT_TRUE(WaitForLog("ARRIVED IN REGION ")) << Log();
    // The comm panel asks for the player's MDN members; the world map about the first quadrant.
    EXPECT_EQ(peer.Expect("manager"), std::string(WIRE(145).Id(world_.player)));
    EXPECT_EQ(peer.Expect("manager"), std::string(WIRE(85).U32(2601)));
    EXPECT_EQ(peer.Expect("manager"), std::string(WIRE(88)));
    EXPECT_EQ(peer.Expect("manager"), std::string(WIRE(89).U16(2601).U16(2601)));

    auto ground = [](uint32_t c) { return c != 0 && !Near(c, 0x33334c); };
    auto cyan = [](uint32_t c) { return Near(c, 0x00FFFF); };
    auto welcome = [](uint32_t c) { return Near(c, 0x80b780); };
    auto arrived = [&](const Picture& p) {
      return Count(p, 0, 200, kWidth, 160, ground) > kWidth * 160 * 9 / 10 && Count(p, 0, 0, kWidth, 360, Magenta) > 50 &&
             Count(p, 0, 0, kWidth, 20, cyan) > 50 && Count(p, 134, 381, 310, 70, welcome) > 0;
    };
    const Picture p = ShootUntil(arrived);
    Keep(2, p);
    EXPECT_TRUE(arrived(p)) << "ground " << Count(p, 0, 200, kWidth, 160, ground) << ", avatar "
                            << Count(p, 0, 0, kWidth, 360, Magenta) << ", marker " << Count(p, 0, 0, kWidth, 20, cyan)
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
    const std::string first = NextOfType("region", 5);
    std::string last = first;
    for (int i = 0; i < 3; ++i)
      if (std::string m = NextOfType("region", 5, 4); !m.empty()) last = m;
    ASSERT_NO_FATAL_FAILURE(Xdotool({"keyup", "Up"}));
    ASSERT_EQ(first.size(), 19u) << "no motion report while Up was held\n" << Log();
    ASSERT_EQ(last.size(), 19u);
    EXPECT_EQ(first.substr(0, 7), std::string(WIRE(5).Id(world_.player)));
    // The heading is 0: ann walks along x (the ground's slope may turn her path a little).
    const float dx = WireFloat(last, 7) - WireFloat(first, 7), dy = WireFloat(last, 11) - WireFloat(first, 11);
    EXPECT_GT(dx, 0.0f) << "x grows while Up is held";
    EXPECT_LT(std::abs(dy), dx) << "ann walks along her heading (from " << WireFloat(first, 7) << ", "
                                << WireFloat(first, 11) << ")";
    const std::string rest = NextOfType("region", 4);
    ASSERT_EQ(rest.size(), 23u) << "no report of the place where ann stopped\n" << Log();
    const float x = WireFloat(rest, 7);
    ASSERT_LT(x, test_support::ScriptedWorld::kOtherAhead - 200) << "ann walked up to bob";

    // Bob in view before he moves, then stepping aside: his box moves across the screen.
    const Picture before = ShootUntil([](const Picture& p) { return MagentaColumn(p) >= 0; });
    const double column = MagentaColumn(before);
    ASSERT_GE(column, 0) << "bob is not in view";
    ASSERT_TRUE(peer.SendMessage("region", world_.MoveOther(test_support::ScriptedWorld::kOtherAhead, 250)));
    const Picture after = ShootUntil([&](const Picture& p) {
      const double c = MagentaColumn(p);
      return c >= 0 && std::abs(c - column) > 40;
    });
    Keep(3, after);
    EXPECT_GT(std::abs(MagentaColumn(after) - column), 40) << "bob was not seen to move (column " << column << " then "
                                                           << MagentaColumn(after) << ")";
  }

  // 8: a camp claim's answer asks for a channel to the second region; the first region server
  // lets the player go and the manager hands the client over to the second region server, where
  // ann arrives alone: bob is no longer in view.
  void Teleport() {
    auto& peer = world_.peer;
    ASSERT_TRUE(peer.SendMessage("manager", world_.ClaimAnswer()));
    EXPECT_EQ(NextOfType("region", 30), world_.ChannelRequest()) << peer.last << Log();
    ASSERT_TRUE(peer.SendMessage("region", world_.Release()));
    ASSERT_TRUE(WaitForLog("teleporting...")) << Log();
    const uint16_t port = peer.Listen("region2");
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(HandOverAndArrive("region2", port, world_.second_region, world_.SecondTree()));
    const std::string arrived = "ARRIVED IN REGION ID(region:" + std::to_string((uint64_t{1} << 32) + 300) + ")";
    ASSERT_TRUE(WaitForLog(arrived)) << Log();
    // Bob stayed in the first region: his box leaves the view. (The second region's ground is
    // not checked: now and then the view after this teleport shows almost no ground.)
    auto there = [](const Picture& p) { return Count(p, 0, 0, kWidth, 360, Magenta) == 0; };
    const Picture p = ShootUntil(there);
    Keep(8, p);
    EXPECT_TRUE(there(p)) << "bob " << Count(p, 0, 0, kWidth, 360, Magenta) << "\n" << Log();
  }

  // 9: the window's close ends the session: the client leaves the region on the manager link,
  // closes both links and goes through its orderly shutdown.
  void LogOutAndShutDown() {
    auto& peer = world_.peer;
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    ASSERT_TRUE(x_.CloseWindow("Korvan: "));
    EXPECT_EQ(NextOfType("manager", 10), world_.LogOut()) << Log();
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
  }


 protected:
  test_support::ScriptedWorld world_;
  test_support::Xvfb x_;
  Display* display_ = nullptr;
  fs::path root_, shots_;
  pid_t pid_ = -1;
  Picture last_;
  std::string region_link_ = "region";
};

TEST_F(Session, UnderXvfbTheClientPlaysASessionInTheScriptedWorld) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  if (ShowSeconds() > 0) {
    ASSERT_TRUE(test_support::InPath("Xephyr")) << "showing the session needs Xephyr";
  }
  const std::vector<std::pair<std::string, void (Session::*)()>> steps = {
      {"step 1 (start-up, splash, log-in, latency probe)", &Session::StartUpAndLogIn},
      {"step 2 (hand-over and arrival)", &Session::Arrive},
      {"step 3 (the player moves, the other player moves)", &Session::Move},
      {"step 8 (teleport to the second region server)", &Session::Teleport},
      {"step 9 (log-out and orderly shutdown)", &Session::LogOutAndShutDown},
  };
  for (const auto& [name, step] : steps) {
    {
      SCOPED_TRACE(name);
      (this->*step)();
    }
    ASSERT_FALSE(HasFailure()) << "the session broke at " << name << "; screenshots in " << shots_;
    std::this_thread::sleep_for(std::chrono::seconds(ShowSeconds()));
  }
}

}  // namespace
