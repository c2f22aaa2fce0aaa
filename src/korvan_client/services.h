#pragma once
// Services of the client that the shell starts and stops: the sound system, the lobby's game and
// the pooled HTTP connections of the page loader. The sound manager is started with
// CreateGlobalSoundManager and stopped with CSoundManager::ShutdownSoundSystem.
#include "korvan_client/sound_manager.h"

// Joins the lobby's game at start-up and leaves it at the end; without the lobby library both
// are the ordinary "no lobby" case.
void KV_JoinLobbyGame();
void KV_LeaveLobbyGame();

namespace CStreamHTTPConnection {
// Fails every pending page request and deletes the pooled connections.
void Shutdown();
}
