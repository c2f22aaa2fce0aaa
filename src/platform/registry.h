#pragma once
// The registry: string and 32-bit values under key paths ("Software\Halvorn\Korvan") of two
// roots, kept in one text file, "registry", in the folder of the client's settings:
// $KORVAN_HOME, else $XDG_CONFIG_HOME/korvan, else ~/.config/korvan. The file is read once and
// kept in memory; every change of a value rewrites it atomically (a temporary file, flushed to
// disk, renamed over the old one), so a crash never loses or corrupts it, and setting a value to
// what it already holds writes nothing. A file that is there but cannot be read (a folder in its
// place, a file the client may not open) is never written over: the values read as missing, no
// change is kept, and the player is told once. Key paths and value names are matched without regard to
// case.
#include <cstdint>
#include <string>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

// The folder of the client's settings (created on first write).
std::string settings_folder();
std::string registry_file_path();

// A string value; false when the key or value is missing or holds a number.
bool registry_get_string(RegistryRoot root, const char* key, const char* name, std::string& out);
// A 32-bit value; false when the key or value is missing or holds a string.
bool registry_get_dword(RegistryRoot root, const char* key, const char* name, uint32_t& out);
// Set a value, creating its key; false when the file cannot be written.
bool registry_set_string(RegistryRoot root, const char* key, const char* name, const std::string& value);
bool registry_set_dword(RegistryRoot root, const char* key, const char* name, uint32_t value);
// Removes a value; true when it existed and the file was written.
bool registry_delete_value(RegistryRoot root, const char* key, const char* name);

// Where the one-line reports of a settings file that cannot be read or written go (once each per
// run); without a reporter, to standard error after "korvan: ". Answers the reporter it replaces.
using RegistryReporter = void (*)(const std::string& text);
RegistryReporter set_registry_reporter(RegistryReporter reporter);

}  // namespace platform
