#pragma once
// The client's sound output: a small mixer of voices (decoded sounds with volume, pan, playback
// rate, loop count and loop block) and streams (MP3 files decoded as they play), rendered to the
// SDL audio device as 16-bit stereo. The device's thread only mixes; it never calls the owner's
// code beyond the notice hook, which must do no more than hand the notice on to the owner's
// thread. Every other operation belongs to the owner's thread and takes the mixer's lock.
//
// Headless runs use SDL's "dummy" driver (the device consumes output at the real rate) or its
// "disk" driver (the output is written to the file SDL_DISKAUDIOFILE), chosen with
// SDL_AUDIODRIVER before the output opens.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mp3_stream.h"
#include "platform/pcm_sound.h"

namespace platform {

// The state of a voice or a stream. The numbers are the ones the game's sound code tests.
enum SoundStatus : int {
  kSoundFree = 1,     // the handle is not allocated
  kSoundDone = 2,     // nothing playing: never started, ended, or played to its end
  kSoundPlaying = 4,  // sounding
  kSoundStopped = 8,  // a stream opened or paused and not playing
};

class AudioMixer {
 public:
  static constexpr int kVoices = 64;    // voice handles that can be allocated at once
  static constexpr int kChannels = 32;  // the channel count the mixer is sized for
  static constexpr int kStreams = 8;    // streams open at once
  static constexpr int kMinRate = 1000;
  static constexpr int kMaxRate = 192000;

  // Output at `rate` frames per second, two channels.
  explicit AudioMixer(int rate);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  int rate() const { return rate_; }
  int channel_count() const { return kChannels; }

  // The SDL audio device, 16-bit stereo at the mixer's rate; false, with SDL's reason, when no
  // device opens.
  bool open_output(std::string& error);
  void close_output();
  bool output_open() const { return device_ != 0; }
  // A paused device no longer asks for output; tests then advance the mixer with render().
  void pause_output(bool paused);
  // The audio driver in use, or "" without output.
  std::string output_driver() const;

  // Voices: handles 1 to kVoices; 0 is none.
  int allocate_voice();  // 0 when every handle is taken
  void release_voice(int voice);
  // Binds a decoded sound (shared, kept until the next bind or the release) to the voice: status
  // done, loop count 1, the whole sound as loop block, the sound's own rate; volume and pan stay.
  bool set_voice_sound(int voice, std::shared_ptr<const PcmSound> sound);
  void start_voice(int voice);  // from the beginning
  void end_voice(int voice);    // at once
  int voice_status(int voice) const;
  void set_voice_volume(int voice, int volume);  // 0 to 127
  int voice_volume(int voice) const;
  void set_voice_pan(int voice, int pan);  // 0 left, 64 centre, 127 right
  int voice_pan(int voice) const;
  // Plays count times (0 without end); the loop block is what repeats.
  void set_voice_loop_count(int voice, int count);
  int voice_loop_count(int voice) const;
  // The repeated part in frames from the sound's start; end -1 is the sound's end.
  void set_voice_loop_block(int voice, int64_t start_frame, int64_t end_frame);
  int64_t voice_loop_end(int voice) const;
  // Playback rate in frames per second, held to kMinRate..kMaxRate.
  void set_voice_rate(int voice, int frames_per_second);
  int voice_rate(int voice) const;
  // The bound sound's length in frames and milliseconds (at its own rate); 0 without one.
  int64_t voice_length_frames(int voice) const;
  int64_t voice_length_ms(int voice) const;
  // Where the voice plays, in frames from the sound's start.
  int64_t voice_position(int voice) const;

  // Streams: handles 1 to kStreams; 0 is none. A new stream is stopped, at volume 127, played
  // once.
  int open_stream(const char* path, std::string& error);
  void close_stream(int stream);
  void start_stream(int stream);  // from the beginning
  // Pauses a playing stream, or resumes a stopped one (an opened stream starts); a finished
  // stream stays finished.
  void pause_stream(int stream, bool paused);
  int stream_status(int stream) const;
  void set_stream_volume(int stream, int volume);
  int stream_volume(int stream) const;
  void set_stream_loop_count(int stream, int count);  // 0 without end
  int stream_loop_count(int stream) const;

  // Mixes the next `frames` frames into `out` (interleaved stereo). The device's thread calls it;
  // tests and benchmarks call it with the output paused or closed.
  void render(int16_t* out, int frames);

  // Called after a render in which a voice or a stream played to its end, on the rendering
  // thread, without the mixer's lock.
  using NoticeHook = void (*)(void* context);
  void set_notice_hook(NoticeHook hook, void* context);
  // How many voices and streams played to their end since the mixer was made.
  uint64_t completions() const;

 private:
  struct Voice {
    bool allocated = false;
    int status = kSoundFree;
    std::shared_ptr<const PcmSound> sound;
    uint64_t position = 0;  // frames, 32.32 fixed point
    int volume = 127;
    int pan = 64;
    int loop_count = 1;
    int plays = 0;  // loops already completed
    int64_t loop_start = 0;
    int64_t loop_end = -1;
    int rate = 22050;
  };
  struct Stream {
    bool open = false;
    int status = kSoundStopped;
    std::unique_ptr<Mp3Stream> decoder;
    std::vector<int16_t> chunk;  // decoded frames; frame 0 repeats the last frame of the previous chunk
    size_t chunk_frames = 0;
    uint64_t position = 0;  // frames into the chunk, 32.32 fixed point
    int volume = 127;
    int loop_count = 1;
    int plays = 0;
  };

  Voice* FindVoice(int voice);
  const Voice* FindVoice(int voice) const;
  Stream* FindStream(int stream);
  const Stream* FindStream(int stream) const;
  // Run an edit or a read of one voice or stream under the lock; a read of a handle that is not
  // there answers `none`.
  template <typename F>
  void EditVoice(int voice, F&& edit);
  template <typename R, typename F>
  R ReadVoice(int voice, R none, F&& read) const;
  template <typename F>
  void EditStream(int stream, F&& edit);
  template <typename R, typename F>
  R ReadStream(int stream, R none, F&& read) const;
  // Mix into acc_; answer true when the voice or stream ended in this block.
  bool MixVoice(Voice& v, int frames);
  bool MixStream(Stream& s, int frames);
  bool RefillStream(Stream& s);
  static void DeviceCallback(void* self, uint8_t* stream, int bytes);

  const int rate_;
  mutable std::mutex lock_;
  Voice voices_[kVoices];
  Stream streams_[kStreams];
  std::vector<int32_t> acc_;
  NoticeHook hook_ = nullptr;
  void* hook_context_ = nullptr;
  uint64_t completions_ = 0;
  uint32_t device_ = 0;
  bool audio_subsystem_ = false;
};

}  // namespace platform
