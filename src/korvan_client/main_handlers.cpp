#include "korvan_client/main_handlers.h"

#include <vector>

#include "gui/event_routing.h"
#include "gui/gui_input.h"
#include "korvan_client/userinput.h"
#include "korvan_client/screens.h"
#include "korvan_client/simulation.h"
#include "korvan_client/splash.h"
#include "korvan_client/simulation_hooks.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/state.h"

REF_HANDLE<STATE_IDLE_HANDLER> idle_handler;
REF_HANDLE<INTERFACE_TIMER_HANDLER> interface_timer_handler;
KEEPALIVE_HANDLER* keepalive_handler = nullptr;
uint32_t interface_tick = 0;

void KV_UpdateCurrentState() {
  REF_HANDLE<STATE>& manager = STATE::Manager();
  if (!manager) return;
  REF_HANDLE<STATE> current = manager->GetCurrent();
  if (auto* screen = dynamic_cast<GAME_STATE*>(current.Get())) screen->Update();
}

bool STATE_IDLE_HANDLER::operator()(DISPATCHER* dispatcher) {
  PollMouse();
  KV_UpdateCurrentState();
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
  // The dispatcher keeps the count of every timer registration; out of the dispatcher, only the
  // handle's own count is left, so emptying the handle frees the timer.
  while (timer->GetCount() > 1) timer->Release();
  interface_timer_handler.Reset();
}

void KV_RequestQuit() {
  // The dispatcher never deletes a handler; these stay reachable until the process ends.
  static auto* quit_handlers = new std::vector<REF_HANDLE<QUIT_HANDLER>>;
  quit_handlers->push_back(REF_HANDLE<QUIT_HANDLER>(new QUIT_HANDLER));
  if (DISPATCHER* d = KERNEL::GetDispatcher()) d->Register(quit_handlers->back().Get());
}

namespace {

// What the shell gives the simulation so far; the rest stays with the stand-ins.
class SHELL_SERVICES : public SHELL_HOOKS {
 public:
  void RequestQuit() override { KV_RequestQuit(); }
  void ShowLoadingMessage(const std::string& text) override { ::ShowLoadingMessage(text.c_str()); }
};

}  // namespace

void KV_InstallShellHooks() {
  static SHELL_SERVICES services;
  SimulationHooks().shell = &services;
}
