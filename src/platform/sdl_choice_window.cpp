// The choice dialog in a window of its own, before the game window exists: SDL's video is started
// for it (and stays up for the game window), the dialog is drawn into the window's surface and
// the window's events are read until a button or the close ends it.
#include <SDL.h>

#include <memory>
#include <optional>

#include "platform/choice_dialog.h"
#include "platform/display_loss.h"
#include "platform/sdl_game_window.h"
#include "platform/terminal_signals.h"

namespace platform {

namespace {

constexpr int kSignalLookMs = 50;

std::optional<ChoiceDialog::Key> SdlDialogKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return ChoiceDialog::Key::Up;
    case SDLK_DOWN: return ChoiceDialog::Key::Down;
    case SDLK_HOME: return ChoiceDialog::Key::Home;
    case SDLK_END: return ChoiceDialog::Key::End;
    case SDLK_PAGEUP: return ChoiceDialog::Key::PageUp;
    case SDLK_PAGEDOWN: return ChoiceDialog::Key::PageDown;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return ChoiceDialog::Key::Ok;
    case SDLK_ESCAPE: return ChoiceDialog::Key::Cancel;
    default: return std::nullopt;
  }
}

void PresentDialog(SDL_Window* window, const ChoiceDialog& dialog, Surface& frame, const Font* font) {
  if (display_lost()) return;
  dialog.Paint(frame, font);
  SDL_Surface* target = SDL_GetWindowSurface(window);
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(frame.bits(), frame.width(), frame.height(), 16,
                                                           frame.pitch(), SDL_PIXELFORMAT_RGB565);
  if (target && source) {
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_UpdateWindowSurface(window);
  }
  SDL_FreeSurface(source);
}

}  // namespace

int show_choice_window(const ChoiceRequest& request) {
  // Ctrl+C or SIGTERM from the terminal while the dialog waits ends it as interrupted, and so does
  // the loss of its display.
  TerminalSignals signals;
  if (!start_sdl_video()) return kChoiceNotShown;
  // The classic dialog face at 8 points: 11 pixels, rows a little taller.
  const std::unique_ptr<Font> font = create_font(FontRequest{"MS Sans Serif", 11});
  const int row_height = font ? font->metrics().ascent + font->metrics().descent + 1 : 13;
  ChoiceDialog dialog(request, row_height);
  SDL_Window* window = SDL_CreateWindow(request.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        dialog.width(), dialog.height(), SDL_WINDOW_SHOWN);
  if (!window) return kChoiceNotShown;
  const Uint32 id = SDL_GetWindowID(window);
  watch_sdl_window_display(window);
  SDL_RaiseWindow(window);
  Surface frame(dialog.width(), dialog.height());
  PresentDialog(window, dialog, frame, font.get());
  bool interrupted = false;
  while (!dialog.done() && !(interrupted = signals.Take() > 0 || display_lost())) {
    SDL_Event event;
    // The terminal's signals are looked for between the window's events, at least every 50 ms.
    if (!SDL_WaitEventTimeout(&event, kSignalLookMs)) continue;
    switch (event.type) {
      case SDL_QUIT: dialog.Close(); break;
      case SDL_WINDOWEVENT:
        if (event.window.windowID == id && event.window.event == SDL_WINDOWEVENT_CLOSE) dialog.Close();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID == id && event.button.button == SDL_BUTTON_LEFT)
          dialog.Click(event.button.x, event.button.y);
        break;
      case SDL_MOUSEWHEEL:
        if (event.wheel.windowID == id) dialog.Scroll(event.wheel.y > 0 ? -1 : event.wheel.y < 0 ? 1 : 0);
        break;
      case SDL_KEYDOWN:
        if (const auto key = SdlDialogKey(event.key.keysym.sym)) dialog.Press(*key);
        break;
      default: break;
    }
    PresentDialog(window, dialog, frame, font.get());
  }
  SDL_DestroyWindow(window);
  // The dialog's last window closing queues a quit: the game window that follows must not read it.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  if (interrupted) {
    // The client ends in order from here: a second signal finds it ending already.
    signals.IgnoreWhenGone();
    return kChoiceInterrupted;
  }
  return dialog.done() ? dialog.result() : -1;
}

}  // namespace platform
