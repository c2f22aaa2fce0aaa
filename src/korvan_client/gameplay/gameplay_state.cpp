#include "korvan_client/gameplay/gameplay_state.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "gui/draw_port.h"
#include "gui/gui_input.h"
#include "gui/gui_state.h"
#include "gui/list_widget.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/comm/gui_console.h"
#include "korvan_client/worldmap/camp_marks.h"
#include "korvan_client/gameplay/hud/button_panel.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/gameplay/hud/mode_panel.h"
#include "korvan_client/gameplay/interface_commands.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_client/options/options_window.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/gameplay/hud/teleport_window.h"
#include "korvan_client/tutorial/tutorial.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_scene/display.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/tcltk.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/tcl_interp.h"

int zoom_setting = 2300;

std::function<int64_t()> GamePlayState::frame_clock = [] { return platform::monotonic_us(); };

namespace {

// The background art right of the narrow 3D view.
class BACKGROUND_WIDGET : public WIDGET {
 public:
  BACKGROUND_WIDGET(CHILD_OWNER* owner, const RECT& frame, PIXEL_MAP* art) : WIDGET(owner, frame, nullptr, 0), art_(art) {}
  // The art is the playfield's backdrop in screen coordinates (the playfield's border is copied
  // from the same picture at the same places): the widget shows the part under its own frame.
  void Draw(DRAW_PORT* port, RECT rect) override {
    const RECT area = IntersectRect(GetFrame(), rect);
    if (!art_ || area.IsEmpty()) return;
    port->CopyBits(art_, area.x, area.y, area.x, area.y, area.width, area.height);
  }

 private:
  PIXEL_MAP* art_;
};

GamePlayState* RegisteredGamePlayState() {
  return dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
}

// The number of a region id with its tag as the highest bits; the empty id counts as 0.
uint64_t RegionNumber(const KV_OBJECT_ID& id) { return id.IsEmpty() ? 0 : id.GetObjectNumber(); }

KV_PLAYER* ResolvedLocalPlayer() {
  if (SIMULATION::local_player.GetState() != KV_RESOLVABLE::kResolved) return nullptr;
  return dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get());
}

// add_shoutlist_member and add_support_member: name, same-corporation flag, player number,
// corporation. The player is added present, status 0 and unmuted. The number is read whole as
// unsigned, so a number of 2^31 and above keeps tag 0; a word that is no such number is refused.
int AddListMember(const char* list, int argc, const char* argv[]) {
  if (argc != 5) return TCL_ERROR;
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0' || errno == ERANGE || number > UINT32_MAX || argv[3][0] == '-')
    return TCL_ERROR;
  GamePlayState* game = RegisteredGamePlayState();
  if (game && game->comm_panel) {
    const KV_OBJECT_ID player(OBJECT_TYPE_PLAYER, static_cast<uint32_t>(number), 0);
    const uint8_t flag = std::atoi(argv[2]) != 0 ? 1 : 0;
    // The name as the buddy list's file holds it, every byte of it.
    const std::string name = tcl::WordBytes(argv[1]);
    game->comm_panel->AddEntry(list, name.c_str(), player, "", 0, false, 0, flag, 1, std::atoi(argv[4]));
  }
  return TCL_OK;
}

int AddShoutlistMember(Tcl_Interp*, int argc, const char* argv[]) { return AddListMember("Buddy List", argc, argv); }
int AddSupportMember(Tcl_Interp*, int argc, const char* argv[]) { return AddListMember("UN Support", argc, argv); }

int ZoomMap(Tcl_Interp*, int, const char*[]) {
  zoom_setting += 500;
  if (zoom_setting > 4500) zoom_setting = 300;
  return TCL_OK;
}

// The game-play state's view manager: a view's windows come in front as it loads and enters, so
// after each switch the windows painted over the views go back in front of them.
class VIEW_MANAGER : public STATE_MANAGER {
 public:
  explicit VIEW_MANAGER(GamePlayState* game) : game_(game) {}
  void Switch() override {
    STATE_MANAGER::Switch();
    game_->StackInPaintOrder();
  }

 private:
  GamePlayState* game_;
};

}  // namespace

// The tutorial's view of the game: the screen's view mode and the object its button panel shows,
// and the local player's newbie flag, home region and land deed.
class GamePlayTutorialHooks : public TUTORIAL_HOOKS {
 public:
  explicit GamePlayTutorialHooks(const GamePlayState* state) : state_(state) {}
  int GetViewMode() override { return current_view_mode; }
  KV_REFERENCE GetSelectedObject() override {
    return state_->button_panel ? state_->button_panel->GetSelectedObject() : KV_REFERENCE();
  }
  uint8_t GetPlayerNewbie() override {
    const KV_AVATAR* player = Player();
    return player ? player->_newbie : 0;
  }
  KV_OBJECT_ID GetPlayerHomeRegion() override {
    const KV_AVATAR* player = Player();
    return player ? player->_home_region : KV_OBJECT_ID();
  }
  uint8_t GetPlayerLandDeed() override {
    const KV_AVATAR* player = Player();
    return player ? player->_land_deed : 0;
  }

 private:
  static const KV_AVATAR* Player() { return dynamic_cast<const KV_AVATAR*>(SIMULATION::local_player.Get()); }
  const GamePlayState* state_;
};

GamePlayState::GamePlayState() : view_manager_(new VIEW_MANAGER(this)) {
  tutorial_hooks = std::make_unique<GamePlayTutorialHooks>(this);
  tutorial = std::make_unique<Tutorial>(tutorial_hooks.get());
  tutorial->LoadScript();
}

GamePlayState::~GamePlayState() {
  // The view leaves and unloads while the state is still whole.
  view_manager_.Reset();
  dialog_slots.CloseAll();
  if (interface_interp_) tcl::DeleteInterp(interface_interp_);
}

LIST_WIDGET* GamePlayState::GetMessageWindow() const { return comm_panel ? comm_panel->GetMessageWindow() : nullptr; }

void GamePlayState::RunInterfaceScript(const std::string& script, const char* failure) {
  if (tcl::GlobalEval(interface_interp_, script.c_str()) != TCL_OK)
    KERNEL_LOG(failure << tcl::GetResult(interface_interp_));
}

void GamePlayState::SendToRegion(uint8_t type, uint32_t field) {
  if (!SIMULATION::regionserver) return;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(type).PutLong(field);
  packet->FinishMessage();
  SIMULATION::regionserver->Send(packet);
}

void GamePlayState::Enter() {
  KV_PLAYER* player = ResolvedLocalPlayer();
  if (auto* avatar = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get()); avatar && !avatar->_newbie && tutorial) {
    tutorial->Stop();
    tutorial.reset();
  }
  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  CreateHudWindow(port);
  CreatePanels(port);
  WriteWelcome();
  CreateModeMapAndTradePanels(port);
  AskForAvatarGroups(player);
  StartInterfaceScripts(player);
  comm_panel->SetUnitButtons(show_ally_units, show_enemy_units);
  ShowFirstView();
  // The arrival is acknowledged by the simulation once the region's tree is complete (never on the
  // run's first arrival); entering the screen again after a reconnection must not send a second one.
  ReportConqueredHome(player);
  LoadMemberLists();
}

// The HUD window over the whole screen with the background behind the panel view, the buffers
// counted afresh and the screen port's plain state.
void GamePlayState::CreateHudWindow(CRendererDrawPort* port) {
  hud_window = new GamePlayWindow(port, RECT{0, 0, kGuiScreenWidth, kGuiScreenHeight}, this, 0);
  if (options_window) options_window->SetBackdrop(hud_window);

  background_art.reset(LoadAssetBitmap(port, "art\\screen_bg.bmp", varnel_art_flag != 0, false, 0));
  const int32_t right = GetPanelViewRight();
  background_widget = new BACKGROUND_WIDGET(hud_window, RECT{right, 0, kGuiScreenWidth - right, 360}, background_art.get());
  background_widget->SendToBack();
  background_widget->SetVisible(false, false);

  TakeBufferCount();

  hud_marker_art.reset(LoadAssetBitmap(port, "art\\hud_markers.bmp", varnel_art_flag != 0, false, 0));
  if (port) {
    // The HUD draws with the port's plain state: origin 0, copy mode, clipped to the HUD window.
    port->SetOrigin(0, 0);
    port->SetTransferMode(kTransferCopy);
    port->SetClip(hud_window->GetFrame());
  }
}

// The comm panel, the notifier, the playfield, the control and button panels and the newbie
// help button (both disabled); the sprites are clipped to the comm panel.
void GamePlayState::CreatePanels(CRendererDrawPort* port) {
  using namespace gameplay_layout;
  comm_panel = new ChatPanel(hud_window, kCommPanel, this, 0);
  pda_top_art.reset(LoadAssetBitmap(port, "art\\pda_top.bmp", varnel_art_flag != 0, false, 0));
  notifier = new OBSERVABLE;
  playfield = new PlayfieldWidget(hud_window, GetFullViewRect(), background_art.get(), this);
  control_panel = new ControlPanel(hud_window, kControlPanel, this, 0);
  button_panel = new ButtonPanel(hud_window, kButtonPanel, this, 0);
  button_panel->SetEnabled(false, false);
  newbie_help = new NEWBIE_HELP(hud_window, kNewbieHelp, this, 0);
  newbie_help->SetEnabled(false, false);
  if (FRAME_TICKER* layer = USER_INTERFACE::GetSpriteLayer()) layer->SetClip(kCommPanel);
}

// The hidden mode panel in first-person mode, the newbie help button shown, the hidden world map,
// the trade and market timers and partner cleared, and the trade pop-up.
void GamePlayState::CreateModeMapAndTradePanels(CRendererDrawPort* port) {
  using namespace gameplay_layout;
  mode_panel = new ModePanel(hud_window, kModePanel, this, 0);
  mode_panel->SetVisible(false, false);
  mode_panel->SetMode(kViewFirstPerson);
  control_panel->OnViewModeChanged(kViewFirstPerson);
  newbie_help->SetVisible(true, false);
  newbie_help->SetEnabled(true, false);
  newbie_help->InvalidateSelf();

  world_view = new WorldView(hud_window, kWorldMap, this, 0);
  world_view->SetVisible(false, false);
  trade_request_timer.Reset();
  trade_partner = KV_OBJECT_ID();
  market_session_timer.Reset();
  trade_popup = new KorvanGuiList(hud_window, kTradePopup, this, kTradePopupId);
  static const char* const kTradeEntry[] = {"Trade"};
  trade_popup->SetItems(kTradeEntry, 1, port ? port->GetFont() : nullptr);
  popup_target = KV_OBJECT_ID();
}

// A new interface interpreter running the interface script and the player's camp marks, in the
// order the player left them; a home camp the player holds gets its mark when the player has no
// marks script yet (afterwards the list is the player's: a removed mark stays removed). That mark's
// value, which colours it as a corporation's, is the camp-mark flag the scripts set (`team`).
// The scripts' console is asked for the avatar's groups; without a "cc" command in the start-up
// scripts the request fails quietly. The name is one word of the command whatever it holds.
void GamePlayState::AskForAvatarGroups(KV_PLAYER* player) {
  if (!player) return;
  std::string name;
  player->GetName(name);
  GuiConsoleCommand(("avatar info " + tcl::QuoteWord(name.c_str()) + " groups").c_str());
}

void GamePlayState::StartInterfaceScripts(KV_PLAYER* player) {
  interface_interp_ = tcl::CreateInterp();
  RegisterUiTclCommands(interface_interp_);
  RunInterfaceScript("source ui.tcl", "UI SCRIPT FAILED: ");
  // The marks file, read as the bytes it holds, one mark at a time. Before the player's first
  // session has ended there is no file yet: nothing failed, nothing is read.
  const std::string marks = CampMarksFileName(SIMULATION::user_name);
  reading_camp_marks_ = true;
  const PlayerFileRead read = KV_ReadPlayerList(interface_interp_, marks.c_str(), "CAMP MARKS FAILED: ");
  reading_camp_marks_ = false;
  const bool marks_kept = read != PlayerFileRead::Missing;
  if (!marks_kept) KERNEL_LOG("CAMP MARKS: no " << marks << " yet");
  if (KV_REGION* home = SIMULATION::ResolvedCurrentRegion();
      !marks_kept && home && player && home->owner_id == player->GetId()) {
    std::string name;
    player->GetName(name);
    const auto number = static_cast<uint32_t>(RegionNumber(home->GetId()));
    AddCampMark(number, number, name.c_str(), camp_mark_flag);
  }
}

// The first-person view asked for, the HUD shown and drawn once with the cursor at the pointer.
void GamePlayState::ShowFirstView() {
  REF_HANDLE<STATE> first(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("FirstPersonView").Get()));
  view_manager_->SetNext(first);
  input_3d = true;
  hud_window->SetVisible(true, false);

  IMAGE_CANVAS* cursor = USER_INTERFACE::GetCursorSprite();
  if (cursor) cursor->SetPosition(GuiPointerPosition());
  Draw();
  if (cursor) cursor->Show();
  USER_INTERFACE::Advance();
  DISPLAY::UpdateFrameRate();
  hud_window->InvalidateRect(hud_window->GetFrame());
}

// Standing in his home camp held by someone else, an ordinary camp, the player is told to choose
// another home.
void GamePlayState::ReportConqueredHome(KV_PLAYER* player) {
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  if (!player || !region || player->_home_region != region->GetId() || region->owner_id == player->GetId() ||
      RegionNumber(region->GetId()) > 1000000)
    return;
  char text[256];
  std::snprintf(text, sizeof text,
                "               Your home camp( %d ) has been conquered!\n You will need to set another camp as "
                "your home region.\n",
                static_cast<int>(RegionNumber(region->GetId())));
  PrintMessage(text, 2);
}

// The buddy and support lists read back through their commands, then the map's zoom command, the
// radar and the chat header.
void GamePlayState::LoadMemberLists() {
  tcl::CreateCommand(interface_interp_, "add_shoutlist_member", &AddShoutlistMember);
  // The buddy list the comm panel saved when the last session ended, by its native name, read as
  // the bytes it holds, one buddy at a time. Before the first session has ended there is no list
  // yet: nothing failed, nothing is read.
  if (KV_ReadPlayerList(interface_interp_, ChatPanel::kShoutListPath, "SHOUTLIST SCRIPT FAILED: ") ==
      PlayerFileRead::Missing)
    KERNEL_LOG("SHOUTLIST: no " << ChatPanel::kShoutListPath << " yet");
  tcl::CreateCommand(interface_interp_, "add_support_member", &AddSupportMember);
  RunInterfaceScript("dsource supportlist.ecl", "SUPPORTLIST SCRIPT FAILED: ");
  tcl::CreateCommand(interface_interp_, "zoom_map", &ZoomMap);
  radar = std::make_unique<RADAR>();
  UpdateChatHeader();
}

void GamePlayState::TakeBufferCount() {
  buffer_count = DISPLAY::GetBufferCount();
  if (hud_window) {
    hud_window->SetBufferCount(0);  // every buffer's dirty rectangle emptied
    hud_window->SetBufferCount(buffer_count);
  }
  if (FRAME_TICKER* layer = USER_INTERFACE::GetSpriteLayer()) {
    layer->SetFrameCount(buffer_count);
    layer->ReleaseAll();
  }
}

void GamePlayState::WriteWelcome() {
  LIST_WIDGET* window = GetMessageWindow();
  if (!window) return;
  auto append = [window](const std::string& text) { window->AppendMarkup(text.c_str(), -1, true); };
  append("<font color =#80b780>");
  KV_PLAYER* player = ResolvedLocalPlayer();
  if (!player) {
    append("Welcome to Korvan!\n");
    return;
  }
  std::string name;
  player->GetName(name);
  std::string spaced;
  for (unsigned char c : name) {
    // The name is shown as text: the markup's own characters become entities.
    const char upper = static_cast<char>(std::toupper(c));
    if (upper == '<') spaced += "&lt;";
    else if (upper == '>') spaced += "&gt;";
    else if (upper == '&') spaced += "&amp;";
    else spaced += upper;
    spaced += ' ';
  }
  append("\n\n                 W E L C O M E,  " + spaced + " !\n");
  if (!defenses_expired) {
    if (player->_newbie && RegionNumber(player->_in_region) <= 1000000) {
      append("your camp is being protected by the corporate defense network,\n");
      append("corporate defenses will be disabled upon your first teleport\n");
      append("to an enemy camp or when you conquer another camp.\n");
    }
  } else {
    player->_newbie = 0;
    append("Your corporate defenses have expired.\n");
    append("You are now open to regular teleport traffic.\n");
  }
}

void GamePlayState::CloseTradeSession() {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(1);
  dialog_slots.Close(kTradeSlot);
  trade_partner = KV_OBJECT_ID();
  trade_session_open = false;
  // A slide still running ends with the session.
  StopSlide(trade_slide_timer, trade_slide_step);
  LayOutCurrentView();
}

void GamePlayState::QuitTradeSession() {
  if (!trade_session_open) return;
  SendToRegion(kTradeQuit, 0);
  CloseTradeSession();
}

void GamePlayState::CloseAllDialogs() {
  QuitTradeSession();
  CloseMarketSession();
  dialog_slots.CloseAll();
}

void GamePlayState::Leave() {
  view_manager_->SetNext(REF_HANDLE<STATE>());
  view_manager_->Switch();

  delete world_view;
  world_view = nullptr;

  QuitTradeSession();
  if (trade_request_timer) {
    if (DISPATCHER* d = KERNEL::GetDispatcher()) d->Unregister(trade_request_timer.Get());
    trade_request_timer.Reset();
  }
  CloseMarketSession();
  StopSlide(market_session_timer, recycle_slide_step);
  StopSlide(trade_slide_timer, trade_slide_step);
  // The dialogs go first, while the HUD they call into as they go is whole (the trade and sale
  // windows hand their offers back, which selects them on the button panel). A closed dialog
  // waits for the next pass to be deleted; the HUD window would otherwise take it along with its
  // other children, after some of them are gone. Leave runs outside any event handling.
  dialog_slots.CloseAll();
  GuiDeletePending();

  delete background_widget;
  background_widget = nullptr;
  delete comm_panel;
  comm_panel = nullptr;
  background_art.reset();
  pda_top_art.reset();
  hud_marker_art.reset();
  status_window = nullptr;  // a child of the HUD window
  // The options window opened during play closes with it: left open, its page would stand over
  // the loading splash, and after the next arrival over a HUD window that takes the keys and
  // clicks meant for it.
  if (options_window && options_window->IsOpen()) options_window->Exit();
  if (options_window) options_window->SetBackdrop(nullptr);
  delete hud_window;
  hud_window = nullptr;
  playfield = nullptr;
  control_panel = nullptr;
  button_panel = nullptr;
  newbie_help = nullptr;
  mode_panel = nullptr;
  trade_popup = nullptr;
  notifier.Reset();
  if (IMAGE_CANVAS* cursor = USER_INTERFACE::GetCursorSprite()) cursor->Hide();
  tutorial.reset();
  radar.reset();
  // Each entry makes its own interpreter; the one of this entry goes with it.
  if (interface_interp_) {
    tcl::DeleteInterp(interface_interp_);
    interface_interp_ = nullptr;
  }
}
