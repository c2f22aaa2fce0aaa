#pragma once
// SoundObject: one cached sample that a game object plays at its place in the world. While it
// plays it holds a voice of the sound manager's pool; each frame it turns the distance, direction
// and relative speed between the sound and the listener (the local player's object) into volume,
// pan and playback rate. AudioSoundHolder keeps the sounds of one game object, one per type.
#include <cstdint>

#include "shared_kernel/vector4d.h"

struct CachedSample;
class PHYSICS;

class SoundObject {
 public:
  explicit SoundObject(CachedSample* sample);
  // Lets the sample play to its end and gives up the voice.
  ~SoundObject();
  SoundObject(const SoundObject&) = delete;
  SoundObject& operator=(const SoundObject&) = delete;

  void SetParameters(VECTOR4D position, VECTOR4D velocity);
  void SetPosition(const VECTOR4D& at) { position = at; }
  void Start(bool update_position);
  void Update(intptr_t unused);
  void UpdatePosition();
  void Stop();
  void StopNow();
  void ReleaseSample();
  void SetLoopCount(int n);
  void SetLoopLength(float seconds);
  void SetVolume(float volume);
  void SetRange(float range);
  void SetDistanceOffset(double offset) { distance_offset = offset; }
  bool IsPlaying();
  bool IsActive();

  // The listener's motion: the local player's object, or null when there is none (the listener
  // is then at the origin, facing +x, still).
  static const PHYSICS* Listener();

  CachedSample* sample;
  int handle = 0;
  bool active = false;
  bool looping = false;
  bool positional = true;
  int loop_count = 1;
  VECTOR4D position{0.0, 0.0, 0.0, 1.0};
  VECTOR4D velocity{0.0, 0.0, 0.0, 1.0};
  float pan = 64.0f;
  float rate = 1.0f;
  float volume = 127.0f;
  float loop_block_end = -1.0f;
  float range = 1.0f;
  float range_reciprocal = 1.0f;
  double distance_offset = 0.0;

 private:
  // The handle's sample has finished or the handle is free.
  bool HandleIdle() const;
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
  void SetSound(int type, SoundObject* sound);
  // The sound of the type, or null; another type is logged.
  SoundObject* GetSoundByType(int type);
  // Stops and destroys the sounds of the types 3, 1, 2 and 4; the type-5 sound stays.
  void Clear();

 private:
  SoundObject* sounds_[5] = {};  // by type - 1
};
