// What the game-play state gives the simulation: the message window's print operations, the
// screen switch on arrival, the operations that bring the player back to the playfield, and the
// server's events for the comm panel, the dialogs, the trade session and the market.
#include "korvan_client/gameplay/gameplay_state.h"
#include "gui/buttons.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_scene/scene.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "shared_kernel/named_object_registry.h"

namespace {

// An id in the hooks' 64-bit form: the type/tag word in the high half, the number in the low.
KV_OBJECT_ID IdOf(uint64_t value) {
  KV_OBJECT_ID id;
  id.word = static_cast<uint32_t>(value >> 32) & 0xFFFF;
  id.number = static_cast<uint32_t>(value);
  return id;
}

GamePlayState* Registered() {
  return dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
}

class GAMEPLAY_SERVICES : public GAMEPLAY_HOOKS {
 public:
  // The screen exists once it is registered; its pieces exist while it is current, and each
  // operation does nothing without them.
  bool GamePlayStateExists() override { return Registered() != nullptr; }
  bool IsGamePlayStateCurrent() override {
    GamePlayState* game = Registered();
    return game && STATE::Manager() && STATE::Manager()->GetCurrent().Get() == game;
  }
  void SwitchToGamePlay() override {
    if (!STATE::Manager()) return;
    REF_HANDLE<STATE> game(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get()));
    STATE::Manager()->SetNext(game);
  }
  bool IsTradeSessionOpen() override { return trade_session_open; }
  void PrintGameMessage(const std::string& text, int colour) override { ::PrintGameMessage(text.c_str(), colour); }
  void PrintGameMessageText(const KERNEL_DEBUG_STREAM& stream) override { ::PrintGameMessageText(stream); }
  void PrintChatLine(int chat_class, const std::string& sender, const std::string& text, bool star) override {
    if (GamePlayState* game = Registered()) game->PrintChatLine(chat_class, sender.c_str(), text.c_str(), star ? 1 : 0);
  }
  void PrintPresenceNotice(const std::string& name, const std::string& text) override {
    if (GamePlayState* game = Registered()) game->PrintPresenceNotice(name.c_str(), text.c_str());
  }
  void SetMode(int view_mode) override {
    if (GamePlayState* game = Registered()) game->SetMode(view_mode);
  }
  void EnterNerveCenter() override {
    if (GamePlayState* game = Registered()) game->EnterNerveCenter();
  }
  void ReturnToPlayfield() override {
    if (GamePlayState* game = Registered()) game->ReturnToPlayfield();
  }
  void LeftNerveCenter() override {
    if (GamePlayState* game = Registered()) game->LeftNerveCenter();
  }
  // Leaving the nerve center: mouse look starts again from where the pointer is.
  void UpdateMouseLook() override { ::UpdateMouseLook(true); }
  void ReleasePanelReferences() override {
    if (GamePlayState* game = Registered()) game->ReleasePanelReferences();
  }
  void OnTeleportLock(bool emergency) override {
    if (GamePlayState* game = Registered()) game->OnTeleportLock(emergency ? 1 : 0);
  }
  void OnLocalPlayerKilled() override {
    if (GamePlayState* game = Registered()) game->OnLocalPlayerKilled();
  }
  void SetButtonPanelSelection(const KV_REFERENCE& object, bool several) override {
    if (GamePlayState* game = Registered()) game->SelectOnButtonPanel(object, several);
  }
  void DrawPlacementBox(const KV_REFERENCE& object, const float colour[3]) override {
    if (GamePlayState* game = Registered()) game->DrawPlacementBox(object, colour);
  }
  void RefreshButtonPanel() override {
    if (GamePlayState* game = Registered()) game->RefreshButtonPanel();
  }
  void RefreshSelection() override {
    if (GamePlayState* game = Registered()) game->RefreshSelection();
  }
  void RefreshItemPanel() override {
    if (ControlPanel* panel = Panel()) panel->RefreshItemPanel();
  }
  void RefreshLists() override {
    if (ControlPanel* panel = Panel()) panel->RefreshLists();
  }
  // The player's part of the control panel: his own lists are read again.
  void RefreshPlayerPanel() override {
    if (ControlPanel* panel = Panel()) panel->RefreshPlayer();
  }
  // The avatar's ready gear offered for aiming: readied without announcement.
  void SetCurrentObject(const KV_REFERENCE& object) override {
    if (ControlPanel* panel = Panel()) panel->SetCurrentObject(object, false);
  }

  // The server's events for the comm panel, the dialogs and the world map.
  void SetTransiumDisplay(uint32_t count) override {
    if (GamePlayState* game = Registered()) game->SetTransiumDisplay(count);
  }
  void ResetChatLists() override {
    if (GamePlayState* game = Registered()) game->ResetChatLists();
  }
  void AddChatPlayer(const std::string& list, uint64_t player, const std::string& name, uint8_t corporation,
                     bool same_corporation) override {
    if (GamePlayState* game = Registered())
      game->AddChatPlayer(list.c_str(), name.c_str(), IdOf(player), corporation, same_corporation ? 1 : 0);
  }
  void ShowChatToGroup(const std::string& group, const std::string& name, uint64_t id) override {
    if (GamePlayState* game = Registered()) game->ShowChatToGroup(group.c_str(), name.c_str(), IdOf(id));
  }
  void RemoveChatPlayer(const std::string& list, const std::string& name) override {
    if (GamePlayState* game = Registered()) game->RemoveChatPlayer(list.c_str(), name.c_str());
  }
  void OnRegionConquered() override {
    if (GamePlayState* game = Registered()) game->OnRegionConquered();
  }
  void OnCorporateDefenseExpired(uint8_t value) override {
    if (GamePlayState* game = Registered()) game->OnCorporateDefenseExpired(value);
  }
  void OpenNewbieTeleportWarning(uint32_t region, uint8_t kind, uint8_t emergency) override {
    if (GamePlayState* game = Registered()) game->OpenNewbieTeleportWarning(region, kind, emergency);
  }
  void OpenNewbieBuildWarning() override {
    if (GamePlayState* game = Registered()) game->OpenNewbieBuildWarning();
  }
  void OnMarketData(const std::map<uint64_t, MARKET_RECORD>& records) override {
    if (GamePlayState* game = Registered()) game->OnMarketData(records);
  }
  void ShowFoundCamp(uint32_t region) override {
    if (GamePlayState* game = Registered()) game->ShowFoundCamp(region);
  }
  void OnMdnReply(MDN_REPLY reply, PACKET& packet) override {
    GamePlayState* game = Registered();
    if (!game) return;
    switch (reply) {
      case MDN_CREATE: game->OnMdnCreateResult(packet); break;
      case MDN_JOIN: game->OnMdnJoinResult(packet); break;
      case MDN_ACCEPT: game->OnMdnAcceptResult(packet); break;
      case MDN_REJECT: game->OnMdnRejectResult(packet); break;
      case MDN_EJECT: game->OnMdnEjectResult(packet); break;
      case MDN_PROMOTE: game->OnMdnPromoteResult(packet); break;
      case MDN_LEAVE: game->OnMdnLeaveResult(packet); break;
      case MDN_MEMBERS: game->OnMdnMemberList(packet); break;
      case MDN_ROSTER: game->OnMdnRoster(packet); break;
    }
  }
  void OnRecycleReply(uint32_t paid) override {
    if (GamePlayState* game = Registered()) game->OnRecycleReply(paid);
  }
  void OnRecyclePrice(uint32_t price) override {
    if (GamePlayState* game = Registered()) game->OnRecyclePrice(price);
  }

  // The trade session.
  void OpenTradeDialog(uint64_t partner) override {
    if (GamePlayState* game = Registered()) game->OpenTradeDialog(IdOf(partner));
  }
  void OnTradeRequestReceived(uint64_t partner) override {
    if (GamePlayState* game = Registered()) game->OnTradeRequestReceived(IdOf(partner));
  }
  void OnTradeUpdate() override {
    if (GamePlayState* game = Registered()) game->OnTradeUpdate();
  }
  void OnTradeQuit() override {
    if (GamePlayState* game = Registered()) game->OnTradeQuit();
  }
  void OnTradeDecline() override {
    if (GamePlayState* game = Registered()) game->OnTradeDecline();
  }
  void OnTradeBid(uint32_t transium, uint32_t dollars) override {
    if (GamePlayState* game = Registered()) game->OnTradeBid(transium, dollars);
  }
  void OnTradeAccept() override {
    if (GamePlayState* game = Registered()) game->OnTradeAccept();
  }
  void OnTradeClosed() override {
    if (GamePlayState* game = Registered()) game->OnTradeClosed();
  }
  void OnTradeFailed() override {
    if (GamePlayState* game = Registered()) game->OnTradeFailed();
  }
  void MarketViewUpdate(bool in_progress, bool failed) override {
    if (GamePlayState* game = Registered()) game->ForwardPackStatus(in_progress, failed);
  }
  // The world map window's hooks: nothing without the window.
  void AddCampMark(uint32_t camp, uint32_t region, const std::string& name, uint32_t corporation) override {
    if (GamePlayState* game = Registered()) game->AddCampMark(camp, region, name.c_str(), corporation);
  }
  void CloseTeleportInfo() override {
    if (WorldView* map = Map()) map->CloseTeleportInfo();
  }
  void OnStakeClaimResult(uint8_t) override {
    if (WorldView* map = Map()) map->OnStakeClaimResult();
  }
  void RequestQuadrantUpdate() override {
    if (WorldView* map = Map()) map->RequestQuadrantUpdate();
  }
  // The first-person view's perimeter test, which reads only the world: 1 while the local player
  // stands in the current region's teleport perimeter, where an enemy of the camp may not fire.
  int UpdateTarget() override { return FirstPersonView::OutsidePerimeter() ? 1 : 0; }

 private:
  static WorldView* Map() {
    GamePlayState* game = Registered();
    return game ? game->world_view : nullptr;
  }
  static ControlPanel* Panel() {
    GamePlayState* game = Registered();
    return game ? game->control_panel : nullptr;
  }
};

}  // namespace

void KV_InstallGamePlayHooks() {
  static GAMEPLAY_SERVICES services;
  SimulationHooks().gameplay = &services;
  // The HUD's 3D overlays and the radar draw inside the scene's render pass.
  SCENE::Global().SetOverlayHook([] {
    if (GamePlayState* game = Registered()) game->Render3DOverlays();
  });
  // The toolkit's hints show in the playfield's tooltip box.
  GuiSetTooltipDisplay(&ShowTooltip);
}
