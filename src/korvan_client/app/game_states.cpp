#include "korvan_client/app/game_states.h"
#include "korvan_client/gameplay/gameplay_state.h"

#include "korvan_client/gameplay/screens.h"
#include "shared_kernel/named_object_registry.h"

namespace {
template <typename T>
void RegisterState(const char* name, T* state) {
  REF_HANDLE<REF_COUNTED> handle(state);
  NAMED_OBJECT_REGISTRY::Register(name, handle);
}
}  // namespace

void RegisterGameStates() {
  RegisterState("GamePlayState", new GamePlayState);
  RegisterState("FirstPersonView", new FirstPersonView);
  RegisterState("FP_HelpView", new FP_HelpView);
  RegisterState("NC_CampView", new NC_CampView);
  RegisterState("NC_QuadrantView", new NC_QuadrantView);
  RegisterState("NC_SectorView", new NC_SectorView);
  RegisterState("NC_LocalView", new NC_LocalView);
  RegisterState("NC_InventoryView", new NC_InventoryView);
  RegisterState("NC_MarketView", new NC_MarketView);
  RegisterState("NC_HelpView", new NC_HelpView);
  REF_HANDLE<STATE> game(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get()));
  RegisterState("LoadingSplash", new LoadingSplash("art\\loading.bmp", game));
}

void UnregisterGameStates() {
  // The splash first: it holds the game-play screen.
  for (const char* name : {"LoadingSplash", "NC_HelpView", "NC_MarketView", "NC_InventoryView", "NC_LocalView",
                           "NC_SectorView", "NC_QuadrantView", "NC_CampView", "FP_HelpView", "FirstPersonView",
                           "GamePlayState"})
    if (NAMED_OBJECT_REGISTRY::HasEntry(name)) NAMED_OBJECT_REGISTRY::Register(name, REF_HANDLE<REF_COUNTED>());
}

void STATES::Release() {
  // The screens stay registered until the process ends, but the splash's window and picture go
  // now, while the interface they belong to is still there.
  if (auto* splash = dynamic_cast<LoadingSplash*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get())) splash->Leave();
}
