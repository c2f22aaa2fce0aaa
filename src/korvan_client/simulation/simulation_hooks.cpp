/*
 * Holds the table of hook pointers, whose five slots start out on one shared default object, and
 * gives the four message operations a body that also writes to the log.
 */
#include "korvan_client/simulation/simulation_hooks.h"

#include "shared_kernel/kernel.h"

namespace {

// A message line as one log line: without the line end it carries.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Only trailing line ends go: "a\nb\r\n" becomes "a\nb".
  return text;
}

}  // namespace

void GAMEPLAY_HOOKS::PrintGameMessage(const std::string& text, int colour) {
  Note("PrintGameMessage " + std::to_string(colour) + " " + text);
  KERNEL_LOG("GAME MESSAGE: " << OneLine(text));
}

void GAMEPLAY_HOOKS::PrintGameMessageText(const KERNEL_DEBUG_STREAM& stream) {
  Note("PrintGameMessageText " + stream.text);
  KERNEL_LOG("GAME MESSAGE: " << OneLine(stream.text));
}

void GAMEPLAY_HOOKS::PrintChatLine(int chat_class, const std::string& sender, const std::string& text, bool star) {
  Note("PrintChatLine " + std::to_string(chat_class) + " " + sender + " " + text + (star ? " *" : ""));
  KERNEL_LOG("CHAT: " << sender << ": " << OneLine(text));
}

void GAMEPLAY_HOOKS::PrintPresenceNotice(const std::string& name, const std::string& text) {
  // No separator is put between the two, so the text has to bring its own leading space.
  Note("PrintPresenceNotice " + name + text);
  KERNEL_LOG("GAME MESSAGE: " << OneLine(name + text));
}

namespace {

// The stand-ins: every operation of the bases, doing nothing.
struct STAND_INS : SHELL_HOOKS, SCENE_HOOKS, GAMEPLAY_HOOKS, COMM_HOOKS, OPTIONS_HOOKS {};

STAND_INS& StandIns() {
  // Built on the first call, so hooks used during another file's static initialisation still find
  // it.
  static STAND_INS stand_ins;
  return stand_ins;
}

SIMULATION_HOOKS Defaults() {
  STAND_INS& s = StandIns();
  return SIMULATION_HOOKS{&s, &s, &s, &s, &s};
}

}  // namespace

SIMULATION_HOOKS& SimulationHooks() {
  static SIMULATION_HOOKS hooks = Defaults();
  return hooks;
}

// Only the five pointers are overwritten: references to the table stay valid, and the replaced
// implementations are not deleted.
void ResetSimulationHooks() { SimulationHooks() = Defaults(); }
