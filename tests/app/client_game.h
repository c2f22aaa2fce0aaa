#pragma once
// The common ground of the end-to-end tests that run the real client under an X server: a folder
// <build>/<prefix>XXXXXX with the game folder (the built korvan linked or copied there), the
// folder the client starts from, its home and its output; the client's start with the test's
// environment less what would change its behaviour; its log; the game window's screenshots; and
// xdotool. The folder is removed after a test that passed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/xvfb.h"

extern char** environ;

namespace app_test {

class ClientGame : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640, kHeight = 480;

  // The test's folders, named <prefix>XXXXXX in the build tree.
  void MakeFolders(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::string pattern = std::string(KORVAN_BINARY_DIR) + "/" + prefix + "XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(Game() / "art");
    fs::create_directories(root_ / "elsewhere");
    fs::create_directories(root_ / "home");
    std::error_code linked;
    fs::create_hard_link(KORVAN_EXECUTABLE, Game() / "korvan", linked);
    if (linked) fs::copy_file(KORVAN_EXECUTABLE, Game() / "korvan");
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!HasFailure() && !root_.empty()) std::filesystem::remove_all(root_);
  }

  std::filesystem::path Game() const { return root_ / "game"; }
  static void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::filesystem::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
  }
  std::string Log() const { return Read(Game() / "Korvan.log"); }
  bool WaitForLog(const std::string& text, int limit_ms = 20000) {
    for (int waited = 0; waited < limit_ms; waited += 20) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Starts the client in the game folder, from the start folder, with its own home.
  void StartClientProcess() {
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

  Window GameWindow() {
    if (!display_) display_ = XOpenDisplay(x_.DisplayName().c_str());
    return display_ ? test_support::Xvfb::FindWindow(display_, "Korvan: ") : 0;
  }
  // The game window as red, green, blue words, row by row; empty while there is no window.
  std::vector<uint32_t> Shoot() {
    std::vector<uint32_t> p;
    const Window w = GameWindow();
    if (!w) return p;
    XImage* image = XGetImage(display_, w, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image) return p;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) p.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return p;
  }
  void Xdotool(const std::vector<std::string>& words) {
    test_support::ChildOptions child;
    child.argv = {"xdotool"};
    child.argv.insert(child.argv.end(), words.begin(), words.end());
    child.output = "/dev/null";
    ASSERT_EQ(test_support::RunChild(child), 0) << words[0];
  }

  test_support::Xvfb x_;
  Display* display_ = nullptr;
  std::filesystem::path root_;
  pid_t pid_ = -1;
};

}  // namespace app_test
