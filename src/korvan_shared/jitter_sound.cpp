/*
 * Keeps a plain pointer to the installed sound code; replacing it deletes nothing.
 */
#include "korvan_shared/jitter_sound.h"

namespace {
JITTER_SOUNDS* g_sounds = nullptr;
}

JITTER_SOUNDS* GetJitterSounds() { return g_sounds; }
void SetJitterSounds(JITTER_SOUNDS* sounds) { g_sounds = sounds; }
