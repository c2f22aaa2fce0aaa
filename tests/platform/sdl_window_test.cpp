#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "support/xvfb.h"

namespace {

intptr_t IgnoreAll(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// Waits (at most ten seconds) for a message to the target that `match` accepts.
template <typename Match>
bool WaitForMessage(platform::WindowHandle target, Match match) {
  platform::Message m;
  const int64_t give_up = platform::monotonic_ms() + 10000;
  while (platform::monotonic_ms() < give_up) {
    platform::wait_for_input(nullptr, 100);
    while (platform::peek_message(m, true))
      if (m.window == target && match(m)) return true;
  }
  return false;
}

// The window grows to twice the frame's size (as full screen makes it), then takes another shape:
// the frame is shown scaled (between bars where the shapes differ), and the pointer is told in
// the frame's own pixels, held at the frame's edge over a bar.
void ExpectPointerInFramePixels(test_support::Xvfb& x, const char* title, platform::WindowHandle target) {
  Display* d = XOpenDisplay(x.DisplayName().c_str());
  ASSERT_NE(d, nullptr);
  Window w = test_support::Xvfb::FindWindow(d, title);
  ASSERT_NE(w, 0u);
  struct Case {
    int window_width, window_height, window_x, window_y, frame_x, frame_y;
  };
  const Case cases[] = {
      {640, 400, 100, 50, 50, 25},
      {640, 400, 639, 399, 319, 199},
      {640, 300, 10, 150, 0, 100},    // over the left bar
      {640, 300, 635, 150, 319, 100}, // over the right bar
  };
  int width = 0, height = 0;
  for (const Case& c : cases) {
    if (c.window_width != width || c.window_height != height) {
      width = c.window_width;
      height = c.window_height;
      XMoveResizeWindow(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XSync(d, False);
      EXPECT_TRUE(WaitForMessage(target, [&](const platform::Message& m) {
        return m.message == platform::WM_SIZE && platform::low_word(m.lparam) == width &&
               platform::high_word(m.lparam) == height;
      }));
    }
    XWarpPointer(d, None, w, 0, 0, 0, 0, c.window_x, c.window_y);
    XSync(d, False);
    intptr_t at = -1;
    EXPECT_TRUE(WaitForMessage(target, [&at](const platform::Message& m) {
      if (m.message != platform::WM_MOUSEMOVE) return false;
      at = m.lparam;
      return true;
    })) << c.window_x;
    EXPECT_EQ(platform::low_word(at), c.frame_x) << c.window_x << "," << c.window_y;
    EXPECT_EQ(platform::high_word(at), c.frame_y) << c.window_x << "," << c.window_y;
  }
  XCloseDisplay(d);
}

TEST(SdlGameWindow, ARealWindowPresentsAndTurnsACloseIntoWmClose) {
  if (!test_support::Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::Xvfb x;
  ASSERT_TRUE(x.Start());
  unsetenv("KORVAN_HEADLESS");
  platform::register_window_class("SdlTestTarget", &IgnoreAll);
  platform::WindowHandle target = platform::create_window("SdlTestTarget", "target");
  platform::Message m;
  while (platform::peek_message(m, true)) {
  }

  auto window = platform::GameWindow::Open("Korvan: window test", 320, 200, target);
  ASSERT_TRUE(window);
  ASSERT_FALSE(window->IsHeadless()) << platform::GameWindow::OpenError();
  // While the real window is up, message boxes are SDL's.
  platform::MessageBoxPresenter presenter = platform::set_message_box_presenter(nullptr);
  EXPECT_NE(presenter, nullptr);
  platform::set_message_box_presenter(presenter);
  platform::Surface frame(320, 200);
  frame.fill16(0xf800);
  window->show(frame, nullptr);
  EXPECT_EQ(window->PresentCount(), 1);
  ExpectPointerInFramePixels(x, "Korvan: window test", target);
  // A file or text dropped on the window is not used, and the names SDL hands over are freed
  // (the leak check at exit finds them otherwise).
  for (Uint32 type : {Uint32{SDL_DROPFILE}, Uint32{SDL_DROPTEXT}}) {
    SDL_Event drop{};
    drop.type = type;
    drop.drop.file = SDL_strdup("/tmp/dropped name");
    ASSERT_EQ(SDL_PushEvent(&drop), 1);
  }
  platform::wait_for_input(nullptr, 0);
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_DROPFILE, SDL_DROPTEXT), 0) << "the drops were taken";

  ASSERT_TRUE(x.CloseWindow("Korvan: window test"));
  // The window system's event reaches the queue through the message wait.
  bool closed = false;
  const int64_t give_up = platform::monotonic_ms() + 10000;
  while (!closed && platform::monotonic_ms() < give_up) {
    platform::wait_for_input(nullptr, 100);
    while (platform::peek_message(m, true))
      if (m.window == target && m.message == platform::WM_CLOSE) closed = true;
  }
  EXPECT_TRUE(closed);
  window.reset();
  EXPECT_EQ(platform::set_message_box_presenter(nullptr), nullptr);  // headless again
  platform::destroy_window(target);
}

}  // namespace
