/*
 * Keeps the user's key set "custom" and the tables that describe bindable actions. "custom" starts
 * as a copy of "default", then a player's file may replace the keys of chosen actions; the hook
 * and the screens read the result through FindKeyMap at the time of each call. Two script commands
 * fill three static tables, which the KEY_BINDINGS getters read, so the getters have nothing to
 * tell until the scripts have run.
 */
#include "korvan_client/ui/key_bindings.h"

#include <cstring>
#include <unordered_map>

#include "gui/key_map.h"
#include "korvan_client/ui/player_files.h"
#include "korvan_client/ui/userinput.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/tcl_interp.h"

// MovementKeyHook walks this list as well as the registration, so an action added here also has
// its keys claimed while a text box has the keyboard.
const char* const kPolledActions[21] = {
    "AltMoveForward", "AltMoveBackward", "AltTurnRight", "AltTurnLeft", "AltStrafeRight", "AltStrafeLeft",
    "MoveForward",    "MoveBackward",    "TurnRight",    "TurnLeft",    "StrafeRight",    "StrafeLeft",
    "LookUp",         "LookDown",        "ZoomIn",       "ZoomOut",     "Jump",           "NCDown",
    "MouseLook",      "AttackModeToggle", "Zoom",
};

void KV_RegisterPolledActions() {
  for (const char* action : kPolledActions) RegisterPolledKeyAction(action);
}

void KV_EnsureCustomBindings() {
  if (!FindKeyMap("custom")) KEY_BINDINGS::CopySet("default", "custom");
}

void KV_SourceIntoCustom(Tcl_Interp* interp, const char* file, const std::vector<std::string>& actions) {
  if (!file) return;
  // Looked at first: one that is there but cannot be read is told, and no save writes over it.
  const std::string failure = std::string("SCRIPT ") + file + " FAILED: ";
  // The look comes before the other checks, so an unreadable file is told even without an
  // interpreter or "custom".
  const bool readable = KV_LookAtPlayerFile(file, failure.c_str()) == PlayerFileRead::Read;
  KEY_MAP* custom = FindKeyMap("custom");
  if (!interp || !custom || !readable) return;
  KEY_MAP before;
  // Taken before any key is unbound, so a failing script gives back both the keys removed below
  // and whatever it had rebound by then. Other effects of the script in the interpreter stay.
  before.CopyFrom(*custom);
  for (const std::string& action : actions) {
    const KEY_MAP::SLOTS* slots = custom->FindBindingForAction(action.c_str());
    if (!slots) continue;
    // A copy, because Unbind changes the map while the loop is still going through the codes.
    const KEY_MAP::SLOTS codes = *slots;
    for (uint16_t code : codes)
      if (code != 0) custom->Unbind(code);
  }
  if (tcl::EvalFile(interp, file) != TCL_OK) {
    KERNEL_LOG(failure << tcl::GetResult(interp));
    custom->CopyFrom(before);
  }
}

bool MovementKeyHook(uint16_t key_code) {
  KEY_MAP* custom = FindKeyMap("custom");
  if (!custom) return false;
  // Every key bound to the action counts, not only its first: movement is often on two keys.
  for (const char* action : kPolledActions) {
    const KEY_MAP::SLOTS* slots = custom->FindBindingForAction(action);
    if (!slots) continue;
    // The test for 0 keeps an empty slot from matching a key code of 0.
    for (uint16_t code : *slots)
      if (code != 0 && code == key_code) return true;
  }
  return false;
}

uint16_t GameScreenKeptChord(uint16_t code) {
  const uint16_t key = code & 0xFF;
  // A release reaches the screen as its key alone.
  if (code & kKeyRelease) return key == 9 || key == 13 || key == 27 || (key >= '1' && key <= '9') ? key : 0;
  const bool every_modifier = (code & (kKeyToggle | kKeyAny)) != 0;
  // Counting in steps of kKeyShift reaches each combination as long as Shift is the lowest of
  // three neighbouring bits. A plain code passes the test below for its own modifiers alone; a
  // toggle or any binding tries them all, starting with none.
  for (uint16_t modifiers = 0; modifiers <= (kKeyShift | kKeyControl | kKeyAlt); modifiers += kKeyShift) {
    if (!every_modifier && modifiers != (code & (kKeyShift | kKeyControl | kKeyAlt))) continue;
    const uint16_t chord = static_cast<uint16_t>(key | modifiers);
    const int typed = KV_KeyOfPress(chord);
    if (typed == 9 || typed == 13 || typed == 27) return chord;
    // Digits count with no modifier or Control alone: Alt-5 falls through and ends in 0 even if it
    // types a 5.
    if (typed >= '1' && typed <= '9' && (modifiers == 0 || modifiers == kKeyControl)) return chord;
  }
  return 0;
}


void KEY_BINDINGS::CopySet(const char* from, const char* to) {
  KEY_MAP* source = FindKeyMap(from);
  KEY_MAP* target = FindKeyMap(to);
  if (!target) {
    KERNEL_LOG("Missing bindings " << (to ? to : "") << "...Creating it.");
    // Creation comes before the check of the source, so a missing source still leaves a new target
    // behind.
    target = CreateKeyMap(to);
  }
  if (!source) {
    KERNEL_LOG("Missing bindings " << (from ? from : ""));
    return;
  }
  if (target) target->CopyFrom(*source);
}

namespace {

std::map<uint16_t, std::string>& OrderTable() {
  static std::map<uint16_t, std::string> table;
  return table;
}
std::unordered_map<std::string, std::string>& DescriptionTable() {
  static std::unordered_map<std::string, std::string> table;
  return table;
}
std::unordered_map<std::string, std::string>& ExtraTable() {
  static std::unordered_map<std::string, std::string> table;
  return table;
}

// The bound 0xffff matches the table's 16-bit index: entry 65536 would wrap to 0 and replace the
// first name.
int SetCommandOrder(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 2) return TCL_ERROR;
  tcl::ListWords names(interp, argv[1]);
  if (!names.Ok()) return TCL_ERROR;
  // Indexes past this list, from an earlier call, stay.
  for (int i = 0; i < names.Count() && i <= 0xffff; ++i) OrderTable()[static_cast<uint16_t>(i)] = names[i];
  return TCL_OK;
}

int SetCommandDescriptions(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 2) {
    tcl::SetResult(interp, "too few args in set_command_descriptions");
    return TCL_ERROR;
  }
  tcl::ListWords elements(interp, argv[1]);
  if (!elements.Ok()) return TCL_ERROR;
  // Elements are stored as they are read, so an error in the third leaves the first two in the
  // tables. An element of two members leaves an extra text set earlier for that action.
  for (const char* element : elements) {
    tcl::ListWords members(interp, element);
    if (!members.Ok()) return TCL_ERROR;
    if (members.Count() != 2 && members.Count() != 3) {
      tcl::SetResult(interp, "wrong # args for member in set_command_descriptions");
      return TCL_ERROR;
    }
    DescriptionTable()[members[0]] = members[1];
    if (members.Count() == 3) ExtraTable()[members[0]] = members[2];
  }
  return TCL_OK;
}

}  // namespace

std::string KEY_BINDINGS::GetCommandDescription(const char* action) {
  if (!action) return std::string();
  if (std::strcmp(action, "SendBoundMessage") == 0) return "Chat Script";
  // find rather than [], so that asking about an unknown action adds no empty entry.
  auto found = DescriptionTable().find(action);
  return found == DescriptionTable().end() ? std::string() : found->second;
}

std::string KEY_BINDINGS::GetCommandExtra(const char* action) {
  if (!action) return std::string();
  auto found = ExtraTable().find(action);
  return found == ExtraTable().end() ? std::string() : found->second;
}

// The reference is to the live table: a later set_command_order or ClearCommandTables changes what
// the caller sees.
const std::map<uint16_t, std::string>& KEY_BINDINGS::CommandOrder() { return OrderTable(); }

// The script commands add or overwrite but remove nothing, so entries of an earlier run would last
// without this.
void KEY_BINDINGS::ClearCommandTables() {
  OrderTable().clear();
  DescriptionTable().clear();
  ExtraTable().clear();
}

int RegisterCommandDescriptionCommands(Tcl_Interp* interp) {
  tcl::CreateCommand(interp, "set_command_order", &SetCommandOrder);
  tcl::CreateCommand(interp, "set_command_descriptions", &SetCommandDescriptions);
  return 0;
}
