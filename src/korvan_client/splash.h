#pragma once
// The loading splash and the loader of interface pictures.
//
// LoadAssetBitmap is the one loader of the interface's BMP and GIF art. The loading splash is the
// screen that is current while the client starts and logs in: its picture with one line of
// progress text at the bottom right. Its first entry starts the log-in; other parts of the client
// report their progress on it through ShowLoadingMessage.
#include <cstdint>
#include <memory>
#include <string>

#include "gui/widget.h"
#include "shared_kernel/state.h"

class CRendererPixelMap;
class DRAW_PORT;
class WINDOW;

// A new pixel map of the picture, owned by the caller, or null. A name containing ".bmp" or
// ".BMP" is read by the BMP reader (archives first); unless archive_only is set, the file must
// also be on the disk. A name containing ".gif" or ".GIF" is read from the disk by the GIF reader.
// A failure logs "ERROR: Unable to load asset: " and the name; any other name answers null without
// a log line. colour_keyed gives a BMP picture the source colour key key_colour.
CRendererPixelMap* LoadAssetBitmap(const char* name, bool archive_only, bool colour_keyed, int key_colour);

// The GUI's canvas over the screen pixel map (the 640 by 480 GUI space); null while the screen
// pixel map has no surface.
DRAW_PORT* GuiCanvas();

// The loading splash: shows its picture and leads on to the game-play state.
class LoadingSplash : public STATE, public EVENT_HANDLER {
 public:
  LoadingSplash(const char* picture, REF_HANDLE<STATE> next);
  ~LoadingSplash() override;
  const std::string& Picture() const { return picture_; }
  REF_HANDLE<STATE> GetNextState() const { return next_; }

  // Loads the picture, shows the splash window and draws; the first entry of the process starts
  // the log-in.
  void Enter() override;
  // Lets the picture and the window go.
  void Leave() override;
  // Draws and presents a frame, under the splash lock.
  void Update() override;
  // The picture, the window's children and the message line, on the GUI canvas.
  void Draw() override;
  // Every event first asks for the log-in (nothing while the manager link is open); 'VAL0'
  // hands the next state to the state manager unless this is the registered splash.
  int32_t HandleEvent(WIDGET_EVENT* event) override;

  CRendererPixelMap* GetPictureMap() const { return picture_map_.get(); }
  WINDOW* GetWindow() const { return window_; }

 private:
  std::string picture_;
  REF_HANDLE<STATE> next_;
  std::unique_ptr<CRendererPixelMap> picture_map_;
  WINDOW* window_ = nullptr;
};

// Puts the text (cut to 127 characters) on the splash's message line and draws it at once, when
// the registered splash is the current screen; otherwise nothing.
void ShowLoadingMessage(const char* text);
// The splash's message line.
const char* LoadingMessageLine();
// Whether the next entry of a splash is the process's first (which starts the log-in).
bool& SplashFirstEntry();
