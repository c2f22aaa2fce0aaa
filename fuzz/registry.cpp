// The registry file is the user's and may be edited or damaged: any file is read (values found or
// not), and a value written afterwards leaves a file that reads back with it.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/korvan_fuzz_registry_XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  setenv("KORVAN_HOME", folder, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = platform::registry_file_path();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  using platform::RegistryRoot;
  const char* keys[] = {"Software\\Halvorn\\Korvan", "software\\halvorn\\korvan\\", "", "\\", "A\\B"};
  const char* names[] = {"Path", "Version", "", "x"};
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    for (const char* key : keys) {
      for (const char* name : names) {
        std::string text;
        uint32_t number;
        (void)platform::registry_get_string(root, key, name, text);
        (void)platform::registry_get_dword(root, key, name, number);
      }
    }
  }
  // Writing rewrites the whole file (and flushes it): only now and then.
  if (size > 0 && data[0] == 'W') {
    if (platform::registry_set_string(RegistryRoot::CurrentUser, "Software\\Halvorn\\Korvan", "Fuzz", "v\n\"x")) {
      std::string back;
      if (!platform::registry_get_string(RegistryRoot::CurrentUser, "Software\\Halvorn\\Korvan", "Fuzz", back) ||
          back != "v\n\"x")
        std::abort();
    }
  }
  return 0;
}
