#pragma once
// SoundObject: one cached sample that a game object plays at its place in the world. While it
// plays it holds a voice of the sound manager's pool; each frame it turns the distance, direction
// and relative speed between the sound and the listener (the local player's object) into volume,
// pan and playback rate.
#include <cstdint>

#include "korvan_shared/audio_sound_holder.h"
#include "shared_kernel/vector4d.h"

struct CachedSample;
class PHYSICS;

class SoundObject : public KV_SOUND {
 public:
  explicit SoundObject(CachedSample* sample);
  // Lets the sample play to its end and gives up the voice.
  ~SoundObject() override;
  SoundObject(const SoundObject&) = delete;
  SoundObject& operator=(const SoundObject&) = delete;

  void SetParameters(VECTOR4D position, VECTOR4D velocity) override;
  void Start(bool update_position) override;
  void Update(intptr_t unused) override;
  void UpdatePosition();
  void Stop() override;
  void StopNow() override;
  void ReleaseSample() override;
  void SetLoopCount(int n) override;
  void SetLoopLength(float seconds);
  void SetVolume(float volume) override;
  void SetRange(float range) override;
  void SetDistanceOffset(double offset) override { distance_offset = offset; }
  bool IsPlaying() override;
  bool IsActive() override;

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
