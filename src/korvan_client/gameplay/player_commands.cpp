// The game-play state's small player commands, which the named key actions and the backpack
// page's buttons call: weapon and gear stepping, the transium siphon and the building proxy's
// quarter turns. None of them uses a field of the state.
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kFullTurn = 6.283185307179586;
constexpr uint8_t kInsufficientTransium = 8;
constexpr int kErrorPriority = 127;

// The building the proxy refers to, when it is resolved.
KV_BUILDING* ResolvedProxy() {
  if (SIMULATION::build_proxy.GetState() != KV_OBJECT_BASE::kResolved) return nullptr;
  return dynamic_cast<KV_BUILDING*>(SIMULATION::build_proxy.Get());
}

// The grid point and the direction byte follow the turned heading, index and offset.
void PlaceTurnedProxy(KV_BUILDING* proxy) {
  const VECTOR4D& p = proxy->position;
  const VECTOR4D& o = proxy->_mask_offset;
  proxy->_model_position = VECTOR4D{p.x + o.x, p.y + o.y, p.z + o.z, 1.0};
  proxy->_direction = static_cast<uint8_t>(proxy->_building_mask.orientation);
}

}  // namespace

void GamePlayState::NextWeapon() {
  KERNEL_LOG("Select Next Weapon");
  if (!SIMULATION::local_player || weapon_change_countdown != 0) return;
  if (GlobalSoundManager) GlobalSoundManager->PlayOnce("sfxa_00");
  // Without a change time the per-frame step would never see a running countdown: the weapon
  // changes at once.
  if (weapon_change_time <= 0.0f) {
    if (auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get())) player->NextWeapon();
    return;
  }
  weapon_change_countdown = weapon_change_time;
}

void GamePlayState::NextGear() {
  if (!SIMULATION::local_player) return;
  KERNEL_LOG("Select next gear");
  if (auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get())) player->NextGear();
}

void GamePlayState::UseGear() {
  if (auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get())) player->ActivateGearMessage();
}

void GamePlayState::SuckTransium() {
  if (!SIMULATION::IsOperatingRegion()) return;
  SIMULATION::SendObjectCommand(10, SIMULATION::local_player.GetId(), KV_OBJECT_ID(0, 0), VECTOR4D(0, 0, 0, 1));
}

void GamePlayState::UnSuckTransium() {
  if (!SIMULATION::IsOperatingRegion()) return;
  auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::local_player.Get());
  if (!player) return;
  if (player->GetTransium() == 0) {
    SimulationHooks().shell->PlayErrorCode(kInsufficientTransium, kErrorPriority);
    return;
  }
  SIMULATION::SendObjectCommand(11, SIMULATION::local_player.GetId(), KV_OBJECT_ID(0, 0), VECTOR4D(0, 0, 0, 1));
}

void GamePlayState::ToggleNames() { KERNEL_LOG("ToggleNames NOT IMPLEMENTED"); }

void GamePlayState::RotateProxyLeft() {
  KV_BUILDING* proxy = ResolvedProxy();
  if (!proxy) return;
  double heading = proxy->orientation.y + kQuarterTurn;
  while (heading > kFullTurn) heading -= kFullTurn;
  proxy->orientation.y = heading;
  int8_t& index = proxy->_building_mask.orientation;
  index = index > 2 ? 0 : static_cast<int8_t>(index + 1);
  VECTOR4D& o = proxy->_mask_offset;
  const double x = o.x;
  o.x = -o.y;
  o.y = x;
  PlaceTurnedProxy(proxy);
}

void GamePlayState::RotateProxyRight() {
  KV_BUILDING* proxy = ResolvedProxy();
  if (!proxy) return;
  double heading = proxy->orientation.y - kQuarterTurn;
  while (heading < 0) heading += kFullTurn;
  proxy->orientation.y = heading;
  int8_t& index = proxy->_building_mask.orientation;
  index = index <= 0 ? 3 : static_cast<int8_t>(index - 1);
  VECTOR4D& o = proxy->_mask_offset;
  const double x = o.x;
  o.x = o.y;
  o.y = -x;
  PlaceTurnedProxy(proxy);
}
