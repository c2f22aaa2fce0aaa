#include "korvan_client/services.h"

#include <cstdlib>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "shared_kernel/kernel.h"

namespace {
platform::LibraryHandle g_lobby = nullptr;
}

void KV_JoinLobbyGame() {
  KERNEL_LOG("Quellon: Initializing the lobby library.");
  if (!g_lobby) {
    // The registry value DEBUGDYNDLL above 0 turns on warning boxes for a missing library.
    std::string debug;
    bool warn = platform::registry_get_string(platform::RegistryRoot::LocalMachine, "Software\\Halvorn\\Quellon\\MAIN",
                                              "DEBUGDYNDLL", debug) &&
                std::atoi(debug.c_str()) > 0;
    g_lobby = platform::load_program_library("QLOBBY.DLL");
    if (!g_lobby && warn) platform::show_message_box(nullptr, "Unable to load QLOBBY.DLL", "Warning");
  }
  using InitFunction = short (*)();
  auto init = g_lobby ? reinterpret_cast<InitFunction>(platform::library_symbol(g_lobby, "QLobbyInit")) : nullptr;
  short code = !g_lobby ? -4 : init ? init() : -7;
  if (code != 0) {
    KERNEL_LOG("Quellon: QLobbyInit failed. Aborting joining the game.");
    return;
  }
}

void KV_LeaveLobbyGame() {
  if (!g_lobby) return;
  using DestroyFunction = void (*)();
  if (auto destroy = reinterpret_cast<DestroyFunction>(platform::library_symbol(g_lobby, "QLobbyDestroy"))) destroy();
  platform::free_library(g_lobby);
  g_lobby = nullptr;
}

void CStreamHTTPConnection::Shutdown() {}
