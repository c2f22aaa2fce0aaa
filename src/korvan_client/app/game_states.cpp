#include "korvan_client/app/game_states.h"

#include <algorithm>
#include <string>
#include <vector>

#include "korvan_client/gameplay/gameplay_state.h"

#include "korvan_client/gameplay/screens.h"
#include "shared_kernel/named_object_registry.h"

namespace {
// The names RegisterGameStates registers, in the order it registers them.
std::vector<std::string>& RegisteredNames() {
  static std::vector<std::string> names;
  return names;
}

template <typename T>
void RegisterState(const char* name, T* state) {
  REF_HANDLE<REF_COUNTED> handle(state);
  NAMED_OBJECT_REGISTRY::Register(name, handle);
  if (std::find(RegisteredNames().begin(), RegisteredNames().end(), name) == RegisteredNames().end())
    RegisteredNames().push_back(name);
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
  // Last registered first: the splash holds the game-play screen.
  for (auto name = RegisteredNames().rbegin(); name != RegisteredNames().rend(); ++name)
    if (NAMED_OBJECT_REGISTRY::HasEntry(name->c_str())) NAMED_OBJECT_REGISTRY::Register(name->c_str(), REF_HANDLE<REF_COUNTED>());
}

void STATES::Release() {
  // The screens stay registered until the process ends, but the splash's window and picture go
  // now, while the interface they belong to is still there.
  if (auto* splash = dynamic_cast<LoadingSplash*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get())) splash->Leave();
}
