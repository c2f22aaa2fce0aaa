#include "korvan_client/services.h"

#include "platform/dynamic_library.h"
#include "shared_kernel/kernel.h"

namespace {
platform::LibraryHandle g_lobby = nullptr;
}

bool CreateGlobalSoundManager() {
  // No sound system is built into the client yet.
  return false;
}

void CSoundManager::ShutdownSoundSystem() {}

void KV_JoinLobbyGame() {
  KERNEL_LOG("Quellon: Initializing the lobby library.");
  if (!g_lobby) g_lobby = platform::load_program_library("QLOBBY.DLL");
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
