#pragma once
// The common ground of the end-to-end tests that run the real client under an X server: a folder
// <build>/<prefix>XXXXXX holding the game folder as the build lays it out (the built korvan linked
// or copied there, beside every archive, script, picture and page the build makes), the folder the
// client starts from, its home and its output; the client's start with the test's environment
// less what would change its behaviour; its log; the game window's screenshots; and xdotool. The
// folder is removed after a test that passed.
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/game_folder.h"
#include "support/wait_limit.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

extern char** environ;

namespace app_test {

using test_support::Picture;

// The game window's size: the client's screen, whose pixels the screenshots hold row by row.
constexpr int kWidth = 640, kHeight = 480;

// The avatars' violet suit, as the 3D view shows it.
inline bool Violet(uint32_t c) {
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
  return r > 60 && b > 60 && std::abs(r - b) < 40 && g < r / 3;
}

// The mean brightness (0 black to 1 white) of the picture's rows from `top` to `bottom`: the
// played region under the display's normal gamma gives about 0.2, the session drawn at brightness
// 0 (a gamma of 0.25) all but black, below 0.01.
inline double MeanBrightness(const test_support::Picture& p, int top = 0, int bottom = kHeight) {
  if (p.size() != static_cast<size_t>(kWidth * kHeight) || bottom <= top) return 0.0;
  double sum = 0.0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = p[static_cast<size_t>(y * kWidth + x)];
      sum += static_cast<double>((c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF)) / (3.0 * 255.0);
    }
  return sum / (static_cast<double>(kWidth) * (bottom - top));
}

class ClientGame : public ::testing::Test {
 protected:
  static constexpr int kWidth = app_test::kWidth, kHeight = app_test::kHeight;

  // The test's folders, named <prefix>XXXXXX in the build tree, with the built game folder.
  void MakeFolders(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::string pattern = std::string(KORVAN_BINARY_DIR) + "/" + prefix + "XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "elsewhere");
    fs::create_directories(root_ / "home");
    ASSERT_NO_FATAL_FAILURE(CopyBuiltGame());
  }
  // The game folder a player gets (test_support::CopyBuiltGame), with the build's three archives.
  void CopyBuiltGame() {
    ASSERT_GE(test_support::CopyBuiltGame(KORVAN_GAME_DIR, KORVAN_EXECUTABLE, Game()), 3)
        << "the build's archives: the start-up one, the world's and the interface's";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!HasFailure() && !root_.empty()) std::filesystem::remove_all(root_);
  }

  std::filesystem::path Game() const { return root_ / "game"; }
  // A loopback port nobody listens on: bound, then let go; 0 when none could be had.
  static uint16_t UnusedPort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(probe);
    return bound ? ntohs(address.sin_port) : 0;
  }
  static void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::filesystem::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
  }
  std::string Log() const { return Read(Game() / "Korvan.log"); }
  bool WaitForLog(const std::string& text, int limit_ms = 30000) {
    for (int waited = 0; waited < limit_ms; waited += 20) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int CountInLog(const std::string& text) const {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // Waits until the log holds the text more than `seen` times.
  bool WaitForMore(const std::string& text, int seen, int limit_ms = 10000) {
    for (int waited = 0; waited < limit_ms; waited += 20) {
      if (CountInLog(text) > seen) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The lines of the log that report a picture the game's data does not hold (a bitmap the reader
  // finds neither in the archives nor on the disk, or any picture the loader could not read).
  std::string MissingArt() const {
    std::string missing, line;
    std::istringstream log(Log());
    while (std::getline(log, line))
      if (line.find("Unable to load asset") != std::string::npos ||
          line.find("ReadBmpImage - Failed to load") != std::string::npos)
        missing += line + "\n";
    return missing;
  }

  // Starts the client in the game folder, from `directory` (the start folder by default), with
  // its own home and the `more` environment entries (NAME=value) in place of the test's own, and
  // the command-line arguments `args`.
  void StartClientProcess(const std::vector<std::string>& more = {}, const std::filesystem::path& directory = {},
                          const std::vector<std::string>& args = {}) {
    std::set<std::string> replaced = {"KORVAN_HEADLESS", "KORVAN_HOME", "LSAN_OPTIONS", "ASAN_OPTIONS"};
    for (const std::string& entry : more) replaced.insert(entry.substr(0, entry.find('=')));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!replaced.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + KORVAN_SOURCE_DIR + "/tests/lsan.supp");
    // The test's sanitizer options, less the faults of system libraries (tests/asan.supp).
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : std::string()) +
                  "suppressions=" + KORVAN_SOURCE_DIR + "/tests/asan.supp");
    env.push_back("KORVAN_HOME=" + (root_ / "home").string());
    env.insert(env.end(), more.begin(), more.end());
    test_support::ChildOptions child;
    child.argv = {(Game() / "korvan").string()};
    child.argv.insert(child.argv.end(), args.begin(), args.end());
    child.env = env;
    child.directory = (directory.empty() ? root_ / "elsewhere" : directory).string();
    child.output = (root_ / "output.txt").string();
    pid_ = test_support::StartChild(child);
    ASSERT_GT(pid_, 0);
  }

  // The client's exit status once it has ended by itself within `limit_ms`; -1 when it is still
  // running then, or was ended by a signal.
  int Ended(int limit_ms) {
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

  // The game window, waited for up to `limit_ms` (a loaded machine is slow to open it); 0 when
  // there is none.
  Window GameWindow(int limit_ms = 30000) {
    if (!display_) {
      // A window shot while the client maps or resizes it fails (BadMatch): the shot comes back
      // empty and is taken again, where Xlib's own handler would end the test program.
      XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      display_ = XOpenDisplay(x_.DisplayName().c_str());
    }
    for (int waited = 0; display_; waited += 50) {
      if (const Window w = test_support::Xvfb::FindWindow(display_, "Korvan: ")) return w;
      if (waited >= limit_ms) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }
  // The game window as red, green, blue words, row by row; empty while there is no window.
  Picture Shoot() {
    Picture p;
    ShootInto(p);
    return p;
  }
  // The same over `p` (ShootUntil's shots, each written over the last).
  void ShootInto(Picture& p) { test_support::ShootWindowInto(display_, GameWindow(), kWidth, kHeight, p); }
  // Screenshots 50 ms apart until one passes the test or `limit` has passed (by default the wait
  // that holds on a loaded machine); the last one taken.
  Picture ShootUntil(const std::function<bool(const Picture&)>& test,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(test_support::kLoadedMachineLimitMs)) {
    return test_support::ShootUntil([this](Picture& p) { ShootInto(p); }, kWidth * kHeight, test, limit);
  }
  // The picture once its rectangle (x, y, width, height) holds still: from `shot` on, two shots
  // 200 ms apart agree there (a view drawn anew, a pointer that came to rest); the last one taken
  // when it does not within ten seconds.
  Picture ShootStill(Picture shot, int x, int y, int width, int height) {
    for (int tries = 0; tries < 50; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Picture next = Shoot();
      const bool still = test_support::DifferingIn(shot, next, kWidth, x, y, width, height) == 0;
      shot = std::move(next);
      if (still) break;
    }
    return shot;
  }
  // The screenshot, when whole, kept in the build tree as <name>.ppm; answers its path.
  static std::filesystem::path KeepShot(const std::string& name, const Picture& p) {
    const std::filesystem::path kept = std::filesystem::path(KORVAN_BINARY_DIR) / (name + ".ppm");
    if (p.size() == static_cast<size_t>(kWidth * kHeight)) test_support::SavePpm(kept, p, kWidth, kHeight);
    return kept;
  }
  // Whether the play view is up: the ground (lit warm, more red than blue) fills the lower part
  // of the 3D view, where the splash was blue.
  static bool PlayViewUp(const Picture& p) {
    if (p.size() != static_cast<size_t>(kWidth * kHeight)) return false;
    int ground = 0;
    for (int y = 250; y < 330; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t c = p[static_cast<size_t>(y * kWidth + x)];
        ground += static_cast<int>(c >> 16) > static_cast<int>(c & 0xFF) + 10;
      }
    return ground > kWidth * 80 * 9 / 10;
  }
  static void Xdotool(const std::vector<std::string>& words) { test_support::Xdotool(words); }
  // A click at a point of the 640 by 480 window.
  // The client keeps its own pointer from the mouse's motion: into the corner first, where it
  // stops, then over to the point.
  // One xdotool run does each of these in order (its commands chained): a run of the program
  // costs more processor time than the motion it sends.
  void ClickAt(int x, int y) { ASSERT_NO_FATAL_FAILURE(Xdotool(Chain(PointingAt(x, y), {"click", "1"}))); }
  void PointTo(int x, int y) { ASSERT_NO_FATAL_FAILURE(Xdotool(PointingAt(x, y))); }
  // The words of a motion into the top-left corner and from there to the point.
  static std::vector<std::string> PointingAt(int x, int y) {
    return Chain(IntoCorner(), {"mousemove_relative", "--", std::to_string(x), std::to_string(y)});
  }
  static std::vector<std::string> IntoCorner() {
    std::vector<std::string> words;
    for (int i = 0; i < 3; ++i) words = Chain(words, {"mousemove_relative", "--", "-1000", "-1000"});
    return words;
  }
  static std::vector<std::string> Chain(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  }
  // A drag with the left button from one point to another, in steps the client follows.
  void Drag(int from_x, int from_y, int to_x, int to_y) {
    ASSERT_NO_FATAL_FAILURE(PointTo(from_x, from_y));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    constexpr int kSteps = 10;
    for (int i = 0; i < kSteps; ++i)
      Xdotool({"mousemove_relative", "--", std::to_string((to_x - from_x) / kSteps),
               std::to_string((to_y - from_y) / kSteps)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"mouseup", "1"});
  }
  // Does the actions while the client is held still (stopped), so that when it goes on it takes
  // all their input in one pass, as after a long frame on a slow machine.
  void InOnePass(const std::function<void()>& actions) {
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(kill(pid_, SIGSTOP), 0);
    int status = 0;
    const bool stopped = waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    if (stopped) actions();
    kill(pid_, SIGCONT);
    ASSERT_TRUE(stopped) << "the client was not held";
  }
  // The pointer, which starts in the middle of the frame, moved into its top-left corner.
  void PointerToCorner() { ASSERT_NO_FATAL_FAILURE(Xdotool(IntoCorner())); }
  // Clicks at the point (up to three times: a loaded machine may miss one) until the screen
  // passes the test; the last screenshot.
  Picture ClickUntil(int x, int y, const std::function<bool(const Picture&)>& test) {
    Picture p;
    for (int tries = 0; tries < 3; ++tries) {
      ClickAt(x, y);
      p = ShootUntil(test);
      if (test(p)) break;
    }
    return p;
  }
  // The comm panel's group menu (opened from its header at 58, 396 over the panel's left end)
  // and its row chosen, until the screen passes the test (three tries: a loaded machine may miss
  // a click). The menu's nine rows are found from the run of its fill colour down its left edge.
  // The last screenshot; `opened` is the menu's own.
  Picture ChooseFromGroupMenu(int row, const std::function<bool(const Picture&)>& test, Picture* opened = nullptr) {
    int first = -1, last = -1;
    auto menu_rows = [&](const Picture& p) {
      first = last = -1;
      if (p.size() != static_cast<size_t>(kWidth * kHeight)) return false;
      for (int y = 300; y < kHeight; ++y)
        if (test_support::Near(p[static_cast<size_t>(y * kWidth + 13)], 0x4FA189)) {
          if (first < 0) first = y;
          last = y;
        }
      return first >= 0 && last - first > 40;
    };
    Picture p;
    for (int tries = 0; tries < 3; ++tries) {
      const Picture menu = ClickUntil(58, 396, menu_rows);
      if (opened) *opened = menu;
      if (!menu_rows(menu)) continue;
      const int row_height = (last - first + 1) / 9;
      p = ClickUntil(50, first + row * row_height + row_height / 2, test);
      if (test(p)) break;
    }
    return p;
  }
  // The keyboard's focus to the game window.
  void Focus() {
    const Window w = GameWindow();
    ASSERT_NE(w, 0u) << "no game window";
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", std::to_string(w)}));
  }

  test_support::Xvfb x_;
  Display* display_ = nullptr;
  std::filesystem::path root_;
  pid_t pid_ = -1;
};

}  // namespace app_test
