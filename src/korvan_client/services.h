#pragma once
// Services of the client that the shell starts and stops: the sound system, the lobby's game and
// the pooled HTTP connections of the page loader. The sound manager is started with
// CreateGlobalSoundManager and stopped with CSoundManager::ShutdownSoundSystem.
#include "htmlengine/asset_request.h"
#include "korvan_client/lobby.h"
#include "korvan_client/sound_manager.h"
