#pragma once
// CSoundManager: the client's one sound facility. It runs the sound output with a pool of voice
// handles for one-shot effects and positional sounds, two handles for the computer voice-overs
// (a queued one with priorities and an immediate one) and three streams: the wind, the music
// track and the jukebox. It keeps every sample file it has loaded and applies the user's three
// volumes. Everything runs on the main thread; the output's notices that a voice or a stream has
// played to its end come back to the main thread through the dispatcher and run the per-frame
// step, so a finished voice-over hands on to the next queued one even between frames.
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/files.h"
#include "shared_kernel/vector4d.h"

class SoundObject;

// A sample file in memory, shared by the positional sounds and voice-overs that play it; it lives
// as long as the manager.
struct CachedSample {
  std::string name;  // the name it was asked for, without folder or extension
  std::string path;  // the file it was read from: the cache's key
  std::vector<uint8_t> data;
  size_t size = 0;
  // The decoded sound, made on the first play; a file that does not decode keeps its reason.
  std::shared_ptr<const platform::PcmSound> decoded;
  std::string decode_error;
};

class CSoundManager {
 public:
  static constexpr int kOutputRate = 22050;
  static constexpr int kCacheGrowth = 64;

  CSoundManager();
  ~CSoundManager();
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;

  // Shuts the global manager down and destroys it; false without one.
  static bool ShutdownSoundSystem();

  bool Startup();
  bool Shutdown();

  // Effects: number 9 is "sfx_09", every other number "sfxa_%.2d".
  void PlayEffect(int number);
  void PlayEffectAt(int number, const VECTOR4D& position);  // the position is not used
  void PlayOnce(const char* name);
  SoundObject* LoadEffect(int number);
  SoundObject* LoadSound(const char* name);
  CachedSample* FindSample(const char* name, const char* path);
  int GetFreeSampleHandle();

  // Voice-overs, music, wind and jukebox.
  void PlayVoiceOver(const char* name, int priority);
  void PlayVoiceOverNow(const char* name);
  void StopVoiceOver();
  bool IsVoiceOverPlaying();
  void Update(intptr_t, intptr_t);
  void PlayMusic(const char* track);
  void PlayMusicTrack(int index);
  void PauseMusic();
  // Lets a paused music stream play on; nothing while it plays.
  void ResumeMusic();
  void StartWind();
  void StopWind();
  bool IsJukeboxOn() const { return jukebox_on_; }
  // The settings' "jukebox_on", as read at start-up, whether or not an output opened.
  bool GetJukeboxSetting() const { return jukebox_setting_; }

  // Volumes: the user's 0 to 100, and the output's 0 to 127.
  void SetSoundVolume(int volume);
  void SetMusicVolume(int volume);
  void SetVoiceVolume(int volume);
  int GetSoundVolume() const { return sound_volume_; }
  int GetMusicVolume() const { return music_volume_; }
  int GetVoiceVolume() const { return voice_volume_; }
  void GetVolumeRange(int& minimum, int& maximum) const {
    minimum = 0;
    maximum = 100;
  }
  // With an output: n becomes the number of effect channels in use when it is below the number
  // allocated. Without one the limit is kept as it is given, so that the settings keep it.
  void SetChannelLimit(int n);
  // The effect channels in use; without an output, the limit the settings ask for.
  int GetChannelLimit() const { return channel_limit_; }

  void SetAudioEnabled(bool enabled) { audio_enabled_ = enabled; }
  bool IsAudioEnabled() const { return audio_enabled_; }
  bool IsStarted() const { return started_; }

  // What the positional sounds use of the output.
  platform::AudioMixer* Mixer() { return started_ ? mixer_.get() : nullptr; }
  // Binds a cached sample, decoded as `kind` (".wav" or ".mp3"), to a voice; false with the
  // reason in LastError.
  bool BindSample(int handle, const char* kind, CachedSample* sample);
  const std::string& LastError() const { return last_error_; }

  // State, for the options pages and tests.
  int EffectHandleCount() const { return static_cast<int>(effect_handles_.size()); }
  int EffectHandle(int index) const { return effect_handles_.at(index); }
  int CacheCapacity() const { return cache_capacity_; }
  int CacheCount() const { return static_cast<int>(cache_.size()); }
  int VoiceHandle() const { return voice_handle_; }
  int ImmediateHandle() const { return immediate_handle_; }
  const char* CurrentVoiceOver() const;
  const char* CurrentImmediateVoiceOver() const;
  int CurrentVoicePriority() const { return voice_priority_; }
  // The queued voice-overs, front first.
  std::vector<std::string> QueuedVoiceOvers() const;
  const std::string& CurrentTrack() const { return track_; }
  int MusicStream() const { return music_stream_; }
  int WindStream() const { return wind_stream_; }
  int JukeboxStream() const { return jukebox_stream_; }
  bool IsJukeboxWaiting() const { return jukebox_waiting_; }

  // A library volume: the user's value, taken within 0..100, times 1.27, truncated.
  static int LibraryVolume(int user_volume) { return std::clamp(user_volume, 0, 100) * 127 / 100; }

 private:
  struct VoiceRequest {
    int priority;
    std::string name;
  };
  bool Finished(int handle) const;
  // Finds a voice-over's sample and binds it to the handle; null, logged, when either fails.
  CachedSample* BindVoiceOver(int handle, const char* name);
  void PlayJukeboxFile(const platform::FoundFile& entry);
  void NextJukeboxFile();
  void CloseStream(int& stream);
  // The output's notice, on its thread: hands it to the main thread as a job posted to the
  // dispatcher.
  static void OnOutputNotice(void* self);
  void TakeNotice();

  bool started_ = false;
  bool audio_enabled_ = false;
  std::unique_ptr<platform::AudioMixer> mixer_;
  std::string last_error_;

  int cache_capacity_ = 0;
  std::vector<std::unique_ptr<CachedSample>> cache_;

  int channel_limit_ = 0;
  std::vector<int> effect_handles_;
  int rotation_ = 0;

  int music_stream_ = 0;
  std::string track_;
  int wind_stream_ = 0;
  int jukebox_stream_ = 0;
  bool jukebox_on_ = false;
  bool jukebox_setting_ = false;
  bool jukebox_waiting_ = false;
  bool jukebox_search_open_ = false;
  std::vector<platform::FoundFile> jukebox_files_;
  size_t jukebox_next_ = 0;

  int voice_handle_ = 0;
  CachedSample* voice_sample_ = nullptr;
  int immediate_handle_ = 0;
  CachedSample* immediate_sample_ = nullptr;
  std::deque<VoiceRequest> voice_queue_;
  int voice_priority_ = 0;

  int sound_volume_ = 0;
  int music_volume_ = 0;
  int voice_volume_ = 0;
  int sound_level_ = 0;
  int music_level_ = 0;
  int voice_level_ = 0;

  struct NOTICE;
  NOTICE* notice_ = nullptr;  // the one notice item, posted at most once at a time
};

extern CSoundManager* GlobalSoundManager;

// Creates the global manager with audio wanted and starts it; false when it did not start.
bool CreateGlobalSoundManager();
