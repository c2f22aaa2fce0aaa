/*
 * Plays cached samples through the manager's mixer voices and works out how they sound to the
 * local player. Start takes a voice, binds the sample and starts it; Update drops a finished
 * voice, recomputes the levels and sends the mixer what changed. The active flag means the object
 * wants to sound and a nonzero handle that it holds a voice, so an active object without a voice
 * keeps asking for one.
 */
#include "korvan_client/sound/sound_object.h"

#include <algorithm>
#include <cmath>

#include "korvan_shared/local_player.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_datatype/object_base.h"
#include "korvan_shared/physics.h"
#include "platform/crt.h"
#include "shared_kernel/kernel.h"

namespace {

// The output while the manager runs; null otherwise (every operation is then a quiet no-op).
platform::AudioMixer* Output() { return GlobalSoundManager ? GlobalSoundManager->Mixer() : nullptr; }

// Without a mixer every handle counts as free, so Update forgets a voice left from a closed
// output.
int Status(int handle) {
  platform::AudioMixer* mixer = Output();
  return mixer && handle ? mixer->voice_status(handle) : platform::kSoundFree;
}

}  // namespace

SoundObject::SoundObject(CachedSample* s) : sample(s) {}

SoundObject::~SoundObject() { ReleaseSample(); }

const PHYSICS* SoundObject::Listener() { return dynamic_cast<const PHYSICS*>(local_player.Get()); }

bool SoundObject::HandleIdle() const {
  const int status = Status(handle);
  return status == platform::kSoundDone || status == platform::kSoundFree;
}

void SoundObject::SetParameters(VECTOR4D p, VECTOR4D v) {
  position = p;
  velocity = v;
}

void SoundObject::Start(bool update_position) {
  active = true;
  platform::AudioMixer* mixer = Output();
  if (!mixer) return;
  if (handle && !HandleIdle()) {
    if (looping && loop_count > 1) return;  // a counted loop still playing goes on
    mixer->set_voice_loop_count(handle, 1);
    mixer->end_voice(handle);
    mixer->set_voice_loop_block(handle, 0, -1);
  } else if (!handle) {
    handle = GlobalSoundManager->GetFreeSampleHandle();
  }
  if (!handle) return;  // still active: the next update tries again
  if (!GlobalSoundManager->BindSample(handle, ".wav", sample)) {
    KERNEL_LOG("AUDIO SoundObject::Start set_named_sample_file:" << GlobalSoundManager->LastError());
    return;
  }
  if (update_position) UpdatePosition();
  if (volume == 0.0f) return;  // bound, not started
  mixer->set_voice_volume(handle, static_cast<int>(volume));
  mixer->set_voice_pan(handle, static_cast<int>(pan));
  mixer->set_voice_loop_count(handle, loop_count);
  mixer->set_voice_loop_block(handle, 0, static_cast<int64_t>(loop_block_end));
  mixer->start_voice(handle);
}

void SoundObject::Update(intptr_t) {
  platform::AudioMixer* mixer = Output();
  // A finished one-shot goes inactive here; a looping object stays active, so it takes a new voice
  // below and plays again.
  if (handle && HandleIdle()) {
    if (mixer) mixer->end_voice(handle);
    handle = 0;
    if (loop_count == 1 || !looping) active = false;
  }
  if (!active) return;
  const float old_volume = volume;
  const float old_pan = pan;
  const float old_rate = rate;
  if (positional) UpdatePosition();
  if (volume < 0.01f) {
    // Out of hearing: a loop ends now, a one-shot plays out; the object waits, still active, and
    // starts again from the beginning once it can be heard.
    if (handle && mixer) {
      if (looping && loop_count != 1) mixer->end_voice(handle);
      else mixer->set_voice_loop_count(handle, 1);
    }
    handle = 0;
    return;
  }
  if (!handle) Start(true);
  if (!handle || !mixer) return;
  if (volume != old_volume) mixer->set_voice_volume(handle, static_cast<int>(volume));
  if (pan != old_pan) mixer->set_voice_pan(handle, static_cast<int>(pan));
  // The rate is a factor on 22050 Hz: 0.9 plays at about 19845.
  if (rate != old_rate) mixer->set_voice_rate(handle, platform::truncate_held<int>(rate * 22050));
}

void SoundObject::UpdatePosition() {
  static const PHYSICS still;
  const PHYSICS* listener = Listener();
  if (!listener) listener = &still;
  const double dx = position.x - listener->position.x;
  const double dy = position.y - listener->position.y;
  const double dz = position.z - listener->position.z;
  const double vx = velocity.x - listener->worldVelocity.x;
  const double vy = velocity.y - listener->worldVelocity.y;
  const double ax = std::fabs(dx);
  const double ay = std::fabs(dy);
  // Never below the true planar distance, and needs no square root: offsets 3000 and 4000 give
  // 5500, not 5000. With range 1 the cutoff is 4000, so that sound is silent; with range 2 it is
  // 8000 and the exact formula runs.
  const double planar = std::max(ax, ay) + std::min(ax, ay) / 2;
  if (planar > range * 4000.0) {
    volume = 0.0f;
    return;
  }
  const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  // At least 1, so that a sound at the listener's own place does not divide by zero.
  const double dist1 = std::max(dist, 1.0);
  const double t = std::max((dist - distance_offset * 0.6) * range_reciprocal, 1.0);
  const double fx = listener->cosHeading;
  const double fy = listener->sinHeading;
  // The cross product of heading and offset picks the side. For a listener facing +x, a sound
  // straight ahead gives pan 63, one directly to the +y side 0 and one to the -y side 127.
  const double p = 0.5 - 0.5 * (fx * dy - fy * dx) / dist1;
  // Places and motions come from the server: each level is held to its range whatever they are.
  pan = static_cast<float>(platform::truncate_held<int>(p * 127, 0, 127));
  // Moving apart lowers the pitch: a relative speed of 3000 straight away gives 1 - 0.1 = 0.9.
  rate = static_cast<float>(1.0 - ((dx * vx + dy * vy) / dist1) * 0.000033333333333333335);
  // The level is full up to a t of about 918, then falls roughly with its square. At t 2000, w is
  // (0.0625 - 0.002) * 3.4 = 0.2057 and the level 26; with effects at 50 the volume is 13.
  const double w = std::min((250000.0 / (t * t) - 0.002) * 3.4, 2.0);
  const int level = platform::truncate_held<int>(w * 127, 0, 127);
  const int effects = GlobalSoundManager ? GlobalSoundManager->GetSoundVolume() : 0;
  volume = static_cast<float>(effects * level * 0.01);
}

// A loop is cut at once, a one-shot plays out. The handle is kept until an Update finds the voice
// idle, so IsPlaying can still answer true after this.
void SoundObject::Stop() {
  if (platform::AudioMixer* mixer = Output(); mixer && handle) {
    if (looping) mixer->end_voice(handle);
    else mixer->set_voice_loop_count(handle, 1);
  }
  active = false;
}

void SoundObject::StopNow() {
  active = false;
  if (platform::AudioMixer* mixer = Output(); mixer && handle) mixer->end_voice(handle);
}

// Gives the voice up without ending it: with a loop count of 1 it finishes on its own, no longer
// steered from here.
void SoundObject::ReleaseSample() {
  if (platform::AudioMixer* mixer = Output(); mixer && handle) mixer->set_voice_loop_count(handle, 1);
  handle = 0;
  active = false;
  looping = false;
  loop_count = 1;
}

// A negative count becomes 1, and 0 counts as looping. Set the count before Start: without a voice
// this clears active, which also drops a sound waiting to come into hearing.
void SoundObject::SetLoopCount(int n) {
  loop_count = n < 0 ? 1 : n;
  looping = loop_count != 1;
  if (handle) {
    if (platform::AudioMixer* mixer = Output()) mixer->set_voice_loop_count(handle, loop_count);
  } else {
    active = false;
  }
}

// Needs a voice with a sample bound, whose length the mixer reports. For 8000 ms and 176400
// frames, 2 seconds give the fraction 0.25 and a block end at frame 44100, which later starts use
// again.
void SoundObject::SetLoopLength(float seconds) {
  platform::AudioMixer* mixer = Output();
  if (!mixer || !handle) return;
  const int64_t total_ms = mixer->voice_length_ms(handle);
  if (total_ms <= 0) return;
  const double fraction = std::min(seconds * 1000.0 / static_cast<double>(total_ms), 1.0);
  loop_block_end = static_cast<float>(static_cast<int64_t>(static_cast<double>(mixer->voice_length_frames(handle)) * fraction));
  mixer->set_voice_loop_block(handle, 0, static_cast<int64_t>(loop_block_end));
}

// On an active positional sound this lasts only until the next Update, which works the volume out
// again.
void SoundObject::SetVolume(float v) {
  volume = std::clamp(v, 0.0f, 127.0f);
  if (platform::AudioMixer* mixer = Output(); mixer && handle) mixer->set_voice_volume(handle, static_cast<int>(volume));
}

void SoundObject::SetRange(float r) {
  if (!(r > 0.0f)) r = 1.0f;
  range = r;
  range_reciprocal = 1.0f / r;
}

// Without a voice the active flag answers, so a sound out of hearing still counts as playing.
bool SoundObject::IsPlaying() { return handle ? !HandleIdle() : active; }

bool SoundObject::IsActive() {
  if (!looping && loop_count == 1) return false;
  return handle ? !HandleIdle() : active;
}

AudioSoundHolder::~AudioSoundHolder() {
  for (int type : {3, 1, 2, 4, 5}) {
    delete sounds_[type - 1];
    sounds_[type - 1] = nullptr;
  }
}

void AudioSoundHolder::SetSound(int type, SoundObject* sound) {
  if (type < 1 || type > 5) {
    KERNEL_LOG("AUDIO AudioSoundHolder SetSound: Invalid Type " << type);
    return;
  }
  sounds_[type - 1] = sound;
}

SoundObject* AudioSoundHolder::GetSoundByType(int type) {
  if (type < 1 || type > 5) {
    KERNEL_LOG("AUDIO AudioSoundHolder GetSoundByType: Invalid Type " << type);
    return nullptr;
  }
  return sounds_[type - 1];
}

void AudioSoundHolder::Clear() {
  for (int type : {3, 1, 2, 4}) {
    if (SoundObject* sound = sounds_[type - 1]) {
      // Stop comes before the delete because the destructor alone would let a loop finish its
      // current pass.
      sound->Stop();
      delete sound;
      sounds_[type - 1] = nullptr;
    }
  }
}
