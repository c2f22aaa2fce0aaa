/*
 * Runs the in-game options: a frame window over the whole screen that shows one page at a time
 * and, above it, a message box. Enter builds the frame, SwitchPage makes or reuses a page, and
 * Exit drops them together. Controls report through a page's Sink or the window's HandleEvent to
 * OnEvent, where the source's value is the command; keys go on to OnKey. Both routes raise a
 * shared counter while they run, so a page or box closed by its own button is deleted later and
 * not under the running call.
 */
#include "korvan_client/options/options_window.h"

#include <cstdio>
#include <algorithm>
#include <vector>

#include "gui/buttons.h"
#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/gui_state.h"
#include "gui/key_map.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/window.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/options/audio_options.h"
#include "korvan_client/options/controls_options.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/movement_key_filter.h"
#include "korvan_client/ui/quit_request.h"
#include "korvan_client/options/option_controls.h"
#include "korvan_client/simulation/exit_delay.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/options/video_options.h"
#include "korvan_scene/display.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/region.h"
#include "platform/clock.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

OPTIONS_WINDOW* options_window = nullptr;

namespace {

constexpr RECT kScreenRect{0, 0, 640, 480};
// Only a starting rectangle: FitText, called by the box's constructor, replaces it with one sized
// to the text.
constexpr RECT kMessageLayout{214, 111, 200, 143};
constexpr RECT kSettingsLayout{95, 20, 411, 314};
constexpr int kButtonWidth = 62;
constexpr int kButtonHeight = 17;
// The message box: a red border round a black inside that holds the text's lines, 12 units each
// from a little below the border, and the buttons a little above the border, below the text.
constexpr int kMessageBorder = 15;
constexpr int kMessageLineHeight = 12;
constexpr int kMessageTextTop = kMessageBorder + 7;
constexpr int kMessageButtonsBelow = kMessageBorder + 8;

// Events being handled by the options window and its pages: what is closed meanwhile goes by the
// toolkit's deletion rule, since the control that reported may be inside it.
int handling = 0;
// A counter and not a flag, because handlers can nest: a message box answering its button sends an
// event on to its listener. Deletion has to wait until the outermost handler has returned.
struct HANDLING {
  HANDLING() { ++handling; }
  ~HANDLING() { --handling; }
  HANDLING(const HANDLING&) = delete;
  HANDLING& operator=(const HANDLING&) = delete;
};

int64_t DefaultClock() { return platform::monotonic_us(); }
int64_t (*quit_clock)() = &DefaultClock;

// The state registered as "GamePlayState", as a listener; none when there is none.
EVENT_HANDLER* GamePlayListener() {
  // Looked up at each call, so no pointer is kept to a state that may since have gone. An object
  // that is no EVENT_HANDLER gives null, like a missing one, and callers must test for it.
  return dynamic_cast<EVENT_HANDLER*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
}

// The driver choice of the display writes the user's video settings through the video page.
void WriteVideoSettings(const DISPLAY_VIDEO_RECORD& video, const DISPLAY_USER_RECORD& user) {
  VIDEO_DETAIL_SETTINGS custom{video.shadows,        video.dynamic_lights, video.model_detail,
                               video.use_table_fog,  video.use_alpha,      video.effects_detail,
                               video.brightness,     video.viewable_distance};
  VIDEO_USER_SETTINGS settings{user.level,
                               user.hardware_on,
                               user.start_in_main_device,
                               user.use_vertex_fog,
                               user.use_triple_buffering,
                               user.render_to_video_memory,
                               user.display_device,
                               user.full_screen_width,
                               user.texture_detail};
  VIDEO_OPTIONS::SaveUserSettings(custom, settings);
}

}  // namespace

void KV_InstallOptionsServices() { DISPLAY::SetSettingsWriter(&WriteVideoSettings); }

// ---------------------------------------------------------------------------------------------
// OPTIONS_WINDOW

OPTIONS_WINDOW::OPTIONS_WINDOW(WINDOW* backdrop) : backdrop_(backdrop) {}

// The pages and the box go before the frame that has them as children; the other way round, their
// pointers would already be stale when disposed of. A logout page is not in the list, as
// current_page_ alone refers to it, and goes with the frame.
OPTIONS_WINDOW::~OPTIONS_WINDOW() {
  for (OPTIONS_PAGE** page : {&video_page_, &audio_page_, &controls_page_, &main_page_}) {
    Dispose(*page);
    *page = nullptr;
  }
  current_page_ = nullptr;
  Dispose(message_box_);
  message_box_ = nullptr;
  Dispose(frame_);
  frame_ = nullptr;
}

void OPTIONS_WINDOW::Dispose(WIDGET* widget) {
  if (!widget) return;
  // A widget still handling an event (the window closed from a page's own button) goes on the
  // next pass; one the toolkit already took is left to it.
  if (widget->IsDeletePending()) return;
  if (handling > 0 || widget->BusyCount() > 0) widget->DeleteLater();
  else delete widget;
}

// Null brings back the default clock. The clock counts in microseconds and is one for the program,
// not one for each window.
void OPTIONS_WINDOW::SetClock(int64_t (*now_us)()) { quit_clock = now_us ? now_us : &DefaultClock; }

// Handed out by reference so that callers can set it as well as read it. Being static, it outlives
// an options window; QuitGame passes it to ExitDelaySecondsLeft with the present time.
int64_t& OPTIONS_WINDOW::ExitStamp() {
  static int64_t stamp = 0;
  return stamp;
}

OPTIONS_PAGE* OPTIONS_WINDOW::GetPage(int id) const {
  switch (id) {
    case kOptionMain: return main_page_;
    case kOptionAudio: return audio_page_;
    case kOptionVideo: return video_page_;
    case kOptionControls: return controls_page_;
    // An id without a page pointer of its own, such as kOptionLogout, is found only while its page
    // is the current one.
    default: return id == option_id_ ? current_page_ : nullptr;
  }
}

// Needs frame_ to be null, since the pointer is overwritten without disposing of an earlier frame.
// With show_main_page false the frame opens empty, which ShowMessage uses to show a box when the
// options are not open.
void OPTIONS_WINDOW::Enter(bool show_main_page) {
  KERNEL_LOG("Enter Options");
  frame_ = new SCREEN_WINDOW(USER_INTERFACE::GetScreenDrawPort(), kScreenRect, this, 0);
  frame_->SetBufferCount(1);
  frame_->InvalidateRect(kScreenRect);
  frame_->SetVisible(true, true);
  SetGlobalKeyHook(&MovementKeyFilter);
  if (show_main_page) SwitchPage(kOptionMain);
  SetCursorMode(4);
}

void OPTIONS_WINDOW::Exit() {
  KERNEL_LOG("Exit Options");
  SetGlobalKeyHook(nullptr);
  // The pages are the frame's children: they go with it.
  audio_page_ = video_page_ = controls_page_ = main_page_ = nullptr;
  // Cleared before the frame is hidden, so that an event reaching the window meanwhile finds
  // neither box nor page in Notify and is dropped.
  current_page_ = nullptr;
  message_box_ = nullptr;
  if (frame_) {
    frame_->SetVisible(false, true);
    Dispose(frame_);
  }
  frame_ = nullptr;
  // Without this the next Enter could find the main page's id still set, and SwitchPage would
  // return at once with nothing shown.
  option_id_ = kOptionNone;
}

void OPTIONS_WINDOW::SwitchPage(int id) {
  if (id == option_id_) return;
  if (current_page_) {
    current_page_->SetVisible(false, true);
    current_page_->InvalidateSelf();
  }
  if (!frame_) return;
  DRAW_PORT* canvas = USER_INTERFACE::GetScreenDrawPort();
  OPTIONS_PAGE* page = nullptr;
  switch (id) {
    case kOptionMain:
      // Made on the first visit and reused until Exit, as are the audio, video and controls pages,
      // so a page keeps its controls when the player moves to another and back.
      if (!main_page_)
        main_page_ = new OPTIONS_MAIN_PAGE(this, frame_, canvas, RECT{229, 111, 140, 111}, this, id,
                                           "art\\optionsmain.bmp");
      page = main_page_;
      break;
    case kOptionAudio:
      if (!audio_page_) audio_page_ = new AUDIO_OPTIONS(this, frame_, canvas, kSettingsLayout, this, id);
      page = audio_page_;
      break;
    case kOptionVideo:
      if (!video_page_) video_page_ = new VIDEO_OPTIONS(this, frame_, canvas, kSettingsLayout, this, id);
      page = video_page_;
      break;
    case kOptionControls:
      if (!controls_page_) controls_page_ = new CONTROLS_OPTIONS(this, frame_, canvas, kSettingsLayout, this, id);
      page = controls_page_;
      break;
    case kOptionLogout:
      // Made afresh at each switch, with no pointer kept except current_page_.
      page = new OPTIONS_LOGOUT_PAGE(this, frame_, canvas, RECT{214, 111, 200, 143}, this, id,
                                     "art\\options_exitframe.bmp");
      break;
    default:
      KERNEL_LOG("Unknown OptionId " << id << "!!");
      return;
  }
  // Set before the page is shown, so that GetPage and Notify already answer with the new page when
  // SetVisible runs.
  option_id_ = id;
  current_page_ = page;
  page->InvalidateSelf();
  page->SetVisible(true, true);
}

void OPTIONS_WINDOW::InvalidateBackdrop(const RECT& rect) {
  if (backdrop_) backdrop_->InvalidateRect(rect);
}

void OPTIONS_WINDOW::ShowMessage(EVENT_HANDLER* listener, const char* text, bool two_buttons, int value) {
  if (current_page_) {
    current_page_->SetEnabled(false, true);
    InvalidateBackdrop(current_page_->GetFrame());
  }
  if (message_box_) CloseMessage();
  // Must follow the closing of an older box: with no page behind it, CloseMessage runs Exit and
  // the frame is gone, so a new one has to be opened for this box.
  if (!frame_) Enter(false);
  message_box_ = new OPTIONS_MESSAGE_BOX(this, frame_, USER_INTERFACE::GetScreenDrawPort(), kMessageLayout, listener,
                                         text ? text : "", two_buttons, value);
  message_box_->InvalidateSelf();
  message_box_->SetVisible(true, true);
}

void OPTIONS_WINDOW::CloseMessage() {
  if (message_box_) {
    // Copied first, because Dispose may delete the box at once and the backdrop still needs its
    // rectangle.
    const RECT rect = message_box_->GetFrame();
    OPTIONS_MESSAGE_BOX* box = message_box_;
    message_box_ = nullptr;
    box->SetVisible(false, true);
    Dispose(box);
    InvalidateBackdrop(rect);
  }
  // The page that ShowMessage disabled takes input again. With no page, the frame was there for
  // the box alone and goes with it.
  if (current_page_) current_page_->SetEnabled(true, true);
  else Exit();
}

void OPTIONS_WINDOW::Notify(WIDGET_EVENT* event) {
  if (message_box_) message_box_->OnEvent(event);
  else if (current_page_) current_page_->OnEvent(event);
}

int32_t OPTIONS_WINDOW::HandleEvent(WIDGET_EVENT* event) {
  HANDLING scope;
  Notify(event);
  return 0;
}

void OPTIONS_WINDOW::Repaint() {
  if (frame_) frame_->Repaint();
  if (current_page_) current_page_->Repaint();
  if (message_box_) message_box_->Repaint();
}

void OPTIONS_WINDOW::PaintTo(DRAW_PORT* canvas) {
  if (current_page_) current_page_->PaintTo(canvas);
  if (message_box_) message_box_->PaintTo(canvas);
}

void OPTIONS_WINDOW::QuitGame() {
  KERNEL_LOG("MAIN: Processing Alt-F4");
  // In another player's camp only: the player leaves his own at once.
  const KV_REFERENCE& region = SIMULATION::current_region;
  auto* camp = dynamic_cast<KV_REGION*>(region.Get());
  // The delay applies when three things hold: the region is a KV_REGION, it holds an exit delay,
  // and its acting owner is not the local player. With seconds left, the player gets a message and
  // the request is dropped, not queued; with 0 it goes through.
  if (camp && HoldsExitDelay(region) && !(camp->GetActingOwnerId() == local_player.GetId())) {
    if (const int seconds = ExitDelaySecondsLeft(ExitStamp(), quit_clock()); seconds > 0) {
      SimulationHooks().gameplay->PrintGameMessage(ExitDelayMessage(seconds), 1);
      return;
    }
  }
  if (GAME_SCREEN* game = GameScreen())
    game->RequestExit();
  else
    KV_RequestQuit();
}

// ---------------------------------------------------------------------------------------------
// OPTIONS_PAGE

OPTIONS_PAGE::OPTIONS_PAGE(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas, const RECT& layout,
                           EVENT_HANDLER* listener, intptr_t value, const char* background)
    : FramedDialog(parent, canvas, layout, listener, value, background), owner_(owner) {
  buttons_.reset(LoadAssetBitmap(USER_INTERFACE::GetScreenDrawPort(), "art\\options_buttons.bmp",
                                  varnel_art_flag != 0, false, 0));
}

OPTIONS_PAGE::~OPTIONS_PAGE() = default;

int32_t OPTIONS_PAGE::SINK::HandleEvent(WIDGET_EVENT* event) {
  HANDLING scope;
  page_->OnEvent(event);
  return 0;
}

void OPTIONS_PAGE::ButtonSound() {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(69);
}

WIDGET* OPTIONS_PAGE::AddBitmapButton(intptr_t command, const RECT& rect, POINT normal, POINT hover, POINT selected,
                                      POINT pressed, POINT disabled) {
  // The toolkit's pictures: normal, hover, pressed (selected), captured, disabled.
  return new BitmapButton(this, rect, buttons_.get(), normal, hover, selected, pressed, disabled, nullptr, Sink(),
                          command);
}

void OPTIONS_PAGE::PaintTo(DRAW_PORT* canvas) {
  // OPTIONS_WINDOW::PaintTo calls this without looking at visibility, so a hidden page has to hold
  // back here.
  if (IsVisible()) FramedDialog::PaintTo(canvas);
}

// The focused child may first step within itself, which ends the search. Otherwise the walk goes
// round the page's children once: from the last of A, B, C, with B not focusable, forward wraps to
// A. If no other child qualifies, the start itself is taken again, provided it is focusable. A
// focus outside the page is not used as a start: the walk then begins at the front child or, going
// backwards, at the back one.
bool OPTIONS_PAGE::StepFocus(bool forward) {
  WIDGET* focus = GuiGetFocusWidget();
  WIDGET* start = nullptr;
  if (focus && focus->GetOwner() == this) {
    focus->ShowFocus(false);
    if (focus->StepFocus(forward)) return true;
    start = focus;
  }
  // The walk: children in list order (forward goes behind), wrapping at the ends.
  auto next = [&](WIDGET* w) {
    WIDGET* n = forward ? Behind(w) : InFrontOf(w);
    return n ? n : (forward ? FrontChild() : BackChild());
  };
  WIDGET* found = nullptr;
  if (!start) {
    for (WIDGET* w = forward ? FrontChild() : BackChild(); w; w = forward ? Behind(w) : InFrontOf(w))
      if (w->IsFocusable()) {
        found = w;
        break;
      }
  } else {
    for (WIDGET* w = next(start); w != start; w = next(w))
      if (w->IsFocusable()) {
        found = w;
        break;
      }
    if (!found && start->IsFocusable()) found = start;
  }
  if (!found) return false;
  found->StepFocus(forward);
  GuiSetFocusWidget(found);
  found->ShowFocus(true);
  InvalidateSelf();
  return true;
}

void OPTIONS_PAGE::OnKey(WIDGET_EVENT* event) {
  if (event->code != kEventKEYD) return;
  const int key = static_cast<int>(event->value & 0xffff);
  switch (key) {
    case 9:
      // An exact match: Shift alone goes back, while Tab with Shift and a further modifier goes
      // forward.
      if (GetModifierKeys() == kGuiShift) FocusPrevious();
      else FocusNext();
      return;
    case kGuiKeyRight:
    case kGuiKeyDown: FocusNext(); return;
    case kGuiKeyLeft:
    case kGuiKeyUp: FocusPrevious(); return;
    case 13: {
      WIDGET* focus = GuiGetFocusWidget();
      if (!focus || focus->GetOwner() != this) return;
      focus->Activate();
      // An option button presses itself and fires two ticks later; the bitmap buttons are fired
      // by the page, once.
      if (!dynamic_cast<OPTION_BUTTON*>(focus)) {
        // The notice has to look like a real press: OnEvent reads the command from the source's
        // value, so the source is the focused button and not the page.
        WIDGET_EVENT notice;
        GuiInitEvent(&notice, kEventVAL0, this);
        notice.source = focus;
        notice.flags |= kEventNotification;
        notice.value = 1;
        HandleEvent(&notice);
      }
      return;
    }
    case kGuiKeyEscape: Close(); return;
    default:
      if (EVENT_HANDLER* game = GamePlayListener()) game->HandleEvent(event);
  }
}

// ---------------------------------------------------------------------------------------------
// OPTIONS_MESSAGE_BOX

OPTIONS_MESSAGE_BOX::OPTIONS_MESSAGE_BOX(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas,
                                         const RECT& layout, EVENT_HANDLER* listener, const char* text,
                                         bool two_buttons, int value)
    : OPTIONS_PAGE(owner, parent, canvas, layout, listener, 32, nullptr), text_(text), value_(value) {
  const RECT button{0, 0, kButtonWidth, kButtonHeight};
  ok_ = new OPTION_BUTTON(this, button, &MessageBoxLook(), "OK", Sink(), kOk);
  if (two_buttons) cancel_ = new OPTION_BUTTON(this, button, &MessageBoxLook(), "CANCEL", Sink(), kCancel);
  // Comes after both buttons are made, since the SetFrame it calls is what places them; until then
  // they lie at 0, 0.
  FitText();
  SetEnabled(true, true);
  InvalidateSelf();
  GuiSetFocusWidget(ok_);
}

// Sizes the box by reckoning 6 units a character and 12 a line, without asking the font. One line
// of 20 characters gives 6 * 20 + 60 = 180 by 12 + 71 = 83, placed at 230, 199 in a 640 by 480
// parent. An empty text counts as one line, and a trailing line break adds an empty one.
void OPTIONS_MESSAGE_BOX::FitText() {
  int lines = 0;
  size_t longest = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = text_.find('\n', start);
    const size_t length = (end == std::string::npos ? text_.size() : end) - start;
    ++lines;
    longest = std::max(longest, length);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const int width = 6 * static_cast<int>(longest) + 60;
  const int height = kMessageLineHeight * lines + 71;
  RECT parent = kScreenRect;
  if (CONTAINER_WIDGET* owner = GetOwnerWidget()) parent = owner->GetFrame();
  SetFrame(RECT{parent.width / 2 - width / 2, parent.height / 2 - height / 2, width, height});
}

void OPTIONS_MESSAGE_BOX::SetFrame(const RECT& rect) {
  OPTIONS_PAGE::SetFrame(rect);
  // Inside the black, clear of the border and of the text's last line (FitText leaves the room).
  const int y = rect.height - kMessageButtonsBelow - kButtonHeight;
  if (cancel_) {
    // The pair stands 4 units either side of the middle: at width 180, OK runs from 24 to 86 and
    // CANCEL from 94 to 156.
    if (ok_) ok_->SetFrame(RECT{rect.width / 2 - 4 - kButtonWidth, y, kButtonWidth, kButtonHeight});
    cancel_->SetFrame(RECT{rect.width / 2 + 4, y, kButtonWidth, kButtonHeight});
  } else if (ok_) {
    ok_->SetFrame(RECT{rect.width / 2 - 31, y, kButtonWidth, kButtonHeight});
  }
}

void OPTIONS_MESSAGE_BOX::Draw(DRAW_PORT* port, RECT rect) {
  if (!port || port != GetCanvas()) return;
  {
    CANVAS_STATE saved(port);
    const int w = frame_.width;
    const int h = frame_.height;
    port->SetForeColor(0xff0000);
    port->FrameRect(0, 0, w, h, kMessageBorder, kMessageBorder);
    // The inside is black to the eye; the window's own black is its see-through key, so the fill
    // takes the nearest colour that stays solid over what lies behind the box.
    port->SetForeColor(kSolidBlack);
    port->FillRect(kMessageBorder, kMessageBorder, w - 2 * kMessageBorder, h - 2 * kMessageBorder);
    port->SetFont(OptionsFont());
    port->SetTransferMode(kTransferKeyed);
    port->SetForeColor(0xff0000);
    if (port->GetFont()) {
      size_t start = 0;
      // Splits the text just as FitText did when it counted the lines; the two must change
      // together, or the lines no longer fit the height. The tops fall at 22, 34, 46 and so on.
      for (int i = 0;; ++i) {
        const size_t end = text_.find('\n', start);
        const std::string piece = text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const RECT line{kMessageBorder, kMessageTextTop + kMessageLineHeight * i, w - 2 * kMessageBorder,
                        kMessageLineHeight};
        port->DrawStringInRect(line, 0, 0, 0, piece.c_str(), -1);
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  }
  CANVAS_STATE saved(port);
  const POINT origin = port->GetOrigin();
  port->SetOrigin(origin.x - frame_.x, origin.y - frame_.y);
  DrawChildren(port, rect);
}

void OPTIONS_MESSAGE_BOX::OnEvent(WIDGET_EVENT* event) {
  if (event->code != kEventVAL0) {
    OnKey(event);
    return;
  }
  const intptr_t command = event->source ? event->source->GetValue() : 0;
  if (command != kOk && command != kCancel) return;
  // The answer carries value_, by which a listener with several questions can tell them apart. It
  // goes out while this box is still the window's message box.
  SendEvent(command == kOk ? kEventErrO : kEventErrC, value_, kEventNotification);
  // An answer may ask the next question (the key-binding rows do): that box stays open.
  if (Owner()->GetMessageBox() == this) Owner()->CloseMessage();
}

// ---------------------------------------------------------------------------------------------
// OPTIONS_MAIN_PAGE

OPTIONS_MAIN_PAGE::OPTIONS_MAIN_PAGE(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas,
                                     const RECT& layout, EVENT_HANDLER* listener, intptr_t value,
                                     const char* background)
    : OPTIONS_PAGE(owner, parent, canvas, layout, listener, value, background) {
  // Each button here repeats its first picture as the disabled one, so a disabled button looks
  // like an idle one. The commands 1 to 4 are also the page ids that OnEvent hands to SwitchPage,
  // and must stay equal to them.
  logout_ = AddBitmapButton(4, RECT{10, 85, 39, 21}, {282, 69}, {282, 92}, {282, 115}, {282, 115}, {282, 69});
  AddBitmapButton(2, RECT{33, 16, 74, 21}, {1, 2}, {1, 24}, {1, 47}, {1, 47}, {1, 2});
  AddBitmapButton(1, RECT{33, 37, 74, 21}, {76, 3}, {76, 24}, {76, 46}, {76, 46}, {76, 3});
  AddBitmapButton(3, RECT{33, 59, 74, 21}, {151, 2}, {151, 24}, {151, 46}, {151, 46}, {151, 2});
  AddBitmapButton(6, RECT{54, 85, 35, 21}, {1, 72}, {1, 94}, {1, 115}, {1, 115}, {1, 72});
  AddBitmapButton(8, RECT{94, 85, 40, 21}, {227, 2}, {268, 2}, {308, 2}, {308, 2}, {227, 2});
  logout_->ShowFocus(true);
  GuiSetFocusWidget(logout_);
}

void OPTIONS_MAIN_PAGE::Close() { Owner()->Exit(); }

void OPTIONS_MAIN_PAGE::OnEvent(WIDGET_EVENT* event) {
  if (event->code != kEventVAL0) {
    OnKey(event);
    return;
  }
  const intptr_t command = event->source ? event->source->GetValue() : 0;
  switch (command) {
    case 1:
    case 2:
    case 3:
    case 4:
      ButtonSound();
      Owner()->SwitchPage(static_cast<int>(command));
      return;
    case 6:
      ButtonSound();
      // Close takes the page down through Exit, but the deletion waits for the running handler;
      // what follows uses no member of the page.
      Close();
      // The help of the view the player is in: from the playfield, its own help page.
      if (GAME_SCREEN* game = GameScreen()) game->ToggleView();
      return;
    case 8:
      ButtonSound();
      Close();
      return;
    default: KERNEL_LOG("Unknown source of Event_NewValue!");
  }
}

// ---------------------------------------------------------------------------------------------
// OPTIONS_LOGOUT_PAGE

OPTIONS_LOGOUT_PAGE::OPTIONS_LOGOUT_PAGE(OPTIONS_WINDOW* owner, CHILD_OWNER* parent, DRAW_PORT* canvas,
                                         const RECT& layout, EVENT_HANDLER* listener, intptr_t value,
                                         const char* background)
    : OPTIONS_PAGE(owner, parent, canvas, layout, listener, value, background) {
  WIDGET* cancel = AddBitmapButton(8, RECT{110, 117, 41, 21}, {200, 69}, {200, 92}, {200, 115}, {200, 115}, {200, 69});
  logout_ = AddBitmapButton(7, RECT{50, 117, 41, 21}, {240, 46}, {240, 69}, {240, 92}, {240, 92}, {240, 46});
  cancel->SetVisible(true, true);
  logout_->SetVisible(true, true);
  GuiSetFocusWidget(logout_);
  logout_->ShowFocus(true);
}

void OPTIONS_LOGOUT_PAGE::SetVisible(bool show, bool invalidate) {
  OPTIONS_PAGE::SetVisible(show, invalidate);
  if (logout_) GuiSetFocusWidget(logout_);
}

// Escape and the cancel button both come here, so either leads back to the main page and not out
// of the options.
void OPTIONS_LOGOUT_PAGE::Close() { Owner()->SwitchPage(kOptionMain); }

void OPTIONS_LOGOUT_PAGE::OnEvent(WIDGET_EVENT* event) {
  if (event->code != kEventVAL0) {
    OnKey(event);
    return;
  }
  const intptr_t command = event->source ? event->source->GetValue() : 0;
  if (command == 7) {
    ButtonSound();
    // QuitGame may refuse because of the exit delay, and the page then stays open.
    Owner()->QuitGame();
  } else if (command == 8) {
    ButtonSound();
    Close();
  } else {
    KERNEL_LOG("Unknown source of Event_NewValue!");
  }
}

// Built at each draw, so the text follows the player's present region. Without a local avatar
// there are no lines. The offsets shift a rectangle of the page's full height, so on the page 143
// high the lines are centred near 51, 66 and 81; with _land_deed set only the first two places are
// used.
std::vector<OPTIONS_LOGOUT_PAGE::LINE> OPTIONS_LOGOUT_PAGE::Lines() {
  auto* player = dynamic_cast<KV_AVATAR*>(local_player.Get());
  if (!player) return {};
  if (player->_land_deed) return {{"This will log you out of Korvan.", -20}, {"Do you wish to logout?", -5}};
  char text[3][96];
  std::snprintf(text[0], sizeof text[0], "You are in region #%d.", static_cast<int32_t>(player->_in_region.number));
  std::snprintf(text[1], sizeof text[1], "Your home region #%d will be locked.",
                static_cast<int32_t>(player->_home_region.number));
  std::snprintf(text[2], sizeof text[2], "Your newbie defenses are %s.", player->_newbie ? "active" : "inactive");
  return {{text[0], -20}, {text[1], -5}, {text[2], 10}};
}

void OPTIONS_LOGOUT_PAGE::Draw(DRAW_PORT* port, RECT rect) {
  OPTIONS_PAGE::Draw(port, rect);
  if (!port || port != GetCanvas()) return;
  CANVAS_STATE saved(port);
  port->SetFont(OptionsFont());
  port->SetForeColor(0xff00);
  port->SetTransferMode(kTransferKeyed);
  if (!port->GetFont()) return;
  for (const LINE& line : Lines())
    port->DrawStringInRect(RECT{0, line.offset, frame_.width, frame_.height}, 0, 0, 0, line.text.c_str(), -1);
}
