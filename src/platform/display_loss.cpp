#include "platform/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace platform {

namespace {

std::atomic<bool> g_installed{false};
std::atomic<bool> g_lost{false};
pid_t g_owner = 0;
// The connections watched; few are ever open at once (the window system's, the keyboard layout's
// reader).
std::array<std::atomic<Display*>, 8> g_watched{};
int g_unwatched_status = 1;
std::string g_unwatched_line;

bool Watched(Display* display) {
  for (const auto& slot : g_watched)
    if (slot.load() == display) return true;
  return false;
}

// Xlib's exit after the I/O error handler, replaced on a watched connection: the call that found
// the loss returns, and the connection, marked broken, does nothing more.
void StayAfterLoss(Display*, void*) {}

// Runs in the call that found the loss, with the connection unlocked; it makes no X call.
int OnDisplayLoss(Display* display) {
  // A child forked from the owner (a message box) ends as Xlib would end it, but without the
  // destructors of the parent's objects, which it holds copies of.
  if (getpid() != g_owner) _exit(1);
  g_lost.store(true);
  if (Watched(display)) return 0;
  // Xlib ends the process when this returns: it ends here, told, without destructors.
  if (!g_unwatched_line.empty()) {
    (void)!write(STDERR_FILENO, g_unwatched_line.data(), g_unwatched_line.size());
    (void)!write(STDERR_FILENO, "\n", 1);
  }
  _exit(g_unwatched_status);
}

}  // namespace

void install_display_loss_handler() {
  if (g_installed.exchange(true)) return;
  g_owner = getpid();
  XSetIOErrorHandler(&OnDisplayLoss);
}

void watch_display(void* x_display) {
  if (!x_display) return;
  install_display_loss_handler();
  auto* display = static_cast<Display*>(x_display);
  XSetIOErrorExitHandler(display, &StayAfterLoss, nullptr);
  if (Watched(display)) return;
  for (auto& slot : g_watched) {
    Display* empty = nullptr;
    if (slot.compare_exchange_strong(empty, display)) return;
  }
}

void unwatch_display(void* x_display) {
  for (auto& slot : g_watched) {
    Display* expected = static_cast<Display*>(x_display);
    if (x_display && slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

bool display_lost() { return g_lost.load(); }

void set_unwatched_display_loss_end(int status, const std::string& line) {
  g_unwatched_status = status;
  g_unwatched_line = line;
}

}  // namespace platform
