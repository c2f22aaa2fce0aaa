/*
 * Maps a module name to one file in the program's folder, loads it with dlopen, and wraps the
 * handle in an owner that closes it; load outcomes share one error string.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include "platform/files.h"

namespace platform {

struct DynamicLibrary {
  void* handle;
};

namespace {
std::string g_error;
}

std::string program_library_path(const char* module_name) {
  if (!module_name || !*module_name) return std::string();
  std::string name = module_name;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." || name == "..")
    return std::string();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Runs after lower-casing, so ".DLL" matches too; a bare ".dll" keeps its name.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
  return program_folder() + "/lib" + name + ".so";
}

LoadedLibrary load_program_library(const char* module_name) {
  std::string path = program_library_path(module_name);
  if (path.empty()) {
    g_error = "not a module name";
    return nullptr;
  }
  // RTLD_NOW makes unresolved functions fail here rather than at their first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Read once, since dlerror clears its message when read.
    const char* e = dlerror();
    g_error = e ? e : path + ": cannot load";
    return nullptr;
  }
  g_error.clear();
  return LoadedLibrary(new DynamicLibrary{handle});
}

// Pointers returned here dangle once the library is unloaded.
void* library_symbol(LibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library->handle, name);
}

void free_library(LibraryHandle library) {
  if (!library) return;
  dlclose(library->handle);
  delete library;
}

const std::string& library_error() { return g_error; }

}  // namespace platform
