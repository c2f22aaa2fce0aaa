/*
 * Plays effects, voice-overs, wind, music and the jukebox through one mixer.
 * CreateGlobalSoundManager makes the manager and runs Startup, which reads the settings, opens the
 * output and allocates the voice handles; most calls do nothing unless that succeeded. Sound files
 * are read once into a cache and decoded when first bound to a handle. While sound plays, the
 * output's thread posts a notice to the dispatcher, and the main thread answers it with Update,
 * which moves the voice-over queue and the jukebox on. ShutdownSoundSystem ends it all.
 */
#include "korvan_client/sound/sound_manager.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "korvan_client/sound/jitter_sounds.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/sound/sound_object.h"
#include "korvan_shared/property_set.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/varnel.h"

// Stays set even when Startup fails, so a non-null pointer does not mean that sound can play.
CSoundManager* GlobalSoundManager = nullptr;

namespace {

// Nine indexes share five tracks: index 1 gives track_2, while 0 and 5 to 8 all give track_5.
const char* const kTracks[] = {"track_5", "track_2", "track_3", "track_1", "track_4",
                               "track_5", "track_5", "track_5", "track_5"};
constexpr int kTrackCount = static_cast<int>(sizeof kTracks / sizeof kTracks[0]);

std::string Format(const char* format, const char* text) {
  // Longer results are cut to 511 characters and the terminator.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, text);
  return buffer;
}

// Letter case is ignored, and a null b matches nothing.
bool SameName(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

// The bare name of a path: without folder and extension.
std::string BareName(const char* path) {
  std::string name = path ? path : "";
  auto cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  // Only the last dot cuts, so "a.b.wav" becomes "a.b".
  auto dot = name.find_last_of('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return name;
}

}  // namespace

// The one notice item of a manager: the output's thread posts it to the dispatcher, at most one
// at a time; the main thread runs it, which runs the manager's per-frame step.
struct CSoundManager::NOTICE : public POSTED_JOB {
  // Atomic because the manager can clear it while the item is still posted; a late run then finds
  // null and does nothing.
  std::atomic<CSoundManager*> owner{nullptr};
  std::atomic<bool> posted{false};
  DISPATCHER* dispatcher = nullptr;

  bool Run(DISPATCHER*) override {
    // Cleared before the step runs, so a notice raised during the step posts the item again
    // instead of being lost.
    posted = false;
    if (CSoundManager* manager = owner) manager->TakeNotice();
    return false;
  }
};

CSoundManager::CSoundManager() {
  auto* notice = new NOTICE;
  notice->owner = this;
  // The manager's own reference, given back in its destructor.
  notice->AddRef();
  notice_ = notice;
}

CSoundManager::~CSoundManager() {
  voice_queue_.clear();
  if (mixer_) mixer_->close_output();  // no notice comes after this
  mixer_.reset();
  notice_->owner = nullptr;
  REF_COUNTED::ReleaseAndDelete(notice_);
}

void CSoundManager::OnOutputNotice(void* self) {
  auto* notice = static_cast<NOTICE*>(self);
  // exchange returns the old value, so while the item is still waiting further notices return
  // here, and one run answers them all.
  if (!notice->dispatcher || notice->posted.exchange(true)) return;
  notice->dispatcher->Post(notice);
  notice->dispatcher->Wake();
}

void CSoundManager::TakeNotice() {
  // A notice that was posted before Shutdown but runs after it ends here.
  if (started_) Update(0, 0);
}

bool CreateGlobalSoundManager() {
  CJitterSounds::Install();  // playfield objects sound through the manager from now on
  GlobalSoundManager = new CSoundManager;
  KERNEL_LOG("AUDIO: GlobalSoundManager->_AudioEnabled: " << GlobalSoundManager->IsAudioEnabled());
  // Startup refuses to run while this flag is down, so it has to be set first.
  GlobalSoundManager->SetAudioEnabled(true);
  return GlobalSoundManager->Startup();
}

bool CSoundManager::ShutdownSoundSystem() {
  if (!GlobalSoundManager) return false;
  // False only says that sound was not running; the manager is deleted either way.
  const bool result = GlobalSoundManager->Shutdown();
  delete GlobalSoundManager;
  GlobalSoundManager = nullptr;
  return result;
}

bool CSoundManager::Startup() {
  if (!audio_enabled_) {
    KERNEL_LOG("AUDIO: Audio disabled, not initializing sound system.");
    return false;
  }
  sound_volume_ = music_volume_ = 0;
  sound_level_ = music_level_ = 0;
  voice_priority_ = 255;
  jukebox_on_ = jukebox_waiting_ = false;
  jukebox_search_open_ = false;
  // The flag that let Startup in goes down here and comes back once the output is open, so the
  // failure returns in between leave audio disabled.
  audio_enabled_ = false;

  PROPERTY_SET* settings = FindPropertySet("audio_user_settings");
  // The second set is the fallback for a player without saved settings.
  if (!settings) settings = FindPropertySet("audio_Korvan_settings");
  if (!settings) {
    KERNEL_LOG("AUDIO: Could not load audio properties.");
    return false;
  }
  // The player's settings are kept whether or not an output opens: without one nothing plays,
  // but the options page still shows them and writes them back as they were.
  sound_volume_ = settings->GetInt("sound_volume");
  music_volume_ = settings->GetInt("music_volume");
  voice_volume_ = settings->GetInt("voice_volume");
  channel_limit_ = settings->GetInt("max_channels");
  jukebox_setting_ = settings->GetInt("jukebox_on") != 0;

  mixer_ = std::make_unique<platform::AudioMixer>(kOutputRate);
  if (!mixer_->open_output(last_error_)) {
    KERNEL_LOG("AUDIO Startup:" << last_error_);
    mixer_.reset();
    started_ = false;
    return false;
  }
  started_ = audio_enabled_ = true;
  NOTICE* notice = notice_;
  // Set before the hook goes in, because OnOutputNotice reads it on the output's thread and drops
  // notices while it is null.
  notice->dispatcher = KERNEL::GetDispatcher();
  mixer_->set_notice_hook(&CSoundManager::OnOutputNotice, notice);

  wind_stream_ = mixer_->open_stream("..\\music\\wind.mp3", last_error_);
  // A missing stream is only logged; its handle stays zero, which the wind and music methods check
  // before they use it.
  if (!wind_stream_) KERNEL_LOG("AUDIO Wind stream failure: " << last_error_);
  music_stream_ = mixer_->open_stream("..\\music\\track_3.mp3", last_error_);
  if (!music_stream_) KERNEL_LOG("AUDIO Music stream failure: " << last_error_);
  track_ = "track_3";

  if (jukebox_setting_) {
    // While waiting, the open jukebox track is held back until Update finds the player in the
    // world and the other music finished.
    jukebox_waiting_ = true;
    jukebox_files_ = platform::find_files("..\\jukebox\\*.mp3");
    if (jukebox_files_.empty()) {
      jukebox_on_ = false;
      jukebox_search_open_ = false;
      last_error_ = "no file matches ..\\jukebox\\*.mp3";
    } else {
      jukebox_search_open_ = true;
      // File 0 is opened right below, so the next one to play is index 1.
      jukebox_next_ = 1;
      PlayJukeboxFile(jukebox_files_[0]);
    }
    if (jukebox_stream_) jukebox_on_ = true;
    else KERNEL_LOG("AUDIO JukeBox stream failure: " << last_error_);
  }

  // Takes one less than the mixer's channels, or the player's limit if that is at least 1 and
  // smaller. With 32 channels, a setting of 16 gives 16, while 0 or 40 gives 31.
  int n = mixer_->channel_count() - 1;
  const int wanted = channel_limit_;
  if (wanted >= 1 && wanted < n) n = wanted;
  channel_limit_ = n;

  // Both voice-over handles are taken before the effects can use up the supply. This one is
  // required, and without it Startup undoes itself.
  voice_handle_ = mixer_->allocate_voice();
  if (!voice_handle_) {
    last_error_ = "no voice handle left";
    KERNEL_LOG("AUDIO Startup: VoiceSampleHandle " << last_error_);
    Shutdown();
    return false;
  }
  // This handle is optional: without it PlayVoiceOverNow falls back to the ordinary voice handle.
  immediate_handle_ = mixer_->allocate_voice();
  if (!immediate_handle_) {
    last_error_ = "no voice handle left";
    KERNEL_LOG("AUDIO Startup: VoiceSampleHandle " << last_error_);
  }
  effect_handles_.clear();
  for (int i = 0; i < n; ++i) {
    const int handle = mixer_->allocate_voice();
    if (!handle) {
      KERNEL_LOG("AUDIO Startup: sample handle #" << i << " of " << n << " failed no voice handle left");
      // A smaller pool is accepted, and EffectHandleCount tells how many handles there really are.
      break;
    }
    effect_handles_.push_back(handle);
  }
  rotation_ = 0;
  KERNEL_LOG("AUDIO Startup: Allocated " << EffectHandleCount() << " out of a requested " << channel_limit_);

  // Music is silent until a track is asked for; the track name stays.
  CloseStream(music_stream_);

  // The setters run last because they also pass the levels to handles and streams that must exist
  // by now. A jukebox track opened above still has level 0 and gets its real one here.
  SetSoundVolume(sound_volume_);
  SetMusicVolume(music_volume_);
  SetVoiceVolume(voice_volume_);

  cache_.clear();
  cache_capacity_ = kCacheGrowth;
  return true;
}

void CSoundManager::CloseStream(int& stream) {
  // The caller's handle is set to zero at the end, so closing the same stream twice does no harm.
  if (!stream) return;
  if (mixer_) {
    mixer_->pause_stream(stream, true);
    mixer_->close_stream(stream);
  }
  stream = 0;
}

bool CSoundManager::Shutdown() {
  // A second call, or one after a failed Startup, stops here, which also keeps the code below from
  // using a null mixer.
  if (!started_ || !audio_enabled_) return false;
  started_ = audio_enabled_ = false;
  if (voice_handle_) mixer_->end_voice(voice_handle_);
  if (immediate_handle_) mixer_->end_voice(immediate_handle_);
  voice_sample_ = immediate_sample_ = nullptr;
  for (int handle : effect_handles_) mixer_->end_voice(handle);
  CloseStream(music_stream_);
  CloseStream(wind_stream_);
  CloseStream(jukebox_stream_);
  jukebox_search_open_ = false;
  jukebox_files_.clear();
  // The hook is removed before the output closes, so the mixer no longer holds a pointer to the
  // notice item.
  if (notice_->dispatcher) mixer_->set_notice_hook(nullptr, nullptr);
  mixer_->close_output();
  mixer_.reset();
  effect_handles_.clear();
  voice_handle_ = immediate_handle_ = 0;
  return true;
}

bool CSoundManager::Finished(int handle) const {
  // No mixer or no handle counts as finished, so callers never wait for a sound that cannot exist.
  if (!mixer_ || !handle) return true;
  const int status = mixer_->voice_status(handle);
  return status == platform::kSoundDone || status == platform::kSoundStopped;
}

bool CSoundManager::BindSample(int handle, const char* kind, CachedSample* sample) {
  if (!mixer_ || !sample) {
    last_error_ = "no sample";
    return false;
  }
  // Decoding is tried once per sample. Success is kept in decoded and failure in decode_error, so
  // a bad file is not decoded again. That is why a failure without a message gets a general one:
  // an empty error would mean "not tried yet".
  if (!sample->decoded && sample->decode_error.empty()) {
    auto sound = std::make_shared<platform::PcmSound>();
    if (platform::decode_sound(kind, sample->data.data(), sample->size, *sound, sample->decode_error))
      sample->decoded = std::move(sound);
    else if (sample->decode_error.empty())
      sample->decode_error = "cannot decode";
  }
  if (!sample->decoded) {
    last_error_ = sample->path + ": " + sample->decode_error;
    return false;
  }
  // The decoded sound is shared, so several handles can play one sample at the same time.
  if (!mixer_->set_voice_sound(handle, sample->decoded)) {
    last_error_ = "invalid sample handle";
    return false;
  }
  return true;
}

int CSoundManager::GetFreeSampleHandle() {
  if (!started_ || !audio_enabled_ || effect_handles_.empty()) return 0;
  const int count = EffectHandleCount();
  for (int i = 0; i < count; ++i) {
    if (Finished(effect_handles_[i])) {
      // Remembers the handle given out last, which is where the search for one to steal begins.
      rotation_ = i;
      return effect_handles_[i];
    }
  }
  // Every handle plays: steal the next one-shot after the last one handed out.
  for (int i = (rotation_ + 1) % count; i != rotation_; i = (i + 1) % count) {
    // With four handles and rotation_ at 2, this tries 3, 0 and 1 and stops before 2, so the
    // newest sound is spared.
    const int handle = effect_handles_[i];
    // Only a loop count of 1 marks a one-shot; looping sounds are not cut off.
    if (mixer_->voice_loop_count(handle) == 1) {
      mixer_->end_voice(handle);
      rotation_ = i;
      return handle;
    }
  }
  // Zero means that nothing could be freed, and PlayOnce then drops its effect.
  return 0;
}

void CSoundManager::PlayEffect(int number) {
  char name[32];
  // Numbers are padded to two digits: 7 gives "sfxa_07", 9 gives "sfx_09" and 120 gives
  // "sfxa_120".
  std::snprintf(name, sizeof name, number == 9 ? "sfx_%.2d" : "sfxa_%.2d", number);
  PlayOnce(name);
}

// The position is not used: the effect plays just as PlayEffect plays it.
void CSoundManager::PlayEffectAt(int number, const VECTOR4D&) { PlayEffect(number); }

void CSoundManager::PlayOnce(const char* name) {
  if (!started_ || !audio_enabled_) return;
  const int handle = GetFreeSampleHandle();
  if (!handle) return;
  CachedSample* sample = FindSample(name, Format("sounds\\%s.wav", name).c_str());
  if (!sample) {
    KERNEL_LOG("AUDIO PlayOnce: Couldn't find sample " << name);
    return;
  }
  if (!BindSample(handle, ".wav", sample)) {
    KERNEL_LOG("AUDIO PlayOnce set_named_sample_file:" << last_error_);
    return;
  }
  mixer_->set_voice_volume(handle, sound_level_);
  mixer_->set_voice_pan(handle, 64);
  // This count also lets GetFreeSampleHandle steal the handle when all the others are busy.
  mixer_->set_voice_loop_count(handle, 1);
  mixer_->start_voice(handle);
}

SoundObject* CSoundManager::LoadEffect(int number) {
  // Null is a normal answer while sound is off, so callers have to check for it.
  if (number < 0 || !started_ || !audio_enabled_) return nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "sfxa_%.2d", number);
  return LoadSound(name);
}

SoundObject* CSoundManager::LoadSound(const char* name) {
  if (!started_ || !audio_enabled_) return nullptr;
  CachedSample* sample = FindSample(name, Format("sounds\\%s.wav", name).c_str());
  if (!sample) {
    KERNEL_LOG("AUDIO LoadSound: Couldn't find sample " << name);
    return nullptr;
  }
  // The new object belongs to the caller, while the sample it is given stays in the cache.
  return new SoundObject(sample);
}

CachedSample* CSoundManager::FindSample(const char* name, const char* path) {
  if (!started_ || !audio_enabled_ || !name || !path) return nullptr;
  // Keyed by the whole path: a ".wav" and a ".mp3" of one name are two samples.
  for (auto& cached : cache_)
    if (SameName(cached->path, path)) return cached.get();
  int size = 0;
  char* bytes = varnel ? varnel->ReadFile(path, &size) : nullptr;
  if (!bytes) {
    KERNEL_LOG("AUDIO: Varnel could not load file.");
    return nullptr;
  }
  auto sample = std::make_unique<CachedSample>();
  sample->name = BareName(name);
  sample->path = path;
  sample->size = size > 0 ? static_cast<size_t>(size) : 0;
  sample->data.assign(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + sample->size);
  // The bytes now live in the sample, so the buffer that ReadFile returned is freed here.
  std::free(bytes);
  cache_.push_back(std::move(sample));
  // The capacity is only a mark for the log: passing it raises the mark, and no sample is thrown
  // out.
  if (CacheCount() > cache_capacity_) {
    cache_capacity_ += kCacheGrowth;
    KERNEL_LOG("AUDIO Overrunning storage buffer on sound: " << CacheCount() << " resetting size to: "
                                                             << cache_capacity_);
  }
  // The cache holds each sample through its own pointer, so this address stays good while the
  // cache grows, until Startup clears it.
  return cache_.back().get();
}

void CSoundManager::SetSoundVolume(int volume) {
  sound_volume_ = volume;
  // Effects pick this level up when PlayOnce starts them; of the sounds already playing, only the
  // wind is changed here.
  sound_level_ = LibraryVolume(volume);
  if (!started_ || !wind_stream_) return;
  // Volumes below 1 pause the stream instead of playing it at level zero.
  if (volume < 1) {
    mixer_->pause_stream(wind_stream_, true);
  } else {
    mixer_->set_stream_volume(wind_stream_, sound_level_);
    mixer_->set_stream_loop_count(wind_stream_, 0);
    mixer_->pause_stream(wind_stream_, false);
  }
}

void CSoundManager::SetMusicVolume(int volume) {
  music_volume_ = volume;
  music_level_ = LibraryVolume(volume);
  if (!started_) return;
  if (music_stream_) {
    if (volume < 1) {
      mixer_->pause_stream(music_stream_, true);
    } else {
      mixer_->pause_stream(music_stream_, false);
      mixer_->set_stream_volume(music_stream_, music_level_);
    }
  }
  if (jukebox_stream_) {
    if (volume < 1) {
      mixer_->pause_stream(jukebox_stream_, true);
    } else {
      // A track that is still waiting must not be released by a volume change; Update does that.
      if (!jukebox_waiting_) mixer_->pause_stream(jukebox_stream_, false);
      mixer_->set_stream_volume(jukebox_stream_, music_level_);
    }
  }
}

void CSoundManager::SetVoiceVolume(int volume) {
  voice_volume_ = volume;
  voice_level_ = LibraryVolume(volume);
  if (!started_) return;
  if (voice_handle_) mixer_->set_voice_volume(voice_handle_, voice_level_);
  if (immediate_handle_) mixer_->set_voice_volume(immediate_handle_, voice_level_);
}

// While sound runs, only a limit below the number of handles is taken, and the handles themselves
// stay allocated. With 31 handles, 16 is stored, while 31 or 40 is ignored.
void CSoundManager::SetChannelLimit(int n) {
  // Without an output no channel is in use: the limit is only kept, for the settings file.
  if (!started_ || n < EffectHandleCount()) channel_limit_ = n;
}

const char* CSoundManager::CurrentVoiceOver() const { return voice_sample_ ? voice_sample_->name.c_str() : nullptr; }
const char* CSoundManager::CurrentImmediateVoiceOver() const {
  return immediate_sample_ ? immediate_sample_->name.c_str() : nullptr;
}

// Returns copies in playing order, without the voice-over that is playing now.
std::vector<std::string> CSoundManager::QueuedVoiceOvers() const {
  std::vector<std::string> names;
  for (const auto& request : voice_queue_) names.push_back(request.name);
  return names;
}

// Voice-overs --------------------------------------------------------------------------------

void CSoundManager::PlayVoiceOver(const char* name, int priority) {
  if (!started_ || !audio_enabled_ || !name) return;
  // An immediate voice-over wins over all requests made here: they are dropped, not queued.
  if (immediate_sample_ && !Finished(immediate_handle_)) return;
  if (voice_sample_ && !Finished(voice_handle_)) {
    if (SameName(voice_sample_->name, name)) return;
    // Only a strictly higher priority interrupts. Against a voice-over playing at 5, a request at
    // 5 is queued and one at 6 cuts in.
    if (voice_priority_ >= priority) {
      auto at = voice_queue_.begin();
      for (; at != voice_queue_.end(); ++at) {
        if (SameName(at->name, name)) return;
        // The queue runs from high to low priority, with equal ones in order of arrival. A new 5
        // in a queue of 9, 5, 3 goes between 5 and 3.
        if (at->priority < priority) break;
      }
      // Requests after `at` cannot have the same name unless they have a lower priority; look.
      for (auto rest = at; rest != voice_queue_.end(); ++rest)
        if (SameName(rest->name, name)) return;
      voice_queue_.insert(at, VoiceRequest{priority, name});
      return;
    }
    // The voice-over that is cut off here is not put back into the queue.
    mixer_->end_voice(voice_handle_);
  }
  voice_priority_ = priority;
  voice_sample_ = BindVoiceOver(voice_handle_, name);
  // With voice_sample_ null after a failed load, the next request is not held up by this one's
  // priority.
  if (!voice_sample_) return;
  mixer_->set_voice_volume(voice_handle_, voice_level_);
  mixer_->start_voice(voice_handle_);
}

// Null stands for a missing file as well as one that cannot be decoded; volume and start are left
// to the caller.
CachedSample* CSoundManager::BindVoiceOver(int handle, const char* name) {
  CachedSample* sample = FindSample(name, Format("sounds\\%s.mp3", name).c_str());
  if (!sample) {
    KERNEL_LOG("AUDIO PlayVoiceOver: Couldn't find sample " << name);
    return nullptr;
  }
  if (!BindSample(handle, ".mp3", sample)) {
    KERNEL_LOG("AUDIO PlayVoiceOver set_named_sample_file:" << last_error_);
    return nullptr;
  }
  return sample;
}

void CSoundManager::PlayVoiceOverNow(const char* name) {
  if (!started_ || !audio_enabled_ || !name) return;
  if (!immediate_handle_) {
    // Plays at once if the running voice-over has a lower priority, otherwise it joins the queue.
    PlayVoiceOver(name, 127);
    return;
  }
  if (immediate_sample_) {
    // Asking again for the voice-over that is still playing does not restart it.
    if (!Finished(immediate_handle_) && SameName(immediate_sample_->name, name)) return;
    mixer_->end_voice(immediate_handle_);
  }
  immediate_sample_ = nullptr;
  if (voice_sample_ && !Finished(voice_handle_)) {
    // Only the playing voice-over is cut; the waiting requests stay, and Update takes them up once
    // the immediate one ends.
    mixer_->end_voice(voice_handle_);
    voice_sample_ = nullptr;
  }
  // No volume here: the voice volume reaches the immediate handle through SetVoiceVolume.
  immediate_sample_ = BindVoiceOver(immediate_handle_, name);
  if (immediate_sample_) mixer_->start_voice(immediate_handle_);
}

void CSoundManager::StopVoiceOver() {
  // Ends the immediate voice-over only; one on the ordinary voice handle plays on.
  if (started_ && immediate_handle_) mixer_->end_voice(immediate_handle_);
}

bool CSoundManager::IsVoiceOverPlaying() {
  if (!started_ || !immediate_handle_) return false;
  // Looks at the immediate handle only, so a voice-over started through PlayVoiceOver on its own
  // handle is not reported.
  return !Finished(immediate_handle_);
}

void CSoundManager::Update(intptr_t, intptr_t) {
  if (!started_) return;
  // The queue moves on whenever the voice handle is free and no immediate voice-over plays, also
  // after an immediate voice-over cut the queued one.
  const bool immediate_playing = immediate_sample_ && !Finished(immediate_handle_);
  if (!voice_queue_.empty() && !immediate_playing && Finished(voice_handle_)) {
    // Copied before the pop, because the name must outlive the queue entry. The voice handle is
    // free at this point, so PlayVoiceOver starts it instead of queueing it again.
    VoiceRequest next = voice_queue_.front();
    voice_queue_.pop_front();
    PlayVoiceOver(next.name.c_str(), next.priority);
  }
  if (jukebox_on_ && jukebox_stream_) {
    if (!jukebox_waiting_) {
      const int status = mixer_->stream_status(jukebox_stream_);
      // With music turned off the jukebox stays at its finished track and moves on once the volume
      // is back.
      if ((status == platform::kSoundDone || status == platform::kSoundStopped) && music_volume_ >= 1)
        NextJukeboxFile();
    } else if (SIMULATION::IsInWorld() && music_volume_ >= 1 &&
               (!music_stream_ || mixer_->stream_status(music_stream_) == platform::kSoundDone ||
                mixer_->stream_status(music_stream_) == platform::kSoundStopped)) {
      mixer_->pause_stream(jukebox_stream_, false);
      jukebox_waiting_ = false;
    }
  }
}

// Music, wind and jukebox ----------------------------------------------------------------------

void CSoundManager::NextJukeboxFile() {
  if (jukebox_next_ >= jukebox_files_.size()) {
    // The end of the list: the search starts over from the folder's first file.
    jukebox_files_ = platform::find_files("..\\jukebox\\*.mp3");
    // With three files, an index of 3 leads here; the folder is read again, file 0 plays and the
    // index becomes 1. Files added meanwhile are found this way.
    jukebox_next_ = 0;
    if (jukebox_files_.empty()) {
      jukebox_on_ = false;
      jukebox_search_open_ = false;
      CloseStream(jukebox_stream_);
      return;
    }
  }
  PlayJukeboxFile(jukebox_files_[jukebox_next_++]);
}

void CSoundManager::PlayJukeboxFile(const platform::FoundFile& entry) {
  if (!started_) return;
  const std::string path = "..\\jukebox\\" + entry.name;
  KERNEL_LOG("AUDIO Loading music track: " << path);
  CloseStream(jukebox_stream_);
  jukebox_stream_ = mixer_->open_stream(path.c_str(), last_error_);
  if (!jukebox_stream_) {
    KERNEL_LOG("AUDIO Cant load JukeBox stream " << path << last_error_);
    return;
  }
  // Outside the world the track is only opened, and Update lets it go later.
  if (SIMULATION::IsInWorld()) mixer_->start_stream(jukebox_stream_);
  else jukebox_waiting_ = true;
  mixer_->set_stream_volume(jukebox_stream_, music_level_);
  // A muted track is held paused until SetMusicVolume gets a volume of at least 1.
  if (music_volume_ < 1) mixer_->pause_stream(jukebox_stream_, true);
}

void CSoundManager::PlayMusic(const char* track) {
  // A request made while music is off is dropped, not remembered for later.
  if (!started_ || music_volume_ < 1 || !track) return;
  if (music_stream_) mixer_->set_stream_volume(music_stream_, music_level_);
  // A jukebox track that is open takes the place of the game's own music, even while it waits.
  if (jukebox_on_ && jukebox_stream_) return;
  // A track that is already playing goes on without starting over; one that is paused or finished
  // is opened afresh.
  if (music_stream_ && SameName(track_, track) && mixer_->stream_status(music_stream_) == platform::kSoundPlaying)
    return;
  CloseStream(music_stream_);
  track_ = track;
  KERNEL_LOG("AUDIO Loading music track: " << track_);
  const std::string path = Format("..\\music\\%s.mp3", track_.c_str());
  music_stream_ = mixer_->open_stream(path.c_str(), last_error_);
  if (!music_stream_) {
    KERNEL_LOG("AUDIO Cant load music stream " << path);
    // No stream belongs to the name any more, so it is cleared as well.
    track_.clear();
    return;
  }
  mixer_->start_stream(music_stream_);
}

void CSoundManager::PlayMusicTrack(int index) {
  // The index comes from the caller, so it is checked before the table is read.
  if (index < 0 || index >= kTrackCount) {
    KERNEL_LOG("AUDIO PlayMusicTrack: no track " << index);
    return;
  }
  PlayMusic(kTracks[index]);
}

void CSoundManager::PauseMusic() {
  if (started_ && music_stream_) mixer_->pause_stream(music_stream_, true);
}

void CSoundManager::ResumeMusic() {
  // A stream that is already playing is left alone.
  if (!started_ || !music_stream_ || mixer_->stream_status(music_stream_) == platform::kSoundPlaying) return;
  mixer_->pause_stream(music_stream_, false);
}

void CSoundManager::StartWind() {
  // Repeated calls do not restart a wind that is already blowing.
  if (!started_ || !wind_stream_ || mixer_->stream_status(wind_stream_) == platform::kSoundPlaying) return;
  mixer_->start_stream(wind_stream_);
  mixer_->set_stream_loop_count(wind_stream_, 0);
  mixer_->set_stream_volume(wind_stream_, sound_level_);
}

void CSoundManager::StopWind() {
  if (!started_ || !wind_stream_) return;
  // StartWind sets the loop count back to 0 when the wind is wanted again.
  mixer_->set_stream_loop_count(wind_stream_, 1);
  mixer_->pause_stream(wind_stream_, true);
}
