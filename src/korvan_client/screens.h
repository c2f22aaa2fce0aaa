#pragma once
// The screens of the game, as screen states: the game-play state with its views, and the loading
// splash. Each is created once at start-up and registered by name.
#include <string>
#include <vector>

#include "gui/widget.h"
#include "shared_kernel/state.h"

// The base of every screen and view: a state node and a listener (widgets whose listener is the
// screen report through it). Update is the per-frame hook the idle pass calls; Draw draws the
// screen, from the screen's own Update.
class GAME_STATE : public STATE, public EVENT_HANDLER {
 public:
  GAME_STATE() = default;
  virtual void Update() {}
  virtual void Draw() {}
};

// The game-play state: owns the views, the head-up display and the dialogs; its message window
// holds the game messages printed to the player.
class GamePlayState : public GAME_STATE {
 public:
  // The markup lines printed in the message window.
  std::vector<std::string> message_window;
};

class FirstPersonView : public GAME_STATE {};

// The first-person help view: a first-person view with a homogeneous point and an object slot.
class FP_HelpView : public FirstPersonView {
 public:
  void Draw() override {}
  double point[4] = {0, 0, 0, 1};
  void* object = nullptr;
};

class NC_CampView : public GAME_STATE {};
class NC_QuadrantView : public GAME_STATE {};
class NC_SectorView : public GAME_STATE {};
class NC_LocalView : public GAME_STATE {};
class NC_InventoryView : public GAME_STATE {};
class NC_MarketView : public GAME_STATE {};
class NC_HelpView : public GAME_STATE {};

// The loading splash: shows its picture and leads on to the game-play state.
class LoadingSplash : public GAME_STATE {
 public:
  LoadingSplash(const char* picture, REF_HANDLE<STATE> next) : picture_(picture ? picture : ""), next_(next) {}
  const std::string& Picture() const { return picture_; }
  REF_HANDLE<STATE> GetNextState() const { return next_; }
  // Shows the splash's frame. The present waits for the display's vertical blank, so the idle
  // pass runs at the display's rate instead of spinning.
  void Update() override;

 private:
  std::string picture_;
  REF_HANDLE<STATE> next_;
};

// Sends the client back to the loading splash when the player confirms the connection-lost
// notice: its 'errO' answer with a value that has both bits 8 and 2 set.
class ReconnectListener : public EVENT_HANDLER {
 public:
  int32_t HandleEvent(WIDGET_EVENT* event) override;
};

// Prints a game message in the game-play state's message window: colour index 0 "80b780",
// 1 "ffff00", 2 "ef8f4f"; the text in bold, a trailing line end kept after the bold end.
void PrintGameMessage(const char* text, int colour);
