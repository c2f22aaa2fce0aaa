/*
 * Turns the chat-text keys of the "custom" map into a script of "bind add custom" lines and
 * sources that script back into the map, so the writer's line format must stay a command the
 * reader can run. A process-wide list, filled from Tcl, answers whether a name is reserved. The
 * console helpers build one command string and evaluate it in the main interpreter.
 */
#include "korvan_client/gameplay/message_bindings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui/key_chord.h"
#include "gui/key_map.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/ui/key_bindings.h"
#include "korvan_datatype/observable.h"
#include "platform/files.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "shared_kernel/tcl_interp.h"

namespace {

// The reserved names and patterns, in the order added; kept to process end.
std::vector<std::string>& ReservedNames() {
  // Allocated once and never deleted, so no destructor runs at exit while other code could still
  // ask for a name.
  static auto* names = new std::vector<std::string>;
  return *names;
}

// Compares the first `length` characters only; `a` must hold at least that many, which both calls
// ensure by taking the length from the entry.
bool EqualNoCase(const std::string& a, const char* b, size_t length) {
  // A shorter `b` can't match, and the loop would read past its end.
  if (std::strlen(b) < length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int AddReservedName(Tcl_Interp* interp, int argc, const char* argv[]) {
  tcl::ResetResult(interp);
  if (argc != 2) return TCL_ERROR;
  ReservedNames().emplace_back(argv[1]);
  return TCL_OK;
}

int IsReservedNameCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
  tcl::ResetResult(interp);
  if (argc != 2) return TCL_ERROR;
  tcl::SetResult(interp, IsReservedName(argv[1]) ? "1" : "0");
  return TCL_OK;
}

constexpr const char* kScriptBindFile = "..\\scriptbind.tcl";

}  // namespace

void WriteScriptBindings() {
  // Made whole, then put in place in one step: a crash never leaves half a file.
  std::string text;
  auto line = [&text](const std::string& words) { text += words + "\r\n"; };
  line("#### These are the User's Message Bindings ####");
  const KEY_MAP* custom = FindKeyMap("custom");
  const KEY_MAP::SLOTS* slots = custom ? custom->FindBindingForAction("SendBoundMessage") : nullptr;
  if (slots) {
    // Code 0 marks an empty slot. With no bound key the file is still replaced, holding just the
    // header, so removed bindings don't return at the next read.
    for (uint16_t code : *slots) {
      const char* text_bound = code ? custom->LookupBoundText(code) : nullptr;
      if (!text_bound) continue;
      const std::string chord = tcl::QuoteWord(FormatKeyChord(code, false));
      line("bind add custom " + chord + " SendBoundMessage " + tcl::QuoteWord(text_bound));
    }
  }
  platform::replace_file(kScriptBindFile, text, 0644);
}

void ReadScriptBindings(Tcl_Interp* interp) {
  // The file holds every key that sends a chat text: the ones the client started with give way.
  KV_SourceIntoCustom(interp, kScriptBindFile, {"SendBoundMessage"});
}

int RegisterReservedNameCommands(Tcl_Interp* interp) {
  tcl::CreateCommand(interp, "add_reserved_name", &AddReservedName);
  tcl::CreateCommand(interp, "is_reserved_name", &IsReservedNameCommand);
  return 0;
}

bool IsReservedName(const char* name) {
  if (!name) return false;
  for (const std::string& entry : ReservedNames()) {
    // The star itself is left out of the comparison: "GM*" compares two characters and matches
    // "gmBob", while a lone "*" compares none and matches every name.
    if (!entry.empty() && entry.back() == '*' && EqualNoCase(entry, name, entry.size() - 1)) return true;
    if (entry.size() == std::strlen(name) && EqualNoCase(entry, name, entry.size())) return true;
  }
  return false;
}

int GuiConsoleCommand(const char* text) {
  if (!interp) return TCL_ERROR;
  // The text goes in unquoted so that Tcl splits it into words; a caller must quote an argument
  // that has to stay whole, as GuiConsoleMute does with the name.
  const std::string command = std::string("cc gui ") + (text ? text : "");
  return tcl::RecordAndEval(interp, command.c_str());
}

int GuiConsoleMute(bool add, const char* name) {
  const std::string text = std::string("client ") + (add ? "add " : "remove ") + "mute " + tcl::QuoteWord(name);
  return GuiConsoleCommand(text.c_str());
}

GamePlayState* GetGamePlayState() {
  // The registry's own reference keeps the state for the whole run; the look-up's goes now.
  return dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
}
