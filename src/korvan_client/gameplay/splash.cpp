#include "korvan_client/gameplay/splash.h"

#include <cstdio>
#include <string>

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/font.h"
#include "gui/gui_input.h"
#include "gui/key_map.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/options/options_window.h"
#include "gui/window.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/simulation/links/manager.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_scene/display.h"
#include "platform/surface.h"
#include "platform/sync.h"
#include "platform/clock.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

namespace {

constexpr uint32_t kMessageColour = 0xa05050;

// The message line: at most 127 characters.
char message_line[128] = {};

// Serialises the update hook with any other holder. It exists for the whole run, so that no step
// of an entry can take it before it is ready.
platform::CriticalSection& SplashLock() {
  static platform::CriticalSection lock;
  return lock;
}

// A widget covering the splash: a left button press reports 'VAL0' to its listener.
class SPLASH_FACE : public WIDGET {
 public:
  using WIDGET::WIDGET;
  void OnLBTD(WIDGET_EVENT*) override { SendEvent(kEventVAL0, 1, kEventNotification); }
};

LoadingSplash* RegisteredSplash() {
  return dynamic_cast<LoadingSplash*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get());
}

// The splash whose entry runs. The screen switch makes a screen current only once its entry is
// done, but what the entry starts shows on the splash as it runs: its welcome, and the first
// log-in's "Logging in..." with a failure met at once (no manager named, none answering).
LoadingSplash* entering_splash = nullptr;

bool IsCurrentScreen(LoadingSplash* splash) {
  if (!splash) return false;
  if (splash == entering_splash) return true;
  return STATE::Manager() && STATE::Manager()->GetCurrent().Get() == splash;
}

// A still splash is composed again at least this often, whatever the look says.
constexpr int64_t kRecomposeUs = 1000000;

// Everything the splash's frame shows, in one string: the picture, the message line, the
// pointer, the cursor and tooltip sprites, the display's state, and whether the options window
// (which draws over the splash and has its own animation) is open; an open one always differs.
std::string Look(const CRendererPixelMap* picture) {
  std::string look;
  auto add = [&look](int64_t value) {
    look += std::to_string(value);
    look += ',';
  };
  auto add_sprite = [&add](const CANVAS* sprite) {
    if (!sprite) return add(-1);
    for (int64_t v : {int64_t{sprite->GetPosition().x}, int64_t{sprite->GetPosition().y}, int64_t{sprite->GetOffset().x},
                      int64_t{sprite->GetOffset().y}, int64_t{sprite->GetWidth()}, int64_t{sprite->GetHeight()},
                      int64_t{sprite->GetHideCount()}})
      add(v);
  };
  static int64_t open_options = 0;
  add(options_window && options_window->IsOpen() ? ++open_options : 0);
  add(static_cast<int64_t>(reinterpret_cast<uintptr_t>(picture)));
  const POINT mouse = GetMousePosition();
  add(mouse.x);
  add(mouse.y);
  add(GetCursorMode());
  add(DISPLAY::DisplayChanged() ? 1 : 0);
  add_sprite(USER_INTERFACE::GetCursorSprite());
  add_sprite(USER_INTERFACE::GetTooltipBox());
  look += message_line;
  return look;
}

}  // namespace

bool& SplashFirstEntry() {
  static bool first = true;
  return first;
}

LoadingSplash::LoadingSplash(const char* picture, REF_HANDLE<STATE> next)
    : picture_(picture ? picture : ""), next_(next) {}

LoadingSplash::~LoadingSplash() { delete window_; }

void LoadingSplash::Enter() {
  struct ENTERING {
    explicit ENTERING(LoadingSplash* splash) { entering_splash = splash; }
    ~ENTERING() { entering_splash = nullptr; }
  } entering(this);
  shown_look_.clear();
  frames_of_look_ = 0;
  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  picture_map_.reset(LoadAssetBitmap(port, picture_.c_str(), varnel_art_flag != 0, false, 0));
  delete window_;
  window_ = new WINDOW(port, RECT{0, 0, kGuiScreenWidth, kGuiScreenHeight}, this, 0);
  message_line[0] = 0;
  new SPLASH_FACE(window_, RECT{0, 0, kGuiScreenWidth, kGuiScreenHeight}, this, 0);
  window_->SetVisible(true, true);
  Update();
  if (IsCurrentScreen(RegisteredSplash())) {
    std::snprintf(message_line, sizeof message_line, "%s", "welcome to Korvan");
    Update();
  }
  if (SplashFirstEntry()) {
    SplashFirstEntry() = false;
    KV_Login();
  }
}

void LoadingSplash::Leave() {
  if (options_window && options_window->GetBackdrop() == window_) options_window->SetBackdrop(nullptr);
  picture_map_.reset();
  delete window_;
  window_ = nullptr;
}

void LoadingSplash::Update() {
  LOCK_GUARD guard(&SplashLock());
  const std::string look = Look(picture_map_.get());
  const int64_t now = platform::monotonic_us();
  FRAME_TICKER* layer = USER_INTERFACE::GetSpriteLayer();
  const int32_t buffers = layer ? layer->GetFrameCount() : 1;
  // A screen lost to another program is restored by the next frame, which clears it: that frame
  // and the ones after it are composed whatever the look.
  platform::Surface* primary = DISPLAY::GetPrimarySurface();
  const bool lost = primary && primary->is_lost();
  if (!lost && look == shown_look_ && frames_of_look_ >= buffers && now - composed_us_ < kRecomposeUs) {
    // Nothing to show until input, a socket, a timer (the interface's tick moves tooltips and
    // sprites) or the once-a-second composition: the loop sleeps in its wait until one of them
    // instead of coming back at the display's rate. Without a loop, the blank paces the caller.
    if (DISPATCHER* dispatcher = KERNEL::GetDispatcher())
      dispatcher->IdleUntilInput(kRecomposeUs - (now - composed_us_));
    else if (primary)
      primary->wait_for_vertical_blank();
    return;
  }
  frames_of_look_ = lost ? 0 : look == shown_look_ ? frames_of_look_ + 1 : 1;
  shown_look_ = look;
  composed_us_ = now;
  USER_INTERFACE::BeginFrame();
  Draw();
  USER_INTERFACE::EndFrame();
  USER_INTERFACE::Advance();
  DISPLAY::UpdateFrameRate();
}

void LoadingSplash::Draw() {
  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  if (!port) return;
  CANVAS_STATE saved(port);
  // Without its picture the splash is black.
  port->SetForeColor(0);
  port->FillRect(0, 0, kGuiScreenWidth, kGuiScreenHeight);
  if (picture_map_) {
    const PIXEL_MAP_DESC& desc = picture_map_->GetDesc();
    port->CopyBits(picture_map_.get(), 0, 0, 0, 0, desc.width, desc.height);
  }
  if (message_line[0] && port->GetFont()) {
    const int32_t width = port->GetFont()->GetTextWidth(message_line, -1, port->GetTextStyle());
    port->SetForeColor(kMessageColour);
    port->MoveTo(kGuiScreenWidth - 5 - width, kGuiScreenHeight - 5);
    port->DrawString(message_line, -1);
  }
  // The global message box shows over the splash (a failed log-in says so there).
  if (options_window) {
    options_window->SetBackdrop(window_);
    options_window->Repaint();
    options_window->PaintTo(port);
  }
}

int32_t LoadingSplash::HandleEvent(WIDGET_EVENT* event) {
  // A key's or a button's press asks for the log-in again, its release does not: a click on the
  // splash is one try (the release of a try that failed at once would start another).
  const bool release = event && ((event->code == kEventKEYD && (EventToKeyCode(*event) & kKeyRelease)) ||
                                  event->code == kEventLBTU || event->code == kEventRBTU);
  if (!release) KV_Login();
  if (event && event->code == kEventVAL0 && RegisteredSplash() != this && STATE::Manager())
    STATE::Manager()->SetNext(next_);
  return 0;
}

void ShowLoadingMessage(const char* text) {
  LoadingSplash* splash = RegisteredSplash();
  if (!IsCurrentScreen(splash)) return;
  std::snprintf(message_line, sizeof message_line, "%s", text ? text : "");
  splash->Update();
}

bool LoadingSplashShows() { return IsCurrentScreen(RegisteredSplash()); }

const char* LoadingMessageLine() { return message_line; }
