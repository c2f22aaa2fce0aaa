#pragma once
// GAME_SCREEN: the game-play screen as the panels, dialogs and windows below it see it. The
// game-play state implements it and is registered under "GamePlayState"; nothing below the
// game-play screen includes the screen itself, it asks GameScreen() for it and calls through here.
#include <cstdint>

class ButtonPanel;
class ChatPanel;
class ControlPanel;
struct KERNEL_DEBUG_STREAM;
struct KV_OBJECT_ID;
class KV_REFERENCE;
class MarketView;
class OBSERVER;
class PlayfieldWidget;
struct MdnPromotion;

class GAME_SCREEN {
 public:
  // --- the message window ---
  // A game message: colour index 0 "80b780", 1 "ffff00", 2 "ef8f4f"; the text in bold.
  virtual void PrintMessage(const char* text, int colour_index) = 0;
  // A notice alone on its line in bold white, with the message click.
  virtual void PrintBoldText(const char* text) = 0;

  // --- view modes and leaving the playfield ---
  virtual void SetMode(int mode) = 0;
  // The help request: the help page of the view the player is in, or back to the playfield.
  virtual void ToggleView() = 0;
  virtual void RequestExit() = 0;
  // Attaches the observer to the screen's notifier.
  virtual void Observe(OBSERVER* observer) = 0;
  // A key that no widget took runs its action of the "custom" key map on the screen.
  virtual void DispatchGameKey(uint16_t code) = 0;

  // --- the HUD's pieces, none outside the screen's Enter and Leave ---
  virtual ChatPanel* CommPanel() const = 0;
  virtual ControlPanel* GetControlPanel() const = 0;
  virtual ButtonPanel* GetButtonPanel() const = 0;
  virtual PlayfieldWidget* GetPlayfield() const = 0;
  // The world map window's level (0 quadrant, 1 sector, 2 camp), -1 without the window.
  virtual int WorldMapLevel() const = 0;
  // The current view takes 3D pointer input.
  virtual bool TakesPointerIn3D() const = 0;
  // The comm panel's unit switches.
  virtual bool ShowsAllyUnits() const = 0;
  virtual bool ShowsEnemyUnits() const = 0;
  virtual void SetShowAllyUnits(uint8_t on) = 0;
  virtual void SetShowEnemyUnits(uint8_t on) = 0;
  // The MDN's member count and the member's status in it, from the comm panel's "MDN Members"
  // list; false without the panel or the list.
  virtual bool MdnStanding(const KV_OBJECT_ID& member, uint8_t* count, uint8_t* status) const = 0;
  // The comm panel's caption: "To |Multiple|: ", "To " group ": " or "To " recipient ": ".
  virtual void UpdateChatHeader() = 0;

  // An inventory item the player dropped on the object the pointer picks in the 3D view: mounted
  // on it, or moved into it, or the refusal played.
  virtual void DropItemOnObject(const KV_REFERENCE& item) = 0;
  // The button panel's selection (an empty object clears it), and its buttons brought up to date.
  virtual void SelectOnButtonPanel(const KV_REFERENCE& object, bool several) = 0;
  virtual void UpdateButtonPanel() = 0;
  // The pointer's cursor for the present input mode.
  virtual void RefreshPointerCursor() = 0;

  // --- the dialogs the screen opens and closes ---
  virtual void OpenMdnWindow() = 0;
  virtual void CloseMdnWindow() = 0;
  virtual void OpenBuddyList() = 0;
  virtual void CloseBuddyList() = 0;
  virtual void OpenCampProfileEditor() = 0;
  virtual void CloseCampProfileEditor() = 0;
  virtual void OpenPromoteDialog(MdnPromotion record) = 0;
  virtual void OnPromoteAnswer() = 0;
  virtual void OnNewbieWarningAnswer() = 0;
  virtual void OpenRecycleDialog() = 0;
  // The control panel's open list slides shut and closes.
  virtual void CloseItemLists() = 0;
  virtual void CloseMarketSession() = 0;
  // The trade window's own quit.
  virtual void EndTradeSession() = 0;
  // The local player asks another player for a trade, or accepts that player's pending request.
  virtual void OnTradeRequest(const KV_OBJECT_ID& partner) = 0;

  // --- the player's commands ---
  virtual void SuckTransium() = 0;
  virtual void UnSuckTransium() = 0;

  // --- the screen's views ---
  // The object's page in the inventory view, when that view is registered.
  virtual void OpenInventoryPage(const KV_REFERENCE& object) = 0;
  // The market view forgets its window, when it is that view's.
  virtual void ForgetMarketWindow(MarketView* window) = 0;

 protected:
  ~GAME_SCREEN() = default;
};

// The registered game-play screen, or none; the caller holds no reference.
GAME_SCREEN* GameScreen();

// Set while the trade dialog, or the recycle dialog, is open.
extern bool trade_session_open;
extern bool market_session_open;
// The two flags, as the object screens, the button panel and the playfield's drop test ask them.
bool IsTradeSessionOpen();
bool IsMarketSessionOpen();

// Prints through the registered game-play screen; nothing without one.
void PrintGameMessage(const char* text, int colour_index);
// PrintGameMessage with the text of a log stream and colour index 0.
void PrintGameMessageText(const KERNEL_DEBUG_STREAM& stream);
// The in-game browser's notices: the text, formatted as printf does, alone on its line in bold
// white through the registered game-play screen; nothing without one.
void PrintBoldMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Attaches the observer to the game-play screen's notifier, when there is one.
void ObserveGamePlayState(OBSERVER* observer);
