#include "platform/game_window.h"

#include <cstdlib>
#include <cstring>

#include "platform/keyboard.h"
#include "platform/sdl_game_window.h"

namespace platform {

namespace {

std::string g_open_error;
GameWindow* g_open_window = nullptr;

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

class HeadlessGameWindow : public GameWindow {
 public:
  HeadlessGameWindow(int width, int height, WindowHandle target) : GameWindow(width, height, target) {}
  bool IsHeadless() const override { return true; }
  void Present() override { Presented(); }
  void SetTitle(const char*) override {}
  void SetFullScreen(bool on) override { full_screen_ = on; }
  bool IsFullScreen() const override { return full_screen_; }

 private:
  bool full_screen_ = false;
};

}  // namespace

bool display_is_headless() {
  const char* h = std::getenv("KORVAN_HEADLESS");
  if (h && *h && std::strcmp(h, "0") != 0) return true;
  return !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY");
}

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
  return window;
}

GameWindow::GameWindow(int width, int height, WindowHandle target)
    : primary_(std::make_unique<Surface>(width, height)), target_(target) {}

GameWindow::~GameWindow() {
  if (g_open_window == this) g_open_window = nullptr;
}

void GameWindow::Resize(int width, int height) { primary_ = std::make_unique<Surface>(width, height); }

void GameWindow::Presented() {
  if (!shown_ || shown_->width() != primary_->width() || shown_->height() != primary_->height())
    shown_ = std::make_unique<Surface>(primary_->width(), primary_->height(), primary_->format());
  std::memcpy(shown_->bits(), primary_->bits(), primary_->size_bytes());
  ++presents_;
}

bool GameWindow::SaveFrame(const char* path) const { return shown_ && save_surface_png(*shown_, path); }

}  // namespace platform
