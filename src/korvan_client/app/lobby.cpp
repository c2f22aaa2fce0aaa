/*
 * Joins a lobby game through a library bound at run time, and leaves it again at the end. Joining
 * loads the library, fills the game record, joins under the number and name found there, and
 * writes the lobby address back into the record. Leaving reads the number from that same record,
 * so the record has to survive between the two calls. The library handle, its function table and
 * the load count are shared by all of these functions and must change together.
 */
#include "korvan_client/app/lobby.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr const char* kLibraryName = "QLOBBY.DLL";

// The entry points the client calls; each stays empty when the library lacks it.
struct LOBBY_FUNCTIONS {
  int16_t (*init)() = nullptr;
  int16_t (*load_game_def)(void* record, int size) = nullptr;
  int16_t (*join_game)(int16_t game, const char* name) = nullptr;
  void (*get_error_text)(int16_t code, char* text, int size) = nullptr;
  uint32_t (*get_lobby_addr)(int16_t game) = nullptr;
  void (*leave_game)(int16_t game) = nullptr;
  void (*destroy)() = nullptr;
};

platform::LoadedLibrary g_library;  // its one owner: letting go unloads it
int g_load_count = 0;
bool g_debug_warnings = false;
LOBBY_FUNCTIONS g_functions;
uint8_t g_game_def[kGameDefSize] = {};

void Warn(const std::string& text) {
  if (g_debug_warnings) platform::show_message_box(nullptr, text.c_str(), "Warning");
}

template <typename FUNCTION>
void GetLobbyFunction(platform::LibraryHandle library, const char* name, FUNCTION& function) {
  function = reinterpret_cast<FUNCTION>(platform::library_symbol(library, name));
  if (!function) Warn(std::string("Unable to load function ") + name + " from " + kLibraryName);
}

void BindLobbyLibrary(platform::LibraryHandle library) {
  g_functions = LOBBY_FUNCTIONS{};
  GetLobbyFunction(library, "QLobbyInit", g_functions.init);
  GetLobbyFunction(library, "QLLoadGameDef", g_functions.load_game_def);
  GetLobbyFunction(library, "QLJoinGame", g_functions.join_game);
  GetLobbyFunction(library, "QLGetErrorText", g_functions.get_error_text);
  GetLobbyFunction(library, "QLGetLobbyAddr", g_functions.get_lobby_addr);
  GetLobbyFunction(library, "QLLeaveGame", g_functions.leave_game);
  GetLobbyFunction(library, "QLobbyDestroy", g_functions.destroy);
}

int16_t GameNumber() {
  int16_t number = 0;
  // Copied byte by byte because the record is a plain byte array, which should not be read through
  // a pointer to another type.
  std::memcpy(&number, g_game_def + kGameDefNumber, sizeof number);
  return number;
}

}  // namespace

int16_t LoadLobbyLibrary() {
  if (g_library) {
    ++g_load_count;
    return 0;
  }
  // Read before the load, so that a failure of the load itself can already raise a warning box.
  std::string debug;
  if (platform::registry_get_string(platform::RegistryRoot::LocalMachine, "Software\\Halvorn\\Quellon\\MAIN",
                                    "DEBUGDYNDLL", debug) &&
      std::atoi(debug.c_str()) > 0)
    g_debug_warnings = true;
  g_library = platform::load_program_library(kLibraryName);
  if (!g_library) {
    Warn(std::string("Unable to load ") + kLibraryName);
    return -4;
  }
  BindLobbyLibrary(g_library.get());
  const int16_t code = g_functions.init ? g_functions.init() : int16_t{-7};
  // The load counts even when initialisation reports an error. The library then stays held until a
  // matching release.
  ++g_load_count;
  return code;
}

void ResetLobbyDebugWarnings() { g_debug_warnings = false; }

// Two loads need two releases: the first lowers the count from 2 to 1, the second finds 1, shuts
// the library down and unloads it.
int16_t ReleaseLobbyLibrary() {
  if (!g_library) return -5;
  if (g_load_count == 1) {
    // Must come before the unload, since this pointer leads into the library's own code. The table
    // is emptied afterwards so that no pointer into unloaded code remains.
    if (g_functions.destroy) g_functions.destroy();
    g_library.reset();
    g_functions = LOBBY_FUNCTIONS{};
  }
  if (g_load_count > 0) --g_load_count;
  return 0;
}

int LobbyLoadCount() { return g_library ? g_load_count : 0; }

const uint8_t* LobbyGameDef() { return g_game_def; }

// When initialisation or the join fails, the library stays loaded and KV_LeaveLobbyGame lets it
// go; a failed game record releases it here at once.
void KV_JoinLobbyGame() {
  KERNEL_LOG("Quellon: Initializing the lobby library.");
  if (LoadLobbyLibrary() != 0) {
    KERNEL_LOG("Quellon: QLobbyInit failed. Aborting joining the game.");
    return;
  }
  std::memset(g_game_def, 0, sizeof g_game_def);
  if (!g_functions.load_game_def || g_functions.load_game_def(g_game_def, kGameDefSize) != 0) {
    KERNEL_LOG("Quellon: GAMEDEF didn't load properly.  Bailing.\n");
    ReleaseLobbyLibrary();
    return;
  }
  g_game_def[kGameDefSize - 1] = 0;  // the name is read as text: it ends inside the record
  const char* name = reinterpret_cast<const char*>(g_game_def + kGameDefName);
  const int16_t game = GameNumber();
  KERNEL_LOG("Quellon: GAMEDEF says our name is " << name);
  KERNEL_LOG("Quellon: Joining game " << game << " as " << name);
  const int16_t code = g_functions.join_game ? g_functions.join_game(game, name) : int16_t{-7};
  if (code != 0) {
    char text[256] = {};
    if (g_functions.get_error_text) g_functions.get_error_text(code, text, 255);
    // The library is told of 255 bytes, and the last of the 256 is forced to zero, so the text
    // ends even if the library filled its whole share.
    text[255] = 0;
    KERNEL_LOG("Quellon: ERROR joining game: " << text);
    return;
  }
  const uint32_t address = g_functions.get_lobby_addr ? g_functions.get_lobby_addr(game) : 0;
  std::memcpy(g_game_def + kGameDefAddress, &address, sizeof address);
}

// Leaving comes before the release, which may unload the function called here. Without a loaded
// library both steps do nothing.
void KV_LeaveLobbyGame() {
  if (g_library && g_functions.leave_game) g_functions.leave_game(GameNumber());
  ReleaseLobbyLibrary();
}
