#pragma once
// A private X server for tests that need a real window system: Xvfb on a free display number,
// told to the process through DISPLAY while it runs. Tests skip when Xvfb is not installed (and
// fail under CI).
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/wait_limit.h"

namespace test_support {

// A window manager (openbox, say) on an X server of the tests, stopped with this object. Started,
// it has claimed the screen: it says so on the root window, as window managers do.
class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { Stop(); }

  // `program` runs on the display named by DISPLAY; false when it does not come up.
  bool Start(const std::string& display_name, const std::string& program) {
    ChildOptions child;
    child.argv = {program};
    child.quiet = true;
    pid_ = StartChild(child);
    if (pid_ <= 0) return false;
    Display* d = XOpenDisplay(display_name.c_str());
    if (!d) return false;
    const bool up = WaitUntil([d] {
      const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
      Atom type;
      int format;
      unsigned long items = 0, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data);
      if (data) XFree(data);
      return items == 1;
    });
    XCloseDisplay(d);
    return up;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class Xvfb {
 public:
  static bool Installed() { return InPath("Xvfb"); }

  // Starts the server with one screen of the given size and depth; false when it does not come up.
  // `server` may be "Xephyr", which shows its one screen in a window on the current display.
  bool Start(const char* screen = "800x600x24", const char* server = "Xvfb") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd_text = std::to_string(fds[1]);
    ChildOptions child;
    const bool nested = std::string(server) == "Xephyr";
    child.argv = {server, "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp"};
    if (nested) child.argv.erase(child.argv.begin() + 4);  // Xephyr's -screen names no screen number
    child.close_fds = {fds[0]};
    child.quiet = true;
    pid_ = StartChild(child);
    close(fds[1]);
    if (pid_ <= 0) {
      close(fds[0]);
      pid_ = -1;
      return false;
    }
    // The server writes its display number and a line end once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    const char* old = std::getenv("DISPLAY");
    had_display_ = old != nullptr;
    if (old) old_display_ = old;
    setenv("DISPLAY", display_.c_str(), 1);
    // KORVAN_TEST_WINDOW_MANAGER names a window manager to run on every server the tests start,
    // the nested one shown on the current display among them, so that the tests that play the
    // client can be run by hand under one and their screenshots seen.
    // One that does not come up is named on standard error, beside the test's failure.
    const char* manager = std::getenv("KORVAN_TEST_WINDOW_MANAGER");
    if (!manager || !*manager) return true;
    if (std::strchr(manager, '/') ? access(manager, X_OK) != 0 : !InPath(manager)) {
      std::fprintf(stderr,
                   "KORVAN_TEST_WINDOW_MANAGER names the window manager %s, which is no program (not on the PATH)\n",
                   manager);
      return false;
    }
    if (manager_.Start(display_, manager)) return true;
    std::fprintf(stderr,
                 "KORVAN_TEST_WINDOW_MANAGER names the window manager %s, which did not claim the X server %s within "
                 "%d seconds\n",
                 manager, display_.c_str(), static_cast<int>(kLoadedMachineLimitMs / 1000));
    return false;
  }

  ~Xvfb() {
    manager_.Stop();
    if (keeper_) XCloseDisplay(keeper_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!display_.empty()) {
      if (had_display_) setenv("DISPLAY", old_display_.c_str(), 1);
      else unsetenv("DISPLAY");
    }
  }

  const std::string& DisplayName() const { return display_; }

  // Ends the server at once (SIGKILL), as a crash or a dropped forwarded display ends it: its
  // clients' connections break. A connection of the test's own to it must be closed first: Xlib
  // ends the process that finds its connection broken.
  void Kill() {
    if (keeper_) XCloseDisplay(keeper_);
    keeper_ = nullptr;
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  // Gives the server's keyboard the layout setxkbmap names ("de", "fr", "us,ru" for two groups),
  // of the model named ("pc104", a keyboard without the key beside the left Shift) or else the
  // server's own (a 105-key keyboard); false when that fails. A server whose last client leaves
  // starts over with its own keymap: from the first call on, a connection of this object's stays
  // open until the server stops, so the layout holds between two runs of a client.
  bool SetKeyboardLayout(const std::string& layout, const std::string& model = "pc105") {
    if (!keeper_) keeper_ = XOpenDisplay(display_.c_str());
    if (!keeper_) return false;
    ChildOptions child;
    child.argv = {"setxkbmap", "-display", display_, "-model", model, "-layout", layout};
    child.quiet = true;
    return RunChild(child) == 0;
  }

  // Switches the server's keyboard to one of the groups of its layout (setxkbmap "us,ru": 0 is the
  // US layout, 1 the Russian one), as the player's switch key does; false when that fails.
  bool LockKeyboardGroup(unsigned group) {
    if (!keeper_) keeper_ = XOpenDisplay(display_.c_str());
    if (!keeper_ || !XkbLockGroup(keeper_, XkbUseCoreKbd, group)) return false;
    XSync(keeper_, False);
    return true;
  }

  // Presses and lets go of the key of an X key code as the keyboard does (the XTEST extension), in
  // the keyboard's group as it stands: xdotool presses each key in a group that has its symbol,
  // the first group for a key of the US layout. False when that fails.
  bool PressKeyCode(unsigned keycode) { return HoldKeyCode(keycode, true) && HoldKeyCode(keycode, false); }
  // Presses (down) or lets go of the key of an X key code, as PressKeyCode does.
  bool HoldKeyCode(unsigned keycode, bool down) {
    using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
    static const FakeKey fake = [] {
      void* library = dlopen("libXtst.so.6", RTLD_NOW);
      return library ? reinterpret_cast<FakeKey>(dlsym(library, "XTestFakeKeyEvent")) : nullptr;
    }();
    if (!keeper_) keeper_ = XOpenDisplay(display_.c_str());
    if (!keeper_ || !fake || !fake(keeper_, keycode, down ? True : False, 0)) return false;
    XSync(keeper_, False);
    return true;
  }

  // Asks the top-level window whose title starts with `title` to close, as a window manager's
  // close button does; false when there is no such window.
  bool CloseWindow(const std::string& title) {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    Window w = FindWindow(d, title);
    if (w) {
      XEvent e;
      std::memset(&e, 0, sizeof e);
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, w, False, NoEventMask, &e);
      XFlush(d);
    }
    XCloseDisplay(d);
    return w != 0;
  }

  // The top-level window whose title starts with `title` on an open connection; 0 when none.
  static Window FindWindow(Display* d, const std::string& title) { return Find(d, DefaultRootWindow(d), title); }

 private:
  // The window's title as its bytes, whatever their encoding (SDL names windows in UTF-8).
  static std::string Title(Display* d, Window w) {
    XTextProperty property;
    std::string title;
    if (XGetWMName(d, w, &property) && property.value) {
      title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
      XFree(property.value);
    }
    return title;
  }

  static Window Find(Display* d, Window w, const std::string& title) {
    if (Title(d, w).rfind(title, 0) == 0) return w;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n && !found; ++i) found = Find(d, children[i], title);
      if (children) XFree(children);
    }
    return found;
  }

  pid_t pid_ = -1;
  std::string display_;
  Display* keeper_ = nullptr;  // holds the server's keymap (SetKeyboardLayout)
  bool had_display_ = false;
  WindowManager manager_;
  std::string old_display_;
};

// The one X server of a test process, started by the first test that asks (with the default
// 800 by 600 screen) and stopped when the process ends; null when it does not come up. SDL's video,
// once started, keeps its connection to the first display for the rest of the process: a server
// stopped after one test would end the process at the next test's first window-system call.
// DISPLAY is left as it was: a test names the server with a ScopedEnv for its own time.
inline Xvfb* ProcessXvfb() {
  static Xvfb* const server = [] {
    const char* old = std::getenv("DISPLAY");
    const std::string previous = old ? old : "";
    static Xvfb x;
    const bool up = x.Start();
    if (old) setenv("DISPLAY", previous.c_str(), 1);
    else unsetenv("DISPLAY");
    return up ? &x : nullptr;
  }();
  return server;
}

// Sets or removes an environment variable for one scope and restores the old value after it.
class ScopedEnv {
 public:
  // `value` null: the variable is removed for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace test_support
