// The prototype and property-set commands take their words from the game's scripts: any words
// define or refuse a prototype or a set. The input's lines are the command's words, passed as
// they are (never parsed as a script); the first byte chooses the command.
#include <tcl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvan_shared/prototype.h"
#include "shared_kernel/tcl_interp.h"

namespace {
Tcl_Interp* g_interp = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tcl::Initialise(*argc > 0 ? (*argv)[0] : nullptr);
  g_interp = tcl::CreateInterp();
  RegisterPrototypeCommands(g_interp);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<Tcl_Obj*> words;
  words.push_back(Tcl_NewStringObj((data[0] & 1) ? "kv_add_property_set" : "kv_add_prototype", -1));
  const char* text = reinterpret_cast<const char*>(data + 1);
  size_t start = 0;
  const size_t length = size - 1;
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '\n') {
      words.push_back(Tcl_NewStringObj(text + start, static_cast<int>(i - start)));
      start = i + 1;
    }
  }
  for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
  Tcl_EvalObjv(g_interp, static_cast<int>(words.size()), words.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
  Tcl_ResetResult(g_interp);
  return 0;
}
