// The player's key and message files (../keysuser.tcl and ../scriptbind.tcl, which he may edit by
// hand), read by the client's readers into its key set "custom" with the main interpreter's
// commands: any bytes are read without fault; every key they bind is named (as the key file writes
// it, escaped for Tcl) in printable ASCII and read back, through the interpreter, as that key; and
// the message file the client writes from what it read holds printable ASCII alone, reads back as
// the same keys and chat texts, and is written again byte for byte. The first byte of the input
// chooses the file (bit 0 set: the message file), the rest is the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/key_chord.h"
#include "gui/key_map.h"
#include "korvan_client/app/main_commands.h"
#include "korvan_client/gameplay/key_actions.h"
#include "korvan_client/options/key_binding_sets.h"
#include "korvan_client/ui/key_bindings.h"
#include "shared_kernel/tcl_interp.h"

namespace {

// The commands of an interpreter, as a set of names.
std::set<std::string> Commands(Tcl_Interp* interp) {
  std::set<std::string> names;
  if (tcl::Eval(interp, "info commands") != TCL_OK) return names;
  const tcl::ListWords words(nullptr, tcl::GetResult(interp));
  for (const char* word : words) names.insert(word);
  return names;
}

void WriteFile(const char* path, const std::string& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) std::abort();
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) std::abort();
}

std::string ReadFile(const char* path) {
  std::string bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) std::abort();
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

bool PrintableLines(const std::string& bytes) {
  for (const char c : bytes)
    if (!((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n')) return false;
  return true;
}

// Every binding of the set: its code, action and bound text (empty for none).
std::vector<std::pair<uint16_t, std::string>> Bindings(const KEY_MAP& map) {
  std::vector<std::pair<uint16_t, std::string>> all;
  for (int key = 0; key < 256; ++key)
    for (const auto& binding : map.BindingsOfKey(static_cast<uint16_t>(key))) all.push_back(binding);
  return all;
}

// The chat texts of the message bindings, in the order the file is written.
std::vector<std::pair<uint16_t, std::string>> MessageBindings(const KEY_MAP& map) {
  std::vector<std::pair<uint16_t, std::string>> texts;
  if (const KEY_MAP::SLOTS* slots = map.FindBindingForAction("SendBoundMessage"))
    for (uint16_t code : *slots)
      if (const char* text = code ? map.LookupBoundText(code) : nullptr) texts.emplace_back(code, text);
  return texts;
}

void FreshCustom() {
  DeleteKeyMap("custom");
  CreateKeyMap("custom");
}

// The main interpreter's commands, less those the key files hold no use for (they would reach the
// game or the network), and less Tcl's own that reach outside the process (the files are read with
// "source", which stays). A file's loop ends at a limit of commands, a source of itself at Tcl's
// nesting limit. The key sets a file's "bind" names are noted, to be deleted after it.
Tcl_Interp* ReaderInterp() {
  static const std::set<std::string> tcl_commands = [] {
    Tcl_Interp* plain = tcl::CreateInterp();
    const std::set<std::string> names = Commands(plain);
    tcl::DeleteInterp(plain);
    return names;
  }();
  Tcl_Interp* interp = tcl::CreateInterp();
  KV_RegisterMainCommands(interp);
  for (const std::string& command : Commands(interp))
    if (!tcl_commands.count(command) && command != "bind" && command != "inverse_mouse" &&
        command != "mouse_sensitivity")
      tcl::Eval(interp, ("rename " + tcl::QuoteWord(command.c_str()) + " {}").c_str());
  tcl::Eval(interp,
            "foreach c {exec exit open file cd socket load glob pwd interp package vwait after update "
            "fconfigure fcopy close gets puts read seek tell flush eof chan encoding zlib unload} "
            "{catch {rename $c {}}}\n"
            "proc ::fuzz_note_set {command op} { lappend ::fuzz_sets [lindex $command 2] }\n"
            "trace add execution bind enter ::fuzz_note_set");
  Tcl_LimitSetCommands(interp, 20000);
  Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);
  return interp;
}

// Reads the file of the kind into a fresh "custom" with a fresh interpreter; false when a limit of
// the interpreter ended the reading (nothing to compare then).
bool ReadInto(bool messages) {
  FreshCustom();
  Tcl_Interp* interp = ReaderInterp();
  if (messages) ReadScriptBindings(interp);
  else KV_ReadUserKeyBindings(interp);
  const bool limited = Tcl_LimitExceeded(interp);
  // The sets the file named, other than "custom", go.
  Tcl_LimitTypeReset(interp, TCL_LIMIT_COMMANDS);
  if (const char* sets = Tcl_GetVar(interp, "::fuzz_sets", TCL_GLOBAL_ONLY)) {
    const tcl::ListWords names(nullptr, sets);
    for (const char* name : names)
      if (std::string(name) != "custom") DeleteKeyMap(tcl::WordBytes(name).c_str());
  }
  tcl::DeleteInterp(interp);
  return !limited;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  char folder[] = "/tmp/korvan_fuzz_key_files_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0 || mkdir("game", 0700) != 0 || chdir("game") != 0) std::abort();
  tcl::Initialise(*argc > 0 ? (*argv)[0] : nullptr);
  RegisterKeyActions();
  KV_RegisterPolledActions();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const bool messages = (data[0] & 1) != 0;
  WriteFile(messages ? "../scriptbind.tcl" : "../keysuser.tcl",
            std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!ReadInto(messages)) return 0;

  // Every key bound is a key, named in printable ASCII, and read back from its name.
  const KEY_MAP* custom = FindKeyMap("custom");
  if (!custom) return 0;  // the file deleted the set
  Tcl_Interp* words = tcl::CreateInterp();
  for (const auto& [code, action] : Bindings(*custom)) {
    if (code == 0) std::abort();
    const std::string name = FormatKeyChord(code, true);
    if (!PrintableLines(name) || tcl::Eval(words, ("return -level 0 " + name).c_str()) != TCL_OK ||
        ParseKeyChord(tcl::WordBytes(tcl::GetResult(words)).c_str()) != code)
      std::abort();
  }
  tcl::DeleteInterp(words);

  // The message file written from what was read: printable ASCII, the same keys and texts read
  // back, the same bytes written again.
  const std::vector<std::pair<uint16_t, std::string>> texts = MessageBindings(*custom);
  WriteScriptBindings();
  const std::string written = ReadFile("../scriptbind.tcl");
  if (!PrintableLines(written) || !ReadInto(true)) std::abort();
  custom = FindKeyMap("custom");
  if (!custom || MessageBindings(*custom) != texts) std::abort();
  WriteScriptBindings();
  if (ReadFile("../scriptbind.tcl") != written) std::abort();
  return 0;
}
