// What the game-play state gives the simulation: the message window's print operations, the
// screen switch on arrival and the operations that bring the player back to the playfield.
#include "korvan_client/gameplay_state.h"
#include "korvan_scene/scene.h"
#include "korvan_client/simulation_hooks.h"
#include "shared_kernel/named_object_registry.h"

namespace {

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
  void ReleasePanelReferences() override {
    if (GamePlayState* game = Registered()) game->ReleasePanelReferences();
  }
  void OnTeleportLock(bool emergency) override {
    if (GamePlayState* game = Registered()) game->OnTeleportLock(emergency ? 1 : 0);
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
}
