#include "platform/game_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/input.h"

#include "platform/keyboard.h"
#include "platform/sdl_game_window.h"
#include "platform/terminal_signals.h"
#include "platform/video_device.h"

namespace platform {

namespace {

std::string g_open_error;
GameWindow* g_open_window = nullptr;

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

// An interrupt or termination request (Ctrl+C in the terminal, kill) closes the game window the
// way the window system's close button does, so the client shuts down in order; the close says
// which signal it is, so that a second one can end what the first could not. The terminal's
// hang-up closes it as a second signal would. The message wait polls the signals' pipe.
class CloseOnSignal : public WaitSource {
 public:
  CloseOnSignal() {
    if (signals_.fd() >= 0) add_wait_source(this);
  }
  ~CloseOnSignal() override {
    if (signals_.fd() >= 0) remove_wait_source(this);
  }
  void collect(std::vector<pollfd>& fds) override {
    if (signals_.fd() >= 0) fds.push_back(pollfd{signals_.fd(), POLLIN, 0});
  }
  void ready(const pollfd* fds, size_t count) override {
    if (!count || !(fds[0].revents & POLLIN)) return;
    bool hung_up = false;
    const int arrived = signals_.Take(&hung_up);
    if (!arrived || !g_open_window || !g_open_window->Target()) return;
    if (hung_up) {
      // The terminal is gone: the client ends now, in order, once.
      if (received_ >= 2) return;
      received_ = 2;
      InputEvent close_event;
      close_event.kind = InputEvent::Close;
      close_event.hung_up = true;
      deliver_input(g_open_window->Target(), close_event);
      return;
    }
    // The first signal asks once; any number after it ends the client, one close is enough.
    const int before = received_;
    received_ = std::min(received_ + arrived, 2);
    for (int signal = before + 1; signal <= received_; ++signal) {
      InputEvent close_event;
      close_event.kind = InputEvent::Close;
      close_event.signals = signal;
      deliver_input(g_open_window->Target(), close_event);
    }
  }

 private:
  TerminalSignals signals_;
  int received_ = 0;  // signals delivered as closes, counted up to the second
};

namespace {

class HeadlessGameWindow : public GameWindow {
 public:
  HeadlessGameWindow(int width, int height, WindowHandle target) : GameWindow(width, height, target) {}
  bool IsHeadless() const override { return true; }
  void ShowPixels(const uint16_t*, int, int) override {}
  void SetTitle(const char*) override {}
  void SetFullScreen(bool on) override { full_screen_ = on; }
  bool IsFullScreen() const override { return full_screen_; }

 private:
  bool full_screen_ = false;
};

}  // namespace

bool headless_asked() {
  const char* h = std::getenv("KORVAN_HEADLESS");
  return h && *h && std::strcmp(h, "0") != 0;
}

std::string display_name() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (env_set(name)) return std::string(name) + "=" + std::getenv(name);
  return std::string();
}

bool display_is_headless() { return headless_asked() || display_name().empty(); }

const std::string& GameWindow::OpenError() { return g_open_error; }

std::unique_ptr<GameWindow> GameWindow::Open(const char* title, int width, int height, WindowHandle target) {
  if (g_open_window) return nullptr;
  g_open_error.clear();
  install_character_translation();
  std::unique_ptr<GameWindow> window;
  if (!display_is_headless()) {
    window = open_sdl_game_window(title, width, height, target, g_open_error);
  }
  if (!window) window = std::make_unique<HeadlessGameWindow>(width, height, target);
  g_open_window = window.get();
  if (target) set_window_presenter(target, window.get());
  window->close_on_signal_ = std::make_unique<CloseOnSignal>();
  return window;
}

GameWindow::GameWindow(int width, int height, WindowHandle target)
    : frame_width_(std::max(width, 1)), frame_height_(std::max(height, 1)), target_(target) {}

GameWindow::~GameWindow() {
  close_on_signal_.reset();
  if (target_ && window_presenter(target_) == this) set_window_presenter(target_, nullptr);
  if (g_open_window == this) g_open_window = nullptr;
}

void GameWindow::show(const Surface& frame, const GammaRamp* gamma) {
  if (frame.width() <= 0 || frame.height() <= 0) return;
  bool resized = false;
  if (frame.width() != frame_width_ || frame.height() != frame_height_) {
    frame_width_ = frame.width();
    frame_height_ = frame.height();
    FrameResized();
    resized = true;
  }
  // A 16-bit frame without a ramp is compared and copied as it stands; any other is converted
  // first.
  const uint8_t* rows = frame.bits();
  size_t pitch = static_cast<size_t>(frame.pitch());
  if (gamma || !(frame.format() == kRgb565) || !rows) {
    frame_to_rgb565(frame, gamma, next_);
    rows = reinterpret_cast<const uint8_t*>(next_.data());
    pitch = static_cast<size_t>(frame_width_) * 2;
  }
  const size_t row_bytes = static_cast<size_t>(frame_width_) * 2;
  const size_t pixels = static_cast<size_t>(frame_width_) * static_cast<size_t>(frame_height_);
  auto source = [rows, pitch](int y) { return rows + static_cast<size_t>(y) * pitch; };
  auto shown = [this](int y) { return shown_.data() + static_cast<size_t>(y) * static_cast<size_t>(frame_width_); };
  // Only the rows from the first that changed to the last that changed are copied and put on the
  // screen; a frame the same as the one on the screen is not put there again (the window shows
  // it again itself when it is exposed).
  int first = 0, last = frame_height_;
  if (resized || shown_.size() != pixels) {
    shown_.assign(pixels, 0);
  } else {
    while (first < last && std::memcmp(source(first), shown(first), row_bytes) == 0) ++first;
    if (first == last) return;
    while (std::memcmp(source(last - 1), shown(last - 1), row_bytes) == 0) --last;
  }
  for (int y = first; y < last; ++y) std::memcpy(shown(y), source(y), row_bytes);
  ShowPixels(shown_.data(), first, last - first);
  ++presents_;
}

void GameWindow::set_screen(int width, int height, bool full_screen) {
  const bool resized = width > 0 && height > 0 && (width != frame_width_ || height != frame_height_);
  if (resized) {
    frame_width_ = width;
    frame_height_ = height;
    shown_.clear();
  }
  // Full screen first and a window last: a window never takes the size of a full-screen frame,
  // which may be larger than the screen.
  if (full_screen && !IsFullScreen()) SetFullScreen(true);
  if (resized) FrameResized();
  if (!full_screen && IsFullScreen()) SetFullScreen(false);
}

bool GameWindow::SaveFrame(const char* path) const {
  if (shown_.empty() || !path) return false;
  // The surface only reads the frame.
  auto frame = Surface::over_memory(frame_width_, frame_height_, kRgb565, frame_width_ * 2,
                                    const_cast<uint16_t*>(shown_.data()));
  return frame && save_surface_png(*frame, path);
}

}  // namespace platform
