#include <SDL.h>
#include <X11/XKBlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <tuple>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/message_box.h"
#include "platform/mouse_device.h"
#include "platform/presenter.h"
#include "platform/sdl_game_window.h"
#include "platform/surface.h"
#include "platform/keyboard.h"
#include "platform/keyboard_layout.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace {

intptr_t SdlWindowIgnoreAll(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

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

// The libraries of a GL stack the process has mapped (the GL dispatch and its windowing glue, a
// DRI driver, LLVM's code generator), one path a line.
std::string MappedGlLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    for (const char* name : {"/libGL", "/libGLX", "/libEGL", "_dri.so", "/libLLVM", "/libgallium"})
      if (path.find(name) != std::string::npos && found.find(path) == std::string::npos) found += path + "\n";
  }
  return found;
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

// The window's pixel at (x, y) as the X server holds it (0xRRGGBB); ~0 when it cannot be read.
unsigned long ScreenPixel(Display* d, Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel & 0xffffff;
}

// Whether two 0xRRGGBB colours differ by at most 4 in each channel (the renderer's own widening
// of 5- and 6-bit levels may round differently).
bool NearColour(unsigned long a, unsigned long b) {
  for (int shift : {0, 8, 16}) {
    const long d = static_cast<long>((a >> shift) & 0xff) - static_cast<long>((b >> shift) & 0xff);
    if (d < -4 || d > 4) return false;
  }
  return true;
}

// Four quadrants of red, green, blue and white: the screen shows each where the frame has it, and
// a gamma ramp that halves every level darkens all four.
void ExpectTestPatternOnScreen(test_support::Xvfb& x, const char* title, platform::GameWindow& window) {
  platform::Surface frame(320, 200);
  const struct {
    platform::Rect area;
    uint16_t colour;
    unsigned long seen;  // what the screen shows, 0xRRGGBB
  } quadrants[] = {
      {{0, 0, 160, 100}, platform::rgb565(255, 0, 0), 0xff0000},
      {{160, 0, 320, 100}, platform::rgb565(0, 255, 0), 0x00ff00},
      {{0, 100, 160, 200}, platform::rgb565(0, 0, 255), 0x0000ff},
      {{160, 100, 320, 200}, platform::rgb565(255, 255, 255), 0xffffff},
  };
  for (const auto& q : quadrants) frame.fill(&q.area, q.colour);
  Display* d = XOpenDisplay(x.DisplayName().c_str());
  ASSERT_NE(d, nullptr);
  Window w = test_support::Xvfb::FindWindow(d, title);
  ASSERT_NE(w, 0u);
  auto centre_of = [](const platform::Rect& r) { return std::make_pair((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  // The window may be mapped after the first frame: show it again until the screen has it.
  bool seen = false;
  const int64_t give_up = platform::monotonic_ms() + 10000;
  while (!seen && platform::monotonic_ms() < give_up) {
    window.show(frame, nullptr);
    XSync(d, False);
    seen = true;
    for (const auto& q : quadrants) {
      auto [cx, cy] = centre_of(q.area);
      if (!NearColour(ScreenPixel(d, w, cx, cy), q.seen)) seen = false;
    }
    if (!seen) platform::wait_for_input(nullptr, 50);
  }
  EXPECT_TRUE(seen) << "the screen shows the frame's four quadrants";

  platform::GammaRamp half = platform::GammaRamp::identity();
  for (size_t i = 0; i < 256; ++i) half.red[i] = half.green[i] = half.blue[i] = static_cast<uint16_t>(i * 128);
  window.show(frame, &half);
  XSync(d, False);
  auto [cx, cy] = centre_of(quadrants[3].area);
  const unsigned long white = ScreenPixel(d, w, cx, cy);
  for (int shift : {0, 8, 16}) {
    const unsigned long channel = (white >> shift) & 0xff;
    EXPECT_GE(channel, 0x70u) << std::hex << white;
    EXPECT_LE(channel, 0x80u) << std::hex << white;
  }
  XCloseDisplay(d);
}

// Takes the window system's events for up to `ms` milliseconds, the messages they make dropped
// (a message left in the queue ends every wait at once, before the window system is heard).
void PumpFor(int ms) {
  platform::Message m;
  while (platform::peek_message(m, true)) {
  }
  platform::wait_for_input(nullptr, ms);
  while (platform::peek_message(m, true)) {
  }
}

// The game window as the X server knows it, through a connection of its own.
struct GameWindowOnX {
  GameWindowOnX(test_support::Xvfb& x, const char* title) : d(XOpenDisplay(x.DisplayName().c_str())) {
    if (d) w = test_support::Xvfb::FindWindow(d, title);
  }
  ~GameWindowOnX() {
    if (d) XCloseDisplay(d);
  }
  Display* d;
  Window w = 0;
};

// Shows `frame` until the screen has every (x, y, 0xRRGGBB) of `expected` (the window may take a
// moment to be mapped or to take a new size); false after ten seconds.
bool ShowUntilSeen(Display* d, Window w, platform::GameWindow& window, const platform::Surface& frame,
                   std::initializer_list<std::tuple<int, int, unsigned long>> expected, std::string& seen) {
  const int64_t give_up = platform::monotonic_ms() + 10000;
  for (;;) {
    window.show(frame, nullptr);
    XSync(d, False);
    bool all = true;
    seen.clear();
    for (const auto& [x, y, colour] : expected) {
      const unsigned long pixel = ScreenPixel(d, w, x, y);
      char text[64];
      std::snprintf(text, sizeof text, "(%d,%d)=%06lx ", x, y, pixel);
      seen += text;
      if (!NearColour(pixel, colour)) all = false;
    }
    if (all) return true;
    if (platform::monotonic_ms() >= give_up) return false;
    PumpFor(50);
  }
}

// Only the rows that changed go to the screen again: a change in the first row, in the last and
// in a band between shows where it was made, and the rows around it keep the frame before.
void ExpectChangedRowsOnScreen(test_support::Xvfb& x, const char* title, platform::GameWindow& window) {
  GameWindowOnX on(x, title);
  ASSERT_NE(on.w, 0u);
  platform::Surface frame(320, 200);
  frame.fill16(platform::rgb565(0, 0, 255));
  std::string seen;
  ASSERT_TRUE(ShowUntilSeen(on.d, on.w, window, frame, {{0, 0, 0x0000ff}, {319, 199, 0x0000ff}}, seen)) << seen;
  const struct {
    int top, bottom;  // the rows changed, [top, bottom)
    uint16_t colour;
    unsigned long on_screen;
  } cases[] = {
      {0, 1, platform::rgb565(255, 0, 0), 0xff0000},
      {199, 200, platform::rgb565(0, 255, 0), 0x00ff00},
      {90, 110, platform::rgb565(255, 255, 255), 0xffffff},
  };
  for (const auto& c : cases) {
    const platform::Rect band{0, c.top, 320, c.bottom};
    frame.fill(&band, c.colour);
    const long before = window.PresentCount();
    window.show(frame, nullptr);
    XSync(on.d, False);
    EXPECT_EQ(window.PresentCount(), before + 1);
    for (int y : {c.top, c.bottom - 1})
      for (int x : {0, 160, 319})
        EXPECT_TRUE(NearColour(ScreenPixel(on.d, on.w, x, y), c.on_screen)) << x << "," << y;
    if (c.top > 0) {
      EXPECT_TRUE(NearColour(ScreenPixel(on.d, on.w, 160, c.top - 1), 0x0000ff)) << c.top - 1;
    }
    if (c.bottom < 200) {
      EXPECT_TRUE(NearColour(ScreenPixel(on.d, on.w, 160, c.bottom), 0x0000ff)) << c.bottom;
    }
    frame.fill(&band, platform::rgb565(0, 0, 255));
  }
}

// In a window of another shape (640 by 300 for a 320 by 200 frame) the frame fills the height
// between black bars of 80 pixels: each frame pixel is a block of 1.5, the left frame column at
// window x 80 and the right one at 559.
void ExpectScaledFrameOnScreen(test_support::Xvfb& x, const char* title, platform::GameWindow& window) {
  GameWindowOnX on(x, title);
  ASSERT_NE(on.w, 0u);
  platform::Surface frame(320, 200);
  frame.fill16(platform::rgb565(0, 255, 0));
  const platform::Rect left{0, 0, 1, 200};
  frame.fill(&left, platform::rgb565(255, 0, 0));
  std::string seen;
  EXPECT_TRUE(ShowUntilSeen(on.d, on.w, window, frame,
                            {{79, 150, 0x000000}, {80, 150, 0xff0000}, {81, 150, 0xff0000}, {82, 150, 0x00ff00},
                             {559, 150, 0x00ff00}, {560, 150, 0x000000}, {320, 0, 0x00ff00}, {320, 299, 0x00ff00}},
                            seen))
      << seen;
  // A change of the frame reaches the scaled view too.
  frame.fill16(platform::rgb565(255, 255, 255));
  EXPECT_TRUE(ShowUntilSeen(on.d, on.w, window, frame, {{80, 150, 0xffffff}, {559, 299, 0xffffff}, {20, 150, 0x000000}},
                            seen))
      << seen;
}

TEST(SdlGameWindow, ARealWindowPresentsAndTurnsACloseIntoWmClose) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  test_support::Xvfb* server = test_support::ProcessXvfb();
  ASSERT_NE(server, nullptr);
  test_support::Xvfb& x = *server;
  test_support::ScopedEnv display("DISPLAY", x.DisplayName().c_str());
  test_support::ScopedEnv windowed("KORVAN_HEADLESS", nullptr);
  platform::register_window_class("SdlTestTarget", &SdlWindowIgnoreAll);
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
  ExpectTestPatternOnScreen(x, "Korvan: window test", *window);
  ExpectChangedRowsOnScreen(x, "Korvan: window test", *window);
  // The 16-bit frame reaches the X server through the window's own shared-memory image: no GL
  // stack is loaded to show it (on a machine without a graphics card that would be a software GL
  // with a compiler behind it, run on every frame).
  EXPECT_EQ(MappedGlLibraries(), "");
  ExpectPointerInFramePixels(x, "Korvan: window test", target);
  ExpectScaledFrameOnScreen(x, "Korvan: window test", *window);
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

// The window's place on the screen and its size, as the X server has them.
struct Geometry {
  int x = -1, y = -1, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};
Geometry GeometryOf(Display* d, Window w) {
  Geometry g;
  XWindowAttributes attributes;
  Window child;
  XSync(d, False);
  if (!XGetWindowAttributes(d, w, &attributes)) return g;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
  g.width = attributes.width;
  g.height = attributes.height;
  return g;
}
std::string Text(const Geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
         std::to_string(g.y);
}
// Waits (at most ten seconds) for the window to have the geometry; the last one seen.
Geometry WaitForGeometry(Display* d, Window w, const Geometry& wanted) {
  Geometry g;
  const int64_t give_up = platform::monotonic_ms() + 10000;
  while ((g = GeometryOf(d, w)) != wanted && platform::monotonic_ms() < give_up) PumpFor(50);
  return g;
}
// The frame's point at which the pointer warped to (x, y) of the window reaches the target: the
// expected one once it comes (within ten seconds), else the last one that came.
std::pair<int, int> PointerInFrame(Display* d, Window w, platform::WindowHandle target, int x, int y,
                                   std::pair<int, int> expected) {
  PumpFor(0);
  XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
  XSync(d, False);
  std::pair<int, int> at{-1, -1};
  WaitForMessage(target, [&](const platform::Message& m) {
    if (m.message != platform::WM_MOUSEMOVE) return false;
    at = {platform::low_word(m.lparam), platform::high_word(m.lparam)};
    return at == expected;
  });
  return at;
}

// Full screen on a screen larger than the frame (800 by 600 for a frame of 320 by 200). With no
// window manager the window places itself over the whole screen and shows the whole frame scaled
// (by 2.5, between bars of 50 rows); under a window manager that carries out none of the window's
// requests, the window keeps the size it has, which SDL no longer knows, and shows the whole frame
// in it. The pointer is told in the frame's pixels either way; slow relative motions over the
// scaled frame add up to whole frame pixels.
TEST(SdlGameWindow, FullScreenShowsTheWholeFrameWhateverTheWindowSystemMakesOfIt) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  test_support::Xvfb* server = test_support::ProcessXvfb();
  ASSERT_NE(server, nullptr);
  test_support::ScopedEnv display("DISPLAY", server->DisplayName().c_str());
  test_support::ScopedEnv windowed("KORVAN_HEADLESS", nullptr);
  platform::register_window_class("SdlFullScreenTarget", &SdlWindowIgnoreAll);
  platform::WindowHandle target = platform::create_window("SdlFullScreenTarget", "target");
  const char* title = "Korvan: full screen test";
  auto window = platform::GameWindow::Open(title, 320, 200, target);
  ASSERT_TRUE(window);
  ASSERT_FALSE(window->IsHeadless()) << platform::GameWindow::OpenError();
  GameWindowOnX on(*server, title);
  ASSERT_NE(on.w, 0u);
  // A pixel read outside a window smaller than expected is read as no colour, not the end of the
  // test program.
  struct QuietXErrors {
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ~QuietXErrors() { XSetErrorHandler(previous); }
  } quiet;
  // The X server is the test program's one: the pointer goes back where it was at the end.
  Window root, child;
  int pointer_x = 0, pointer_y = 0, x_in, y_in;
  unsigned mask;
  XQueryPointer(on.d, DefaultRootWindow(on.d), &root, &child, &pointer_x, &pointer_y, &x_in, &y_in, &mask);
  const Geometry windowed_at = WaitForGeometry(on.d, on.w, Geometry{240, 200, 320, 200});
  ASSERT_EQ(Text(windowed_at), "320x200+240+200") << "a window of the frame's size in the screen's middle";

  // Grey, with red columns at the left edge, blue ones at the right, green rows at the top and
  // yellow ones at the bottom, four of each.
  platform::Surface frame(320, 200);
  frame.fill16(platform::rgb565(128, 128, 128));
  const platform::Rect left{0, 0, 4, 200}, right{316, 0, 320, 200}, top{0, 0, 320, 4}, bottom{0, 196, 320, 200};
  frame.fill(&top, platform::rgb565(0, 255, 0));
  frame.fill(&bottom, platform::rgb565(255, 255, 0));
  frame.fill(&left, platform::rgb565(255, 0, 0));
  frame.fill(&right, platform::rgb565(0, 0, 255));
  std::string seen;

  window->set_screen(320, 200, true);
  EXPECT_TRUE(window->IsFullScreen());
  EXPECT_EQ(Text(WaitForGeometry(on.d, on.w, Geometry{0, 0, 800, 600})), "800x600+0+0") << "the whole screen";
  EXPECT_TRUE(ShowUntilSeen(on.d, on.w, *window, frame,
                            {{0, 300, 0xff0000}, {8, 300, 0xff0000}, {12, 300, 0x808080}, {799, 300, 0x0000ff},
                             {791, 300, 0x0000ff}, {787, 300, 0x808080}, {400, 49, 0x000000}, {400, 50, 0x00ff00},
                             {400, 58, 0x00ff00}, {400, 62, 0x808080}, {400, 541, 0xffff00}, {400, 549, 0xffff00},
                             {400, 550, 0x000000}},
                            seen))
      << seen;
  for (const auto& [x, y, frame_x, frame_y] : {std::tuple{799, 549, 319, 199}, std::tuple{400, 300, 160, 100},
                                                std::tuple{5, 55, 2, 2}, std::tuple{400, 20, 160, 0}})
    EXPECT_EQ(PointerInFrame(on.d, on.w, target, x, y, {frame_x, frame_y}), std::make_pair(frame_x, frame_y))
        << x << "," << y;
  if (!getenv("NOMOUSE")) {
    // Five motions of one pixel to the right, 0.4 of a frame pixel each: two frame pixels.
    std::string error;
    auto mouse = platform::open_system_mouse(error);
    ASSERT_TRUE(mouse) << error;
    ASSERT_TRUE(mouse->acquire());
    platform::MouseRecord records[platform::SystemMouse::kBufferSize];
    size_t count = 0;
    PumpFor(0);
    mouse->read(records, platform::SystemMouse::kBufferSize, count);  // what the grab itself moved
    for (int i = 0; i < 5; ++i) {
      SDL_Event motion{};
      motion.type = SDL_MOUSEMOTION;
      motion.motion.x = 400 + i + 1;
      motion.motion.y = 300;
      motion.motion.xrel = 1;
      ASSERT_EQ(SDL_PushEvent(&motion), 1);
    }
    PumpFor(0);
    ASSERT_EQ(mouse->read(records, platform::SystemMouse::kBufferSize, count), platform::DeviceResult::Ok);
    int moved = 0;
    for (size_t i = 0; i < count; ++i)
      if (records[i].offset == platform::MouseRecord::AxisX) moved += records[i].value;
    EXPECT_EQ(moved, 2);
    mouse->unacquire();
  }

  window->set_screen(320, 200, false);
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_EQ(Text(WaitForGeometry(on.d, on.w, windowed_at)), Text(windowed_at)) << "the window where it was";
  EXPECT_TRUE(ShowUntilSeen(on.d, on.w, *window, frame, {{0, 100, 0xff0000}, {319, 100, 0x0000ff}, {160, 199, 0xffff00}},
                            seen))
      << seen;

  {
    // A window manager that keeps every window as it is: it takes the window system's requests to
    // move, size or map a window and carries out none of them.
    Display* manager = XOpenDisplay(server->DisplayName().c_str());
    ASSERT_NE(manager, nullptr);
    XSelectInput(manager, DefaultRootWindow(manager), SubstructureRedirectMask);
    XSync(manager, False);
    window->set_screen(320, 200, true);
    EXPECT_EQ(Text(GeometryOf(on.d, on.w)), Text(windowed_at)) << "the window manager kept the window";
    EXPECT_TRUE(ShowUntilSeen(on.d, on.w, *window, frame,
                              {{0, 100, 0xff0000}, {3, 100, 0xff0000}, {4, 100, 0x808080}, {319, 100, 0x0000ff},
                               {316, 100, 0x0000ff}, {315, 100, 0x808080}, {160, 0, 0x00ff00}, {160, 199, 0xffff00}},
                              seen))
        << "the whole frame in the window as it is: " << seen;
    EXPECT_EQ(PointerInFrame(on.d, on.w, target, 319, 199, {319, 199}), std::make_pair(319, 199));
    EXPECT_EQ(PointerInFrame(on.d, on.w, target, 100, 50, {100, 50}), std::make_pair(100, 50));
    window->set_screen(320, 200, false);
    XCloseDisplay(manager);
  }
  XWarpPointer(on.d, None, DefaultRootWindow(on.d), 0, 0, 0, 0, pointer_x, pointer_y);
  XSync(on.d, False);
  PumpFor(0);
  window.reset();
  platform::destroy_window(target);
}

}  // namespace

namespace {

// The keys of the game window follow the layout the player switches to while it is open: between
// the groups of his keymap (US and German: the window system tells the group in each key's state)
// a key types what the group in use has on it and keeps the code of the keymap's naming group (the
// US one), so that a binding stays on its key; another keymap (French, set by setxkbmap) gives its
// own codes. The X key codes pressed are the places of a US keyboard's Y and Q.
TEST(SdlGameWindow, KeysFollowTheLayoutThePlayerSwitchesTo) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  KORVAN_REQUIRE_TOOL(test_support::InPath("setxkbmap"), "setxkbmap");
  test_support::Xvfb* server = test_support::ProcessXvfb();
  ASSERT_NE(server, nullptr);
  test_support::Xvfb& x = *server;
  test_support::ScopedEnv display("DISPLAY", x.DisplayName().c_str());
  test_support::ScopedEnv windowed("KORVAN_HEADLESS", nullptr);
  ASSERT_TRUE(x.SetKeyboardLayout("us,de"));
  ASSERT_TRUE(platform::read_display_keyboard_layout());
  platform::register_window_class("SdlKeysTarget", &SdlWindowIgnoreAll);
  platform::WindowHandle target = platform::create_window("SdlKeysTarget", "target");
  auto window = platform::GameWindow::Open("Korvan: keys test", 320, 200, target);
  ASSERT_TRUE(window);
  ASSERT_FALSE(window->IsHeadless()) << platform::GameWindow::OpenError();
  Display* d = XOpenDisplay(x.DisplayName().c_str());
  ASSERT_NE(d, nullptr);
  const Window w = test_support::Xvfb::FindWindow(d, "Korvan: keys test");
  ASSERT_NE(w, 0u);
  test_support::Xdotool({"windowfocus", "--sync", std::to_string(w)});
  // The press (by xdotool, in the keyboard's group; or, in group 0 to 3, as the window system
  // reports it) until its key's message: the virtual key, and the character it types (as the
  // window procedure's translation makes it).
  auto next_key = [&] {
    uintptr_t vk = 0;
    WaitForMessage(target, [&](const platform::Message& m) {
      if (m.message == platform::WM_KEYDOWN) vk = m.wparam;
      return m.message == platform::WM_KEYDOWN;
    });
    return vk;
  };
  auto typed = [&](uintptr_t vk) {
    uint8_t state[256] = {};
    char out[2] = {};
    return platform::translate_key_to_ascii(static_cast<unsigned>(vk), 0, state, out) == 1 ? out[0] : '\0';
  };
  auto pressed = [&](const char* code) {
    PumpFor(0);
    test_support::Xdotool({"key", code});
    return next_key();
  };
  auto pressed_in_group = [&](unsigned keycode, unsigned group) {
    PumpFor(0);
    for (int type : {KeyPress, KeyRelease}) {
      XEvent e{};
      e.xkey.type = type;
      e.xkey.display = d;
      e.xkey.window = w;
      e.xkey.root = DefaultRootWindow(d);
      e.xkey.time = CurrentTime;
      e.xkey.same_screen = True;
      e.xkey.keycode = keycode;
      e.xkey.state = group << 13;
      XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    XSync(d, False);
    return next_key();
  };
  EXPECT_EQ(pressed("29"), uintptr_t{'Y'});
  // German: the key types "z" and is still the key 'Y'.
  const uintptr_t german = pressed_in_group(29, 1);
  EXPECT_EQ(german, uintptr_t{'Y'});
  EXPECT_EQ(typed(german), 'z');
  const uintptr_t us = pressed_in_group(29, 0);
  EXPECT_EQ(us, uintptr_t{'Y'});
  EXPECT_EQ(typed(us), 'y');
  ASSERT_TRUE(x.SetKeyboardLayout("fr"));
  EXPECT_EQ(pressed("24"), uintptr_t{'A'});
  ASSERT_TRUE(x.SetKeyboardLayout("us"));
  EXPECT_EQ(pressed("24"), uintptr_t{'Q'});
  XCloseDisplay(d);
  window.reset();
  platform::destroy_window(target);
}

TEST(SdlKeys, ScanCodesGiveTheUsKeyboardsVirtualKeys) {
  using namespace platform;
  struct Case {
    SDL_Scancode sc;
    bool num_lock;
    SdlKey key;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, false, {VK_A, 0x1E, false}},
      {SDL_SCANCODE_Z, false, {VK_A + 25, 0x2C, false}},
      {SDL_SCANCODE_1, false, {'1', 0x02, false}},
      {SDL_SCANCODE_0, false, {'0', 0x0B, false}},
      {SDL_SCANCODE_F1, false, {VK_F1, 0x3B, false}},
      {SDL_SCANCODE_F12, false, {VK_F1 + 11, 0x58, false}},
      {SDL_SCANCODE_KP_7, true, {VK_NUMPAD0 + 7, 0x47, false}},
      {SDL_SCANCODE_KP_7, false, {VK_HOME, 0x47, false}},
      {SDL_SCANCODE_KP_PERIOD, false, {VK_DELETE, 0x53, false}},
      {SDL_SCANCODE_UP, false, {VK_UP, 0x48, true}},
      {SDL_SCANCODE_RCTRL, false, {VK_RCONTROL, 0x1D, true}},
      {SDL_SCANCODE_LSHIFT, false, {VK_LSHIFT, 0x2A, false}},
      {SDL_SCANCODE_KP_ENTER, false, {VK_RETURN, 0x1C, true}},
      {SDL_SCANCODE_LEFTBRACKET, false, {VK_OEM_4, 0x1A, false}},
      {SDL_SCANCODE_GRAVE, false, {VK_OEM_3, 0x29, false}},
  };
  for (const Case& c : cases) {
    set_key_toggled(VK_NUMLOCK, c.num_lock);
    SdlKey key{};
    ASSERT_TRUE(key_for_sdl_scancode(c.sc, key)) << c.sc;
    EXPECT_EQ(key.vk, c.key.vk) << c.sc;
    EXPECT_EQ(key.scan, c.key.scan) << c.sc;
    EXPECT_EQ(key.extended, c.key.extended) << c.sc;
  }
  set_key_toggled(VK_NUMLOCK, false);
  SdlKey key{};
  EXPECT_FALSE(key_for_sdl_scancode(SDL_SCANCODE_MUTE, key));
}

}  // namespace
