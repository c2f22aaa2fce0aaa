#pragma once
// GamePlayState: the screen in which the player plays. Entering it builds the head-up display
// (a full-screen window with the playfield widget, the background art, the comm panel with the
// message window, the mode, control and button panels, the newbie-help button, the world map
// window and the radar), runs the interface scripts in an interpreter of its own, writes the
// welcome text and selects the first-person view; leaving takes all of it down again, so that the
// state can be entered again after a reconnection. Its per-frame work is in gameplay_frame.cpp,
// the view modes in view_modes.cpp and the message window's texts in message_window.cpp.
#include <tcl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/framed_dialog.h"
#include "gui/geometry.h"
#include "gui/window.h"
#include "korvan_client/comm/mdn_window.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/gameplay/hud/radar.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/view_mode.h"
#include "korvan_datatype/object_id.h"
#include "korvan_datatype/observable.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/state.h"
#include "shared_kernel/vector4d.h"

class ButtonPanel;
class TUTORIAL_HOOKS;
class ChatPanel;
class ControlPanel;
class KorvanGuiList;
class CRendererDrawPort;
class CRendererPixelMap;
class DRAW_PORT;
class HEIGHTMAP;
class KV_JITTER;
class KV_PLAYER;
class KV_REGION;
class LIST_WIDGET;
class ModePanel;
class NEWBIE_HELP;
class PACKET;
class TeleportStatusWindow;
class Tutorial;
class WorldView;

// The HUD window: the screen window that owns every HUD widget; the game-play state listens.
class GamePlayWindow : public SCREEN_WINDOW {
 public:
  using SCREEN_WINDOW::SCREEN_WINDOW;
  // The pointer moved on after a hint: the tooltip goes first.
  void ClearHintShown() override;
};

// The game-play layout, in GUI units of the 640 by 480 screen.
namespace gameplay_layout {
constexpr RECT kCommPanel{0, 360, 640, 120};
constexpr RECT kControlPanel{460, 332, 180, 28};
constexpr RECT kButtonPanel{460, 16, 180, 96};
constexpr RECT kNewbieHelp{10, 10, 74, 74};
constexpr RECT kModePanel{0, 0, 463, 33};
constexpr RECT kWorldMap{447, 0, 193, 360};
constexpr RECT kTradeLayout{8, 8, 430, 128};
constexpr RECT kFullView{0, 0, 640, 360};
constexpr RECT kTradePopup{562, 104, 77, 129};
constexpr RECT kPdaTop{0, 332, 460, 28};
constexpr RECT kCompassClip{0, 332, 381, 28};
constexpr RECT kStatusWindow{0, 0, 640, 360};
}  // namespace gameplay_layout

// One tick of the compass tape: its x, its colour (green only, fading from the centre) and, every
// 20 compass units, its label.
struct COMPASS_TICK {
  int x;
  uint32_t colour;
  const char* label;
};
// The tape for a heading (radians) over a view of the width (GUI units): 320 compass units a
// turn, 80 shown, centred at x 296 and cut to 211..381.
std::vector<COMPASS_TICK> CompassTape(double heading, double view_width);

// The zoom setting that the interface command zoom_map steps (2300 at start).
extern int zoom_setting;

class GamePlayState : public GAME_STATE, public GAME_SCREEN {
 public:
  // The dialog slots of the trade dialog and of the recycle dialog.
  static constexpr int kTradeSlot = 0;
  static constexpr int kRecycleSlot = 4;
  // The message type the state sends to the region server when a trade ends with it.
  static constexpr uint8_t kTradeQuit = 72;
  static constexpr intptr_t kTradePopupId = 3333;

  // Creates the tutorial and loads its script.
  GamePlayState();
  // The view manager first (its view leaves and unloads), then the dialogs.
  ~GamePlayState() override;

  void Enter() override;
  void Leave() override;
  // The frame: gameplay_frame.cpp.
  void Update() override;
  void Draw() override;
  void DrawCompass(DRAW_PORT* canvas);

  // An inventory item dropped on the picked object (DropItemOnPickedObject in playfield.cpp).
  void DropItemOnObject(const KV_REFERENCE& item) override;

  // --- view modes and leaving the playfield (view_modes.cpp) ---
  void SetMode(int mode) override;
  // The playfield's layout: the 3D view in the current view size (in the trade window's box while
  // a trade is open), with the right-hand picture and the border while the view size is narrower
  // than the screen.
  void RestoreViewRect();
  // A dialog that narrowed the 3D view closed: the current view lays the screen out again as its
  // own (the world map's globe beside the map's panel, a page beside the right-hand picture).
  void LayOutCurrentView();
  void ReturnToPlayfield();
  void EnterNerveCenter();
  // The region server put the player on foot: a nerve-center view still showing gives way to the
  // playfield.
  void LeftNerveCenter();
  void RequestExit() override;
  void OnEscapeKey();
  // Lays the 3D view out in the rectangle (GUI units).
  void Set3DViewRect(const RECT& rect);
  // Where a view lays its 3D view out, `own` being its own rectangle: in the trade window's box
  // while the trade window stands at full size (whatever view the player turns to, the 3D view
  // shows there, as it does when the trade opens), else in its own rectangle.
  RECT ViewRectFor(const RECT& own) const;
  // Shows the mode panel in front, or hides it.
  void ShowModePanel(bool show);
  // Puts the windows that the frame paints over the views back in front of every other window of
  // the HUD, in the order it paints them: the dialogs by slot, the control panel with its lists,
  // the mode panel, the button panel and the newbie-help button. The one shown on top is then the
  // one that takes the clicks. Runs after each change of view (a view's windows come in front as
  // they are made or shown) and after each dialog put in its slot.
  void StackInPaintOrder();
  // The dialog in its slot (the one there before closes), in front as the frame paints it.
  void PutInSlot(int slot, FramedDialog* dialog);
  // The help request: the help page of the view the player is in, or back to the playfield.
  void ToggleView() override;

  // --- the HUD's markers, labels and 3D overlays (hud_markers.cpp) ---
  // The 2D pass over the 3D view; the playfield views' Draw calls it.
  void DrawHudMarkers();
  void DrawObjectMarker(DRAW_PORT* canvas, KV_JITTER* object, int32_t group, int32_t offset);
  // The status line of each of the player's own rovers, above it (the Tcl switch
  // show_rover_stats); it refills the rovers' waypoint lines.
  void DrawRoverStatus(DRAW_PORT* canvas, const RECT& view, KV_JITTER* player, KV_REGION& region);
  void DrawObjectLabel(DRAW_PORT* canvas, KV_JITTER* object);
  // The 3D pass inside the scene's render; the radar draws in it in first person.
  void Render3DOverlays();
  void DrawSelectionOverlays();
  // The building proxy's placement box in a colour (red, green, blue): the next 3D pass draws
  // it, once.
  void DrawPlacementBox(const KV_REFERENCE& object, const float colour[3]);
  KV_REFERENCE placement_box;
  float placement_box_colour[3] = {0.0f, 0.0f, 0.0f};

  // --- the message window (message_window.cpp) ---
  // A game message: colour index 0 "80b780", 1 "ffff00", 2 "ef8f4f"; the text in bold.
  void PrintMessage(const char* text, int colour_index) override;
  // A notice alone on its line in bold white: "<font color=#ffffff><b>", the text, "</b>\n";
  // the message click plays.
  void PrintBoldText(const char* text) override;
  // A received chat line in the colour of its code; the sender's name and text are shown as text.
  void PrintChatLine(int colour_code, const char* sender, const char* text, uint8_t starred);
  // A white bold notice: " -> " name text.
  void PrintPresenceNotice(const char* name, const char* text);
  // The teleport confirmation: the notice, the teleport status window over the 3D view until
  // the arrival, and the sounds, selection and pitch reset.
  void OnTeleportLock(uint8_t emergency);
  // The local player's death: the trade ends, on the screen and at the server, as its cancel ends
  // it, and the pointer's cursor follows the abandoned placement.
  void OnLocalPlayerKilled();
  void ReleasePanelReferences();
  void SetShowAllyUnits(uint8_t on) override;
  void SetShowEnemyUnits(uint8_t on) override;

  // --- the trade session and the market hooks (trade_session.cpp) ---
  // The local player asks another player for a trade, or accepts that player's pending request.
  void OnTradeRequest(const KV_OBJECT_ID& partner) override;
  // A trade message carrying one id to the region server; a ghost id goes as the player's id.
  static void SendTradeMessage(const KV_OBJECT_ID& id, uint8_t type);
  // Message 75: another player asks; the request stands for five minutes.
  void OnTradeRequestReceived(const KV_OBJECT_ID& partner);
  // Message 70, or an accepted request: the trade window opens in slot 0 and slides in.
  void OpenTradeDialog(const KV_OBJECT_ID& partner);
  // One step of the trade window's slide; the slide timer calls it again.
  void SlideTradeDialog();
  // The trade window's own quit.
  void EndTradeSession() override;
  // The partner's messages while the session is open: 71, 73, 74, 79, 72, and 80 (result 0 or
  // not).
  void OnTradeUpdate();
  void OnTradeDecline();
  void OnTradeBid(uint32_t units, uint32_t dollars);
  void OnTradeAccept();
  void OnTradeQuit();
  void OnTradeClosed();
  void OnTradeFailed();
  // The booster-pack reports and the market data reach the market view while it is shown.
  void ForwardPackStatus(bool in_progress, bool failed);
  void OnMarketData(std::map<uint64_t, MARKET_RECORD> escrow_packs);

  // --- the server-event hooks (server_event_hooks.cpp) ---
  void AddChatPlayer(const char* list, const char* name, const KV_OBJECT_ID& id, uint8_t corporation,
                     uint8_t same_corporation);
  // A chat sender goes on the list unless the comm panel knows the sender already.
  void ShowChatToGroup(const char* list, const char* name, const KV_OBJECT_ID& id);
  void RemoveChatPlayer(const char* list, const char* name);
  // The comm panel's transium count; answers its result, 0 without the panel.
  uint32_t SetTransiumDisplay(uint32_t amount);
  void OnRegionConquered();
  void OnCorporateDefenseExpired(uint8_t value);
  void ShowFoundCamp(uint32_t region);
  void ResetChatLists();
  // Manager messages 138 and 144: the MDN window's and the buddy editor's readers, each from the
  // first field after what the dispatcher read.
  void OnMdnMemberList(PACKET& packet);
  // Manager message 145: the comm panel's MDN roster.
  void OnMdnRoster(PACKET& packet);
  // Manager messages 131 to 136 and 150, for the MDN window while it is open.
  void OnMdnCreateResult(PACKET& packet);
  void OnMdnJoinResult(PACKET& packet);
  void OnMdnAcceptResult(PACKET& packet);
  void OnMdnRejectResult(PACKET& packet);
  void OnMdnEjectResult(PACKET& packet);
  void OnMdnPromoteResult(PACKET& packet);
  void OnMdnLeaveResult(PACKET& packet);
  // Region messages 128 and 127 for the recycle dialog; false without a market session.
  bool OnRecyclePrice(uint32_t price);
  bool OnRecycleReply(uint32_t accepted);
  // The comm panel's caption: "To |Multiple|: ", "To " group ": " or "To " recipient ": ".
  void UpdateChatHeader() override;

  // --- the dialog openers and answers (dialog_openers.cpp) ---
  void OpenMdnWindow() override;
  void CloseMdnWindow() override;
  void OpenBuddyList() override;
  void CloseBuddyList() override;
  void OpenCampProfileEditor() override;
  void CloseCampProfileEditor() override;
  // The market session: the recycle dialog in slot 4, sliding in; refused in special regions.
  void OpenRecycleDialog() override;
  void CloseItemLists() override;
  void SlideRecycleDialog();
  void CloseMarketSession() override;
  void OpenPromoteDialog(MdnPromotion record) override;
  void OnPromoteAnswer() override;
  void OpenNewbieTeleportWarning(uint32_t camp, uint8_t kind, uint8_t emergency);
  void OpenNewbieBuildWarning();
  void OnNewbieWarningAnswer() override;

  // The listener of every HUD piece: notifications, the state's timers and the keys that no
  // widget took (gameplay_events.cpp).
  int32_t HandleEvent(WIDGET_EVENT* event) override;

  // The player commands of the key actions (player_commands.cpp).
  void NextWeapon();
  void NextGear();
  // Uses the local player's ready gear.
  void UseGear();
  // In a camp the player operates: siphons transium from the camp into his backpack, or puts it
  // back (an empty backpack plays "Insufficient Transium." and sends nothing).
  void SuckTransium() override;
  void UnSuckTransium() override;
  void ToggleNames();
  void RotateProxyLeft();
  void RotateProxyRight();

  // Where a building placement starts: the point where the pointer's ray from `start` to `end`
  // meets the ground, or, when the ray meets no ground (the sky, or no ground loaded), 1000 units
  // ahead of the player along its heading, at its height. False when the ray meets the ground only
  // beyond its far end, or meets none without a player: nothing is placed then.
  static bool FindPlacementPoint(const HEIGHTMAP* ground, const float start[3], const float end[3],
                                 const KV_JITTER* player, VECTOR4D* point);

  // The interface scripts' camp marks and the world map's statistics interval; they reach the
  // world map window when it is there.
  void AddCampMark(uint32_t camp, uint32_t region, const char* name, uint32_t corporation);
  void SetQuadrantStatUpdate(uint32_t seconds);

  // --- the screen as the panels below it see it ---
  void Observe(OBSERVER* observer) override;
  void DispatchGameKey(uint16_t code) override;
  ChatPanel* CommPanel() const override { return comm_panel; }
  ControlPanel* GetControlPanel() const override { return control_panel; }
  ButtonPanel* GetButtonPanel() const override { return button_panel; }
  PlayfieldWidget* GetPlayfield() const override { return playfield; }
  bool TakesPointerIn3D() const override { return input_3d; }
  int WorldMapLevel() const override;
  bool ShowsAllyUnits() const override { return show_ally_units; }
  bool ShowsEnemyUnits() const override { return show_enemy_units; }
  bool MdnStanding(const KV_OBJECT_ID& member, uint8_t* count, uint8_t* status) const override;
  void SelectOnButtonPanel(const KV_REFERENCE& object, bool several) override;
  void UpdateButtonPanel() override;
  // The panels that show the selection: the button panel re-reads its object, or is reset when
  // nothing is selected any more; the control panel's lists are repainted.
  void RefreshSelection();
  // The button panel after a change of the selection: reset when the selection is empty (no
  // command buttons act on nothing), else its object read again.
  void RefreshButtonPanel();
  void RefreshPointerCursor() override;
  void OpenInventoryPage(const KV_REFERENCE& object) override;
  void ForgetMarketWindow(MarketView* window) override;

  // The comm panel's message window, none outside Enter and Leave.
  LIST_WIDGET* GetMessageWindow() const;
  STATE_MANAGER* GetViewManager() const { return view_manager_.Get(); }
  Tcl_Interp* GetInterfaceInterp() const { return interface_interp_; }
  // The frame time of the last Update, in seconds.
  double GetFrameSeconds() const { return frame_seconds_; }

  // --- the state's pieces; they exist between Enter and Leave ---
  int buffer_count = 1;
  GamePlayWindow* hud_window = nullptr;
  PlayfieldWidget* playfield = nullptr;
  WorldView* world_view = nullptr;
  std::unique_ptr<CRendererPixelMap> pda_top_art;
  WIDGET* background_widget = nullptr;
  std::unique_ptr<CRendererPixelMap> background_art;
  ModePanel* mode_panel = nullptr;
  REF_HANDLE<TIMER_HANDLER> trade_request_timer;
  KV_OBJECT_ID trade_partner;
  REF_HANDLE<TIMER_HANDLER> market_session_timer;
  // The trade window's slide has its own timer, so that a pending request never holds it up.
  REF_HANDLE<TIMER_HANDLER> trade_slide_timer;
  // The steps the trade window and the recycle dialog have slid in (0 when not sliding).
  int trade_slide_step = 0;
  int recycle_slide_step = 0;
  ControlPanel* control_panel = nullptr;
  ButtonPanel* button_panel = nullptr;
  NEWBIE_HELP* newbie_help = nullptr;
  ChatPanel* comm_panel = nullptr;
  std::unique_ptr<RADAR> radar;
  // The pop-up list with the single entry "Trade" (widget id 3333).
  KorvanGuiList* trade_popup = nullptr;
  KV_OBJECT_ID popup_target;
  DialogSlots dialog_slots;
  // The current view takes 3D pointer input; the current view is an HTML page.
  bool input_3d = false;
  bool html_view = false;
  std::unique_ptr<CRendererPixelMap> hud_marker_art;
  bool show_ally_units = true;
  bool show_enemy_units = true;
  bool defenses_expired = false;
  int defenses_expired_value = 0;
  REF_HANDLE<OBSERVABLE> notifier;
  TeleportStatusWindow* status_window = nullptr;
  // What the tutorial reads of this screen and the local player; it outlives the tutorial.
  std::unique_ptr<TUTORIAL_HOOKS> tutorial_hooks;
  std::unique_ptr<Tutorial> tutorial;

  // The frame clock in microseconds: the monotonic clock unless a test puts its own in.
  static std::function<int64_t()> frame_clock;

 private:
  // Reads the display's number of frame buffers; the HUD's per-buffer dirty rectangles and the
  // sprites' saved backgrounds start afresh with it.
  void TakeBufferCount();
  // Writes the welcome text to the message window.
  void WriteWelcome();
  // The steps of Enter: the HUD window with its background, the panels, the mode panel with the
  // world map and the trade pop-up, the console's request for the avatar's groups, the interface
  // scripts with the home camp's mark, the first view shown, the conquered home's notice and the
  // member lists with the radar.
  void CreateHudWindow(CRendererDrawPort* port);
  void CreatePanels(CRendererDrawPort* port);
  void CreateModeMapAndTradePanels(CRendererDrawPort* port);
  void AskForAvatarGroups(KV_PLAYER* player);
  void StartInterfaceScripts(KV_PLAYER* player);
  void ShowFirstView();
  void ReportConqueredHome(KV_PLAYER* player);
  void LoadMemberLists();
  // Runs a script on the interface interpreter; a failure is logged after `failure`.
  void RunInterfaceScript(const std::string& script, const char* failure);
  // Sends a message without fields, or with one 32-bit field, to the region server.
  static void SendToRegion(uint8_t type, uint32_t field);
  // Closes the trade dialog's session (Leave, Escape and the trade session's ends share it).
  void CloseTradeSession();
  // The trade ends at the server as the trade window's CANCEL ends it (the trade-quit message),
  // and its window closes. Every close of the trade window that the server did not ask for goes
  // through here, so no trade stays open at the server without a window. Nothing without a trade.
  void QuitTradeSession();
  // Every dialog closes; the trade window and the recycle dialog end their sessions as they go, so
  // the two session flags follow their windows.
  void CloseAllDialogs();
  // Writes one of the trade session's notices, when the partner is known and resolved.
  void WriteTradeNotice(const char* lead, const char* text);
  void WriteTradeFailedNotice();
  // Stops a slide: its timer out of the dispatcher and released, its step count back to 0.
  static void StopSlide(REF_HANDLE<TIMER_HANDLER>& timer, int& step);
  // Puts the dialog in the slot in front of the control panel and starts its slide-in from the
  // first step; `slide` is the slide's step.
  void ShowSliding(int slot, FramedDialog* dialog, REF_HANDLE<TIMER_HANDLER>& timer, int& step,
                   void (GamePlayState::*slide)());
  // One step of a slide-in: the dialog grows upwards from the bottom of the 3D view by a tenth of
  // it, and the slide's timer (with the value) runs again.
  void GrowSlide(FramedDialog* dialog, REF_HANDLE<TIMER_HANDLER>& timer, int& step, int32_t value);
  // Starts or restarts one of the state's timers with the period and the value.
  void RunTimer(REF_HANDLE<TIMER_HANDLER>& timer, int64_t period_us, int32_t value);

  REF_HANDLE<STATE_MANAGER> view_manager_;
  Tcl_Interp* interface_interp_ = nullptr;
  // Set while the player's camp-marks script is sourced.
  bool reading_camp_marks_ = false;
  int64_t last_frame_time_ = 0;
  double frame_seconds_ = 0.0;
  bool previous_popup_ = false;
};

// Puts the game-play state's services in place of the simulation's stand-ins for them.
void KV_InstallGamePlayHooks();
