/*
 * Starts, moves and stops the positional sounds of playfield objects. StartSound and ActivateAudio
 * fill an object's holder, loading a sound only when the slot for its kind is empty or a source
 * object is named. UpdateSounds then has to run repeatedly, because it passes on the object's
 * movement and StartSound begins at volume zero. The holder hangs on the object itself, so
 * DeleteSounds must be called to free it.
 */
#include "korvan_client/sound/jitter_sounds.h"

#include "korvan_client/simulation/simulation.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/sound/sound_object.h"
#include "korvan_shared/jitter.h"
#include "shared_kernel/kernel.h"

namespace {

SoundObject* Load(int number) {
  // Null covers three cases: no manager yet, no sound number, or a failed load.
  return GlobalSoundManager && number != CJitterSounds::kNoSound ? GlobalSoundManager->LoadEffect(number) : nullptr;
}

void Place(SoundObject* sound, const KV_JITTER& object) { sound->SetParameters(object.position, object.worldVelocity); }

}  // namespace

CJitterSounds& CJitterSounds::Instance() {
  static CJitterSounds instance;
  return instance;
}

void CJitterSounds::Install() { SetJitterSounds(&Instance()); }

AudioSoundHolder& CJitterSounds::Holder(KV_JITTER& object) {
  if (!object.sounds) object.sounds = new AudioSoundHolder;
  return *object.sounds;
}

int CJitterSounds::SoundNumber(const KV_JITTER& object, int kind) {
  switch (kind) {
    case 1:
    case 2:
    case 3:
      // Kinds 1 to 3 map to indexes 0 to 2, so kind 2 reads soundIds[1], the same entry that
      // ActivateAudio uses.
      return object.soundIds[kind - 1];
    case 4:
      return 38;
    case 5:
      return 50;
    default:
      return kNoSound;
  }
}

int CJitterSounds::StartSound(KV_JITTER& object, uint8_t kind, KV_JITTER* source) {
  AudioSoundHolder& holder = Holder(object);
  SoundObject* sound = nullptr;
  if (source) {
    // The source's own sound of the kind moves over to this object; otherwise a new one is
    // loaded from the source's number. This object's old sound of the kind goes.
    int number = SoundNumber(*source, kind);
    AudioSoundHolder* own = source->sounds;
    sound = own ? own->GetSoundByType(kind) : nullptr;
    // The source's slot is emptied before the sound is stored here, so that two holders never
    // share one sound.
    if (sound) own->SetSound(kind, nullptr);
    else sound = Load(number);
    SoundObject* old = holder.GetSoundByType(kind);
    // The comparison keeps a sound that is already in this slot from being deleted just before it
    // is stored again.
    if (old && old != sound) {
      old->Stop();
      old->ReleaseSample();
      delete old;
    }
    holder.SetSound(kind, sound);
    if (!sound) {
      if (number != kNoSound) KERNEL_LOG("AUDIO Jitter::StartSound failed, NULL sound created.");
      return 0;
    }
  } else {
    sound = holder.GetSoundByType(kind);
    if (!sound) {
      // Without a source, a sound loaded earlier is started again, and the object's own number
      // matters only the first time.
      const int number = SoundNumber(object, kind);
      sound = Load(number);
      holder.SetSound(kind, sound);
      if (!sound) {
        if (number != kNoSound) KERNEL_LOG("AUDIO Jitter::StartSound failed, NULL sound created.");
        return 0;
      }
    }
  }
  Place(sound, object);
  if (object.GetRadius() > 0.0f) sound->SetDistanceOffset(object.GetRadius());
  // Kinds 2, 4 and 5 loop endlessly (count 0), while activation and explosion play once.
  sound->SetLoopCount(kind == 2 || kind == 4 || kind == 5 ? 0 : 1);
  sound->SetRange(kind == 1 ? 16.0f : kind == 3 ? 4.0f : 1.0f);
  sound->SetVolume(0.0f);  // the positional update raises it
  sound->Start(kind == 1 || kind == 3);
  return 0;
}

void CJitterSounds::LoopSound(KV_JITTER& object, uint8_t kind, KV_JITTER* source, float loopSeconds) {
  SoundObject* sound = object.sounds ? object.sounds->GetSoundByType(kind) : nullptr;
  if (sound && sound->IsPlaying()) {
    // A loop in progress is left untouched, so the source and the loop length passed with this
    // call have no effect on it.
    if (sound->IsActive()) return;
    sound->StopNow();
  } else {
    // StartSound sets position, range and volume, but for kind 1 it also sets a loop count of 1,
    // so the loop settings below must come after it.
    StartSound(object, kind, source);
    sound = object.sounds ? object.sounds->GetSoundByType(kind) : nullptr;
    if (!sound) return;
  }
  sound->SetLoopCount(0);
  sound->SetLoopLength(loopSeconds);
  sound->Start(true);
}

void CJitterSounds::ActivateAudio(KV_JITTER& object) {
  const int number = object.soundIds[1];
  // Leaving before Holder is called spares silent objects an empty holder.
  if (number == kNoSound) return;
  AudioSoundHolder& holder = Holder(object);
  SoundObject* sound = holder.GetSoundByType(2);
  if (!sound) {
    sound = Load(number);
    holder.SetSound(2, sound);
    if (!sound) {
      KERNEL_LOG("AUDIO Jitter::ActivateAudio continuous sound failed to load.");
      return;
    }
  }
  Place(sound, object);
  sound->Start(true);
  sound->SetLoopCount(0);
}

void CJitterSounds::StopSound(KV_JITTER& object, uint8_t kind) {
  if (!object.sounds || kind == 3) return;  // an explosion is left to finish
  // Kinds outside 1 to 5 are ignored and never reach the holder.
  SoundObject* sound = kind >= 1 && kind <= 5 ? object.sounds->GetSoundByType(kind) : nullptr;
  if (!sound) return;
  sound->Stop();
  if (kind == 5) {
    // The work is over: the continuous sound comes back.
    if (SoundObject* continuous = object.sounds->GetSoundByType(2)) continuous->Start(true);
  }
}

void CJitterSounds::StopAllSounds(KV_JITTER& object) {
  if (!object.sounds) return;
  if (SoundObject* continuous = object.sounds->GetSoundByType(2)) {
    continuous->Stop();
    continuous->SetVolume(0.0f);
  }
  // Unlike StopSound, this also stops explosions, and stopping kind 5 does not bring the
  // continuous sound back.
  for (int kind : {4, 5, 1, 3})
    if (SoundObject* sound = object.sounds->GetSoundByType(kind)) sound->Stop();
}

void CJitterSounds::UpdateSounds(KV_JITTER& object) {
  if (!object.sounds || !SIMULATION::IsInWorld()) return;
  for (int kind : {2, 3, 1, 5, 4}) {
    if (SoundObject* sound = object.sounds->GetSoundByType(kind)) {
      // The position goes in first so that the update works with where the object is now.
      Place(sound, object);
      sound->Update(0);
    }
  }
}

void CJitterSounds::ClearSounds(KV_JITTER& object) {
  // The holder itself stays with the object and can be filled again.
  if (object.sounds) object.sounds->Clear();
}

void CJitterSounds::DeleteSounds(KV_JITTER& object) {
  delete object.sounds;
  // The null pointer lets Holder make a new holder later and turns a second delete into a no-op.
  object.sounds = nullptr;
}

void CJitterSounds::PlayEffectAt(int effect, const VECTOR4D& position, const VECTOR4D&) {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffectAt(effect, position);
}
