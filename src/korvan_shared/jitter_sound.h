#pragma once
// The sounds of playfield objects. A KV_JITTER sounds in five kinds (1 activation, 2 continuous, 3
// explosion, 4 and 5 work loops), each a positional sound kept in the object's sound holder. The
// sound code of the host implements JITTER_SOUNDS and installs it; until it does, every object is
// silent and plays no effects.
#include <cstdint>

#include "shared_kernel/vector4d.h"

class KV_JITTER;

class JITTER_SOUNDS {
 public:
  virtual ~JITTER_SOUNDS() = default;

  // Starts the object's sound of a kind, taken from the source object when one is given.
  virtual int StartSound(KV_JITTER& object, uint8_t kind, KV_JITTER* source) = 0;
  // Starts the object's continuous sound (kind 2) when it has one: the sound it holds, or one
  // loaded for its continuous number; placed and started at once, looping endlessly.
  virtual void ActivateAudio(KV_JITTER& object) = 0;
  virtual void StopSound(KV_JITTER& object, uint8_t kind) = 0;
  virtual void StopAllSounds(KV_JITTER& object) = 0;
  // Moves the object's sounds to its position.
  virtual void UpdateSounds(KV_JITTER& object) = 0;
  // Stops and deletes the object's sounds of the kinds 3, 1, 2 and 4 (the holder's Clear); a
  // kind-5 work loop goes on.
  virtual void ClearSounds(KV_JITTER& object) = 0;
  // Deletes every sound of the object and its holder: the object is going.
  virtual void DeleteSounds(KV_JITTER& object) { ClearSounds(object); }
  // The firing sound of repeating fire: a sound of the kind that plays and is active is left
  // alone, one that plays but is not active is restarted, none is started (from the source); a
  // (re)started sound loops endlessly with the loop length in seconds. Without its own rule the
  // sound code starts the sound.
  virtual void LoopSound(KV_JITTER& object, uint8_t kind, KV_JITTER* source, float /*loopSeconds*/) {
    StartSound(object, kind, source);
  }
  // Plays a sound effect once at a place.
  virtual void PlayEffectAt(int effect, const VECTOR4D& position, const VECTOR4D& velocity) = 0;
};

// The installed sound code, or null.
JITTER_SOUNDS* GetJitterSounds();
void SetJitterSounds(JITTER_SOUNDS* sounds);
