#include "platform/sdl_game_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/display_loss.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/keyboard_layout.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/mouse_device.h"

namespace platform {

using KeyCode = SdlKey;

namespace {

// The keyboard's physical keys as a US keyboard names them, with their scan codes.
bool us_key_for_sdl_scancode(int scancode, SdlKey& out) {
  const auto sc = static_cast<SDL_Scancode>(scancode);
  static const uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    int i = sc - SDL_SCANCODE_A;
    out = {static_cast<uint8_t>(VK_A + i), kLetterScan[i], false};
    return true;
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
    int i = sc - SDL_SCANCODE_1;  // 1..9 then 0
    out = {static_cast<uint8_t>(i == 9 ? '0' : '1' + i), static_cast<uint8_t>(0x02 + i), false};
    return true;
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    int i = sc - SDL_SCANCODE_F1;
    out = {static_cast<uint8_t>(VK_F1 + i), static_cast<uint8_t>(0x3B + i), false};
    return true;
  }
  const bool num_lock = (async_key_state(VK_NUMLOCK) & 1) != 0;
  // Keypad digits and point: with Num Lock off they are the navigation keys.
  struct Pad {
    SDL_Scancode sc;
    uint8_t digit_vk;
    uint8_t nav_vk;
    uint8_t scan;
  };
  static const Pad kPad[] = {
      {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME, 0x47},  {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP, 0x48},
      {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR, 0x49}, {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT, 0x4B},
      {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, VK_CLEAR, 0x4C}, {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT, 0x4D},
      {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END, 0x4F},   {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN, 0x50},
      {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT, 0x51},  {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT, 0x52},
      {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE, 0x53},
  };
  for (const Pad& p : kPad)
    if (p.sc == sc) {
      out = {num_lock ? p.digit_vk : p.nav_vk, p.scan, false};
      return true;
    }
  static const struct {
    SDL_Scancode sc;
    KeyCode key;
  } kOthers[] = {
      {SDL_SCANCODE_ESCAPE, {VK_ESCAPE, 0x01, false}},     {SDL_SCANCODE_MINUS, {VK_OEM_MINUS, 0x0C, false}},
      {SDL_SCANCODE_EQUALS, {VK_OEM_PLUS, 0x0D, false}},   {SDL_SCANCODE_BACKSPACE, {VK_BACK, 0x0E, false}},
      {SDL_SCANCODE_TAB, {VK_TAB, 0x0F, false}},           {SDL_SCANCODE_LEFTBRACKET, {VK_OEM_4, 0x1A, false}},
      {SDL_SCANCODE_RIGHTBRACKET, {VK_OEM_6, 0x1B, false}}, {SDL_SCANCODE_RETURN, {VK_RETURN, 0x1C, false}},
      {SDL_SCANCODE_LCTRL, {VK_LCONTROL, 0x1D, false}},    {SDL_SCANCODE_SEMICOLON, {VK_OEM_1, 0x27, false}},
      {SDL_SCANCODE_APOSTROPHE, {VK_OEM_7, 0x28, false}},  {SDL_SCANCODE_GRAVE, {VK_OEM_3, 0x29, false}},
      {SDL_SCANCODE_LSHIFT, {VK_LSHIFT, 0x2A, false}},     {SDL_SCANCODE_BACKSLASH, {VK_OEM_5, 0x2B, false}},
      {SDL_SCANCODE_COMMA, {VK_OEM_COMMA, 0x33, false}},   {SDL_SCANCODE_PERIOD, {VK_OEM_PERIOD, 0x34, false}},
      {SDL_SCANCODE_SLASH, {VK_OEM_2, 0x35, false}},       {SDL_SCANCODE_RSHIFT, {VK_RSHIFT, 0x36, false}},
      {SDL_SCANCODE_KP_MULTIPLY, {VK_MULTIPLY, 0x37, false}}, {SDL_SCANCODE_LALT, {VK_LMENU, 0x38, false}},
      {SDL_SCANCODE_SPACE, {VK_SPACE, 0x39, false}},       {SDL_SCANCODE_CAPSLOCK, {VK_CAPITAL, 0x3A, false}},
      {SDL_SCANCODE_NUMLOCKCLEAR, {VK_NUMLOCK, 0x45, true}}, {SDL_SCANCODE_SCROLLLOCK, {VK_SCROLL, 0x46, false}},
      {SDL_SCANCODE_KP_MINUS, {VK_SUBTRACT, 0x4A, false}}, {SDL_SCANCODE_KP_PLUS, {VK_ADD, 0x4E, false}},
      {SDL_SCANCODE_F11, {VK_F1 + 10, 0x57, false}},       {SDL_SCANCODE_F12, {VK_F1 + 11, 0x58, false}},
      {SDL_SCANCODE_KP_ENTER, {VK_RETURN, 0x1C, true}},    {SDL_SCANCODE_RCTRL, {VK_RCONTROL, 0x1D, true}},
      {SDL_SCANCODE_KP_DIVIDE, {VK_DIVIDE, 0x35, true}},   {SDL_SCANCODE_PRINTSCREEN, {VK_SNAPSHOT, 0x37, true}},
      {SDL_SCANCODE_RALT, {VK_RMENU, 0x38, true}},         {SDL_SCANCODE_PAUSE, {VK_PAUSE, 0x45, false}},
      {SDL_SCANCODE_HOME, {VK_HOME, 0x47, true}},          {SDL_SCANCODE_UP, {VK_UP, 0x48, true}},
      {SDL_SCANCODE_PAGEUP, {VK_PRIOR, 0x49, true}},       {SDL_SCANCODE_LEFT, {VK_LEFT, 0x4B, true}},
      {SDL_SCANCODE_RIGHT, {VK_RIGHT, 0x4D, true}},        {SDL_SCANCODE_END, {VK_END, 0x4F, true}},
      {SDL_SCANCODE_DOWN, {VK_DOWN, 0x50, true}},          {SDL_SCANCODE_PAGEDOWN, {VK_NEXT, 0x51, true}},
      {SDL_SCANCODE_INSERT, {VK_INSERT, 0x52, true}},      {SDL_SCANCODE_DELETE, {VK_DELETE, 0x53, true}},
      {SDL_SCANCODE_LGUI, {VK_LWIN, 0x5B, true}},          {SDL_SCANCODE_RGUI, {VK_RWIN, 0x5C, true}},
      {SDL_SCANCODE_APPLICATION, {VK_APPS, 0x5D, true}},
      {SDL_SCANCODE_NONUSBACKSLASH, {VK_OEM_102, 0x56, false}},
  };
  for (const auto& k : kOthers)
    if (k.sc == sc) {
      out = k.key;
      return true;
    }
  return false;
}

}  // namespace

bool key_for_sdl_scancode(int scancode, SdlKey& out) {
  if (!us_key_for_sdl_scancode(scancode, out)) return false;
  // A character key has the virtual key its layout gives it.
  if (!out.extended)
    if (const uint8_t vk = layout_virtual_key(out.scan)) out.vk = vk;
  return true;
}

namespace {

class SdlGameWindow;
SdlGameWindow* g_window = nullptr;
SDL_Window* sdl_window_of(SdlGameWindow* window);

// SDL's message box in front of the game window: the button pressed, -1 when it cannot be shown.
int show_sdl_buttons(const std::string& title, const std::string& text,
                     const std::vector<SDL_MessageBoxButtonData>& buttons) {
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  data.window = g_window ? sdl_window_of(g_window) : nullptr;
  data.title = title.c_str();
  data.message = text.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int pressed = -1;
  // Without its display no box can be shown.
  if (display_lost()) return -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return -1;
  return pressed;
}

// A message box while the game window is up: SDL's own, in front of the game window.
MessageBoxAnswer show_sdl_message_box(const MessageBoxRequest& request) {
  struct Choice {
    const char* text;
    MessageBoxAnswer answer;
    Uint32 flags;
  };
  std::vector<SDL_MessageBoxButtonData> buttons;
  std::vector<Choice> choices;
  switch (request.buttons) {
    case MessageBoxButtons::Ok:
      choices = {{"OK", MessageBoxAnswer::Ok,
                  SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
      break;
    case MessageBoxButtons::OkCancel:
      choices = {{"OK", MessageBoxAnswer::Ok, SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT},
                 {"Cancel", MessageBoxAnswer::Cancel, SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
      break;
    case MessageBoxButtons::YesNo:
      choices = {{"Yes", MessageBoxAnswer::Yes, SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT},
                 {"No", MessageBoxAnswer::No, SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
      break;
    case MessageBoxButtons::AbortRetryIgnore:
      choices = {{"Abort", MessageBoxAnswer::Abort, 0},
                 {"Retry", MessageBoxAnswer::Retry, SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT},
                 {"Ignore", MessageBoxAnswer::Ignore, SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
      break;
  }
  for (size_t i = 0; i < choices.size(); ++i)
    buttons.push_back(SDL_MessageBoxButtonData{choices[i].flags, static_cast<int>(i), choices[i].text});
  const int pressed = show_sdl_buttons(request.title, request.text, buttons);
  // A box that cannot be shown (or is closed without a button) takes the Escape choice.
  if (pressed < 0 || pressed >= static_cast<int>(choices.size())) return choices.back().answer;
  return choices[static_cast<size_t>(pressed)].answer;
}

// A choice while the game window is up: SDL's message box with one button per entry and Cancel.
int show_sdl_choice(const ChoiceRequest& request) {
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < request.entries.size(); ++i) {
    Uint32 flags = static_cast<int>(i) == request.selected ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    buttons.push_back(SDL_MessageBoxButtonData{flags, static_cast<int>(i), request.entries[i].c_str()});
  }
  const int cancel = static_cast<int>(request.entries.size());
  buttons.push_back(SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, cancel, "Cancel"});
  const int pressed = show_sdl_buttons(request.title, request.title, buttons);
  return pressed < 0 || pressed >= cancel ? -1 : pressed;
}

// Polls the window system's events inside the message wait: the events are turned into messages
// before the wait sleeps, and the X connection's descriptor (or, where there is none to poll, a
// 10 ms tick) wakes the wait when new ones come. A display that went away is not polled: its
// window's target is told once, as a close.
class SdlEventSource : public WaitSource {
 public:
  explicit SdlEventSource(int fd) : fd_(fd) {
    if (fd_ < 0) {
      tick_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
      itimerspec period{};
      period.it_interval.tv_nsec = 10 * 1000 * 1000;
      period.it_value.tv_nsec = 10 * 1000 * 1000;
      if (tick_fd_ >= 0) timerfd_settime(tick_fd_, 0, &period, nullptr);
    }
  }
  ~SdlEventSource() override {
    if (tick_fd_ >= 0) close(tick_fd_);
  }
  void collect(std::vector<pollfd>& fds) override {
    Pump();
    if (display_lost()) return;
    int fd = fd_ >= 0 ? fd_ : tick_fd_;
    if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
  }
  void ready(const pollfd* fds, size_t count) override {
    if (tick_fd_ >= 0 && count && (fds[0].revents & POLLIN)) {
      uint64_t expirations;
      (void)!read(tick_fd_, &expirations, sizeof expirations);
    }
    Pump();
  }
  static void Pump();

 private:
  int fd_;
  int tick_fd_ = -1;
};

class SdlGameWindow : public GameWindow {
 public:
  SdlGameWindow(int width, int height, WindowHandle target) : GameWindow(width, height, target) {}
  ~SdlGameWindow() override {
    if (source_) remove_wait_source(source_.get());
    if (g_window == this) {
      set_message_box_presenter(previous_presenter_);
      set_choice_presenter(previous_choice_);
      set_pointer_grab(nullptr);
    }
    if (scaled_) SDL_FreeSurface(scaled_);
    // A window whose display went away is left as it is: taking it down waits for the window
    // system's answers, which never come.
    if (window_ && !display_lost()) SDL_DestroyWindow(window_);
    // The video subsystem stays up for the life of the process: a later window reuses it, and its
    // system connections (the session bus) are never torn down half-way.
    if (g_window == this) g_window = nullptr;
  }

  bool Create(const char* title, std::string& error) {
    // The window system's own reports of the window's size (below), from the window's first one.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    window_ = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, frame_width_,
                               frame_height_, SDL_WINDOW_SHOWN);
    if (!window_) return Fail(error, "SDL_CreateWindow");
    // The frame goes straight into the window's own surface (a shared-memory image on X), only
    // the rows that changed, converted once to the surface's format: no renderer, no texture and
    // no GL stack, whose driver and shader compiler would cost far more memory than the copy
    // costs time. The rows go to the screen in one put, so a frame never shows half old and half
    // new.
    if (!SDL_GetWindowSurface(window_)) return Fail(error, "SDL_GetWindowSurface");
    SDL_StopTextInput();  // characters come from the key translation, not the input method
    SDL_Keymod mods = SDL_GetModState();
    set_key_toggled(VK_NUMLOCK, (mods & KMOD_NUM) != 0);
    set_key_toggled(VK_CAPITAL, (mods & KMOD_CAPS) != 0);

    int fd = -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
      // The X server going away ends the program in order, not inside the call that finds it.
      watch_display(info.info.x11.display);
      fd = ConnectionNumber(info.info.x11.display);
      x11_window_ = info.info.x11.window;
      drawable_width_ = frame_width_;
      drawable_height_ = frame_height_;
    }
#endif
    if (!x11_window_) SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    source_ = std::make_unique<SdlEventSource>(fd);
    add_wait_source(source_.get());
    g_window = this;
    // An acquired system mouse holds the pointer: relative motion, the pointer kept in the window.
    set_pointer_grab([](bool grab) {
      if (!display_lost()) SDL_SetRelativeMouseMode(grab ? SDL_TRUE : SDL_FALSE);
    });
    previous_presenter_ = set_message_box_presenter(&show_sdl_message_box);
    previous_choice_ = set_choice_presenter(&show_sdl_choice);
    return true;
  }

  bool IsHeadless() const override { return false; }

  // A window takes the frame's new size, on the screen; a full-screen window keeps the screen and
  // shows the new frame scaled.
  void FrameResized() override {
    if (!full_screen_ && !display_lost()) {
      SDL_SetWindowSize(window_, frame_width_, frame_height_);
      KeepOnScreen();
    }
    whole_ = true;
  }

  void ShowPixels(const uint16_t* pixels, int first_row, int rows) override {
    if (display_lost()) return;
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (!screen || !pixels) return;
    if (screen->w != screen_width_ || screen->h != screen_height_) {
      screen_width_ = screen->w;
      screen_height_ = screen->h;
      whole_ = true;
    }
    if (whole_) first_row = 0, rows = frame_height_;
    const int pitch = frame_width_ * 2;
    const uint16_t* from = pixels + static_cast<size_t>(first_row) * static_cast<size_t>(frame_width_);
    const SDL_Rect view = View();
    if (view.w == frame_width_ && view.h == frame_height_ && view.x == 0 && view.y == 0) {
      // The window is the frame's size: the changed rows are converted into it and put.
      SDL_ConvertPixels(frame_width_, rows, SDL_PIXELFORMAT_RGB565, from, pitch, screen->format->format,
                        static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>(first_row) * screen->pitch,
                        screen->pitch);
      const SDL_Rect band{0, first_row, frame_width_, rows};
      SDL_UpdateWindowSurfaceRects(window_, &band, 1);
    } else if (view.w < frame_width_) {
      // A frame larger than its view (a screen smaller than the frame the player chose): each
      // pixel of the view is the mean of the frame pixels it covers. The nearest pixel would drop
      // whole rows and columns of the frame, and with them the thin strokes of the letters.
      if (whole_) SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
      const int top = static_cast<int>(int64_t{first_row} * view.h / frame_height_);
      const int64_t end = (int64_t{first_row + rows} * view.h + frame_height_ - 1) / frame_height_;
      const int bottom = std::min(view.h, static_cast<int>(end));
      ShrinkInto(pixels, screen, view, top, bottom);
      SDL_UpdateWindowSurface(window_);
    } else {
      // Scaled (full screen, or a window of another size): the frame in the screen's format is
      // stretched into the view, nearest pixel, between black bars where the shapes differ.
      if (!scaled_ || scaled_->w != frame_width_ || scaled_->h != frame_height_ ||
          scaled_->format->format != screen->format->format) {
        if (scaled_) SDL_FreeSurface(scaled_);
        scaled_ = SDL_CreateRGBSurfaceWithFormat(0, frame_width_, frame_height_, screen->format->BitsPerPixel,
                                                 screen->format->format);
        if (!scaled_) return;
        first_row = 0, rows = frame_height_;
        from = pixels;
        whole_ = true;
      }
      SDL_ConvertPixels(frame_width_, rows, SDL_PIXELFORMAT_RGB565, from, pitch, scaled_->format->format,
                        static_cast<uint8_t*>(scaled_->pixels) + static_cast<size_t>(first_row) * scaled_->pitch,
                        scaled_->pitch);
      if (whole_) SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
      SDL_Rect to = view;
      SDL_BlitScaled(scaled_, nullptr, screen, &to);
      SDL_UpdateWindowSurface(window_);
    }
    whole_ = false;
  }

  // Rows top to bottom of the view, each pixel the mean of the frame pixels (RGB565) it covers,
  // put into the screen's surface at the view's place.
  void ShrinkInto(const uint16_t* pixels, SDL_Surface* screen, const SDL_Rect& view, int top, int bottom) {
    if (top >= bottom) return;
    // The frame pixels a view pixel covers along one side: at least one.
    auto span = [](int i, int frame, int shown) {
      const int first = static_cast<int>(int64_t{i} * frame / shown);
      return std::pair<int, int>{first, std::max(first + 1, static_cast<int>(int64_t{i + 1} * frame / shown))};
    };
    shrunk_.resize(static_cast<size_t>(view.w) * static_cast<size_t>(bottom - top));
    uint32_t* out = shrunk_.data();
    for (int y = top; y < bottom; ++y) {
      const auto [first_row, end_row] = span(y, frame_height_, view.h);
      for (int x = 0; x < view.w; ++x) {
        const auto [first_column, end_column] = span(x, frame_width_, view.w);
        uint32_t r = 0, g = 0, b = 0;
        for (int fy = first_row; fy < end_row; ++fy)
          for (int fx = first_column; fx < end_column; ++fx) {
            const uint16_t p = pixels[static_cast<size_t>(fy * frame_width_ + fx)];
            r += (p >> 11) & 0x1Fu;
            g += (p >> 5) & 0x3Fu;
            b += p & 0x1Fu;
          }
        // The means of the 5- and 6-bit channels, widened to 8 bits and rounded.
        const uint32_t n = static_cast<uint32_t>((end_row - first_row) * (end_column - first_column));
        r = (r * 255 + 31 * n / 2) / (31 * n);
        g = (g * 255 + 63 * n / 2) / (63 * n);
        b = (b * 255 + 31 * n / 2) / (31 * n);
        *out++ = 0xFF000000u | r << 16 | g << 8 | b;
      }
    }
    uint8_t* to = static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>((view.y + top) * screen->pitch) +
                  static_cast<size_t>(view.x * screen->format->BytesPerPixel);
    SDL_ConvertPixels(view.w, bottom - top, SDL_PIXELFORMAT_ARGB8888, shrunk_.data(), view.w * 4,
                      screen->format->format, to, screen->pitch);
  }

  // Puts the whole frame on the window again (after an expose or a change of the window's size).
  void Reshow() {
    whole_ = true;
    if (shown_.size() == static_cast<size_t>(frame_width_) * static_cast<size_t>(frame_height_))
      ShowPixels(shown_.data(), 0, frame_height_);
  }

  void SetTitle(const char* title) override {
    if (!display_lost()) SDL_SetWindowTitle(window_, title ? title : "");
  }
  // Full screen: the window, without a border, covers the screen it is on, and the window manager
  // is asked to keep it so above its panels. Without a window manager, or with one that does not
  // do full screen, nobody would carry out that request: the window places itself. The screen's
  // display mode stays as it is; the frame is scaled to the screen. Back in a window, the window
  // takes the frame's size where it was before.
  void SetFullScreen(bool on) override {
    if (on == full_screen_) return;
    full_screen_ = on;
    whole_ = true;
    // Without its display the window is only a record of what it would be.
    if (display_lost()) return;
    SDL_Rect screen{};
    const bool known_screen = SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) == 0;
    if (on) {
      // Where the window's border starts: the client area lies that far inside it.
      int top = 0, left = 0;
      SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
      if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0) {
        windowed_x_ -= left;
        windowed_y_ -= top;
      }
      if (known_screen) {
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowSize(window_, screen.w, screen.h);
        SDL_SetWindowPosition(window_, screen.x, screen.y);
      }
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      SDL_SetWindowFullscreen(window_, 0);
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_SetWindowSize(window_, frame_width_, frame_height_);
      // The window is placed by its client area's corner less the border known at the time (none
      // while the window manager has not framed it again): so placed, its border's corner goes
      // back where it was, and a window switched back and forth does not creep down the screen.
      int top = 0, left = 0;
      if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) != 0) top = left = 0;
      SDL_SetWindowPosition(window_, windowed_x_ + left, windowed_y_ + top);
      KeepOnScreen();
    }
  }
  bool IsFullScreen() const override { return full_screen_; }
  double ViewScale() const override {
    const SDL_Rect view = View();
    return frame_width_ > 0 && view.w > 0 ? static_cast<double>(view.w) / frame_width_ : 1.0;
  }

  void PlaceSystemPointer(int x, int y) override {
    // A held pointer moves by the mouse's motion alone: a warp would come back as motion. A window
    // without the focus leaves the system's pointer where the user has it.
    if (display_lost() || SDL_GetRelativeMouseMode() || SDL_GetKeyboardFocus() != window_ || frame_width_ <= 0 ||
        frame_height_ <= 0)
      return;
    const SDL_Rect view = View();
    // The middle of the block of window pixels that shows the frame's pixel.
    const int64_t wx = view.x + (2 * static_cast<int64_t>(x) + 1) * view.w / (2 * frame_width_);
    const int64_t wy = view.y + (2 * static_cast<int64_t>(y) + 1) * view.h / (2 * frame_height_);
    SDL_WarpMouseInWindow(window_, static_cast<int>(wx), static_cast<int>(wy));
  }

  // The display went away: the target is told once, by a close that asks nothing of the player.
  void TellDisplayLost() {
    if (told_lost_ || !target_) return;
    told_lost_ = true;
    InputEvent close_event;
    close_event.kind = InputEvent::Close;
    close_event.display_lost = true;
    deliver_input(target_, close_event);
  }

  void Handle(const SDL_Event& ev) {
    if (ev.type == SDL_SYSWMEVENT) {
      WindowSystemEvent(ev.syswm.msg);
      return;
    }
    // The player switched the keyboard's layout: keys type what the new one has on them.
    if (ev.type == SDL_KEYMAPCHANGED) {
      tried_group_ = ~0u;
      read_display_keyboard_layout();
      return;
    }
    if (!target_) return;
    InputEvent in;
    switch (ev.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        KeyCode key;
        if (!key_for_sdl_scancode(ev.key.keysym.scancode, key)) return;
        in.kind = ev.type == SDL_KEYDOWN ? InputEvent::KeyDown : InputEvent::KeyUp;
        in.vk = key.vk;
        in.scan = key.scan;
        in.extended = key.extended;
        break;
      }
      case SDL_MOUSEMOTION:
        in.kind = InputEvent::MouseMove;
        SetPoint(in, ev.motion.x, ev.motion.y);
        SetMotion(in, ev.motion.xrel, ev.motion.yrel);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        in.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::ButtonDown : InputEvent::ButtonUp;
        SetPoint(in, ev.button.x, ev.button.y);
        if (ev.button.button == SDL_BUTTON_LEFT) in.button = 1;
        else if (ev.button.button == SDL_BUTTON_RIGHT) in.button = 2;
        else if (ev.button.button == SDL_BUTTON_MIDDLE) in.button = 3;
        else return;
        break;
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_CLOSE: in.kind = InputEvent::Close; break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            Reshow();
            in.kind = InputEvent::Resized;
            in.width = ev.window.data1;
            in.height = ev.window.data2;
            break;
          case SDL_WINDOWEVENT_MINIMIZED: in.kind = InputEvent::Minimized; break;
          case SDL_WINDOWEVENT_MAXIMIZED:
            in.kind = InputEvent::Maximized;
            SDL_GetWindowSize(window_, &in.width, &in.height);
            break;
          case SDL_WINDOWEVENT_RESTORED:
            in.kind = InputEvent::Resized;
            SDL_GetWindowSize(window_, &in.width, &in.height);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: in.kind = InputEvent::FocusGained; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: in.kind = InputEvent::FocusLost; break;
          case SDL_WINDOWEVENT_EXPOSED:
            Reshow();
            return;
          default: return;
        }
        break;
      default: return;
    }
    deliver_input(target_, in);
  }

 private:
  // Where the frame shows in the window: all of it when the shapes agree, else the largest
  // rectangle of the frame's shape, centred, with bars on the two other sides.
  SDL_Rect View() const {
    int width = frame_width_, height = frame_height_;
    DrawableSize(width, height);
    if (width <= 0 || height <= 0) return SDL_Rect{0, 0, frame_width_, frame_height_};
    const int64_t across = static_cast<int64_t>(width) * frame_height_, down = static_cast<int64_t>(height) * frame_width_;
    if (across == down) return SDL_Rect{0, 0, width, height};
    if (across > down) {  // wider than the frame: bars left and right
      const int w = static_cast<int>(down / frame_height_);
      return SDL_Rect{(width - w) / 2, 0, w, height};
    }
    const int h = static_cast<int>(across / frame_width_);
    return SDL_Rect{0, (height - h) / 2, width, h};
  }
  // A pointer position on the frame, in the frame's pixels: positions beyond it (the bars around
  // a scaled frame, or a drag that left the window) are held at its edge, as a window's client
  // area reports them.
  void SetPoint(InputEvent& in, int x, int y) const {
    const SDL_Rect view = View();
    const int fx = static_cast<int>(std::floor(static_cast<double>(x - view.x) * frame_width_ / view.w));
    const int fy = static_cast<int>(std::floor(static_cast<double>(y - view.y) * frame_height_ / view.h));
    in.x = std::clamp(fx, 0, std::max(frame_width_ - 1, 0));
    in.y = std::clamp(fy, 0, std::max(frame_height_ - 1, 0));
  }
  // A relative motion in the frame's pixels. The parts of a frame pixel that a motion in a larger
  // view leaves over are carried to the next motion: a slow mouse over a view scaled up moves the
  // frame's pointer all the same.
  void SetMotion(InputEvent& in, int dx, int dy) {
    const SDL_Rect view = View();
    in.dx = Scaled(dx, frame_width_, view.w, motion_left_x_);
    in.dy = Scaled(dy, frame_height_, view.h, motion_left_y_);
  }
  // `d` window pixels as frame pixels, `left` (in 1/`view` of a frame pixel) carried over.
  static int Scaled(int d, int frame, int view, int64_t& left) {
    left += static_cast<int64_t>(d) * frame;
    const int64_t whole = left / view;  // towards zero: what is left keeps the motion's sign
    left -= whole * view;
    return static_cast<int>(whole);
  }
  // The size of the window's drawable area: SDL's own idea of it, which is the size of the window's
  // surface, within what the window system last reported. SDL takes a full-screen window to be the
  // screen's size even when no window manager made it so; the window system's reports tell the
  // size the window really has.
  void DrawableSize(int& width, int& height) const {
    SDL_GetWindowSize(window_, &width, &height);
    if (x11_window_) {
      width = std::min(width, drawable_width_);
      height = std::min(height, drawable_height_);
    }
  }
  // The window system's size of the window, from its reports of the window's geometry; and the
  // keyboard's layout, read again when a key comes in another of its groups (the player switched
  // between the layouts he has: the window system says so only in the keys' state). The keys then
  // type what that group has on them; their codes, and so their bindings, stay the naming group's.
  void WindowSystemEvent(const SDL_SysWMmsg* msg) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = msg->msg.x11.event;
    if (event.type == KeyPress || event.type == KeyRelease) {
      const unsigned group = (event.xkey.state >> 13) & 3;
      // Read once for each group the keyboard switches to: a group that cannot be read is not
      // tried again at every key.
      if (group != keyboard_layout().group && group != tried_group_) {
        tried_group_ = group;
        read_display_keyboard_layout(static_cast<int>(group));
      }
    }
    if (event.type != ConfigureNotify || event.xconfigure.window != x11_window_) return;
    if (event.xconfigure.width == drawable_width_ && event.xconfigure.height == drawable_height_) return;
    drawable_width_ = event.xconfigure.width;
    drawable_height_ = event.xconfigure.height;
    Reshow();
#else
    (void)msg;
#endif
  }
  // Moves the window, with its border, back onto its screen where the window's size lets it.
  void KeepOnScreen() {
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) return;
    int x = 0, y = 0, width = 0, height = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &width, &height);
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    auto onto = [](int at, int before, int size, int after, int start, int length) {
      const int last = start + length - after - size;  // the farthest place where the far edge shows
      return std::max(start + before, std::min(at, last));
    };
    const int to_x = onto(x, left, width, right, screen.x, screen.w);
    const int to_y = onto(y, top, height, bottom, screen.y, screen.h);
    if (to_x != x || to_y != y) SDL_SetWindowPosition(window_, to_x, to_y);
  }
  bool Fail(std::string& error, const char* what) {
    error = std::string(what) + ": " + SDL_GetError();
    return false;
  }
  SDL_Window* window_ = nullptr;
  SDL_Surface* scaled_ = nullptr;  // the frame in the screen's format, for a scaled view
  std::vector<uint32_t> shrunk_;   // rows of a view smaller than the frame, ARGB
  int screen_width_ = 0, screen_height_ = 0;
  bool full_screen_ = false;
  int windowed_x_ = 0, windowed_y_ = 0;  // where the window's border was before it went full screen
  unsigned long x11_window_ = 0;         // the window on an X server, whose reports give its size
  unsigned tried_group_ = ~0u;           // the keyboard group last read on a key's report
  int drawable_width_ = 0, drawable_height_ = 0;
  int64_t motion_left_x_ = 0, motion_left_y_ = 0;  // parts of a frame pixel not yet moved
  bool whole_ = true;  // the next frame is put whole (the window's surface is new or was exposed)
  bool told_lost_ = false;  // the target was told that the display went away
  std::unique_ptr<SdlEventSource> source_;
  MessageBoxPresenter previous_presenter_ = nullptr;
  ChoicePresenter previous_choice_ = nullptr;

  friend SDL_Window* sdl_window_of(SdlGameWindow* window);
};

SDL_Window* sdl_window_of(SdlGameWindow* window) { return window->window_; }

void SdlEventSource::Pump() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (g_window) g_window->Handle(ev);
    // A dropped file or text is not used; its name is SDL's to give back.
    if ((ev.type == SDL_DROPFILE || ev.type == SDL_DROPTEXT) && ev.drop.file) SDL_free(ev.drop.file);
  }
  if (display_lost() && g_window) g_window->TellDisplayLost();
}

}  // namespace

bool start_sdl_video() {
  // The client's own crash handler owns the fatal signals, and a quit comes as a window close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Xlib's own end at the display's loss (exit() inside the call that found it) is not the
  // program's: it ends in order.
  install_display_loss_handler();
  // A window's surface is the X server's shared-memory image itself: left to itself SDL would
  // back it with a texture of a GL renderer, which on a machine without a graphics card loads a
  // whole software GL stack and runs every frame through its compiled shaders (and it makes the
  // window again, as a GL window, after it was shown).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Only the window system the environment names (SDL_VIDEODRIVER, when set, still chooses): left
  // to itself SDL falls back to its off-screen driver when the X server named cannot be reached,
  // and the client would run unseen as though it had a window.
  const std::string display = display_name();
  if (!display.empty())
    SDL_SetHint(SDL_HINT_VIDEODRIVER, display.rfind("WAYLAND_DISPLAY=", 0) == 0 ? "wayland" : "x11");
  return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void watch_sdl_window_display(void* sdl_window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl_window && SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) &&
      info.subsystem == SDL_SYSWM_X11)
    watch_display(info.info.x11.display);
#else
  (void)sdl_window;
#endif
}

std::unique_ptr<GameWindow> open_sdl_game_window(const char* title, int width, int height, WindowHandle target,
                                                 std::string& error) {
  if (!start_sdl_video()) {
    error = std::string("SDL_Init: ") + SDL_GetError();
    return nullptr;
  }
  auto window = std::make_unique<SdlGameWindow>(width, height, target);
  if (!window->Create(title, error)) return nullptr;
  return window;
}

}  // namespace platform
