#include "korvan_client/main_handlers.h"

#include <algorithm>

#include "gui/event_routing.h"
#include "platform/clock.h"
#include "gui/gui_input.h"
#include "korvan_client/userinput.h"
#include "korvan_shared/avatar.h"
#include "korvan_client/screens.h"
#include "korvan_client/simulation.h"
#include "korvan_client/splash.h"
#include "korvan_client/simulation_hooks.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/state.h"

REF_HANDLE<STATE_IDLE_HANDLER> idle_handler;
REF_HANDLE<INTERFACE_TIMER_HANDLER> interface_timer_handler;
REF_HANDLE<KEEPALIVE_HANDLER> keepalive_handler;
uint32_t interface_tick = 0;

void KV_UpdateCurrentState() {
  REF_HANDLE<STATE>& manager = STATE::Manager();
  if (!manager) return;
  REF_HANDLE<STATE> current = manager->GetCurrent();
  if (auto* screen = dynamic_cast<GAME_STATE*>(current.Get())) screen->Update();
}

std::function<int64_t()> simulation_step_clock = [] { return platform::monotonic_us(); };

namespace {
// The clock at the step's last run from the idle pass; -1 before the first.
int64_t last_step_us = -1;
constexpr double kMaxStepSeconds = 1.0;
}  // namespace

void KV_RunSimulationStep() {
  if (!SIMULATION::IsInWorld() || SimulationHooks().gameplay->IsGamePlayStateCurrent()) {
    last_step_us = -1;
    return;
  }
  const int64_t now = simulation_step_clock();
  // The first pass in the world only starts the clock: a step of no time would leave the motion
  // report's quiet time at 0, and the next quiet frame would report the place a second time.
  if (last_step_us < 0) {
    last_step_us = now;
    return;
  }
  const double seconds = std::min(kMaxStepSeconds, (now - last_step_us) / 1e6);
  last_step_us = now;
  SIMULATION::Update(std::max(0.0, seconds));
  // The player's cameras place the display's camera for the next render.
  if (const auto* player = dynamic_cast<const KV_PLAYER*>(SIMULATION::local_player.Get()))
    SimulationHooks().scene->PlaceCamera(player->_camera.position, player->_camera.orientation);
}

bool STATE_IDLE_HANDLER::operator()(DISPATCHER* dispatcher) {
  PollMouse();
  KV_UpdateCurrentState();
  KV_RunSimulationStep();
  dispatcher->Register(this);
  return false;
}

bool INTERFACE_TIMER_HANDLER::operator()(DISPATCHER* dispatcher) {
  GuiTimerTick(interface_tick);
  ++interface_tick;
  dispatcher->Register(this);
  return false;
}

bool KEEPALIVE_HANDLER::operator()(DISPATCHER* dispatcher) {
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(kMessageType).PutByte(0);
  packet->FinishMessage();
  SIMULATION::SendToServers(packet.Get());
  dispatcher->Register(this);
  return false;
}

void KV_StartInterfaceTimerHandler() {
  // An earlier timer is taken out of the dispatcher before it is let go, so it cannot fire after.
  KV_CancelInterfaceTimerHandler();
  interface_timer_handler = new INTERFACE_TIMER_HANDLER;
  if (DISPATCHER* d = KERNEL::GetDispatcher()) d->Register(interface_timer_handler.Get());
}

void KV_CancelInterfaceTimerHandler() {
  INTERFACE_TIMER_HANDLER* timer = interface_timer_handler.Get();
  if (!timer) return;
  if (DISPATCHER* d = KERNEL::GetDispatcher()) d->Unregister(timer);
  interface_timer_handler.Reset();
}

void KV_RequestQuit() {
  DISPATCHER* d = KERNEL::GetDispatcher();
  if (!d) return;
  REF_HANDLE<QUIT_HANDLER> quit(new QUIT_HANDLER);
  d->Register(quit.Get());
}
