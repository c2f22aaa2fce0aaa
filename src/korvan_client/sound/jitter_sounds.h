#pragma once
// The sounds of playfield objects: each object sounds in five kinds (1 activation and firing,
// 2 continuous presence, 3 explosion, 4 and 5 work loops), each a positional SoundObject kept in
// the object's AudioSoundHolder, loaded through the sound manager from the object's sound numbers
// (255: none) or the fixed numbers of the work loops.
#include "korvan_shared/jitter_sound.h"

class AudioSoundHolder;

class CJitterSounds : public JITTER_SOUNDS {
 public:
  static constexpr uint8_t kNoSound = 255;

  // The one instance, installed for the life of the process by the sound manager's creation.
  static CJitterSounds& Instance();
  static void Install();

  int StartSound(KV_JITTER& object, uint8_t kind, KV_JITTER* source) override;
  void ActivateAudio(KV_JITTER& object) override;
  void StopSound(KV_JITTER& object, uint8_t kind) override;
  void StopAllSounds(KV_JITTER& object) override;
  void UpdateSounds(KV_JITTER& object) override;
  void ClearSounds(KV_JITTER& object) override;
  void DeleteSounds(KV_JITTER& object) override;
  void PlayEffectAt(int effect, const VECTOR4D& position, const VECTOR4D& velocity) override;
  // The firing loop of repeating fire: a playing, active sound goes on; a playing one that is not
  // active is stopped at once; a sound (re)started loops endlessly with the given loop length.
  void LoopSound(KV_JITTER& object, uint8_t kind, KV_JITTER* source, float loopSeconds) override;

  // The object's holder, made on first use.
  static AudioSoundHolder& Holder(KV_JITTER& object);
  // The sound number of a kind for an object: its own numbers for kinds 1 to 3, 38 and 50 for the
  // work loops.
  static int SoundNumber(const KV_JITTER& object, int kind);
};
