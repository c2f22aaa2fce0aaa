// Archives come with the game's data and may be damaged or made up: loading any file as
// "varnel0.vrn" and reading from it must stay inside the file and its buffers.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared_kernel/varnel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The archives are read from the working directory: a folder of the target's own.
  char folder[] = "/tmp/korvan_fuzz_varnel_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen("varnel0.vrn", "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  Varnel varnel(true);
  if (!varnel.IsOn()) return 0;
  // Names an archive may hold: plain, in folders, the forms NormalisePath folds together.
  for (const char* name : {"a", "a.txt", "art\\loading.bmp", "./art/loading.bmp", "clientconfig.ecl", "x"}) {
    (void)varnel.FileExist(name);
    int length = -1;
    if (char* bytes = varnel.ReadFile(name, &length)) std::free(bytes);
  }
  return 0;
}
