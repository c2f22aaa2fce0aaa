#pragma once
// The sounds a game object makes at its place in the world, as the game model drives them. The
// client's positional sound (SoundObject) implements KV_SOUND over the sound output, and the
// client's sound manager is the KV_SOUND_SOURCE that loads them; the game model reaches both only
// through these interfaces.
#include <cstdint>

#include "shared_kernel/vector4d.h"

class KV_SOUND {
 public:
  virtual ~KV_SOUND() = default;

  // Where the sound is and how it moves, in world axes.
  virtual void SetParameters(VECTOR4D position, VECTOR4D velocity) = 0;
  // Starts (or restarts) the sound; with update_position the volume, pan and rate are worked out
  // from the listener first.
  virtual void Start(bool update_position) = 0;
  // The per-frame step.
  virtual void Update(intptr_t unused) = 0;
  // A looping sound ends at once, a one-shot plays to its end.
  virtual void Stop() = 0;
  // Ends the sound at once.
  virtual void StopNow() = 0;
  // Lets the sound play to its end and lets go of its output.
  virtual void ReleaseSample() = 0;
  // Plays n times (0 without end; a negative n is 1).
  virtual void SetLoopCount(int n) = 0;
  // 0 to 127.
  virtual void SetVolume(float volume) = 0;
  // The audible distance scale; a range that is not positive is 1.
  virtual void SetRange(float range) = 0;
  // A length taken (times 0.6) off the distance before attenuation: the object's size.
  virtual void SetDistanceOffset(double offset) = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsActive() = 0;
};

// Up to five sounds of one game object, one per sound type 1 to 5; the holder owns them.
class AudioSoundHolder {
 public:
  AudioSoundHolder() = default;
  // Destroys the sounds of the types 3, 1, 2, 4 and 5, in that order.
  ~AudioSoundHolder();
  AudioSoundHolder(const AudioSoundHolder&) = delete;
  AudioSoundHolder& operator=(const AudioSoundHolder&) = delete;

  // Stores the sound under its type (a sound already there is replaced, not deleted); another
  // type is logged and nothing is stored.
  void SetSound(int type, KV_SOUND* sound);
  // The sound of the type, or null; another type is logged.
  KV_SOUND* GetSoundByType(int type);
  // Stops and destroys the sounds of the types 3, 1, 2 and 4; the type-5 sound stays.
  void Clear();

 private:
  KV_SOUND* sounds_[5] = {};  // by type - 1
};

// The sound manager as the game model sees it.
class KV_SOUND_SOURCE {
 public:
  virtual ~KV_SOUND_SOURCE() = default;
  // A new sound for a numbered effect, owned by the caller; null when there is none.
  virtual KV_SOUND* LoadEffect(int number) = 0;
  // Whether the player is in the world; object sounds are updated only then.
  virtual bool IsInWorld() = 0;
};

// The host's sound source; null while the host has none (the game then makes no sound).
KV_SOUND_SOURCE* KV_GetSoundSource();
void KV_SetSoundSource(KV_SOUND_SOURCE* source);
