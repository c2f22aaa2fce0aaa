#include "korvan_shared/tcltk.h"

#include <cstdio>
#include <string>
#include <vector>

#include "korvan_shared/script_cipher.h"
#include "platform/files.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/tcl_interp.h"

int DsourceCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return TCL_ERROR;
  const char* name = argv[1];
  KERNEL_LOG("Decrypting ecl file " << name);
  // The whole file, however long it is, on the heap: the script may run dsource again, and each
  // level's frame must stay small for Tcl's own nesting limit to be reached first.
  std::FILE* file = platform::open_file(name, "rb");
  if (!file) {
    KERNEL_LOG("Error opening file encrypted file" << name << ".");
    return TCL_ERROR;
  }
  std::vector<char> script;
  std::vector<char> chunk(65536);
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
    script.insert(script.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  std::fclose(file);
  chunk = {};
  if (script.empty()) {
    KERNEL_LOG("Error reading from file " << name);
    return TCL_ERROR;
  }
  if (!CipherScriptBuffer(script.data(), script.size(), 0)) {
    KERNEL_LOG("Error deciphering file " << name);
    return TCL_ERROR;
  }
  // Run as a zero-terminated text: a zero byte in the deciphered data ends the script.
  script.push_back('\0');
  return tcl::Eval(interp, script.data());
}

namespace {

int DebugLog(Tcl_Interp*, int argc, const char* argv[]) {
  if (argc < 2) return TCL_OK;
  std::string text = argv[1];
  for (int i = 2; i < argc; ++i) (text += ' ') += argv[i];
  KERNEL_LOG(text);
  return TCL_OK;
}

int DebugInclude(Tcl_Interp*, int argc, const char* argv[]) {
  for (int i = 1; i < argc; ++i) KERNEL::IncludeDebugCategory(argv[i]);
  return TCL_OK;
}

int DebugExclude(Tcl_Interp*, int argc, const char* argv[]) {
  for (int i = 1; i < argc; ++i) KERNEL::ExcludeDebugCategory(argv[i]);
  return TCL_OK;
}

}  // namespace

int RegisterDebugCommands(Tcl_Interp* interp) {
  tcl::CreateCommand(interp, "dsource", &DsourceCommand);
  tcl::CreateCommand(interp, "DEBUG::Log", &DebugLog);
  tcl::CreateCommand(interp, "DEBUG::Include", &DebugInclude);
  tcl::CreateCommand(interp, "DEBUG::Exclude", &DebugExclude);
  return 0;
}
