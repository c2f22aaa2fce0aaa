// The client's real assembly, started headless: which hook operations the running client still
// answers with a stand-in, and that the built services are the ones installed.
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

#include "gui/buttons.h"
#include "gui/framed_dialog.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/app/client_game_services.h"
#include "korvan_client/app/main.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/app/player_services.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/sound/sound_manager.h"
#include "htmlengine/asset_request.h"
#include "htmlengine/mesh_asset_request.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_shared/game_services.h"
#include "shared_datatype/packet.h"
#include "platform/files.h"
#include "shared_kernel/kernel.h"
#include "support/temp_folder.h"

namespace {

// Every operation of the simulation's hook records, called through SimulationHooks() with neutral
// arguments.
std::map<std::string, std::function<void()>> EveryOperation() {
  static PACKET packet;
  const KV_REFERENCE none;
  SIMULATION_HOOKS& h = SimulationHooks();
  return {
      {"ShowLoadingMessage", [&h] { h.shell->ShowLoadingMessage(""); }},
      {"RequestQuit", [&h] { h.shell->RequestQuit(); }},
      {"PlayErrorCode", [&h] { h.shell->PlayErrorCode(0, 0); }},
      {"PlayEffect", [&h] { h.shell->PlayEffect(72); }},
      {"PlayVoiceOver", [&h] { h.shell->PlayVoiceOver("Comp_44", 1); }},
      {"PlayMusicTrack", [&h] { h.shell->PlayMusicTrack(1); }},
      {"ResumeMusic", [&h] { h.shell->ResumeMusic(); }},
      {"PauseMusic", [&h] { h.shell->PauseMusic(); }},
      {"StopWind", [&h] { h.shell->StopWind(); }},
      {"StartWind", [&h] { h.shell->StartWind(); }},
      {"ClearScene", [&h] { h.scene->ClearScene(); }},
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
  std::ifstream header(std::filesystem::path(KORVAN_SOURCE_DIR) / "src/korvan_client/simulation/simulation_hooks.h");
  std::stringstream text;
  text << header.rdbuf();
  const std::string source = text.str();
  const size_t first = source.find("class SHELL_HOOKS");
  const size_t last = source.find("struct SIMULATION_HOOKS");
  std::set<std::string> names;
  if (first == std::string::npos || last == std::string::npos) return names;
  const std::string records = source.substr(first, last - first);
  static const std::regex kOperation(R"(virtual\s+[^;{()]*?\b(\w+)\s*\()");
  for (std::sregex_iterator it(records.begin(), records.end(), kOperation), end; it != end; ++it)
    names.insert((*it)[1].str());
  return names;
}

// The calls the stand-ins saw while the watcher was set.
std::vector<std::string>* seen = nullptr;
void Watch(const std::string& call) { seen->push_back(call); }

// The client started as the running program starts it, headless: its program folder (the test's
// own, where the start-up moves to) holds an empty archive; settings go to a temporary home.
TEST(AssembledClient, NoOperationAnswersWithItsStandInUntilTheShutdownPutsAllBack) {
  test_support::TempWorkingFolder home;
  const std::filesystem::path archive = std::filesystem::path(platform::program_folder()) / "varnel0.vrn";
  std::ofstream(archive, std::ios::binary) << std::string("DBCK\x10\0\0\0\0\0\0\0\0\0\0\0", 16);
  setenv("KORVAN_HEADLESS", "1", 1);
  setenv("KORVAN_HOME", home.Root().c_str(), 1);
  const char* argv[] = {"korvan"};
  KERNEL::SetStartupArgs(nullptr, 1, argv, 1);
  ASSERT_TRUE(KV_AssembleClient());

  // Every operation of the records is called below: one added later cannot be left out.
  std::set<std::string> listed;
  for (const auto& entry : EveryOperation()) listed.insert(entry.first);
  const std::set<std::string> declared = DeclaredOperations();
  ASSERT_GT(declared.size(), 50u) << "the hook records' header was not read";
  for (const std::string& name : declared)
    EXPECT_TRUE(listed.count(name)) << name << " is declared by the hook records but not called here";
  for (const std::string& name : listed)
    EXPECT_TRUE(declared.count(name)) << name << " is called here but the hook records declare no such operation";

  std::vector<std::string> calls;
  seen = &calls;
  HOOK_NOTES::stand_in_watcher = &Watch;
  std::set<std::string> stand_ins;
  for (const auto& [operation, call] : EveryOperation()) {
    calls.clear();
    call();
    // Only the operation's own note counts: an installed operation may call others' stand-ins.
    // (A named local: clang 14 cannot capture a structured binding.)
    const std::string& name = operation;
    const auto own = [&name](const std::string& note) { return note == name || note.rfind(name + " ", 0) == 0; };
    if (std::any_of(calls.begin(), calls.end(), own)) stand_ins.insert(name);
  }
  HOOK_NOTES::stand_in_watcher = nullptr;
  seen = nullptr;
  // The running client installs every operation: none answers with its stand-in.
  for (const std::string& name : stand_ins) ADD_FAILURE() << name << " answers with its stand-in";

  // The game model reaches the client's own services; the sound manager exists, silent or not,
  // and the simulation's result codes reach it.
  EXPECT_NE(dynamic_cast<KV_CLIENT_GAME_SERVICES*>(&GameServices()), nullptr);
  EXPECT_NE(GlobalSoundManager, nullptr);
  // The local player reads the keys and sends its motion through the client.
  EXPECT_NE(dynamic_cast<KV_CLIENT_PLAYER_SERVICES*>(&PlayerServices()), nullptr);
  // The toolkit's setters: the dialogs' art loader is the client's, hints show in the playfield's
  // tooltip box.
  EXPECT_EQ(GuiSetAssetLoader(nullptr), &KV_LoadDialogArt);
  GuiSetAssetLoader(&KV_LoadDialogArt);
  EXPECT_EQ(GuiSetTooltipDisplay(&ShowTooltip), &ShowTooltip);
  // The mesh views of pages draw through the display.
  MESH_VIEW_DISPLAY* mesh_view_display = SetMeshViewDisplay(nullptr);
  EXPECT_NE(mesh_view_display, nullptr);
  SetMeshViewDisplay(mesh_view_display);
  SimulationHooks().shell->PlayErrorCode(200, 1);
  std::stringstream log;
  log << std::ifstream(KV_LogPath()).rdbuf();
  EXPECT_NE(log.str().find("UNKNOWN ERROR_CODE RECEIVED: 200"), std::string::npos);
  const SIMULATION_HOOKS installed = SimulationHooks();

  // A page request on a pooled connection to a server that never answers: the shutdown ends it.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(server, 4), 0);
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  REF_HANDLE<ASSET_REQUEST> page = AssetRequestStart(
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/page.html", nullptr, nullptr, -1, -1);
  ASSERT_TRUE(page);
  EXPECT_GT(AssetConnectionCount(), 0);

  KV_CleanExit();
  close(server);
  EXPECT_STREQ(page->GetMessage(), "Connection shutdown");
  EXPECT_EQ(AssetConnectionCount(), 0);
  page.Reset();
  KERNEL::SetDebugHandler(nullptr);
  KV_FreeObjectFactories();
  const SIMULATION_HOOKS after = SimulationHooks();
  ResetSimulationHooks();
  const SIMULATION_HOOKS defaults = SimulationHooks();
  EXPECT_NE(installed.shell, defaults.shell);
  EXPECT_NE(installed.scene, defaults.scene);
  EXPECT_EQ(after.shell, defaults.shell);
  EXPECT_EQ(after.scene, defaults.scene);
  EXPECT_EQ(dynamic_cast<KV_CLIENT_GAME_SERVICES*>(&GameServices()), nullptr);
  EXPECT_EQ(GuiSetAssetLoader(nullptr), nullptr);
  EXPECT_EQ(GuiSetTooltipDisplay(nullptr), nullptr);
  unsetenv("KORVAN_HOME");
  unsetenv("KORVAN_HEADLESS");
  std::filesystem::remove(archive);
}

}  // namespace
