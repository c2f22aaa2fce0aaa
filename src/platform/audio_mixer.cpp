/*
 * Mixes the playing voices and MP3 streams into 16-bit stereo and feeds the result to an SDL audio
 * device. The owner's calls change slots of two fixed tables under lock_. render(), which the
 * device reaches through DeviceCallback, holds the same lock while MixVoice and MixStream add each
 * playing slot to the 32-bit sums of acc_, then clamps the sums into the output. A voice needs
 * allocate_voice, set_voice_sound and start_voice in that order; a stream needs open_stream, then
 * start_stream or a resuming pause_stream. Slots that play to their end are marked done, and the
 * notice hook hears of it once the lock is free.
 */
#include "platform/audio_mixer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr int kBlock = 1024;                // frames mixed per pass over the voices
constexpr size_t kStreamChunk = 2048;       // frames a stream decodes at a time
// One whole frame in the 32.32 fixed point of the positions; kOne - 1 masks the fraction.
constexpr uint64_t kOne = uint64_t{1} << 32;

// The ALSA library that SDL loads prints every failure of its device search on standard error,
// lines that mean nothing to a player without a sound card. SDL still reports why no device
// opened, and the caller logs that. The library is found by its shared name, the one SDL loads,
// so that the silent handler is the one its search uses; without the library there is nothing to
// quiet.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The static initialiser makes this run once per process, however often the output is opened; a
// failed load is not tried again.
void QuietAlsaErrors() {
  static const bool done = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return false;
    using HANDLER = void (*)(const char*, int, const char*, int, const char*, ...);
    using SETTER = int (*)(HANDLER);
    if (auto set = reinterpret_cast<SETTER>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&SilentAlsaError);
    return true;  // the library stays loaded for the run, with its handler
  }();
  (void)done;
}

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// Left and right gains in 1/32768 for a volume of 0 to 127 and a pan of 0 to 127 (64 centre):
// the side away from the pan is lowered, the other keeps the volume.
void Gains(int volume, int pan, int32_t& left, int32_t& right) {
  // Full volume gives 32768, a gain of exactly one after the shift by 15. At volume 127 and pan 96
  // the right keeps 32768 and the left gets 32768 * 31 / 63 = 16123. The divisors 63 and 64 are
  // the distances from the centre to either end, so a full pan silences the far side.
  const int32_t level = volume * 32768 / 127;
  left = pan <= 64 ? level : level * (127 - pan) / 63;
  right = pan >= 64 ? level : level * pan / 64;
}

// Source frames to advance per output frame, in 32.32 fixed point: 22050 into 44100 gives half of
// kOne. The widening to 64 bits comes before the shift, which would overflow an int.
uint64_t Step(int from_rate, int to_rate) {
  return (static_cast<uint64_t>(from_rate) << 32) / static_cast<uint64_t>(to_rate);
}

}  // namespace

AudioMixer::AudioMixer(int rate) : rate_(Clamp(rate, kMinRate, kMaxRate)), acc_(kBlock * 2) {}

// The device has to close before the members go, because its callback renders from this object.
AudioMixer::~AudioMixer() { close_output(); }

bool AudioMixer::open_output(std::string& error) {
  if (device_) return true;
  // Has to come before SDL starts its audio subsystem, so that the handler is in place when the
  // device search runs.
  QuietAlsaErrors();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // Remembers that this mixer holds one SDL audio subsystem reference, so that each successful
  // init is matched by one quit.
  audio_subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = rate_;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &AudioMixer::DeviceCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL converts when the device wants another format; the mixer always renders its own.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem_ = false;
    return false;
  }
  // SDL opens a device paused; this starts the callbacks.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// May be called repeatedly or without an open output. It must not be called with lock_ held, since
// the callback being waited for may itself be waiting for that lock, nor from the notice hook on
// the device's thread, which would wait for itself.
void AudioMixer::close_output() {
  if (device_) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback to end
    device_ = 0;
  }
  if (audio_subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem_ = false;
  }
}

void AudioMixer::pause_output(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

std::string AudioMixer::output_driver() const {
  if (!device_) return "";
  const char* name = SDL_GetCurrentAudioDriver();
  return name ? name : "";
}

void AudioMixer::DeviceCallback(void* self, uint8_t* stream, int bytes) {
  // A stereo frame of 16-bit samples takes 4 bytes, so a request of 4096 bytes is 1024 frames.
  static_cast<AudioMixer*>(self)->render(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

// The caller must hold lock_ for as long as it uses the returned pointer. Handles are the slot
// index plus one, which leaves 0 to mean none; an out-of-range or unallocated handle gives null.
AudioMixer::Voice* AudioMixer::FindVoice(int voice) {
  if (voice < 1 || voice > kVoices || !voices_[voice - 1].allocated) return nullptr;
  return &voices_[voice - 1];
}
const AudioMixer::Voice* AudioMixer::FindVoice(int voice) const {
  return const_cast<AudioMixer*>(this)->FindVoice(voice);
}
AudioMixer::Stream* AudioMixer::FindStream(int stream) {
  if (stream < 1 || stream > kStreams || !streams_[stream - 1].open) return nullptr;
  return &streams_[stream - 1];
}
const AudioMixer::Stream* AudioMixer::FindStream(int stream) const {
  return const_cast<AudioMixer*>(this)->FindStream(stream);
}

// An edit of a handle that is not there is dropped silently. The functor runs with lock_ held and
// must not call a public method that locks, because the mutex is not recursive.
template <typename F>
void AudioMixer::EditVoice(int voice, F&& edit) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Voice* v = FindVoice(voice)) edit(*v);
}
template <typename R, typename F>
R AudioMixer::ReadVoice(int voice, R none, F&& read) const {
  std::lock_guard<std::mutex> guard(lock_);
  const Voice* v = FindVoice(voice);
  return v ? read(*v) : none;
}
template <typename F>
void AudioMixer::EditStream(int stream, F&& edit) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Stream* s = FindStream(stream)) edit(*s);
}
template <typename R, typename F>
R AudioMixer::ReadStream(int stream, R none, F&& read) const {
  std::lock_guard<std::mutex> guard(lock_);
  const Stream* s = FindStream(stream);
  return s ? read(*s) : none;
}

// Takes the lowest free slot, so a released handle may soon name another voice; its former user
// must not keep it.
int AudioMixer::allocate_voice() {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < kVoices; ++i) {
    if (!voices_[i].allocated) {
      voices_[i] = Voice{};
      voices_[i].allocated = true;
      voices_[i].status = kSoundDone;
      voices_[i].rate = rate_;
      return i + 1;
    }
  }
  return 0;
}

void AudioMixer::release_voice(int voice) {
  std::shared_ptr<const PcmSound> keep;  // freed after the lock is given back
  std::lock_guard<std::mutex> guard(lock_);
  if (Voice* v = FindVoice(voice)) {
    // Moved out first, because resetting the slot could otherwise drop the last reference and free
    // the samples while the device's thread waits for the lock.
    keep = std::move(v->sound);
    *v = Voice{};
  }
}

bool AudioMixer::set_voice_sound(int voice, std::shared_ptr<const PcmSound> sound) {
  // MixVoice reads only mono or interleaved stereo and needs at least one frame to index, so other
  // sounds are refused here and the voice stays as it was.
  if (!sound || sound->frames() == 0 || sound->channels < 1 || sound->channels > 2) return false;
  std::lock_guard<std::mutex> guard(lock_);
  Voice* v = FindVoice(voice);
  if (!v) return false;
  std::swap(v->sound, sound);  // the old sound goes with `sound`, after the lock
  v->status = kSoundDone;
  // The old position could lie beyond the end of a shorter new sound.
  v->position = 0;
  v->loop_count = 1;
  v->plays = 0;
  v->loop_start = 0;
  v->loop_end = -1;
  v->rate = Clamp(v->sound->rate, kMinRate, kMaxRate);
  return true;
}

void AudioMixer::start_voice(int voice) {
  std::lock_guard<std::mutex> guard(lock_);
  Voice* v = FindVoice(voice);
  // A voice without a sound stays done, so MixVoice can rely on a bound sound.
  if (!v || !v->sound) return;
  v->position = 0;
  v->plays = 0;
  v->status = kSoundPlaying;
}

void AudioMixer::end_voice(int voice) {
  EditVoice(voice, [](Voice& v) { v.status = kSoundDone; });
}

int AudioMixer::voice_status(int voice) const {
  // The cast makes R an int; with the bare enum R would be SoundStatus, to which the int status
  // does not convert.
  return ReadVoice(voice, static_cast<int>(kSoundFree), [](const Voice& v) { return v.status; });
}

void AudioMixer::set_voice_volume(int voice, int volume) {
  EditVoice(voice, [&](Voice& v) { v.volume = Clamp(volume, 0, 127); });
}
int AudioMixer::voice_volume(int voice) const {
  return ReadVoice(voice, 0, [](const Voice& v) { return v.volume; });
}
void AudioMixer::set_voice_pan(int voice, int pan) {
  EditVoice(voice, [&](Voice& v) { v.pan = Clamp(pan, 0, 127); });
}
int AudioMixer::voice_pan(int voice) const {
  return ReadVoice(voice, 64, [](const Voice& v) { return v.pan; });
}
void AudioMixer::set_voice_loop_count(int voice, int count) {
  // A negative count becomes 0 and so repeats without end.
  EditVoice(voice, [&](Voice& v) { v.loop_count = std::max(count, 0); });
}
int AudioMixer::voice_loop_count(int voice) const {
  return ReadVoice(voice, 0, [](const Voice& v) { return v.loop_count; });
}
void AudioMixer::set_voice_loop_block(int voice, int64_t start_frame, int64_t end_frame) {
  EditVoice(voice, [&](Voice& v) {
    v.loop_start = std::max<int64_t>(start_frame, 0);
    // The end is stored unchecked; MixVoice compares it with the bound sound's length at every
    // frame, so a new block takes effect while the voice plays.
    v.loop_end = end_frame;
  });
}
int64_t AudioMixer::voice_loop_end(int voice) const {
  return ReadVoice(voice, int64_t{-1}, [](const Voice& v) { return v.loop_end; });
}
void AudioMixer::set_voice_rate(int voice, int frames_per_second) {
  EditVoice(voice, [&](Voice& v) { v.rate = Clamp(frames_per_second, kMinRate, kMaxRate); });
}
int AudioMixer::voice_rate(int voice) const {
  return ReadVoice(voice, 0, [](const Voice& v) { return v.rate; });
}
int64_t AudioMixer::voice_length_frames(int voice) const {
  return ReadVoice(voice, int64_t{0},
                   [](const Voice& v) { return v.sound ? static_cast<int64_t>(v.sound->frames()) : int64_t{0}; });
}
int64_t AudioMixer::voice_length_ms(int voice) const {
  return ReadVoice(voice, int64_t{0}, [](const Voice& v) {
    if (!v.sound || v.sound->rate <= 0) return int64_t{0};
    // Multiplied in 64 bits before dividing, to keep the part below a second: 11025 frames at
    // 22050 give 500 ms.
    return static_cast<int64_t>(v.sound->frames()) * 1000 / v.sound->rate;
  });
}
int64_t AudioMixer::voice_position(int voice) const {
  return ReadVoice(voice, int64_t{0}, [](const Voice& v) { return static_cast<int64_t>(v.position >> 32); });
}

int AudioMixer::open_stream(const char* path, std::string& error) {
  // The file is opened and its first frame decoded without the lock; only the slot is taken under it.
  auto decoder = std::make_unique<Mp3Stream>();
  if (!decoder->open(path, error)) return 0;
  if (decoder->rate() < kMinRate || decoder->rate() > kMaxRate) {
    error = "unsupported stream rate";
    return 0;
  }
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < kStreams; ++i) {
    Stream& s = streams_[i];
    if (s.open) continue;
    s = Stream{};
    s.open = true;
    // One frame more than a single read delivers, for the frame that RefillStream carries over.
    // The slot's default status is stopped, so nothing mixes it yet.
    s.chunk.resize((kStreamChunk + 1) * static_cast<size_t>(decoder->channels()));
    s.decoder = std::move(decoder);
    return i + 1;
  }
  error = "too many open streams";
  return 0;
}

void AudioMixer::close_stream(int stream) {
  std::unique_ptr<Mp3Stream> closing;  // closed after the lock is given back
  {
    std::lock_guard<std::mutex> guard(lock_);
    Stream* s = FindStream(stream);
    if (!s) return;
    closing = std::move(s->decoder);
    *s = Stream{};
  }
}

void AudioMixer::start_stream(int stream) {
  std::lock_guard<std::mutex> guard(lock_);
  Stream* s = FindStream(stream);
  if (!s) return;
  // Done under the lock, since the rendering thread reads from the same decoder.
  s->decoder->rewind();
  // Discards what was decoded before the rewind; MixStream finds no frames and refills before its
  // first output.
  s->chunk_frames = 0;
  s->position = 0;
  s->plays = 0;
  s->status = kSoundPlaying;
}

void AudioMixer::pause_stream(int stream, bool paused) {
  std::lock_guard<std::mutex> guard(lock_);
  Stream* s = FindStream(stream);
  if (!s) return;
  // Position and decoded chunk are left alone, so a resumed stream goes on at the frame where it
  // stopped.
  if (paused && s->status == kSoundPlaying) s->status = kSoundStopped;
  if (!paused && s->status == kSoundStopped) s->status = kSoundPlaying;
}

int AudioMixer::stream_status(int stream) const {
  return ReadStream(stream, static_cast<int>(kSoundFree), [](const Stream& s) { return s.status; });
}

void AudioMixer::set_stream_volume(int stream, int volume) {
  EditStream(stream, [&](Stream& s) { s.volume = Clamp(volume, 0, 127); });
}
int AudioMixer::stream_volume(int stream) const {
  return ReadStream(stream, 0, [](const Stream& s) { return s.volume; });
}
void AudioMixer::set_stream_loop_count(int stream, int count) {
  EditStream(stream, [&](Stream& s) { s.loop_count = std::max(count, 0); });
}
int AudioMixer::stream_loop_count(int stream) const {
  return ReadStream(stream, 0, [](const Stream& s) { return s.loop_count; });
}

void AudioMixer::set_notice_hook(NoticeHook hook, void* context) {
  // Hook and context change together under the lock. A render that has already copied the old pair
  // may still call it after this returns, so the old context must stay valid until such a render
  // ends.
  std::lock_guard<std::mutex> guard(lock_);
  hook_ = hook;
  hook_context_ = context;
}

uint64_t AudioMixer::completions() const {
  std::lock_guard<std::mutex> guard(lock_);
  return completions_;
}

// Needs lock_ held and a bound sound. When the voice ends partway, the rest of the block keeps
// what the other sources add.
bool AudioMixer::MixVoice(Voice& v, int frames) {
  const PcmSound& sound = *v.sound;
  const int64_t length = static_cast<int64_t>(sound.frames());
  const int channels = sound.channels;
  const int16_t* data = sound.samples.data();
  const uint64_t step = Step(v.rate, rate_);
  int32_t left_gain = 0;
  int32_t right_gain = 0;
  Gains(v.volume, v.pan, left_gain, right_gain);
  int32_t* acc = acc_.data();
  for (int i = 0; i < frames; ++i) {
    int64_t index = static_cast<int64_t>(v.position >> 32);
    // Repeats because one step can pass a short block more than once; each turn back counts as a
    // play. With a loop count of 3, plays goes 0, 1, 2, and at 2 no loop remains.
    for (;;) {
      // While loops remain, the loop block's end turns the voice back to the block's start; the
      // last pass plays to the sound's end.
      const bool again = v.loop_count == 0 || v.plays + 1 < v.loop_count;
      const bool block = again && v.loop_end > 0 && v.loop_end < length && v.loop_start < v.loop_end;
      const int64_t end = block ? v.loop_end : length;
      if (index < end) break;
      const int64_t start = block ? v.loop_start : (v.loop_start < length ? v.loop_start : 0);
      if (!again || start >= end) {
        v.status = kSoundDone;
        return true;
      }
      // Subtracting the block's length, rather than jumping to its start, keeps the overshoot and
      // the fraction: with a block of 100 to 300, frame 301 becomes 101.
      v.position -= static_cast<uint64_t>(end - start) << 32;
      index = static_cast<int64_t>(v.position >> 32);
      if (v.loop_count != 0) ++v.plays;
    }
    // The sound's last frame has no successor and is interpolated with itself.
    const int64_t next = index + 1 < length ? index + 1 : index;
    const int64_t fraction = static_cast<int64_t>(v.position & (kOne - 1)) >> 16;  // 16 bits
    int32_t l = 0;
    int32_t r = 0;
    if (channels == 1) {
      const int32_t a = data[index];
      const int32_t b = data[next];
      // Halfway between 100 and 300 the fraction is 32768, giving 100 + (200 * 32768 >> 16) = 200.
      // The product is 64-bit because a full-range difference times the fraction exceeds 32 bits.
      l = r = a + static_cast<int32_t>(((b - a) * fraction) >> 16);
    } else {
      const int32_t al = data[2 * index];
      const int32_t bl = data[2 * next];
      const int32_t ar = data[2 * index + 1];
      const int32_t br = data[2 * next + 1];
      l = al + static_cast<int32_t>(((bl - al) * fraction) >> 16);
      r = ar + static_cast<int32_t>(((br - ar) * fraction) >> 16);
    }
    // The shift undoes the gain's scale: a sample of 10000 at gain 16513 (volume 64) adds 5039.
    acc[2 * i] += (l * left_gain) >> 15;
    acc[2 * i + 1] += (r * right_gain) >> 15;
    v.position += step;
  }
  return false;
}

// Called once the position has reached the chunk's last frame, so the subtraction below cannot go
// under zero. False means that no further frame could be had.
bool AudioMixer::RefillStream(Stream& s) {
  const int channels = s.decoder->channels();
  size_t keep = 0;
  if (s.chunk_frames > 0) {
    // The last frame stays as frame 0, so that interpolation runs on across the refill.
    std::memcpy(s.chunk.data(), s.chunk.data() + (s.chunk_frames - 1) * channels, sizeof(int16_t) * channels);
    // Frame chunk_frames - 1 is now frame 0: in a chunk of 2049 frames, position 2048.5 becomes
    // 0.5.
    s.position -= static_cast<uint64_t>(s.chunk_frames - 1) << 32;
    keep = 1;
  }
  // Two attempts suffice for one rewind, and they keep an endlessly looping file that yields no
  // frames from hanging the render. The carried frame also joins the file's end to its start.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const size_t got = s.decoder->read(s.chunk.data() + keep * channels, kStreamChunk);
    if (got > 0) {
      s.chunk_frames = keep + got;
      return true;
    }
    // The file's end: once more from its start while loops remain.
    const bool again = s.loop_count == 0 || s.plays + 1 < s.loop_count;
    if (!again || !s.decoder->rewind()) break;
    if (s.loop_count != 0) ++s.plays;
  }
  s.chunk_frames = keep;
  return false;
}

bool AudioMixer::MixStream(Stream& s, int frames) {
  const int channels = s.decoder->channels();
  const uint64_t step = Step(s.decoder->rate(), rate_);
  const int32_t gain = s.volume * 32768 / 127;
  int32_t* acc = acc_.data();
  for (int i = 0; i < frames; ++i) {
    size_t index = static_cast<size_t>(s.position >> 32);
    // Interpolation needs the following frame too, so the chunk is refilled while only its last
    // frame is left. A loop, because a short read may not reach the position.
    while (index + 1 >= s.chunk_frames) {
      if (!RefillStream(s)) {
        s.status = kSoundDone;
        return true;
      }
      index = static_cast<size_t>(s.position >> 32);
    }
    const int64_t fraction = static_cast<int64_t>((s.position & (kOne - 1)) >> 16);
    const int16_t* a = s.chunk.data() + index * channels;
    const int16_t* b = a + channels;
    const int32_t l = a[0] + static_cast<int32_t>(((b[0] - a[0]) * fraction) >> 16);
    const int32_t r = channels == 1 ? l : a[1] + static_cast<int32_t>(((b[1] - a[1]) * fraction) >> 16);
    acc[2 * i] += (l * gain) >> 15;
    acc[2 * i + 1] += (r * gain) >> 15;
    s.position += step;
  }
  return false;
}

void AudioMixer::render(int16_t* out, int frames) {
  NoticeHook hook = nullptr;
  void* context = nullptr;
  bool ended = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Works in passes that fit acc_: 2500 frames are mixed as 1024, 1024 and 452. A source that
    // ends in one pass is done and is skipped in the next.
    while (frames > 0) {
      const int block = std::min(frames, kBlock);
      std::fill(acc_.begin(), acc_.begin() + 2 * block, 0);
      for (Voice& v : voices_) {
        if (v.allocated && v.status == kSoundPlaying && v.sound && MixVoice(v, block)) {
          ended = true;
          ++completions_;
        }
      }
      for (Stream& s : streams_) {
        if (s.open && s.status == kSoundPlaying && MixStream(s, block)) {
          ended = true;
          ++completions_;
        }
      }
      // Clamped only after everything is added, so loud sources may cancel out first. The sums of
      // 64 voices and 8 streams stay far within 32 bits.
      for (int i = 0; i < 2 * block; ++i) out[i] = static_cast<int16_t>(Clamp(acc_[i], -32768, 32767));
      out += 2 * block;
      frames -= block;
    }
    hook = hook_;
    context = hook_context_;
  }
  // Called at most once per render, however many sources ended; completions() gives the exact
  // number. With the lock released, the hook can take it without deadlock.
  if (ended && hook) hook(context);
}

}  // namespace platform
