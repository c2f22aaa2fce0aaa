#pragma once
// The screens of the game, as screen states: the game-play state with its views, and the loading
// splash. Each is created once at start-up and registered by name.
#include <string>
#include <vector>

#include "korvan_client/splash.h"
#include "korvan_datatype/object_id.h"
#include "shared_kernel/state.h"

// The base of the inventory pages; starts as "file://html/inventory".
extern std::string inventory_url_path;

// The game-play state: owns the views, the head-up display and the dialogs; its message window
// holds the game messages printed to the player.
class GamePlayState : public STATE {
 public:
  // The markup lines printed in the message window.
  std::vector<std::string> message_window;
  // A trade asked for with another player's avatar; the trade window takes it from here.
  void OnTradeRequest(const KV_OBJECT_ID& partner) { trade_partner = partner; }
  KV_OBJECT_ID trade_partner;
};

class FirstPersonView : public STATE {
 public:
  // A first-person view gives a current child state its leave and unload hooks when it goes.
  ~FirstPersonView() override;
};

// The first-person help view: a first-person view with a homogeneous point and an object slot.
class FP_HelpView : public FirstPersonView {
 public:
  void Draw() override {}
  double point[4] = {0, 0, 0, 1};
  void* object = nullptr;
};

class NC_CampView : public STATE {};
class NC_QuadrantView : public STATE {};
class NC_SectorView : public STATE {};
class NC_LocalView : public STATE {};
class NC_InventoryView : public STATE {};
class NC_MarketView : public STATE {};
// The help view: shows a page of the in-game browser.
class NC_HelpView : public STATE {
 public:
  // Hands the URL to the registered help view, when there is one, which loads it.
  static void Browse(const char* url);
  std::string page;
};

// Switches back to the loading splash when the player confirms a connection-loss message.
class SplashReturnListener {
 public:
  // A message-box answer: 'errO' with flags 8 and 2 set returns to the splash.
  void OnEvent(uint32_t code, uint32_t flags);
};

// Prints a game message in the game-play state's message window: colour index 0 "80b780",
// 1 "ffff00", 2 "ef8f4f"; the text in bold, a trailing line end kept after the bold end.
void PrintGameMessage(const char* text, int colour);
