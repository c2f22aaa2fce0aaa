// Enciphered scripts and dsource: any file named by dsource is deciphered and run, or refused,
// without leaving its buffers, and a script that runs dsource on itself stops at Tcl's nesting
// limit. The first byte chooses: bit 0 set runs the rest as it stands (deciphered as a stored
// file would be); clear enciphers it first, so that the rest is the script that runs. Commands
// that reach outside the process are taken away.
#include <tcl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "korvan_shared/script_cipher.h"
#include "korvan_shared/tcltk.h"
#include "shared_kernel/tcl_interp.h"

namespace {
Tcl_Interp* g_interp = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  char folder[] = "/tmp/korvan_fuzz_script_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  tcl::Initialise(*argc > 0 ? (*argv)[0] : nullptr);
  g_interp = tcl::CreateInterp();
  RegisterDebugCommands(g_interp);
  tcl::Eval(g_interp,
            "foreach c {exec exit open file cd socket load source glob pwd interp package vwait after update "
            "fconfigure fcopy close gets puts read seek tell flush eof chan encoding zlib unload} "
            "{catch {rename $c {}}}");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<char> bytes(data + 1, data + size);
  if ((data[0] & 1) == 0 && !bytes.empty() && !CipherScriptBuffer(bytes.data(), bytes.size(), 1)) return 0;
  std::FILE* file = std::fopen("x.ecl", "wb");
  if (!file) return 0;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  tcl::Eval(g_interp, "dsource x.ecl");
  return 0;
}
