#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "support/xvfb.h"

namespace {

intptr_t IgnoreAll(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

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
  window->Primary().fill16(0xf800);
  window->Present();
  EXPECT_EQ(window->PresentCount(), 1);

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
