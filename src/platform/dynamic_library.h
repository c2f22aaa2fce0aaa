#pragma once
// Libraries loaded at run time, only from the program's own folder and only by absolute path, so
// that no search path can slip another library in. A Windows-style module name ("QLOBBY.DLL")
// names the shared library "libqlobby.so" in that folder.
#include <memory>
#include <string>

namespace platform {

struct DynamicLibrary;
using LibraryHandle = DynamicLibrary*;
void free_library(LibraryHandle library);
// A loaded library has one owner; letting go of it unloads the library.
struct LibraryCloser {
  void operator()(LibraryHandle library) const { free_library(library); }
};
using LoadedLibrary = std::unique_ptr<DynamicLibrary, LibraryCloser>;

// The file a module name stands for: the program folder, "lib", the name in lower case without
// its ".dll", and ".so". Empty for a name that is not a plain file name (a folder separator, "..").
std::string program_library_path(const char* module_name);
// Loads the module from the program folder; null when it is missing or does not load (the reason
// is kept in library_error()).
LoadedLibrary load_program_library(const char* module_name);
void* library_symbol(LibraryHandle library, const char* name);
const std::string& library_error();

}  // namespace platform
