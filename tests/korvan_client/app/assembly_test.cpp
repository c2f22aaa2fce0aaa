// The client's real assembly, started headless: which hook operations the running client still
// answers with a stand-in, that the built services are the ones installed, that every installer
// and registrar of the sources is either filled by the assembled client or left on a default that
// is what the client runs with, and that the client registers what it must (the main
// interpreter's commands, the 63 key actions and the polled ones, a creator for each of the 13
// object types, the screens, the main loop's handlers, the game window's class).
#include "korvan_client/app/assembly.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ge_files.h"
#include "gui/buttons.h"
#include "gui/font.h"
#include "gui/framed_dialog.h"
#include "gui/key_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/app/client_game_services.h"
#include "korvan_client/app/main.h"
#include "korvan_client/app/main_handlers.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/app/player_services.h"
#include "korvan_client/app/scene_services.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/options/options_window.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/world.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/sound/sound_manager.h"
#include "htmlengine/asset_request.h"
#include "htmlengine/mesh_asset_request.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_scene/display.h"
#include "korvan_scene/display_state.h"
#include "korvan_scene/object.h"
#include "korvan_scene/scene.h"
#include "korvan_shared/building.h"
#include "korvan_shared/engine_mesh.h"
#include "korvan_shared/game_message.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/jitter_sound.h"
#include "platform/debug_output.h"
#include "platform/registry.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "shared_imagereader/decoded_image.h"
#include "shared_kernel/varnel.h"
#include "shared_datatype/packet.h"
#include "platform/files.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "support/temp_folder.h"

namespace {

// Every operation of the simulation's hook records, called through SimulationHooks() with neutral
// arguments.
std::map<std::string, std::function<void()>> EveryOperation() {
  // Static, so the lambdas below use it without capturing it and it is still there when they run
  // after this function has returned. The two Mdn replies of the gameplay record and the two of
  // the comm record share this one packet.
  static PACKET packet;
  // Captured by copy in the entries that need it, because the map outlives this local. Those
  // entries call their operation with a default-made reference.
  const KV_REFERENCE none;
  // The entries capture this reference, which leads to the record behind SimulationHooks() and not
  // to a local. Each lambda reads the shell, scene, gameplay, comm or options pointer when it is
  // called, so it reaches whatever is installed at that moment, not what was installed when the
  // map was built.
  SIMULATION_HOOKS& h = SimulationHooks();
  return {
      {"ShowLoadingMessage", [&h] { h.shell->ShowLoadingMessage(""); }},
      {"RequestQuit", [&h] { h.shell->RequestQuit(); }},
      {"ShowEndingMessage", [&h] { h.shell->ShowEndingMessage(""); }},
      {"FailRun", [&h] { h.shell->FailRun(""); }},
      {"PlayErrorCode", [&h] { h.shell->PlayErrorCode(0, 0); }},
      {"PlayEffect", [&h] { h.shell->PlayEffect(72); }},
      {"PlayVoiceOver", [&h] { h.shell->PlayVoiceOver("Comp_44", 1); }},
      {"PlayMusicTrack", [&h] { h.shell->PlayMusicTrack(1); }},
      {"ResumeMusic", [&h] { h.shell->ResumeMusic(); }},
      {"PauseMusic", [&h] { h.shell->PauseMusic(); }},
      {"StopWind", [&h] { h.shell->StopWind(); }},
      {"StartWind", [&h] { h.shell->StartWind(); }},
      {"ClearScene", [&h] { h.scene->ClearScene(); }},
      {"ResetTextureManagement", [&h] { h.scene->ResetTextureManagement(); }},
      {"LoadTerrain", [&h] { h.scene->LoadTerrain(0, 0, 0.0, 0.0); }},
      {"HitEffect", [&h] { h.scene->HitEffect(); }},
      {"RestartPulse", [&h] { h.scene->RestartPulse(); }},
      {"ApplyFrustum", [&h] { h.scene->ApplyFrustum(); }},
      {"PlaceCamera", [&h] { h.scene->PlaceCamera(VECTOR4D(0, 0, 0, 1), VECTOR4D(0, 0, 0, 1)); }},
      {"SetFarClipping", [&h] { h.scene->SetFarClipping(1000.0); }},
      {"UpdateFog", [&h] { h.scene->UpdateFog(1, 0.0); }},
      {"EnsureEngineCallback", [&h] { h.scene->EnsureEngineCallback(); }},
      {"FogMode", [&h] { h.scene->FogMode(); }},
      {"SetWindowedSoftware", [&h] { h.scene->SetWindowedSoftware(0); }},
      {"GamePlayStateExists", [&h] { h.gameplay->GamePlayStateExists(); }},
      {"IsGamePlayStateCurrent", [&h] { h.gameplay->IsGamePlayStateCurrent(); }},
      {"SwitchToGamePlay", [&h] { h.gameplay->SwitchToGamePlay(); }},
      {"IsTradeSessionOpen", [&h] { h.gameplay->IsTradeSessionOpen(); }},
      {"PrintGameMessage", [&h] { h.gameplay->PrintGameMessage("", 0); }},
      {"PrintGameMessageText", [&h] { h.gameplay->PrintGameMessageText(KERNEL_DEBUG_STREAM()); }},
      {"PrintChatLine", [&h] { h.gameplay->PrintChatLine(0, "", "", false); }},
      {"PrintPresenceNotice", [&h] { h.gameplay->PrintPresenceNotice("", ""); }},
      {"SetTransiumDisplay", [&h] { h.gameplay->SetTransiumDisplay(0); }},
      {"SetMode", [&h] { h.gameplay->SetMode(0); }},
      {"EnterNerveCenter", [&h] { h.gameplay->EnterNerveCenter(); }},
      {"ReturnToPlayfield", [&h] { h.gameplay->ReturnToPlayfield(); }},
      {"LeftNerveCenter", [&h] { h.gameplay->LeftNerveCenter(); }},
      {"ResetChatLists", [&h] { h.gameplay->ResetChatLists(); }},
      {"ReleasePanelReferences", [&h] { h.gameplay->ReleasePanelReferences(); }},
      {"UpdateMouseLook", [&h] { h.gameplay->UpdateMouseLook(); }},
      {"AddChatPlayer", [&h] { h.gameplay->AddChatPlayer("", 0, "", 0, false); }},
      {"RemoveChatPlayer", [&h] { h.gameplay->RemoveChatPlayer("", ""); }},
      {"ShowChatToGroup", [&h] { h.gameplay->ShowChatToGroup("Recent List", "", 0); }},
      {"OnRegionConquered", [&h] { h.gameplay->OnRegionConquered(); }},
      {"OnCorporateDefenseExpired", [&h] { h.gameplay->OnCorporateDefenseExpired(0); }},
      {"OnTeleportLock", [&h] { h.gameplay->OnTeleportLock(false); }},
      {"OnLocalPlayerKilled", [&h] { h.gameplay->OnLocalPlayerKilled(); }},
      {"OpenNewbieTeleportWarning", [&h] { h.gameplay->OpenNewbieTeleportWarning(0, 0, 0); }},
      {"OpenNewbieBuildWarning", [&h] { h.gameplay->OpenNewbieBuildWarning(); }},
      {"AddCampMark", [&h] { h.gameplay->AddCampMark(0, 0, "", 0); }},
      {"OnMarketData", [&h] { h.gameplay->OnMarketData({}); }},
      {"ShowFoundCamp", [&h] { h.gameplay->ShowFoundCamp(0); }},
      {"OnMdnReply", [&h] { h.gameplay->OnMdnReply(GAMEPLAY_HOOKS::MDN_CREATE, packet); }},
      {"OnRecycleReply", [&h] { h.gameplay->OnRecycleReply(0); }},
      {"OnRecyclePrice", [&h] { h.gameplay->OnRecyclePrice(0); }},
      {"OpenTradeDialog", [&h] { h.gameplay->OpenTradeDialog(0); }},
      {"OnTradeUpdate", [&h] { h.gameplay->OnTradeUpdate(); }},
      {"OnTradeQuit", [&h] { h.gameplay->OnTradeQuit(); }},
      {"OnTradeDecline", [&h] { h.gameplay->OnTradeDecline(); }},
      {"OnTradeBid", [&h] { h.gameplay->OnTradeBid(0, 0); }},
      {"OnTradeRequestReceived", [&h] { h.gameplay->OnTradeRequestReceived(0); }},
      {"OnTradeAccept", [&h] { h.gameplay->OnTradeAccept(); }},
      {"OnTradeClosed", [&h] { h.gameplay->OnTradeClosed(); }},
      {"OnTradeFailed", [&h] { h.gameplay->OnTradeFailed(); }},
      {"MarketViewUpdate", [&h] { h.gameplay->MarketViewUpdate(false, false); }},
      {"CloseTeleportInfo", [&h] { h.gameplay->CloseTeleportInfo(); }},
      {"OnStakeClaimResult", [&h] { h.gameplay->OnStakeClaimResult(0); }},
      {"RequestQuadrantUpdate", [&h] { h.gameplay->RequestQuadrantUpdate(); }},
      {"UpdateTarget", [&h] { h.gameplay->UpdateTarget(); }},
      {"SetButtonPanelSelection", [&h, none] { h.gameplay->SetButtonPanelSelection(none, false); }},
      {"RefreshButtonPanel", [&h] { h.gameplay->RefreshButtonPanel(); }},
      {"RefreshSelection", [&h] { h.gameplay->RefreshSelection(); }},
      {"RefreshItemPanel", [&h] { h.gameplay->RefreshItemPanel(); }},
      {"RefreshLists", [&h] { h.gameplay->RefreshLists(); }},
      {"RefreshPlayerPanel", [&h] { h.gameplay->RefreshPlayerPanel(); }},
      {"DrawPlacementBox", [&h, none] { const float green[3] = {0, 1, 0}; h.gameplay->DrawPlacementBox(none, green); }},
      {"SetCurrentObject", [&h, none] { h.gameplay->SetCurrentObject(none); }},
      {"ChatPanelExists", [&h] { h.comm->ChatPanelExists(); }},
      {"IsMuted", [&h] { h.comm->IsMuted(0); }},
      {"OnMdnAlertReply", [&h] { h.comm->OnMdnAlertReply(packet); }},
      {"OnMdnMemberStatus", [&h] { h.comm->OnMdnMemberStatus(packet); }},
      {"ShowMessage", [&h] { h.options->ShowMessage(false, "", 0, 0); }},
  };
}

// The operations the hook records declare, read from their header: every "virtual ... Name(" of
// the records after the notes' base.
std::set<std::string> DeclaredOperations() {
  // The header is read as text from the source tree at run time. When it cannot be opened the text
  // stays empty, neither marker below is found and the answer is an empty set, which the caller's
  // check for more than 50 names turns into a failure.
  std::ifstream header(std::filesystem::path(KORVAN_SOURCE_DIR) / "src/korvan_client/simulation/simulation_hooks.h");
  std::stringstream text;
  text << header.rdbuf();
  const std::string source = text.str();
  // The two markers cut out the stretch that holds the hook records, so what stands before
  // SHELL_HOOKS, such as the notes' base, adds no names. Renaming either type, or moving a record
  // out of this stretch, changes which operations are seen.
  const size_t first = source.find("class SHELL_HOOKS");
  const size_t last = source.find("struct SIMULATION_HOOKS");
  std::set<std::string> names;
  if (first == std::string::npos || last == std::string::npos) return names;
  const std::string records = source.substr(first, last - first);
  // Captures the word directly before the first opening parenthesis after "virtual": "virtual void
  // PlayEffect(int id)" gives PlayEffect. The excluded characters keep a match from running on
  // into the next declaration. The search goes over the whole text and not line by line, so a
  // declaration broken after its return type is still found.
  static const std::regex kOperation(R"(virtual\s+[^;{()]*?\b(\w+)\s*\()");
  // Names go into a set, so overloads of one operation count as one name, as they do in the map of
  // calls.
  for (std::sregex_iterator it(records.begin(), records.end(), kOperation), end; it != end; ++it)
    names.insert((*it)[1].str());
  return names;
}

// A setter that answers the value it replaces: whether a value was set, which is put back.
template <typename T, typename SET>
bool Swapped(SET set) {
  // The only way to see the slot is to replace its value, so an empty one goes in and the old one
  // comes back as the result. The slot is empty until the next line restores it. T cannot be
  // deduced and has to be named by the caller; it must be copyable, comparable, and empty when
  // value-initialised, as a pointer type such as MESH_VIEW_DISPLAY* is.
  const T previous = set(T{});
  set(previous);
  // Judged from the saved copy once the slot is filled again, so the probe leaves the client as it
  // found it and may be run repeatedly.
  return previous != T{};
}

// Each of the names that `present` does not find, reported as missing from what the assembled
// client registers; true when it finds them all.
bool NoneMissing(const char* what, const std::vector<std::string>& names,
                 const std::function<bool(const std::string&)>& present) {
  // The loop goes on after a miss, so one run names each absentee and not just the first. An empty
  // list of names gives true, so a caller whose list is built at run time has to check its size
  // itself.
  bool all = true;
  for (const std::string& name : names) {
    if (present(name)) continue;
    // A non-fatal failure, recorded in the running test although this is a helper. The caller then
    // also fails its own expectation on the false result, so a miss shows up once by its name and
    // once by the installer whose probe found it. Where several installers share a probe, the name
    // is reported for each of them.
    ADD_FAILURE() << what << " " << name << " is not registered by the assembled client";
    all = false;
  }
  return all;
}

// The main interpreter's commands: the debug commands, the shell's nine, the simulation's 26,
// the prototypes', the reserved names' and the command descriptions'.
bool MainCommandsRegistered() {
  // The list is written out by hand: a command dropped from the client is noticed here, while a
  // newly added one is checked only once its name is put in. The debug commands other than dsource
  // carry their DEBUG namespace in the name, which the lookup needs.
  const std::vector<std::string> commands = {
      "dsource", "DEBUG::Log", "DEBUG::Include", "DEBUG::Exclude",
      "teleport", "inventoryURLPath", "ping", "browse", "regionname", "trade", "version", "browser_shutdown", "bind",
      "audio", "team", "player_set_max_speed", "player_set_max_time", "player_set_camera_max", "player_set_mass",
      "player_set_model", "player_set_physics", "korvan_add_manager", "set_onetime_key", "set_varnel_on",
      "set_weapon_change_time", "set_max_movement_speed", "set_jump_time", "windowed_software", "show_rover_lines",
      "show_rover_stats", "player_set_username", "player_set_password", "player_set_key", "add_manager",
      "mouse_sensitivity", "edge_scroll", "inverse_mouse", "server_exec", "smsh",
      "kv_add_prototype", "kv_add_property_set", "add_reserved_name", "is_reserved_name",
      "set_command_descriptions", "set_command_order"};
  // The lookup asks whether the command exists and does not run it, so names such as
  // browser_shutdown have no effect here. The interpreter pointer is tested first because Tcl
  // would dereference it; without an interpreter each command is reported as not registered.
  return NoneMissing("the main interpreter's command", commands, [](const std::string& name) {
    Tcl_CmdInfo info;
    return interp && Tcl_GetCommandInfo(interp, name.c_str(), &info) != 0;
  });
}

// The game's 63 event key actions and the shell's polled ones.
bool KeyActionsRegistered() {
  // The names come from the client's own table through KeyActionName, so they cannot drift from
  // it. What could go unnoticed is a table that shrinks or grows, hence the fixed count checked
  // below.
  std::vector<std::string> events;
  for (int i = 0; i < kKeyActionCount; ++i) events.emplace_back(KeyActionName(i));
  // The count is tested first, and with any number other than 63 the answer is false without a
  // name being reported. After that each name has to be known to the key map as kind 0, the event
  // kind; an action registered as a polled one, kind 1, counts as not registered.
  return events.size() == 63u && NoneMissing("the key action", events, [](const std::string& name) {
           return GetKeyActionKind(name.c_str()) == 0;
         });
}
// The counterpart of the event check: the same lookup, but the kind has to be 1. The names are
// copied from the whole kPolledActions table, so an action added to the table is checked without a
// change here, and unlike the event actions their number is not fixed.
bool PolledActionsRegistered() {
  return NoneMissing("the polled key action", {std::begin(kPolledActions), std::end(kPolledActions)},
                     [](const std::string& name) { return GetKeyActionKind(name.c_str()) == 1; });
}

// A creator for each of the thirteen object types the client holds.
bool FactoriesRegistered() {
  // NoneMissing works on names, so each type number travels as its decimal text and the probe
  // turns it back with std::stoi.
  std::vector<std::string> types;
  for (const uint16_t type : {OBJECT_TYPE_PLAYER, OBJECT_TYPE_BUILDING, OBJECT_TYPE_ROVER, OBJECT_TYPE_WEAPON,
                              OBJECT_TYPE_MODIFIER, OBJECT_TYPE_ARMOR, OBJECT_TYPE_GEAR, OBJECT_TYPE_REGION,
                              OBJECT_TYPE_PROJECTILE, OBJECT_TYPE_GHOST, OBJECT_TYPE_HOVERBOARD, OBJECT_TYPE_TRANSIUM,
                              OBJECT_TYPE_ROCK})
    types.push_back(std::to_string(type));
  // Creation is really tried: the factory is asked for an object whose id is made of the type and
  // the number 1, and the reference lets go of the result when the probe returns. Without a
  // factory each of the types is reported.
  return NoneMissing("the creator of object type", types, [](const std::string& type) {
    if (!object_factory) return false;
    const KV_REFERENCE made(object_factory->Create(KV_OBJECT_ID(static_cast<uint16_t>(std::stoi(type)), 1), nullptr));
    // An object alone is not enough; its id must carry the type that was asked for. This catches a
    // creator that was registered under another type's number, which a plain test for a result
    // would let through.
    return made && made->GetId().GetType() == std::stoi(type);
  });
}

// The screens by their names.
bool ScreensRegistered() {
  // The lookup goes by exact name, so these strings must match the ones the screens are registered
  // under. Finding the object is the whole test; no screen is entered or drawn.
  return NoneMissing("the screen", {"GamePlayState", "FirstPersonView", "FP_HelpView", "NC_CampView",
                                    "NC_QuadrantView", "NC_SectorView", "NC_LocalView", "NC_InventoryView",
                                    "NC_MarketView", "NC_HelpView", "LoadingSplash"},
                     [](const std::string& name) { return NAMED_OBJECT_REGISTRY::Find(name.c_str()).Get() != nullptr; });
}

// The main loop's handlers in the dispatcher: the keep-alive (message 112 every two minutes),
// the interface's 100 ms tick and the idle pass that runs the screens.
bool HandlersRegistered() {
  // Fetched once and captured by value for the three probes. With no dispatcher each handler is
  // reported and none of the handler pointers is looked at.
  const DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  return NoneMissing("the handler", {"keep-alive", "interface timer", "idle pass"}, [dispatcher](const std::string& name) {
    if (!dispatcher) return false;
    // The handler's own pointer is tested before it is handed to the dispatcher. Having the
    // handler object is not sufficient: it must also be waiting in the timer queue, so a handler
    // that was made but never queued is reported.
    if (name == "keep-alive") return keepalive_handler && dispatcher->IsTimerQueued(keepalive_handler.Get());
    if (name == "interface timer")
      return interface_timer_handler && dispatcher->IsTimerQueued(interface_timer_handler.Get());
    // The labels are plain text for the report, and whatever is neither of the two timers ends
    // here. A fourth label added to the list would be answered with the idle pass's state unless
    // it gets a branch of its own above. The idle handler is looked for among the per-pass
    // handlers, not among the timers.
    return idle_handler && dispatcher->IsPerPassRegistered(idle_handler.Get());
  });
}

// Every installer of the sources (a setter of a source, hook, printer, loader, writer or service,
// an installer, a registrar, a table of calls or hooks, a clock or key source, a global service) by its
// header below src/ and its name, with what the assembled client must have put there: a probe
// answering whether it is filled, or, for none, why what it holds at the start (a default, or
// nothing until an arrival or a window) is what the client runs with, or where what an installer
// installs is probed.
struct INSTALLER {
  // The header's path below src/ with forward slashes, a colon, and the declared name. It must
  // equal the key that DeclaredInstallers builds, character for character.
  const char* key;
  // Left empty when the entry is judged by a reason. A nullptr in the table gives an empty
  // function, which tests as false, and the assembly test then skips the entry.
  std::function<bool()> filled;
  // Must point at a string, if only an empty one, because the listing test reads its first
  // character. The empty string means that the probe speaks for the entry.
  const char* judged;
};

// Built once, on first use, and kept for the whole run. The probes do nothing until they are
// called, so the listing test can walk the table without a client, while the assembly test runs
// the probes after KV_AssembleClient has succeeded.
const std::vector<INSTALLER>& Installers() {
  static const char* const kClock = "a clock: the platform's own by default, tests give theirs";
  static const char* const kDevice = "a platform device: the platform's own by default, tests give theirs";
  static const char* const kWindowDevice =
      "a platform device of the window: the game window gives its own when a display is up; headless, "
      "the platform's answer stands";
  // The order of the entries has no meaning. Several entries share one probe: KeyActionsRegistered
  // stands both for RegisterKeyAction and for RegisterKeyActions. Each probe may therefore run
  // more than once in a test and has to leave the client's state as it was.
  static const std::vector<INSTALLER> installers = {
      {"gui/buttons.h:GuiSetTooltipDisplay", [] { return Swapped<GUI_TOOLTIP_DISPLAY>(&GuiSetTooltipDisplay); }, ""},
      {"gui/font.h:GuiSetTextureFontHooks", &GuiHasTextureFontHooks, ""},
      {"gui/framed_dialog.h:GuiSetAssetLoader", [] { return Swapped<GUI_ASSET_LOADER>(&GuiSetAssetLoader); }, ""},
      {"gui/key_map.h:RegisterKeyAction", &KeyActionsRegistered, ""},
      {"gui/key_map.h:RegisterPolledKeyAction", &PolledActionsRegistered, ""},
      {"gui/key_map.h:SetGlobalKeyHook", nullptr,
       "a dialog's key filter, set while a dialog or a text line holds the keys and none between"},
      {"gui/pixel_map.h:SetVideoDevice", nullptr, "a platform device: the engine's current video device by default"},
      {"gui/renderer_draw_port.h:GuiSetTextCamera", [] { return Swapped<GuiTextCameraHook>(&GuiSetTextCamera); }, ""},
      {"htmlengine/mesh_asset_request.h:ActiveViewMesh", nullptr, "the model a page's mesh view shows, while one does"},
      {"htmlengine/mesh_asset_request.h:SetMeshViewDisplay",
       [] { return Swapped<MESH_VIEW_DISPLAY*>(&SetMeshViewDisplay); }, ""},
      {"korvan_client/app/assembly.h:KV_InstallOptionsMessageHooks", nullptr, "fills SimulationHooks (probed)"},
      {"korvan_client/app/display_services.h:KV_InstallDisplayServices", nullptr,
       "fills the display's, the toolkit's, the actors' and the engine calls' slots (each probed)"},
      {"korvan_client/app/game_states.h:RegisterGameStates", &ScreensRegistered, ""},
      {"korvan_client/app/main.h:reconnect_listener", [] { return reconnect_listener != nullptr; }, ""},
      {"korvan_client/app/main_commands.h:KV_RegisterMainCommands", &MainCommandsRegistered, ""},
      {"korvan_client/app/main_handlers.h:KV_StartInterfaceTimerHandler", &HandlersRegistered, ""},
      {"korvan_client/app/object_factories.h:KV_RegisterObjectFactories", &FactoriesRegistered, ""},
      {"korvan_client/app/window_proc.h:saved_key_hook", nullptr,
       "the key filter in use, kept while the window is inactive and claims every key, given back when it is active"},
      {"korvan_client/app/object_factories.h:object_factory", [] { return object_factory != nullptr; }, ""},
      {"korvan_client/app/player_services.h:KV_InstallPlayerServices", nullptr, "fills PlayerServices (probed)"},
      {"korvan_client/app/scene_services.h:KV_SceneServices",
       [] { return SimulationHooks().scene == &KV_SceneServices(); }, ""},
      {"korvan_client/comm/chat_panel.h:KV_InstallCommHooks", nullptr, "fills SimulationHooks (probed)"},
      {"korvan_client/comm/chat_panel.h:seconds_clock", nullptr, kClock},
      {"korvan_client/gameplay/gameplay_state.h:KV_InstallGamePlayHooks", nullptr,
       "fills SimulationHooks, the scene's overlays and the tooltip display (each probed)"},
      {"korvan_client/gameplay/gameplay_state.h:frame_clock", nullptr, kClock},
      {"korvan_client/gameplay/interface_commands.h:RegisterUiTclCommands", nullptr,
       "the interface interpreter's commands, registered when the game-play screen starts its interface scripts"},
      {"korvan_client/gameplay/key_actions.h:RegisterKeyActions", &KeyActionsRegistered, ""},
      {"korvan_client/gameplay/message_bindings.h:RegisterReservedNameCommands", &MainCommandsRegistered, ""},
      {"korvan_client/options/options_window.h:KV_InstallOptionsServices", nullptr, "fills SetSettingsWriter (probed)"},
      {"korvan_client/options/options_window.h:SetClock", nullptr, kClock},
      {"korvan_client/options/options_window.h:options_window", [] { return options_window != nullptr; }, ""},
      {"korvan_client/simulation/simtcl.h:interp", [] { return interp != nullptr; }, ""},
      {"korvan_client/simulation/simulation.h:calendar_clock", nullptr, kClock},
      {"korvan_client/simulation/simulation.h:control_key_down", nullptr, kDevice},
      {"korvan_client/simulation/simtcl.h:RegisterSimTclCommands", &MainCommandsRegistered, ""},
      {"korvan_client/simulation/simulation_hooks.h:SimulationHooks", nullptr,
       "every operation is probed by NoOperationAnswersWithItsStandInUntilTheShutdownPutsAllBack"},
      {"korvan_client/simulation/simulation_hooks.h:stand_in_watcher", nullptr,
       "the stand-ins' watcher: this test watches the stand-ins through it; the client has none"},
      {"korvan_client/simulation/world.h:object_dictionary",
       [] { return object_dictionary && object_dictionary->GetContext(); }, ""},
      {"korvan_client/simulation/world.h:terrain_height_map", nullptr,
       "the current region's ground: none until an arrival generates it"},
      {"korvan_client/sound/jitter_sounds.h:Install", nullptr, "fills SetJitterSounds (probed)"},
      {"korvan_client/sound/sound_manager.h:GlobalSoundManager", [] { return GlobalSoundManager != nullptr; }, ""},
      {"korvan_client/tutorial/tutorial.h:clock", nullptr, kClock},
      {"korvan_client/ui/key_bindings.h:KV_RegisterPolledActions", &PolledActionsRegistered, ""},
      {"korvan_client/ui/key_bindings.h:RegisterCommandDescriptionCommands", &MainCommandsRegistered, ""},
      {"korvan_client/ui/player_files.h:SetPlayerNoticeHook",
       [] { return Swapped<PLAYER_NOTICE_HOOK>(&SetPlayerNoticeHook); }, ""},
      {"korvan_client/ui/user_interface.h:SetCursorWatcher", nullptr,
       "the cursor watcher: the screens' tests watch the pointer through it; the client has no watcher"},
      {"korvan_client/ui/userinput.h:SetInputDeviceSource", nullptr, kDevice},
      {"korvan_client/ui/userinput.h:joystick_count", nullptr, "a member of SetInputDeviceSource's source"},
      {"korvan_client/ui/userinput.h:open_joystick", nullptr, "a member of SetInputDeviceSource's source"},
      {"korvan_client/ui/userinput.h:open_mouse", nullptr, "a member of SetInputDeviceSource's source"},
      {"korvan_scene/display.h:InstallFileCallbacks",
       [] {
         // The engine hands out its three callbacks together, so there must be a place for each,
         // but the open callback alone is compared. It being the display's own shows that
         // InstallFileCallbacks has run.
         geFileOpenCallback open = nullptr;
         geFileControlCallback control = nullptr;
         geFileTransferCallback transfer = nullptr;
         return geGetFileCallbacks(&open, &control, &transfer) == 0 && open == &DISPLAY::FileOpenCallback;
       },
       ""},
      {"korvan_scene/display.h:SetExitHook", nullptr, "the driver dialog's cancel ends the process with std::exit"},
      {"korvan_scene/display.h:SetGameHourHook", [] { return DisplayStateOf().game_hour != nullptr; }, ""},
      {"korvan_scene/display.h:SetInputHooks", [] { return DisplayStateOf().input.start != nullptr; }, ""},
      {"korvan_scene/display.h:SetLoadingMessageHook", [] { return DisplayStateOf().loading_message != nullptr; }, ""},
      {"korvan_scene/display.h:SetPerformanceCounter", nullptr, kClock},
      {"korvan_scene/display.h:SetSceneHooks", [] { return DisplayStateOf().scene.load_sky != nullptr; }, ""},
      {"korvan_scene/display.h:SetSettingsWriter", [] { return DisplayStateOf().settings_writer != nullptr; }, ""},
      {"korvan_scene/display.h:SetTerrainHooks", [] { return DisplayStateOf().terrain_hooks.draw != nullptr; }, ""},
      {"korvan_scene/display.h:SetTickHook", nullptr, kClock},
      {"korvan_scene/display.h:SetWinProc", [] { return DisplayStateOf().game_proc != nullptr; }, ""},
      {"korvan_scene/engine_mesh_calls.h:InstallEngineMeshCalls", nullptr, "fills EngineMeshCalls (probed)"},
      {"korvan_scene/object.h:SetInputModeSource",
       [] { return Swapped<ACTOR::INPUT_MODE_SOURCE>(&ACTOR::SetInputModeSource); }, ""},
      {"korvan_scene/scene.h:InstallDisplayHooks", nullptr, "fills SetSceneHooks (probed)"},
      {"korvan_scene/scene.h:SetCollisionContext", [] { return SCENE::Global().GetCollisionContext() != nullptr; }, ""},
      {"korvan_scene/scene.h:SetOverlayHook", [] { return SCENE::Global().HasOverlayHook(); }, ""},
      {"korvan_scene/scene.h:SetTickSource", nullptr, kClock},
      {"korvan_scene/scene.h:SetWidePickFlag", [] { return SCENE::Global().HasWidePickFlag(); }, ""},
      {"korvan_scene/terrain.h:InstallDisplayHooks", nullptr, "fills SetTerrainHooks (probed)"},
      {"korvan_scene/tick.h:SetSceneTickSource", nullptr, kClock},
      {"korvan_datatype/object_dictionary.h:Register", &FactoriesRegistered, ""},
      {"korvan_datatype/object_dictionary.h:SetContext", nullptr, "fills object_dictionary's context (probed)"},
      {"korvan_shared/building.h:SetBuildingSelectHook",
       [] { return Swapped<BUILDING_SELECT_HOOK>(&SetBuildingSelectHook); }, ""},
      {"korvan_shared/engine_mesh.h:EngineMeshCalls",
       [] {
         const ENGINE_MESH_CALLS& c = EngineMeshCalls();
         // The calls are named one by one, so a call added to the table is covered only after it
         // is added to this condition. One empty entry is enough to report the table as not
         // filled.
         return c.geGetMeshWorldBoxCorners && c.geGetMeshNumPolygons && c.geGetMeshFirstChild &&
                c.geGetMeshNextSibling && c.geGetMeshName && c.geReadAssetFile && c.geGetObjectRootMesh &&
                c.geDestroyObject;
       },
       ""},
      {"korvan_shared/game_message.h:SetGameMessagePrinter",
       [] { return Swapped<GAME_MESSAGE_PRINTER>(&SetGameMessagePrinter); }, ""},
      {"korvan_shared/game_services.h:GameServices",
       [] { return dynamic_cast<KV_CLIENT_GAME_SERVICES*>(&GameServices()) != nullptr; }, ""},
      {"korvan_shared/game_services.h:SetGameServices", nullptr, "fills GameServices (probed)"},
      {"korvan_shared/jitter_sound.h:SetJitterSounds", [] { return GetJitterSounds() != nullptr; }, ""},
      {"korvan_shared/player_control.h:PlayerServices",
       [] { return dynamic_cast<KV_CLIENT_PLAYER_SERVICES*>(&PlayerServices()) != nullptr; }, ""},
      {"korvan_shared/pathfinder.h:clock", nullptr, "a path finder's clock: the platform's own by default, tests give theirs"},
      {"korvan_shared/player_control.h:SetPlayerServices", nullptr, "fills PlayerServices (probed)"},
      {"korvan_shared/prototype.h:RegisterPrototypeCommands", &MainCommandsRegistered, ""},
      {"korvan_shared/region.h:clock", nullptr, kClock},
      {"korvan_shared/tcltk.h:RegisterDebugCommands", &MainCommandsRegistered, ""},
      {"korvan_shared/weapon.h:clock", nullptr, kClock},
      {"platform/audio_mixer.h:set_notice_hook", nullptr,
       "a platform device: the sound manager gives its mixer the hook when an output device opens"},
      {"platform/crash_handler.h:install_crash_handler", nullptr,
       "called with the client's filter in the platform phase; the signal handlers are not probed"},
      {"platform/debug_output.h:set_debug_output_sink",
       [] { return Swapped<platform::DebugOutputSink>(&platform::set_debug_output_sink); }, ""},
      {"platform/device3d.h:draw_observer", nullptr, "an observer of the device's draw calls, for benchmarks; the client has none"},
      {"platform/device3d.h:thread_starting", nullptr,
       "a hook before each rasterising thread starts, where tests fail a start; the client has none"},
      {"platform/display_loss.h:install_display_loss_handler", nullptr,
       "installed by the platform as SDL's video starts, for every window on an X display; Xlib's handler is not "
       "probed (the real client under an Xvfb the tests kill shows it)"},
      {"platform/font.h:set_font_factory", nullptr, kDevice},
      {"platform/keyboard.h:install_character_translation", nullptr, kWindowDevice},
      {"platform/message_box.h:set_choice_presenter", nullptr, kWindowDevice},
      {"platform/message_box.h:set_message_box_note",
       [] { return Swapped<platform::MessageBoxNote>(&platform::set_message_box_note); }, ""},
      {"platform/message_box.h:set_message_box_presenter", nullptr, kWindowDevice},
      {"platform/mouse_device.h:set_pointer_grab", nullptr, kWindowDevice},
      {"platform/registry.h:set_registry_reporter",
       [] { return Swapped<platform::RegistryReporter>(&platform::set_registry_reporter); }, ""},
      {"platform/socket.h:set_connect_wait", nullptr, kDevice},
      {"platform/video_device.h:set_presenter", nullptr, kWindowDevice},
      {"platform/video_device.h:set_window_presenter", nullptr, kWindowDevice},
      {"platform/window.h:register_window_class",
       [] {
         // The class name is taken from the display's state and not written out again, so the
         // probe asks for the class the display itself uses. The window is required too, and since
         // the assembly test runs headless, it expects one there without a screen.
         const DisplayState& display = DisplayStateOf();
         return display.window && platform::window_class_exists(display.class_name.c_str());
       },
       ""},
      {"platform/window.h:set_message_translator", nullptr, kWindowDevice},
      {"shared_imagereader/decoded_image.h:SetImageAssetLogger",
       [] { return Swapped<ImageAssetLogger>(&SetImageAssetLogger); }, ""},
      {"shared_kernel/dispatcher.h:Register", &HandlersRegistered, ""},
      {"shared_kernel/dispatcher.h:SetClock", nullptr, kClock},
      {"shared_kernel/kernel.h:SetDebugHandler", [] { return KERNEL::GetDebugHandler() != nullptr; }, ""},
      {"shared_kernel/named_object_registry.h:Register", &ScreensRegistered, ""},
      {"shared_kernel/tcl_interp.h:CreateCommand", &MainCommandsRegistered, ""},
      {"shared_kernel/varnel.h:varnel", [] { return varnel != nullptr; }, ""},
  };
  return installers;
}

// The installers the headers below src/ declare, by "header:name": setters of a source, hook,
// printer, loader, writer, context or service that take a pointer, a reference or a function;
// any setter that takes a function; installers; registrars (of a command, a key action, a
// handler, a creator, a screen, a window class, and the functions that register a family of them);
// accessors of a table of calls, hooks or services; function sources, static or public members;
// global pointers and functions. Comments are left out; overriding and virtual operations are an
// interface's, not installers.
std::set<std::string> DeclaredInstallers() {
  namespace fs = std::filesystem;
  // Compiled into the test as a macro, so the headers are those of the source tree and not of an
  // installed copy.
  const fs::path src = fs::path(KORVAN_SOURCE_DIR) / "src";
  // Two passes are needed. The first keeps the lines of each header and gathers the function
  // pointer aliases; the second judges the declarations. A setter may take an alias that is
  // declared in another header, and the order in which the folder is walked is unspecified, so no
  // line can be judged before the aliases are complete.
  std::vector<std::pair<std::string, std::vector<std::string>>> headers;
  std::set<std::string> aliases;
  // Finds the alias of a plain function pointer: "using NOTE = void (*)(int);" gives NOTE. It has
  // to stand on one line, and an alias of a std::function does not match.
  static const std::regex kAlias(R"(using\s+(\w+)\s*=\s*[^;]*\(\*\))");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // Cuts the line at its first "//", so that a setter mentioned in prose is not taken for a
      // declaration. Without a comment find gives npos, and substr then keeps the whole line.
      line = line.substr(0, line.find("//"));
      std::smatch m;
      // The plain search for "using" is a cheap test ahead of the regular expression, which is
      // slow to run over each line of the tree. It loses nothing, as the expression itself begins
      // with that word.
      if (line.find("using") != std::string::npos && std::regex_search(line, m, kAlias)) aliases.insert(m[1].str());
      lines.push_back(line);
    }
    // Gives the path as the table writes it: <source dir>/src/gui/font.h becomes gui/font.h, with
    // forward slashes on any platform.
    headers.emplace_back(entry.path().lexically_relative(src).generic_string(), std::move(lines));
  }
  // Splits a function declaration into its name and the text after the parenthesis. "void
  // SetClock(CLOCK clock);" gives SetClock and "CLOCK clock)". A return type is required before
  // the name, which leaves out constructors and plain calls, and the lookahead refuses lines that
  // begin with "return" or "virtual".
  static const std::regex kDeclaration(
      R"(^\s*(?:static\s+|inline\s+|extern\s+)?(?!return\b|virtual\b)[A-Za-z_][\w:<>,\*&]*(?:\s+[\w:<>\*&]+)*?[\s\*&]+(\w+)\s*\(([^;{]*))");
  // A name with Install anywhere in it, or one beginning with install_, counts whatever its
  // parameters are; KV_InstallCommHooks is a match.
  static const std::regex kInstaller(R"(^(\w*Install\w*|install_\w+)$)");
  // Setters recognised by the last word of their name: SetSceneHooks, GuiSetAssetLoader,
  // set_connect_wait. The name is not enough, because the parameters must also hold a pointer, a
  // reference or a function, which keeps out setters of plain numbers. A new kind of slot needs
  // its closing word added here unless its setter takes a function.
  static const std::regex kNamedSetter(
      R"(^(?:(?:Gui)?Set\w*(?:Source|Hooks?|Services|Display|Printer|Loader|Watcher|Writer|Sounds|Logger|Counter|Clock|Camera|Device|DebugHandler|Context)|set_\w*(?:sink|factory|presenter|note|grab|wait|translator|devices|hook))$)");
  // The wider net for names without one of those endings, such as SetWinProc. It accepts any name
  // that starts like a setter, so it is used only together with takes_function.
  static const std::regex kSetter(R"(^(?:Gui)?[Ss]et)");
  // Registrars: of a command, a key action, a handler, a creator, a screen, a window class, and
  // the functions that register a family of them or start a registered handler.
  static const std::regex kRegistrar(R"(^(?:(?:KV_)?Register(?!ed)\w*|register_\w+|CreateCommand|KV_Start\w+Handler)$)");
  // A std::function variable or member, with or without a start value. The last character of the
  // name has to be a letter or digit, so a member with a trailing underscore, as in "clock_;", is
  // passed over while "clock;" is found.
  static const std::regex kFunctionMember(R"(^\s*std::function<.*>\s+(\w*[A-Za-z0-9])\s*(?:=.*)?;)");
  // An accessor without parameters that returns a table by reference: "SIMULATION_HOOKS&
  // SimulationHooks();" gives SimulationHooks. The type has to open the line, so an accessor that
  // returns a const reference is not matched.
  static const std::regex kTable(R"(^\s*\w+(?:_CALLS|HOOKS|_SERVICES)\s*&\s*(\w+)\s*\(\s*\)\s*;)");
  // Three forms of a static slot, each with its own group. Group 1 is the name of a std::function
  // and group 2 that of a raw function pointer. Groups 3 and 4 are the type and name of any other
  // static variable, which matters only if the type turns out to be a known alias.
  static const std::regex kStaticSource(
      R"(^\s*static\s+(?:inline\s+)?(?:std::function<.*>\s+(\w+)\s*(?:=.*)?;|[\w:]+\s*\(\*\s*(\w+)\)\s*\(|([\w:]+)\s+(\w+)\s*(?:=.*)?;))");
  // Type, optional star and name of an extern variable. The star is captured separately because a
  // pointer counts whatever its type, while a variable without one counts only if its type is a
  // function pointer alias.
  static const std::regex kGlobal(R"(^\s*extern\s+([\w:]+)\s*(\*?)\s*(\w+)\s*;)");
  // Works on the text of the parameters, without knowing their types. A raw function pointer shows
  // by "(*" and a std::function by its name; an alias has to be looked up.
  auto takes_function = [&aliases](const std::string& parameters) {
    if (parameters.find("(*") != std::string::npos || parameters.find("std::function") != std::string::npos)
      return true;
    // Splitting into bare words drops any namespace or class in front: "platform::MessageBoxNote
    // note" yields platform, MessageBoxNote and note, and the middle one is what the alias set
    // holds.
    static const std::regex kWord(R"(\w+)");
    for (std::sregex_iterator it(parameters.begin(), parameters.end(), kWord), end; it != end; ++it)
      if (aliases.count(it->str())) return true;
    return false;
  };
  // Keys are unique by header and name, so overloads, or members of the same name in two classes
  // of one header, become one entry and need one probe or reason between them.
  std::set<std::string> found;
  for (const auto& [header, lines] : headers) {
    // Each line is judged by itself, so what counts of a declaration is what stands on the line of
    // its name, parameters included. One line may satisfy several of the tests below; the set
    // keeps the name once.
    for (const std::string& line : lines) {
      std::smatch m;
      // A cheap substring test that spares most lines the costly expression. "nstall" and
      // "egister" lack their first letter so as to fit both spellings, Install and install_. A new
      // family of names added to the patterns above needs its substring here too, or its lines
      // never reach them.
      const bool candidate = line.find("Set") != std::string::npos || line.find("set_") != std::string::npos ||
                             line.find("nstall") != std::string::npos || line.find("egister") != std::string::npos ||
                             line.find("CreateCommand") != std::string::npos || line.find("KV_Start") != std::string::npos;
      // An override belongs to an interface that is declared elsewhere, so it is left out here;
      // plain virtual operations are refused by the expression itself.
      if (candidate && line.find("override") == std::string::npos && std::regex_search(line, m, kDeclaration)) {
        const std::string name = m[1].str(), parameters = m[2].str();
        // For "void SetTickSource(TICK* source);" the star makes this true and the name ends in
        // Source, so the function is recorded. With "(int source)" it would be false and the
        // setter passed over.
        const bool pointer_like = parameters.find_first_of("*&") != std::string::npos || takes_function(parameters);
        // A bare "Register" is a registry's own when it takes what it registers.
        const bool registrar = std::regex_match(name, kRegistrar) && (name != "Register" || pointer_like);
        // Four ways in: an installer by name alone, a known ending with a pointer-like parameter,
        // any other setter that takes a function, or a registrar. The last two conditions on
        // parameters are what keep ordinary value setters out of the list.
        if (std::regex_match(name, kInstaller) || (std::regex_match(name, kNamedSetter) && pointer_like) ||
            (std::regex_search(name, kSetter) && takes_function(parameters)) || registrar)
          found.insert(header + ":" + name);
      }
      // Static ones are left to the static test further down, which has a form for std::function
      // of its own.
      if (line.find("std::function") != std::string::npos && line.find("static") == std::string::npos &&
          std::regex_search(line, m, kFunctionMember))
        found.insert(header + ":" + m[1].str());
      if (line.find('&') != std::string::npos && std::regex_search(line, m, kTable))
        found.insert(header + ":" + m[1].str());
      if (line.find("static") != std::string::npos && std::regex_search(line, m, kStaticSource)) {
        // Groups 1 and 2 exclude each other, and either one is a function slot by its form alone.
        // The third form matches ordinary static variables as well, hence the test of its type
        // against the aliases.
        if (m[1].matched || m[2].matched) found.insert(header + ":" + (m[1].matched ? m[1].str() : m[2].str()));
        else if (aliases.count(m[3].str())) found.insert(header + ":" + m[4].str());
      }
      // A global pointer such as the one behind ActiveViewMesh passes by its star. A global
      // counter has neither a star nor an alias for its type and is ignored.
      if (line.find("extern") != std::string::npos && std::regex_search(line, m, kGlobal) &&
          (m[2].length() > 0 || aliases.count(m[1].str())))
        found.insert(header + ":" + m[3].str());
    }
  }
  return found;
}

// Every installer the headers declare is listed above, each with a probe or the reason its start
// value stands, and every one listed is still declared: a new installer cannot be left empty by
// the assembled client unseen.
TEST(AssembledClient, EveryInstallerOfTheSourcesIsListedWithItsProbeOrWhyItsDefaultStands) {
  // This test reads the sources and the table and needs no running client; whether the slots are
  // really filled is checked by the assembly test below.
  const std::set<std::string> declared = DeclaredInstallers();
  // Stops here when hardly anything was found. Otherwise the comparison from declared to listed
  // would have nothing to go through, and the reverse one would report the whole table entry by
  // entry.
  ASSERT_GT(declared.size(), 50u) << "the headers below src/ were not read";
  std::set<std::string> listed;
  for (const INSTALLER& installer : Installers()) {
    // insert answers false in second for a key that is already there, so the set doubles as the
    // check for entries given twice.
    EXPECT_TRUE(listed.insert(installer.key).second) << installer.key << " is listed twice";
    // Either a probe or a first character that is not the terminating zero. An entry with nullptr
    // and an empty reason is refused.
    EXPECT_TRUE(installer.filled || *installer.judged) << installer.key << " has neither a probe nor a reason";
  }
  // The comparison runs both ways. This direction catches a new installer nobody has judged; the
  // other catches an entry whose declaration was renamed, moved to another header or removed, and
  // which would otherwise keep a stale reason.
  for (const std::string& key : declared)
    EXPECT_TRUE(listed.count(key)) << key << " is declared but not listed: probe what the assembly fills there, "
                                          "or say why its default stands";
  for (const std::string& key : listed) EXPECT_TRUE(declared.count(key)) << key << " is listed but declared no more";
}

// The calls the stand-ins saw while the watcher was set.
std::vector<std::string>* seen = nullptr;
// The list is reached through the global pointer, which is not tested here. It must therefore
// point at a living vector for as long as the watcher is set: the test sets it before the watcher
// and clears it after.
void Watch(const std::string& call) { seen->push_back(call); }

// The client started as the running program starts it, headless: its program folder (the test's
// own, where the start-up moves to) holds an empty archive; settings go to a temporary home.
TEST(AssembledClient, NoOperationAnswersWithItsStandInUntilTheShutdownPutsAllBack) {
  // Declared first, so it is destroyed last, after the other locals of the test that may still
  // refer to what lies in it.
  test_support::TempWorkingFolder home;
  // The archive lies in the program folder and not in the temporary home, so the home's clean-up
  // does not cover it and the test removes it itself at the end.
  const std::filesystem::path archive = std::filesystem::path(platform::program_folder()) / "varnel0.vrn";
  // The length is passed explicitly because the text contains zero bytes; built from the bare
  // literal, the string would end at the first of them. The stream is a temporary, so the file is
  // written and closed by the end of this statement, before the client starts.
  std::ofstream(archive, std::ios::binary) << std::string("DBCK\x10\0\0\0\0\0\0\0\0\0\0\0", 16);
  // Both variables are set before the client is assembled, as the start-up is what has to see
  // them. The last argument replaces a value that the caller's environment may already hold.
  setenv("KORVAN_HEADLESS", "1", 1);
  setenv("KORVAN_HOME", home.Root().c_str(), 1);
  const char* argv[] = {"korvan"};
  KERNEL::SetStartupArgs(nullptr, 1, argv, 1);
  // Fatal, since the rest of the test works on the assembled client.
  ASSERT_TRUE(KV_AssembleClient());

  // Every operation of the records is called below: one added later cannot be left out.
  std::set<std::string> listed;
  // Building the map calls nothing; here its keys alone are used, to be compared in both
  // directions with the operations the header declares.
  for (const auto& entry : EveryOperation()) listed.insert(entry.first);
  const std::set<std::string> declared = DeclaredOperations();
  // An unreadable header gives an empty set, and the loop over it would then pass without having
  // compared anything.
  ASSERT_GT(declared.size(), 50u) << "the hook records' header was not read";
  for (const std::string& name : declared)
    EXPECT_TRUE(listed.count(name)) << name << " is declared by the hook records but not called here";
  for (const std::string& name : listed)
    EXPECT_TRUE(declared.count(name)) << name << " is called here but the hook records declare no such operation";

  std::vector<std::string> calls;
  // Set before the watcher, because Watch writes through it without a test.
  seen = &calls;
  HOOK_NOTES::stand_in_watcher = &Watch;
  std::set<std::string> stand_ins;
  // The map is built anew, and its entries go through the record that the assembly has filled. The
  // operations run in alphabetical order in one client, so each one meets the state the earlier
  // ones have left.
  for (const auto& [operation, call] : EveryOperation()) {
    // Emptied before each call, so that a note is never credited to an operation that ran earlier.
    calls.clear();
    call();
    // Only the operation's own note counts: an installed operation may call others' stand-ins.
    // (A named local: clang 14 cannot capture a structured binding.)
    const std::string& name = operation;
    // A note is the bare name, or the name, a space and more. The space matters where one name
    // begins another: a note "PrintGameMessageText" starts with PrintGameMessage but must not
    // count for it. rfind with position 0 tests the beginning alone.
    const auto own = [&name](const std::string& note) { return note == name || note.rfind(name + " ", 0) == 0; };
    // Gathered first and reported after the watcher is off, so a failure message cannot mix with
    // the calls being watched.
    if (std::any_of(calls.begin(), calls.end(), own)) stand_ins.insert(name);
  }
  // The watcher goes before the list it writes to. Whatever the later checks and the shutdown call
  // is then not recorded.
  HOOK_NOTES::stand_in_watcher = nullptr;
  seen = nullptr;
  // The running client installs every operation: none answers with its stand-in.
  for (const std::string& name : stand_ins) ADD_FAILURE() << name << " answers with its stand-in";
  // Every installer with a probe is filled.
  for (const INSTALLER& installer : Installers())
    if (installer.filled) EXPECT_TRUE(installer.filled()) << installer.key << " is left empty by the assembled client";

  // The game model reaches the client's own services; the sound manager exists, silent or not,
  // and the simulation's result codes reach it.
  EXPECT_NE(dynamic_cast<KV_CLIENT_GAME_SERVICES*>(&GameServices()), nullptr);
  EXPECT_NE(GlobalSoundManager, nullptr);
  // The local player reads the keys and sends its motion through the client.
  EXPECT_NE(dynamic_cast<KV_CLIENT_PLAYER_SERVICES*>(&PlayerServices()), nullptr);
  // The toolkit's setters: the dialogs' art loader is the client's, hints show in the playfield's
  // tooltip box.
  EXPECT_EQ(GuiSetAssetLoader(nullptr), &KV_LoadDialogArt);
  // The check above has emptied the slot, so the loader is put back. Without this the expectation
  // after the shutdown, that the slot is empty, would hold even if the shutdown had not touched
  // it.
  GuiSetAssetLoader(&KV_LoadDialogArt);
  // Installs the value it expects to get back, so the slot needs no restoring when the expectation
  // holds.
  EXPECT_EQ(GuiSetTooltipDisplay(&ShowTooltip), &ShowTooltip);
  // The mesh views of pages draw through the display.
  MESH_VIEW_DISPLAY* mesh_view_display = SetMeshViewDisplay(nullptr);
  EXPECT_NE(mesh_view_display, nullptr);
  // Put back at once, so that the shutdown starts from the state the assembly had made.
  SetMeshViewDisplay(mesh_view_display);
  // Uses 200, where the sweep over the operations passed 0, so the log line looked for below can
  // stem only from this call. It shows that the code travels through the installed shell hooks as
  // far as the log file.
  SimulationHooks().shell->PlayErrorCode(200, 1);
  std::stringstream log;
  // The temporary stream lives to the end of the statement, long enough to be copied. If the log
  // cannot be opened nothing is copied, the text stays empty and the search below fails the test.
  log << std::ifstream(KV_LogPath()).rdbuf();
  EXPECT_NE(log.str().find("UNKNOWN ERROR_CODE RECEIVED: 200"), std::string::npos);
  // A copy and not a reference, as the shutdown changes the record itself. The pointers in it are
  // later compared but not followed, so it does not matter whether what they point at still
  // exists.
  const SIMULATION_HOOKS installed = SimulationHooks();

  // A page request on a pooled connection to a server that never answers: the shutdown ends it.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, which leaves the port at 0 and lets the system choose a free one; a fixed port could
  // be taken on the machine that runs the test.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
  // Listening is enough. The system completes the connection from its queue although accept is
  // never called, so the client can connect and send its request, and then waits for an answer
  // that does not come.
  ASSERT_EQ(listen(server, 4), 0);
  // Reads back the port the system chose; it is in network byte order, hence the ntohs where the
  // URL is put together.
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  REF_HANDLE<ASSET_REQUEST> page = AssetRequestStart(
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/page.html", nullptr, nullptr, -1, -1);
  ASSERT_TRUE(page);
  // Shows that a connection is really open before the shutdown, so that the count of 0 expected
  // afterwards means something.
  EXPECT_GT(AssetConnectionCount(), 0);

  // Must come before the server's socket is closed. Closed first, the connection could break from
  // the other side, and the request would end for that reason and not through the shutdown, which
  // the message below is meant to show.
  KV_CleanExit();
  close(server);
  // The test's own handle keeps the request alive past the shutdown, so its message can still be
  // read.
  EXPECT_STREQ(page->GetMessage(), "Connection shutdown");
  EXPECT_EQ(AssetConnectionCount(), 0);
  page.Reset();
  KERNEL::SetDebugHandler(nullptr);
  KV_FreeObjectFactories();
  // Taken before the reset below. Taken after it, the record would equal the defaults whatever the
  // shutdown had done.
  const SIMULATION_HOOKS after = SimulationHooks();
  ResetSimulationHooks();
  const SIMULATION_HOOKS defaults = SimulationHooks();
  // The installed hooks must differ from the defaults; if they were the same, the equalities that
  // follow would prove nothing about the shutdown.
  EXPECT_NE(installed.shell, defaults.shell);
  EXPECT_NE(installed.scene, defaults.scene);
  EXPECT_EQ(after.shell, defaults.shell);
  EXPECT_EQ(after.scene, defaults.scene);
  // The services are reached by reference, so something always answers; after the shutdown it must
  // no longer be the client's class.
  EXPECT_EQ(dynamic_cast<KV_CLIENT_GAME_SERVICES*>(&GameServices()), nullptr);
  // The setter returns what it replaces, so null here means that the shutdown has emptied the
  // slot. Passing null leaves it that way.
  EXPECT_EQ(GuiSetAssetLoader(nullptr), nullptr);
  EXPECT_EQ(GuiSetTooltipDisplay(nullptr), nullptr);
  // The environment belongs to the whole process, so tests that run later in it must not inherit
  // the headless mode or a home folder that is about to go.
  unsetenv("KORVAN_HOME");
  unsetenv("KORVAN_HEADLESS");
  std::filesystem::remove(archive);
}

}  // namespace
