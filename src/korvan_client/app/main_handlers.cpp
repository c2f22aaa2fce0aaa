/*
 * Keeps the shell's recurring work going: each handler does one round and then registers itself
 * again with the dispatcher that called it, which is what makes it repeat. The idle pass polls the
 * mouse before the current screen updates, so that update works with input already read. Only the
 * interface timer is started and cancelled here, through the shared interface_timer_handler.
 */
#include "korvan_client/app/main_handlers.h"

#include "gui/event_routing.h"
#include "gui/gui_input.h"
#include "korvan_client/ui/userinput.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/gameplay/splash.h"
#include "korvan_client/simulation/simulation_hooks.h"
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
  // The local handle keeps its own reference, so the screen outlives its Update even if that
  // changes the current state.
  REF_HANDLE<STATE> current = manager->GetCurrent();
  // A current state that is not a GAME_STATE, or none at all, gets no update.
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
  // With no timer this returns at once, so the start function can call it the first time too. The
  // raw pointer stays usable for Unregister because the global handle is reset only afterwards.
  INTERFACE_TIMER_HANDLER* timer = interface_timer_handler.Get();
  if (!timer) return;
  if (DISPATCHER* d = KERNEL::GetDispatcher()) d->Unregister(timer);
  interface_timer_handler.Reset();
}
