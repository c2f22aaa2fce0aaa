/*
 * Keeps a game object's sounds in five slots indexed by type less one, and holds the single shared
 * pointer through which the game model reaches its sound source.
 */
#include "korvan_shared/audio_sound_holder.h"

#include "shared_kernel/kernel.h"

namespace {
KV_SOUND_SOURCE* g_source = nullptr;
}

KV_SOUND_SOURCE* KV_GetSoundSource() { return g_source; }
void KV_SetSoundSource(KV_SOUND_SOURCE* source) { g_source = source; }

AudioSoundHolder::~AudioSoundHolder() {
  for (int type : {3, 1, 2, 4, 5}) {
    delete sounds_[type - 1];
    sounds_[type - 1] = nullptr;
  }
}

void AudioSoundHolder::SetSound(int type, KV_SOUND* sound) {
  if (type < 1 || type > 5) {
    KERNEL_LOG("AUDIO AudioSoundHolder SetSound: Invalid Type " << type);
    return;
  }
  sounds_[type - 1] = sound;
}

KV_SOUND* AudioSoundHolder::GetSoundByType(int type) {
  if (type < 1 || type > 5) {
    KERNEL_LOG("AUDIO AudioSoundHolder GetSoundByType: Invalid Type " << type);
    return nullptr;
  }
  return sounds_[type - 1];
}

void AudioSoundHolder::Clear() {
  for (int type : {3, 1, 2, 4}) {
    if (KV_SOUND* sound = sounds_[type - 1]) {
      sound->Stop();
      delete sound;
      // The slot is emptied so that neither the destructor nor another Clear deletes the same
      // sound again.
      sounds_[type - 1] = nullptr;
    }
  }
}
